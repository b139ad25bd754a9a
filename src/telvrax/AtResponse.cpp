/*
 * Turns the raw lines a modem sends into typed values, without state or I/O: each function works
 * on its arguments alone. Bytes are cut into lines by splitLines, and split sorts these through
 * classifyLine into answer lines, unsolicited codes and the final result that ends an answer. The
 * parse functions then pick their own lines out of the answer by prefix and break them up with
 * fields, so quoting and bracket rules live in one place. Malformed input gives an empty optional,
 * an empty list, a skipped entry or a fallback number; nothing here throws or reports by itself.
 */
#include "AtResponse.h"

#include "SmsPdu.h"
#include "TelvraxErrors.h"

#include <QStringList>

namespace AtResponse {

namespace {

// Both sides are upper-cased, so the prefix may be given in either case. This is a plain
// start-of-line match that does not look for a colon, unlike prefixOf.
bool startsWithNoCase(const QByteArray &line, const char *prefix)
{
    return line.toUpper().startsWith(QByteArray(prefix).toUpper());
}

// The upper-cased text before the first colon, so callers can compare whole names: "+cmti: "SM",3"
// gives "+CMTI", which is not equal to "+CMT". A line without a colon, or starting with one, has
// no prefix.
QByteArray prefixOf(const QByteArray &line)
{
    const int colon = int(line.indexOf(':'));
    return colon > 0 ? line.left(colon).trimmed().toUpper() : QByteArray();
}

// An empty line is not hex, so a blank line can never pass for a PDU. An odd number of digits is
// accepted here; callers that need whole units check the length themselves.
bool isHexLine(const QByteArray &line)
{
    if (line.isEmpty())
        return false;
    for (char c : line) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

int toInt(const QByteArray &text, int fallback = -1)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : fallback;
}

// Text that is no valid UCS2 hex is read as UTF-8 even in UCS2 mode, so a modem that answers in
// plain text still yields a readable name.
QString stringField(const Field &field, bool ucs2)
{
    if (ucs2) {
        if (const auto decoded = decodeUcs2Hex(field.value))
            return *decoded;
    }
    return QString::fromUtf8(field.value);
}

// Numbers in UCS2 mode come as hex too; a plain number is taken as it is.
QString numberField(const Field &field, bool ucs2)
{
    // Hex digits and plain digits look alike, so a decoded value counts only if each character can
    // be dialled. "002B00340039" becomes "+49", while a plain "1234" would decode to the single
    // character U+1234, fails the test and is returned unchanged.
    if (ucs2 && field.value.size() >= 4 && field.value.size() % 4 == 0) {
        if (const auto decoded = decodeUcs2Hex(field.value)) {
            bool dialable = !decoded->isEmpty();
            for (QChar c : *decoded)
                dialable = dialable && (c.isDigit() || QStringLiteral("+*#pw").contains(c.toLower()));
            if (dialable)
                return *decoded;
        }
    }
    return QString::fromLatin1(field.value);
}

QList<QByteArray> linesWith(const QList<QByteArray> &response, const char *prefix)
{
    QList<QByteArray> out;
    for (const QByteArray &raw : response) {
        const QByteArray line = cleaned(raw);
        if (prefixOf(line) == QByteArray(prefix).toUpper())
            out << line;
    }
    return out;
}

// Header lines (+CMGL, +CMGR) each followed by their PDU line; lines in
// between that are no PDU (an unsolicited code the caller left in) are
// skipped. A header with no PDU line before the next header or the end is
// handed to noPdu.
template <typename Fn, typename NoPdu>
void forEachPdu(const QList<QByteArray> &response, const char *prefix, Fn fn, NoPdu noPdu)
{
    const QByteArray wanted = QByteArray(prefix).toUpper();
    for (int i = 0; i < response.size(); ++i) {
        const QByteArray line = cleaned(response.at(i));
        if (prefixOf(line) != wanted)
            continue;
        // The search for the PDU stops at the next header of the same name, so a message that
        // lacks its PDU cannot take over the one belonging to the next message.
        int j = i + 1;
        std::optional<QByteArray> hex;
        for (; j < response.size(); ++j) {
            const QByteArray next = cleaned(response.at(j));
            if (prefixOf(next) == wanted)
                break;
            if ((hex = pduHex(next)))
                break;
        }
        if (hex) {
            fn(line, *hex);
            // Continues after the PDU line. Without a PDU, i stays on the header, so the next
            // header that ended the search is still visited by the outer loop.
            i = j;
        } else {
            noPdu(line);
        }
    }
}

// "+CMT: [<alpha>],<length>" / "+CDS: <length>" and the PDU line after it.
std::optional<StoredPdu> routedPdu(const QByteArray &header, const QByteArray &pdu, const QByteArray &prefix)
{
    // The prefix must match exactly and in upper case, because prefixOf returns upper case. A
    // second line that is not hex makes the whole pair invalid.
    const QByteArray line = cleaned(header);
    const std::optional<QByteArray> hex = pduHex(pdu);
    if (prefixOf(line) != prefix || !hex)
        return std::nullopt;
    const QList<Field> f = fields(line);
    StoredPdu entry;
    // With one field there is only the length. "+CMT: ,24" has two, an empty alpha and 24, so the
    // length is taken from the last field in either form.
    if (prefix == "+CMT" && f.size() >= 2)
        entry.alpha = QString::fromUtf8(f.first().value);
    entry.length = f.isEmpty() ? 0 : toInt(f.last().value, 0);
    entry.pdu = *hex;
    return entry;
}

} // namespace

QByteArray cleaned(const QByteArray &line)
{
    // Modems send stray NULs, XON/XOFF and other control bytes between lines.
    QByteArray out;
    out.reserve(line.size());
    for (char c : line) {
        // The cast matters where char is signed: bytes from 0x80 up would otherwise be negative
        // and be dropped, which would destroy UTF-8 names.
        if (uchar(c) >= 0x20 || c == '\t')
            out += c;
    }
    return out.trimmed();
}

// Strips quotes, commas and blanks from both ends only, so a line such as "0791", with its quotes
// and a trailing comma is still accepted. A separator in the middle makes it no PDU. The number of
// digits is not compared with the length in the header.
std::optional<QByteArray> pduHex(const QByteArray &line)
{
    QByteArray hex = cleaned(line);
    const auto decoration = [](char c) { return c == '"' || c == '\'' || c == ',' || c == ' ' || c == '\t'; };
    while (!hex.isEmpty() && decoration(hex.front()))
        hex.remove(0, 1);
    while (!hex.isEmpty() && decoration(hex.back()))
        hex.chop(1);
    if (!isHexLine(hex))
        return std::nullopt;
    return hex;
}

// Follows QByteArray::toInt: on text that is no number, or is out of range, it returns 0 and sets
// ok to false. Callers for which 0 is a valid value have to look at ok.
int Field::toInt(bool *ok) const
{
    return value.trimmed().toInt(ok);
}

// Cuts at the first colon whatever stands before it, and returns a line without a colon whole. Use
// fields for lines whose values may contain a colon themselves.
QByteArray payload(const QByteArray &line)
{
    const QByteArray clean = cleaned(line);
    const int colon = int(clean.indexOf(':'));
    return colon >= 0 ? clean.mid(colon + 1).trimmed() : clean;
}

// Splits on commas that are outside quotes and outside brackets, keeping empty fields so that
// positions hold: "+CMGL: 3,1,,24" gives "3", "1", an empty field and "24". A line with nothing
// after its prefix gives no fields at all, so callers check the size before they index.
QList<Field> fields(const QByteArray &line)
{
    const QByteArray clean = cleaned(line);
    // Only a "+XXX:" / "^XXX:" prefix is cut off; a colon inside a quoted
    // string or a time stamp stays.
    QByteArray rest = clean;
    if (!clean.isEmpty() && (clean.at(0) == '+' || clean.at(0) == '^')) {
        const int colon = int(clean.indexOf(':'));
        const int quote = int(clean.indexOf('"'));
        // A colon that comes after the first quote belongs to a string, so such a line is split
        // from its start.
        if (colon > 0 && (quote < 0 || colon < quote))
            rest = clean.mid(colon + 1);
    }
    QList<Field> out;
    if (rest.trimmed().isEmpty())
        return out;
    Field current;
    bool inQuotes = false;
    int depth = 0;
    QByteArray raw;
    // A quoted value is kept exactly as sent, including blanks at its ends, while an unquoted one
    // is trimmed. The quoted flag stays with the field because several callers tell two line
    // formats apart by it.
    auto finish = [&]() {
        current.value = current.quoted ? current.value : raw.trimmed();
        out << current;
        current = Field();
        raw.clear();
    };
    for (char c : rest) {
        if (inQuotes) {
            if (c == '"')
                inQuotes = false;
            else
                current.value += c;
            continue;
        }
        // A quote opens a string only at the start of a field and outside brackets. Inside
        // brackets the quotes stay in the text, so ("SM","ME") remains one field, which
        // parseCpmsOptions takes apart later.
        if (c == '"' && depth == 0 && raw.trimmed().isEmpty()) {
            inQuotes = true;
            current.quoted = true;
            current.value.clear();
        } else if (c == '(') {
            ++depth;
            raw += c;
        } else if (c == ')') {
            // A stray closing bracket must not push the depth below zero, or the commas after it
            // would no longer separate fields.
            depth = qMax(0, depth - 1);
            raw += c;
        } else if (c == ',' && depth == 0) {
            // Text between a closing quote and the next comma is dropped, since the last branch
            // adds characters to unquoted fields only.
            finish();
        } else if (!current.quoted) {
            raw += c;
        }
    }
    // No comma follows the last field, so it is closed here. A trailing comma therefore yields one
    // more, empty field, and a string with no closing quote runs to the end of the line.
    finish();
    return out;
}

// Tells whether a line has the form of an unsolicited code; None means an answer or unknown text.
// It knows nothing of the running command, so a name that serves for both, such as +CPIN, is
// settled in classifyLine.
UrcKind urcKind(const QByteArray &raw)
{
    const QByteArray line = cleaned(raw);
    const QByteArray upper = line.toUpper();
    if (upper == "RING")
        return UrcKind::Ring;
    // What modules say at power-up (SIMCom, Quectel and the like), also
    // between the lines of an answer.
    static const QByteArray kStartupWords[] = {"RDY", "CALL READY", "SMS READY", "PB DONE", "SMS DONE"};
    // These words have no colon and so no prefix; they have to be matched whole before the prefix
    // is taken, or they would end up as None.
    for (const QByteArray &word : kStartupWords) {
        if (upper == word)
            return UrcKind::Other;
    }
    if (line.startsWith('^'))
        return UrcKind::Vendor; // with or without a colon ("^BOOT:...", "^SYSSTART")
    const QByteArray prefix = prefixOf(line);
    if (prefix.isEmpty())
        return UrcKind::None;
    if (prefix == "+CMTI")
        return UrcKind::Cmti;
    if (prefix == "+CMT")
        return UrcKind::Cmt;
    if (prefix == "+CDSI")
        return UrcKind::Cdsi;
    if (prefix == "+CDS")
        return UrcKind::Cds;
    if (prefix == "+CRING")
        return UrcKind::Cring;
    if (prefix == "+CLIP") {
        // The answer to AT+CLIP? is "+CLIP: n,m"; the code starts with the number.
        const QList<Field> f = fields(line);
        return !f.isEmpty() && f.first().quoted ? UrcKind::Clip : UrcKind::None;
    }
    if (prefix == "+CREG" || prefix == "+CGREG" || prefix == "+CEREG") {
        // Answer "n,stat[,lac,ci...]" versus code "stat[,lac,ci...]": the code
        // has one field or a quoted second one.
        const QList<Field> f = fields(line);
        // For example "+CREG: 1" and "+CREG: 2,"00C3"" are codes, while "+CREG: 0,1" is an answer.
        // parseCreg applies the same test, so the two have to be changed together.
        const bool code = f.size() == 1 || (f.size() >= 2 && f.at(1).quoted);
        if (!code)
            return UrcKind::None;
        return prefix == "+CREG" ? UrcKind::Creg : UrcKind::Other;
    }
    // The start-up codes +CFUN, +CPIN, +QUSIM, +UUSIMSTAT; time zone and
    // network notices. An answer to a query of the same name is told
    // apart by the running command's prefix.
    static const QByteArray kOthers[] = {
        "+CUSD", "+CBM",    "+CCWA",   "+CSSI", "+CSSU",  "+CIEV",  "+CBMI",      "+WIND", "+PBREADY",
        "+STIN", "+CUSATP", "+QIND",   "+CFUN", "+CPIN",  "+QUSIM", "+UUSIMSTAT", "+CTZV", "+CTZE",
        "+CTZU", "*PSUTTZ", "*PSNWID", "DST",   "+PACSP", "+CGEV",  "#QSS"};
    for (const QByteArray &other : kOthers) {
        if (prefix == other)
            return UrcKind::Other;
    }
    return UrcKind::None;
}

// +CMT and +CDS bring the message itself on the following line. +CMTI and +CDSI name only a memory
// and an index, so a line after them must not be swallowed.
bool urcTakesPduLine(UrcKind kind)
{
    return kind == UrcKind::Cmt || kind == UrcKind::Cds;
}

// An empty optional means the line does not end the answer. Words are compared whole and without
// regard to case, so an answer line that merely contains "OK" or "BUSY" does not end it early.
std::optional<FinalResult> parseFinal(const QByteArray &raw)
{
    const QByteArray line = cleaned(raw);
    const QByteArray upper = line.toUpper();
    FinalResult result;
    if (upper == "OK") {
        result.kind = FinalResult::Ok;
    } else if (upper == "ERROR" || upper == "COMMAND NOT SUPPORT" || upper == "TOO MANY PARAMETERS") {
        result.kind = FinalResult::Error;
        result.text = line;
    } else if (upper.startsWith("+CMS ERROR:") || upper.startsWith("+CME ERROR:")) {
        const bool cms = upper.startsWith("+CMS");
        result.kind = cms ? FinalResult::CmsError : FinalResult::CmeError;
        // Both error prefixes are 11 characters long including the colon, so "+CMS ERROR: 500"
        // leaves "500". Modems set to verbose errors send words here instead, which are looked up
        // in the table for CMS or CME, as the same number means different things in each.
        result.text = line.mid(11).trimmed();
        bool numeric = false;
        const int code = result.text.toInt(&numeric);
        if (numeric)
            result.code = code;
        else
            result.code = cms ? TelvraxErrors::cmsCodeFromText(result.text)
                              : TelvraxErrors::cmeCodeFromText(result.text);
    } else if (upper == "NO CARRIER") {
        result.kind = FinalResult::NoCarrier;
    } else if (upper == "NO DIALTONE" || upper == "NO DIAL TONE") {
        result.kind = FinalResult::NoDialtone;
    } else if (upper == "BUSY") {
        result.kind = FinalResult::Busy;
    } else if (upper == "NO ANSWER") {
        // The blank is part of the test so that a longer word starting with CONNECT is no result.
        // What follows is kept as text: "CONNECT 9600" gives "9600", a bare "CONNECT" an empty
        // text.
        result.kind = FinalResult::NoAnswer;
    } else if (upper == "CONNECT" || upper.startsWith("CONNECT ")) {
        result.kind = FinalResult::Connect;
        result.text = line.mid(7).trimmed();
    } else {
        return std::nullopt;
    }
    return result;
}

// Maps a final result to the program's error number and a text for the report. OK and CONNECT give
// error 0 but still carry the text, for a caller that expected something else at that point.
Failure failureOf(const FinalResult &result)
{
    const QString unexpected = QStringLiteral("unexpected result");
    switch (result.kind) {
    case FinalResult::Ok:
    case FinalResult::Connect:
        return {0, unexpected};
    case FinalResult::CmsError:
        return {TelvraxErrors::fromCmsError(result.code),
                QStringLiteral("+CMS ERROR: ") + QString::fromLatin1(result.text)};
    case FinalResult::CmeError:
        return {TelvraxErrors::fromCmeError(result.code),
                QStringLiteral("+CME ERROR: ") + QString::fromLatin1(result.text)};
    case FinalResult::Error:
        return {TelvraxErrors::ModemFailure,
                result.text.isEmpty() ? QStringLiteral("ERROR") : QString::fromLatin1(result.text)};
    case FinalResult::NoCarrier:
    case FinalResult::NoDialtone:
    case FinalResult::Busy:
    case FinalResult::NoAnswer:
        return {TelvraxErrors::UnexpectedAnswer, unexpected};
    }
    // Reached only with a kind outside the cases above; it counts as a general modem failure.
    return {TelvraxErrors::ModemFailure, unexpected};
}

int errorCodeOf(const FinalResult &result)
{
    return failureOf(result).error;
}

// The order of the tests decides. Echo and final results come first, then the prefix of the
// running command, and only then the unsolicited codes: "+CPIN: READY" is an answer while a
// command with that prefix runs and an unsolicited code otherwise. Lines that match nothing are
// information, since many answers, such as a bare identity, have no prefix.
LineKind classifyLine(const QByteArray &raw, const Context &context)
{
    const QByteArray line = cleaned(raw);
    if (line.isEmpty())
        return LineKind::Empty;
    // Cleaning trims the blank after the prompt, so a prompt on its own arrives as ">"; the second
    // test covers a prompt with text behind it.
    if (line == ">" || line.startsWith("> "))
        return LineKind::Prompt;
    if (!context.echo.isEmpty() && line.compare(cleaned(context.echo), Qt::CaseInsensitive) == 0)
        return LineKind::Echo;
    // Verbose results only (the driver runs the modem with ATV1), so an
    // answer line such as "0" is never taken for a result.
    if (parseFinal(line))
        return LineKind::Final;
    if (!context.responsePrefix.isEmpty() && startsWithNoCase(line, context.responsePrefix.constData()))
        return LineKind::Information;
    if (urcKind(line) != UrcKind::None)
        return LineKind::Unsolicited;
    return LineKind::Information;
}

// Stops at the first final result and ignores the lines after it. If out.final is still empty on
// return, the answer is not complete.
Split split(const QList<QByteArray> &lines, const Context &context)
{
    Split out;
    for (int i = 0; i < lines.size(); ++i) {
        const QByteArray &line = lines.at(i);
        switch (classifyLine(line, context)) {
        case LineKind::Empty:
        case LineKind::Echo:
        case LineKind::Prompt:
            break;
        case LineKind::Final:
            out.final = parseFinal(line);
            return out;
        case LineKind::Unsolicited: {
            Urc urc{urcKind(line), cleaned(line), {}};
            if (urcTakesPduLine(urc.kind)) {
                int j = i + 1;
                // Blank lines may stand between the header and its PDU, so they are passed over
                // before the next line is judged.
                while (j < lines.size() && cleaned(lines.at(j)).isEmpty())
                    ++j;
                if (j < lines.size()) {
                    if (const auto hex = pduHex(lines.at(j))) {
                        urc.pdu = *hex;
                        // The PDU is consumed together with its header; left in place it would be
                        // classified as information and end up in the answer of the running
                        // command. A line that is not hex is left for the next round, and the code
                        // is passed on with an empty pdu.
                        i = j;
                    }
                }
            }
            out.urcs << urc;
            break;
        }
        case LineKind::Information:
            out.response << cleaned(line);
            break;
        }
    }
    return out;
}

// CR and LF each end a line and empty lines are dropped, so "\r\nOK\r\n" gives just "OK". Text
// after the last line end is returned as a line too, even if more of it is still to come.
QList<QByteArray> splitLines(const QByteArray &raw)
{
    QList<QByteArray> out;
    QByteArray current;
    for (char c : raw) {
        if (c == '\r' || c == '\n') {
            if (!current.isEmpty())
                out << current;
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.isEmpty())
        out << current;
    return out;
}

// Reads a PDU mode listing. withoutPdu may be null; otherwise it receives the index of each header
// that has no PDU line, provided that index is a number and not negative.
QList<StoredPdu> parseCmgl(const QList<QByteArray> &response, QList<int> *withoutPdu)
{
    QList<StoredPdu> out;
    const auto noPdu = [&](const QByteArray &header) {
        const QList<Field> f = fields(header);
        bool ok = false;
        const int index = f.isEmpty() ? -1 : f.first().toInt(&ok);
        if (withoutPdu && ok && index >= 0)
            withoutPdu->append(index);
    };
    forEachPdu(
        response, "+CMGL",
        [&](const QByteArray &header, const QByteArray &pdu) {
            const QList<Field> f = fields(header);
            if (f.size() < 3)
                return;
            StoredPdu entry;
            bool ok = false;
            entry.index = f.at(0).toInt(&ok);
            if (!ok)
                return;
            entry.status = f.at(1).toInt(&ok);
            // A status that is not a number does not cost the message: it is kept with status -1.
            // A bad index does, because without it the message could not be addressed in the
            // memory.
            if (!ok)
                entry.status = -1;
            // The alpha field may be missing altogether: "3,1,,24" has it empty at position 2,
            // "3,1,24" has the length there. Hence the length is read from the end.
            entry.alpha = f.size() >= 4 ? QString::fromUtf8(f.at(2).value) : QString();
            entry.length = toInt(f.last().value, 0);
            entry.pdu = pdu;
            out << entry;
        },
        noPdu);
    return out;
}

// Returns the first usable entry. The answer holds no index, so entry.index is not set here and
// the caller has to know which one it asked for. A header without a PDU gives an empty optional.
std::optional<StoredPdu> parseCmgr(const QList<QByteArray> &response)
{
    std::optional<StoredPdu> out;
    forEachPdu(
        response, "+CMGR",
        [&](const QByteArray &header, const QByteArray &pdu) {
            if (out)
                return;
            const QList<Field> f = fields(header);
            if (f.size() < 2)
                return;
            StoredPdu entry;
            entry.status = toInt(f.at(0).value);
            entry.alpha = f.size() >= 3 ? QString::fromUtf8(f.at(1).value) : QString();
            entry.length = toInt(f.last().value, 0);
            entry.pdu = pdu;
            out = entry;
        },
        [](const QByteArray &) {});
    return out;
}

std::optional<StoredPdu> parseCmt(const QByteArray &header, const QByteArray &pdu)
{
    return routedPdu(header, pdu, "+CMT");
}

std::optional<StoredPdu> parseCds(const QByteArray &header, const QByteArray &pdu)
{
    return routedPdu(header, pdu, "+CDS");
}

// For "+CMTI: "SM",3" the result is the memory "SM" and the index 3. Both are needed, as an index
// means something only within its memory.
std::optional<MessageIndication> parseIndication(const QByteArray &line)
{
    const QByteArray prefix = prefixOf(cleaned(line));
    if (prefix != "+CMTI" && prefix != "+CDSI")
        return std::nullopt;
    const QList<Field> f = fields(line);
    if (f.size() < 2)
        return std::nullopt;
    bool ok = false;
    const int index = f.at(1).toInt(&ok);
    if (!ok || index < 0)
        return std::nullopt;
    return MessageIndication{f.at(0).value, index};
}

QList<StorageCounts> parseCpms(const QList<QByteArray> &response)
{
    QList<StorageCounts> out;
    const QList<QByteArray> lines = linesWith(response, "+CPMS");
    if (lines.isEmpty())
        return out;
    const QList<Field> f = fields(lines.first());
    const bool named = !f.isEmpty() && f.first().quoted;
    // The answer to the query names each memory, as in "SM",3,25, while the answer to setting them
    // holds bare pairs, as in 3,25. A quoted first field tells which form it is.
    const int step = named ? 3 : 2;
    for (int i = 0; i + step <= f.size(); i += step) {
        StorageCounts counts;
        const int base = named ? i + 1 : i;
        if (named)
            counts.storage = f.at(i).value;
        bool usedOk = false, totalOk = false;
        counts.used = f.at(base).toInt(&usedOk);
        counts.total = f.at(base + 1).toInt(&totalOk);
        // Stops instead of skipping: the position in the list tells which of the memories is
        // meant, and an entry left out would shift those behind it.
        if (!usedOk || !totalOk || counts.used < 0 || counts.total < 0)
            break;
        out << counts;
    }
    return out;
}

// One list per position of +CPMS: ("SM","ME"),("SM") gives SM and ME for the first and SM for the
// second. An empty bracket still adds an empty list so that later positions stay right.
QList<QList<QByteArray>> parseCpmsOptions(const QList<QByteArray> &response)
{
    QList<QList<QByteArray>> out;
    const QList<QByteArray> lines = linesWith(response, "+CPMS");
    if (lines.isEmpty())
        return out;
    for (const Field &field : fields(lines.first())) {
        QByteArray list = field.value.trimmed();
        if (list.startsWith('('))
            list = list.mid(1);
        if (list.endsWith(')'))
            list.chop(1);
        QList<QByteArray> memories;
        for (const QByteArray &item : list.split(',')) {
            QByteArray name = item.trimmed();
            if (name.startsWith('"'))
                name = name.mid(1);
            if (name.endsWith('"'))
                name.chop(1);
            if (!name.isEmpty())
                memories << name.toUpper();
        }
        out << memories;
    }
    return out;
}

// Both values are passed on as the modem sent them, without a range check; the caller has to
// interpret them.
std::optional<SignalQuality> parseCsq(const QList<QByteArray> &response)
{
    const QList<QByteArray> lines = linesWith(response, "+CSQ");
    if (lines.isEmpty())
        return std::nullopt;
    const QList<Field> f = fields(lines.first());
    if (f.size() < 2)
        return std::nullopt;
    bool rssiOk = false, berOk = false;
    SignalQuality quality{f.at(0).toInt(&rssiOk), f.at(1).toInt(&berOk)};
    if (!rssiOk || !berOk)
        return std::nullopt;
    return quality;
}

QList<PhonebookEntry> parseCpbr(const QList<QByteArray> &response, bool ucs2)
{
    QList<PhonebookEntry> out;
    for (const QByteArray &line : linesWith(response, "+CPBR")) {
        const QList<Field> f = fields(line);
        if (f.size() < 4)
            continue;
        bool ok = false;
        PhonebookEntry entry;
        entry.index = f.at(0).toInt(&ok);
        if (!ok || f.at(0).value.startsWith('('))
            continue; // the answer to the test command lists ranges
        entry.number = numberField(f.at(1), ucs2);
        // An unreadable type becomes 129. The number is stored as sent, with no plus sign added
        // for type 145, unlike in parseCcfc, parseCsca and parseClip.
        entry.type = toInt(f.at(2).value, 129);
        entry.name = stringField(f.at(3), ucs2);
        out << entry;
    }
    return out;
}

// Missing or unreadable counters become 0, so a total of 0 can also mean that the modem gave no
// counters.
std::optional<StorageCounts> parseCpbs(const QList<QByteArray> &response)
{
    const QList<QByteArray> lines = linesWith(response, "+CPBS");
    if (lines.isEmpty())
        return std::nullopt;
    const QList<Field> f = fields(lines.first());
    if (f.isEmpty())
        return std::nullopt;
    StorageCounts counts;
    counts.storage = f.at(0).value;
    counts.used = f.size() >= 2 ? toInt(f.at(1).value, 0) : 0;
    counts.total = f.size() >= 3 ? toInt(f.at(2).value, 0) : 0;
    return counts;
}

// Gives one entry per valid line, as a modem may answer with a line for each call class. The
// number is optional: "0,7" is a complete entry for an inactive forwarding.
QList<ForwardingStatus> parseCcfc(const QList<QByteArray> &response, bool ucs2)
{
    QList<ForwardingStatus> out;
    for (const QByteArray &line : linesWith(response, "+CCFC")) {
        const QList<Field> f = fields(line);
        if (f.size() < 2)
            continue;
        bool statusOk = false, classOk = false;
        ForwardingStatus status;
        status.active = f.at(0).toInt(&statusOk) == 1;
        status.callClass = f.at(1).toInt(&classOk);
        if (!statusOk || !classOk)
            continue;
        if (f.size() >= 3)
            status.number = numberField(f.at(2), ucs2);
        if (f.size() >= 4)
            status.type = toInt(f.at(3).value, 129);
        // Type 145 marks an international number, which modems may send without its plus sign:
        // "49301234" with 145 becomes "+49301234". An empty number stays empty, so that a lone "+"
        // never appears.
        if (status.type == 145 && !status.number.isEmpty() && !status.number.startsWith(QLatin1Char('+')))
            status.number.prepend(QLatin1Char('+'));
        out << status;
    }
    return out;
}

// Empty when no +CPIN line came. Quotes are removed and the rest is upper-cased, so callers can
// compare with fixed words such as "READY" or "SIM PIN".
QByteArray parseCpin(const QList<QByteArray> &response)
{
    const QList<QByteArray> lines = linesWith(response, "+CPIN");
    if (lines.isEmpty())
        return {};
    QByteArray value = payload(lines.first());
    if (value.startsWith('"') && value.endsWith('"') && value.size() >= 2)
        value = value.mid(1, value.size() - 2);
    return value.toUpper();
}

// Distinguishes two cases: an empty optional means there was no +COPS line, while an empty string
// means the modem answered without naming an operator, as in "+COPS: 0".
std::optional<QString> parseCops(const QList<QByteArray> &response, bool ucs2)
{
    const QList<QByteArray> lines = linesWith(response, "+COPS");
    if (lines.isEmpty())
        return std::nullopt;
    const QList<Field> f = fields(lines.first());
    if (f.size() < 3)
        return QString();
    return stringField(f.at(2), ucs2).trimmed();
}

// Takes a single line because it serves both the query's answer and the unsolicited code.
// "2,1,"00C3","A1B2"" gives mode 2, status 1 and the two cell fields, left as text; a code has no
// mode, so that member keeps its initial value.
std::optional<Registration> parseCreg(const QByteArray &raw)
{
    const QByteArray line = cleaned(raw);
    const QByteArray prefix = prefixOf(line);
    if (prefix != "+CREG" && prefix != "+CGREG" && prefix != "+CEREG")
        return std::nullopt;
    const QList<Field> f = fields(line);
    if (f.isEmpty())
        return std::nullopt;
    Registration registration;
    const bool unsolicited = f.size() == 1 || f.at(1).quoted;
    int next = 0;
    bool ok = false;
    if (!unsolicited) {
        registration.mode = f.at(next++).toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    registration.status = f.at(next++).toInt(&ok);
    if (!ok)
        return std::nullopt;
    if (next < f.size())
        registration.lac = f.at(next++).value;
    if (next < f.size())
        registration.cellId = f.at(next++).value;
    return registration;
}

std::optional<ServiceCentre> parseCsca(const QList<QByteArray> &response, bool ucs2)
{
    const QList<QByteArray> lines = linesWith(response, "+CSCA");
    if (lines.isEmpty())
        return std::nullopt;
    const QList<Field> f = fields(lines.first());
    if (f.isEmpty())
        return std::nullopt;
    ServiceCentre centre;
    centre.number = numberField(f.at(0), ucs2);
    // The type must be known before the number is completed below; when it is missing, 129 is
    // assumed and no plus sign is added.
    centre.type = f.size() >= 2 ? toInt(f.at(1).value, 129) : 129;
    if (centre.type == 145 && !centre.number.isEmpty() && !centre.number.startsWith(QLatin1Char('+')))
        centre.number.prepend(QLatin1Char('+'));
    return centre;
}

// The message reference of a sent message, or -1 when none can be read. 0 is a valid reference, so
// callers must test for a negative value and not for zero.
int parseCmgs(const QList<QByteArray> &response)
{
    for (const char *prefix : {"+CMGS", "+CMSS"}) {
        const QList<QByteArray> lines = linesWith(response, prefix);
        if (lines.isEmpty())
            continue;
        const QList<Field> f = fields(lines.first());
        bool ok = false;
        const int reference = f.isEmpty() ? -1 : f.first().toInt(&ok);
        return ok && reference >= 0 ? reference : -1;
    }
    return -1;
}

// Reads answers that some modems send with a prefix and others without: with the prefix +CGMM,
// both "+CGMM: "X1"" and "X1" give "X1". Several lines are joined with a blank, and a final result
// left among them is skipped.
QString parsePlain(const QList<QByteArray> &response, const QByteArray &prefix)
{
    QStringList parts;
    for (const QByteArray &raw : response) {
        QByteArray line = cleaned(raw);
        if (line.isEmpty() || parseFinal(line))
            continue;
        if (!prefix.isEmpty() && startsWithNoCase(line, prefix.constData())) {
            line = line.mid(prefix.size()).trimmed();
            if (line.startsWith(':'))
                line = line.mid(1).trimmed();
        }
        if (line.size() >= 2 && line.startsWith('"') && line.endsWith('"'))
            line = line.mid(1, line.size() - 2);
        if (!line.isEmpty())
            parts << QString::fromUtf8(line);
    }
    return parts.join(QLatin1Char(' '));
}

std::optional<Caller> parseClip(const QByteArray &line)
{
    if (prefixOf(cleaned(line)) != "+CLIP")
        return std::nullopt;
    // An unquoted first field is the answer to the query, as in urcKind. A quoted but empty number
    // is still a call, returned with an empty number.
    const QList<Field> f = fields(line);
    if (f.isEmpty() || !f.first().quoted)
        return std::nullopt;
    Caller caller;
    caller.number = QString::fromLatin1(f.at(0).value);
    caller.type = f.size() >= 2 ? toInt(f.at(1).value, 129) : 129;
    if (caller.type == 145 && !caller.number.isEmpty() && !caller.number.startsWith(QLatin1Char('+')))
        caller.number.prepend(QLatin1Char('+'));
    return caller;
}

// Four hex digits make one UTF-16 unit: "00480069" gives "Hi". The digits are checked first
// because QByteArray::fromHex skips invalid characters without an error; an empty optional lets
// callers fall back to the plain text.
std::optional<QString> decodeUcs2Hex(const QByteArray &hex)
{
    if (hex.isEmpty())
        return QString();
    if (hex.size() % 4 != 0 || !isHexLine(hex))
        return std::nullopt;
    return SmsPdu::fromUcs2(QByteArray::fromHex(hex));
}

} // namespace AtResponse
