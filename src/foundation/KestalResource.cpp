/*
 * Holds one process-wide string table and one ID offset, and turns stored entries into display
 * text. The table must be installed before the first lookup, since an empty table makes each ID
 * count as missing.
 */
#include "KestalResource.h"

#include <utility>

namespace {
QHash<int, QString> &stringTable()
{
    static QHash<int, QString> table;
    return table;
}

qint32 &libResBase()
{
    static qint32 base = 30000;
    return base;
}
} // namespace

void SetStringTable(QHash<int, QString> table)
{
    stringTable() = std::move(table);
}

qint32 LibResBase()
{
    return libResBase();
}

void SetLibResBase(qint32 base)
{
    libResBase() = base;
}

QString UnescapeText(const QString &text)
{
    QString result = text;
    result.replace(QLatin1String("\\n"), QLatin1String("\r\n"));
    result.replace(QLatin1String("\\t"), QLatin1String("\t"));
    return result;
}

QString KestalResourceDetail::FillPlaceholderTexts(const QString &text, const QStringList &values)
{
    QString result = text;
    // The order matters when a value looks like a placeholder: for the text "[1]" and the values
    // "[2]" and "x", the first pass gives "[2]" and the second gives "x".
    for (qsizetype i = 0; i < values.size(); ++i)
        result.replace(QStringLiteral("[%1]").arg(i + 1), values.at(i));
    return result;
}

QString FillPlaceholders(const QString &text, const QVariantList &values)
{
    QStringList texts;
    texts.reserve(values.size());
    for (const QVariant &value : values)
        texts.append(ValueToText(value));
    return KestalResourceDetail::FillPlaceholderTexts(text, texts);
}

std::optional<QString> FindResString(qint32 id)
{
    // The table keeps raw entries, so escapes are replaced anew on each lookup.
    const auto &table = stringTable();
    const auto it = table.constFind(id);
    if (it == table.constEnd())
        return std::nullopt;
    return UnescapeText(it.value());
}
