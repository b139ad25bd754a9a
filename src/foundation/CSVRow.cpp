#include "CSVRow.h"

#include "CSVField.h"
#include "KestalError.h"
#include "KestalUtil.h"

QStringList CSVRow::Parse(const QString &line, QChar separator)
{
    // Without a quote the grammar reduces to cutting at every separator
    // (blanks kept, empty fields kept); most lines of real files take this
    // path.
    if (!line.contains(u'"')) {
        QStringList fields;
        fields.reserve(4);
        qsizetype start = 0;
        for (qsizetype at = line.indexOf(separator); at >= 0; at = line.indexOf(separator, start)) {
            fields.append(QString(line.constData() + start, at - start));
            start = at + 1;
        }
        fields.append(QString(line.constData() + start, line.size() - start));
        return fields;
    }

    QStringList row;
    row.reserve(4);
    CSVField field;
    bool completed = false;
    const auto feed = [&](QChar c) {
        completed = field.Add(c, separator);
        if (completed) {
            row.append(field.Content());
            field.Reset();
        }
    };
    const QStringView chars(line);
    for (qsizetype at = 0; at < chars.size();) {
        at += field.AddPlain(chars.sliced(at), separator);
        if (at < chars.size())
            feed(chars[at++]);
    }
    // One separator more, so that the last field is always terminated.
    feed(separator);
    if (!completed)
        raiseError(1002, ProgramName() + QStringLiteral(".CSVRow"),
                   QStringLiteral("Incomplete field (check quotes)"));
    return row;
}
