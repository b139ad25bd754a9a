#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

struct DecodedSms;

// The SMPP 3.4 protocol data units the gateway backend and its test SMSC
// exchange, as pure functions over bytes: framing, the bodies of the bind,
// submit_sm/deliver_sm and their answers, optional parameters (TLVs), the
// delivery receipt text, and the command_status codes. Every decoder reads
// each field with a bound check and raises KestalError InvalidPdu naming the
// field that did not fit; nothing here does I/O.
namespace Smpp {

enum Command : quint32 {
    GenericNack = 0x80000000,
    BindReceiver = 0x00000001,
    BindReceiverResp = 0x80000001,
    BindTransmitter = 0x00000002,
    BindTransmitterResp = 0x80000002,
    QuerySm = 0x00000003,
    SubmitSm = 0x00000004,
    SubmitSmResp = 0x80000004,
    DeliverSm = 0x00000005,
    DeliverSmResp = 0x80000005,
    Unbind = 0x00000006,
    UnbindResp = 0x80000006,
    BindTransceiver = 0x00000009,
    BindTransceiverResp = 0x80000009,
    Outbind = 0x0000000B,
    EnquireLink = 0x00000015,
    EnquireLinkResp = 0x80000015,
    AlertNotification = 0x00000102,
    DataSm = 0x00000103,
    DataSmResp = 0x80000103,
};

inline constexpr quint32 ResponseBit = 0x80000000;

// command_status values (SMPP 3.4 5.1.3) that the backend tells apart.
enum Status : quint32 {
    ROk = 0x00,
    RInvMsgLen = 0x01,
    RInvCmdLen = 0x02,
    RInvCmdId = 0x03,
    RInvBndSts = 0x04,
    RAlyBnd = 0x05,
    RSysErr = 0x08,
    RInvSrcAdr = 0x0A,
    RInvDstAdr = 0x0B,
    RInvMsgId = 0x0C,
    RBindFail = 0x0D,
    RInvPaswd = 0x0E,
    RInvSysId = 0x0F,
    RMsgQFul = 0x14,
    RInvEsmClass = 0x43,
    RSubmitFail = 0x45,
    RInvSrcTon = 0x48,
    RInvSrcNpi = 0x49,
    RInvDstTon = 0x50,
    RInvDstNpi = 0x51,
    RInvSysTyp = 0x53,
    RThrottled = 0x58,
    RxTAppn = 0x64,
    RxPAppn = 0x65,
    RxRAppn = 0x66,
    RUnknownErr = 0xFF,
};

// esm_class bits (5.2.12).
inline constexpr quint8 EsmReceiptMask = 0x3C;
inline constexpr quint8 EsmDeliveryReceipt = 0x04;
inline constexpr quint8 EsmUdhi = 0x40;

// Optional parameter tags (5.3.2) used here.
enum Tag : quint16 {
    TagReceiptedMessageId = 0x001E,
    TagSarMsgRefNum = 0x020C,
    TagSarTotalSegments = 0x020E,
    TagSarSegmentSeqnum = 0x020F,
    TagScInterfaceVersion = 0x0210,
    TagMessagePayload = 0x0424,
    TagMessageState = 0x0427,
};

// message_state values (5.2.28).
enum MessageState : quint8 {
    StateEnroute = 1,
    StateDelivered = 2,
    StateExpired = 3,
    StateDeleted = 4,
    StateUndeliverable = 5,
    StateAccepted = 6,
    StateUnknown = 7,
    StateRejected = 8,
};

inline constexpr int HeaderLength = 16;
// No PDU of this protocol comes near it; a longer announced length is a
// broken or hostile peer, not a message to wait for.
inline constexpr int MaxPduLength = 70000;
inline constexpr int MaxShortMessage = 254;

struct Frame
{
    quint32 commandId = 0;
    quint32 status = ROk;
    quint32 sequence = 0;
    QByteArray body;
};

enum class Take { Incomplete, Frame, Invalid };

// Takes the first PDU off the front of buffer. Incomplete: more bytes are
// needed (buffer untouched); Invalid: command_length is below 16 or over
// MaxPduLength, so the stream cannot be resynchronised (problem says why).
Take takeFrame(QByteArray &buffer, Frame &frame, QString *problem = nullptr);
QByteArray encodeFrame(const Frame &frame);

struct Tlv
{
    quint16 tag = 0;
    QByteArray value;
    bool operator==(const Tlv &) const = default;
};

struct Bind
{
    quint32 commandId = BindTransceiver;
    QByteArray systemId;   // at most 15 octets
    QByteArray password;   // at most 8
    QByteArray systemType; // at most 12
    quint8 interfaceVersion = 0x34;
    quint8 addrTon = 0;
    quint8 addrNpi = 0;
    QByteArray addressRange; // at most 40
    bool operator==(const Bind &) const = default;
};

struct BindResp
{
    QByteArray systemId;
    int scInterfaceVersion = -1; // the sc_interface_version TLV, -1 when absent
    bool operator==(const BindResp &) const = default;
};

// The body of submit_sm and of deliver_sm: both carry the same fields.
struct ShortMessage
{
    QByteArray serviceType;
    quint8 sourceTon = 0;
    quint8 sourceNpi = 0;
    QByteArray source;
    quint8 destTon = 0;
    quint8 destNpi = 0;
    QByteArray destination;
    quint8 esmClass = 0;
    quint8 protocolId = 0;
    quint8 priority = 0;
    QByteArray scheduleDeliveryTime;
    QByteArray validityPeriod;
    quint8 registeredDelivery = 0;
    quint8 replaceIfPresent = 0;
    quint8 dataCoding = 0;
    quint8 smDefaultMsgId = 0;
    QByteArray shortMessage; // at most 254 octets; a longer text goes in message_payload
    QList<Tlv> tlvs;
    bool operator==(const ShortMessage &) const = default;

    // The first TLV with this tag, nullptr when there is none.
    const Tlv *tlv(quint16 tag) const;
    // short_message, or the message_payload TLV when short_message is empty.
    QByteArray content() const;
};

// Encoders raise InvalidPdu when a field is longer than its limit.
QByteArray encodeBind(const Bind &bind);
Bind decodeBind(const QByteArray &body, quint32 commandId);
QByteArray encodeBindResp(const BindResp &resp);
// An error answer may come without a body (5.1.2 allows it): an empty
// system_id then.
BindResp decodeBindResp(const QByteArray &body);
QByteArray encodeShortMessage(const ShortMessage &message);
ShortMessage decodeShortMessage(const QByteArray &body);
// submit_sm_resp and deliver_sm_resp: a message_id (empty for the latter).
QByteArray encodeMessageId(const QByteArray &messageId);
QByteArray decodeMessageId(const QByteArray &body);

// The receipt text of appendix B: "id:... sub:... dlvrd:... submit date:...
// done date:... stat:... err:... text:...". Keys are matched without regard
// to case; missing fields stay empty or invalid.
struct ReceiptText
{
    QByteArray messageId;
    QByteArray state; // "DELIVRD", "UNDELIV", ... in capitals
    QDateTime submitDate;
    QDateTime doneDate;
    QByteArray error;
};
std::optional<ReceiptText> parseReceiptText(const QByteArray &text);
QByteArray formatReceiptText(const ReceiptText &receipt);

// StatusReportInfo::DeliveryStatus of a receipt: DELIVRD 0; EXPIRED 2;
// DELETED 3; UNDELIV and REJECTD 4; ENROUTE, ACCEPTD, UNKNOWN and any other 1
// (not final). From the state word or the message_state TLV.
int deliveryStatusOfState(const QByteArray &state);
int deliveryStatusOfMessageState(quint8 state);
QByteArray stateWord(quint8 messageState);

// What a delivery receipt (deliver_sm with a receipt esm_class) says: from
// the receipted_message_id and message_state TLVs when present, else from
// the receipt text. std::nullopt when it names no message or no state.
struct Receipt
{
    QByteArray messageId;
    int deliveryStatus = 1;
    QDateTime submitDate; // invalid when not given
    QDateTime doneDate;
};
std::optional<Receipt> readReceipt(const ShortMessage &message);

// A mobile-originated deliver_sm as the PDU decoder gives an SMS-DELIVER,
// ready for the concatenation assembler: the originator ("+" for TON 1),
// the text by data_coding (0 the GSM alphabet, one septet per octet, or
// Latin-1 when an octet is above 0x7F; 1 IA5; 3 Latin-1; 8 UCS2; 2 and 4
// octets; from 0x10 on as TP-DCS), the user data header when esm_class says
// so, the part numbers from the header or the sar_ TLVs. now is its time
// stamp. Raises InvalidPdu for a header that does not fit.
DecodedSms decodeMobileOriginated(const ShortMessage &message, const QDateTime &now);
// A source or destination address as text: "+" before an international one.
QString addressText(quint8 ton, const QByteArray &address);

QString commandName(quint32 commandId);
// "ESME_RTHROTTLED (0x00000058)"; unknown codes by their number only.
QString statusText(quint32 status);
// The component's error number (n of TelvraxErrors) for a refused submit_sm.
int errorForSubmitStatus(quint32 status);
// Worth sending again after a pause: the gateway is only busy for now.
bool isTemporaryStatus(quint32 status);
// A refused bind that no other bind type would cure (wrong login).
bool isLoginStatus(quint32 status);

} // namespace Smpp
