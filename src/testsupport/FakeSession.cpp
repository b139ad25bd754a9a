/*
 * Answers session requests from plain fields and optional hooks. Restarts, saves and alerts are
 * recorded before their hooks run, so such a hook sees its own request counted.
 */
#include "FakeSession.h"

void FakeSession::SetSendState(SendState state)
{
    sendState = state;
    sendStates << state;
}

ModemState FakeSession::GetModemState() const
{
    return modemState ? modemState() : ModemState::Ready;
}

void FakeSession::RestartModem(bool quiet)
{
    restarts << quiet;
    if (restartModem)
        restartModem(quiet);
}

qint32 FakeSession::SendSms(const SMSStructPtr &record, bool showModemErrorBox, bool showSendErrorBox)
{
    // The hook takes over completely: its result is the answer, and the record is not added to
    // sent.
    if (sendSms)
        return sendSms(record, showModemErrorBox, showSendErrorBox);
    sent << record;
    return sendResult;
}

void FakeSession::LoadPhonebookSource(qint32 source, bool quiet)
{
    phonebookLoads << source;
}

void FakeSession::SaveSettings()
{
    ++settingsSaves;
    if (saveSettings)
        saveSettings();
}

void FakeSession::PlayCommandAlert()
{
    ++commandAlerts;
    if (playCommandAlert)
        playCommandAlert();
}

void FakeSession::ReportCallForwarding(const QString &result, const QString &requested, bool quiet)
{
    if (reportCallForwarding)
        reportCallForwarding(result, requested, quiet);
}

void FakeSession::StoredMessagesListed(const QList<IncomingSms> &messages)
{
    if (storedMessagesListed)
        storedMessagesListed(messages);
}

void FakeSession::StoredMessageRead(const IncomingSms &message)
{
    // An exception from the hook leaves before the append, so storedRead holds only messages that
    // were taken without one.
    if (storedMessageRead)
        storedMessageRead(message);
    storedRead << message;
}
