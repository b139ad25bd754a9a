/*
 * Pure predicates judge a value and the require wrappers raise when it fails, so code after a
 * wrapper holds a number or text that passed.
 */
#include "ModemArguments.h"

#include "TelvraxErrors.h"

#include "foundation/KestalUtil.h"

#include <QByteArray>

namespace ModemArguments {

bool IsNumber(const QString &number)
{
    // One plus is dropped, so "++39" leaves "+39" and fails in the digit loop.
    const QStringView digits = number.startsWith(u'+') ? QStringView(number).mid(1) : QStringView(number);
    if (digits.isEmpty() || digits.size() > MaxNumberDigits)
        return false;
    for (const QChar c : digits) {
        // Compared with the ASCII range because QChar::isDigit also accepts the digits of other
        // scripts.
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

bool IsText(const QString &text)
{
    return !text.contains(QChar(0x1A)) && !text.contains(QChar(0x1B));
}

bool IsCommandLine(const QByteArray &line)
{
    for (const char c : line) {
        const auto u = quint8(c);
        if (u < 0x20 || u == 0x7F)
            return false;
    }
    return true;
}

void requireNumber(const QString &number, const char *what)
{
    if (!IsNumber(number))
        TelvraxErrors::raise(
            TelvraxErrors::NumberRefused,
            QStringLiteral("%1 \"%2\"").arg(QLatin1String(what), EscapeControlChars(number)));
}

void requireText(const QString &text)
{
    if (!IsText(text))
        TelvraxErrors::raise(TelvraxErrors::TextRefused);
}

} // namespace ModemArguments
