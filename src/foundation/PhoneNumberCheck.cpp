/*
 * Both tests share one digit check; the international one adds only a prefix test.
 */
#include "PhoneNumberCheck.h"

namespace {
bool isAsciiDigits(QStringView text)
{
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return !text.isEmpty();
}
} // namespace

bool IsPhoneNumber(QStringView text)
{
    // The "+" counts towards the length: "+123" passes, "123" does not.
    if (text.size() < 4)
        return false;
    const QStringView digits = text.startsWith(u'+') ? text.mid(1) : text;
    return isAsciiDigits(digits);
}

bool IsInternationalNumber(const QString &text)
{
    return IsPhoneNumber(text) && (text.startsWith(u'+') || text.startsWith(u"00"));
}
