#pragma once

#include "telvrax/ModemState.h"

#include "foundation/ErrorRecord.h"

#include <QObject>
#include <QString>

#include <array>

class AppContext;
class ErrClone;
class LockedResource;
class Modem;
struct ModemErrorInfo;
class ModemSettingsPage;
class QLabel;
class ReportSink;
class SessionServices;
class QWidget;

// The text without any "&" and without any "...", as a control's caption is
// quoted in a message.
QString PlainCaption(const QString &text);

// The modem connection of the main window: opening it (with the start-up
// services in the report), closing it, restarting it, turning the
// component's errors into readable messages, retrying a failed unattended
// start, and keeping the connect button, the status label and the report in
// step with the connection state.
class ModemConnection : public QObject
{
    Q_OBJECT
public:
    // The journals' file label and file box, in the order sent, received,
    // calls, named by the journal error message.
    struct JournalField
    {
        QLabel *label = nullptr;
        QWidget *box = nullptr;
    };

    ModemConnection(AppContext &context, Modem &modem, LockedResource &modemExclusive, ErrClone &lastError,
                    ModemSettingsPage &page, ReportSink &report, SessionServices &session,
                    QObject *parent = nullptr);

    void setJournalField(int journal, JournalField field) { m_journalFields.at(journal) = field; }

    void Connect(bool quiet);
    // The automatic connection of the first activation: under the modem lock
    // with the Connect button as owner, as that button's own click, so that
    // nothing (the button least of all) can close the modem while it starts.
    void ConnectAtStart();
    // Closes the modem and the three journals; never reports.
    void Disconnect();
    void RestartModem(bool quiet);
    // Reports error (as the "current error") with the context; a message box
    // unless quiet.
    void ReportModemError(const ErrorRecord &error, const QString &context, bool describe, bool detailed,
                          bool quiet);

    void UpdateConnectButton(ModemState state);
    // Returns the state it showed: the component's current one.
    ModemState UpdateStatusText();
    static QString StateName(ModemState state);
    ModemState LastState() const { return m_lastState; }

    // The two configuration lines written to the log at every start.
    void LogModemSettings();
    void LogFileSettings();

    // Handlers of the component's state event (its number, as the
    // component sends it), the lock's events and the connect button.
    void Modem_NewStatus(int state);
    // What the component reports on its own: a lost connection and its
    // reason, a stored message it cannot decode, a full message memory; one
    // report line each (which the log gets too).
    void Modem_ModemError(const ModemErrorInfo &error);
    // The lost modem's device is there again: with Reconnect on, one report
    // line and the quiet restart (waiting while another action holds the lock).
    void Modem_DeviceReturned(const QString &device);
    void ModemExclusive_Busy(QObject *owner);
    void ModemExclusive_Free();
    void cmdConnect_Click();

    // The waits of an unattended retry (5000 ms) and of a restart (1000 ms);
    // tests shorten them.
    void setRetryWaitMs(int ms) { m_retryWaitMs = ms; }
    void setRestartPauseMs(int ms) { m_restartPauseMs = ms; }
    // How long a returned device waits for the modem lock between tries.
    void setReconnectRetryMs(int ms) { m_reconnectRetryMs = ms; }

private:
    // The status line and label of a start that has begun (once per start).
    void showStartingUp();
    enum class Outcome { Resume, Retry, Stop };
    Outcome handleConnectError(ErrorRecord error, bool connected, int &retries);
    void reportStartupServices();
    void openJournals();

    AppContext &m_context;
    Modem &m_modem;
    LockedResource &m_modemExclusive;
    ErrClone &m_lastError;
    ModemSettingsPage &m_page;
    ReportSink &m_report;
    SessionServices &m_session;
    std::array<JournalField, 3> m_journalFields{};
    ModemState m_lastState = ModemState::Disconnected;
    int m_retryWaitMs = 5000;
    int m_restartPauseMs = 1000;
    int m_reconnectRetryMs = 1000;
};
