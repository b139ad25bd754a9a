#pragma once

#include "records/SMSStruct.h"
#include "telvrax/OutgoingSms.h"

#include "foundation/ErrorRecord.h"

#include <QString>

#include <optional>

class AppContext;
class Counter;
class ErrClone;
class Modem;
class ReportSink;

// The send core every outgoing message goes through (the single send, the
// list send and the replies to remote commands): completes the number with
// the international prefix, cuts a flash text to one message, hands the
// record to the modem, turns a failure into a local reference and the error
// number, then caches, journals and reports the record either way.
class SmsSender
{
public:
    SmsSender(AppContext &context, Modem &modem, ReportSink &report, ErrClone &lastError,
              Counter &failedSendRefCounter);

    // Sends record (Destination, Body and Name set). Returns 0, or the number
    // of the error the send raised; that error is then in LastError, the
    // record carries a reference from FailedSendRefCounter and the number as
    // ModemResult. Errors while caching, journalling or reporting reach the
    // caller; a journal that cannot be written does so after the result line.
    qint32 SendSms(const SMSStructPtr &record, bool showModemErrorBox, bool showSendErrorBox);

    // SendSms in two halves, for a caller that hands the message to the
    // modem itself (Modem::Submit) and learns its result later.
    // The half before the modem: the number completed, a flash text cut,
    // the provisional line, the record's request flag, result and time.
    // Returns the message as the modem is to get it; raises what SendSms
    // would count as the send's own failure.
    OutgoingSms BeginSend(const SMSStructPtr &record);
    // The half after it: the reference of a sent message, or the error of a
    // failed one (which then gets its failed-send reference and becomes
    // LastError); then cache, journal and result line. Returns 0 or the
    // error's number; a journal that cannot be written raises after the
    // result line.
    qint32 CompleteSend(const SMSStructPtr &record, qint16 reference, const std::optional<ErrorRecord> &error,
                        bool showModemErrorBox, bool showSendErrorBox);
    // The provisional line (starting) or the result line that replaces it,
    // and the failure box the flags allow.
    void ReportSend(const SMSStruct &record, bool showModemErrorBox, bool showSendErrorBox, bool starting);

    // number with the IntlPrefix setting in front (see the records layer).
    QString AddIntlPrefix(const QString &number) const;
    // The first characters of text that fit maximum GSM units; a text of at
    // most maximum / 2 characters always fits and is not measured.
    static QString TruncateToSmsLength(const QString &text, int maximum);

private:
    AppContext &m_context;
    Modem &m_modem;
    ReportSink &m_report;
    ErrClone &m_lastError;
    Counter &m_failedSendRefCounter;
};
