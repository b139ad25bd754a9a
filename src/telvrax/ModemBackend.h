#pragma once

#include "IncomingSms.h"
#include "ModemErrorInfo.h"
#include "ModemState.h"
#include "OutgoingSms.h"
#include "RegistrationState.h"
#include "SimPhonebookEntry.h"
#include "StatusReportInfo.h"
#include "SubmitOutcome.h"
#include "TelvraxLog.h"

#include <QList>
#include <QObject>
#include <QString>

// What the Modem facade drives: the simulator, the AT driver or the SMS
// gateway client. Every call
// blocks until done and raises KestalError (custom numbers) on failure. A
// backend emits its events whenever they happen; the facade queues them and
// hands them on only while no operation is running and the backend does no
// work of its own (isWorking).
//
// It also keeps what every backend keeps (the state, the identity strings,
// the time-out and notify mode of the last Open, delete-after-read, the log,
// the counters of tickets and references), so each backend adds only its own.
class ModemBackend : public QObject
{
    Q_OBJECT
public:
    explicit ModemBackend(QObject *parent = nullptr);
    ~ModemBackend() override = default;

    virtual void Open(int modemType, int port, const QString &smsc, int notifyMode, int timeoutSeconds,
                      int flags) = 0;
    virtual void Close() = 0;
    virtual int State() const { return int(m_state); }

    virtual QString Manufacturer() const { return m_identity.manufacturer; }
    virtual QString Model() const { return m_identity.model; }
    virtual QString Revision() const { return m_identity.revision; }
    virtual QString Imei() const { return m_identity.imei; }
    // The SIM's subscriber identity (3GPP TS 27.007 +CIMI); "" when unknown.
    virtual QString Imsi() const { return m_identity.imsi; }

    // SendMessage of a text: no class, parts when it is long.
    virtual qint16 SendText(const QString &destination, const QString &text, bool statusReport);
    virtual qint16 SendMessage(const OutgoingSms &message) = 0;
    // Hands a message over without waiting for its result and returns its
    // ticket (never 0); the outcome comes later as SubmitDone. This default
    // sends at once with SendMessage (a modem sends one message at a time);
    // the gateway keeps up to SubmitWindow() messages on their way.
    virtual quint64 Submit(const OutgoingSms &message);
    virtual int SubmitWindow() const { return 1; }

    virtual int SimMessageCount() = 0;
    virtual int SimCapacity() = 0;
    virtual QList<IncomingSms> ReadSimMessages(int which, bool deleteAfterReading) = 0;
    virtual QList<SimPhonebookEntry> ReadSimPhonebook() = 0;
    // mode 2 query, 3 register, 4 erase; callClass 1 voice; reason 0 unconditional
    // (3GPP TS 27.007 +CCFC). Returns the number now forwarded to, "" for none.
    virtual QString CallForwarding(int mode, int callClass, int reason, const QString &number) = 0;

    // The network as the modem sees it now (27.007 +CSQ, +COPS, +CREG):
    // the received signal strength 0..31 (99 unknown), the operator's name
    // ("" for none), the registration. An answer the modem refuses gives the
    // unknown value; a lost connection raises.
    virtual int SignalQuality() = 0;
    virtual QString Operator() = 0;
    virtual RegistrationState Registration() = 0;
    // False for a backend without a radio (the SMS gateway): no signal, and
    // the operator is the gateway it is bound to.
    virtual bool HasRadio() const { return true; }

    virtual bool DeleteAfterRead() const { return m_deleteAfterRead; }
    virtual void setDeleteAfterRead(bool value) { m_deleteAfterRead = value; }

    // Notes what the backend does and says in Telvrax.log.
    virtual void setLogEnabled(bool value) { m_log.setEnabled(value); }
    bool logEnabled() const { return m_log.isEnabled(); }
    // The notify mode the last Open was given (0 none, 1 reports, 2 messages
    // and reports).
    int notifyMode() const { return m_notifyMode; }

    // The name of the modem profile the last Open chose ("" when none applies).
    virtual QString ProfileName() const { return {}; }
    // When on, a backend that lost its device watches for it to come back
    // and then raises DeviceReturned once. Off by default.
    virtual void setWatchDevice(bool value) { Q_UNUSED(value) }

    // True while the backend works in an event loop of its own outside the
    // facade's operations (reading a message an indication announced); it
    // emits workDone when that work is over.
    virtual bool isWorking() const { return false; }

Q_SIGNALS:
    void workDone();
    void NewStatus(int state);
    void StatusReport(const StatusReportInfo &report);
    void MessageReceived(const IncomingSms &message);
    void Ring(const PhoneAddress &caller);
    void SubmitDone(const SubmitOutcome &outcome);
    // A failure or notice outside any call (see ModemErrorInfo).
    void ModemError(const ModemErrorInfo &error);
    // The device lost earlier is there again (setWatchDevice): opening it
    // now should work. device is the path it came back as.
    void DeviceReturned(const QString &device);

protected:
    // Manufacturer, model, revision, IMEI and IMSI as the last Open found
    // them; cleared when the next Open starts.
    struct Identity
    {
        QString manufacturer;
        QString model;
        QString revision;
        QString imei;
        QString imsi;
    };

    ModemState state() const { return m_state; }
    bool isReady() const { return m_state == ModemState::Ready; }
    // Raises NewStatus when the state changes, then calls stateChanged.
    void setState(ModemState state);
    virtual void stateChanged() {}
    // Raises NotConnected (with operation as its detail, when given) unless
    // the backend is ready and its link is up.
    void requireReady(const char *operation = nullptr) const;
    // Whether the connection under a ready backend is still there.
    virtual bool linkUp() const { return true; }

    quint64 nextTicket() { return ++m_lastTicket; }
    // For backends that number their messages themselves (the simulator,
    // the gateway): 0..255, then 0 again.
    qint16 takeReference();
    void setNextReference(int reference) { m_nextReference = reference & 0xFF; }

    Identity m_identity;
    TelvraxLog m_log;
    int m_timeoutMs = 60000;
    int m_notifyMode = 0;
    bool m_deleteAfterRead = false;
    // The concatenation reference (TS 23.040 9.2.3.24.1) of the next long
    // message; it starts anywhere, so the parts of a message sent before a
    // restart are not joined with new ones.
    quint8 m_concatReference = 0;

private:
    ModemState m_state = ModemState::Disconnected;
    quint64 m_lastTicket = 0;
    int m_nextReference = 0;
};
