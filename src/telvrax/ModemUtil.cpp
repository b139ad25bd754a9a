/*
 * Turns typed phone numbers into addresses and signal readings into bars or dBm. MakeAddress
 * either takes a whole name or filters a number character by character, raising InvalidNumber when
 * nothing usable results. Nothing is kept between calls.
 */
#include "ModemUtil.h"

#include "GsmAlphabet.h"
#include "TelvraxErrors.h"

ModemUtil &ModemUtil::instance()
{
    static ModemUtil shared;
    return shared;
}

PhoneAddress ModemUtil::MakeAddress(const QString &number, int typeOfNumber, int numberingPlan)
{
    Q_UNUSED(numberingPlan) // every plan this program dials is ISDN/E.164
    const QString trimmed = number.trimmed();
    if (typeOfNumber == TonAlphanumeric) {
        // An alphanumeric address holds at most 11 GSM characters (TS 23.040 9.1.2.5).
        if (trimmed.isEmpty() || !GsmAlphabet::canEncode(trimmed) || GsmAlphabet::septetLength(trimmed) > 11)
            TelvraxErrors::raise(TelvraxErrors::InvalidNumber, QStringLiteral("\"%1\"").arg(number));
        return PhoneAddress{trimmed};
    }
    QString digits;
    bool plus = false;
    for (int i = 0; i < trimmed.size(); ++i) {
        const QChar c = trimmed.at(i);
        if (c == QLatin1Char(' ') || c == QLatin1Char('-') || c == QLatin1Char('.') ||
            c == QLatin1Char('(') || c == QLatin1Char(')') || c == QLatin1Char('/'))
            continue;
        // One plus is accepted, and only ahead of the first digit; a later one falls through to
        // the dialable test and raises. "+39 (02) 12-34" gives +39021234.
        if (c == QLatin1Char('+') && digits.isEmpty() && !plus) {
            plus = true;
            continue;
        }
        const bool dialable = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('*') ||
                              c == QLatin1Char('#');
        if (!dialable)
            TelvraxErrors::raise(TelvraxErrors::InvalidNumber, QStringLiteral("\"%1\"").arg(number));
        digits += c;
    }
    // The limit of 20 counts * and # but not the plus; input made only of separators ends here as
    // empty.
    if (digits.isEmpty() || digits.size() > 20)
        TelvraxErrors::raise(TelvraxErrors::InvalidNumber, QStringLiteral("\"%1\"").arg(number));
    if (typeOfNumber == TonInternational)
        plus = true;
    return PhoneAddress{plus ? QLatin1Char('+') + digits : digits};
}

int ModemUtil::GsmLength(const QString &text)
{
    return GsmAlphabet::septetLength(text);
}

int ModemUtil::SignalBars(int signalQuality)
{
    // With 99 and negatives gone, the steps below need only upper bounds.
    if (signalQuality < 0 || signalQuality > 31)
        return -1;
    if (signalQuality < 2)
        return 0;
    if (signalQuality < 10)
        return 1;
    if (signalQuality < 15)
        return 2;
    if (signalQuality < 20)
        return 3;
    return 4;
}

int ModemUtil::SignalDbm(int signalQuality)
{
    // There is no range check: 20 gives -73, but the unknown reading 99 would give 85, so callers
    // rule it out first.
    return -113 + 2 * signalQuality;
}
