#pragma once

#include "records/RemoteCommandGrammar.h"
#include "records/SMSStruct.h"

#include "foundation/ErrorRecord.h"

#include <QString>

class Log;
class Modem;
class Phonebook;
class ReportSink;
class SessionServices;
class Settings;

// Remote control of the program by SMS: a received text starting with "!"
// can be a command ("help", "fwd on|off|?|help"). Every command is reported;
// only a sender that Settings.CanSendSmsCommands allows has it carried out,
// and the result is answered by SMS to the sender unless the command ends
// with "noreply". A failure is answered with an "error" reply regardless.
class SmsRemoteControl
{
public:
    // Raised when the network did not take a forwarding change as asked.
    static constexpr qint32 ErrForwardingModified = 1015;
    // Raised for a "fwd" action that does not exist.
    static constexpr qint32 ErrInvalidAction = 1016;
    // Raised for a "fwd on" number word that holds a control character, a
    // quote or a blank: it never reaches the modem.
    static constexpr qint32 ErrInvalidNumber = 1017;

    // Replies go through the session's send core; the command sound and the
    // forwarding report lines are the session's too.
    SmsRemoteControl(const Settings &settings, Modem &modem, const Phonebook &phonebook, Log &log,
                     ReportSink &report, SessionServices &session);

    // The hand-over of every received record.
    void RemoteCommands(const SMSStructPtr &record);
    // Report line 7120 (allowed) or 7121 (not allowed) with the sender and the body.
    void ReportCommand(const SMSStruct &record, bool allowed);

private:
    // The result text of a "fwd" action, raising when it fails.
    QString forwarding(const RemoteCommandGrammar::Command &command);
    void sendReply(const QString &destination, const QString &name, const QString &body);

    const Settings &m_settings;
    Modem &m_modem;
    const Phonebook &m_phonebook;
    Log &m_log;
    ReportSink &m_report;
    SessionServices &m_session;
};
