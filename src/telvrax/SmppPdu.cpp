/*
 * Turns SMPP 3.4 PDUs into structures and back, and translates the gateway's states, statuses and
 * receipts into the program's own terms. takeFrame cuts one frame off the receive buffer, and its
 * body goes to the decode function that fits the command; the encode functions build bodies that
 * encodeFrame puts a header on. Body fields carry no tags until the optional parameters, so each
 * encoder and decoder must keep to the order of the standard. A body that ends early or breaks a
 * limit raises InvalidPdu through bad(), while takeFrame and the receipt functions report trouble
 * in their return values. Nothing is remembered between calls.
 */
#include "SmppPdu.h"

#include "GsmAlphabet.h"
#include "SmsPdu.h"
#include "TelvraxErrors.h"

#include <QtEndian>

#include <utility>

namespace Smpp {

namespace {

// C-Octet String limits of SMPP 3.4 chapter 4, terminating NUL included.
constexpr int kSystemId = 16;
// With the NUL counted in, the usable length is one less: 8 octets of password pass, 9 do not.
constexpr int kPassword = 9;
constexpr int kSystemType = 13;
constexpr int kAddressRange = 41;
constexpr int kServiceType = 6;
constexpr int kAddress = 21;
constexpr int kTime = 17;
constexpr int kMessageId = 65;

// Does not return, so the callers use it as a plain guard and go on without an else.
[[noreturn]] void bad(const char *field, const QString &what)
{
    TelvraxErrors::raise(TelvraxErrors::InvalidPdu,
                         QStringLiteral("SMPP %1: %2").arg(QString::fromLatin1(field), what));
}

// A cursor over one PDU body. Each read checks what is left through need() before it touches an
// octet or moves on, so a body cut short raises instead of reading past its end.
class Reader
{
public:
    explicit Reader(const QByteArray &bytes) : m_bytes(bytes) {}

    int remaining() const { return int(m_bytes.size()) - m_position; }
    bool atEnd() const { return remaining() <= 0; }

    quint8 u8(const char *field)
    {
        need(1, field);
        return quint8(m_bytes.at(m_position++));
    }

    quint16 u16(const char *field)
    {
        need(2, field);
        // After C strings of varying length the position may be odd; qFromBigEndian reads from a
        // raw pointer and needs no alignment.
        const auto value = qFromBigEndian<quint16>(m_bytes.constData() + m_position);
        m_position += 2;
        return value;
    }

    // A count of 0 is valid and gives an empty array, as for an sm_length of 0 or a TLV without a
    // value.
    QByteArray octets(int count, const char *field)
    {
        need(count, field);
        const QByteArray out = m_bytes.mid(m_position, count);
        m_position += count;
        return out;
    }

    // A NUL-terminated string of at most limit octets with its NUL.
    QByteArray cstring(int limit, const char *field)
    {
        // The window in which the NUL must lie. With limit 9 and 20 octets left it is 9 octets, so
        // the text may have 8 at most.
        const int span = qMin(remaining(), limit);
        const qsizetype end = span > 0 ? m_bytes.indexOf('\0', m_position) : -1;
        // indexOf searches to the end of the body, so a NUL found beyond the window belongs to a
        // later field and must not end this one.
        if (end < 0 || end >= m_position + span) {
            // Fewer octets left than the limit means the body was cut short; otherwise the string
            // itself is too long.
            if (remaining() < limit)
                bad(field, QStringLiteral("not terminated before the end of the PDU"));
            bad(field, QStringLiteral("longer than %1 octets").arg(limit - 1));
        }
        const QByteArray out = m_bytes.mid(m_position, end - m_position);
        // Steps over the NUL too, which is not part of the result; without the + 1 the next field
        // would start on it.
        m_position = int(end) + 1;
        return out;
    }

private:
    void need(int count, const char *field) const
    {
        if (remaining() < count)
            bad(field, QStringLiteral("needs %1 octet(s), %2 left").arg(count).arg(qMax(remaining(), 0)));
    }

    // A reference, not a copy: the array must outlive the reader, so never construct one from a
    // temporary.
    const QByteArray &m_bytes;
    int m_position = 0;
};

void putU8(QByteArray &out, quint8 value)
{
    out += char(value);
}

void putU16(QByteArray &out, quint16 value)
{
    out += char(value >> 8);
    out += char(value & 0xFF);
}

// High octet first, as SMPP wants it: the shifts run 24, 16, 8, 0, so 0x00000004 leaves as 00 00
// 00 04.
void putU32(QByteArray &out, quint32 value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += char((value >> shift) & 0xFF);
}

// Refuses a value that does not fit rather than cutting it: a shortened address would be a
// different address. An empty value becomes a single NUL, which is how an unused field is sent.
void putCString(QByteArray &out, const QByteArray &value, int limit, const char *field)
{
    if (value.size() >= limit)
        bad(field, QStringLiteral("longer than %1 octets").arg(limit - 1));
    // The receiver would end the string at an inner NUL and take the rest for the next fields.
    if (value.contains('\0'))
        bad(field, QStringLiteral("holds a NUL octet"));
    out += value;
    out += '\0';
}

// Reads to the end of the body, so it must be the last read. One to three stray octets at the end
// raise, as they cannot hold a tag and a length. Unknown and repeated tags are kept in the order
// they came.
QList<Tlv> readTlvs(Reader &reader)
{
    QList<Tlv> tlvs;
    while (!reader.atEnd()) {
        Tlv tlv;
        tlv.tag = reader.u16("TLV tag");
        const int length = reader.u16("TLV length");
        tlv.value = reader.octets(length, "TLV value");
        tlvs << tlv;
    }
    return tlvs;
}

void putTlvs(QByteArray &out, const QList<Tlv> &tlvs)
{
    for (const Tlv &tlv : tlvs) {
        // The length field has 16 bits: without this check 65536 octets would be announced as 0.
        if (tlv.value.size() > 0xFFFF)
            bad("TLV value", QStringLiteral("%1 octets over 65535").arg(tlv.value.size()));
        putU16(out, tlv.tag);
        putU16(out, quint16(tlv.value.size()));
        out += tlv.value;
    }
}

// "YYMMDDhhmm" or "YYMMDDhhmmss", the receipt's dates, as local time.
QDateTime receiptDate(const QByteArray &digits)
{
    if (digits.size() != 10 && digits.size() != 12)
        return {};
    // Must come before two(), which subtracts '0' and would make nonsense numbers of other
    // characters.
    for (char c : digits) {
        if (c < '0' || c > '9')
            return {};
    }
    const auto two = [&](int at) { return (digits.at(at) - '0') * 10 + (digits.at(at + 1) - '0'); };
    // Two-digit years mean 2000 to 2099: "2503141530" is 14 March 2025, 15:30:00.
    const QDate date(2000 + two(0), two(2), two(4));
    const QTime time(two(6), two(8), digits.size() == 12 ? two(10) : 0);
    // Ten zeros end here, as month 0 is no date; the caller gets an invalid QDateTime.
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time);
}

// Writes minutes only, so seconds are lost on the way. An invalid date becomes ten zeros, which
// receiptDate reads back as invalid.
QByteArray receiptDateText(const QDateTime &date)
{
    return date.isValid() ? date.toString(QStringLiteral("yyMMddHHmm")).toLatin1() : QByteArray("0000000000");
}

// A row of the name tables below. The names are string literals, so a pointer handed out by nameOf
// stays valid.
struct Named
{
    quint32 value;
    const char *name;
};

constexpr Named kCommands[] = {
    {GenericNack, "generic_nack"},
    {BindReceiver, "bind_receiver"},
    {BindReceiverResp, "bind_receiver_resp"},
    {BindTransmitter, "bind_transmitter"},
    {BindTransmitterResp, "bind_transmitter_resp"},
    {QuerySm, "query_sm"},
    {SubmitSm, "submit_sm"},
    {SubmitSmResp, "submit_sm_resp"},
    {DeliverSm, "deliver_sm"},
    {DeliverSmResp, "deliver_sm_resp"},
    {Unbind, "unbind"},
    {UnbindResp, "unbind_resp"},
    {BindTransceiver, "bind_transceiver"},
    {BindTransceiverResp, "bind_transceiver_resp"},
    {Outbind, "outbind"},
    {EnquireLink, "enquire_link"},
    {EnquireLinkResp, "enquire_link_resp"},
    {AlertNotification, "alert_notification"},
    {DataSm, "data_sm"},
    {DataSmResp, "data_sm_resp"},
};

// SMPP 3.4 table 5-2.
constexpr Named kStatuses[] = {
    {0x00, "ESME_ROK"},
    {0x01, "ESME_RINVMSGLEN"},
    {0x02, "ESME_RINVCMDLEN"},
    {0x03, "ESME_RINVCMDID"},
    {0x04, "ESME_RINVBNDSTS"},
    {0x05, "ESME_RALYBND"},
    {0x06, "ESME_RINVPRTFLG"},
    {0x07, "ESME_RINVREGDLVFLG"},
    {0x08, "ESME_RSYSERR"},
    {0x0A, "ESME_RINVSRCADR"},
    {0x0B, "ESME_RINVDSTADR"},
    {0x0C, "ESME_RINVMSGID"},
    {0x0D, "ESME_RBINDFAIL"},
    {0x0E, "ESME_RINVPASWD"},
    {0x0F, "ESME_RINVSYSID"},
    {0x11, "ESME_RCANCELFAIL"},
    {0x13, "ESME_RREPLACEFAIL"},
    {0x14, "ESME_RMSGQFUL"},
    {0x15, "ESME_RINVSERTYP"},
    {0x33, "ESME_RINVNUMDESTS"},
    {0x34, "ESME_RINVDLNAME"},
    {0x40, "ESME_RINVDESTFLAG"},
    {0x42, "ESME_RINVSUBREP"},
    {0x43, "ESME_RINVESMCLASS"},
    {0x44, "ESME_RCNTSUBDL"},
    {0x45, "ESME_RSUBMITFAIL"},
    {0x48, "ESME_RINVSRCTON"},
    {0x49, "ESME_RINVSRCNPI"},
    {0x50, "ESME_RINVDSTTON"},
    {0x51, "ESME_RINVDSTNPI"},
    {0x53, "ESME_RINVSYSTYP"},
    {0x54, "ESME_RINVREPFLAG"},
    {0x55, "ESME_RINVNUMMSGS"},
    {0x58, "ESME_RTHROTTLED"},
    {0x61, "ESME_RINVSCHED"},
    {0x62, "ESME_RINVEXPIRY"},
    {0x63, "ESME_RINVDFTMSGID"},
    {0x64, "ESME_RX_T_APPN"},
    {0x65, "ESME_RX_P_APPN"},
    {0x66, "ESME_RX_R_APPN"},
    {0x67, "ESME_RQUERYFAIL"},
    {0xC0, "ESME_RINVOPTPARSTREAM"},
    {0xC1, "ESME_ROPTPARNOTALLWD"},
    {0xC2, "ESME_RINVPARLEN"},
    {0xC3, "ESME_RMISSINGOPTPARAM"},
    {0xC4, "ESME_RINVOPTPARAMVAL"},
    {0xFE, "ESME_RDELIVERYFAILURE"},
    {0xFF, "ESME_RUNKNOWNERR"},
};

// Joins big-endian pairs: 04 1F becomes U+041F. Surrogate pairs need no extra care because QString
// holds UTF-16 units as well.
QString fromUcs2(const QByteArray &bytes)
{
    QString out;
    out.reserve(bytes.size() / 2 + 1);
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        out += QChar(char16_t((uchar(bytes.at(i)) << 8) | uchar(bytes.at(i + 1))));
    // A lone last octet cannot form a character; the replacement character shows that something
    // was lost.
    if (bytes.size() % 2)
        out += QChar(QChar::ReplacementCharacter);
    return out;
}

// What data_coding says of a received text. 0 is the gateway's default
// alphabet, which for GSM gateways is the GSM one, one septet per octet (what
// this backend sends too); octets above 0x7F cannot be septets, so such a
// text is read as Latin-1. 1 IA5 and 3 Latin-1 are SMPP's own; 2 and 4 are
// octets; 8 UCS2. Values from 0x10 on follow TP-DCS (TS 23.038), as on a
// modem; the other national codings cannot be shown and stay octets.
void decodeText(quint8 dataCoding, const QByteArray &payload, DecodedSms &sms)
{
    // The starting value is what codings without a branch below keep, such as 2, 4 and 0x40 to
    // 0xDF: their octets go to sms.data untouched.
    int alphabet = DecodedSms::EightBit;
    bool latin1 = false;
    if (dataCoding == 0x00) {
        alphabet = DecodedSms::Gsm7;
    } else if (dataCoding == 0x01 || dataCoding == 0x03) {
        alphabet = DecodedSms::Gsm7;
        latin1 = true;
    } else if (dataCoding == 0x08) {
        alphabet = DecodedSms::Ucs2;
    } else if (dataCoding >= 0x10 && dataCoding <= 0x3F) {
        // Bits 2 and 3 choose the alphabet, unless bit 5 marks the text as compressed. 0x18 gives
        // bits = 2, hence UCS2, and has bit 4 set, hence message class 0.
        const int bits = (dataCoding >> 2) & 0x03;
        alphabet = (dataCoding & 0x20) ? DecodedSms::EightBit // compressed
                   : bits == 1         ? DecodedSms::EightBit
                   : bits == 2         ? DecodedSms::Ucs2
                                       : DecodedSms::Gsm7;
        // Only bit 4 gives the two low bits a meaning; without it messageClass is left as it was.
        if (dataCoding & 0x10)
            sms.messageClass = dataCoding & 0x03;
    } else if (dataCoding >= 0xF0) {
        // This group always carries a class, and bit 2 alone chooses the alphabet: 0xF5 is 8-bit
        // data of class 1. It has to be tested before the 0xE0 branch, whose condition would take
        // these values too.
        alphabet = (dataCoding & 0x04) ? DecodedSms::EightBit : DecodedSms::Gsm7;
        sms.messageClass = dataCoding & 0x03;
    } else if (dataCoding >= 0xE0) {
        alphabet = DecodedSms::Ucs2;
    }
    sms.alphabet = alphabet;
    if (alphabet == DecodedSms::Ucs2) {
        sms.text = fromUcs2(payload);
    } else if (alphabet == DecodedSms::EightBit) {
        sms.data = payload;
    } else {
        // One octet of 0x80 or more turns the whole text to Latin-1, not just that character: 41
        // E9 reads as "Aé". Codings 1 and 3 skip the test, since the same octet can mean another
        // character in the GSM alphabet.
        const bool septets =
            !latin1 && std::all_of(payload.cbegin(), payload.cend(), [](char c) { return uchar(c) < 0x80; });
        sms.text = septets ? GsmAlphabet::fromSeptets(payload) : QString::fromLatin1(payload);
    }
}

// Type of number 1 is international, where the plus sign is implied: "4912345" becomes "+4912345",
// and an address that already has the sign is not given a second one. Other types, such as
// alphanumeric senders, pass unchanged.
QString addressTextImpl(quint8 ton, const QByteArray &address)
{
    const QString text = QString::fromLatin1(address);
    if (ton == 1 && !text.isEmpty() && !text.startsWith(u'+'))
        return u'+' + text;
    return text;
}

// N is deduced from the table, so rows can be added without a count to maintain. Returns null for
// a value not listed, which the callers must test for.
template <std::size_t N> const char *nameOf(const Named (&table)[N], quint32 value)
{
    for (const Named &entry : table) {
        if (entry.value == value)
            return entry.name;
    }
    return nullptr;
}

} // namespace

// Takes at most one frame. The buffer may hold several, so call again until the result is not
// Take::Frame. On Incomplete and Invalid both buffer and frame are left as they were.
Take takeFrame(QByteArray &buffer, Frame &frame, QString *problem)
{
    if (buffer.size() < 4)
        return Take::Incomplete;
    const auto length = qFromBigEndian<quint32>(buffer.constData());
    // Checked before waiting for the rest: an absurd length would otherwise keep the caller
    // waiting for octets that never come. After Invalid there is no way to find the next PDU,
    // because command_length is the only thing that separates them.
    if (length < quint32(HeaderLength) || length > quint32(MaxPduLength)) {
        if (problem)
            *problem = QStringLiteral("command_length %1 outside %2..%3")
                           .arg(length)
                           .arg(HeaderLength)
                           .arg(MaxPduLength);
        return Take::Invalid;
    }
    if (buffer.size() < qsizetype(length))
        return Take::Incomplete;
    frame.commandId = qFromBigEndian<quint32>(buffer.constData() + 4);
    frame.status = qFromBigEndian<quint32>(buffer.constData() + 8);
    frame.sequence = qFromBigEndian<quint32>(buffer.constData() + 12);
    // command_length counts the 16 header octets, so a length of 21 leaves a body of 5 and a
    // length of 16 an empty one. mid() copies, which is why the octets can be removed from the
    // buffer afterwards.
    frame.body = buffer.mid(HeaderLength, length - HeaderLength);
    buffer.remove(0, length);
    return Take::Frame;
}

// Works out command_length from the body, header included, so callers never set it: a frame
// without a body starts with 00 00 00 10.
QByteArray encodeFrame(const Frame &frame)
{
    QByteArray out;
    out.reserve(HeaderLength + frame.body.size());
    putU32(out, quint32(HeaderLength + frame.body.size()));
    putU32(out, frame.commandId);
    putU32(out, frame.status);
    putU32(out, frame.sequence);
    out += frame.body;
    return out;
}

// Gives the first entry with this tag, or null. The pointer leads into tlvs, so it lasts only
// while the message lives and its list is not changed.
const Tlv *ShortMessage::tlv(quint16 tag) const
{
    for (const Tlv &entry : tlvs) {
        if (entry.tag == tag)
            return &entry;
    }
    return nullptr;
}

// The text may travel in either of two places. short_message wins when it holds anything; the
// message_payload parameter counts only when it is empty. Receipts and received texts are both
// read through here.
QByteArray ShortMessage::content() const
{
    if (!shortMessage.isEmpty())
        return shortMessage;
    const Tlv *payload = tlv(TagMessagePayload);
    return payload ? payload->value : QByteArray();
}

// The three bind commands share this body. Which one is meant stands in the frame's command id, so
// bind.commandId is not written here.
QByteArray encodeBind(const Bind &bind)
{
    QByteArray out;
    putCString(out, bind.systemId, kSystemId, "system_id");
    // The password's own text never goes into an error: only its length.
    if (bind.password.size() >= kPassword)
        bad("password", QStringLiteral("longer than %1 octets").arg(kPassword - 1));
    putCString(out, bind.password, kPassword, "password");
    putCString(out, bind.systemType, kSystemType, "system_type");
    putU8(out, bind.interfaceVersion);
    putU8(out, bind.addrTon);
    putU8(out, bind.addrNpi);
    putCString(out, bind.addressRange, kAddressRange, "address_range");
    return out;
}

// The body does not say which kind of bind it is, so the caller passes the command id from the
// frame.
Bind decodeBind(const QByteArray &body, quint32 commandId)
{
    Reader reader(body);
    Bind bind;
    bind.commandId = commandId;
    bind.systemId = reader.cstring(kSystemId, "system_id");
    bind.password = reader.cstring(kPassword, "password");
    bind.systemType = reader.cstring(kSystemType, "system_type");
    bind.interfaceVersion = reader.u8("interface_version");
    bind.addrTon = reader.u8("addr_ton");
    bind.addrNpi = reader.u8("addr_npi");
    bind.addressRange = reader.cstring(kAddressRange, "address_range");
    return bind;
}

QByteArray encodeBindResp(const BindResp &resp)
{
    QByteArray out;
    putCString(out, resp.systemId, kSystemId, "system_id");
    // A negative version means none was given, and the parameter is then left out instead of sent
    // as 0.
    if (resp.scInterfaceVersion >= 0)
        putTlvs(out, {Tlv{TagScInterfaceVersion, QByteArray(1, char(resp.scInterfaceVersion))}});
    return out;
}

BindResp decodeBindResp(const QByteArray &body)
{
    BindResp resp;
    // A refused bind may be answered with the header alone; that gives a default BindResp, not an
    // error.
    if (body.isEmpty())
        return resp;
    Reader reader(body);
    resp.systemId = reader.cstring(kSystemId, "system_id");
    for (const Tlv &tlv : readTlvs(reader)) {
        // The first well-formed parameter counts and later ones are ignored. The cast to quint8
        // keeps a version of 0x80 or more from turning negative, which would read as "not given".
        if (tlv.tag == TagScInterfaceVersion && tlv.value.size() == 1 && resp.scInterfaceVersion < 0)
            resp.scInterfaceVersion = quint8(tlv.value.at(0));
    }
    return resp;
}

// Writes the fields in the order decodeShortMessage reads them; a change to one needs the same
// change in the other. A text over the limit is refused before anything is built, and can go in a
// message_payload parameter instead.
QByteArray encodeShortMessage(const ShortMessage &message)
{
    if (message.shortMessage.size() > MaxShortMessage)
        bad("short_message",
            QStringLiteral("%1 octets over %2").arg(message.shortMessage.size()).arg(MaxShortMessage));
    QByteArray out;
    out.reserve(64 + message.shortMessage.size());
    putCString(out, message.serviceType, kServiceType, "service_type");
    putU8(out, message.sourceTon);
    putU8(out, message.sourceNpi);
    putCString(out, message.source, kAddress, "source_addr");
    putU8(out, message.destTon);
    putU8(out, message.destNpi);
    putCString(out, message.destination, kAddress, "destination_addr");
    putU8(out, message.esmClass);
    putU8(out, message.protocolId);
    putU8(out, message.priority);
    putCString(out, message.scheduleDeliveryTime, kTime, "schedule_delivery_time");
    putCString(out, message.validityPeriod, kTime, "validity_period");
    putU8(out, message.registeredDelivery);
    putU8(out, message.replaceIfPresent);
    putU8(out, message.dataCoding);
    putU8(out, message.smDefaultMsgId);
    // sm_length is a single octet, so the check on MaxShortMessage above is what keeps this cast
    // from dropping bits.
    putU8(out, quint8(message.shortMessage.size()));
    out += message.shortMessage;
    putTlvs(out, message.tlvs);
    return out;
}

// The reads below are the format itself: swapping two of them shifts every later field. The first
// field that does not fit raises, so no half-filled message is returned.
ShortMessage decodeShortMessage(const QByteArray &body)
{
    Reader reader(body);
    ShortMessage message;
    message.serviceType = reader.cstring(kServiceType, "service_type");
    message.sourceTon = reader.u8("source_addr_ton");
    message.sourceNpi = reader.u8("source_addr_npi");
    message.source = reader.cstring(kAddress, "source_addr");
    message.destTon = reader.u8("dest_addr_ton");
    message.destNpi = reader.u8("dest_addr_npi");
    message.destination = reader.cstring(kAddress, "destination_addr");
    message.esmClass = reader.u8("esm_class");
    message.protocolId = reader.u8("protocol_id");
    message.priority = reader.u8("priority_flag");
    message.scheduleDeliveryTime = reader.cstring(kTime, "schedule_delivery_time");
    message.validityPeriod = reader.cstring(kTime, "validity_period");
    message.registeredDelivery = reader.u8("registered_delivery");
    message.replaceIfPresent = reader.u8("replace_if_present_flag");
    message.dataCoding = reader.u8("data_coding");
    message.smDefaultMsgId = reader.u8("sm_default_msg_id");
    const int length = reader.u8("sm_length");
    if (length > MaxShortMessage)
        bad("sm_length", QStringLiteral("%1 over %2").arg(length).arg(MaxShortMessage));
    message.shortMessage = reader.octets(length, "short_message");
    // Whatever follows the text is taken as optional parameters, so this read has to stay last.
    message.tlvs = readTlvs(reader);
    return message;
}

QByteArray encodeMessageId(const QByteArray &messageId)
{
    QByteArray out;
    putCString(out, messageId, kMessageId, "message_id");
    return out;
}

// An absent body and an empty id both give an empty array. Octets after the NUL are ignored.
QByteArray decodeMessageId(const QByteArray &body)
{
    // An error answer may leave the body out altogether.
    if (body.isEmpty())
        return {};
    Reader reader(body);
    return reader.cstring(kMessageId, "message_id");
}

// Reads the customary receipt text, as in "id:7F3 submit date:2503141530 done date:2503141531
// stat:DELIVRD err:000 text:". Without both an id and a state it is taken for an ordinary text and
// gives std::nullopt.
std::optional<ReceiptText> parseReceiptText(const QByteArray &text)
{
    // Keys may be spelt in any case; values run to the next blank, except
    // that "text:" takes the rest (and is not needed here).
    const QByteArray lower = text.toLower();
    // Finds the key in the lower-case copy but cuts the value from the original, so an id keeps
    // its case. The offsets agree because QByteArray::toLower changes ASCII letters only and never
    // the length.
    const auto value = [&](const QByteArray &key) -> std::optional<QByteArray> {
        qsizetype at = 0;
        while ((at = lower.indexOf(key, at)) >= 0) {
            // A key starts the text or follows a blank ("submit date:" holds one).
            if (at == 0 || lower.at(at - 1) == ' ')
                break;
            // Goes on after a match inside another word: in "grid:5 id:9" the hit at 2 follows an
            // "r" and is passed over, and the one at 7 counts.
            at += key.size();
        }
        if (at < 0)
            return std::nullopt;
        // A key with nothing behind it, as in "err: text:", yields an empty value, whereas a
        // missing key yields std::nullopt.
        const qsizetype start = at + key.size();
        qsizetype end = text.indexOf(' ', start);
        if (end < 0)
            end = text.size();
        return text.mid(start, end - start);
    };
    const std::optional<QByteArray> id = value("id:");
    const std::optional<QByteArray> state = value("stat:");
    if (!id || !state)
        return std::nullopt;
    ReceiptText receipt;
    receipt.messageId = *id;
    receipt.state = state->toUpper();
    // A missing date becomes an empty array, which receiptDate turns into an invalid date, so
    // receipts without dates still count.
    receipt.submitDate = receiptDate(value("submit date:").value_or(QByteArray()));
    receipt.doneDate = receiptDate(value("done date:").value_or(QByteArray()));
    receipt.error = value("err:").value_or(QByteArray());
    return receipt;
}

// Writes what parseReceiptText reads. The state is compared as it stands, so only upper-case
// "DELIVRD" gives dlvrd:001. The message's own text is left out after "text:".
QByteArray formatReceiptText(const ReceiptText &receipt)
{
    const bool delivered = receipt.state == "DELIVRD";
    return "id:" + receipt.messageId + " sub:001 dlvrd:" + QByteArray(delivered ? "001" : "000") +
           " submit date:" + receiptDateText(receipt.submitDate) +
           " done date:" + receiptDateText(receipt.doneDate) + " stat:" + receipt.state +
           " err:" + (receipt.error.isEmpty() ? QByteArray("000") : receipt.error) + " text:";
}

// Delivery status codes: 0 delivered, 2 expired, 3 deleted, 4 undeliverable or rejected, 1 still
// open. A word not listed falls to 1, so a gateway's own wording is never taken for a final
// outcome.
int deliveryStatusOfState(const QByteArray &state)
{
    const QByteArray word = state.toUpper();
    if (word == "DELIVRD")
        return 0;
    if (word == "EXPIRED")
        return 2;
    if (word == "DELETED")
        return 3;
    if (word == "UNDELIV" || word == "REJECTD")
        return 4;
    return 1; // ENROUTE, ACCEPTD, UNKNOWN: no final word yet
}

// Goes by way of the word so that the parameter and the receipt text cannot disagree on a state:
// StateExpired becomes "EXPIRED" and then 2.
int deliveryStatusOfMessageState(quint8 state)
{
    return deliveryStatusOfState(stateWord(state));
}

QByteArray stateWord(quint8 messageState)
{
    switch (messageState) {
    case StateEnroute:
        return "ENROUTE";
    case StateDelivered:
        return "DELIVRD";
    case StateExpired:
        return "EXPIRED";
    case StateDeleted:
        return "DELETED";
    case StateUndeliverable:
        return "UNDELIV";
    case StateAccepted:
        return "ACCEPTD";
    case StateRejected:
        return "REJECTD";
    default:
        return "UNKNOWN";
    }
}

// Gathers a receipt from the optional parameters and the text, whichever the gateway filled.
// Parameters win and the text fills the gaps: a message_state of StateExpired beside
// "stat:DELIVRD" gives 2. Returns std::nullopt when no id or no status can be found.
std::optional<Receipt> readReceipt(const ShortMessage &message)
{
    Receipt receipt;
    // -1 stands for "not known yet"; 0 cannot, since it means delivered.
    int status = -1;
    if (const Tlv *tlv = message.tlv(TagReceiptedMessageId)) {
        receipt.messageId = tlv->value;
        // The parameter may carry its terminating NUL, and with it the id would not equal the one
        // decodeMessageId returned for the same message.
        const qsizetype nul = receipt.messageId.indexOf('\0');
        if (nul >= 0)
            receipt.messageId.truncate(nul);
    }
    // A state of any length but one octet is ignored, which leaves the decision to the text.
    if (const Tlv *tlv = message.tlv(TagMessageState); tlv && tlv->value.size() == 1)
        status = deliveryStatusOfMessageState(quint8(tlv->value.at(0)));
    const std::optional<ReceiptText> text = parseReceiptText(message.content());
    if (text) {
        if (receipt.messageId.isEmpty())
            receipt.messageId = text->messageId;
        if (status < 0)
            status = deliveryStatusOfState(text->state);
        receipt.submitDate = text->submitDate;
        receipt.doneDate = text->doneDate;
    }
    // Reached only when neither source named a state; such a notification still needs an id to be
    // returned below.
    if (status < 0 && (message.esmClass & EsmReceiptMask) == 0x20)
        status = 1; // an intermediate notification: not final yet
    if (receipt.messageId.isEmpty() || status < 0)
        return std::nullopt;
    receipt.deliveryStatus = status;
    return receipt;
}

// Takes the user data header off first, then looks for the part numbers, and decodes the text
// last. The caller supplies the time because a deliver_sm has no field for when the message was
// sent.
DecodedSms decodeMobileOriginated(const ShortMessage &message, const QDateTime &now)
{
    DecodedSms sms;
    sms.type = DecodedSms::Deliver;
    sms.address = PhoneAddress{addressTextImpl(message.sourceTon, message.source)};
    sms.timestamp = now;
    QByteArray payload = message.content();
    if (message.esmClass & EsmUdhi) {
        if (payload.isEmpty())
            bad("short_message", QStringLiteral("no user data header"));
        // The first octet counts the header without itself. For 05 00 03 2A 02 01 it is 5: udh
        // gets the five octets after it and the text begins at index 6.
        const int length = uchar(payload.at(0));
        if (length + 1 > payload.size())
            bad("short_message", QStringLiteral("header of %1 octets over the message").arg(length));
        sms.udh = payload.mid(1, length);
        payload = payload.mid(length + 1);
        SmsPdu::readConcatenation(sms);
    }
    const Tlv *ref = message.tlv(TagSarMsgRefNum);
    const Tlv *total = message.tlv(TagSarTotalSegments);
    const Tlv *seq = message.tlv(TagSarSegmentSeqnum);
    // The parameters are a second choice, used only if the header gave no reference. All three
    // must be there in their exact sizes: reference 01 2A, total 03 and number 02 become 08 04 01
    // 2A 03 02.
    if (sms.concatRef < 0 && ref && total && seq && ref->value.size() == 2 && total->value.size() == 1 &&
        seq->value.size() == 1) {
        // The parts' numbers as optional parameters: the same header a
        // modem would hand on (IE 08, 16-bit reference).
        sms.udh = QByteArray::fromHex("0804") + ref->value + total->value + seq->value;
        SmsPdu::readConcatenation(sms);
    }
    // Must see the payload without its header, whose octets would otherwise appear as characters
    // in front of the text.
    decodeText(message.dataCoding, payload, sms);
    return sms;
}

QString addressText(quint8 ton, const QByteArray &address)
{
    return addressTextImpl(ton, address);
}

// An id not in the table is shown as eight hex digits, for instance "command 0x0000abcd".
QString commandName(quint32 commandId)
{
    const char *name = nameOf(kCommands, commandId);
    return name ? QString::fromLatin1(name)
                : QStringLiteral("command 0x%1").arg(commandId, 8, 16, QLatin1Char('0'));
}

QString statusText(quint32 status)
{
    // toUpper is meant for the digits but catches the prefix too, so that is put back: 0x0000000a
    // turns to 0X0000000A and then 0x0000000A.
    const QString number = QStringLiteral("0x%1")
                               .arg(status, 8, 16, QLatin1Char('0'))
                               .toUpper()
                               .replace(QLatin1String("0X"), QLatin1String("0x"));
    const char *name = nameOf(kStatuses, status);
    return name ? QStringLiteral("%1 (%2)").arg(QString::fromLatin1(name), number) : number;
}

// For failed answers only: a status of 0 would fall to the default and come out as
// MessageRejected, so test for success first.
int errorForSubmitStatus(quint32 status)
{
    using namespace TelvraxErrors;
    switch (status) {
    case RInvDstAdr:
    case RInvDstTon:
    case RInvDstNpi:
        return InvalidNumber;
    case RInvSrcAdr:
    case RInvSrcTon:
    case RInvSrcNpi:
        return GatewaySenderRefused;
    // The same three statuses as in isTemporaryStatus; keep both lists in step, or the error
    // reported and the choice to try again would differ.
    case RThrottled:
    case RMsgQFul:
    case RxTAppn:
        return GatewayBusy;
    case RInvPaswd:
    case RInvSysId:
        return GatewayLoginRefused;
    case RInvBndSts:
        return ConnectionLost; // the session is no longer bound: a new one is needed
    case RInvMsgLen:
    case RInvCmdLen:
    case RInvCmdId:
    case RInvEsmClass:
    case 0x07: // ESME_RINVREGDLVFLG
    case 0xC0:
    case 0xC1:
    case 0xC2:
    case 0xC3:
    case 0xC4:
        return InvalidMessageData;
    default:
        return MessageRejected; // ESME_RSUBMITFAIL, ESME_RSYSERR, vendor codes and the unknown
    }
}

// True when the same part may be accepted later without any change to it.
bool isTemporaryStatus(quint32 status)
{
    return status == RThrottled || status == RMsgQFul || status == RxTAppn;
}

// The three statuses that refuse what encodeBind sends as identity: password, system id and system
// type. Repeating the bind with the same settings would not help.
bool isLoginStatus(quint32 status)
{
    return status == RInvPaswd || status == RInvSysId || status == RInvSysTyp;
}

} // namespace Smpp
