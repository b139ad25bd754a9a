#include "CSVRow.h"

#include "CSVField.h"
#include "KestalError.h"
#include "KestalUtil.h"

QStringList CSVRow::Parse(const QString &line, QChar separator)
{
    QStringList row;
    CSVField field;
    bool completed = false;
    const auto feed = [&](QChar c) {
        completed = field.Add(c, separator);
        if (completed) {
            row.append(field.Content());
            field.Reset();
        }
    };
    for (QChar c : line)
        feed(c);
    // One separator more, so that the last field is always terminated.
    feed(separator);
    if (!completed)
        raiseError(1002, ProgramName() + QStringLiteral(".CSVRow"),
                   QStringLiteral("Incomplete field (check quotes)"));
    return row;
}
