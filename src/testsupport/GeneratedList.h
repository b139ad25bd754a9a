#pragma once

#include <QByteArray>
#include <QString>

// Message lists made up for benchmarks: numbers, names, per-line texts with
// placeholders, quoted fields with doubled quotes and lines that take the
// default text, in turn.

// Line i (from 1) of such a list, with its CR LF.
QByteArray generatedListLine(int i);
// Writes a comment line and lines 1 .. lines - 1 to path; false when the file
// cannot be written.
bool writeGeneratedList(const QString &path, int lines);
