/*
 * Collects key and value pairs and writes them as one JSON object, escaped so that it stays on a
 * single line. Calls to add chain, since each returns the same object, and toString leaves the
 * fields as they are.
 */
#include "JsonLine.h"

JsonLine &JsonLine::add(const QString &key, const QVariant &value)
{
    m_fields.append({key, value});
    return *this;
}

QString JsonLine::toString() const
{
    QString line = QStringLiteral("{");
    for (qsizetype i = 0; i < m_fields.size(); ++i) {
        if (i > 0)
            line += u',';
        line += quoted(m_fields[i].first) + u':';
        const QVariant &value = m_fields[i].second;
        // The value's type picks its JSON form: whole numbers and booleans stand bare, while types
        // not named below, doubles among them, become quoted strings.
        if (!value.isValid() || value.isNull())
            line += QStringLiteral("null");
        else if (value.typeId() == QMetaType::Bool)
            line += value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        else if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong ||
                 value.typeId() == QMetaType::Short)
            line += QString::number(value.toLongLong());
        else
            line += quoted(value.toString());
    }
    return line + u'}';
}

QString JsonLine::quoted(const QString &text)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"':
            out += QStringLiteral("\\\"");
            break;
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        case '\t':
            out += QStringLiteral("\\t");
            break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out + u'"';
}
