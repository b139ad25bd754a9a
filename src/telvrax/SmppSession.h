#pragma once

#include "SmppPdu.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>

#include <deque>
#include <functional>

class QElapsedTimer;
class QTcpSocket;
class QTimer;
class TelvraxLog;

// One SMPP connection to the gateway: the socket (TLS when asked), framing,
// sequence numbers, the matching of answers to requests with a time-out per
// request, enquire_link both ways and unbind. It does not know what the PDUs
// mean; the backend does. Everything runs on the thread's event loop; only
// connectTo and close wait, in a local loop.
class SmppSession : public QObject
{
    Q_OBJECT
public:
    // A request's end: the answer, or errorCode (TelvraxErrors n) with detail
    // when none came (ConnectionLost, GatewayNoAnswer).
    struct Answer
    {
        const Smpp::Frame *frame = nullptr;
        int errorCode = 0;
        QString detail;
    };
    using AnswerHandler = std::function<void(const Answer &)>;

    SmppSession(const QString &name, TelvraxLog *log, QObject *parent = nullptr);
    ~SmppSession() override;

    // Raises GatewayUnreachable, GatewayTlsFailed or GatewayNoAnswer (the
    // deadline passed). extraCaCertificates are trusted beside the system's.
    void connectTo(const QString &host, int port, bool tls, const QList<QSslCertificate> &extraCaCertificates,
                   QDeadlineTimer deadline);
    // Every request waits at most this long for its answer (default 60 s).
    void setAnswerTimeoutMs(int ms) { m_answerTimeoutMs = ms; }
    // Sends enquire_link after the link has been quiet for this long; 0 never.
    void setEnquireLinkSeconds(int seconds);

    bool isOpen() const;
    int outstanding() const { return int(m_pending.size()); }
    QString name() const { return m_name; }

    // Sends a request now; its answer (or failure) comes to onAnswer exactly
    // once, later. Returns the sequence number.
    quint32 send(quint32 commandId, const QByteArray &body, AnswerHandler onAnswer,
                 const QString &logDetail = {});
    // Waits for the answer in a local loop; raises the failure.
    Smpp::Frame request(quint32 commandId, const QByteArray &body, const QString &logDetail = {});
    void respond(const Smpp::Frame &request, quint32 status, const QByteArray &body = {},
                 const QString &logDetail = {});
    // generic_nack for a request this side does not take.
    void nack(const Smpp::Frame &request, quint32 status);

    // unbind, its answer awaited at most waitMs, then the socket closed.
    // Outstanding requests fail with NotConnected. No lost() follows.
    void close(int waitMs);
    // Drops the connection at once; outstanding requests fail with errorCode.
    void abort(int errorCode, const QString &detail);

Q_SIGNALS:
    // A request of the gateway other than enquire_link and unbind (which are
    // answered here): deliver_sm, data_sm, alert_notification, ...
    void requestReceived(const Smpp::Frame &frame);
    // The connection ended without close() or abort(): the gateway hung up,
    // unbound, broke the framing, or stopped answering enquire_link.
    void lost(const QString &reason);
    void progressed(QPrivateSignal);

private:
    struct Pending
    {
        quint32 commandId = 0;
        AnswerHandler onAnswer;
    };

    void onReadyRead();
    void onDisconnected();
    void handle(const Smpp::Frame &frame);
    void write(const Smpp::Frame &frame, const QString &logDetail);
    void checkTimeouts();
    void armTimeoutTimer();
    void sendEnquireLink();
    void failAll(int errorCode, const QString &detail);
    void end(const QString &reason);
    quint32 nextSequence();
    void logPdu(const char *direction, const Smpp::Frame &frame, const QString &detail);

    QString m_name;
    TelvraxLog *m_log = nullptr;
    QTcpSocket *m_socket = nullptr;
    QByteArray m_buffer;
    quint32 m_sequence = 0;
    int m_answerTimeoutMs = 60000;
    QHash<quint32, Pending> m_pending;
    // Sequence numbers in sending order with their deadlines (every request
    // has the same time-out, so the front is always the next to expire).
    std::deque<std::pair<qint64, quint32>> m_deadlines;
    QElapsedTimer *m_clock = nullptr;
    QTimer *m_timeoutTimer = nullptr;
    QTimer *m_enquireTimer = nullptr;
    bool m_ending = false;
    bool m_unbound = false;
};
