#pragma once

#include "ModemBackend.h"
#include "SimulatorConfig.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QString>

#include <functional>

class QTimer;

// Modem type -1: a GSM modem and its network in memory, deterministic, with
// the same contract as the AT driver. Sent messages come back as received
// messages "R:" + text from the number they went to, delivery reports follow
// sends, and a few destination numbers and port numbers stand for failures
// (see docs/telvrax.md), so the program's error paths can be run end to end.
//
// Operations block in a local event loop for their configured delay. A call
// made from inside that loop (a timer, another object's handler) waits until
// the operation already running has done its work, so operations never
// overlap.
class ModemSimulator : public ModemBackend
{
    Q_OBJECT
public:
    explicit ModemSimulator(QObject *parent = nullptr); // SimulatorConfig::load()
    ModemSimulator(const SimulatorConfig &config, QObject *parent = nullptr);
    ~ModemSimulator() override;

    void setConfig(const SimulatorConfig &config);
    const SimulatorConfig &config() const { return m_config; }

    void Open(int modemType, int port, const QString &smsc, int notifyMode, int timeoutSeconds,
              int flags) override;
    void Close() override;
    QString ProfileName() const override { return QStringLiteral("simulator"); }

    qint16 SendMessage(const OutgoingSms &message) override;

    // What the configuration says (signalQuality, operatorName,
    // registration), each read in an operation of its own, without delay.
    int SignalQuality() override;
    QString Operator() override;
    RegistrationState Registration() override;

    int SimMessageCount() override;
    int SimCapacity() override;
    QList<IncomingSms> ReadSimMessages(int which, bool deleteAfterReading) override;
    QList<SimPhonebookEntry> ReadSimPhonebook() override;
    QString CallForwarding(int mode, int callClass, int reason, const QString &number) override;

    // -- the network side, for tests --------------------------------------
    // A message arrives now: raised as MessageReceived when the connection
    // routes received messages (notify mode 2), else stored on the SIM.
    void simulateIncoming(const IncomingSms &message);
    // A voice call from number rings now (one Ring event per call).
    void simulateRing(const QString &number);
    // Replaces the SIM's stored messages (oldest first, all unread). Each
    // gets its StoredParts key, unless it comes with one (a message read
    // before: the same message again).
    void setSimMessages(const QList<IncomingSms> &messages);
    // The SIM's subscriber identity from the next start on.
    void setImsi(const QString &imsi) { m_simImsi = imsi; }

    static constexpr const char *DefaultImsi = "001010123456789";
    void setPhonebook(const QList<SimPhonebookEntry> &entries);
    void setForwardingNumber(const QString &number) { m_forwardedTo = number; }
    QString forwardingNumber() const { return m_forwardedTo; }
    // The reference the next accepted message gets (0..255).
    using ModemBackend::setNextReference;
    QString serviceCentre() const { return m_smsc; }

    // The country code the simulated network puts before national numbers.
    static constexpr const char *CountryCode = "+39";

Q_SIGNALS:
    void turnFreed(QPrivateSignal);

private:
    struct Scheduled
    {
        qint64 dueMs = 0;
        quint64 sequence = 0;
        std::function<void()> action;
        QString echoTo; // non-empty for a pending "R:" reply, stored on the SIM at Close
        QString echoText;
    };

    struct Step
    {
        int delayMs = 0;
        std::function<void()> work;
    };

    // Waits until no other operation runs, then runs the steps one after the
    // other, each after its delay, inside a local event loop (steps without a
    // delay at once, without one). The work is done in the loop's callbacks,
    // so a call made from inside the loop can wait for it without deadlock. An error raised by a step ends the operation
    // (after onFailure) and reaches the caller.
    void runOperation(const QList<Step> &steps, const std::function<void()> &onFailure = {});
    void waitForTurn();
    // A reading of the network on a ready modem.
    void readNetwork(const std::function<void()> &read);
    // A SIM counter, read like the modem's +CPMS? (the port may make it fail).
    int readCounter(const std::function<int()> &counter);
    void schedule(int delayMs, std::function<void()> action, const QString &echoTo = {},
                  const QString &echoText = {});
    void runDue();
    void storeOnSim(const IncomingSms &message);
    IncomingSms makeReceived(const QString &originator, const QString &text) const;
    // The message as kept in the simulated memory: with its StoredParts key.
    IncomingSms kept(IncomingSms message);
    void log(const QString &line);

    SimulatorConfig m_config;
    int m_port = 0;
    QString m_smsc;
    QString m_simImsi = QLatin1String(DefaultImsi);

    int m_storedCount = 0; // messages ever stored, numbering their keys
    QList<IncomingSms> m_simMessages;
    QList<bool> m_simRead; // per stored message: read already
    QList<SimPhonebookEntry> m_phonebook;
    QString m_forwardedTo;

    bool m_operationRunning = false;
    QList<Scheduled> m_scheduled;
    quint64 m_sequence = 0;
    QElapsedTimer m_clock;
    QTimer *m_timer = nullptr;
};
