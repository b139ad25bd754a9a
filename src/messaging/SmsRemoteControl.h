#pragma once

#include "records/RemoteCommandGrammar.h"
#include "records/SMSStruct.h"

#include "foundation/ErrorRecord.h"

#include <QString>

#include <functional>

class Log;
class Modem;
class Phonebook;
class Settings;

// Remote control of the program by SMS: a received text starting with "!"
// can be a command ("help", "fwd on|off|?|help"). Every command is reported;
// only a sender that Settings.CanSendSmsCommands allows has it carried out,
// and the result is answered by SMS to the sender unless the command ends
// with "noreply". A failure is answered with an "error" reply regardless.
class SmsRemoteControl
{
public:
    // What the handling needs of the window that owns it.
    struct Host
    {
        std::function<void(const QString &text, qint16 reference, bool replaceNext)> ReportAppend;
        std::function<void(const QString &context, const ErrorRecord &error, bool describe, bool quiet)>
            ReportError;
        // Plays the command sound whatever the alert settings say.
        std::function<void()> PlayCommandAlert;
        // The send core: 0 or the number of the error raised.
        std::function<qint32(const SMSStructPtr &record, bool showModemErrorBox, bool showSendErrorBox)>
            SendSms;
        std::function<void(bool quiet)> RestartModem;
        // The forwarding report lines of the settings page's operations.
        std::function<void(const QString &result, const QString &requested, bool quiet)> ReportCallForwarding;
    };

    // Raised when the network did not take a forwarding change as asked.
    static constexpr qint32 ErrForwardingModified = 1015;
    // Raised for a "fwd" action that does not exist.
    static constexpr qint32 ErrInvalidAction = 1016;
    // Raised for a "fwd on" number word that holds a control character, a
    // quote or a blank: it never reaches the modem.
    static constexpr qint32 ErrInvalidNumber = 1017;

    SmsRemoteControl(const Settings &settings, Modem &modem, const Phonebook &phonebook, Log &log, Host host);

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
    Host m_host;
};
