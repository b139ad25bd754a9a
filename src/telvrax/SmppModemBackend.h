#pragma once

#include "ConcatAssembler.h"
#include "ModemBackend.h"
#include "SmppConfig.h"
#include "SmppPdu.h"
#include "SmppSession.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSslCertificate>
#include <QString>

#include <deque>
#include <memory>
#include <optional>

class KestalError;
class QTimer;

// Modem type 100: an SMS gateway (an operator's or an aggregator's SMSC)
// spoken to in SMPP 3.4 over TCP, or TLS when [Smpp] Tls=1. Open binds as a
// transceiver, or as a transmitter and a receiver on two connections when
// the gateway refuses that; notify mode 0 binds a transmitter only.
//
// Sending keeps up to Window submit_sm on their way and at most MaxPerSecond
// leave in any second. A text goes exactly as the PDU path would send it
// (alphabet, parts, concatenation header, class 0 for flash). SendText and
// SendMessage wait for their message's answer; Submit hands it over and
// reports its outcome later (SubmitDone), which is how a list goes out at the
// gateway's speed. A gateway that is busy (throttled, queue full) gets the
// part again after a pause that grows, until the time-out given to Open.
//
// Delivery receipts become StatusReport for the message's reference (one
// per message, as on a modem); mobile-originated messages become
// MessageReceived, parts joined. Notify mode 1 refuses received messages
// with a temporary error, so the gateway keeps them for later.
// The SIM operations have nothing to work on and raise OperationNotSupported;
// the SIM counters raise SimCountersUnreadable, which the program's start
// passes over.
class SmppModemBackend : public ModemBackend
{
    Q_OBJECT
public:
    explicit SmppModemBackend(QObject *parent = nullptr);
    ~SmppModemBackend() override;

    // port and smsc are not used: the gateway's address is in [Smpp].
    void Open(int modemType, int port, const QString &smsc, int notifyMode, int timeoutSeconds,
              int flags) override;
    void Close() override;

    // The identity is the gateway's system id (Manufacturer), "SMPP 3.4 " +
    // the bind mode (Model), the interface version it reports (Revision),
    // and host:port (Imei).
    // Not a modem: no profile of start-up quirks applies.
    QString ProfileName() const override { return QStringLiteral("SMS gateway (SMPP 3.4)"); }

    qint16 SendMessage(const OutgoingSms &message) override;
    quint64 Submit(const OutgoingSms &message) override;
    int SubmitWindow() const override;

    // No radio: no signal (99), the gateway's host:port as the operator,
    // Home while bound. Nothing is asked of the gateway.
    int SignalQuality() override;
    QString Operator() override;
    RegistrationState Registration() override;
    bool HasRadio() const override { return false; }

    int SimMessageCount() override;
    int SimCapacity() override;
    QList<IncomingSms> ReadSimMessages(int which, bool deleteAfterReading) override;
    QList<SimPhonebookEntry> ReadSimPhonebook() override;
    QString CallForwarding(int mode, int callClass, int reason, const QString &number) override;

    // "transceiver", "transmitter+receiver" or "transmitter"; empty when closed.
    QString bindMode() const { return m_bindMode; }
    // The system id the gateway gave in its bind answer.
    QString gatewaySystemId() const { return m_gatewaySystemId; }

    // -- for tests and the command-line tool --------------------------------
    // These settings instead of the [Smpp] section of Telvrax.ini.
    void setConfig(const SmppConfig &config) { m_configOverride = config; }
    // Certificates trusted for TLS beside the system's (a test gateway's).
    void setTlsCaCertificates(const QList<QSslCertificate> &certificates) { m_extraCa = certificates; }
    // The reference the next message gets (0..255).
    using ModemBackend::setNextReference;
    // The pause before a part the gateway was too busy for goes again:
    // firstMs, doubling up to maxMs (default 250 ms to 8 s).
    void setRetryPauses(int firstMs, int maxMs);
    // Messages handed over and not finished yet (queued or on their way).
    int pendingMessages() const { return int(m_messages.size()); }
    // Parts whose receipt is still awaited.
    int trackedReceipts() const { return int(m_receiptsById.size()); }

Q_SIGNALS:
    void progressed(QPrivateSignal);

private:
    // A message that asked for a delivery receipt, until its final one.
    struct ReceiptWatch
    {
        qint16 reference = 0;
        QString destination; // as the caller gave it: the program matches reports by it
        QDateTime submitTime;
        int partsTotal = 1;
        int partsLeft = 1;
        bool raised = false;
        QList<QByteArray> keys; // its parts' message ids, normalised
    };
    struct Message
    {
        quint64 ticket = 0;
        qint16 reference = 0;
        bool reported = false; // emits SubmitDone (Submit), else a caller waits (SendText)
        bool finished = false;
        int partsLeft = 0;
        QDeadlineTimer deadline;
        std::optional<ErrorRecord> error;
        std::shared_ptr<ReceiptWatch> watch; // when a receipt was asked for
    };
    struct Part
    {
        quint64 ticket = 0;
        quint64 order = 0; // sending order, kept when a part goes again
        QByteArray body;
        QString logDetail;
    };

    void stateChanged() override;
    bool linkUp() const override;
    SmppConfig activeConfig() const;
    void bindAll(const SmppConfig &config, int notifyMode);
    SmppSession *openSession(const QString &name, const SmppConfig &config);
    // The answer's status, or std::nullopt when the gateway dropped the
    // connection instead of answering.
    std::optional<quint32> bind(SmppSession *session, quint32 commandId, const SmppConfig &config,
                                Smpp::BindResp *resp);
    void closeSessions(int waitMs);
    void onSessionLost(const QString &reason);
    SmppSession *transmitter() const;

    quint64 enqueue(const OutgoingSms &message, bool reported);
    qint16 sendAndWait(const OutgoingSms &message);
    void pump();
    void onSubmitAnswer(const Part &part, const SmppSession::Answer &answer);
    void finish(Message &message, std::optional<ErrorRecord> error);
    // Ends every message not finished yet with this error; onlyUnsent spares
    // those with a part on its way, whose answer still decides.
    void failEverything(int errorCode, const QString &detail, bool onlyUnsent);
    void schedulePump(int delayMs);

    void onRequest(SmppSession *session, const Smpp::Frame &frame);
    void handleReceipt(const Smpp::ShortMessage &message);
    void handleMobileOriginated(const Smpp::ShortMessage &message);
    void deliverAssembled(const QList<AssembledSms> &messages);
    void track(const QByteArray &messageId, const std::shared_ptr<ReceiptWatch> &watch);
    std::shared_ptr<ReceiptWatch> findWatch(const QByteArray &messageId) const;
    void forget(const std::shared_ptr<ReceiptWatch> &watch);

    std::unique_ptr<ConcatAssembler> m_assembler;
    std::optional<SmppConfig> m_configOverride;
    QList<QSslCertificate> m_extraCa;
    SmppConfig m_config;
    QPointer<SmppSession> m_transceiver; // or the transmitter of a pair
    QPointer<SmppSession> m_receiver;    // the receiver of a pair, else null
    QString m_bindMode;
    QString m_gatewaySystemId;

    QHash<quint64, Message> m_messages;
    std::deque<Part> m_queue;
    quint64 m_nextOrder = 0;
    int m_inFlight = 0;
    int m_callsWaiting = 0; // SendText/SendMessage calls waiting for their answer
    QElapsedTimer m_clock;
    std::deque<qint64> m_sentAt; // send times of the last MaxPerSecond parts
    qint64 m_pausedUntil = 0;
    int m_retryFirstMs = 250;
    int m_retryMaxMs = 8000;
    int m_retryPauseMs = 0; // the pause the next busy answer gets; 0 after a success
    QTimer *m_pumpTimer = nullptr;
    QTimer *m_assemblerTimer = nullptr;

    // Receipts: each part's message id to the message it belongs to; the
    // watch of each reference, so a reused reference drops what the older
    // message left.
    QHash<QByteArray, std::shared_ptr<ReceiptWatch>> m_receiptsById;
    QHash<qint16, std::shared_ptr<ReceiptWatch>> m_watchByReference;
};
