#pragma once

#include <QDateTime>
#include <QSharedPointer>
#include <QString>

struct IncomingSms;
struct StatusReportInfo;
class SMSStruct;

// Records are shared: the cache, the send and incoming-event code, the
// journals and the detail window all hold the same object.
using SMSStructPtr = QSharedPointer<SMSStruct>;

// One SMS the program handles: a message being sent, a message received, or
// a record rebuilt from a delivery report whose sent record is not known.
class SMSStruct
{
public:
    // MsgType values.
    enum Kind : qint32 { SentMessage = 0, ReceivedMessage = 1, StatusReport = 2 };
    // Status values (delivery status codes of a report).
    enum DeliveryStatus : qint32 { Ok = 0, Wait = 1, Expired = 2, Cancelled = 3, Rejected = 4, Unknown = 9 };
    // MsgRef of a record without a reference.
    static constexpr qint16 NoReference = -1;

    // Timestamp and LastUpdate are the current time.
    SMSStruct();
    // Timestamp and LastUpdate are now; lets a caller that builds many
    // records at once read the clock once.
    explicit SMSStruct(const QDateTime &now);

    qint32 MsgType() const { return m_msgType; }
    void SetMsgType(qint32 value) { m_msgType = value; }
    QString Name() const { return m_name; }
    void SetName(const QString &value) { m_name = value; }
    // 0 accepted by the modem; otherwise the number of the error the send raised.
    qint32 ModemResult() const { return m_modemResult; }
    void SetModemResult(qint32 value) { m_modemResult = value; }
    // 0..255 from the network, 1000..9999 local for failed sends,
    // 10000..32000 local for received messages, -1 none.
    qint16 MsgRef() const { return m_msgRef; }
    void SetMsgRef(qint16 value) { m_msgRef = value; }
    QDateTime Timestamp() const { return m_timestamp; }
    // Also sets LastUpdate to the same time.
    void SetTimestamp(const QDateTime &value);
    QString Originator() const { return m_originator; }
    void SetOriginator(const QString &value) { m_originator = value; }
    QString Destination() const { return m_destination; }
    void SetDestination(const QString &value) { m_destination = value; }
    // 8 means binary data (Body then holds one character per byte); any other value is text.
    qint16 BodyEncoding() const { return m_bodyEncoding; }
    void SetBodyEncoding(qint16 value) { m_bodyEncoding = value; }
    QString Body() const { return m_body; }
    void SetBody(const QString &value) { m_body = value; }
    // User data header, one character per byte; empty when none.
    QString UDH() const { return m_udh; }
    void SetUDH(const QString &value) { m_udh = value; }
    bool StatusReportRequest() const { return m_statusReportRequest; }
    void SetStatusReportRequest(bool value) { m_statusReportRequest = value; }
    qint32 Status() const { return m_status; }
    void SetStatus(qint32 value) { m_status = value; }
    QDateTime LastUpdate() const { return m_lastUpdate; }
    void SetLastUpdate(const QDateTime &value) { m_lastUpdate = value; }

    // The content for display: binary data as "[" + hex(UDH) + hex(Body) +
    // "]"; a text with every line feed replaced by separator (unless the
    // separator is empty), preceded by "[" + hex(UDH) + "]" when there is a
    // header.
    QString UserDataString(const QString &separator) const;
    // Status is 0, 2, 3 or 4.
    bool IsFinalStatus() const;

    // A sent record rebuilt from a delivery report: reference, submit time,
    // recipient, report requested, status and discharge time.
    static SMSStructPtr GetInstanceFromSR(const StatusReportInfo &report);
    // A received record; MsgRef stays -1 until the caller gives it a local
    // reference.
    static SMSStructPtr GetInstanceFromMT(const IncomingSms &message);

    // Each character's single-byte code as two upper-case hex digits, nothing
    // between them (a character above 0xFF counts as "?").
    static QString Hex(const QString &bytes);

private:
    qint32 m_msgType = SentMessage;
    QString m_name;
    qint32 m_modemResult = 0;
    qint16 m_msgRef = NoReference;
    QDateTime m_timestamp;
    QString m_originator;
    QString m_destination;
    qint16 m_bodyEncoding = 7;
    QString m_body;
    QString m_udh;
    bool m_statusReportRequest = false;
    qint32 m_status = Unknown;
    QDateTime m_lastUpdate;
};
