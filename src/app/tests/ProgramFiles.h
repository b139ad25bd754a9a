#pragma once

#include <QString>

// File helpers of the tests that run the real program from a copied folder.

// Copies the folder from, with everything below it, into to.
bool copyFolder(const QString &from, const QString &to);
// The whole file as UTF-8 text; empty when it cannot be read.
QString readText(const QString &path);
// Writes text as UTF-8, making the folder first.
bool writeText(const QString &path, const QString &text);
