#include "CSVField.h"

#include "KestalError.h"
#include "KestalUtil.h"

namespace {
constexpr QChar Quote = u'"';

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}
} // namespace

QString CSVField::Content() const
{
    // A copy of its own, so the buffer can be reused for the next field.
    return QString(reinterpret_cast<const QChar *>(m_content.data()), qsizetype(m_content.size()));
}

qsizetype CSVField::AddPlain(QStringView chars, QChar separator)
{
    if (m_closed || m_pendingQuotes != 0)
        return 0;
    const char16_t *begin = reinterpret_cast<const char16_t *>(chars.data());
    const char16_t *end = begin + chars.size();
    const char16_t *p = begin;
    const char16_t stop = m_quoted ? Quote.unicode() : separator.unicode();
    // Inside quotes the separator is text; outside, a quote starts a run of
    // quotes that Add must interpret.
    while (p < end && *p != Quote.unicode() && *p != stop)
        ++p;
    m_content.append(begin, p);
    return p - begin;
}

void CSVField::Reset()
{
    m_content.clear(); // keeps the capacity
    m_quoted = false;
    m_closed = false;
    m_pendingQuotes = 0;
}

void CSVField::fail(const QString &description) const
{
    raiseError(1002, ProgramName() + QStringLiteral(".CSVField"), description);
}

void CSVField::failSeparatorExpected(QChar separator) const
{
    fail(QStringLiteral("Separator expected after closed quotes ('") + separator + QStringLiteral("')"));
}

bool CSVField::Add(QChar c, QChar separator)
{
    // The separator is tested before the blanks: with TAB as the separator
    // a TAB ends the field, it is no blank to skip.
    if (m_closed) {
        if (c == separator)
            return true;
        if (isBlank(c))
            return false;
        failSeparatorExpected(separator);
    }
    if (c == Quote) {
        ++m_pendingQuotes;
        return false;
    }
    if (m_pendingQuotes == 0) {
        if (c == separator && !m_quoted)
            return true;
        m_content.push_back(c.unicode());
        return false;
    }

    // A run of quotes ended: decide what it meant now that the next
    // character is known.
    const int q = m_pendingQuotes;
    const bool odd = (q % 2) != 0;
    if (!m_content.empty()) {
        m_content.append(size_t(odd ? (q - 1) / 2 : q / 2), Quote.unicode());
        m_closed = odd;
    } else if (c == separator) {
        // The field is quotes only: an even run is one quoted field whose
        // first and last quotes enclose the doubled ones ("" is empty,
        // """" one quote), as the writer writes it. An odd run opens a
        // quoted field that goes on.
        m_quoted = true;
        m_closed = !odd;
        m_content.append(size_t(odd ? (q - 1) / 2 : (q - 2) / 2), Quote.unicode());
    } else if (odd) {
        m_quoted = true;
        m_content.append(size_t((q - 1) / 2), Quote.unicode());
    } else {
        m_quoted = false;
        m_content.append(size_t(q / 2), Quote.unicode());
    }
    m_pendingQuotes = 0;
    const bool justClosed = m_closed;

    if (isBlank(c) && c != separator) {
        if (!justClosed)
            m_content.push_back(c.unicode());
        return false;
    }
    if (c == separator) {
        if (!m_quoted && justClosed)
            fail(QStringLiteral("Unexpected quotation mark"));
        if (!m_quoted || justClosed)
            return true;
        m_content.push_back(c.unicode());
        return false;
    }
    if (justClosed)
        failSeparatorExpected(separator);
    m_content.push_back(c.unicode());
    return false;
}
