#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class AppContext;
class LockedResource;
class Modem;
class ModemConnection;
class ModemSettingsPage;
struct IncomingSms;

// The settings page's operations that reach past the connection into the SIM
// and the network: the SMS service centre number, reading the messages stored
// on the SIM, and the unconditional forwarding of voice calls. Connects the
// page's three buttons to their handlers itself.
class SimOperations : public QObject
{
    Q_OBJECT
public:
    // What the operations need of the window that owns them.
    struct Host
    {
        std::function<void(const QString &text, qint16 reference, bool replaceNext)> ReportAppend;
        // Answer code; title "" means the program's title.
        std::function<int(const QString &prompt, int buttons, const QString &title)> ShowMsgBox;
        // The received-message handling: every message read from the SIM goes
        // through it as if it arrived now.
        std::function<void(const IncomingSms &message)> MessageReceived;
        // Told the whole list first, before MessageReceived runs for each
        // message of it; may be empty.
        std::function<void(const QList<IncomingSms> &messages)> MessagesListed;
        // The click action of the data-file frame's save button.
        std::function<void()> ApplyFileSettings;
    };

    SimOperations(AppContext &context, Modem &modem, LockedResource &modemExclusive,
                  ModemConnection &connection, ModemSettingsPage &page, Host host, QObject *parent = nullptr);

    void cmdSMSC_Click();
    void cmdReadMessages_Click();
    void cmdCallForward_Click();

    // Reads the stored messages and hands each to the received-message
    // handling; a failure is reported, the messages handled before it stay.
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
    Host m_host;
};
