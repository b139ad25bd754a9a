/*
 * Runs one SMPP connection over TCP or TLS, from connecting to teardown. A request goes out
 * through send with a fresh sequence number, and its handler waits in m_pending for the response
 * with that number, a timeout or the end of the session. Incoming bytes collect in m_buffer, are
 * cut into frames and go to handle, which calls the waiting handler, answers enquire_link and
 * unbind itself, or emits requestReceived. connectTo, request and close block in nested event
 * loops, so other slots can run meanwhile. m_ending is set once, by end, close or abort, and is
 * not reset here.
 */
#include "SmppSession.h"

#include "TelvraxErrors.h"
#include "TelvraxLog.h"

#include "foundation/KestalError.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QEventLoop>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>

SmppSession::SmppSession(const QString &name, TelvraxLog *log, QObject *parent)
    : QObject(parent), m_name(name), m_log(log), m_clock(new QElapsedTimer), m_timeoutTimer(new QTimer(this)),
      m_enquireTimer(new QTimer(this))
{
    // Answer deadlines are counted in milliseconds from this start, so a change of the system time
    // does not move them.
    m_clock->start();
    m_timeoutTimer->setSingleShot(true);
    connect(m_timeoutTimer, &QTimer::timeout, this, &SmppSession::checkTimeouts);
    // Single shot, so after a probe the next one is scheduled only when something is heard from
    // the gateway.
    m_enquireTimer->setSingleShot(true);
    connect(m_enquireTimer, &QTimer::timeout, this, &SmppSession::sendEnquireLink);
}

SmppSession::~SmppSession()
{
    // Signals are cut first, or abort() could call onDisconnected on an object being destroyed.
    // Handlers still in m_pending are not called here.
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
    // QElapsedTimer is no QObject and has no parent to delete it.
    delete m_clock;
}

// m_ending counts as closed too, so handlers called during teardown cannot write to the socket.
bool SmppSession::isOpen() const
{
    return m_socket && !m_ending && m_socket->state() == QAbstractSocket::ConnectedState;
}

// Before a connection this only stores the interval, and connectTo starts the timer. An interval
// of 0 means no probes: connectTo and onReadyRead test for it before starting the timer.
void SmppSession::setEnquireLinkSeconds(int seconds)
{
    m_enquireTimer->stop();
    m_enquireTimer->setInterval(seconds * 1000);
    if (seconds > 0 && isOpen())
        m_enquireTimer->start();
}

// Returns only once the link is usable. On failure or at the deadline it discards the socket,
// resets m_socket to null and raises GatewayTlsFailed or GatewayUnreachable.
void SmppSession::connectTo(const QString &host, int port, bool tls,
                            const QList<QSslCertificate> &extraCaCertificates, QDeadlineTimer deadline)
{
    QSslSocket *secure = nullptr;
    if (tls) {
        if (!QSslSocket::supportsSsl())
            TelvraxErrors::raise(TelvraxErrors::GatewayTlsFailed, QStringLiteral("no TLS library available"));
        secure = new QSslSocket(this);
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        // The extra certificates are added to the default ones and do not replace them.
        if (!extraCaCertificates.isEmpty())
            configuration.addCaCertificates(extraCaCertificates);
        secure->setSslConfiguration(configuration);
        m_socket = secure;
    } else {
        m_socket = new QTcpSocket(this);
    }
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);

    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    bool ready = false;
    bool failed = false;
    QStringList tlsProblems;
    if (secure) {
        // With TLS the wait ends at encrypted, not at connected, so nothing of the protocol is
        // sent before the handshake is complete.
        connect(secure, &QSslSocket::encrypted, &loop, [&] {
            ready = true;
            loop.quit();
        });
        // The errors are only collected for the message. They are not ignored, so the handshake
        // fails and errorOccurred ends the wait.
        connect(secure, &QSslSocket::sslErrors, &loop, [&](const QList<QSslError> &errors) {
            for (const QSslError &error : errors)
                tlsProblems << error.errorString();
        });
    } else {
        connect(m_socket, &QTcpSocket::connected, &loop, [&] {
            ready = true;
            loop.quit();
        });
    }
    connect(m_socket, &QTcpSocket::errorOccurred, &loop, [&] {
        failed = true;
        loop.quit();
    });

    m_log->note(QStringLiteral("[%1] connecting to %2:%3%4")
                    .arg(m_name, host, QString::number(port), tls ? QStringLiteral(" (TLS)") : QString()));
    if (secure)
        secure->connectToHostEncrypted(host, quint16(port));
    else
        m_socket->connectToHost(host, quint16(port));
    const QString where = host + u':' + QString::number(port);
    // The flags matter because quit() has no effect on a loop that is not running yet: a failure
    // signalled inside the connect call would otherwise be missed. The timer wakes the loop at the
    // deadline when the socket stays silent.
    while (!ready && !failed && !deadline.hasExpired()) {
        timer.start(int(qMax<qint64>(1, deadline.remainingTime())));
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (!ready) {
        // Error and text are read before the socket is torn down.
        const QAbstractSocket::SocketError error = m_socket->error();
        const QString reason = failed ? m_socket->errorString() : QStringLiteral("no connection in time");
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
        m_socket = nullptr;
        m_log->note(QStringLiteral("[%1] connection failed: %2").arg(m_name, reason));
        // Separates a TLS problem from a plain network one. A refused port with tls set leaves
        // tlsProblems empty and gives ConnectionRefusedError, so it is reported as
        // GatewayUnreachable.
        const bool tlsFailure =
            secure &&
            (!tlsProblems.isEmpty() || error == QAbstractSocket::SslHandshakeFailedError ||
             error == QAbstractSocket::SslInternalError || error == QAbstractSocket::SslInvalidUserDataError);
        if (tlsFailure)
            TelvraxErrors::raise(
                TelvraxErrors::GatewayTlsFailed,
                where + QStringLiteral(": ") +
                    (tlsProblems.isEmpty() ? reason : tlsProblems.join(QStringLiteral("; "))));
        TelvraxErrors::raise(TelvraxErrors::GatewayUnreachable, where + QStringLiteral(": ") + reason);
    }
    m_log->note(QStringLiteral("[%1] connected").arg(m_name));
    // Connected only now, so a failure while connecting is handled above and does not go through
    // end().
    connect(m_socket, &QTcpSocket::readyRead, this, &SmppSession::onReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, &SmppSession::onDisconnected);
    // An error that leaves the socket connected does not end the session. When disconnected is
    // emitted as well, m_ending makes the second call do nothing.
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this] {
        if (m_socket->state() != QAbstractSocket::ConnectedState)
            onDisconnected();
    });
    if (m_enquireTimer->interval() > 0)
        m_enquireTimer->start();
    // Bytes that came with the connection (a gateway that speaks first).
    if (m_socket->bytesAvailable() > 0)
        QTimer::singleShot(0, this, &SmppSession::onReadyRead);
}

// After 0x7FFFFFFF comes 1: 0 is skipped and the response bit is never set. A number is used up
// even when send finds the connection closed.
quint32 SmppSession::nextSequence()
{
    // 0x00000001 to 0x7FFFFFFF (SMPP 3.4 5.1.4).
    m_sequence = m_sequence >= 0x7FFFFFFF ? 1 : m_sequence + 1;
    return m_sequence;
}

// The handler gets either a frame with errorCode 0 or a null frame with an error code. A refusal
// by the gateway is still a frame, so the handler must look at its status. The frame pointer is
// valid only during the call.
quint32 SmppSession::send(quint32 commandId, const QByteArray &body, AnswerHandler onAnswer,
                          const QString &logDetail)
{
    const quint32 sequence = nextSequence();
    if (!isOpen()) {
        // Answered later, never from inside the caller's own call.
        QTimer::singleShot(0, this, [onAnswer] {
            onAnswer(Answer{nullptr, TelvraxErrors::ConnectionLost, QStringLiteral("not connected")});
        });
        return sequence;
    }
    m_pending.insert(sequence, Pending{commandId, std::move(onAnswer)});
    // With an unchanged timeout the queue stays sorted by itself: a request sent at 12000 ms with
    // 30000 ms allowed is due at 42000, after all earlier ones. Answered requests keep their entry
    // until armTimeoutTimer or checkTimeouts drops it.
    m_deadlines.emplace_back(m_clock->elapsed() + m_answerTimeoutMs, sequence);
    // A running timer already aims at an earlier deadline and must not be pushed back.
    if (!m_timeoutTimer->isActive())
        armTimeoutTimer();
    write(Smpp::Frame{commandId, Smpp::ROk, sequence, body}, logDetail);
    return sequence;
}

// Blocking form of send. It raises when no answer came, but returns a frame with an error status
// to the caller. The handler writes to locals by reference, so the method must not return before
// it has run.
Smpp::Frame SmppSession::request(quint32 commandId, const QByteArray &body, const QString &logDetail)
{
    bool done = false;
    Smpp::Frame answer;
    int errorCode = 0;
    QString detail;
    send(
        commandId, body,
        [&, guard = QPointer<SmppSession>(this)](const Answer &result) {
            done = true;
            if (result.frame)
                answer = *result.frame;
            errorCode = result.errorCode;
            detail = result.detail;
            if (guard)
                emit guard->progressed(QPrivateSignal());
        },
        logDetail);
    // progressed is emitted for other requests and by teardown too, so waking up proves nothing
    // and done is tested again.
    while (!done) {
        QEventLoop loop;
        connect(this, &SmppSession::progressed, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (errorCode != 0)
        TelvraxErrors::raise(errorCode, detail);
    return answer;
}

// Echoes the request's sequence with the response bit set: enquire_link 0x00000015 is answered as
// 0x80000015. Does nothing once the session is closed.
void SmppSession::respond(const Smpp::Frame &request, quint32 status, const QByteArray &body,
                          const QString &logDetail)
{
    if (!isOpen())
        return;
    write(Smpp::Frame{request.commandId | Smpp::ResponseBit, status, request.sequence, body}, logDetail);
}

// The log detail names the refused command, since the generic_nack itself does not carry it.
void SmppSession::nack(const Smpp::Frame &request, quint32 status)
{
    if (!isOpen())
        return;
    write(Smpp::Frame{Smpp::GenericNack, status, request.sequence, {}}, Smpp::commandName(request.commandId));
}

// Callers must have checked isOpen(), as m_socket is used unchecked.
void SmppSession::write(const Smpp::Frame &frame, const QString &logDetail)
{
    logPdu(">>", frame, logDetail);
    m_socket->write(Smpp::encodeFrame(frame));
}

void SmppSession::onReadyRead()
{
    if (!m_socket)
        return;
    // A read may hold part of a PDU or several; an incomplete rest stays in m_buffer for the next
    // read.
    m_buffer += m_socket->readAll();
    Smpp::Frame frame;
    QString problem;
    for (;;) {
        // Tested before each frame because handling the previous one may have ended the session;
        // what is left in the buffer is then dropped.
        if (m_ending)
            return;
        const Smpp::Take take = Smpp::takeFrame(m_buffer, frame, &problem);
        if (take == Smpp::Take::Incomplete)
            break;
        if (take == Smpp::Take::Invalid) {
            // Nothing after a broken length can be trusted to start a PDU.
            m_log->note(QStringLiteral("[%1] framing broken: %2").arg(m_name, problem));
            end(QStringLiteral("the gateway broke the SMPP framing (%1)").arg(problem));
            return;
        }
        // Anything heard proves the link; the next enquire_link waits again.
        if (m_enquireTimer->interval() > 0)
            m_enquireTimer->start();
        handle(frame);
    }
}

void SmppSession::handle(const Smpp::Frame &frame)
{
    if (frame.commandId & Smpp::ResponseBit) {
        logPdu("<<", frame, {});
        // Matched by sequence alone, so a generic_nack also reaches the handler as an answer. An
        // answer arriving after its timeout finds no entry and is only logged.
        const auto it = m_pending.find(frame.sequence);
        if (it == m_pending.end()) {
            m_log->note(QStringLiteral("[%1] answer to no request (sequence %2), ignored")
                            .arg(m_name)
                            .arg(frame.sequence));
            return;
        }
        // Copied and erased before the call, because the handler may send again or end the session
        // and so change m_pending.
        const Pending pending = it.value();
        m_pending.erase(it);
        pending.onAnswer(Answer{&frame, 0, {}});
        return;
    }
    switch (frame.commandId) {
    case Smpp::EnquireLink:
        logPdu("<<", frame, {});
        respond(frame, Smpp::ROk);
        break;
    case Smpp::Unbind:
        logPdu("<<", frame, {});
        respond(frame, Smpp::ROk);
        m_unbound = true;
        // end() aborts the socket, which discards unsent data, so the unbind answer is pushed out
        // first.
        if (m_socket)
            m_socket->flush();
        end(QStringLiteral("the gateway ended the session (unbind)"));
        break;
    default:
        emit requestReceived(frame); // the backend logs what it makes of it
        break;
    }
}

void SmppSession::onDisconnected()
{
    if (!m_ending)
        end(QStringLiteral("the gateway closed the connection"));
}

void SmppSession::armTimeoutTimer()
{
    // Drops entries at the front that were answered meanwhile, so the timer aims at a request
    // still waiting.
    while (!m_deadlines.empty() && !m_pending.contains(m_deadlines.front().second))
        m_deadlines.pop_front();
    if (m_deadlines.empty())
        return;
    const qint64 wait = m_deadlines.front().first - m_clock->elapsed();
    // Limited to 24 hours, 86400000 ms, which fits the timer's int. If it fires early,
    // checkTimeouts finds nothing due and arms it again.
    m_timeoutTimer->start(int(qBound<qint64>(0, wait, qint64(24) * 3600 * 1000)));
}

void SmppSession::checkTimeouts()
{
    const qint64 now = m_clock->elapsed();
    // Expired requests are taken out and the timer armed before any handler runs, since a handler
    // may send new requests or end the session.
    QList<Pending> expired;
    while (!m_deadlines.empty() && m_deadlines.front().first <= now) {
        const quint32 sequence = m_deadlines.front().second;
        m_deadlines.pop_front();
        const auto it = m_pending.find(sequence);
        if (it == m_pending.end())
            continue;
        expired << it.value();
        m_pending.erase(it);
    }
    armTimeoutTimer();
    for (const Pending &pending : std::as_const(expired)) {
        // Dividing by 1000.0 keeps fractions: 2500 ms reads as 2.5 s.
        const QString detail = QStringLiteral("no answer to %1 within %2 s")
                                   .arg(Smpp::commandName(pending.commandId))
                                   .arg(m_answerTimeoutMs / 1000.0);
        m_log->note(QStringLiteral("[%1] %2").arg(m_name, detail));
        pending.onAnswer(Answer{nullptr, TelvraxErrors::GatewayNoAnswer, detail});
    }
}

void SmppSession::sendEnquireLink()
{
    if (!isOpen())
        return;
    send(Smpp::EnquireLink, {}, [this, guard = QPointer<SmppSession>(this)](const Answer &answer) {
        // Any frame, even one with an error status, proves the link. Other error codes come from a
        // session that is already down, so only a timeout ends it here.
        if (!guard || answer.frame || answer.errorCode != TelvraxErrors::GatewayNoAnswer)
            return;
        end(QStringLiteral("the gateway does not answer enquire_link"));
    });
}

void SmppSession::failAll(int errorCode, const QString &detail)
{
    QHash<quint32, Pending> pending;
    // Handlers see an empty m_pending and may safely change it. The hash gives no fixed order of
    // calls.
    pending.swap(m_pending);
    m_deadlines.clear();
    m_timeoutTimer->stop();
    for (const Pending &entry : std::as_const(pending))
        entry.onAnswer(Answer{nullptr, errorCode, detail});
}

// For a connection lost without being asked for. Waiting handlers fail first, then lost is
// emitted, then progressed wakes a close() still waiting.
void SmppSession::end(const QString &reason)
{
    if (m_ending)
        return;
    // Set before anything else, so that a handler or slot calling end, close or abort from below
    // returns at once.
    m_ending = true;
    m_enquireTimer->stop();
    m_log->note(QStringLiteral("[%1] connection lost: %2").arg(m_name, reason));
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
    failAll(TelvraxErrors::ConnectionLost, reason);
    emit lost(reason);
    emit progressed(QPrivateSignal());
}

// Orderly end: sends unbind, waits at most waitMs for the answer, then disconnects either way. It
// does not emit lost itself.
void SmppSession::close(int waitMs)
{
    if (m_ending || !m_socket)
        return;
    m_enquireTimer->stop();
    if (isOpen() && !m_unbound) {
        bool answered = false;
        send(Smpp::Unbind, {}, [&answered, this, guard = QPointer<SmppSession>(this)](const Answer &) {
            answered = true;
            if (guard)
                emit progressed(QPrivateSignal());
        });
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        connect(this, &SmppSession::progressed, &loop, &QEventLoop::quit);
        QDeadlineTimer deadline(waitMs);
        // m_ending is tested as well, because the connection can be lost during the wait.
        while (!answered && !m_ending && !deadline.hasExpired()) {
            timer.start(int(qMax<qint64>(1, deadline.remainingTime())));
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        }
    }
    if (m_ending)
        return; // the gateway hung up meanwhile; lost() said so
    m_ending = true;
    m_socket->disconnect(this);
    m_socket->disconnectFromHost();
    // disconnectFromHost leaves the socket closing while data is unsent; abort then drops it
    // instead of waiting.
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        m_socket->abort();
    m_log->note(QStringLiteral("[%1] closed").arg(m_name));
    // NotConnected tells waiting requests of a deliberate close, where end() reports
    // ConnectionLost.
    failAll(TelvraxErrors::NotConnected, QStringLiteral("the connection was closed"));
    emit progressed(QPrivateSignal());
}

// Immediate end without unbind, and without emitting lost. The caller chooses the error code that
// the waiting requests get.
void SmppSession::abort(int errorCode, const QString &detail)
{
    if (m_ending)
        return;
    m_ending = true;
    m_enquireTimer->stop();
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
    failAll(errorCode, detail);
    emit progressed(QPrivateSignal());
}

void SmppSession::logPdu(const char *direction, const Smpp::Frame &frame, const QString &detail)
{
    if (!m_log->isEnabled())
        return;
    // A summary, never the raw bytes: a bind carries the password.
    QString line =
        QStringLiteral("[%1] %2 #%3").arg(m_name, Smpp::commandName(frame.commandId)).arg(frame.sequence);
    // Only answers show a status; a throttled one adds "ESME_RTHROTTLED (0x00000058)" to the line.
    if (frame.commandId & Smpp::ResponseBit)
        line += u' ' + Smpp::statusText(frame.status);
    if (!detail.isEmpty())
        line += u' ' + detail;
    if (direction[0] == '>')
        m_log->sent(line.toUtf8());
    else
        m_log->received(line.toUtf8());
}
