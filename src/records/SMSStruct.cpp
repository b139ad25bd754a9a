/*
 * Builds SMS records from modem data and formats their content. Both factories start from a
 * default record stamped with the current time, then overwrite what the report or message
 * supplies. Binary bodies and headers are held as one character per byte, the form Hex expects.
 */
#include "SMSStruct.h"

#include "telvrax/IncomingSms.h"
#include "telvrax/StatusReportInfo.h"

#include "foundation/LocalClock.h"

#include <QByteArray>

namespace {
bool isHexText(const QString &text)
{
    // An empty text passes and gives an empty body. The full check matters because
    // QByteArray::fromHex skips invalid characters instead of failing.
    if (text.size() % 2 != 0)
        return false;
    for (QChar c : text) {
        if (!(c >= u'0' && c <= u'9') && !(c >= u'a' && c <= u'f') && !(c >= u'A' && c <= u'F'))
            return false;
    }
    return true;
}

// Records are made in the window's thread only; a batch makes thousands.
QDateTime now()
{
    // The clock function is fetched once, at the first call, but asked for the time on each call.
    static const ClockFunction clock = LocalClock();
    return clock();
}
} // namespace

SMSStruct::SMSStruct() : SMSStruct(now())
{}

SMSStruct::SMSStruct(const QDateTime &now) : m_timestamp(now), m_lastUpdate(now)
{}

void SMSStruct::SetTimestamp(const QDateTime &value)
{
    m_timestamp = value;
    m_lastUpdate = value;
}

QString SMSStruct::Hex(const QString &bytes)
{
    static constexpr char Digits[] = "0123456789ABCDEF";
    QString text(bytes.size() * 2, Qt::Uninitialized);
    QChar *out = text.data();
    for (QChar c : bytes) {
        // Capping the code at 0xFF keeps both digit indexes within 0 to 15: "J" (0x4A) gives "4A",
        // while a euro sign counts as "?" and gives "3F".
        const ushort code = c.unicode() <= 0xFF ? c.unicode() : u'?';
        *out++ = QLatin1Char(Digits[code >> 4]);
        *out++ = QLatin1Char(Digits[code & 0xF]);
    }
    return text;
}

QString SMSStruct::UserDataString(const QString &separator) const
{
    if (m_bodyEncoding == 8)
        return u'[' + Hex(m_udh) + Hex(m_body) + u']';
    QString text = m_body;
    if (!separator.isEmpty())
        text.replace(u'\n', separator);
    if (!m_udh.isEmpty())
        return u'[' + Hex(m_udh) + u']' + text;
    return text;
}

bool SMSStruct::IsFinalStatus() const
{
    // Wait, Unknown and unlisted codes are not final, so a new record, which starts as Unknown, is
    // not final either.
    return m_status == Ok || m_status == Expired || m_status == Rejected || m_status == Cancelled;
}

SMSStructPtr SMSStruct::GetInstanceFromSR(const StatusReportInfo &report)
{
    auto record = SMSStructPtr::create();
    record->SetMsgType(SentMessage);
    record->SetMsgRef(report.Reference);
    record->SetTimestamp(report.SubmitTime);
    record->SetDestination(report.Recipient.Number);
    record->SetStatusReportRequest(true);
    record->SetStatus(report.DeliveryStatus);
    // Must follow SetTimestamp, which sets LastUpdate too and would overwrite the discharge time.
    record->SetLastUpdate(report.DischargeTime);
    return record;
}

SMSStructPtr SMSStruct::GetInstanceFromMT(const IncomingSms &message)
{
    auto record = SMSStructPtr::create();
    record->SetMsgType(ReceivedMessage);
    record->SetTimestamp(message.Timestamp);
    record->SetOriginator(message.Originator.Number);
    record->SetBodyEncoding(static_cast<qint16>(message.Encoding));
    // The modem component hands binary data over as hex text; the record
    // keeps one character per byte, so the hex forms shown and journalled
    // are those of the bytes themselves.
    if (message.Encoding == SmsEncoding::Binary && isHexText(message.Body))
        record->SetBody(QString::fromLatin1(QByteArray::fromHex(message.Body.toLatin1())));
    else
        record->SetBody(message.Body);
    // Latin-1 maps each byte to the character of the same code, so Hex later gives back the
    // original header bytes.
    record->SetUDH(QString::fromLatin1(message.Udh));
    return record;
}
