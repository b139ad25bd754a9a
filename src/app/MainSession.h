#pragma once

#include "records/SessionServices.h"

#include "foundation/Counter.h"
#include "foundation/ErrClone.h"

#include <QObject>

#include <memory>
#include <optional>

class AlertSounds;
class AppContext;
class CommandLineBatch;
class DataFilesFrame;
class IncomingNotices;
class IncomingTraffic;
class ListSendPage;
class ListSender;
class LockedResource;
class Modem;
class ModemConnection;
class ModemSettingsPage;
class NetworkStatusMonitor;
class PhonebookSources;
class ReportSink;
class SimOperations;
class SingleSendPage;
class SmsRemoteControl;
class SmsSender;

// The composition root of a running program: it owns the modem, the modem
// lock, the reference counters, the send state, the last error and the
// workflows (connection, SIM operations, single send, list send, unattended
// batch, incoming traffic, remote control, phonebook sources, sounds), and
// wires them to one another and to the report. The main window only shows
// it: it hands over its pages and its report at Load and follows the
// session's signals; a test builds a session over its own pages and a fake
// report, without any window.
//
// Names follow the program's design (PascalCase) throughout, as the
// workflow services it implements do.
class MainSession : public QObject, public SessionServices
{
    Q_OBJECT
public:
    // The window's pages the workflows drive; they outlive the session's use
    // of them (the main window owns them, a test its own).
    struct Pages
    {
        ListSendPage &list;
        SingleSendPage &single;
        ModemSettingsPage &modem;
        DataFilesFrame &dataFiles;
    };

    explicit MainSession(AppContext &context, QObject *parent = nullptr);
    ~MainSession() override;

    // Creates the modem object; raises what the component raises.
    void CreateModem();
    // After CreateModem: the lock, the counters and every workflow, wired as
    // the program runs. Opens the handled-messages store.
    void Load(ReportSink &report, Pages pages);
    // The phonebook sources in the order of a start: the recent numbers
    // first, so a number keeps that source and takes the name a later one
    // gives it.
    void LoadPhonebookSources();
    // The modem part of the shutdown, each step even when the one before
    // failed: the queued events handed over while the journals are open,
    // the events off, the connection closed.
    void CloseModem();
    // Deletes the connection and the modem (the port and the component's log
    // close); the other workflows are not used after it.
    void ReleaseModem();

    void SetInitialising(bool initialising) { m_initialising = initialising; }

    // SessionServices
    SendState GetSendState() const override { return m_sendState; }
    void SetSendState(SendState state) override { m_sendState = state; }
    ModemState GetModemState() const override;
    void RestartModem(bool quiet) override;
    bool Initialising() const override { return m_initialising; }
    qint32 SendSms(const SMSStructPtr &record, bool showModemErrorBox, bool showSendErrorBox) override;
    void LoadPhonebookSource(qint32 source, bool quiet) override;
    void RefreshControls() override;
    void SaveSettings() override;
    void SelectPage(MainPage page) override;
    void PlayCommandAlert() override;
    void ReportCallForwarding(const QString &result, const QString &requested, bool quiet) override;
    void StoredMessagesListed(const QList<IncomingSms> &messages) override;
    void StoredMessageRead(const IncomingSms &message) override;
    void ApplyFileSettings() override;

    AppContext &Context() const { return m_context; }
    ErrClone &LastError() { return m_lastError; }
    LockedResource *ModemExclusive() const { return m_modemExclusive; }
    Counter &FailedSendRefCounter() { return m_failedSendRefCounter; }
    Counter &ReceivedRefCounter() { return m_receivedRefCounter; }
    Modem *GetModem() const { return m_modem; }
    ModemConnection *GetConnection() const { return m_connection; }
    // The modem's signal, operator and registration, for the status bar.
    NetworkStatusMonitor *GetNetworkStatus() const { return m_networkStatus; }
    SimOperations *GetSimOperations() const { return m_sim; }
    // The send core every outgoing message goes through.
    SmsSender *GetSmsSender() const { return m_sender.get(); }
    PhonebookSources *GetPhonebookSources() const { return m_phonebookSources; }
    ListSender *GetListSender() const { return m_listSender; }
    CommandLineBatch *GetCommandLineBatch() const { return m_commandLineBatch; }
    // The handlers of the modem's delivery reports, received messages and calls.
    IncomingTraffic *GetIncomingTraffic() const { return m_incomingTraffic; }
    // Their desktop notifications; null without a notifier.
    IncomingNotices *GetIncomingNotices() const { return m_incomingNotices; }
    SmsRemoteControl *GetRemoteControl() const { return m_remote.get(); }
    AlertSounds *GetAlertSounds() const { return m_alertSounds.get(); }

signals:
    // The menus and buttons should follow the modem's state and the lock.
    void ControlsChanged();
    void PageRequested(MainPage page);
    // The unattended batch: the process's exit code, known before its
    // countdown, and the close at its end.
    void ExitCodeKnown(int exitCode);
    void CloseRequested();

private:
    AppContext &m_context;
    std::optional<Pages> m_pages;

    Modem *m_modem = nullptr;
    LockedResource *m_modemExclusive = nullptr;
    ErrClone m_lastError;
    Counter m_failedSendRefCounter;
    Counter m_receivedRefCounter;
    SendState m_sendState = SendState::Idle;
    bool m_initialising = true;

    ModemConnection *m_connection = nullptr;
    NetworkStatusMonitor *m_networkStatus = nullptr;
    SimOperations *m_sim = nullptr;
    std::unique_ptr<SmsSender> m_sender;
    PhonebookSources *m_phonebookSources = nullptr;
    ListSender *m_listSender = nullptr;
    CommandLineBatch *m_commandLineBatch = nullptr;
    std::unique_ptr<AlertSounds> m_alertSounds; // MMSms, MMRing, MMCommand
    IncomingTraffic *m_incomingTraffic = nullptr;
    IncomingNotices *m_incomingNotices = nullptr;
    std::unique_ptr<SmsRemoteControl> m_remote;
};
