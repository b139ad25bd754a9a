#pragma once

#include "IncomingSms.h"
#include "ModemErrorInfo.h"
#include "ModemState.h"
#include "OutgoingSms.h"
#include "PhoneAddress.h"
#include "RegistrationState.h"
#include "SimPhonebookEntry.h"
#include "SimulatorConfig.h"
#include "StatusReportInfo.h"
#include "SubmitOutcome.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class AtModemBackend;
class ModemBackend;
class ModemSimulator;
class SmppModemBackend;

// The modem component as the program sees it: one object per modem, its
// operations blocking until done, its events on the caller's thread.
//
// Open picks the backend: the simulator for modem type -1, the SMS gateway
// client (SMPP 3.4) for type 100, the AT driver for every other type.
// Events of the backend are queued and emitted only while
// no operation of this object runs (after it returned, through a queued
// call) and while EventsEnabled is true, in the order they arrived; so a
// handler may call the modem again, and nothing arriving meanwhile is lost.
// A backend may also do work of its own in a local event loop (reading a
// message that was announced); events wait until it is done. Otherwise they
// go in whatever event loop runs, also one the program spins for a pause,
// so none waits for the pause to end.
// Every operation raises KestalError with a number of the TelvraxErrors
// table; those that need a connection raise NotConnected (12001) on a closed
// modem. Every number and text an operation is given is checked here first
// (ModemArguments), before any backend sees it: a refused one raises
// NumberRefused or TextRefused and nothing reaches the modem.
class Modem : public QObject
{
    Q_OBJECT
public:
    explicit Modem(QObject *parent = nullptr);
    ~Modem() override;

    ModemState State() const;

    bool LogEnabled() const { return m_logEnabled; }
    void SetLogEnabled(bool value);

    // timeoutSeconds bounds every later operation too; flags are reserved (0).
    void Open(int modemType, int port, const QString &smsc, int notifyMode, int timeoutSeconds = 60,
              int flags = 0);
    void Close();

    // Whether Open has a backend made for the type: one of its own (the
    // simulator -1, the SMS gateway 100: backendKind), or the AT driver with
    // a profile of that type (ModemProfile::hasProfile). Open takes any other
    // type too, as a generic AT modem.
    static bool IsKnownType(int modemType);

    // Empty before identification; kept after Close (and after a failed Open
    // that got as far) until the next Open starts.
    QString Manufacturer() const;
    QString Model() const;
    QString Revision() const;
    QString Imei() const;
    // The SIM's subscriber identity, "" when the modem does not tell; read at
    // start-up and kept like the ones above.
    QString Imsi() const;

    qint16 SendText(const QString &destination, const QString &text, bool statusReport);
    qint16 SendMessage(const OutgoingSms &message);
    // Hands a message over without waiting for its result: returns a ticket
    // at once and raises only what SendMessage raises before anything is
    // sent (a closed modem, a bad number, a text that does not fit). The
    // result comes later as SubmitDone with that ticket, in the event queue
    // like every other event. A gateway keeps up to SubmitWindow() messages
    // on their way and paces them to its MaxPerSecond; a modem sends each at
    // once, before Submit returns, so its window is 1.
    quint64 Submit(const OutgoingSms &message);
    int SubmitWindow() const;

    bool EventsEnabled() const { return m_eventsEnabled; }
    void SetEventsEnabled(bool value);
    // Hands over every queued event now, unless an operation, the backend's
    // own work or a handler is running: the program calls it before it
    // switches the events off at exit, so nothing that arrived is lost.
    void DeliverPendingEvents();

    int SimMessageCount();
    int SimCapacity();
    QList<IncomingSms> ReadSimMessages(int which, bool deleteAfterReading);
    QList<SimPhonebookEntry> ReadSimPhonebook();
    // mode 2 query (number ""), 3 register, 4 erase (number ""); returns the
    // number calls are now forwarded to, "" for none.
    QString CallForwarding(int mode, int callClass, int reason, const QString &number);

    // The network as the modem sees it now: the received signal strength
    // (+CSQ rssi: 0..31, 99 unknown), the operator's name ("" for none) and
    // the registration. The SMS gateway has no radio (HasRadio false): 99,
    // its host:port, Home while bound.
    int SignalQuality();
    QString Operator();
    RegistrationState Registration();
    bool HasRadio() const;

    bool DeleteAfterRead() const { return m_deleteAfterRead; }
    void SetDeleteAfterRead(bool value);

    // After the connection is lost, watch for the same device to come back
    // (its /dev/serial/by-id name, or the same path) and raise
    // DeviceReturned once it has; the caller then opens it again. Off by
    // default.
    bool WatchDevice() const { return m_watchDevice; }
    void SetWatchDevice(bool value);
    // The modem profile the last Open chose ("" for the simulator).
    QString ProfileName() const;

    // -- for tests and the command-line tool --------------------------------
    // Use this backend for every modem type from the next Open on (takes
    // ownership); tests of the program drive a scripted backend this way.
    void setBackend(ModemBackend *backend);
    ModemBackend *backend() const { return m_backend; }
    // The simulator in use, nullptr unless the last Open was of type -1.
    ModemSimulator *simulator() const;
    // The gateway client in use, nullptr unless the last Open was of type 100.
    SmppModemBackend *gateway() const;
    // Timings for simulators created from now on, and for the one in use;
    // without it a simulator reads the [Simulator] section of Telvrax.ini.
    void setSimulatorConfig(const SimulatorConfig &config);
    // The AT driver opens this device instead of the one the port number
    // maps to; empty: the port's own device.
    void setDevicePath(const QString &path);
    // True while an operation runs (events are held meanwhile).
    bool isBusy() const { return m_depth > 0; }

Q_SIGNALS:
    // state: the number of a ModemState.
    void NewStatus(int state);
    void StatusReport(const StatusReportInfo &report);
    void MessageReceived(const IncomingSms &message);
    void Ring(const PhoneAddress &caller);
    void SubmitDone(const SubmitOutcome &outcome);
    // Raised on its own, outside any call: the connection lost while idle
    // (a lost call raises the same error to its caller instead), a stored
    // message that cannot be decoded (its index; it stays stored), the
    // message memory full.
    void ModemError(const ModemErrorInfo &error);
    void DeviceReturned(const QString &device);

private:
    struct PendingEvent
    {
        enum Kind { Status, Report, Received, Call, Submitted, Error, Returned };
        explicit PendingEvent(int newState) : kind(Status), state(newState) {}
        explicit PendingEvent(const StatusReportInfo &info) : kind(Report), report(info) {}
        explicit PendingEvent(const IncomingSms &sms) : kind(Received), message(sms) {}
        explicit PendingEvent(const PhoneAddress &address) : kind(Call), caller(address) {}
        explicit PendingEvent(const SubmitOutcome &result) : kind(Submitted), outcome(result) {}
        explicit PendingEvent(const ModemErrorInfo &info) : kind(Error), error(info) {}
        explicit PendingEvent(Kind k, const QString &text) : kind(k), device(text) {}
        Kind kind = Status;
        int state = 0;
        StatusReportInfo report;
        IncomingSms message;
        PhoneAddress caller;
        SubmitOutcome outcome;
        ModemErrorInfo error;
        QString device;
    };

    // Counts the operations on the stack; the last one to leave lets the
    // queued events go.
    class Operation
    {
    public:
        explicit Operation(Modem *modem);
        ~Operation();
        Operation(const Operation &) = delete;
        Operation &operator=(const Operation &) = delete;

    private:
        Modem *m_modem;
    };

    enum class BackendKind { Simulator, Gateway, AtDriver };
    // Which backend serves a modem type; every type the AT driver's.
    static BackendKind backendKind(int modemType);
    ModemBackend &connectedBackend();
    ModemBackend *backendFor(int modemType);
    void adopt(ModemBackend *backend);
    void enqueueFrom(const ModemBackend *backend, const PendingEvent &event);
    void enqueue(const PendingEvent &event);
    void scheduleFlush();
    void flushEvents();

    ModemBackend *m_backend = nullptr;  // the one in use
    ModemBackend *m_injected = nullptr; // setBackend's, used for every type
    ModemSimulator *m_simulator = nullptr;
    AtModemBackend *m_driver = nullptr;
    SmppModemBackend *m_gateway = nullptr;
    QList<ModemBackend *> m_owned; // deleted with this object
    std::optional<SimulatorConfig> m_simulatorConfig;
    QString m_devicePath;

    bool m_logEnabled = false;
    bool m_eventsEnabled = true;
    bool m_deleteAfterRead = false;
    bool m_watchDevice = false;

    int m_depth = 0;
    bool m_flushScheduled = false;
    bool m_emitting = false;
    QList<PendingEvent> m_pending;
};
