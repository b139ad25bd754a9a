#pragma once

#include <QChar>
#include <QString>

#include <string>

// Character-level recogniser of one CSV field: fed one character at a time,
// it tells when the field is complete. A field may be enclosed in double
// quotes, a quote inside is written twice, blanks after the closing quote are
// ignored and a separator inside quotes is text. Errors are raised as
// KestalError 1002 with the source "<program>.CSVField".
class CSVField
{
public:
    // Returns true when c completed the field (c is then the separator or,
    // for an empty quoted field, the separator after it). Raises on a
    // character that the grammar does not allow at this point.
    bool Add(QChar c, QChar separator);
    QString Content() const;

    // Back to the initial state, so one object can recognise many fields.
    void Reset();

private:
    [[noreturn]] void fail(const QString &description) const;
    [[noreturn]] void failSeparatorExpected(QChar separator) const;

    std::u16string m_content; // appended to for every character: kept cheap
    bool m_quoted = false;
    bool m_closed = false;
    int m_pendingQuotes = 0;
};
