#pragma once

#include <QChar>
#include <QString>
#include <QList>
#include <QStringList>
#include <QStringView>

// Splits one line of a delimiter-separated file into its fields with the
// grammar of CSVField. A row never spans lines.
class CSVRow
{
public:
    // The fields of line, in order; an empty line gives one empty field.
    // Raises KestalError 1002: from CSVField for a grammar error, or
    // "Incomplete field (check quotes)" (source "<program>.CSVRow") when the
    // line ends inside a quoted field.
    static QStringList Parse(const QString &line, QChar separator);
    // The same into fields, replacing what it held: a reader that reuses
    // one list for every line saves an allocation per line. On an error
    // fields holds the fields before the bad one.
    static void Parse(const QString &line, QChar separator, QStringList &fields);
    // The same without a copy per field: each view points into line where
    // the field is its text as it stands, and into text (emptied first)
    // where quotes had to be undone. The views stay valid while line and
    // text are left alone.
    static void Parse(QStringView line, QChar separator, QList<QStringView> &fields, QString &text);
};
