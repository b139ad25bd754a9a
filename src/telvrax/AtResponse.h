#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// Pure parsing of the lines a modem sends (3GPP TS 27.005 / 27.007). Lines
// come without their CR/LF; nothing here does I/O.
namespace AtResponse {

enum class LineKind {
    Empty,       // blank or only control characters
    Final,       // ends the running command: see parseFinal
    Prompt,      // "> " after AT+CMGS=<n>
    Echo,        // the command itself, echoed back
    Unsolicited, // an unsolicited result code, see UrcKind
    Information, // part of the running command's response (or a stray line)
};

enum class UrcKind { None, Cmti, Cmt, Cdsi, Cds, Ring, Cring, Clip, Creg, Vendor, Other };

struct FinalResult
{
    enum Kind { Ok, Error, CmsError, CmeError, NoCarrier, NoDialtone, Busy, NoAnswer, Connect };
    Kind kind = Ok;
    int code = -1;   // +CMS/+CME code; resolved from the verbose text when known
    QByteArray text; // the verbose text or the rest of the line
    bool isSuccess() const { return kind == Ok || kind == Connect; }
};

// What the classifier may know about the running command: lines starting
// with responsePrefix ("+CPIN", "^SYSINFO") belong to it, and a line equal
// to echo is its echo.
struct Context
{
    QByteArray responsePrefix;
    QByteArray echo;
};

// The line without the control bytes modems scatter (NUL, XON/XOFF; a tab
// stays) and without the blanks around it. Every parser here reads lines
// through it, and so does the serial conversation.
QByteArray cleaned(const QByteArray &line);
LineKind classifyLine(const QByteArray &line, const Context &context = {});
UrcKind urcKind(const QByteArray &line);
// +CMT and +CDS carry their PDU on the next line.
bool urcTakesPduLine(UrcKind kind);
std::optional<FinalResult> parseFinal(const QByteArray &line);
// What a final result means as a failure: the TelvraxErrors code (0 for
// success) and the modem's words for the error's detail ("+CMS ERROR: 500").
struct Failure
{
    int error = 0;
    QString words;
};
Failure failureOf(const FinalResult &result);
// failureOf(result).error
int errorCodeOf(const FinalResult &result);

// One comma-separated field; quoted strings keep commas, brackets nest.
struct Field
{
    QByteArray value; // without the quotes
    bool quoted = false;
    int toInt(bool *ok = nullptr) const;
};
// Fields after "+XXX:" (or of the whole line when it has no prefix).
QList<Field> fields(const QByteArray &line);
// The part after the first ':' with surrounding blanks removed.
QByteArray payload(const QByteArray &line);

// A whole response, as the driver collects it until the final result.
struct Urc
{
    UrcKind kind = UrcKind::None;
    QByteArray line;
    QByteArray pdu; // +CMT/+CDS: the line that followed
};
struct Split
{
    QList<QByteArray> response; // information lines, in order
    QList<Urc> urcs;            // unsolicited codes found anywhere
    std::optional<FinalResult> final;
};
Split split(const QList<QByteArray> &lines, const Context &context = {});
QList<QByteArray> splitLines(const QByteArray &raw);

// The hex of a PDU line, with what real modems put around it taken off
// (blanks, quotes, a trailing comma: "0791...\"", "\"0791...\","); nullopt
// when what is left is not hex. An odd number of digits is still returned:
// the decoder says what is wrong with it.
std::optional<QByteArray> pduHex(const QByteArray &line);

// --- parsers of the information lines of one response -------------------
struct StoredPdu
{
    int index = -1;  // +CMGL only
    int status = -1; // 0 unread, 1 read, 2 unsent, 3 sent
    QString alpha;
    int length = 0; // TPDU length in octets
    QByteArray pdu; // hex
};
// withoutPdu, when given, receives the index of every header that no PDU
// line follows (a message the modem listed but gave no data for).
QList<StoredPdu> parseCmgl(const QList<QByteArray> &response, QList<int> *withoutPdu = nullptr);
std::optional<StoredPdu> parseCmgr(const QList<QByteArray> &response);
// "+CMT: [<alpha>],<length>" / "+CDS: <length>" with the PDU line.
std::optional<StoredPdu> parseCmt(const QByteArray &header, const QByteArray &pdu);
std::optional<StoredPdu> parseCds(const QByteArray &header, const QByteArray &pdu);

struct MessageIndication
{
    QByteArray storage;
    int index = -1;
};
// +CMTI and +CDSI
std::optional<MessageIndication> parseIndication(const QByteArray &line);

struct StorageCounts
{
    QByteArray storage; // empty in the answer to a set command
    int used = 0;
    int total = 0;
};
// +CPMS: the query form with names and the set form without; one entry per memory.
QList<StorageCounts> parseCpms(const QList<QByteArray> &response);
// +CPMS=?: the memories offered for each parameter (read, write, receive),
// upper case: ("SM","ME","MT"),("SM","ME"),("SM","ME").
QList<QList<QByteArray>> parseCpmsOptions(const QList<QByteArray> &response);

struct SignalQuality
{
    int rssi = 99; // 0..31, 99 unknown
    int ber = 99;
    bool known() const { return rssi >= 0 && rssi <= 31; }
    int dBm() const { return -113 + 2 * rssi; }
};
std::optional<SignalQuality> parseCsq(const QList<QByteArray> &response);

struct PhonebookEntry
{
    int index = -1;
    QString number;
    int type = 129;
    QString name;
};
// ucs2: the modem was set to +CSCS="UCS2", so strings are hex of UTF-16.
QList<PhonebookEntry> parseCpbr(const QList<QByteArray> &response, bool ucs2 = false);
std::optional<StorageCounts> parseCpbs(const QList<QByteArray> &response);

struct ForwardingStatus
{
    bool active = false;
    int callClass = 0;
    QString number;
    int type = 129;
};
QList<ForwardingStatus> parseCcfc(const QList<QByteArray> &response, bool ucs2 = false);

// "READY", "SIM PIN", "SIM PUK", ...; empty when absent.
QByteArray parseCpin(const QList<QByteArray> &response);

struct Registration
{
    int mode = -1;   // n of the query answer; -1 in the unsolicited form
    int status = -1; // 0 not searching, 1 home, 2 searching, 3 denied, 4 unknown, 5 roaming
    QByteArray lac;
    QByteArray cellId;
    bool registered() const { return status == 1 || status == 5; }
};
// The query answer "+CREG: n,stat[,lac,ci]" and the code "+CREG: stat[,lac,ci]".
std::optional<Registration> parseCreg(const QByteArray &line);

// The operator of "+COPS: <mode>[,<format>,<oper>[,<AcT>]]" (27.007 7.3):
// its name as the modem gives it, "" when the answer names none (not
// registered: "+COPS: 0"); nullopt when there is no +COPS line. ucs2: the
// modem was told +CSCS="UCS2", so a name may come as hex.
std::optional<QString> parseCops(const QList<QByteArray> &response, bool ucs2 = false);

struct ServiceCentre
{
    QString number;
    int type = 129;
};
std::optional<ServiceCentre> parseCsca(const QList<QByteArray> &response, bool ucs2 = false);

// +CMGS / +CMSS: the message reference, -1 when absent.
int parseCmgs(const QList<QByteArray> &response);

// +CGMI, +CGMM, +CGMR, +CGSN: the text, with an echoed "+CGMI:" prefix and
// quotes removed and several lines joined by a blank.
QString parsePlain(const QList<QByteArray> &response, const QByteArray &prefix);

struct Caller
{
    QString number;
    int type = 129;
};
std::optional<Caller> parseClip(const QByteArray &line);

// Decode "004D0061" style UCS2 hex; nullopt when the text is not such hex.
std::optional<QString> decodeUcs2Hex(const QByteArray &hex);

} // namespace AtResponse
