/*
 * Plays a GSM modem on a pseudo-terminal, so that a driver can be tested through a real device
 * path. A worker thread reads the master side, cuts the bytes into command lines and message
 * bodies, and answers from scripted rules first and from built-in AT handling second. Answers go
 * into a queue ordered by due time, which the same thread empties. The test's thread changes
 * rules, settings and queue through the public methods, sharing one State with the worker under
 * its mutex. start has to succeed before the device path can be used.
 */
#include "FakeModem.h"

#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Lines for one command or message body, chosen when the pattern matches the whole of it. They
// pass through emitLines, so they may hold @ directives. Lasting rules, one-time rules and lines
// slipped into another answer share this type.
struct Rule
{
    QRegularExpression pattern;
    QStringList lines;
};

// One timed event for the worker: bytes to write, or a hang-up, which carries no bytes.
struct Output
{
    enum Kind { Write, HangUp };
    Clock::time_point due;
    QByteArray bytes;
    Kind kind = Write;
};

struct SimEntry
{
    // The status numbers of PDU mode: 0 unread, 1 read, 2 unsent, 3 sent. Reading or listing a
    // message with 0 turns it into 1.
    int stat = 1;
    QString pdu;
};

struct PhonebookEntry
{
    QString number;
    QString name;
};

// The group keeps an alternation inside both anchors. Without it "ATZ|ATE0" would match anything
// that begins with ATZ or ends with ATE0.
QRegularExpression anchored(const QString &pattern)
{
    return QRegularExpression(QStringLiteral("^(?:%1)$").arg(pattern),
                              QRegularExpression::CaseInsensitiveOption);
}

// Turns \r, \n and \xHH into single bytes, so \x1A gives byte 26. Any other escaped character
// stands for itself, which is how a doubled backslash becomes one, and a lone backslash at the
// very end is kept.
QByteArray unescape(const QString &text)
{
    QByteArray out;
    const QByteArray in = text.toLatin1();
    for (int i = 0; i < in.size(); ++i) {
        if (in[i] != '\\' || i + 1 >= in.size()) {
            out += in[i];
            continue;
        }
        const char c = in[++i];
        if (c == 'r') {
            out += '\r';
        } else if (c == 'n') {
            out += '\n';
        } else if (c == 'x' && i + 2 < in.size()) {
            out += char(in.mid(i + 1, 2).toInt(nullptr, 16));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// -- small PDU helpers: just enough to play the network's part ----------

QByteArray semiOctets(const QString &digits)
{
    QByteArray out;
    for (int i = 0; i < digits.size(); i += 2) {
        const int low = digits[i].digitValue();
        // The first digit of a pair goes into the low half of the octet, and an odd count is
        // filled up with 0xF: "123" becomes 21 F3.
        const int high = i + 1 < digits.size() ? digits[i + 1].digitValue() : 0xF;
        out += char((high << 4) | (low & 0xF));
    }
    return out;
}

// Takes the low half of each octet first. The digit count ends the loop, so the 0xF filler of an
// odd number is not read. The caller must have checked that (digits + 1) / 2 octets are there.
QString fromSemiOctets(const QByteArray &bytes, int digits)
{
    QString out;
    for (int i = 0; i < digits; ++i) {
        const quint8 b = quint8(bytes.at(i / 2));
        out += QChar(u'0' + ((i % 2) ? (b >> 4) : (b & 0xF)));
    }
    return out;
}

// The length octet counts digits, not octets, and leaves out the plus sign, which the type octet
// 0x91 expresses. +393471234567 becomes 0C 91 93 43 17 32 54 76.
QByteArray address(const QString &number)
{
    const bool international = number.startsWith(u'+');
    const QString digits = international ? number.mid(1) : number;
    QByteArray out;
    out += char(digits.size());
    out += char(international ? 0x91 : 0x81);
    out += semiOctets(digits);
    return out;
}

// Seven fields of two digits, the last being the time zone, here 0. 2024-05-06 07:08:09 becomes 42
// 50 60 70 80 90 00.
QByteArray timestamp(int y, int mo, int d, int h, int mi, int s)
{
    QString digits;
    for (int v : {y % 100, mo, d, h, mi, s, 0})
        digits += QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
    return semiOctets(digits);
}

// GSM 7-bit default alphabet for the characters tests use; others become '?'.
quint8 gsmSeptet(QChar c)
{
    if (c == u'@')
        return 0x00;
    if (c == u'$')
        return 0x02;
    if (c == u'_')
        return 0x11;
    // The characters let through here have the same code in ASCII and in the GSM alphabet. The
    // excluded ones do not, so copying their codes would send a different character.
    const ushort u = c.unicode();
    if (u == '\n' || u == '\r' ||
        (u >= 0x20 && u < 0x7F && u != '`' && u != '[' && u != ']' && u != '\\' && u != '^' && u != '{' &&
         u != '}' && u != '|' && u != '~'))
        return quint8(u);
    return quint8('?');
}

// Writes the septets as one bit stream, lowest bit first, after fillBits zero bits that bring the
// text to a septet boundary behind a header. Without fill, "hi" is 0x68 and 0x69 and packs to E8
// 34.
QByteArray packSeptets(const QString &text, int fillBits)
{
    QByteArray out;
    int bitPos = fillBits;
    const int totalBits = fillBits + 7 * int(text.size());
    // fill with a size also resizes the empty array, so the indexed writes below stay in range.
    // The size is rounded up: 14 bits take two octets, 15 also two, 17 three.
    out.fill(0, (totalBits + 7) / 8);
    for (QChar c : text) {
        const quint8 septet = gsmSeptet(c);
        for (int b = 0; b < 7; ++b, ++bitPos) {
            if (septet & (1 << b))
                out[bitPos / 8] = char(quint8(out[bitPos / 8]) | (1 << (bitPos % 8)));
        }
    }
    return out;
}

// valid is set last, so it has to be checked before the other fields: a refused PDU may already
// have filled in some of them.
struct SubmitInfo
{
    bool valid = false;
    int tpduLength = 0;
    bool statusReport = false;
    QString destination;
};

// Reads just what the fake needs to answer a submission: the length, the wish for a report and the
// destination. It returns with valid still false as soon as the PDU turns out too short or is not
// an SMS-SUBMIT.
SubmitInfo parseSubmit(const QString &hex, bool withSmsc)
{
    SubmitInfo info;
    const QByteArray pdu = QByteArray::fromHex(hex.toLatin1());
    // fromHex skips characters that are not hex digits and accepts an odd count. Comparing the
    // lengths catches both.
    if (pdu.isEmpty() || pdu.size() * 2 != hex.size())
        return info;
    // The first octet counts the SMSC octets after it, so 07 means that eight octets are skipped.
    // What remains is the TPDU, whose length AT+CMGS announces.
    int pos = withSmsc ? 1 + quint8(pdu[0]) : 0;
    info.tpduLength = int(pdu.size()) - pos;
    if (pos + 4 > pdu.size())
        return info;
    const quint8 first = quint8(pdu[pos]);
    // The two lowest bits hold the message type, and 01 sent by a phone is SMS-SUBMIT.
    if ((first & 0x03) != 0x01)
        return info;
    info.statusReport = first & 0x20;
    const int vpf = (first >> 3) & 0x03;
    pos += 2; // first octet, TP-MR
    const int digits = quint8(pdu[pos]);
    const bool international = quint8(pdu[pos + 1]) == 0x91;
    pos += 2;
    if (pos + (digits + 1) / 2 > pdu.size())
        return info;
    info.destination =
        (international ? QStringLiteral("+") : QString()) + fromSemiOctets(pdu.mid(pos), digits);
    pos += (digits + 1) / 2;
    pos += 2; // PID, DCS
    // The validity period takes one octet in the relative format (2), none when absent (0) and
    // seven in the other two formats.
    pos += vpf == 2 ? 1 : (vpf == 0 ? 0 : 7);
    // The position is now that of the user data length, which must exist. The user data behind it
    // are not examined.
    if (pos >= pdu.size())
        return info;
    info.valid = true;
    return info;
}

// The two times are fixed, with the discharge ten seconds after the service centre's time stamp.
// Reference and recipient are what tie the report to a sent message.
QString statusReportPdu(int reference, const QString &recipient, int status)
{
    QByteArray pdu;
    pdu += char(0x00); // no SMSC information
    pdu += char(0x06); // SMS-STATUS-REPORT, no more messages
    pdu += char(reference);
    pdu += address(recipient);
    pdu += timestamp(2024, 5, 6, 7, 8, 9);
    pdu += timestamp(2024, 5, 6, 7, 8, 19);
    pdu += char(status);
    return QString::fromLatin1(pdu.toHex().toUpper());
}

// User data header with one concatenation element (8-bit reference), its
// length octet first; empty when total is 0.
QByteArray concatHeader(int reference, int total, int sequence)
{
    if (total <= 0)
        return {};
    QByteArray udh;
    udh += char(0x05); // UDHL
    udh += char(0x00); // IEI: concatenated message, 8-bit reference
    udh += char(0x03);
    udh += char(reference);
    udh += char(total);
    udh += char(sequence);
    return udh;
}

// An SMS-DELIVER whose user data are octets (8-bit data or UCS2), so TP-UDL
// counts octets, header included (3GPP TS 23.040 9.2.2.1, 9.2.3.16).
QString octetDeliverPdu(const QString &originator, quint8 dcs, const QByteArray &payload, int concatRef,
                        int concatTotal, int concatSeq)
{
    const QByteArray udh = concatHeader(concatRef, concatTotal, concatSeq);
    QByteArray pdu;
    pdu += char(0x00);                        // no SMSC information
    pdu += char(udh.isEmpty() ? 0x04 : 0x44); // SMS-DELIVER, no more messages, UDHI when a header follows
    pdu += address(originator);
    pdu += char(0x00); // PID
    pdu += char(dcs);
    pdu += timestamp(2024, 5, 6, 7, 8, 9);
    pdu += char(udh.size() + payload.size());
    pdu += udh;
    pdu += payload;
    return QString::fromLatin1(pdu.toHex().toUpper());
}

// What text mode shows of a stored or routed PDU (27.005 3.1, 4): read here
// on its own, not with the component's decoder.
struct TextForm
{
    // Becomes true when everything was read. Earlier returns leave it false with the fields read
    // so far filled in, and textLines then shows the PDU's hex in place of the text.
    bool ok = false;
    bool report = false;
    int fo = 0;
    QString address;
    int type = 129;
    int pid = 0;
    int dcs = 0;
    QString scts;
    QString dt;
    int mr = 0;
    int st = 0;
    int length = 0;  // septets or octets
    QByteArray data; // bytes in the TE set, or hex
};

// Undoes the three special codes of gsmSeptet and takes any other septet as the character with the
// same code.
QChar fromGsmSeptet(quint8 septet)
{
    if (septet == 0x00)
        return u'@';
    if (septet == 0x02)
        return u'$';
    if (septet == 0x11)
        return u'_';
    return QChar(septet);
}

QString timeText(const QByteArray &octets)
{
    // Semi-octets, two digits a field; the zone in quarter hours.
    QString digits;
    // The low half of each octet is the first digit, so 42 50 60 70 80 90 00 reads as
    // 24/05/06,07:08:09+00.
    for (int i = 0; i < octets.size(); ++i) {
        const quint8 b = quint8(octets[i]);
        digits += QChar(u'0' + (b & 0x0F));
        digits += QChar(u'0' + ((b >> 4) & (i == 6 ? 0x07 : 0x0F))); // the zone's sign bit left out
    }
    return QStringLiteral("%1/%2/%3,%4:%5:%6+%7")
        .arg(digits.mid(0, 2), digits.mid(2, 2), digits.mid(4, 2), digits.mid(6, 2), digits.mid(8, 2),
             digits.mid(10, 2), digits.mid(12, 2));
}

// Walks through the PDU with one position: the SMSC field, the first octet, then the fields of a
// status report or those of a message. A length check stands before each group of fields, and a
// PDU that is too short returns with ok false.
TextForm textForm(const QString &hex, bool withSmsc, const QString &charset)
{
    TextForm form;
    const QByteArray pdu = QByteArray::fromHex(hex.toLatin1());
    int pos = withSmsc && !pdu.isEmpty() ? 1 + quint8(pdu[0]) : 0;
    // Moves the shared position past the address and leaves the type as the decimal number text
    // mode shows: 145 for 0x91 and 129 for anything else. It returns false when the address would
    // run over the end.
    const auto readAddress = [&](QString &number, int &type) {
        if (pos + 2 > pdu.size())
            return false;
        const int digits = quint8(pdu[pos]);
        type = quint8(pdu[pos + 1]);
        pos += 2;
        if (pos + (digits + 1) / 2 > pdu.size())
            return false;
        number = (type == 0x91 ? QStringLiteral("+") : QString()) + fromSemiOctets(pdu.mid(pos), digits);
        type = type == 0x91 ? 145 : 129;
        pos += (digits + 1) / 2;
        return true;
    };
    if (pos >= pdu.size())
        return form;
    form.fo = quint8(pdu[pos++]);
    if ((form.fo & 0x03) == 0x02) {
        form.report = true;
        if (pos >= pdu.size())
            return form;
        form.mr = quint8(pdu[pos++]);
        // Two times of seven octets and the status octet follow the address, 15 in all.
        if (!readAddress(form.address, form.type) || pos + 15 > pdu.size())
            return form;
        form.scts = timeText(pdu.mid(pos, 7));
        form.dt = timeText(pdu.mid(pos + 7, 7));
        form.st = quint8(pdu[pos + 14]);
        form.ok = true;
        return form;
    }
    // After the address come protocol identifier, coding scheme, seven octets of time and the user
    // data length, 10 in all.
    if (!readAddress(form.address, form.type) || pos + 10 > pdu.size())
        return form;
    form.pid = quint8(pdu[pos]);
    form.dcs = quint8(pdu[pos + 1]);
    form.scts = timeText(pdu.mid(pos + 2, 7));
    form.length = quint8(pdu[pos + 9]);
    const QByteArray ud = pdu.mid(pos + 10);
    const bool septets = (form.dcs & 0x0C) == 0;
    // User data with a header (bit 0x40), or in 8-bit or UCS2 coding, cannot be shown as
    // characters, so all of their octets, the header included, go out as hex.
    if ((form.fo & 0x40) || !septets) {
        form.data = ud.toHex().toUpper();
    } else {
        // Septet i starts at bit 7 * i and reaches into the next octet when it starts more than
        // one bit into its own. Septet 1 starts at bit 7 and takes one bit from octet 0 and six
        // from octet 1; septet 7 starts at bit 49 and fits into octet 6.
        for (int i = 0; i < form.length; ++i) {
            const int bit = i * 7;
            if (bit / 8 >= ud.size())
                return form;
            int value = quint8(ud[bit / 8]) >> (bit % 8);
            if (bit % 8 > 1 && bit / 8 + 1 < ud.size())
                value |= quint8(ud[bit / 8 + 1]) << (8 - bit % 8);
            const quint8 septet = quint8(value & 0x7F);
            // Under the GSM set the septet itself is the byte on the line; under other names the
            // character goes out as Latin-1.
            form.data += charset == QLatin1String("GSM") ? char(septet) : fromGsmSeptet(septet).toLatin1();
        }
    }
    form.ok = true;
    return form;
}

QString statText(int stat)
{
    switch (stat) {
    case 0:
        return QStringLiteral("REC UNREAD");
    case 1:
        return QStringLiteral("REC READ");
    case 2:
        return QStringLiteral("STO UNSENT");
    default:
        return QStringLiteral("STO SENT");
    }
}

// The length a modem states beside a PDU leaves out the SMSC field, that is the count octet and
// the octets it counts. A PDU of 30 octets that begins with 00 has length 29.
int tpduLength(const QString &hex, bool withSmsc = true)
{
    const QByteArray pdu = QByteArray::fromHex(hex.toLatin1());
    if (!withSmsc)
        return int(pdu.size());
    return pdu.isEmpty() ? 0 : int(pdu.size()) - 1 - quint8(pdu[0]);
}

} // namespace

// All that the worker and the test's thread share. The methods in here do not lock, so while the
// worker runs their callers must hold the mutex; the worker gives it up just for the time it
// sleeps in poll.
struct FakeModem::State
{
    mutable std::mutex mutex;
    std::thread thread;
    int master = -1;
    int keepSlave = -1; // held open so the master never sees a hang-up between client sessions
    // A pipe whose read end the worker polls along with the terminal. A byte written to it makes
    // the worker look at the queue and the stop flag at once.
    int wake[2] = {-1, -1};
    bool stop = false;
    QString slavePath;
    QString error;

    QList<Rule> rules;
    QList<Rule> onceRules;
    QList<Rule> during;
    // Kept in order of due time by schedule; the worker relies on the front being the next to
    // send.
    std::deque<Output> out;
    // Bytes that are due but that the terminal has not accepted yet.
    QByteArray pendingWrite;
    // The time at which the last answer ends. The next answer starts no earlier, and a command
    // that arrives before it counts as overlapping.
    Clock::time_point cursor = Clock::now();
    QByteArray input;
    // While this is set, feed reads a message body up to Ctrl-Z or ESC and does not look for a
    // line end.
    bool awaitingPdu = false;
    // The TPDU length announced by AT+CMGS, which the PDU that follows has to match.
    int pduLength = 0;
    QStringList commands;
    QStringList pdus;
    int overlaps = 0;

    bool echo = true;
    bool smscInPdu = true;
    int cmee = 0;
    QString manufacturer = QStringLiteral("FAKECOM");
    QString model = QStringLiteral("FM-100");
    QString revision = QStringLiteral("1.0.7");
    QString imei = QStringLiteral("356938035643809");
    QString imsi = QStringLiteral("001017700552288"); // "" answers ERROR
    PinState pin = PinState::Ready;
    int creg = 1;
    int rssi = 20;
    int nextReference = 0;
    ReportDelivery reportMode = ReportDelivery::FollowCnmi;
    int reportDelayMs = 50;
    int reportStatus = 0;
    int capacity = 30;
    bool storageUnreadable = false;
    QMap<int, SimEntry> sim;   // "SM"
    QMap<int, SimEntry> phone; // "ME", offered when phoneCapacity > 0
    int phoneCapacity = 0;
    QString readMemory = QStringLiteral("SM");
    QString receiveMemory = QStringLiteral("SM");
    QString fullNotice; // said on its own when a message finds its memory full
    QList<PhonebookEntry> phonebook;
    QString forward;
    QString smsc = QStringLiteral("+393359609600");
    QString charset = QStringLiteral("IRA");
    // From AT+CNMI. For messages 2 routes them to the host, 1 stores and announces them, anything
    // else stores them silently. For reports, in the field below, 1 routes, 2 stores and
    // announces, and other values drop them.
    int cnmiMt = 0;
    int cnmiDs = 0;
    bool clip = false;

    // Text mode (27.005 3, 4).
    bool pduSupported = true;
    bool textMode = false;
    bool csdh = false;
    // The first octet for text-mode submissions, set with AT+CSMP. Bit 0x20 asks for a status
    // report; in the initial 17, which is 0x11, it is clear.
    int csmpFo = 17;
    QStringList charsets{QStringLiteral("GSM"), QStringLiteral("IRA"), QStringLiteral("8859-1"),
                         QStringLiteral("UCS2")};
    QString textDestination;
    QStringList texts;

    // Habits of real modems.
    QString pduBefore;
    QString pduAfter;
    Clock::time_point bootUntil{};
    QStringList noise;
    int noiseUsed = 0;
    QStringList links;

    QString decorated(const QString &pdu) const { return pduBefore + pdu + pduAfter; }
    bool booting() const { return Clock::now() < bootUntil; }

    void wakeUp() const
    {
        // Before start there is no pipe and no worker. What is queued by then is found when the
        // worker begins its first round.
        if (wake[1] >= 0) {
            const char c = 'w';
            [[maybe_unused]] auto n = ::write(wake[1], &c, 1);
        }
    }

    // Inserts behind entries with the same due time. The lines of one answer usually share a time,
    // and they must leave in the order they were given.
    void schedule(Clock::time_point due, const QByteArray &bytes, Output::Kind kind = Output::Write)
    {
        auto it = out.begin();
        while (it != out.end() && it->due <= due)
            ++it;
        out.insert(it, Output{due, bytes, kind});
        wakeUp();
    }

    static QByteArray frame(const QString &line) { return "\r\n" + line.toLatin1() + "\r\n"; }

    // Writes lines (with directives) from time t on; returns the time after.
    Clock::time_point emitLines(Clock::time_point t, const QStringList &lines)
    {
        for (const QString &line : lines) {
            // The delay moves everything after it in the same list. With "@delay 200" between two
            // lines, the second goes out 200 ms after the first.
            if (line.startsWith(QLatin1String("@delay "))) {
                t += std::chrono::milliseconds(line.mid(7).toInt());
            } else if (line.startsWith(QLatin1String("@raw "))) {
                schedule(t, unescape(line.mid(5)));
            } else if (line == QLatin1String("@hangup")) {
                schedule(t, {}, Output::HangUp);
            } else if (line == QLatin1String("@prompt")) {
                // The switch to reading a body happens now, although the prompt itself is sent at
                // t.
                awaitingPdu = true;
                schedule(t, "\r\n> ");
            } else if (line == QLatin1String("@silence")) {
            } else {
                schedule(t, frame(line));
            }
        }
        return t;
    }

    // An answer to the command just received, after anything still queued.
    void respond(const QString &command, QStringList lines)
    {
        // The first matching rule is used up by this answer. Its lines go behind the first line of
        // an answer with two or more lines, else in front: with RING injected, an answer of +CSQ
        // and OK becomes +CSQ, RING, OK.
        for (int i = 0; i < during.size(); ++i) {
            if (during[i].pattern.match(command).hasMatch()) {
                const int at = lines.size() >= 2 ? 1 : 0;
                // Inserting from last to first at a fixed position keeps the lines in their given
                // order.
                for (int k = int(during[i].lines.size()) - 1; k >= 0; --k)
                    lines.insert(at, during[i].lines[k]);
                during.removeAt(i);
                break;
            }
        }
        // An answer takes one noise line from the list. Silent answers and the reply to a
        // cancelled body, which comes without a command, take none.
        if (!noise.isEmpty() && !lines.isEmpty() && !command.isEmpty()) {
            // Alternately before the answer and right before its final result.
            const QString line = noise.takeFirst();
            lines.insert(noiseUsed++ % 2 == 0 ? 0 : lines.size() - 1, line);
        }
        // After an idle time the cursor lies in the past and the answer starts now. When an
        // earlier answer still has delays to run, it lies in the future and this answer queues
        // behind it.
        cursor = emitLines(std::max(cursor, Clock::now()), lines);
    }

    QString cmeError(int code, const QString &text) const
    {
        // AT+CMEE picks the form of an error: 0 gives a bare ERROR, 2 the text and other values
        // the number, so code 10 under 1 reads "+CME ERROR: 10". cmsError follows the same rule.
        if (cmee == 0)
            return QStringLiteral("ERROR");
        return QStringLiteral("+CME ERROR: ") + (cmee == 2 ? text : QString::number(code));
    }

    QString cmsError(int code, const QString &text) const
    {
        if (cmee == 0)
            return QStringLiteral("ERROR");
        return QStringLiteral("+CMS ERROR: ") + (cmee == 2 ? text : QString::number(code));
    }

    QString simError() const
    {
        switch (pin) {
        case PinState::NoSim:
            return cmeError(10, QStringLiteral("SIM not inserted"));
        case PinState::SimPin:
            return cmeError(11, QStringLiteral("SIM PIN required"));
        case PinState::SimPuk:
            return cmeError(12, QStringLiteral("SIM PUK required"));
        case PinState::Ready:
            break;
        }
        return {};
    }

    // The first match in list order wins. The lines are copied before a one-time rule is removed,
    // since removal destroys them. A rule without lines still counts as taken, and the command
    // then stays unanswered.
    bool takeRule(QList<Rule> &list, const QString &command, bool once)
    {
        for (int i = 0; i < list.size(); ++i) {
            if (list[i].pattern.match(command).hasMatch()) {
                const QStringList lines = list[i].lines;
                if (once)
                    list.removeAt(i);
                respond(command, lines);
                return true;
            }
        }
        return false;
    }

    // Returns a reference, so that callers change the store itself. Any name other than "ME" leads
    // to the SIM's store.
    QMap<int, SimEntry> &store(const QString &name) { return name == QLatin1String("ME") ? phone : sim; }
    int capacityOf(const QString &name) const
    {
        return name == QLatin1String("ME") ? phoneCapacity : capacity;
    }
    bool offers(const QString &name) const
    {
        return name == QLatin1String("SM") || (name == QLatin1String("ME") && phoneCapacity > 0);
    }
    QString counts(const QString &name)
    {
        return QStringLiteral("%1,%2").arg(store(name).size()).arg(capacityOf(name));
    }

    // Finds the lowest unused index, starting at 1, so the place of a deleted message is used
    // again: with 1 and 3 taken it returns 2. The result is -1 when the memory is full.
    int freeIndex(const QString &name = QStringLiteral("SM"))
    {
        const QMap<int, SimEntry> &entries = store(name);
        for (int i = 1; i <= capacityOf(name); ++i) {
            if (!entries.contains(i))
                return i;
        }
        return -1;
    }

    void storeAndAnnounce(const QString &pdu, Clock::time_point t, bool announce, const QString &code)
    {
        const int index = freeIndex(receiveMemory);
        if (index < 0) {
            // Memory full: the network keeps the message and tries later;
            // some modems say so.
            if (!fullNotice.isEmpty())
                schedule(t, frame(fullNotice));
            return;
        }
        // The message is in the store at once, as unread, even when the announcement is due later.
        store(receiveMemory).insert(index, SimEntry{0, pdu});
        if (announce)
            schedule(t, frame(QStringLiteral("%1: \"%2\",%3").arg(code, receiveMemory).arg(index)));
    }

    // The text-mode header of a message: +CMGL (with its index), +CMGR or
    // +CMT (stat empty), with the data line after it.
    QStringList textLines(const QString &code, int index, int stat, const QString &pdu)
    {
        const TextForm f = textForm(pdu, smscInPdu, charset);
        // A negative index or status is left out of the header. A listing starts as +CMGL: 3,"REC
        // READ", a single read as +CMGR: "REC READ", and a routed message has neither.
        const QString head = code + QStringLiteral(": ") +
                             (index >= 0 ? QString::number(index) + u',' : QString()) +
                             (stat >= 0 ? u'"' + statText(stat) + QStringLiteral("\",") : QString());
        if (f.report)
            return {head + QStringLiteral("%1,%2,\"%3\",%4,\"%5\",\"%6\",%7")
                               .arg(f.fo)
                               .arg(f.mr)
                               .arg(f.address)
                               .arg(f.type)
                               .arg(f.scts, f.dt)
                               .arg(f.st)};
        QString line = head + QStringLiteral("\"%1\",,\"%2\"").arg(f.address, f.scts);
        // With AT+CSDH=1 a listing adds just the address type and the length, while +CMGR and +CMT
        // show all the parameters.
        if (csdh && code == QLatin1String("+CMGL"))
            line += QStringLiteral(",%1,%2").arg(f.type).arg(f.length);
        else if (csdh)
            line += QStringLiteral(",%1,%2,%3,%4,\"%5\",145,%6")
                        .arg(f.type)
                        .arg(f.fo)
                        .arg(f.pid)
                        .arg(f.dcs)
                        .arg(smsc)
                        .arg(f.length);
        // The data line goes out raw, as a line framed by emitLines would get an extra line break
        // in front. Its backslashes are doubled because unescape turns each pair back into one.
        return {
            line,
            QStringLiteral("@raw ") +
                QString::fromLatin1(f.ok ? f.data : pdu.toLatin1()).replace(u'\\', QStringLiteral("\\\\")) +
                QStringLiteral("\\r\\n")};
    }

    void routeOrStore(QString pdu, Clock::time_point t, int form, bool report)
    {
        // A modem set to leave out the SMSC field must not keep an empty one. Cutting the leading
        // 00 puts the TPDU at position 0, where tpduLength and textForm then expect it.
        if (!smscInPdu && pdu.startsWith(QLatin1String("00")))
            pdu = pdu.mid(2);
        // form: 0 store silently, 1 store and announce, 2 route
        if (form == 2 && textMode) {
            const QStringList lines =
                textLines(report ? QStringLiteral("+CDS") : QStringLiteral("+CMT"), -1, -1, pdu);
            emitLines(t, report ? lines.mid(0, 1) : lines);
        } else if (form == 2) {
            const int length = tpduLength(pdu, smscInPdu);
            const QString code =
                report ? QStringLiteral("+CDS: %1").arg(length) : QStringLiteral("+CMT: ,%1").arg(length);
            // Header and PDU leave in a single write, so no other output can come between them.
            schedule(t, frame(code) + decorated(pdu).toLatin1() + "\r\n");
        } else {
            storeAndAnnounce(pdu, t, form == 1, report ? QStringLiteral("+CDSI") : QStringLiteral("+CMTI"));
        }
    }

    // Cuts the byte stream into command lines and message bodies, however the reads divided it; an
    // unfinished rest stays in input for the next call. It loops because one read may hold several
    // commands, and checks the mode each time round because AT+CMGS turns what follows it into a
    // body.
    void feed(const QByteArray &bytes)
    {
        // The echo is queued before the bytes are interpreted, so it goes out ahead of the answer
        // to them.
        if (echo && !booting())
            schedule(Clock::now(), bytes);
        input += bytes;
        for (;;) {
            if (awaitingPdu) {
                int end = -1;
                for (int i = 0; i < input.size() && end < 0; ++i) {
                    if (input[i] == 0x1A || input[i] == 0x1B)
                        end = i;
                }
                if (end < 0)
                    return;
                const bool cancelled = input[end] == 0x1B;
                const QByteArray raw = input.left(end);
                input.remove(0, end + 1);
                // This has to be cleared before the body is handled: a scripted answer may contain
                // another prompt, which sets it again.
                awaitingPdu = false;
                if (cancelled)
                    respond(QString(), {QStringLiteral("OK")});
                else if (textMode)
                    handleTextSubmit(raw);
                else
                    handlePdu(QString::fromLatin1(raw).trimmed());
                continue;
            }
            int end = -1;
            for (int i = 0; i < input.size() && end < 0; ++i) {
                if (input[i] == '\r' || input[i] == '\n')
                    end = i;
            }
            if (end < 0)
                return;
            // A command ended by CR LF leaves an empty line after the CR, which is dropped below.
            const QString line = QString::fromLatin1(input.left(end)).trimmed();
            input.remove(0, end + 1);
            if (!line.isEmpty())
                handleCommand(line);
        }
    }

    void handlePdu(const QString &hex)
    {
        commands << hex;
        pdus << hex;
        // A scripted answer replaces the whole submission: the PDU is recorded but not checked, no
        // reference is used up and no report follows.
        if (takeRule(onceRules, hex, true) || takeRule(rules, hex, false))
            return;
        const SubmitInfo info = parseSubmit(hex, smscInPdu);
        // The announced length covers the TPDU alone. A PDU that does not agree with its AT+CMGS
        // command is refused with error 304.
        if (!info.valid || info.tpduLength != pduLength) {
            respond(hex, {cmsError(304, QStringLiteral("invalid PDU mode parameter"))});
            return;
        }
        const int reference = nextReference;
        // The reference travels in one octet, so 255 is followed by 0.
        nextReference = (nextReference + 1) % 256;
        respond(hex, {QStringLiteral("+CMGS: %1").arg(reference), QStringLiteral("OK")});
        if (!info.statusReport)
            return;
        // The forms of routeOrStore: 2 routes the report, 1 stores and announces it, and -1 stands
        // for no report.
        int form = -1;
        switch (reportMode) {
        case ReportDelivery::FollowCnmi:
            form = cnmiDs == 1 ? 2 : (cnmiDs == 2 ? 1 : -1);
            break;
        case ReportDelivery::Routed:
            form = 2;
            break;
        case ReportDelivery::Stored:
            form = 1;
            break;
        case ReportDelivery::None:
            break;
        }
        // The delay counts from the cursor, which respond has just moved to the end of the answer.
        // The report therefore follows the line that tells the host its reference.
        if (form >= 0)
            routeOrStore(statusReportPdu(reference, info.destination, reportStatus),
                         cursor + std::chrono::milliseconds(reportDelayMs), form, true);
    }

    // The text-mode counterpart of handlePdu. The body holds nothing but the text, so the
    // destination comes from the AT+CMGS command before it and the wish for a report from AT+CSMP.
    void handleTextSubmit(const QByteArray &raw)
    {
        QString text;
        for (char c : raw)
            text += charset == QLatin1String("GSM") ? fromGsmSeptet(quint8(c)) : QChar(uchar(c));
        commands << text;
        texts << text;
        // The text is recorded here too, so the list of submitted PDUs holds the submissions of
        // both modes in order.
        pdus << text;
        if (takeRule(onceRules, text, true) || takeRule(rules, text, false))
            return;
        const int reference = nextReference;
        nextReference = (nextReference + 1) % 256;
        respond(text, {QStringLiteral("+CMGS: %1").arg(reference), QStringLiteral("OK")});
        if (!(csmpFo & 0x20))
            return;
        const int form = reportMode == ReportDelivery::Routed   ? 2
                         : reportMode == ReportDelivery::Stored ? 1
                         : reportMode == ReportDelivery::None   ? -1
                         : cnmiDs == 1                          ? 2
                         : cnmiDs == 2                          ? 1
                                                                : -1;
        if (form >= 0)
            routeOrStore(statusReportPdu(reference, textDestination, reportStatus),
                         cursor + std::chrono::milliseconds(reportDelayMs), form, true);
    }

    // Splits at commas outside quotes and drops the quotes, so 1,"a,b", gives "1", "a,b" and an
    // empty string. The last piece is added even when empty, which keeps the positions of omitted
    // parameters.
    static QStringList splitArgs(const QString &args)
    {
        QStringList out;
        QString current;
        bool quoted = false;
        for (QChar c : args) {
            if (c == u'"') {
                quoted = !quoted;
            } else if (c == u',' && !quoted) {
                out << current;
                current.clear();
            } else {
                current += c;
            }
        }
        out << current;
        return out;
    }

    // Each command line is recorded, also during the boot time, when nothing answers it. After
    // that one-time rules come before lasting ones, and the built-in answers are the last resort.
    void handleCommand(const QString &line)
    {
        // Echo bytes written at once do not count; anything of an answer
        // still waiting does.
        if (cursor > Clock::now())
            ++overlaps;
        commands << line;
        if (booting())
            return; // not listening yet
        if (takeRule(onceRules, line, true) || takeRule(rules, line, false))
            return;
        builtIn(line);
    }

    void ok(const QString &command, QStringList lines = {})
    {
        lines << QStringLiteral("OK");
        respond(command, lines);
    }

    // Answers a command no rule has taken. The first fitting branch wins, so the text-mode forms
    // of +CMGS= and +CMGL= stand before the PDU forms with the same prefix. A command that fits no
    // branch gets ERROR.
    void builtIn(const QString &line)
    {
        const QString up = line.toUpper();
        const auto reply = [&](QStringList lines) { respond(line, lines); };
        if (!up.startsWith(QLatin1String("AT"))) {
            reply({QStringLiteral("ERROR")});
            return;
        }
        // Upper case serves for recognising the command. The arguments are cut from the original
        // line, so that quoted values keep their letters.
        const QString cmd = up.mid(2);
        const QString rawArgs = line.mid(line.indexOf(u'=') + 1);
        const QStringList args = line.contains(u'=') ? splitArgs(rawArgs) : QStringList();
        // Commands that need a ready SIM. The prefix +CMG includes +CMGF, so choosing the message
        // mode fails as well until the PIN state is Ready.
        const bool simCommand =
            cmd.startsWith(QLatin1String("+CMG")) || cmd.startsWith(QLatin1String("+CPMS")) ||
            cmd.startsWith(QLatin1String("+CPB")) || cmd.startsWith(QLatin1String("+CCFC")) ||
            cmd.startsWith(QLatin1String("+CSCA")) || cmd.startsWith(QLatin1String("+CNMI")) ||
            cmd == QLatin1String("+CIMI");
        if (simCommand && pin != PinState::Ready) {
            reply({simError()});
            return;
        }

        if (cmd.isEmpty() || cmd == QLatin1String("Z") || cmd == QLatin1String("&F")) {
            // A reset turns the echo back on, while a bare AT leaves it as it is.
            if (!cmd.isEmpty())
                echo = true;
            ok(line);
        } else if (cmd == QLatin1String("E0") || cmd == QLatin1String("E1") || cmd == QLatin1String("E")) {
            echo = cmd == QLatin1String("E1");
            ok(line);
        } else if (cmd.startsWith(QLatin1String("+CMEE="))) {
            cmee = args.value(0).toInt();
            ok(line);
        } else if (cmd == QLatin1String("+CMGF=0")) {
            // A modem without PDU mode refuses the switch and stays in the mode it was in.
            if (!pduSupported) {
                reply({QStringLiteral("ERROR")});
                return;
            }
            textMode = false;
            ok(line);
        } else if (cmd == QLatin1String("+CMGF=1")) {
            textMode = true;
            ok(line);
        } else if (cmd.startsWith(QLatin1String("+CSDH="))) {
            csdh = args.value(0).toInt() == 1;
            ok(line);
        } else if (cmd.startsWith(QLatin1String("+CSMP="))) {
            csmpFo = args.value(0).toInt();
            ok(line);
        } else if (cmd == QLatin1String("+CSCS=?")) {
            QStringList quotedSets;
            for (const QString &set : std::as_const(charsets))
                quotedSets << u'"' + set + u'"';
            ok(line, {QStringLiteral("+CSCS: (%1)").arg(quotedSets.join(u','))});
        } else if (cmd == QLatin1String("+CPIN?")) {
            if (pin == PinState::NoSim)
                reply({simError()});
            else
                ok(line, {pin == PinState::Ready    ? QStringLiteral("+CPIN: READY")
                          : pin == PinState::SimPin ? QStringLiteral("+CPIN: SIM PIN")
                                                    : QStringLiteral("+CPIN: SIM PUK")});
        } else if (cmd == QLatin1String("+CGMI") || cmd == QLatin1String("+GMI")) {
            ok(line, {manufacturer});
        } else if (cmd == QLatin1String("+CGMM") || cmd == QLatin1String("+GMM")) {
            ok(line, {model});
        } else if (cmd == QLatin1String("+CGMR") || cmd == QLatin1String("+GMR")) {
            ok(line, {revision});
        } else if (cmd == QLatin1String("+CGSN") || cmd == QLatin1String("+GSN")) {
            ok(line, {imei});
        } else if (cmd == QLatin1String("+CIMI") && !imsi.isEmpty()) {
            ok(line, {imsi});
        } else if (cmd == QLatin1String("+CSCA?")) {
            ok(line, {QStringLiteral("+CSCA: \"%1\",%2").arg(smsc).arg(smsc.startsWith(u'+') ? 145 : 129)});
        } else if (cmd.startsWith(QLatin1String("+CSCA="))) {
            smsc = args.value(0);
            ok(line);
        } else if (cmd == QLatin1String("+CSCS?")) {
            ok(line, {QStringLiteral("+CSCS: \"%1\"").arg(charset)});
        } else if (cmd.startsWith(QLatin1String("+CSCS="))) {
            // Any name is accepted, whether AT+CSCS=? lists it or not. GSM changes how texts are
            // read and shown, UCS2 how phonebook names are written.
            charset = args.value(0).toUpper();
            ok(line);
        } else if (cmd == QLatin1String("+CPMS?")) {
            if (storageUnreadable) {
                reply({cmsError(313, QStringLiteral("SIM failure"))});
                return;
            }
            // Gives the name with used and total places, such as "SM",3,30.
            const auto named = [&](const QString &m) {
                return QStringLiteral("\"%1\",%2").arg(m, counts(m));
            };
            ok(line, {QStringLiteral("+CPMS: %1,%2,%3")
                          .arg(named(readMemory), named(readMemory), named(receiveMemory))});
        } else if (cmd == QLatin1String("+CPMS=?")) {
            const QString list =
                phoneCapacity > 0 ? QStringLiteral("(\"SM\",\"ME\")") : QStringLiteral("(\"SM\")");
            ok(line, {QStringLiteral("+CPMS: %1,%1,%1").arg(list)});
        } else if (cmd.startsWith(QLatin1String("+CPMS="))) {
            if (storageUnreadable) {
                reply({cmsError(313, QStringLiteral("SIM failure"))});
                return;
            }
            // All names are checked before one is taken over, so a refused command changes
            // nothing.
            for (const QString &m : args) {
                if (!offers(m.trimmed().toUpper())) {
                    reply({cmsError(302, QStringLiteral("operation not allowed"))});
                    return;
                }
            }
            readMemory = args.value(0).trimmed().toUpper();
            // The third parameter is optional; without it messages go on arriving in the memory
            // selected before.
            if (args.size() >= 3)
                receiveMemory = args.value(2).trimmed().toUpper();
            const QString second = args.size() >= 2 ? args.value(1).trimmed().toUpper() : readMemory;
            ok(line, {QStringLiteral("+CPMS: %1,%2,%3")
                          .arg(counts(readMemory), counts(second),
                               counts(args.size() >= 3 ? receiveMemory : readMemory))});
        } else if (cmd.startsWith(QLatin1String("+CNMI="))) {
            // The second and fourth parameters count, and an omitted one reads as 0.
            // AT+CNMI=2,1,0,2 has both messages and reports stored and announced.
            cnmiMt = args.value(1).toInt();
            cnmiDs = args.value(3).toInt();
            ok(line);
        } else if (cmd == QLatin1String("+CNMA")) {
            ok(line);
        } else if (cmd.startsWith(QLatin1String("+CLIP="))) {
            clip = args.value(0).toInt() == 1;
            ok(line);
        } else if (cmd == QLatin1String("+CSQ")) {
            ok(line, {QStringLiteral("+CSQ: %1,99").arg(rssi)});
        } else if (cmd == QLatin1String("+CREG?")) {
            ok(line, {QStringLiteral("+CREG: 0,%1").arg(creg)});
        } else if (cmd.startsWith(QLatin1String("+CREG="))) {
            ok(line);
        } else if (cmd.startsWith(QLatin1String("+CMGS=")) && textMode) {
            textDestination = args.value(0);
            awaitingPdu = true;
            // The prompt goes through emitLines and not through respond, which keeps noise and
            // injected lines out of it.
            cursor = emitLines(std::max(cursor, Clock::now()), {QStringLiteral("@prompt")});
        } else if (cmd.startsWith(QLatin1String("+CMGS="))) {
            pduLength = args.value(0).toInt();
            awaitingPdu = true;
            cursor = emitLines(std::max(cursor, Clock::now()), {QStringLiteral("@prompt")});
        } else if (cmd.startsWith(QLatin1String("+CMGR="))) {
            const int index = args.value(0).toInt();
            QMap<int, SimEntry> &entries = store(readMemory);
            if (!entries.contains(index)) {
                reply({cmsError(321, QStringLiteral("invalid memory index"))});
                return;
            }
            // A reference, so that marking the message as read changes the store.
            SimEntry &entry = entries[index];
            if (textMode) {
                const QStringList lines = textLines(QStringLiteral("+CMGR"), -1, entry.stat, entry.pdu);
                if (entry.stat == 0)
                    entry.stat = 1;
                ok(line, textForm(entry.pdu, smscInPdu, charset).report ? lines.mid(0, 1) : lines);
                return;
            }
            // The header is built before the status changes: the first read shows 0, the next one
            // 1.
            const QString header =
                QStringLiteral("+CMGR: %1,,%2").arg(entry.stat).arg(tpduLength(entry.pdu, smscInPdu));
            if (entry.stat == 0)
                entry.stat = 1;
            ok(line, {header, decorated(entries[index].pdu)});
        } else if (cmd.startsWith(QLatin1String("+CMGD="))) {
            const int index = args.value(0).toInt();
            if (!store(readMemory).contains(index)) {
                reply({cmsError(321, QStringLiteral("invalid memory index"))});
                return;
            }
            store(readMemory).remove(index);
            ok(line);
        } else if (cmd.startsWith(QLatin1String("+CMGL=")) && textMode) {
            const QString stat = args.value(0).toUpper();
            // A status other than the two received ones lists the whole memory, as 4 does in PDU
            // mode.
            const int which =
                stat == QLatin1String("REC UNREAD") ? 0 : (stat == QLatin1String("REC READ") ? 1 : 4);
            QStringList lines;
            QMap<int, SimEntry> &entries = store(readMemory);
            for (auto it = entries.begin(); it != entries.end(); ++it) {
                if (which != 4 && it->stat != which)
                    continue;
                const QStringList entry = textLines(QStringLiteral("+CMGL"), it.key(), it->stat, it->pdu);
                lines << (textForm(it->pdu, smscInPdu, charset).report ? entry.mid(0, 1) : entry);
                if (it->stat == 0)
                    it->stat = 1;
            }
            ok(line, lines);
        } else if (cmd.startsWith(QLatin1String("+CMGL="))) {
            const int which = args.value(0).toInt();
            QStringList lines;
            QMap<int, SimEntry> &entries = store(readMemory);
            for (auto it = entries.begin(); it != entries.end(); ++it) {
                if (which != 4 && it->stat != which)
                    continue;
                lines << QStringLiteral("+CMGL: %1,%2,,%3")
                             .arg(it.key())
                             .arg(it->stat)
                             .arg(tpduLength(it->pdu, smscInPdu))
                      << decorated(it->pdu);
                // Listing marks a message as read, so a second AT+CMGL=0 no longer shows it.
                if (it->stat == 0)
                    it->stat = 1;
            }
            ok(line, lines);
        } else if (cmd.startsWith(QLatin1String("+CPBS="))) {
            ok(line);
        } else if (cmd == QLatin1String("+CPBS?")) {
            ok(line, {QStringLiteral("+CPBS: \"SM\",%1,250").arg(phonebook.size())});
        } else if (cmd == QLatin1String("+CPBR=?")) {
            ok(line, {QStringLiteral("+CPBR: (1-250),40,18")});
        } else if (cmd.startsWith(QLatin1String("+CPBR="))) {
            // Entries count from 1. A single number reads one entry, and a range is cut off at the
            // end of the phonebook.
            const int first = args.value(0).toInt();
            const int last = args.size() > 1 ? args.value(1).toInt() : first;
            QStringList lines;
            for (int i = first; i <= last && i <= phonebook.size(); ++i) {
                const PhonebookEntry &e = phonebook[i - 1];
                QString name = e.name;
                // Under UCS2 each UTF-16 unit is written as four hex digits, so "Am" becomes
                // 0041006D.
                if (charset == QLatin1String("UCS2")) {
                    name.clear();
                    for (QChar c : e.name)
                        name += QStringLiteral("%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
                }
                lines << QStringLiteral("+CPBR: %1,\"%2\",%3,\"%4\"")
                             .arg(i)
                             .arg(e.number)
                             .arg(e.number.startsWith(u'+') ? 145 : 129)
                             .arg(name);
            }
            if (lines.isEmpty())
                reply({cmeError(22, QStringLiteral("not found"))});
            else
                ok(line, lines);
        } else if (cmd.startsWith(QLatin1String("+CCFC="))) {
            // The mode is the second parameter: 2 asks for the forwarding, 3 sets the number and 4
            // erases it. Other modes are accepted without effect.
            const int mode = args.value(1).toInt();
            if (mode == 2) {
                if (forward.isEmpty())
                    ok(line, {QStringLiteral("+CCFC: 0,1")});
                else
                    ok(line, {QStringLiteral("+CCFC: 1,1,\"%1\",%2")
                                  .arg(forward)
                                  .arg(forward.startsWith(u'+') ? 145 : 129)});
            } else if (mode == 3) {
                forward = args.value(2);
                ok(line);
            } else if (mode == 4) {
                forward.clear();
                ok(line);
            } else {
                ok(line);
            }
        } else {
            reply({QStringLiteral("ERROR")});
        }
    }

    void writeOut()
    {
        if (master < 0 || pendingWrite.isEmpty())
            return;
        // The master does not block, so the terminal may take a part of the bytes or none. The
        // rest stays for the next round of run.
        const ssize_t n = ::write(master, pendingWrite.constData(), size_t(pendingWrite.size()));
        if (n > 0)
            pendingWrite.remove(0, n);
    }

    // The slave side stays open until the destructor: the terminal's number
    // is not free while any side is open, so a test running beside this one
    // cannot get it while this client may still hold its lock file.
    void closeMaster()
    {
        // The device's names go first, as udev removes them on unplugging.
        for (const QString &link : std::as_const(links))
            QFile::remove(link);
        // Forgetting links and descriptor makes a second call harmless: the destructor calls this
        // again after a hang-up. A master of -1 is also what isRunning reports as ended.
        links.clear();
        if (master >= 0)
            ::close(master);
        master = -1;
        pendingWrite.clear();
        out.clear();
    }

    // The worker's loop. Each round moves what is due to pendingWrite, writes, and sleeps in poll
    // until the next entry is due, input arrives or the pipe wakes it. The mutex is free just
    // during that sleep, so the test's calls take effect between two rounds.
    void run()
    {
        std::unique_lock lock(mutex);
        while (!stop) {
            const auto now = Clock::now();
            while (!out.empty() && out.front().due <= now) {
                // A copy, because pop_front destroys the entry and closeMaster empties the whole
                // queue.
                Output o = out.front();
                out.pop_front();
                if (o.kind == Output::HangUp) {
                    closeMaster();
                    break;
                }
                pendingWrite += o.bytes;
            }
            writeOut();
            // With an empty queue and nothing left to write, poll waits without a limit.
            int timeout = -1;
            if (!out.empty()) {
                const auto wait =
                    std::chrono::duration_cast<std::chrono::milliseconds>(out.front().due - Clock::now())
                        .count();
                // The conversion cuts off fractions of a millisecond. With 4.6 ms left it gives 4,
                // and the added 1 keeps the thread from waking too early and spinning until the
                // entry is due.
                timeout = int(std::max<qint64>(0, wait + 1));
            }
            // Unwritten bytes are tried again after at most 5 ms, as poll is not asked to report
            // when the terminal can take more.
            if (!pendingWrite.isEmpty())
                timeout = timeout < 0 ? 5 : std::min(timeout, 5);
            pollfd fds[2] = {{wake[0], POLLIN, 0}, {master, POLLIN, 0}};
            // After a hang-up just the pipe is watched, and the thread waits on for the stop flag.
            const nfds_t count = master >= 0 ? 2 : 1;
            lock.unlock();
            ::poll(fds, count, timeout);
            lock.lock();
            if (fds[0].revents & POLLIN) {
                char buf[64];
                // Emptying the pipe lets many wake-ups cost one round. The read end does not
                // block, so the loop ends when nothing is left.
                while (::read(wake[0], buf, sizeof buf) > 0) {
                }
            }
            if (count == 2 && master >= 0 && (fds[1].revents & POLLIN)) {
                char buf[4096];
                const ssize_t n = ::read(master, buf, sizeof buf);
                if (n > 0)
                    feed(QByteArray(buf, int(n)));
            }
        }
    }
};

FakeModem::FakeModem() : d(std::make_unique<State>())
{}

FakeModem::~FakeModem()
{
    {
        std::lock_guard lock(d->mutex);
        d->stop = true;
        d->wakeUp();
    }
    // The mutex must be free here: the worker takes it again after poll before it can see the stop
    // flag.
    if (d->thread.joinable())
        d->thread.join();
    d->closeMaster();
    if (d->keepSlave >= 0)
        ::close(d->keepSlave);
    for (int fd : d->wake) {
        if (fd >= 0)
            ::close(fd);
    }
}

bool FakeModem::start()
{
    std::lock_guard lock(d->mutex);
    // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test process.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        // The error text is taken before close, which may change errno.
        d->error = QString::fromLocal8Bit(strerror(errno));
        if (master >= 0)
            ::close(master);
        return false;
    }
    // Not inherited by a program the test starts: a copy of the master
    // there would keep the terminal up after a hang-up.
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    d->slavePath = QString::fromLocal8Bit(::ptsname(master));
    d->keepSlave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    // Raw mode stops the terminal itself from echoing, translating line ends or holding back bytes
    // until a line is complete. What the driver sees then comes from the fake alone.
    termios tio{};
    if (d->keepSlave < 0 || ::tcgetattr(d->keepSlave, &tio) != 0) {
        d->error = QString::fromLocal8Bit(strerror(errno));
        ::close(master);
        return false;
    }
    ::cfmakeraw(&tio);
    ::tcsetattr(d->keepSlave, TCSANOW, &tio);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    d->master = master;
    if (::pipe2(d->wake, O_CLOEXEC) != 0) {
        d->error = QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    ::fcntl(d->wake[0], F_SETFL, O_NONBLOCK);
    // The thread starts last, since run uses both the master and the pipe. It waits for the mutex
    // until this method returns.
    d->thread = std::thread([this] { d->run(); });
    return true;
}

QString FakeModem::errorString() const
{
    std::lock_guard lock(d->mutex);
    return d->error;
}

QString FakeModem::devicePath() const
{
    std::lock_guard lock(d->mutex);
    return d->slavePath;
}

bool FakeModem::isRunning() const
{
    std::lock_guard lock(d->mutex);
    return d->master >= 0;
}

void FakeModem::script(const QString &pattern, const QStringList &lines)
{
    std::lock_guard lock(d->mutex);
    // A new lasting rule goes to the front, so it overrides an earlier one that matches the same
    // command.
    d->rules.prepend(Rule{anchored(pattern), lines});
}

void FakeModem::scriptOnce(const QString &pattern, const QStringList &lines)
{
    std::lock_guard lock(d->mutex);
    // One-time rules go to the back, so several for the same command are used in the order they
    // were added.
    d->onceRules.append(Rule{anchored(pattern), lines});
}

// Drops the rules of all three kinds. Output already queued and unused noise lines stay.
void FakeModem::clearScripts()
{
    std::lock_guard lock(d->mutex);
    d->rules.clear();
    d->onceRules.clear();
    d->during.clear();
}

void FakeModem::inject(const QStringList &lines, int delayMs)
{
    std::lock_guard lock(d->mutex);
    // The times are independent of the cursor. These lines may therefore fall between those of an
    // answer, and they do not make a later command count as overlapping.
    d->emitLines(Clock::now() + std::chrono::milliseconds(delayMs), lines);
}

void FakeModem::injectRaw(const QByteArray &bytes, int delayMs)
{
    std::lock_guard lock(d->mutex);
    d->schedule(Clock::now() + std::chrono::milliseconds(delayMs), bytes);
}

void FakeModem::injectDuring(const QString &pattern, const QStringList &lines)
{
    std::lock_guard lock(d->mutex);
    d->during.append(Rule{anchored(pattern), lines});
}

// The terminal is closed by the worker, which polls its descriptor, and not by this call.
// isRunning may thus stay true for a moment.
void FakeModem::hangUp()
{
    std::lock_guard lock(d->mutex);
    d->schedule(Clock::now(), {}, Output::HangUp);
}

void FakeModem::setPduDecoration(const QString &before, const QString &after)
{
    std::lock_guard lock(d->mutex);
    d->pduBefore = before;
    d->pduAfter = after;
}

void FakeModem::setBoot(int ms, const QStringList &banner)
{
    std::lock_guard lock(d->mutex);
    // Until this time commands are recorded but neither echoed nor answered; the banner goes out
    // when it is reached.
    d->bootUntil = Clock::now() + std::chrono::milliseconds(ms);
    d->emitLines(d->bootUntil, banner);
}

void FakeModem::sprinkle(const QStringList &noise)
{
    std::lock_guard lock(d->mutex);
    d->noise << noise;
}

// The links point to the terminal's path, so start has to come first. A file already at a path is
// replaced. Links made before a failure stay on the list and are removed with the rest when the
// terminal closes.
bool FakeModem::setLinks(const QStringList &paths)
{
    std::lock_guard lock(d->mutex);
    for (const QString &path : paths) {
        QFile::remove(path);
        if (!QFile::link(d->slavePath, path))
            return false;
        d->links << path;
    }
    return true;
}

bool FakeModem::loadTranscript(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // Lines as the driver's log writes them: an optional time stamp, then
    // ">> " for what the host sent and "<< " for what the modem answered.
    static const QRegularExpression lineRe(QStringLiteral("^(?:[0-9-]+ )?(?:[0-9:.]+ )?(>>|<<) ?(.*)$"));
    // The rules are collected here and handed over after the last line was read, so a transcript
    // with a bad line changes nothing in the modem.
    QList<Rule> transcript;
    QStringList unsolicited;
    QTextStream in(&file);
    int number = 0;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        ++number;
        if (line.trimmed().isEmpty() || line.startsWith(u'#'))
            continue;
        // "12:00:01.250 << OK" gives the direction "<<" and the text "OK".
        const auto m = lineRe.match(line);
        if (!m.hasMatch()) {
            if (error)
                *error = QStringLiteral("%1:%2: not a transcript line").arg(path).arg(number);
            return false;
        }
        QString text = m.captured(2);
        if (m.captured(1) == QLatin1String(">>")) {
            // The log marks the end of a PDU as <Ctrl-Z> and escapes bytes.
            if (text.endsWith(QLatin1String("<Ctrl-Z>")))
                text.chop(8);
            // feed answers a cancelled body itself without asking the rules, so no rule is made
            // for it.
            if (text == QLatin1String("<ESC>"))
                continue;
            const QString command = QString::fromLatin1(unescape(text));
            // The command is escaped because it is compared as plain text: the plus and question
            // mark of AT+CPIN? would otherwise act as pattern signs.
            transcript.append(Rule{anchored(QRegularExpression::escape(command)), {}});
            continue;
        }
        // The modem's prompt has to become the directive, as a plain ">" line would not make feed
        // expect a message body.
        if (text.trimmed() == QLatin1String(">"))
            text = QStringLiteral("@prompt");
        else if (text.contains(u'\\'))
            text = QStringLiteral("@raw \\r\\n") + text + QStringLiteral("\\r\\n");
        // Lines before the first command belong to no answer and are sent right after loading. The
        // others answer the command above them, and a command without lines stays unanswered.
        if (transcript.isEmpty())
            unsolicited << text;
        else
            transcript.last().lines << text;
    }
    std::lock_guard lock(d->mutex);
    d->echo = false; // a transcript holds the echo lines the modem sent
    // A command that occurs several times gets its answers in the order of the transcript, because
    // takeRule uses up the first match.
    d->onceRules.append(transcript);
    if (!unsolicited.isEmpty())
        d->emitLines(Clock::now(), unsolicited);
    return true;
}

QStringList FakeModem::commands() const
{
    std::lock_guard lock(d->mutex);
    return d->commands;
}

// Counts the entries that match as a whole, whatever their case. Message bodies are recorded among
// the commands and count too.
int FakeModem::commandCount(const QString &pattern) const
{
    const QRegularExpression re = anchored(pattern);
    std::lock_guard lock(d->mutex);
    int count = 0;
    for (const QString &c : d->commands)
        count += re.match(c).hasMatch() ? 1 : 0;
    return count;
}

// Clears the commands and submitted PDUs, but neither the texts returned by submittedTexts nor the
// count of overlaps.
void FakeModem::clearCommands()
{
    std::lock_guard lock(d->mutex);
    d->commands.clear();
    d->pdus.clear();
}

int FakeModem::overlappingCommands() const
{
    std::lock_guard lock(d->mutex);
    return d->overlaps;
}

QStringList FakeModem::submittedPdus() const
{
    std::lock_guard lock(d->mutex);
    return d->pdus;
}

void FakeModem::setEcho(bool on)
{
    std::lock_guard lock(d->mutex);
    d->echo = on;
}

void FakeModem::setSmscInPdu(bool on)
{
    std::lock_guard lock(d->mutex);
    d->smscInPdu = on;
}

void FakeModem::setIdentity(const QString &manufacturer, const QString &model, const QString &revision,
                            const QString &imei)
{
    std::lock_guard lock(d->mutex);
    d->manufacturer = manufacturer;
    d->model = model;
    d->revision = revision;
    d->imei = imei;
}

void FakeModem::setImsi(const QString &imsi)
{
    std::lock_guard lock(d->mutex);
    d->imsi = imsi;
}

void FakeModem::setPinState(PinState state)
{
    std::lock_guard lock(d->mutex);
    d->pin = state;
}

void FakeModem::setRegistration(int stat)
{
    std::lock_guard lock(d->mutex);
    d->creg = stat;
}

void FakeModem::setSignal(int rssi)
{
    std::lock_guard lock(d->mutex);
    d->rssi = rssi;
}

void FakeModem::setNextReference(int reference)
{
    std::lock_guard lock(d->mutex);
    // Keeps the value below 256, the range of the one-octet reference: 256 becomes 0.
    d->nextReference = reference % 256;
}

void FakeModem::setReportDelivery(ReportDelivery mode, int delayMs)
{
    std::lock_guard lock(d->mutex);
    d->reportMode = mode;
    d->reportDelayMs = delayMs;
}

void FakeModem::setReportStatus(int tpStatus)
{
    std::lock_guard lock(d->mutex);
    d->reportStatus = tpStatus;
}

void FakeModem::setSimCapacity(int capacity)
{
    std::lock_guard lock(d->mutex);
    d->capacity = capacity;
}

void FakeModem::setPduMode(bool supported)
{
    std::lock_guard lock(d->mutex);
    d->pduSupported = supported;
}

void FakeModem::setCharsets(const QStringList &names)
{
    std::lock_guard lock(d->mutex);
    d->charsets = names;
}

QString FakeModem::charset() const
{
    std::lock_guard lock(d->mutex);
    return d->charset;
}

QStringList FakeModem::submittedTexts() const
{
    std::lock_guard lock(d->mutex);
    return d->texts;
}

void FakeModem::setPhoneMemory(int capacity)
{
    std::lock_guard lock(d->mutex);
    // With 0 the "ME" memory is not offered, and AT+CPMS refuses it.
    d->phoneCapacity = capacity;
}

QMap<int, QString> FakeModem::phoneMessages() const
{
    std::lock_guard lock(d->mutex);
    QMap<int, QString> out;
    for (auto it = d->phone.cbegin(); it != d->phone.cend(); ++it)
        out.insert(it.key(), it->pdu);
    return out;
}

void FakeModem::setFullNotice(const QString &line)
{
    std::lock_guard lock(d->mutex);
    d->fullNotice = line;
}

void FakeModem::setStorageUnreadable(bool unreadable)
{
    std::lock_guard lock(d->mutex);
    d->storageUnreadable = unreadable;
}

// Puts a message on the SIM without announcing it, whatever memory AT+CPMS has selected. It
// returns the index, or -1 with nothing stored when the SIM is full.
int FakeModem::addSimMessage(const QString &pduHex, int stat)
{
    std::lock_guard lock(d->mutex);
    const int index = d->freeIndex();
    if (index > 0)
        d->sim.insert(index, SimEntry{stat, pduHex});
    return index;
}

QMap<int, QString> FakeModem::simMessages() const
{
    std::lock_guard lock(d->mutex);
    QMap<int, QString> out;
    for (auto it = d->sim.cbegin(); it != d->sim.cend(); ++it)
        out.insert(it.key(), it->pdu);
    return out;
}

void FakeModem::addPhonebookEntry(const QString &number, const QString &name)
{
    std::lock_guard lock(d->mutex);
    d->phonebook.append(PhonebookEntry{number, name});
}

void FakeModem::setForwardingNumber(const QString &number)
{
    std::lock_guard lock(d->mutex);
    d->forward = number;
}

QString FakeModem::forwardingNumber() const
{
    std::lock_guard lock(d->mutex);
    return d->forward;
}

void FakeModem::setServiceCentre(const QString &number)
{
    std::lock_guard lock(d->mutex);
    d->smsc = number;
}

QString FakeModem::serviceCentre() const
{
    std::lock_guard lock(d->mutex);
    return d->smsc;
}

void FakeModem::deliver(const QString &pduHex, int delayMs)
{
    std::lock_guard lock(d->mutex);
    // The AT+CNMI setting is read now and not when the delay is over, so the driver must have sent
    // it before this call.
    const int form = d->cnmiMt == 2 ? 2 : (d->cnmiMt == 1 ? 1 : 0);
    d->routeOrStore(pduHex, Clock::now() + std::chrono::milliseconds(delayMs), form, false);
}

void FakeModem::deliverStored(const QString &pduHex, int delayMs)
{
    std::lock_guard lock(d->mutex);
    // Stores and announces the message whatever AT+CNMI says; deliverRouted below forces routing
    // in the same way.
    d->routeOrStore(pduHex, Clock::now() + std::chrono::milliseconds(delayMs), 1, false);
}

void FakeModem::deliverRouted(const QString &pduHex, int delayMs)
{
    std::lock_guard lock(d->mutex);
    d->routeOrStore(pduHex, Clock::now() + std::chrono::milliseconds(delayMs), 2, false);
}

// Schedules the whole call at once, with the caller's number shown if AT+CLIP is on at this
// moment. Three rings at 500 ms fall at 0, 500 and 1000 ms after the delay, and NO CARRIER follows
// at 1500.
void FakeModem::ring(const QString &number, int rings, int intervalMs, bool hangUpCall, int delayMs)
{
    std::lock_guard lock(d->mutex);
    auto t = Clock::now() + std::chrono::milliseconds(delayMs);
    const int type = number.startsWith(u'+') ? 145 : 129;
    for (int i = 0; i < rings; ++i) {
        QStringList lines{QStringLiteral("RING")};
        if (d->clip)
            lines << QStringLiteral("+CLIP: \"%1\",%2").arg(number).arg(type);
        d->emitLines(t, lines);
        t += std::chrono::milliseconds(intervalMs);
    }
    if (hangUpCall)
        d->emitLines(t, {QStringLiteral("NO CARRIER")});
}

void FakeModem::deliverReport(int reference, const QString &recipient, int tpStatus, int delayMs)
{
    std::lock_guard lock(d->mutex);
    // Follows AT+CNMI alone and not the mode set with setReportDelivery. Without a setting for
    // reports nothing is sent.
    const int form = d->cnmiDs == 1 ? 2 : (d->cnmiDs == 2 ? 1 : -1);
    if (form >= 0)
        d->routeOrStore(statusReportPdu(reference, recipient, tpStatus),
                        Clock::now() + std::chrono::milliseconds(delayMs), form, true);
}

QString FakeModem::deliverPduUcs2(const QString &originator, const QString &text, int concatRef,
                                  int concatTotal, int concatSeq)
{
    QByteArray octets;
    for (QChar c : text) {
        // The high octet of each UTF-16 unit goes first. A character outside the basic plane is
        // two units and takes four octets.
        octets += char(c.unicode() >> 8);
        octets += char(c.unicode() & 0xFF);
    }
    return octetDeliverPdu(originator, 0x08, octets, concatRef, concatTotal, concatSeq);
}

QString FakeModem::deliverPduData(const QString &originator, const QByteArray &data, int concatRef,
                                  int concatTotal, int concatSeq)
{
    return octetDeliverPdu(originator, 0x04, data, concatRef, concatTotal, concatSeq);
}

QString FakeModem::deliverPdu(const QString &originator, const QString &text, int concatRef, int concatTotal,
                              int concatSeq)
{
    QByteArray pdu;
    pdu += char(0x00); // no SMSC information
    const bool header = concatTotal > 0;
    pdu += char(header ? 0x44 : 0x04); // SMS-DELIVER, no more messages, UDHI when a header follows
    pdu += address(originator);
    pdu += char(0x00); // PID
    pdu += char(0x00); // DCS: GSM 7-bit
    pdu += timestamp(2024, 5, 6, 7, 8, 9);
    const QByteArray udh = concatHeader(concatRef, concatTotal, concatSeq);
    // The text starts at a septet boundary. A header of 6 octets has 48 bits, needs 1 fill bit and
    // so counts as 7 septets; without a header both values are 0.
    const int headerBits = int(udh.size()) * 8;
    const int fill = (7 - headerBits % 7) % 7;
    const int headerSeptets = (headerBits + fill) / 7;
    // For 7-bit text the length counts septets, header included. gsmSeptet gives one per
    // character, so a header and 10 letters make 17.
    pdu += char(headerSeptets + text.size());
    pdu += udh;
    pdu += packSeptets(text, fill);
    return QString::fromLatin1(pdu.toHex().toUpper());
}
