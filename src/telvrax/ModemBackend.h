#pragma once

#include "IncomingSms.h"
#include "ModemErrorInfo.h"
#include "OutgoingSms.h"
#include "SimPhonebookEntry.h"
#include "StatusReportInfo.h"
#include "SubmitOutcome.h"

#include <QList>
#include <QObject>
#include <QString>

// What the Modem facade drives: the simulator, the AT driver or the SMS
// gateway client. Every call
// blocks until done and raises KestalError (custom numbers) on failure. A
// backend emits its events whenever they happen; the facade queues them and
// hands them on only while no operation is running and the backend does no
// work of its own (isWorking).
class ModemBackend : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~ModemBackend() override = default;

    virtual void Open(int modemType, int port, const QString &smsc, int notifyMode, int timeoutSeconds,
                      int flags) = 0;
    virtual void Close() = 0;
    virtual int State() const = 0;

    virtual QString Manufacturer() const = 0;
    virtual QString Model() const = 0;
    virtual QString Revision() const = 0;
    virtual QString Imei() const = 0;
    // The SIM's subscriber identity (3GPP TS 27.007 +CIMI); "" when unknown.
    virtual QString Imsi() const { return {}; }

    virtual qint16 SendText(const QString &destination, const QString &text, bool statusReport) = 0;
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

    virtual bool DeleteAfterRead() const = 0;
    virtual void setDeleteAfterRead(bool value) = 0;

    virtual void setLogEnabled(bool value) = 0;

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
    quint64 nextTicket() { return ++m_lastTicket; }

private:
    quint64 m_lastTicket = 0;
};
