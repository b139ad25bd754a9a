#pragma once

#include <QProcessEnvironment>
#include <QString>

// File helpers of the tests that run the real program from a copied folder.

// Copies the folder from, with everything below it, into to.
bool copyFolder(const QString &from, const QString &to);
// The whole file as UTF-8 text; empty when it cannot be read.
QString readText(const QString &path);
// Writes text as UTF-8, making the folder first.
bool writeText(const QString &path, const QString &text);
// The environment of a copied program run headless under root: its settings
// in root/config, data in root/xdgdata, the modem log in root/state/Vardeck,
// dialogs answered and recorded in
// root/dialogs.log, the given language and nothing of the caller's locale.
QProcessEnvironment programEnvironment(const QString &root, const QString &lang = QStringLiteral("C.UTF-8"));
