#pragma once

#include "ModemBackend.h"
#include "ModemProfile.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class AtConversation;
class ConcatAssembler;
class QTimer;

// The backend for every real modem type: a GSM modem or phone spoken to in
// AT commands (3GPP TS 27.005 PDU mode, TS 27.007) over a serial device.
// Operations block in a local event loop until the modem answers or the
// time-out given to Open passes; unsolicited codes are turned into events.
class AtModemBackend : public ModemBackend
{
    Q_OBJECT
public:
    explicit AtModemBackend(QObject *parent = nullptr);
    ~AtModemBackend() override;

    void Open(int modemType, int port, const QString &smsc, int notifyMode, int timeoutSeconds,
              int flags) override;
    void Close() override;
    int State() const override { return m_state; }

    QString Manufacturer() const override { return m_manufacturer; }
    QString Model() const override { return m_model; }
    QString Revision() const override { return m_revision; }
    QString Imei() const override { return m_imei; }

    qint16 SendText(const QString &destination, const QString &text, bool statusReport) override;
    qint16 SendMessage(const OutgoingSms &message) override;

    int SimMessageCount() override;
    int SimCapacity() override;
    QList<IncomingSms> ReadSimMessages(int which, bool deleteAfterReading) override;
    QList<SimPhonebookEntry> ReadSimPhonebook() override;
    QString CallForwarding(int mode, int reason, int callClass, const QString &number) override;

    bool DeleteAfterRead() const override { return m_deleteAfterRead; }
    void setDeleteAfterRead(bool value) override { m_deleteAfterRead = value; }

    void setLogEnabled(bool value) override;

    // Opens this device instead of the one the port number maps to (the
    // command-line tool's --device, tests with a pseudo-terminal). Empty:
    // map the port number through PortMap.
    void setDevicePath(const QString &path) { m_devicePathOverride = path; }
    // Uses this profile instead of the one the modem type selects.
    void setProfileOverride(const ModemProfile &profile);
    // Ring tracking: a call ends after callEndMs without RING; a RING waits
    // up to clipWaitMs for the caller's number before it is announced.
    void setRingTimings(int callEndMs, int clipWaitMs);

    const ModemProfile &profile() const { return m_profile; }

private:
    struct PendingReport
    {
        qint16 messageReference = 0;
        int partsLeft = 0;
    };

    void setState(int state);
    void requireReady() const;
    void startUp(const QString &smsc, int notifyMode);
    void checkPin();
    void checkSignal();
    void checkRegistration();
    void readIdentity();
    void configureIndications(int notifyMode);
    void readStorageCounters();
    qint16 sendParts(const QStringList &pduHex, const QList<int> &tpduLengths, bool statusReport);
    void handleUnsolicited(const QString &line, const QString &pdu);
    void handleDeliverPdu(const QString &pdu);
    void handleStatusReportPdu(const QString &pdu);
    void handleRing(const QString &number, bool numberKnown);
    void announceCall();
    void endCall();
    void scheduleJobs();
    void runJobs();
    void connectionLost(const QString &reason);
    QList<IncomingSms> decodeListing(const QStringList &lines, bool deleteAfterReading,
                                     QList<int> *indexesRead);

    AtConversation *m_conversation = nullptr;
    ModemProfile m_profile;
    bool m_profileOverridden = false;
    QString m_devicePathOverride;
    int m_state = 0;
    int m_notifyMode = 0;
    int m_timeoutMs = 60000;
    bool m_deleteAfterRead = false;
    bool m_logEnabled = false;
    QString m_manufacturer;
    QString m_model;
    QString m_revision;
    QString m_imei;
    int m_simUsed = -1;
    int m_simTotal = -1;
    QString m_storage = QStringLiteral("SM");

    // Part references (TP-MR) of multi-part messages -> the reference the
    // caller got, so one delivery report is raised per message.
    QHash<int, PendingReport *> m_partReports;
    QList<std::shared_ptr<PendingReport>> m_reportOwners;

    // Work the unsolicited codes asked for (read a stored message, a stored
    // report), done once no command is in flight.
    QList<std::function<void()>> m_jobs;
    bool m_jobsScheduled = false;
    bool m_runningJobs = false;

    QTimer *m_callEndTimer = nullptr;
    QTimer *m_clipWaitTimer = nullptr;
    bool m_callActive = false;
    bool m_callAnnounced = false;
    QString m_callerNumber;
};
