/*
 * Carries out commands that arrive as the text of an SMS. RemoteCommands parses the body,
 * announces and reports the command, checks the sender's permission, gets a result from the help
 * texts or from forwarding(), and answers through sendReply(). Errors met while carrying out a
 * command are raised as exceptions and turned into a log entry, a report and an error reply in one
 * catch block.
 */
#include "SmsRemoteControl.h"

#include "records/Phonebook.h"
#include "records/RemoteCommandGrammar.h"
#include "records/SessionServices.h"
#include "records/Settings.h"
#include "telvrax/ErrorClassifier.h"
#include "telvrax/Modem.h"

#include "foundation/CustomErr_static.h"
#include "foundation/KestalError.h"
#include "foundation/KestalResource.h"
#include "foundation/KestalUtil.h"
#include "foundation/Log.h"
#include "foundation/ReportSink.h"

namespace {

QString sourceName()
{
    return ProgramName() + QStringLiteral(".RemoteCommands");
}

} // namespace

// Only references are kept, so the objects passed in must outlive this one.
SmsRemoteControl::SmsRemoteControl(const Settings &settings, Modem &modem, const Phonebook &phonebook,
                                   Log &log, ReportSink &report, SessionServices &session)
    : m_settings(settings), m_modem(modem), m_phonebook(phonebook), m_log(log), m_report(report),
      m_session(session)
{}

void SmsRemoteControl::RemoteCommands(const SMSStructPtr &record)
{
    if (!record || !m_settings.SmsCommands)
        return;
    QString text = RemoteCommandGrammar::CommandText(record->Body(), m_settings.ModemType == -1);
    // Only "fwd help" leads to a second pass; the other paths return.
    for (;;) {
        const auto parsed = RemoteCommandGrammar::Parse(text);
        if (!parsed)
            return;
        const RemoteCommandGrammar::Command &command = *parsed;
        // A text that parses but names another command is dropped without a sound, a report line
        // or a reply.
        if (command.command != QLatin1String("help") && command.command != QLatin1String("fwd"))
            return;
        m_session.PlayCommandAlert();
        // The refusal is reported before returning, so the attempt shows up locally, but the
        // sender gets no answer.
        const bool allowed = m_settings.CanSendSmsCommands(record->Originator());
        ReportCommand(*record, allowed);
        if (!allowed)
            return;

        QString result;
        try {
            if (command.command == QLatin1String("help")) {
                result = command.action == QLatin1String("fwd") ? RemoteCommandGrammar::FwdHelpText()
                                                                : RemoteCommandGrammar::GeneralHelpText();
            } else if (command.action == QLatin1String("help")) {
                // "!fwd help" is "!help fwd", announced and reported again.
                text = QStringLiteral("!help ") + command.command;
                continue;
            } else {
                result = forwarding(command);
            }
        } catch (const std::exception &raised) {
            const ErrorRecord error = recordOf(raised);
            m_log.PrintErr(error);
            m_report.ReportError(GetResString(7122), error, true, true);
            // A custom error is answered with its offset, which is the short number, and any other
            // error with its number unchanged.
            const qint32 number =
                IsCustomError(error.number) ? CustomErrorOffset(error.number) : error.number;
            // The sender learns of the failure even when no reply was asked for.
            try {
                // A failure while sending the error reply is only logged. Letting it out would
                // hide the command's own error, which has already been reported.
                sendReply(record->Originator(), QString(),
                          RemoteCommandGrammar::FailureReply(command.command, number, error.description));
            } catch (const std::exception &ignored) {
                m_log.PrintErr(recordOf(ignored));
            }
            return;
        }
        // This holds back the answer to a success only; a failure has already been answered in the
        // catch block.
        if (command.noReply)
            return;
        // This call stands outside the try block, so an exception from it goes to the caller and
        // is not answered with an error reply.
        sendReply(record->Originator(), m_phonebook.LookupName(record->Originator()),
                  RemoteCommandGrammar::SuccessReply(command.command, result));
        return;
    }
}

// Returns normally only when the network's answer fits the request; each mismatch raises and ends
// up in the catch block of RemoteCommands. The report to the session therefore describes a change
// that was accepted, or the answer to a query.
QString SmsRemoteControl::forwarding(const RemoteCommandGrammar::Command &command)
{
    const QString &action = command.action;
    const QString &parameter = command.parameter;
    QString returned;
    if (action == QLatin1String("on")) {
        // The word is checked before the modem is called, and control characters are escaped
        // because the message goes into the log, the report and the reply.
        if (!RemoteCommandGrammar::IsNumberWord(command.parameterWord))
            raiseError(ErrInvalidNumber, sourceName(),
                       QStringLiteral("Invalid phone number <") + EscapeControlChars(command.parameterWord) +
                           u'>');
        // The network's answer is compared with the request. Asked for 3331234567, an answer of
        // +393331234567 contains it and passes; an empty answer does not and raises
        // ErrForwardingModified.
        returned = m_modem.CallForwarding(3, 1, 0, parameter);
        // A national number may come back with the country code in front.
        if (returned != parameter && !returned.contains(parameter))
            raiseError(
                ErrForwardingModified, sourceName(),
                QStringLiteral("Voice calls forwarding has been rejected or modified by GSM network!"));
    } else if (action == QLatin1String("off")) {
        returned = m_modem.CallForwarding(4, 1, 0, QString());
        // Any number that comes back means a forwarding still stands, so only an empty answer
        // counts as switched off.
        if (!returned.isEmpty())
            raiseError(
                ErrForwardingModified, sourceName(),
                QStringLiteral("Voice calls forwarding has been rejected or modified by GSM network!"));
    } else if (action == QLatin1String("?")) {
        // A query has nothing to compare with: a number or an empty answer is equally a result.
        returned = m_modem.CallForwarding(2, 1, 0, QString());
    } else {
        raiseError(ErrInvalidAction, sourceName(), QStringLiteral("Invalid action <") + action + u'>');
    }
    // Only "on" asks for a number; for "off" and "?" the third word may be "noreply", which must not read as
    // a number the network refused.
    m_session.ReportCallForwarding(returned, action == QLatin1String("on") ? parameter : returned, true);
    return RemoteCommandGrammar::FwdResultText(returned, m_phonebook.DescribeRecipient(returned));
}

void SmsRemoteControl::sendReply(const QString &destination, const QString &name, const QString &body)
{
    auto reply = SMSStructPtr::create();
    reply->SetDestination(destination);
    reply->SetName(name);
    reply->SetBody(body);
    const qint32 errorNumber = m_session.SendSms(reply, true, true);
    // A send failure that comes back as a number raises nothing, so a lost reply does not turn a
    // command that worked into a failed one.
    if (errorNumber != 0 && !ErrorClassifier::IsMessageError(errorNumber))
        m_session.RestartModem(true);
}

void SmsRemoteControl::ReportCommand(const SMSStruct &record, bool allowed)
{
    const QString sender = m_phonebook.DescribeRecipient(record.Originator());
    m_report.ReportAppend(GetResString(allowed ? 7120 : 7121, sender, record.Body()), -1, false);
}
