/*
 * Keeps the component's error table and builds the exceptions raised from it. A modem's error
 * arrives as a code or as text; text is first looked up as a code, the code is mapped to one of
 * the component's own numbers, and makeError adds the description and the public number. CMS and
 * CME errors have separate tables and mappings because the same code means different things in
 * each. The tables are constant, so the functions share no changing state.
 */
#include "TelvraxErrors.h"

#include <foundation/KestalError.h>

#include <QHash>

#include <algorithm>
#include <iterator>

namespace TelvraxErrors {

namespace {

// One row per error number. A number without a row still works in makeError, but gets a generic
// text and the default category.
struct Entry
{
    // The small number, before CustomBase is added; the table is sorted and searched by it.
    int n;
    Category category;
    // Read as Latin-1 by description(), so the texts have to stay within that character set.
    const char *description;
};

// Ascending by n, so lookups can bisect.
constexpr Entry kTable[] = {
    {NotConnected, Category::Communication, "The modem is not connected."},
    {NoAnswer, Category::Communication,
     "The modem does not answer. Check that it is switched on and attached to the selected port."},
    {PoorSignal, Category::Network, "The GSM signal is too weak to use the modem."},
    {SimCountersUnreadable, Category::Sim, "The message counters of the SIM card cannot be read."},
    {SimStorageFailure, Category::Sim, "The message memory of the SIM card or phone cannot be used."},
    {MemoryFull, Category::Sim, "The message memory of the SIM card is full."},
    {PortNotFound, Category::Communication, "The serial port of the modem does not exist."},
    {PortAccessDenied, Category::Communication,
     "Access to the serial port is denied. Check the user's permissions on the device."},
    {PortSetupFailed, Category::Communication, "The serial port settings cannot be applied."},
    {PortIoError, Category::Communication, "Reading from or writing to the serial port failed."},
    {PortInUse, Category::Communication, "The modem is already in use by another application."},
    {ConnectionLost, Category::Communication, "The connection to the modem was lost."},
    {UnexpectedAnswer, Category::Communication, "The modem gave an unexpected answer."},
    {ModemFailure, Category::Communication, "The modem reported a failure."},
    {OperationNotSupported, Category::Communication, "The modem does not allow or support this operation."},
    {SimNotReady, Category::Sim, "The SIM card is missing, locked by a PIN or PUK, or not working."},
    {NotRegistered, Category::Network, "The modem is not registered on the GSM network."},
    {NetworkTimeout, Category::Network, "The GSM network did not answer in time."},
    {InvalidNumber, Category::Message, "The phone number is not valid."},
    {TextTooLong, Category::Message, "The message text is too long."},
    {InvalidText, Category::Message, "The message text contains characters that cannot be sent."},
    {NumberRefused, Category::Message,
     "The phone number is refused: it may hold only a leading + and 1 to 20 digits."},
    {TextRefused, Category::Message,
     "The message text is refused: it holds Ctrl-Z or ESC, which end or cancel a message on the modem."},
    {CommandRefused, Category::Message,
     "A modem command holding a control character was refused; nothing was written to the modem."},
    {InvalidPdu, Category::Message, "A message from the modem could not be decoded."},
    {TextModeCannotCarry, Category::Message,
     "The modem works in text mode only, which cannot send this message (a long text, or characters outside "
     "the GSM alphabet or the modem's character set)."},
    {MessageRejected, Category::Message, "The message was rejected by the network or the service centre."},
    {InvalidMessageData, Category::Message, "The modem did not accept the message data."},
    {SmscUnknown, Category::Message,
     "The service centre (SMSC) number is unknown or wrong. Check the SMSC setting."},
    {GatewayNotConfigured, Category::Communication,
     "The SMS gateway is not configured: the [Smpp] section of Telvrax.ini needs at least Host and "
     "SystemId."},
    {GatewayUnreachable, Category::Communication,
     "The SMS gateway cannot be reached. Check Host and Port in the [Smpp] section of Telvrax.ini and the "
     "network."},
    {GatewayLoginRefused, Category::Communication,
     "The SMS gateway refused the login. Check SystemId, Password and SystemType in the [Smpp] section of "
     "Telvrax.ini."},
    {GatewayTlsFailed, Category::Communication, "The secure (TLS) connection to the SMS gateway failed."},
    {GatewayNoAnswer, Category::Communication, "The SMS gateway does not answer."},
    {GatewayBusy, Category::Message,
     "The SMS gateway is too busy to take the message now (throttled or queue full). Try again later."},
    {GatewaySenderRefused, Category::Message,
     "The SMS gateway refused the sender address (SourceAddress in the [Smpp] section of Telvrax.ini)."},
    {StartupCancelled, Category::Component, "The start-up of the modem component was cancelled."},
};

const Entry *find(int n)
{
    // lower_bound gives the first row whose n is not less than the one sought, so the end and a
    // larger number both have to be ruled out. A row added out of order could make this search
    // miss rows that exist.
    const auto it = std::lower_bound(std::begin(kTable), std::end(kTable), n,
                                     [](const Entry &e, int value) { return e.n < value; });
    // The pointer leads into the constant table and stays valid; nullptr means the number has no
    // row.
    return it != std::end(kTable) && it->n == n ? it : nullptr;
}

// Lower case, letters and digits only, so "SIM PIN required" and
// "sim-pin required" compare equal.
QByteArray normalised(const QByteArray &text)
{
    // Compares against ASCII ranges directly, so the result does not depend on the locale. Spaces,
    // punctuation and bytes beyond ASCII are dropped: "SIM PIN2 required" becomes
    // "simpin2required".
    QByteArray out;
    for (char c : text) {
        if (c >= 'A' && c <= 'Z')
            out += char(c - 'A' + 'a');
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            out += c;
    }
    return out;
}

// Pairs a code with its text. Rows are compared one after another, so their order matters only if
// two texts become equal once normalised.
struct TextCode
{
    int code;
    const char *text;
};

// 3GPP TS 27.007 9.2.1 / 9.2.2
constexpr TextCode kCmeTexts[] = {
    {0, "phone failure"},
    {1, "no connection to phone"},
    {2, "phone-adaptor link reserved"},
    {3, "operation not allowed"},
    {4, "operation not supported"},
    {5, "PH-SIM PIN required"},
    {6, "PH-FSIM PIN required"},
    {7, "PH-FSIM PUK required"},
    {10, "SIM not inserted"},
    {11, "SIM PIN required"},
    {12, "SIM PUK required"},
    {13, "SIM failure"},
    {14, "SIM busy"},
    {15, "SIM wrong"},
    {16, "incorrect password"},
    {17, "SIM PIN2 required"},
    {18, "SIM PUK2 required"},
    {20, "memory full"},
    {21, "invalid index"},
    {22, "not found"},
    {23, "memory failure"},
    {24, "text string too long"},
    {25, "invalid characters in text string"},
    {26, "dial string too long"},
    {27, "invalid characters in dial string"},
    {30, "no network service"},
    {31, "network timeout"},
    {32, "network not allowed - emergency calls only"},
    {40, "network personalization PIN required"},
    {41, "network personalization PUK required"},
    {42, "network subset personalization PIN required"},
    {43, "network subset personalization PUK required"},
    {44, "service provider personalization PIN required"},
    {45, "service provider personalization PUK required"},
    {46, "corporate personalization PIN required"},
    {47, "corporate personalization PUK required"},
    {48, "hidden key required"},
    {49, "EAP method not supported"},
    {50, "incorrect parameters"},
    {100, "unknown"},
    {103, "illegal MS"},
    {106, "illegal ME"},
    {107, "GPRS services not allowed"},
    {111, "PLMN not allowed"},
    {112, "location area not allowed"},
    {113, "roaming not allowed in this location area"},
    {132, "service option not supported"},
    {133, "requested service option not subscribed"},
    {134, "service option temporarily out of order"},
    {148, "unspecified GPRS error"},
    {149, "PDP authentication failure"},
    {150, "invalid mobile class"},
};

// 3GPP TS 27.005 3.2.5, and the texts modems use for the common
// network causes of TS 24.011 / TS 23.040.
constexpr TextCode kCmsTexts[] = {
    {1, "unassigned number"},
    {8, "operator determined barring"},
    {10, "call barred"},
    {21, "short message transfer rejected"},
    {27, "destination out of service"},
    {28, "unidentified subscriber"},
    {29, "facility rejected"},
    {30, "unknown subscriber"},
    {38, "network out of order"},
    {41, "temporary failure"},
    {42, "congestion"},
    {47, "resources unavailable"},
    {50, "requested facility not subscribed"},
    {69, "requested facility not implemented"},
    {81, "invalid short message transfer reference value"},
    {95, "invalid message"},
    {96, "invalid mandatory information"},
    {97, "message type non-existent or not implemented"},
    {98, "message not compatible with short message protocol state"},
    {99, "information element non-existent or not implemented"},
    {111, "protocol error"},
    {127, "interworking"},
    {128, "telematic interworking not supported"},
    {129, "short message type 0 not supported"},
    {130, "cannot replace short message"},
    {143, "unspecified TP-PID error"},
    {144, "data coding scheme not supported"},
    {145, "message class not supported"},
    {159, "unspecified TP-DCS error"},
    {160, "command cannot be actioned"},
    {161, "command unsupported"},
    {175, "unspecified TP-Command error"},
    {176, "TPDU not supported"},
    {192, "SC busy"},
    {193, "no SC subscription"},
    {194, "SC system failure"},
    {195, "invalid SME address"},
    {196, "destination SME barred"},
    {197, "SM rejected-duplicate SM"},
    {198, "TP-VPF not supported"},
    {199, "TP-VP not supported"},
    {208, "SIM SMS storage full"},
    {209, "no SMS storage capability in SIM"},
    {210, "error in MS"},
    {211, "memory capacity exceeded"},
    {212, "SIM application toolkit busy"},
    {213, "SIM data download error"},
    {255, "unspecified error cause"},
    {300, "ME failure"},
    {301, "SMS service of ME reserved"},
    {302, "operation not allowed"},
    {303, "operation not supported"},
    {304, "invalid PDU mode parameter"},
    {305, "invalid text mode parameter"},
    {310, "SIM not inserted"},
    {311, "SIM PIN required"},
    {312, "PH-SIM PIN required"},
    {313, "SIM failure"},
    {314, "SIM busy"},
    {315, "SIM wrong"},
    {316, "SIM PUK required"},
    {317, "SIM PIN2 required"},
    {318, "SIM PUK2 required"},
    {320, "memory failure"},
    {321, "invalid memory index"},
    {322, "memory full"},
    {330, "SMSC address unknown"},
    {331, "no network service"},
    {332, "network timeout"},
    {340, "no +CNMA acknowledgement expected"},
    {500, "unknown error"},
};

// The array size is a template parameter, so both tables can be passed without a separate count.
template <std::size_t N> int codeFromText(const TextCode (&table)[N], const QByteArray &text)
{
    const QByteArray key = normalised(text);
    // A text without letters or digits carries nothing to compare, so it ends here without a
    // search.
    if (key.isEmpty())
        return -1;
    for (const TextCode &entry : table) {
        // The table text is normalised too, so its rows can keep their usual spelling. The whole
        // text must match: "SIM busy" is found, "SIM busy now" is not.
        if (normalised(entry.text) == key)
            return entry.code;
    }
    // Not 0, because 0 is a real CME code, "phone failure".
    return -1;
}

} // namespace

qint32 fullNumber(int n)
{
    // No check against the table: a number without a row is converted like the others.
    return CustomBase + n;
}

int offsetOf(qint32 number)
{
    // Widened to 64 bits before subtracting, since the difference of two 32-bit numbers may not
    // fit 32 bits.
    const qint64 offset = qint64(number) - CustomBase;
    // Undoes fullNumber for 0 to 0xFFFF and gives -1 for numbers outside that block. A result of 0
    // or more does not mean the table has a row; isKnown tells that.
    return offset >= 0 && offset <= 0xFFFF ? int(offset) : -1;
}

bool isKnown(int n)
{
    return find(n) != nullptr;
}

QString description(int n)
{
    const Entry *entry = find(n);
    // An empty string stands for an unknown number, and makeError relies on that to choose its
    // generic text.
    return entry ? QString::fromLatin1(entry->description) : QString();
}

Category category(int n)
{
    const Entry *entry = find(n);
    // An unknown number reads as Communication, just like a real error of that category; call
    // isKnown where the difference matters.
    return entry ? entry->category : Category::Communication;
}

QList<int> allCodes()
{
    QList<int> codes;
    // Follows the table, so the codes come out ascending.
    for (const Entry &entry : kTable)
        codes << entry.n;
    return codes;
}

bool isTemporary(int n)
{
    // Only the numbers listed count as temporary. A new error is treated as lasting until it is
    // added here, even when its category is Communication or Network.
    switch (n) {
    case NoAnswer:
    case ConnectionLost:
    case NetworkTimeout:
    case GatewayUnreachable:
    case GatewayNoAnswer:
    case GatewayBusy:
        return true;
    default:
        return false;
    }
}

int fromCmsError(int code)
{
    // The tests depend on their order, because the ranges overlap further down. Codes in no range,
    // such as 256 to 299 or a -1 from a failed text lookup, reach the last line and become
    // ModemFailure.
    if (code >= 0 && code <= 127)
        return MessageRejected; // network causes of TS 24.011
    // Must stand before the test for 128 to 255, which contains these codes: 208, "SIM SMS storage
    // full", would otherwise be a rejected message.
    if (code >= 208 && code <= 213)
        return SimStorageFailure;
    if (code >= 128 && code <= 255)
        return MessageRejected; // TP-FCS of TS 23.040
    // These are the CMS numbers for what CME calls 3 and 4; both mappings lead to
    // OperationNotSupported.
    if (code == 302 || code == 303)
        return OperationNotSupported;
    if (code == 304 || code == 305)
        return InvalidMessageData;
    // Covers the missing, locked, busy and failed SIM alike, so the cause is no longer visible in
    // the number returned.
    if (code >= 310 && code <= 318)
        return SimNotReady;
    // Memory failure, invalid index and memory full share one result, as CME 20, 21 and 23 do in
    // fromCmeError.
    if (code >= 320 && code <= 322)
        return SimStorageFailure;
    if (code == 330)
        return SmscUnknown;
    if (code == 331)
        return NotRegistered;
    if (code == 332)
        return NetworkTimeout;
    if (code == 340)
        return UnexpectedAnswer;
    return ModemFailure; // 300, 301, 500, manufacturer codes and the unknown
}

int fromCmeError(int code)
{
    // Single codes are settled first and the SIM ranges after the switch, so a code given its own
    // case wins over a range.
    switch (code) {
    case 1:
        return ConnectionLost;
    case 2:
        // CME 2 says that the link between phone and adaptor is reserved, which is reported like a
        // port held by another application.
        return PortInUse;
    case 3:
    case 4:
    case 49:
    case 132:
    case 133:
    case 134:
        return OperationNotSupported;
    // 22, "not found", counts as a storage error together with a bad index.
    case 20:
    case 21:
    case 22:
    case 23:
        return SimStorageFailure;
    case 24:
        return TextTooLong;
    case 25:
        return InvalidText;
    case 26:
    case 27:
        return InvalidNumber;
    // Being without service and being refused by the network or area give the same result, while
    // the time-out, 31, keeps its own because isTemporary treats it differently.
    case 30:
    case 32:
    case 103:
    case 106:
    case 107:
    case 111:
    case 112:
    case 113:
        return NotRegistered;
    case 31:
        return NetworkTimeout;
    case 50:
        return InvalidMessageData;
    default:
        break;
    }
    // 5 to 18 are the PIN, PUK and SIM states, and 40 to 48 the personalisation locks. 49 follows
    // directly but has its own case above.
    if ((code >= 5 && code <= 18) || (code >= 40 && code <= 48))
        return SimNotReady;
    // Takes 0, 100, the codes 148 to 150, negative values and codes the switch does not know.
    return ModemFailure;
}

int cmsCodeFromText(const QByteArray &text)
{
    // Returns a code for fromCmsError, not an error number: "SIM not inserted" gives 310, which
    // then maps to SimNotReady.
    return codeFromText(kCmsTexts, text);
}

int cmeCodeFromText(const QByteArray &text)
{
    // The same text gives 10 in this table, so the result belongs with fromCmeError; passed to
    // fromCmsError, 10 would become MessageRejected.
    return codeFromText(kCmeTexts, text);
}

KestalError makeError(int n, const QString &detail)
{
    // Builds the error without throwing it. The detail goes in brackets after the fixed text, so
    // InvalidPdu with "PDU: not hexadecimal" reads "A message from the modem could not be decoded.
    // (PDU: not hexadecimal)".
    QString text = description(n);
    if (text.isEmpty())
        text = QStringLiteral("Modem component error %1.").arg(n);
    if (!detail.isEmpty())
        text += QStringLiteral(" (%1)").arg(detail);
    // Here the small number becomes the public one, so callers pass n itself; a number that
    // already went through fullNumber would have the base added twice.
    return KestalError(fullNumber(n), QString::fromLatin1(Source), text);
}

void raise(int n, const QString &detail)
{
    // Throws on every call, also for a number without a row. Callers such as the PDU code declare
    // their own helpers [[noreturn]] on the strength of this, so a path that returned would break
    // them.
    throw makeError(n, detail);
}

} // namespace TelvraxErrors
