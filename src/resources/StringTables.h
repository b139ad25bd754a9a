#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QLocale>
#include <QString>

// The English and Italian string tables compiled into the program, and the
// choice between them. Table files hold one entry per line: the decimal ID,
// one TAB, then the text exactly as stored (escapes, placeholders, "|" pieces
// and "&" marks are left for the lookup and its users). Blank lines and lines
// starting with ";" are comments.

// One line of a table file that could not be taken.
struct StringTableProblem
{
    int line = 0; // counted from 1, comments and blank lines included
    QString message;
};

struct ParsedStringTable
{
    QHash<int, QString> entries;
    QList<StringTableProblem> problems;
};

// "it" when the locale's language is Italian (any country), "en" otherwise.
QString SelectLanguage(const QLocale &locale);

// Reads table text in UTF-8. A malformed line (no TAB, an ID that is not a
// number from 0 to 65535, a raw TAB or carriage return inside the text,
// invalid UTF-8, an ID seen before) is skipped and listed; the first entry of
// a duplicated ID wins.
ParsedStringTable ParseStringTable(const QByteArray &utf8);

// The compiled-in table of "en" or "it"; empty for any other code. Problems
// in the table are logged with qWarning.
QHash<int, QString> LoadStringTable(const QString &language);

// Installs the table of the locale's language as the active string table.
// QLocale::system() follows LC_ALL, LC_MESSAGES and LANG.
void InstallStringTables(const QLocale &locale = QLocale::system());
