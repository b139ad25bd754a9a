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
    QList<QStringView> views;
    QString text;
    const auto copy = [&] {
        fields.clear(); // keeps the capacity of a list not shared
        for (const QStringView view : std::as_const(views))
            fields.append(view.toString());
    };
    try {
        Parse(QStringView(line), separator, views, text);
    } catch (const KestalError &) {
        copy();
        throw;
    }
    copy();
}

void CSVRow::Parse(QStringView line, QChar separator, QList<QStringView> &fields, QString &text)
{
    fields.clear();
    const QChar *chars = line.data();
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
            fields.append(line.sliced(start, at - start));
            start = at + 1;
        }
    }
    if (at == size) {
        fields.append(line.sliced(start));
        return;
    }

    // From the field holding the quote on, every character goes through
    // CSVField; the fields before it were complete without one. Their
    // contents go one after the other into text, which never holds more
    // than the line: reserved once, it never moves under the views.
    text.resize(0);
    text.reserve(size - start);
    CSVField field;
    bool completed = false;
    const auto feed = [&](QChar c) {
        completed = field.Add(c, separator);
        if (completed) {
            const qsizetype from = text.size();
            text.append(field.contentView());
            fields.append(QStringView(text).sliced(from));
            field.Reset();
        }
    };
    const QStringView rest = line.sliced(start);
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
