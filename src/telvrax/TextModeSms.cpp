/*
 * Turns a modem's text-mode SMS answers into decoded messages, and outgoing text into the bytes of
 * the chosen character set. Parsing has two stages: the parse functions split header lines by
 * field position into an Entry whose data is still raw, and toDecoded then interprets that data. A
 * number that is absent or unreadable is carried as -1 between the stages, so the second can tell
 * it from a real 0. parseCscsOptions feeds choose, and the set the modem is switched to has to be
 * the one handed to encodeText and toDecoded, since no state is kept here.
 */
#include "TextModeSms.h"

#include "AtResponse.h"
#include "GsmAlphabet.h"
#include "TelvraxErrors.h"

#include <QTimeZone>

namespace TextModeSms {

namespace {

using AtResponse::Field;

// A line without a colon, or starting with one, gives an empty prefix and so matches no answer.
// Upper-casing makes the comparisons below independent of the modem's spelling.
QByteArray prefixOf(const QByteArray &line)
{
    const qsizetype colon = line.indexOf(':');
    return colon > 0 ? line.left(colon).trimmed().toUpper() : QByteArray();
}

int number(const Field &field)
{
    bool ok = false;
    const int value = field.value.trimmed().toInt(&ok);
    return ok ? value : -1;
}

// The quotes matter: an address such as "12345" in quotes is not a number here, and that is how a
// message header is told from a report header.
bool isNumber(const Field &field)
{
    return !field.quoted && number(field) >= 0;
}

// Type 145 marks an international number, which a modem may deliver without its plus: 4917012
// becomes +4917012, while +4917012 stays as it is. With any other type, -1 included, the digits
// are left alone.
QString addressOf(const Field &field, int type)
{
    QString text = QString::fromLatin1(field.value.trimmed());
    if (type == 145 && !text.isEmpty() && !text.startsWith(u'+'))
        text.prepend(u'+');
    return text;
}

// fo,mr,ra,tora,scts,dt,st from position at: the report form of every answer.
Entry reportFrom(const QList<Field> &f, int at)
{
    Entry e;
    e.report = true;
    e.fo = number(f.value(at));
    e.mr = number(f.value(at + 1));
    e.addressType = number(f.value(at + 3));
    e.address = addressOf(f.value(at + 2), e.addressType);
    e.scts = f.value(at + 4).value;
    e.dt = f.value(at + 5).value;
    e.st = number(f.value(at + 6));
    return e;
}

// The status comes as words ("STO UNSENT", "STO SENT") or as the numbers 2 and 3, so both forms
// are tested.
bool isStoredSubmit(const QByteArray &stat)
{
    const QByteArray s = stat.trimmed().toUpper();
    return s.startsWith("STO") || s == "2" || s == "3";
}

QList<Field> headerFields(const QByteArray &line)
{
    return AtResponse::fields(line);
}

// <stat>,<oa/da>,[<alpha>],[<scts>][,<tooa/toda>,<length>] of +CMGL, from position 1.
Entry listedMessage(const QList<Field> &f)
{
    Entry e;
    e.index = number(f.value(0));
    e.stat = f.value(1).value;
    e.submit = isStoredSubmit(e.stat);
    e.scts = f.value(4).value;
    // The type and length are optional trailing fields; a short header leaves them at -1.
    e.addressType = f.size() > 5 ? number(f.value(5)) : -1;
    e.address = addressOf(f.value(2), e.addressType);
    e.length = f.size() > 6 ? number(f.value(6)) : -1;
    return e;
}

} // namespace

// Any name other than GSM, IRA or ASCII falls back to Latin-1.
Charset charsetFromName(const QByteArray &name)
{
    const QByteArray n = name.trimmed().toUpper();
    if (n == "GSM")
        return Charset::Gsm;
    if (n == "IRA" || n == "ASCII")
        return Charset::Ira;
    return Charset::Latin1;
}

QByteArray charsetName(Charset charset)
{
    switch (charset) {
    case Charset::Gsm:
        return "GSM";
    case Charset::Ira:
        return "IRA";
    case Charset::Latin1:
        break;
    }
    return "8859-1";
}

// The widest set wins, whatever order the modem lists them in. Names must be upper case and
// unquoted, as parseCscsOptions returns them; with none of the three on offer the result is empty.
std::optional<Charset> choose(const QList<QByteArray> &offered)
{
    for (const char *name : {"8859-1", "IRA", "GSM"}) {
        if (offered.contains(QByteArray(name)))
            return charsetFromName(name);
    }
    return std::nullopt;
}

// For example, +CSCS: ("gsm","IRA") yields GSM and IRA: brackets go first, then the quotes around
// each name.
QList<QByteArray> parseCscsOptions(const QList<QByteArray> &response)
{
    QList<QByteArray> out;
    for (const QByteArray &line : response) {
        if (prefixOf(line) != "+CSCS")
            continue;
        QByteArray list = AtResponse::payload(line);
        list.replace('(', "").replace(')', "");
        for (QByteArray name : list.split(',')) {
            name = name.trimmed();
            if (name.startsWith('"'))
                name = name.mid(1);
            if (name.endsWith('"'))
                name.chop(1);
            if (!name.isEmpty())
                out << name.toUpper();
        }
    }
    return out;
}

QString decodeText(const QByteArray &bytes, Charset charset)
{
    if (charset == Charset::Gsm) {
        QByteArray septets = bytes;
        // Septets arrive one per byte, so the top bit carries nothing: 0xC1 is read as 0x41.
        for (char &c : septets)
            c = char(c & 0x7F);
        return GsmAlphabet::fromSeptets(septets);
    }
    return QString::fromLatin1(bytes);
}

// All or nothing: one character that cannot be sent refuses the whole text, and nothing is
// substituted. With Latin-1 the letter U+00FC passes as byte 0xFC; with IRA it is refused.
std::optional<QByteArray> encodeText(const QString &text, Charset charset)
{
    if (charset == Charset::Gsm) {
        if (!GsmAlphabet::canEncode(text))
            return std::nullopt;
        const QByteArray septets = GsmAlphabet::toSeptets(text);
        if (septets.contains('\x1A') || septets.contains(GsmAlphabet::Escape))
            return std::nullopt; // the text would end at Xi or be cancelled by the escape
        return septets;
    }
    const ushort top = charset == Charset::Ira ? 0x7F : 0xFF;
    QByteArray out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const ushort u = c.unicode();
        // This covers Ctrl-Z (0x1A), which would end the message at the prompt, and escape (0x1B),
        // which would cancel it. Line breaks are let through.
        const bool control = u < 0x20 && u != '\n' && u != '\r';
        if (u > top || control || (u >= 0x7F && u < 0xA0))
            return std::nullopt;
        out += char(u);
    }
    return out;
}

QList<Entry> parseCmgl(const QList<QByteArray> &response)
{
    QList<Entry> out;
    std::optional<Entry> current;
    QList<QByteArray> data;
    // Closes the message being collected. It runs at every new header and once more after the
    // loop, otherwise the last message would be lost.
    const auto finish = [&] {
        if (current) {
            current->data = data.join('\n');
            out << *current;
        }
        current.reset();
        data.clear();
    };
    for (const QByteArray &line : response) {
        if (prefixOf(line) == "+CMGL") {
            finish();
            const QList<Field> f = headerFields(line);
            // Without an index the entry is dropped, and as no message is open now, its text lines
            // are skipped too.
            if (number(f.value(0)) < 0)
                continue;
            // A report has nine fields with the bare number fo in third place, where a message has
            // its quoted address.
            if (f.size() >= 9 && isNumber(f.value(2))) {
                current = reportFrom(f, 2);
                current->index = number(f.value(0));
                current->stat = f.value(1).value;
            } else {
                current = listedMessage(f);
            }
        } else if (current) {
            data << line;
        }
    }
    finish();
    return out;
}

std::optional<Entry> parseCmgr(const QList<QByteArray> &response)
{
    std::optional<Entry> entry;
    QList<QByteArray> data;
    for (const QByteArray &line : response) {
        // Only the first header counts; a later line of the text that happens to start with +CMGR:
        // stays text.
        if (!entry && prefixOf(line) == "+CMGR") {
            const QList<Field> f = headerFields(line);
            if (f.isEmpty())
                continue;
            // One field fewer than in +CMGL, as there is no index. Lines after a report header are
            // not collected.
            if (f.size() >= 8 && isNumber(f.value(1))) {
                entry = reportFrom(f, 1);
                entry->stat = f.value(0).value;
                continue;
            }
            Entry e;
            e.stat = f.value(0).value;
            e.submit = isStoredSubmit(e.stat);
            if (e.submit) {
                // <stat>,<da>,[<alpha>][,<toda>,<fo>,<pid>,<dcs>,[<vp>],<sca>,<tosca>,<length>]
                e.addressType = f.size() > 3 ? number(f.value(3)) : -1;
                e.fo = f.size() > 4 ? number(f.value(4)) : -1;
                e.dcs = f.size() > 6 ? number(f.value(6)) : -1;
                e.length = f.size() > 10 ? number(f.value(10)) : -1;
            } else {
                // <stat>,<oa>,[<alpha>],<scts>[,<tooa>,<fo>,<pid>,<dcs>,<sca>,<tosca>,<length>]
                e.scts = f.value(3).value;
                e.addressType = f.size() > 4 ? number(f.value(4)) : -1;
                e.fo = f.size() > 5 ? number(f.value(5)) : -1;
                e.pid = f.size() > 6 ? number(f.value(6)) : -1;
                e.dcs = f.size() > 7 ? number(f.value(7)) : -1;
                e.length = f.size() > 10 ? number(f.value(10)) : -1;
            }
            e.address = addressOf(f.value(1), e.addressType);
            entry = e;
        } else if (entry && !entry->report) {
            data << line;
        }
    }
    if (entry)
        entry->data = data.join('\n');
    return entry;
}

std::optional<Entry> parseCmt(const QByteArray &header, const QByteArray &data)
{
    if (prefixOf(header) != "+CMT")
        return std::nullopt;
    const QList<Field> f = headerFields(header);
    if (f.size() < 3)
        return std::nullopt;
    Entry e;
    e.scts = f.value(2).value;
    e.addressType = f.size() > 3 ? number(f.value(3)) : -1;
    e.address = addressOf(f.value(0), e.addressType);
    e.fo = f.size() > 4 ? number(f.value(4)) : -1;
    e.pid = f.size() > 5 ? number(f.value(5)) : -1;
    e.dcs = f.size() > 6 ? number(f.value(6)) : -1;
    e.length = f.size() > 9 ? number(f.value(9)) : -1;
    e.data = data;
    return e;
}

std::optional<Entry> parseCds(const QByteArray &line)
{
    if (prefixOf(line) != "+CDS")
        return std::nullopt;
    const QList<Field> f = headerFields(line);
    // A header carrying only a length, as in PDU mode, fails here.
    if (f.size() < 7 || !isNumber(f.value(0)) || !isNumber(f.value(1)))
        return std::nullopt;
    return reportFrom(f, 0);
}

// For example, 24/05/31,14:30:00+08 is 14:30 at 8 quarter hours, 7200 seconds, east of UTC. A
// missing or unreadable zone counts as UTC; a bad date or time gives an invalid QDateTime.
QDateTime parseTime(const QByteArray &text)
{
    // yy/MM/dd,hh:mm:ss followed by the zone in quarter hours
    const QByteArray t = text.trimmed();
    if (t.size() < 17)
        return {};
    const QDate date = QDate::fromString(QString::fromLatin1(t.left(8)), QStringLiteral("yy/MM/dd"));
    const QTime time = QTime::fromString(QString::fromLatin1(t.mid(9, 8)), QStringLiteral("hh:mm:ss"));
    if (!date.isValid() || !time.isValid())
        return {};
    // QDate reads yy as 19yy; SMS is younger than 1990.
    const QDate fixed = date.year() < 1990 ? date.addYears(100) : date;
    int quarters = 0;
    if (t.size() > 17) {
        bool ok = false;
        quarters = t.mid(17).toInt(&ok);
        if (!ok)
            quarters = 0;
    }
    const int offset = quarters * 15 * 60;
    // Beyond 56 quarters either way the zone is taken as garbage, and the clock time is kept as
    // UTC.
    if (offset < -14 * 3600 || offset > 14 * 3600)
        return QDateTime(fixed, time, QTimeZone::utc());
    return QDateTime(fixed, time, QTimeZone(offset));
}

DecodedSms toDecoded(const Entry &entry, Charset charset)
{
    DecodedSms sms;
    sms.address.Number = entry.address;
    if (entry.report) {
        sms.type = DecodedSms::StatusReport;
        sms.messageReference = entry.mr;
        sms.timestamp = parseTime(entry.scts);
        sms.dischargeTime = parseTime(entry.dt);
        // Checked before the cast below, which would turn a missing status of -1 into 255.
        if (entry.mr < 0 || entry.st < 0)
            TelvraxErrors::raise(TelvraxErrors::InvalidPdu,
                                 QStringLiteral("text-mode report without <mr> or <st>"));
        sms.status = quint8(entry.st);
        return sms;
    }
    sms.type = entry.submit ? DecodedSms::Submit : DecodedSms::Deliver;
    sms.timestamp = parseTime(entry.scts);
    // Bit 0x40 of the first octet says the data begins with a user data header. Without fo no
    // header is assumed, and without dcs the default 7-bit alphabet.
    const bool header = entry.fo >= 0 && (entry.fo & 0x40);
    const quint8 dcs = entry.dcs >= 0 ? quint8(entry.dcs) : 0;
    const int alphabet = SmsPdu::alphabetOf(dcs);
    if (!header && alphabet == DecodedSms::Gsm7) {
        sms.alphabet = DecodedSms::Gsm7;
        sms.messageClass = SmsPdu::messageClassOf(dcs);
        sms.text = decodeText(entry.data, charset);
        return sms;
    }
    // 27.005 3.1: a header, 8-bit or UCS2 data come as hex of the octets.
    const QByteArray hex = entry.data.trimmed();
    const std::optional<QByteArray> digits = AtResponse::pduHex(hex);
    // An odd number of digits would leave half an octet, so it is refused as well.
    if (!digits || digits->size() % 2)
        TelvraxErrors::raise(TelvraxErrors::InvalidPdu, QStringLiteral("text-mode data is not hex"));
    const QByteArray octets = QByteArray::fromHex(*digits);
    // The length counts septets for the 7-bit alphabet and octets otherwise. When the modem left
    // it out, it is derived from the data: 140 octets give 140 * 8 / 7 = 160 septets.
    const int udl = entry.length >= 0
                        ? entry.length
                        : (alphabet == DecodedSms::Gsm7 ? int(octets.size()) * 8 / 7 : int(octets.size()));
    const DecodedSms ud = SmsPdu::decodeUserData(dcs, header, udl, octets);
    sms.alphabet = ud.alphabet;
    sms.messageClass = ud.messageClass;
    sms.text = ud.text;
    sms.data = ud.data;
    sms.udh = ud.udh;
    sms.concatRef = ud.concatRef;
    sms.concatTotal = ud.concatTotal;
    sms.concatSeq = ud.concatSeq;
    return sms;
}

} // namespace TextModeSms
