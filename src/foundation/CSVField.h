#pragma once

#include <QChar>
#include <QString>
#include <QStringView>

#include <string>

// Character-level recogniser of one CSV field: fed one character at a time,
// it tells when the field is complete. A field may be enclosed in double
// quotes, a quote inside is written twice, blanks after the closing quote are
// ignored (a TAB that is the separator ends the field instead) and a
// separator inside quotes is text. A field of quotes only is read as the
// writer writes it: an even run is one quoted field ("""" is one quote), an
// odd run opens a quoted field that goes on. Errors are raised as
// KestalError 1002 with the source "<program>.CSVField".
class CSVField
{
public:
    // Returns true when c completed the field (c is then the separator or,
    // for an empty quoted field, the separator after it). Raises on a
    // character that the grammar does not allow at this point.
    bool Add(QChar c, QChar separator);
    // Takes the longest run at the start of chars that Add would only
    // append to the content (no quote, no separator ending the field, no
    // pending quotes, not closed) and returns its length; what follows is
    // for Add. Lets a row feed ordinary text in bulk.
    qsizetype AddPlain(QStringView chars, QChar separator);
    QString Content() const;
    // The content without a copy; valid until the field changes.
    QStringView contentView() const { return QStringView(m_content.data(), qsizetype(m_content.size())); }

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
