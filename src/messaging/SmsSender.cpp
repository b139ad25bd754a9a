/*
 * Sends one message and records what became of it. BeginSend prepares the record in place and
 * reports the start, the modem gets the message, and CompleteSend stores the reference or the
 * error, adds the record to the cache, writes it to the journal file if that is open, and reports
 * the result. SendSms runs these steps in that order. m_lastError carries the outcome from
 * CompleteSend to ReportSend, so it must be set before the result is reported.
 */
#include "SmsSender.h"

#include "records/AppContext.h"
#include "telvrax/ErrorClassifier.h"
#include "telvrax/GsmAlphabet.h"
#include "telvrax/Modem.h"
#include "telvrax/ModemUtil.h"
#include "telvrax/TelvraxErrors.h"

#include "foundation/Counter.h"
#include "foundation/CustomErr_static.h"
#include "foundation/Dialogs.h"
#include "foundation/ErrClone.h"
#include "foundation/KestalError.h"
#include "foundation/KestalResource.h"
#include "foundation/LocalClock.h"
#include "foundation/Log.h"
#include "foundation/ReportSink.h"

#include <QDateTime>

#include <optional>

namespace {

// The component's "no international prefix" rejection, as raised (custom base + n).
constexpr qint32 MissingPrefixError = TelvraxErrors::CustomBase + TelvraxErrors::MessageRejected;
constexpr int FlashMaximum = 160;
constexpr int FlashMaximumUcs2 = 70;

// A flash message is one part: a text the GSM alphabet cannot hold goes as
// UCS2, where one part holds 70 UTF-16 units, not 160.
QString truncateFlashText(const QString &text)
{
    if (GsmAlphabet::canEncode(text))
        return SmsSender::TruncateToSmsLength(text, FlashMaximum);
    if (text.size() <= FlashMaximumUcs2)
        return text;
    qsizetype end = FlashMaximumUcs2;
    // If the 70th unit is the first half of a surrogate pair, as in an emoji, end becomes 69 and
    // the whole pair is dropped rather than cut in two.
    if (text.at(end - 1).isHighSurrogate())
        --end;
    return text.left(end);
}

// The log is for diagnosis: one that cannot be written (often the same full
// disk) must not keep a sent message from its cache entry, journal line and
// result line.
void logQuietly(Log &log, const ErrorRecord &error)
{
    try {
        log.PrintErr(error);
    } catch (const KestalError &) {
    }
}

QString quotedTail(const QString &text)
{
    return QStringLiteral("   (\"") + text + QStringLiteral("\")");
}

} // namespace

SmsSender::SmsSender(AppContext &context, Modem &modem, ReportSink &report, ErrClone &lastError,
                     Counter &failedSendRefCounter)
    : m_context(context), m_modem(modem), m_report(report), m_lastError(lastError),
      m_failedSendRefCounter(failedSendRefCounter)
{}

QString SmsSender::AddIntlPrefix(const QString &number) const
{
    // The leading :: is needed: inside the class the plain name finds this one-argument method and
    // hides the free function.
    return ::AddIntlPrefix(number, m_context.settings().IntlPrefix);
}

// Cuts by characters first and then by GSM length, where characters such as the euro sign count
// twice. With a maximum of 160, a text of 160 characters starting with one euro sign measures 161;
// one chop leaves 159 characters that measure 160.
QString SmsSender::TruncateToSmsLength(const QString &text, int maximum)
{
    QString result = text.size() > maximum ? text.left(maximum) : text;
    // A GSM character takes at most two places, so a text of up to half the maximum, 80 for 160,
    // cannot be too long and is not measured.
    if (result.size() > maximum / 2) {
        while (!result.isEmpty() && ModemUtil::GsmLength(result) > maximum)
            result.chop(1);
    }
    return result;
}

// Returns 0 for a sent message and otherwise the error number. A KestalError from the preparation
// or the modem is caught and passed to CompleteSend as a value; one from the journal file leaves
// this method as an exception, after the result has been reported.
qint32 SmsSender::SendSms(const SMSStructPtr &record, bool showModemErrorBox, bool showSendErrorBox)
{
    // This value remains only when sending failed, and CompleteSend then uses a number from the
    // failure counter instead.
    qint16 reference = -1;
    std::optional<ErrorRecord> failure;
    try {
        const OutgoingSms message = BeginSend(record);
        // Only a flash message uses the prepared OutgoingSms; the others go through SendText with
        // the values BeginSend left in the record.
        if (m_context.settings().MessageClass != 0)
            reference =
                m_modem.SendText(record->Destination(), record->Body(), record->StatusReportRequest());
        else
            reference = m_modem.SendMessage(message);
    } catch (const KestalError &error) {
        failure = error.record();
    }
    return CompleteSend(record, reference, failure, showModemErrorBox, showSendErrorBox);
}

// Changes the caller's record, so the cache, the journal and the reports see the number and text
// that were really sent. The prefix is added before the first report, which looks the recipient up
// by that number.
OutgoingSms SmsSender::BeginSend(const SMSStructPtr &record)
{
    const Settings &settings = m_context.settings();
    record->SetDestination(AddIntlPrefix(record->Destination()));
    if (settings.MessageClass == 0)
        record->SetBody(truncateFlashText(record->Body()));
    ReportSend(*record, true, true, true);
    record->SetStatusReportRequest(settings.AskStatusReport);
    // CompleteSend sets a modem result only on a failure, so this 0 is what a sent message keeps.
    record->SetModemResult(0);
    // The cheap local clock: currentDateTime() reads the time-zone file at
    // every message of a batch.
    static const ClockFunction clock = LocalClock();
    record->SetTimestamp(clock());
    OutgoingSms message;
    message.Text = record->Body();
    message.RequestReport = record->StatusReportRequest();
    if (settings.MessageClass != 0) {
        // What SendText sends: the number as it stands, long texts in parts.
        message.Destination.Number = record->Destination();
        message.AllowLong = true;
        message.MessageClass = -1;
    } else {
        message.Destination = ModemUtil::MakeAddress(record->Destination(), -1, 1);
        // MessageClass is 0 in this branch, so this is false: the flash text has already been cut
        // to one part.
        message.AllowLong = settings.MessageClass != 0;
    }
    return message;
}

qint32 SmsSender::CompleteSend(const SMSStructPtr &record, qint16 reference,
                               const std::optional<ErrorRecord> &error, bool showModemErrorBox,
                               bool showSendErrorBox)
{
    qint32 errorNumber = 0;
    if (!error) {
        record->SetMsgRef(reference);
        m_lastError.SetNumber(0);
    } else {
        m_lastError.Clone(*error);
        // A failed message has no reference from the modem, so it takes one from the failure
        // counter, narrowed to 16 bits.
        record->SetMsgRef(static_cast<qint16>(m_failedSendRefCounter.Inc()));
        record->SetModemResult(error->number);
        errorNumber = error->number;
        logQuietly(m_context.log(), *error);
        // Only the description shown to the user is replaced; the log has the original error, and
        // the number stays the same. A destination that already starts with "+" keeps the original
        // description.
        if (error->number == MissingPrefixError && !record->Destination().startsWith(QLatin1Char('+')))
            m_lastError.SetDescription(GetResString(7118));
    }
    // A failed message is cached, journalled and reported like a sent one.
    m_context.smsCache().Add(record, true);
    std::optional<KestalError> journalError;
    if (m_context.TxFile().IsOpen()) {
        try {
            m_context.TxFile().WriteRecord(*record);
        } catch (const KestalError &journalFailure) {
            journalError = journalFailure;
        }
    }
    // The message went out (or failed) whatever became of its journal line:
    // its result line says so before the journal's failure reaches the caller.
    ReportSend(*record, showModemErrorBox, showSendErrorBox, false);
    // The exception takes the place of the return value; the outcome of the send itself can still
    // be read from the record and m_lastError.
    if (journalError)
        throw *journalError;
    return errorNumber;
}

// With starting set, only the progress line is written and the two box flags have no effect.
// Otherwise the outcome is read from m_lastError, not from the record.
void SmsSender::ReportSend(const SMSStruct &record, bool showModemErrorBox, bool showSendErrorBox,
                           bool starting)
{
    const QString recipient = m_context.phonebook().DescribeRecipient(record.Destination());
    if (starting) {
        m_report.ReportAppend(GetResString(7113, recipient, QStringLiteral(".........")), record.MsgRef(),
                              true);
        return;
    }
    const QString text = record.UserDataString(QStringLiteral(" "));
    const qint32 number = m_lastError.Number();
    if (number == 0) {
        m_report.ReportAppend(GetResString(7114, record.MsgRef(), recipient, QStringLiteral("OK"), text),
                              record.MsgRef(), false);
        return;
    }
    // An error raised as custom base + 12 is shown as "ERROR=12"; any other number is shown
    // unchanged.
    const qint32 code = IsCustomError(number) ? CustomErrorOffset(number) : number;
    const QString description = m_lastError.Description();
    const QString errorText =
        QStringLiteral("ERROR=") + QString::number(code) + QStringLiteral(": ") + description;
    // A message error has its details in the message's own line. Any other error shows "MODEM
    // ERROR" there and its details in a second line with reference -1, tied to no message. Each
    // kind has its own flag and box title.
    if (ErrorClassifier::IsMessageError(number)) {
        m_report.ReportAppend(GetResString(7115, recipient, errorText, text), record.MsgRef(), false);
        if (showSendErrorBox)
            m_report.ShowMsgBox(description, Dialogs::Exclamation, GetResString(7116));
    } else {
        m_report.ReportAppend(GetResString(7115, recipient, QStringLiteral("MODEM ERROR"), text),
                              record.MsgRef(), false);
        m_report.ReportAppend(GetResString(7101, errorText + quotedTail(text)), -1, false);
        if (showModemErrorBox)
            m_report.ShowMsgBox(description, Dialogs::Exclamation, GetResString(7117));
    }
}
