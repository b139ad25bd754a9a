#include "CSVRow.h"

#include "CSVField.h"
#include "KestalError.h"
#include "KestalUtil.h"

QStringList CSVRow::Parse(const QString &line, QChar separator)
{
    QStringList fields;
    Parse(line, separator, fields);
    return fields;
}

void CSVRow::Parse(const QString &line, QChar separator, QStringList &fields)
{
    fields.clear(); // keeps the capacity of a list not shared
    const QChar *chars = line.constData();
    const qsizetype size = line.size();

    // Up to the first quote the grammar reduces to cutting at every
    // separator (blanks kept, empty fields kept); most lines of real files
    // hold no quote at all.
    qsizetype start = 0;
    qsizetype at = 0;
    for (; at < size; ++at) {
        const QChar c = chars[at];
        if (c == u'"')
            break;
        if (c == separator) {
            fields.append(QString(chars + start, at - start));
            start = at + 1;
        }
    }
    if (at == size) {
        fields.append(QString(chars + start, size - start));
        return;
    }

    // From the field holding the quote on, every character goes through
    // CSVField; the fields before it were complete without one.
    CSVField field;
    bool completed = false;
    const auto feed = [&](QChar c) {
        completed = field.Add(c, separator);
        if (completed) {
            fields.append(field.Content());
            field.Reset();
        }
    };
    const QStringView rest = QStringView(line).sliced(start);
    for (qsizetype i = 0; i < rest.size();) {
        i += field.AddPlain(rest.sliced(i), separator);
        if (i < rest.size())
            feed(rest[i++]);
    }
    // One separator more, so that the last field is always terminated.
    feed(separator);
    if (!completed)
        raiseError(1002, ProgramName() + QStringLiteral(".CSVRow"),
                   QStringLiteral("Incomplete field (check quotes)"));
}
