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

bool IsPhoneNumber(const QString &text)
{
    if (text.size() < 4)
        return false;
    const QStringView digits = text.startsWith(u'+') ? QStringView(text).mid(1) : QStringView(text);
    return isAsciiDigits(digits);
}

bool IsInternationalNumber(const QString &text)
{
    return IsPhoneNumber(text) && (text.startsWith(u'+') || text.startsWith(u"00"));
}
