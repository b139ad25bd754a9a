#pragma once

#include "ValueText.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

// Numbered string table of the active user-interface language. Code holds
// string IDs, never user-visible text. Lookups never fail: a missing entry
// gives "". All calls happen on the user-interface thread.

// Installs the active language's table (raw entries, escapes not yet
// applied). Called once at start by the resources layer; tests install their
// own. Replaces any table installed before.
void SetStringTable(QHash<int, QString> table);

// Offset of the foundation library's own texts in the table (30000 unless
// changed; the entry procedure sets it before any library text is asked for).
qint32 LibResBase();
void SetLibResBase(qint32 base);

// "\n" (backslash, n) becomes carriage return + line feed, then "\t" a tab.
QString UnescapeText(const QString &text);

// Replaces "[1]" by the first value, "[2]" by the second, ... in that order,
// each step working on the result of the one before. Unmatched placeholders
// stay; values are not unescaped.
QString FillPlaceholders(const QString &text, const QVariantList &values);

// The unescaped entry, or std::nullopt when the table has no such ID. For
// callers that must tell "missing" from "empty" (filling controls).
std::optional<QString> FindResString(qint32 id);

namespace KestalResourceDetail {
QString FillPlaceholderTexts(const QString &text, const QStringList &values);
}

// The entry with escapes replaced and, when values are given, "[1]", "[2]"...
// filled with their text form (ValueToText). "" for a missing entry.
template <typename... Values> QString GetResString(qint32 id, const Values &...values)
{
    QString text = FindResString(id).value_or(QString());
    if constexpr (sizeof...(Values) > 0)
        text = KestalResourceDetail::FillPlaceholderTexts(text, QStringList{ValueToText(values)...});
    return text;
}

// GetResString(id + LibResBase(), values...).
template <typename... Values> QString GetLibResString(qint32 id, const Values &...values)
{
    return GetResString(id + LibResBase(), values...);
}
