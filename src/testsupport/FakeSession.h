#pragma once

#include "records/SessionServices.h"

#include <QList>

#include <functional>

// A SessionServices for tests: records every request and answers from its
// fields. A hook, where set, does the work instead (a real send core, a
// restart of a real modem); the request is recorded all the same.
class FakeSession : public SessionServices
{
public:
    SendState GetSendState() const override { return sendState; }
    void SetSendState(SendState state) override;
    ModemState GetModemState() const override;
    void RestartModem(bool quiet) override;
    bool Initialising() const override { return initialising; }
    qint32 SendSms(const SMSStructPtr &record, bool showModemErrorBox, bool showSendErrorBox) override;
    void LoadPhonebookSource(qint32 source, bool quiet) override;
    void RefreshControls() override { ++refreshes; }
    void SaveSettings() override;
    void SelectPage(MainPage page) override { pagesSelected << page; }
    void PlayCommandAlert() override;
    void ReportCallForwarding(const QString &result, const QString &requested, bool quiet) override;
    void StoredMessagesListed(const QList<IncomingSms> &messages) override;
    void StoredMessageRead(const IncomingSms &message) override;
    void ApplyFileSettings() override { ++fileSettingsApplied; }

    SendState sendState = SendState::Idle;
    QList<SendState> sendStates; // every state set, in order
    bool initialising = false;
    QList<bool> restarts;         // the quiet flag of every restart
    QList<SMSStructPtr> sent;     // every record SendSms answered itself (no hook)
    qint32 sendResult = 0;        // what SendSms answers without its hook
    QList<qint32> phonebookLoads; // the source of every load
    int refreshes = 0;
    int settingsSaves = 0;
    QList<MainPage> pagesSelected;
    int commandAlerts = 0;
    int fileSettingsApplied = 0;
    QList<IncomingSms> storedRead; // every stored message handed over

    // Unset: the modem is ready.
    std::function<ModemState()> modemState;
    std::function<void(bool quiet)> restartModem;
    std::function<qint32(const SMSStructPtr &record, bool showModemErrorBox, bool showSendErrorBox)> sendSms;
    std::function<void()> saveSettings;
    std::function<void()> playCommandAlert;
    std::function<void(const QString &result, const QString &requested, bool quiet)> reportCallForwarding;
    std::function<void(const QList<IncomingSms> &messages)> storedMessagesListed;
    // Runs before the message is recorded as handed over; may raise.
    std::function<void(const IncomingSms &message)> storedMessageRead;
};
