#pragma once

#include "AtResponse.h"
#include "ConcatAssembler.h"
#include "ModemBackend.h"
#include "ModemProfile.h"
#include "TextModeSms.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class AtConversation;
class DeviceWatch;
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

    // notifyMode: 0 no indications, 1 delivery reports, 2 messages and
    // reports. timeoutSeconds bounds each network operation; local commands
    // wait at most 15 s of it. flags: none defined, pass 0.
    void Open(int modemType, int port, const QString &smsc, int notifyMode, int timeoutSeconds,
              int flags) override;
    void Close() override;

    qint16 SendMessage(const OutgoingSms &message) override;

    // Counters of the profile's message memory (+CPMS?); SimCountersUnreadable when unreadable.
    int SimMessageCount() override;
    int SimCapacity() override;
    // which: 0 every received message, 1 unread ones, 2 read ones. Parts of
    // long messages come joined, oldest first; sent drafts and stored
    // delivery reports are neither returned nor deleted.
    QList<IncomingSms> ReadSimMessages(int which, bool deleteAfterReading) override;
    QList<SimPhonebookEntry> ReadSimPhonebook() override;
    // The program passes (mode, 1, 0) for voice calls, unconditional: the
    // second value is taken as the 27.007 class (1 voice) and the third as
    // the reason (0 unconditional). Returns what the network reports after
    // the change, which may differ from the number asked for.
    QString CallForwarding(int mode, int callClass, int reason, const QString &number) override;

    // One command each (+CSQ, +COPS=3,0;+COPS? for the long alphanumeric
    // name, +CREG?), on the modem's local state: nothing goes to the network.
    int SignalQuality() override;
    QString Operator() override;
    RegistrationState Registration() override;

    QString ProfileName() const override { return m_profile.name; }
    // After a lost connection, watch for the device to come back: its stable
    // name (/dev/serial/by-id) found at Open, or the path it was opened as.
    void setWatchDevice(bool value) override;
    // While it carries out what unsolicited codes asked for.
    bool isWorking() const override { return m_runningJobs; }

    // Opens this device instead of the one the port number maps to (the
    // command-line tool's --device, tests with a pseudo-terminal). Empty:
    // map the port number through PortMap.
    void setDevicePath(const QString &path) { m_devicePathOverride = path; }
    // Uses this profile instead of the one the modem type selects.
    void setProfileOverride(const ModemProfile &profile);
    // Ring tracking: a call ends after callEndMs without RING; a RING waits
    // up to clipWaitMs for the caller's number before it is announced.
    void setRingTimings(int callEndMs, int clipWaitMs);
    // Where stable device names are looked up (tests use a folder of their
    // own) and how fast a returning device is noticed.
    void setDeviceIdFolder(const QString &folder) { m_idFolder = folder; }
    void setWatchTimings(int pollMs, int settleMs, int presentAllAlongMs);

    const ModemProfile &profile() const { return m_profile; }
    // True when the last Open fell back to (or was told to use) text mode.
    bool isTextMode() const { return m_textMode; }

private:
    // The parts of one sent message still waiting for their delivery report.
    struct PendingReport
    {
        qint16 messageReference = 0;
        int partsLeft = 0;
        bool raised = false;
    };

    bool linkUp() const override;
    int shortTimeout() const;
    QList<QByteArray> command(const QByteArray &command, const QByteArray &prefix = {}, bool network = false);
    bool tryCommand(const QByteArray &command, const QByteArray &prefix = {});
    void startUp(const QString &smsc, int notifyMode);
    void selectMessageMode();
    void chooseTextCharset();
    void probe();
    void checkPin();
    void readIdentity();
    void readImsi();
    void configureIndications(int notifyMode);
    void checkSignal();
    void checkRegistration();
    QPair<int, int> storageCounters();
    qint16 sendInTextMode(const OutgoingSms &message);
    // A received message of the memory in use, as one listing gives it.
    struct StoredMessage
    {
        int index = -1;
        bool received = true; // not a draft, a sent copy or a stored report
        std::optional<DecodedSms> sms;
        QString problem; // why it could not be decoded
        QByteArray signature;
    };
    QList<StoredMessage> listStored(int which);
    void onUnsolicited(const AtResponse::Urc &urc);
    void onConnectionLost(const QString &reason);
    // Raises the ModemError event.
    void report(int n, const QString &detail, int index = -1);
    // false when the PDU cannot be decoded (reported, with index when stored).
    bool handleMessagePdu(const QByteArray &pdu, int index = -1);
    bool handleReportPdu(const QByteArray &pdu, int index = -1);
    // storedKey: what the modem's memory holds of it (the PDU; in text mode
    // its fields), kept with a message read from there; empty when routed.
    bool handleIncoming(const std::function<DecodedSms()> &decode, int index, bool report,
                        const QByteArray &storedKey = {});
    void raiseReport(const DecodedSms &report);
    void deliverAssembled(const QList<AssembledSms> &messages);
    void readStored(int index, bool report, const QByteArray &memory);
    // The receiving memory is full: new messages go to the phone's own
    // memory when the modem offers one (reported either way, once).
    void moveReceiveMemory();
    // Moves when the counters say the receiving memory is full.
    void checkReceiveMemory();
    void ringTone();
    void callerNumber(const QString &number);
    void announceCall();
    void queueJob(std::function<void()> job);
    void runJobs();

    AtConversation *m_conversation = nullptr;
    std::unique_ptr<ConcatAssembler> m_assembler;
    ModemProfile m_profile;
    bool m_profileOverridden = false;
    QString m_devicePathOverride;
    // The device of the last successful Open and its stable name, so a
    // device that comes back under another node is found again.
    QString m_openedDevice;
    QString m_openedStableName;
    QString m_idFolder;
    DeviceWatch *m_watch = nullptr;
    bool m_watchDevice = false;
    bool m_deviceLost = false; // lost and not opened again since
    // Index -> PDU of the received messages the last listing returned: an
    // arrival notice for one of them (modems send it during or right after
    // the listing) must not hand it over a second time.
    QHash<QString, QByteArray> m_listedPdus; // "SM:3" -> PDU
    // +CPMS memories: read and delete (the profile's), and where new
    // messages go (the phone's own once the SIM is full).
    QByteArray m_readMemory;
    QByteArray m_receiveMemory;
    bool m_memoryFullReported = false;
    bool m_textMode = false;
    TextModeSms::Charset m_charset = TextModeSms::Charset::Ira;
    QByteArray m_lastCsmp; // text mode: the +CSMP last set
    int m_operationDepth = 0;

    // TP-MR of each part of a multi-part message -> that message, so one
    // delivery report is raised per message.
    QHash<int, std::shared_ptr<PendingReport>> m_partReports;

    // Work unsolicited codes asked for (read a stored message, acknowledge a
    // routed one), done once no operation runs.
    QList<std::function<void()>> m_jobs;
    bool m_jobsScheduled = false;
    bool m_runningJobs = false;

    QTimer *m_callEndTimer = nullptr;
    QTimer *m_clipWaitTimer = nullptr;
    QTimer *m_assemblerTimer = nullptr;
    bool m_callActive = false;
    bool m_callAnnounced = false;
    QString m_callerNumber;
};
