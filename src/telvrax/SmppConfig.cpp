/*
 * Reads the gateway settings leniently and judges them strictly afterwards. Numbers and flags that
 * cannot be used fall back to their defaults while reading, whereas texts are taken as they stand
 * and only validate() raises for one that is missing or would not fit. The same object then gives
 * the text shown to people and the sender address in the form a submit carries. source() looks
 * only at the kind of characters, not at lengths, so it relies on validate() having passed.
 */
#include "SmppConfig.h"

#include "ModemProfile.h"
#include "TelvraxErrors.h"

#include <QMap>

namespace {

// Out of range means the fallback, not the nearest limit: Port=70000 gives 2775, not 65535. An
// empty or missing value fails toInt() and ends the same way.
int parseInt(const QString &value, int fallback, int minimum, int maximum)
{
    bool ok = false;
    const int n = value.toInt(&ok);
    return ok && n >= minimum && n <= maximum ? n : fallback;
}

// A word in neither list, or an empty value, leaves the fallback, so a misspelt flag does not
// count as false.
bool parseBool(const QString &value, bool fallback)
{
    const QString v = value.toLower();
    if (v == QLatin1String("1") || v == QLatin1String("-1") || v == QLatin1String("true") ||
        v == QLatin1String("yes") || v == QLatin1String("on"))
        return true;
    if (v == QLatin1String("0") || v == QLatin1String("false") || v == QLatin1String("no") ||
        v == QLatin1String("off"))
        return false;
    return fallback;
}

// Compares with '0' to '9' because QChar::isDigit() also accepts the digits of other scripts.
// Empty text is refused, which makes a lone "+" in SourceAddress fail.
bool isAsciiDigits(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

bool isAlphanumeric(const QString &text)
{
    for (QChar c : text) {
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        if (!letter && !(c >= u'0' && c <= u'9'))
            return false;
    }
    return !text.isEmpty();
}

[[noreturn]] void unusable(const QString &what)
{
    TelvraxErrors::raise(TelvraxErrors::GatewayNotConfigured, what);
}

} // namespace

SmppConfig SmppConfig::fromIni(const QString &path)
{
    SmppConfig config;
    const QMap<QString, QString> s = ModemProfile::iniSection(path, QStringLiteral("Smpp"));
    // Keys are looked up in lower case. A missing key gives an empty string, which the parsers
    // turn into the default and the text fields keep as empty.
    const auto value = [&](const char *key) { return s.value(QString::fromLatin1(key).toLower()); };
    config.host = value("Host");
    config.port = parseInt(value("Port"), config.port, 1, 65535);
    config.systemId = value("SystemId");
    config.password = value("Password");
    config.systemType = value("SystemType");
    config.sourceAddress = value("SourceAddress");
    config.window = parseInt(value("Window"), config.window, 1, 1000);
    config.maxPerSecond = parseInt(value("MaxPerSecond"), config.maxPerSecond, 0, 100000);
    config.enquireLinkSeconds = parseInt(value("EnquireLinkSeconds"), config.enquireLinkSeconds, 0, 86400);
    config.tls = parseBool(value("Tls"), config.tls);
    return config;
}

SmppConfig SmppConfig::load()
{
    return fromIni(ModemProfile::iniFilePath());
}

void SmppConfig::validate() const
{
    if (host.isEmpty())
        unusable(QStringLiteral("Host is empty"));
    if (systemId.isEmpty())
        unusable(QStringLiteral("SystemId is empty"));
    // Characters outside Latin-1 do not survive the round trip, so the comparison finds them. The
    // limit of 15 leaves room for the closing zero in SMPP's 16-octet field; the limits 8 and 12
    // below follow from fields of 9 and 13 octets.
    if (systemId.toLatin1().size() > 15 || systemId != QString::fromLatin1(systemId.toLatin1()))
        unusable(QStringLiteral("SystemId is longer than 15 characters or not plain text"));
    if (password.toLatin1().size() > 8 || password != QString::fromLatin1(password.toLatin1()))
        unusable(QStringLiteral("Password is longer than 8 characters or not plain text"));
    if (systemType.toLatin1().size() > 12 || systemType != QString::fromLatin1(systemType.toLatin1()))
        unusable(QStringLiteral("SystemType is longer than 12 characters or not plain text"));
    if (!sourceAddress.isEmpty()) {
        // The plus is not counted: "+" with 20 digits passes and with 21 fails. "Shop24" passes as
        // a name, "+Shop24" as neither.
        const QString digits = sourceAddress.startsWith(u'+') ? sourceAddress.mid(1) : sourceAddress;
        const bool number = isAsciiDigits(digits) && digits.size() <= 20;
        const bool name =
            !sourceAddress.startsWith(u'+') && isAlphanumeric(sourceAddress) && sourceAddress.size() <= 11;
        if (!number && !name)
            unusable(
                QStringLiteral("SourceAddress \"%1\" is neither a number nor up to 11 letters and digits")
                    .arg(sourceAddress));
    }
}

QString SmppConfig::hostAndPort() const
{
    // An IPv6 address in brackets, so its colons do not read as the port's.
    const QString shown = host.contains(u':') ? u'[' + host + u']' : host;
    return shown + u':' + QString::number(port);
}

QString SmppConfig::describe() const
{
    // Joined, not filled in with arg(): a "%1" in a value must stay as it is.
    const auto quoted = [](const QString &text) { return u'"' + text + u'"'; };
    return hostAndPort() + QStringLiteral(" system id ") + quoted(systemId) + QStringLiteral(" type ") +
           quoted(systemType) + QStringLiteral(" source ") + quoted(sourceAddress) +
           QStringLiteral(" window ") + QString::number(window) + QStringLiteral(" max/s ") +
           QString::number(maxPerSecond) + QStringLiteral(" enquire ") + QString::number(enquireLinkSeconds) +
           QStringLiteral(" s tls ") + QString::number(tls ? 1 : 0) + QStringLiteral(" password ") +
           (password.isEmpty() ? QStringLiteral("empty") : QStringLiteral("set"));
}

SmppConfig::Source SmppConfig::source() const
{
    // "+4917012" gives 1/1 and "4917012", "4917012" gives 0/1 with the same digits, "Shop24" gives
    // 5/0. An empty setting leaves both numbers 0 and the address empty.
    Source out;
    if (sourceAddress.isEmpty())
        return out;
    if (sourceAddress.startsWith(u'+')) {
        out.ton = 1; // international
        out.npi = 1; // ISDN (E.164)
        out.address = sourceAddress.mid(1).toLatin1();
    } else if (isAsciiDigits(sourceAddress)) {
        out.ton = 0; // unknown: the gateway decides, as the PDU path leaves it to the network
        out.npi = 1;
        out.address = sourceAddress.toLatin1();
    } else {
        out.ton = 5; // alphanumeric
        out.npi = 0;
        out.address = sourceAddress.toLatin1();
    }
    return out;
}
