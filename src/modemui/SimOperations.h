#pragma once

#include <QList>
#include <QObject>
#include <QString>

class AppContext;
class LockedResource;
class Modem;
class ModemConnection;
class ModemSettingsPage;
class ReportSink;
class SessionServices;

// The settings page's operations that reach past the connection into the SIM
// and the network: the SMS service centre number, reading the messages stored
// on the SIM, and the unconditional forwarding of voice calls. Connects the
// page's three buttons to their handlers itself.
class SimOperations : public QObject
{
    Q_OBJECT
public:
    SimOperations(AppContext &context, Modem &modem, LockedResource &modemExclusive,
                  ModemConnection &connection, ModemSettingsPage &page, ReportSink &report,
                  SessionServices &session, QObject *parent = nullptr);

    void cmdSMSC_Click();
    void cmdReadMessages_Click();
    void cmdCallForward_Click();

    // Reads the stored messages and hands each to the received-message
    // handling (through the session, as if it arrived now); a failure is
    // reported, the messages handled before it stay.
    void ReadStoredMessages();
    // The report lines of a forwarding change: 7125 (and unless quiet a
    // message box) when the network did not take the requested number, then
    // 7123 or 7124 for the forwarding now in force.
    void ReportCallForwarding(const QString &result, const QString &requested, bool quiet);

private:
    AppContext &m_context;
    Modem &m_modem;
    LockedResource &m_modemExclusive;
    ModemConnection &m_connection;
    ModemSettingsPage &m_page;
    ReportSink &m_report;
    SessionServices &m_session;
};
