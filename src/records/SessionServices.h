#pragma once

#include "SMSStruct.h"

#include "telvrax/ModemState.h"

#include "telvrax/IncomingSms.h"

#include <QList>
#include <QtGlobal>

// What is being sent now; the main window asks before it closes during a send.
enum class SendState : qint32 {
    Idle = 0,
    SingleSend = 1,
    ListSend = 2,
    CommandLineBatch = 3, // the unattended list of a program started with a file
};

// The pages of the main window, numbered as its tabs are.
enum class MainPage : int {
    ListSend = 0,
    SingleSend = 1,
    Settings = 2,
};

// What a workflow needs of the session that owns it and its siblings: the
// send state, the modem's state and restart, the send core, the phonebook
// sources, the few things of the window it asks for, and what one workflow
// hands to another. The program's MainSession implements it; tests give a
// fake that records.
class SessionServices
{
public:
    virtual SendState GetSendState() const = 0;
    virtual void SetSendState(SendState state) = 0;
    virtual ModemState GetModemState() const = 0;
    // Closes the modem and opens it again with the settings (the journals too).
    virtual void RestartModem(bool quiet) = 0;
    // True while the main window lays itself out from the settings, before
    // its first activation is over: the pages' handlers then only show values.
    virtual bool Initialising() const = 0;
    // The send core: 0 or the number of the error raised, the error itself
    // kept as the session's last error.
    virtual qint32 SendSms(const SMSStructPtr &record, bool showModemErrorBox, bool showSendErrorBox) = 0;
    // Reloads the recipients of one phonebook source (PhonebookEntry::SourceKind).
    virtual void LoadPhonebookSource(qint32 source, bool quiet) = 0;
    // The main window's menus and buttons follow the modem's state and lock.
    virtual void RefreshControls() = 0;
    // Stores the settings, then RefreshControls.
    virtual void SaveSettings() = 0;
    virtual void SelectPage(MainPage page) = 0;

    // Between the workflows.
    // The command sound, whatever the alert settings say.
    virtual void PlayCommandAlert() = 0;
    // The report lines of a call-forwarding change (the settings page's own).
    virtual void ReportCallForwarding(const QString &result, const QString &requested, bool quiet) = 0;
    // The messages read from the SIM go to the received-message handling:
    // first the whole list (may be empty), then each message as if it
    // arrived now. Raises what the handling raises.
    virtual void StoredMessagesListed(const QList<IncomingSms> &messages) = 0;
    virtual void StoredMessageRead(const IncomingSms &message) = 0;
    // The data-file frame's settings applied as its save button does.
    virtual void ApplyFileSettings() = 0;

protected:
    ~SessionServices() = default;
};
