/*
 * Turns SMS messages into hex PDUs for a modem and back, following 3GPP TS 23.040. Decoding runs
 * hex through hexToBytes into a Reader, whose position moves forward field by field, so the
 * helpers must be called in wire order; the coding octet has to be read before the user data
 * because it decides how the length counts. Encoding checks the numbers and splits the text first,
 * then builds one PDU per part from a shared header. Nothing is kept between calls, and bad input
 * ends in a raised error naming the field or number at fault.
 */
#include "SmsPdu.h"

#include "GsmAlphabet.h"
#include "TelvraxErrors.h"

#include <foundation/KestalError.h>

#include <QStringList>
#include <QTimeZone>

#include <utility>

namespace SmsPdu {

namespace {

// User data holds 140 octets, which is 140 * 8 / 7 = 160 septets or 140 / 2 = 70 UTF-16 units.
constexpr int kSingleSeptets = 160;
constexpr int kSingleUcs2 = 70;
constexpr int kPartSeptets = 153; // 160 less the 7 septets of a 6-octet header
constexpr int kPartUcs2 = 67;     // 140 less 6 octets, in UTF-16 units
constexpr int kMaxParts = 255;
// Applies to both directions: a longer address fails in readAddress and in parseNumberImpl. Twenty
// digits fill 10 BCD octets.
constexpr int kMaxAddressDigits = 20;
// Values from 144 to 167 mean 12 hours plus (value - 143) half hours; 0xA7 is 167, so 12 h + 24 *
// 30 min = 24 h.
constexpr quint8 kRelativeValidity24h = 0xA7; // the TS 27.005 text-mode default

// Callers rely on this not returning: they go on to use the checked value without an else branch.
[[noreturn]] void badPdu(const QString &field, const QString &what)
{
    TelvraxErrors::raise(TelvraxErrors::InvalidPdu, QStringLiteral("%1: %2").arg(field, what));
}

// Every read names the field it reads, so a short or inconsistent PDU fails
// with the field that did not fit.
class Reader
{
public:
    // Takes the bytes by value and moves them in, so the Reader owns its data and does not depend
    // on the caller's buffer.
    explicit Reader(QByteArray bytes) : m_bytes(std::move(bytes)) {}

    int remaining() const { return int(m_bytes.size()) - m_position; }
    bool atEnd() const { return remaining() <= 0; }

    quint8 octet(const char *field)
    {
        // The check comes before the position moves, so a failed read consumes nothing.
        need(1, field);
        return quint8(m_bytes.at(m_position++));
    }

    QByteArray octets(int count, const char *field)
    {
        // A negative count would pass need(), make mid() return the whole rest and move the
        // position backwards, so it is refused first.
        if (count < 0)
            badPdu(QString::fromLatin1(field), QStringLiteral("negative length"));
        need(count, field);
        const QByteArray out = m_bytes.mid(m_position, count);
        m_position += count;
        return out;
    }

private:
    // Asking for exactly what remains is allowed, as is a count of 0 at the end; an address
    // without digits needs that.
    void need(int count, const char *field) const
    {
        if (remaining() < count)
            badPdu(QString::fromLatin1(field),
                   QStringLiteral("needs %1 octet(s), %2 left").arg(count).arg(qMax(remaining(), 0)));
    }

    QByteArray m_bytes;
    int m_position = 0;
};

QString decodeBcd(const QByteArray &octets)
{
    // The index is the nibble. There are 15 characters, for 0 to 14; 15 is the filler and is
    // caught before the lookup.
    static const char kDigits[] = "0123456789*#abc";
    QString out;
    for (char byte : octets) {
        // The first digit sits in the low nibble: 0x21 0xF3 reads as 1, 2, 3 and then stops at the
        // filler, giving "123".
        for (int nibble : {uchar(byte) & 0x0F, uchar(byte) >> 4}) {
            if (nibble == 0x0F)
                return out; // filler of an odd digit count
            out += QLatin1Char(kDigits[nibble]);
        }
    }
    return out;
}

bool isInternational(quint8 toa)
{
    // Bits 4 to 6 hold the type of number and the low four the numbering plan, so 0x91 gives 0x10
    // here while 0x81 gives 0.
    return (toa & 0x70) == 0x10;
}

bool isAlphanumeric(quint8 toa)
{
    // The usual octet for a sender name is 0xD0, which masks to 0x50.
    return (toa & 0x70) == 0x50;
}

// TP-OA / TP-DA / TP-RA: length in semi-octets, type, digits.
PhoneAddress readAddress(Reader &reader, const char *field)
{
    // Counts digits, not octets, unlike the SMSC length. The limit also bounds how much is read
    // next.
    const int digits = reader.octet(field);
    if (digits > kMaxAddressDigits)
        badPdu(QString::fromLatin1(field),
               QStringLiteral("length %1 over %2").arg(digits).arg(kMaxAddressDigits));
    const quint8 toa = reader.octet(field);
    // An odd count still fills its last octet: 11 digits take (11 + 1) / 2 = 6 octets.
    const QByteArray value = reader.octets((digits + 1) / 2, field);
    if (isAlphanumeric(toa)) {
        // A name's length is given in semi-octets of packed septets. Seven characters are 49 bits
        // and take 13 semi-octets; 13 * 4 / 7 rounds down to 7 again.
        const int septets = digits * 4 / 7;
        return PhoneAddress{GsmAlphabet::fromSeptets(GsmAlphabet::unpack(value, septets))};
    }
    // With an odd count whose last nibble is not the filler, decodeBcd yields one digit too many;
    // left() cuts it off.
    QString number = decodeBcd(value).left(digits);
    if (isInternational(toa) && !number.isEmpty())
        number.prepend(QLatin1Char('+'));
    return PhoneAddress{number};
}

// The SMSC part: length in octets (type included), type, digits.
QString readSmsc(Reader &reader)
{
    const int length = reader.octet("SMSC length");
    // A length of 0 means no service centre is given. Only this one octet is consumed, and the
    // TPDU starts right after it.
    if (length == 0)
        return {};
    if (length > 12)
        badPdu(QStringLiteral("SMSC length"), QStringLiteral("%1 octets over 12").arg(length));
    const quint8 toa = reader.octet("SMSC type");
    // The length includes the type octet just read, so 7 leaves 6 octets, up to 12 digits. It is
    // at least 1 here, so the count cannot go negative.
    const QString number = decodeBcd(reader.octets(length - 1, "SMSC number"));
    return isInternational(toa) && !number.isEmpty() ? QLatin1Char('+') + number : number;
}

int bcdValue(quint8 octet, bool *ok)
{
    // Digits are swapped as in an address: 0x21 is 12. A nibble above 9 clears ok, which is never
    // set back to true, so a caller can convert several octets and test once.
    const int tens = octet & 0x0F;
    const int units = octet >> 4;
    if (tens > 9 || units > 9)
        *ok = false;
    return tens * 10 + units;
}

// TP-SCTS / TP-DT (TS 23.040 9.2.3.11). A stamp that is no date reads as an
// invalid QDateTime rather than costing the whole message.
QDateTime readTimestamp(Reader &reader, const char *field)
{
    // All seven octets are taken before any is judged, so an unusable stamp still leaves the
    // reader at the next field.
    const QByteArray raw = reader.octets(7, field);
    bool ok = true;
    int values[6];
    for (int i = 0; i < 6; ++i)
        values[i] = bcdValue(quint8(raw.at(i)), &ok);
    const quint8 zone = quint8(raw.at(6));
    // The zone counts quarter hours with swapped digits, and bit 3 is the sign. 0x80 is 8
    // quarters, +2 h; 0x8A has the sign bit, tens 2 and units 8, so -28 quarters, -7 h. The tens
    // have three bits and cannot exceed 7, so only the units need a range check.
    const int quarterTens = zone & 0x07;
    const int quarterUnits = zone >> 4;
    if (!ok || quarterUnits > 9)
        return {};
    int quarters = quarterTens * 10 + quarterUnits;
    if (zone & 0x08)
        quarters = -quarters;
    // Two-digit years: SMS is younger than 1990.
    const QDate date(values[0] >= 90 ? 1900 + values[0] : 2000 + values[0], values[1], values[2]);
    const QTime time(values[3], values[4], values[5]);
    if (!date.isValid() || !time.isValid())
        return {};
    // Two digits can give up to 79 quarters, 19 h 45 min. Beyond 14 hours the zone is dropped, and
    // the date and time are kept as if they were UTC.
    const int offset = quarters * 15 * 60;
    if (offset < -14 * 3600 || offset > 14 * 3600)
        return QDateTime(date, time, QTimeZone::utc());
    return QDateTime(date, time, QTimeZone(offset));
}

struct Coding
{
    // The defaults are also the answer for the groups readCoding does not list, 0x8 to 0xD: GSM
    // 7-bit and no class.
    int alphabet = DecodedSms::Gsm7;
    int messageClass = -1;
};

// TP-DCS (TS 23.038 4); reserved groups read as the default alphabet.
Coding readCoding(quint8 dcs)
{
    Coding coding;
    const int group = dcs >> 4;
    if (group <= 0x7) { // general data coding, possibly marked for deletion
        if (dcs & 0x20) {
            coding.alphabet = DecodedSms::EightBit; // compressed: hand the bytes on as they are
        } else {
            // Bits 2 and 3 choose the alphabet, and the reserved value 3 falls to Gsm7. For 0x18
            // they give 2, Ucs2, and bit 4 makes the low bits count, so the class is 0.
            const int alphabet = (dcs >> 2) & 0x03;
            coding.alphabet = alphabet == 1   ? DecodedSms::EightBit
                              : alphabet == 2 ? DecodedSms::Ucs2
                                              : DecodedSms::Gsm7;
        }
        // Without bit 4 the two low bits carry no class, so messageClass stays -1.
        if (dcs & 0x10)
            coding.messageClass = dcs & 0x03;
    } else if (group == 0xE) {
        coding.alphabet = DecodedSms::Ucs2;
    } else if (group == 0xF) {
        // This group has no flag for the class; the low two bits always hold it. 0xF5 is 8-bit
        // with class 1.
        coding.alphabet = (dcs & 0x04) ? DecodedSms::EightBit : DecodedSms::Gsm7;
        coding.messageClass = dcs & 0x03;
    }
    return coding;
}

void readConcatenationImpl(DecodedSms &sms)
{
    const QByteArray &udh = sms.udh;
    int i = 0;
    while (i < udh.size()) {
        // Each element is an identifier, a length and that many octets. Both checks come before
        // the access they protect: the first for the two leading octets, the second for the data.
        if (i + 2 > udh.size())
            badPdu(QStringLiteral("TP-UDH"), QStringLiteral("information element header cut off"));
        const int iei = uchar(udh.at(i));
        const int length = uchar(udh.at(i + 1));
        if (i + 2 + length > udh.size())
            badPdu(QStringLiteral("TP-UDH"), QStringLiteral("element %1 longer than the header").arg(iei));
        const QByteArray data = udh.mid(i + 2, length);
        int ref = -1, total = 0, seq = 0;
        // The identifier alone is not enough: with another length the element is skipped like an
        // unknown one. 00 03 2A 03 02 gives reference 42, part 2 of 3.
        if (iei == 0x00 && length == 3) {
            ref = uchar(data.at(0));
            total = uchar(data.at(1));
            seq = uchar(data.at(2));
        } else if (iei == 0x08 && length == 4) {
            // The 16-bit reference is stored high octet first.
            ref = (uchar(data.at(0)) << 8) | uchar(data.at(1));
            total = uchar(data.at(2));
            seq = uchar(data.at(3));
        }
        // TS 23.040 9.2.3.24.1: an element with a zero or out-of-range
        // number is ignored.
        if (ref >= 0 && total > 0 && seq > 0 && seq <= total) {
            // Fields are written only for a usable element, so without one they keep their earlier
            // values, and with several the last one wins.
            sms.concatRef = ref;
            sms.concatTotal = total;
            sms.concatSeq = seq;
        }
        // Moves on by at least 2 even for an empty element, so the loop ends.
        i += 2 + length;
    }
}

QString ucs2ToString(const QByteArray &bytes)
{
    QString out;
    out.reserve(bytes.size() / 2 + 1);
    // Units are read high octet first and copied one by one, so a surrogate pair comes out intact.
    // The bound i + 1 leaves a lone last octet to the check below.
    for (int i = 0; i + 1 < bytes.size(); i += 2)
        out += QChar(char16_t((uchar(bytes.at(i)) << 8) | uchar(bytes.at(i + 1))));
    if (bytes.size() % 2)
        out += QChar(QChar::ReplacementCharacter); // half a character: show that something was there
    return out;
}

// TP-UDL and TP-UD, with the header when TP-UDHI is set.
void readUserData(Reader &reader, DecodedSms &sms, bool hasHeader)
{
    // The unit depends on the alphabet, which the caller must have set in sms before: septets for
    // GSM 7-bit, octets otherwise.
    const int udl = reader.octet("TP-UDL");
    if (sms.alphabet == DecodedSms::Gsm7) {
        if (udl > kSingleSeptets)
            badPdu(QStringLiteral("TP-UDL"), QStringLiteral("%1 septets over 160").arg(udl));
        // Rounds up to whole octets: 160 septets take 140, and 5 septets (35 bits) take 5.
        const QByteArray ud = reader.octets((udl * 7 + 7) / 8, "TP-UD");
        int skip = 0;
        if (hasHeader) {
            if (ud.isEmpty())
                badPdu(QStringLiteral("TP-UDHL"), QStringLiteral("missing"));
            const int udhl = uchar(ud.at(0));
            if (udhl + 1 > ud.size())
                badPdu(QStringLiteral("TP-UDHL"), QStringLiteral("%1 octets over the user data").arg(udhl));
            sms.udh = ud.mid(1, udhl);
            // The text starts on a septet boundary after the header and its length octet. With
            // udhl 5 that is 6 octets, 48 bits, so (48 + 6) / 7 = 7 septets are skipped, one fill
            // bit included.
            skip = ((udhl + 1) * 8 + 6) / 7;
            // Octets that fit can still be too few septets: udl 6 reads 6 octets, enough for a
            // udhl of 5, but 7 septets would have to be skipped.
            if (skip > udl)
                badPdu(QStringLiteral("TP-UDL"), QStringLiteral("shorter than the header"));
        }
        // Unpacks from the first bit, header included, and then drops the header's septets, which
        // keeps the text aligned without shifting by the fill bits.
        const QByteArray septets = GsmAlphabet::unpack(ud, udl);
        sms.text = GsmAlphabet::fromSeptets(septets.mid(skip));
    } else {
        if (udl > 140)
            badPdu(QStringLiteral("TP-UDL"), QStringLiteral("%1 octets over 140").arg(udl));
        QByteArray ud = reader.octets(udl, "TP-UD");
        if (hasHeader) {
            if (ud.isEmpty())
                badPdu(QStringLiteral("TP-UDHL"), QStringLiteral("missing"));
            const int udhl = uchar(ud.at(0));
            if (udhl + 1 > ud.size())
                badPdu(QStringLiteral("TP-UDHL"), QStringLiteral("%1 octets over the user data").arg(udhl));
            sms.udh = ud.mid(1, udhl);
            ud = ud.mid(udhl + 1);
        }
        // An 8-bit message fills data and leaves text empty; UCS2 does the opposite.
        if (sms.alphabet == DecodedSms::Ucs2)
            sms.text = ucs2ToString(ud);
        else
            sms.data = ud;
    }
    // An element that does not fit raises here, after the text has been set, so a damaged header
    // fails the whole decode of a DELIVER or SUBMIT.
    if (hasHeader)
        readConcatenationImpl(sms);
}

void skipValidity(Reader &reader, int vpf)
{
    // The format 2 is relative, one octet; 1 (enhanced) and 3 (absolute) take seven; 0 has no
    // field. The value is dropped, but its octets must be consumed or TP-UDL would be read from
    // the wrong place.
    if (vpf == 2)
        reader.octet("TP-VP");
    else if (vpf == 1 || vpf == 3)
        reader.octets(7, "TP-VP");
}

void decodeDeliver(Reader &reader, quint8 first, DecodedSms &sms)
{
    sms.type = DecodedSms::Deliver;
    sms.statusReportRequested = first & 0x20;
    sms.address = readAddress(reader, "TP-OA");
    reader.octet("TP-PID");
    // Must come before readUserData, which picks septets or octets by sms.alphabet.
    const Coding coding = readCoding(reader.octet("TP-DCS"));
    sms.alphabet = coding.alphabet;
    sms.messageClass = coding.messageClass;
    sms.timestamp = readTimestamp(reader, "TP-SCTS");
    readUserData(reader, sms, first & 0x40);
}

void decodeSubmit(Reader &reader, quint8 first, DecodedSms &sms)
{
    sms.type = DecodedSms::Submit;
    sms.statusReportRequested = first & 0x20;
    sms.messageReference = reader.octet("TP-MR");
    sms.address = readAddress(reader, "TP-DA");
    reader.octet("TP-PID");
    const Coding coding = readCoding(reader.octet("TP-DCS"));
    sms.alphabet = coding.alphabet;
    sms.messageClass = coding.messageClass;
    // Bits 3 and 4 of the first octet give the format: 0x11, as encodeSubmit writes it without
    // options, gives 2, a single octet.
    skipValidity(reader, (first >> 3) & 0x03);
    readUserData(reader, sms, first & 0x40);
}

void decodeStatusReport(Reader &reader, quint8 first, DecodedSms &sms)
{
    sms.type = DecodedSms::StatusReport;
    sms.messageReference = reader.octet("TP-MR");
    sms.address = readAddress(reader, "TP-RA");
    sms.timestamp = readTimestamp(reader, "TP-SCTS");
    sms.dischargeTime = readTimestamp(reader, "TP-DT");
    sms.status = reader.octet("TP-ST");
    // The optional tail (TS 23.040 9.2.3.27) is often padded or cut by
    // modems; the report itself is complete here, so a bad tail is dropped.
    if (reader.atEnd())
        return;
    // Catches only errors from the tail; one in the fields above still reaches the caller.
    try {
        quint8 indicator = reader.octet("TP-PI");
        const quint8 parameters = indicator;
        // Bit 7 announces another indicator octet. Those are read past, and only the bits of the
        // first one decide what follows.
        while ((indicator & 0x80) && !reader.atEnd())
            indicator = reader.octet("TP-PI");
        if (parameters & 0x01)
            reader.octet("TP-PID");
        if (parameters & 0x02) {
            // When no coding is given, the alphabet stays at its default, GSM 7-bit, for the user
            // data.
            const Coding coding = readCoding(reader.octet("TP-DCS"));
            sms.alphabet = coding.alphabet;
            sms.messageClass = coding.messageClass;
        }
        if (parameters & 0x04)
            readUserData(reader, sms, first & 0x40);
    } catch (const KestalError &) {
        // The tail may have failed after some of it was stored, for instance the text before a bad
        // header element. These are emptied so that no half-read content shows, and -1 marks the
        // report as not a part.
        sms.text.clear();
        sms.data.clear();
        sms.udh.clear();
        sms.concatRef = -1;
    }
}

QByteArray hexToBytes(const QByteArray &hex)
{
    // QByteArray::fromHex skips characters that are not hex digits, which would shift the rest
    // unnoticed, so length and digits are checked first. Empty input passes here and fails at the
    // reader's first octet.
    const QByteArray trimmed = hex.trimmed();
    if (trimmed.size() % 2)
        badPdu(QStringLiteral("PDU"), QStringLiteral("odd number of hex digits"));
    for (char c : trimmed) {
        const bool isHex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!isHex)
            badPdu(QStringLiteral("PDU"), QStringLiteral("not hexadecimal"));
    }
    return QByteArray::fromHex(trimmed);
}

// ---- encoding ---------------------------------------------------------

using Address = DialledNumber;

Address parseNumberImpl(const QString &number, const char *what)
{
    Address address;
    QString text = number.trimmed();
    // Separators go before the test for "+", so "(+49) 30" becomes "+4930" and counts as
    // international.
    for (const QChar c : QStringLiteral(" -.()/"))
        text.remove(c);
    if (text.startsWith(QLatin1Char('+'))) {
        address.international = true;
        text.remove(0, 1);
    }
    for (QChar c : text) {
        // QChar::isDigit also accepts digits of other scripts, which would not survive the cast to
        // char below; the limit of 128 keeps to ASCII.
        if (!(c.isDigit() && c.unicode() < 128) && c != QLatin1Char('*') && c != QLatin1Char('#'))
            TelvraxErrors::raise(TelvraxErrors::InvalidNumber,
                                 QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(what), number));
        address.digits += char(c.unicode());
    }
    // Checked after the separators and the "+" are gone, so a lone "+" is refused as empty.
    if (address.digits.isEmpty() || address.digits.size() > kMaxAddressDigits)
        TelvraxErrors::raise(TelvraxErrors::InvalidNumber,
                             QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(what), number));
    return address;
}

QByteArray encodeBcd(const QByteArray &digits)
{
    // The inverse of the table in decodeBcd. It relies on parseNumberImpl having let through only
    // digits, * and #.
    auto value = [](char c) { return c == '*' ? 0xA : c == '#' ? 0xB : c - '0'; };
    QByteArray out;
    for (int i = 0; i < digits.size(); i += 2) {
        const int low = value(digits.at(i));
        // "123" becomes 0x21 0xF3: an odd last digit gets the filler in its high nibble.
        const int high = i + 1 < digits.size() ? value(digits.at(i + 1)) : 0xF;
        out += char(low | (high << 4));
    }
    return out;
}

quint8 typeOf(const Address &address)
{
    return address.international ? 0x91 : 0x81; // ISDN plan; unknown type lets the network decide
}

QByteArray encodeSmsc(const QString &smsc)
{
    if (smsc.trimmed().isEmpty())
        return QByteArray(1, '\0');
    const Address address = parseNumberImpl(smsc, "service centre");
    const QByteArray bcd = encodeBcd(address.digits);
    if (bcd.size() > 10)
        TelvraxErrors::raise(TelvraxErrors::InvalidNumber, QStringLiteral("service centre \"%1\"").arg(smsc));
    QByteArray out;
    // Counts octets with the type octet included, so 12 digits give 6 + 1 = 7; the destination in
    // encodeSubmit counts digits instead.
    out += char(bcd.size() + 1);
    out += char(typeOf(address));
    out += bcd;
    return out;
}

// Split into parts that never cut a GSM escape pair or a UTF-16 surrogate pair.
QStringList splitText(const QString &text, bool gsm, int perPart)
{
    QStringList parts;
    qsizetype start = 0;
    int used = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype unitStart = i;
        // A surrogate pair is treated as one unit of cost 2 in UCS2; a lone surrogate counts as a
        // single unit.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        const int cost = gsm ? GsmAlphabet::septetsOf(text.at(unitStart)) : int(i - unitStart + 1);
        // A unit that no longer fits moves whole to the next part. With 152 of 153 septets used,
        // an escaped character of cost 2 closes the part at 152.
        if (used + cost > perPart) {
            parts << text.mid(start, unitStart - start);
            start = unitStart;
            used = 0;
        }
        used += cost;
    }
    // Adds the last part, and gives an empty text one empty part rather than none.
    if (start < text.size() || parts.isEmpty())
        parts << text.mid(start);
    return parts;
}

QByteArray ucs2Bytes(const QString &text)
{
    QByteArray out;
    out.reserve(text.size() * 2);
    for (QChar c : text) {
        out += char(c.unicode() >> 8);
        out += char(c.unicode() & 0xFF);
    }
    return out;
}

} // namespace

SubmitText splitForSubmit(const QString &text, bool allowLong)
{
    SubmitText out;
    out.gsm = GsmAlphabet::canEncode(text);
    const int singleLimit = out.gsm ? kSingleSeptets : kSingleUcs2;
    // Measured in what the PDU counts: septets for GSM, where an escaped character takes two, or
    // UTF-16 units.
    const int length = out.gsm ? GsmAlphabet::septetLength(text) : int(text.size());
    if (length <= singleLimit) {
        out.parts << text;
    } else if (!allowLong) {
        TelvraxErrors::raise(TelvraxErrors::TextTooLong,
                             QStringLiteral("%1 of %2 %3")
                                 .arg(length)
                                 .arg(singleLimit)
                                 .arg(out.gsm ? "characters" : "UCS2 characters"));
    } else {
        // Parts are shorter than a single message because each carries the header: 161 plain GSM
        // characters become 153 + 8.
        out.parts = splitText(text, out.gsm, out.gsm ? kPartSeptets : kPartUcs2);
        // The number of parts travels in one octet of the header.
        if (out.parts.size() > kMaxParts)
            TelvraxErrors::raise(TelvraxErrors::TextTooLong,
                                 QStringLiteral("%1 parts over 255").arg(out.parts.size()));
    }
    return out;
}

DialledNumber parseNumber(const QString &number, const char *what)
{
    return parseNumberImpl(number, what);
}

quint8 dataCoding(bool gsm, bool flash)
{
    // Flash sets bit 4 and leaves the class bits 0, so UCS2 flash is 0x18; readCoding takes it
    // apart again.
    return quint8((gsm ? 0x00 : 0x08) | (flash ? 0x10 : 0x00)); // class 0 for flash
}

void readConcatenation(DecodedSms &sms)
{
    readConcatenationImpl(sms);
}

QList<EncodedPdu> encodeSubmit(const SubmitRequest &request)
{
    // Everything that can be refused about the numbers and the length is checked before the first
    // PDU is built.
    const QByteArray smsc = encodeSmsc(request.smsc);
    const Address destination = parseNumberImpl(request.destination, "destination");
    const SubmitText split = splitForSubmit(request.text, request.allowLong);
    const bool gsm = split.gsm;
    const QStringList &parts = split.parts;

    const bool concatenated = parts.size() > 1;
    // Starts as 0x11; a status report makes it 0x31, a header 0x51, both 0x71.
    quint8 first = 0x01 | 0x10; // SMS-SUBMIT, relative validity period
    if (request.statusReport)
        first |= 0x20;
    if (concatenated)
        first |= 0x40;
    const quint8 dcs = dataCoding(gsm, request.flash);

    // The fields from the destination to the validity are the same for each part, so they are
    // built once. The length here is in digits.
    QByteArray header;
    header += char(destination.digits.size());
    header += char(typeOf(destination));
    header += encodeBcd(destination.digits);
    header += char(0x00); // TP-PID
    header += char(dcs);
    header += char(kRelativeValidity24h);

    QList<EncodedPdu> out;
    for (int i = 0; i < parts.size(); ++i) {
        QByteArray tpdu;
        tpdu += char(first);
        tpdu += char(0x00); // TP-MR: the modem sets it
        tpdu += header;
        QByteArray udh;
        if (concatenated) {
            // The length 5, element 00 and its length 3; the reference, total and part number
            // follow. The reference is the same in all parts, which is how a receiver joins them.
            udh = QByteArray::fromHex("050003");
            udh += char(request.concatReference);
            udh += char(parts.size());
            udh += char(i + 1);
        }
        if (gsm) {
            const QByteArray septets = GsmAlphabet::toSeptets(parts.at(i));
            // For the 6-octet header this gives 7 septets and 49 - 48 = 1 fill bit; without a
            // header both are 0.
            const int headerSeptets = (int(udh.size()) * 8 + 6) / 7;
            const int fill = headerSeptets * 7 - int(udh.size()) * 8;
            // The header counts in septets here: 7 + 153 = 160 for a full part. In UCS2 it counts
            // in octets, 6 + 134 = 140.
            tpdu += char(headerSeptets + septets.size());
            tpdu += udh;
            tpdu += GsmAlphabet::pack(septets, fill);
        } else {
            const QByteArray text = ucs2Bytes(parts.at(i));
            tpdu += char(udh.size() + text.size());
            tpdu += udh;
            tpdu += text;
        }
        // The hex includes the SMSC part but the length does not, as AT+CMGS expects.
        out << EncodedPdu{(smsc + tpdu).toHex().toUpper(), int(tpdu.size())};
    }
    return out;
}

DecodedSms decode(const QByteArray &hex, bool withSmsc)
{
    Reader reader(hexToBytes(hex));
    DecodedSms sms;
    if (withSmsc)
        sms.smsc = readSmsc(reader);
    const quint8 first = reader.octet("first octet");
    // The low two bits are the message type; the other bits are passed on for the decoders to
    // test.
    switch (first & 0x03) {
    case 0x00:
        decodeDeliver(reader, first, sms);
        break;
    case 0x01:
        decodeSubmit(reader, first, sms);
        break;
    case 0x02:
        decodeStatusReport(reader, first, sms);
        break;
    default:
        badPdu(QStringLiteral("TP-MTI"), QStringLiteral("reserved message type"));
    }
    return sms;
}

DecodedSms decodeWithLength(const QByteArray &hex, int tpduLength)
{
    if (tpduLength < 0)
        return decode(hex, true);
    // With 26 octets and 18 announced, the 8 in excess are read as the SMSC part; with equal
    // counts decoding starts at the first octet of the TPDU.
    const int octets = int(hex.trimmed().size() / 2);
    if (octets < tpduLength)
        badPdu(QStringLiteral("PDU"),
               QStringLiteral("%1 octets, the modem announced %2").arg(octets).arg(tpduLength));
    return decode(hex, octets > tpduLength);
}

DecodedSms decodeUserData(quint8 dcs, bool hasHeader, int udl, const QByteArray &ud)
{
    DecodedSms sms;
    const Coding coding = readCoding(dcs);
    sms.alphabet = coding.alphabet;
    sms.messageClass = coding.messageClass;
    // The length is put back as one octet, so it must fit one. The stricter limits of 160 septets
    // or 140 octets follow in readUserData.
    if (udl < 0 || udl > 255)
        badPdu(QStringLiteral("TP-UDL"), QStringLiteral("%1 out of range").arg(udl));
    // Rebuilds the layout readUserData expects, length first, so the same code serves both paths.
    // Too few octets in ud fail as TP-UD.
    Reader reader(char(udl) + ud);
    readUserData(reader, sms, hasHeader);
    return sms;
}

int alphabetOf(quint8 dcs)
{
    return readCoding(dcs).alphabet;
}

int messageClassOf(quint8 dcs)
{
    return readCoding(dcs).messageClass;
}

int deliveryStatus(quint8 tpStatus)
{
    // TS 23.040 9.2.3.15
    if (tpStatus <= 0x1F)
        return 0; // delivered (or forwarded / replaced)
    if (tpStatus <= 0x3F)
        return 1; // temporary error, the service centre keeps trying
    if (tpStatus == 0x46)
        return 2; // validity period expired
    if (tpStatus == 0x47 || tpStatus == 0x48)
        return 3; // deleted by the sender or the service centre
    return 4;     // permanent errors, given-up temporary errors, reserved values
}

int partsNeeded(const QString &text, bool allowLong)
{
    const bool gsm = GsmAlphabet::canEncode(text);
    const int length = gsm ? GsmAlphabet::septetLength(text) : int(text.size());
    // Uses the limits and the splitter of splitForSubmit so that the counts agree, but raises
    // nothing: 161 GSM characters give 2, or 1 when long texts are not allowed.
    if (length <= (gsm ? kSingleSeptets : kSingleUcs2) || !allowLong)
        return 1;
    return int(splitText(text, gsm, gsm ? kPartSeptets : kPartUcs2).size());
}

QDateTime toLocal(const QDateTime &stamp)
{
    // An invalid stamp, as readTimestamp gives for a bad date, is returned unchanged.
    return stamp.isValid() ? stamp.toLocalTime() : stamp;
}

} // namespace SmsPdu
