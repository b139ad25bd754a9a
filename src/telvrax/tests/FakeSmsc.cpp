/*
 * Runs a scripted SMPP message centre on the loopback address, in a thread of its own, so a client
 * can bind, submit and receive against it. Script values and records sit in one State behind a
 * mutex: the public methods set or copy them there, while the Worker consults them as frames
 * arrive. Sockets, server and timers belong to the Worker's thread, so calls that touch them are
 * posted to it. Received bytes are cut into frames and dispatched by command, and an accepted
 * submit may later give rise to delivery receipts. start() or startTls() has to come before
 * anything that reaches the network; script values can be set earlier.
 */
#include "FakeSmsc.h"

#include "telvrax/GsmAlphabet.h"

#include "foundation/KestalError.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <functional>

namespace {

class Worker;

} // namespace

// Shared by the calling threads and the Worker, which holds a plain pointer to it; the destructor
// therefore removes the Worker and ends the thread before this goes away.
struct FakeSmsc::State
{
    // Guards the script, the records, port and error. It is not recursive, and gone() takes it, so
    // it must be released before any call that can close a socket.
    mutable QMutex mutex;
    // Script.
    QByteArray loginId = "vardeck";
    QByteArray loginPassword = "secret";
    QByteArray systemId = "FakeSMSC";
    int interfaceVersion = 0x34;
    TransceiverRefusal transceiverRefusal = TransceiverRefusal::None;
    quint32 bindRefusal = 0;
    // How many more binds get bindRefusal; counts down to 0, after which the normal checks apply.
    int bindRefusals = 0;
    int answerDelayMs = 0;
    bool silent = false;
    quint32 submitRefusal = 0;
    int submitRefusals = 0;
    QList<QPair<QByteArray, quint32>> destinationRefusals;
    IdForm idForm = IdForm::Decimal;
    quint64 nextId = 1;
    // Countdown of submits until the connection is cut; 0 means off.
    int dropAtSubmit = 0;
    ReceiptStyle receiptStyle = ReceiptStyle::Text;
    int receiptDelayMs = 10;
    QList<QByteArray> receiptStates{"DELIVRD"};
    bool receiptIdOtherForm = false;
    bool recording = true;
    // Records.
    QList<Smpp::Bind> binds;
    QList<Smpp::ShortMessage> submits;
    int submitCount = 0;
    // Statuses of the deliver_sm responses in order of arrival; they are not matched to the
    // messages they answer.
    QList<quint32> deliverAnswers;
    QList<qint64> submitTimes;
    int enquireLinks = 0;
    int unbinds = 0;
    int connections = 0;
    int openConnections = 0;
    int mostOutstanding = 0;
    // Submits taken but not yet answered, over all connections together; mostOutstanding keeps its
    // peak.
    int outstanding = 0;
    // Machinery.
    QThread thread;
    // Null until startTls() creates it; inWorker() and deliver() do nothing while it is null.
    Worker *worker = nullptr;
    quint16 port = 0;
    QString error;
    // Started once in the constructor and only read afterwards; submitTimes are milliseconds on
    // it.
    QElapsedTimer clock;
};

namespace {

// Id 255 becomes "FF" in the hex form and "255" in the decimal one, without prefix or padding.
QByteArray messageIdText(quint64 id, FakeSmsc::IdForm form)
{
    return form == FakeSmsc::IdForm::Hex ? QByteArray::number(id, 16).toUpper() : QByteArray::number(id);
}

// Lives in State's thread. Its members, the connections included, are used without a lock because
// only that thread touches them; only access to the shared State needs the mutex.
class Worker : public QObject
{
public:
    explicit Worker(FakeSmsc::State *state) : m_d(state) {}

    bool listen(bool tls, const QSslCertificate &certificate, const QSslKey &key)
    {
        m_tls = tls;
        m_certificate = certificate;
        m_key = key;
        // Port 0 lets the system pick a free one; openServer() remembers it for later.
        return openServer(0);
    }

    // Opens again on the remembered port, so a client configured earlier finds the server at the
    // same address. Accepted sockets are children of the server, so its deferred deletion ends
    // them too.
    void setListening(bool on)
    {
        if (on && !m_server)
            openServer(m_port);
        else if (!on && m_server) {
            m_server->close();
            m_server->deleteLater();
            m_server = nullptr;
        }
    }

    // Goes to one bound receiver or transceiver; with none bound the message is dropped, not
    // queued.
    void deliver(const Smpp::ShortMessage &message)
    {
        if (Connection *receiver = findReceiver(nullptr))
            send(*receiver, Smpp::DeliverSm, Smpp::encodeShortMessage(message));
    }

    void dropAll()
    {
        // Works on a copy of the keys, since abort() emits disconnected at once and gone() then
        // removes the entry from the hash being walked.
        const QList<QTcpSocket *> sockets = m_connections.keys();
        for (QTcpSocket *socket : sockets)
            socket->abort();
    }

    void unbindAll()
    {
        for (Connection *connection : std::as_const(m_connections)) {
            if (connection->bound)
                send(*connection, Smpp::Unbind, {});
        }
    }

    void shutdown()
    {
        dropAll();
        // A socket that never said it was gone leaves its entry behind.
        qDeleteAll(m_connections);
        // Emptied before the server is deleted: deleting it destroys its remaining child sockets,
        // and a late gone() must find no entry to delete again.
        m_connections.clear();
        delete m_server;
        m_server = nullptr;
    }

private:
    struct Connection
    {
        // Not owned here; gone() schedules its deletion.
        QTcpSocket *socket = nullptr;
        // Bytes received but not yet cut into frames; a partial frame waits here for the next
        // read.
        QByteArray buffer;
        quint32 bound = 0; // the bind command that succeeded
        // Last sequence number used for requests sent by this side; answers reuse the client's
        // number instead.
        quint32 sequence = 0;
    };

    // On failure the error text is stored and m_server is null again, so a later
    // setListening(true) can try once more.
    bool openServer(quint16 port)
    {
        if (m_tls) {
            auto *server = new QSslServer(this);
            QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
            configuration.setLocalCertificate(m_certificate);
            configuration.setPrivateKey(m_key);
            // The client is not asked for a certificate.
            configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
            server->setSslConfiguration(configuration);
            m_server = server;
        } else {
            m_server = new QTcpServer(this);
        }
        // With QSslServer a connection becomes pending only after the TLS handshake, so accept()
        // gets sockets that are ready for SMPP in both modes.
        QObject::connect(m_server, &QTcpServer::pendingConnectionAvailable, this, &Worker::accept);
        if (!m_server->listen(QHostAddress::LocalHost, port)) {
            QMutexLocker lock(&m_d->mutex);
            m_d->error = m_server->errorString();
            delete m_server;
            m_server = nullptr;
            return false;
        }
        m_port = m_server->serverPort();
        QMutexLocker lock(&m_d->mutex);
        m_d->port = m_port;
        return true;
    }

    void accept()
    {
        while (m_server && m_server->hasPendingConnections()) {
            QTcpSocket *socket = m_server->nextPendingConnection();
            auto *connection = new Connection;
            connection->socket = socket;
            m_connections.insert(socket, connection);
            {
                QMutexLocker lock(&m_d->mutex);
                ++m_d->connections;
                ++m_d->openConnections;
            }
            QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            QObject::connect(socket, &QTcpSocket::disconnected, this, [this, socket] { gone(socket); });
            // Data that came before readyRead was connected raises no new signal by itself, so it
            // is read here; otherwise a first bind could lie unanswered.
            if (socket->bytesAvailable() > 0)
                read(socket);
        }
    }

    void gone(QTcpSocket *socket)
    {
        // take() makes this work once per socket: a second call finds nothing and does not lower
        // openConnections again.
        Connection *connection = m_connections.take(socket);
        if (!connection)
            return;
        delete connection;
        // Deferred, because this often runs inside a signal of the socket itself, or below a
        // read() that is still using it.
        socket->deleteLater();
        QMutexLocker lock(&m_d->mutex);
        --m_d->openConnections;
    }

    // TCP keeps no frame boundaries: one call may bring half a frame or several, so the loop runs
    // until the buffer holds no complete one.
    void read(QTcpSocket *socket)
    {
        Connection *connection = m_connections.value(socket);
        if (!connection)
            return;
        connection->buffer += socket->readAll();
        Smpp::Frame frame;
        for (;;) {
            const Smpp::Take take = Smpp::takeFrame(connection->buffer, frame);
            if (take == Smpp::Take::Incomplete)
                return;
            // After an invalid frame there is no telling where the next one begins, so the
            // connection is cut. The abort also deletes the Connection through gone(), hence the
            // immediate return.
            if (take == Smpp::Take::Invalid) {
                socket->abort();
                return;
            }
            handle(*connection, frame);
            // Handling may have closed the socket and deleted the Connection; the lookup by socket
            // decides that without touching the deleted object.
            if (!m_connections.contains(socket))
                return; // closed while handling
        }
    }

    void write(Connection &connection, const Smpp::Frame &frame)
    {
        connection.socket->write(Smpp::encodeFrame(frame));
    }

    void send(Connection &connection, quint32 commandId, const QByteArray &body)
    {
        // Runs from 1 to 0x7FFFFFFF and then starts at 1 again; 0 is never sent.
        connection.sequence = connection.sequence >= 0x7FFFFFFF ? 1 : connection.sequence + 1;
        write(connection, Smpp::Frame{commandId, Smpp::ROk, connection.sequence, body});
    }

    void answer(Connection &connection, const Smpp::Frame &request, quint32 status,
                const QByteArray &body = {})
    {
        write(connection, Smpp::Frame{request.commandId | Smpp::ResponseBit, status, request.sequence, body});
    }

    // A receipt goes back over the submitting connection if that is a transceiver. For a plain
    // transmitter, some other connection able to receive is taken, in the hash's unspecified
    // order; null when there is none.
    Connection *findReceiver(const Connection *preferred)
    {
        if (preferred && preferred->bound == Smpp::BindTransceiver)
            return const_cast<Connection *>(preferred);
        for (Connection *connection : std::as_const(m_connections)) {
            if (connection->bound == Smpp::BindTransceiver || connection->bound == Smpp::BindReceiver)
                return connection;
        }
        return nullptr;
    }

    void handle(Connection &connection, const Smpp::Frame &frame)
    {
        switch (frame.commandId) {
        case Smpp::BindTransceiver:
        case Smpp::BindTransmitter:
        case Smpp::BindReceiver:
            handleBind(connection, frame);
            break;
        case Smpp::SubmitSm:
            handleSubmit(connection, frame);
            break;
        case Smpp::DeliverSmResp: {
            QMutexLocker lock(&m_d->mutex);
            m_d->deliverAnswers << frame.status;
            break;
        }
        case Smpp::EnquireLink: {
            QMutexLocker lock(&m_d->mutex);
            // Counted before the silent check, so the records show links the client tried even
            // when it got no answer.
            ++m_d->enquireLinks;
            if (m_d->silent)
                break;
            lock.unlock();
            answer(connection, frame, Smpp::ROk);
            break;
        }
        case Smpp::Unbind: {
            QMutexLocker lock(&m_d->mutex);
            ++m_d->unbinds;
            if (m_d->silent)
                break;
            // disconnectFromHost() can emit disconnected at once, and gone() locks the same mutex;
            // holding it here would deadlock.
            lock.unlock();
            answer(connection, frame, Smpp::ROk);
            connection.socket->disconnectFromHost();
            break;
        }
        // Unknown requests are refused with a generic_nack. Responses, such as the client's answer
        // to unbindAll(), are ignored, as answering a response would be wrong in SMPP.
        default:
            if (!(frame.commandId & Smpp::ResponseBit))
                write(connection, Smpp::Frame{Smpp::GenericNack, Smpp::RInvCmdId, frame.sequence, {}});
            break;
        }
    }

    // Checks run in a fixed order: counted refusals, the transceiver refusal, system id, password,
    // then an existing bind; the first that applies sets the answer. A body that cannot be decoded
    // is answered even in silent mode and is not recorded.
    void handleBind(Connection &connection, const Smpp::Frame &frame)
    {
        Smpp::Bind bind;
        try {
            bind = Smpp::decodeBind(frame.body, frame.commandId);
        } catch (const KestalError &) {
            answer(connection, frame, Smpp::RInvMsgLen);
            return;
        }
        QMutexLocker lock(&m_d->mutex);
        m_d->binds << bind;
        if (m_d->silent)
            return;
        quint32 status = Smpp::ROk;
        if (m_d->bindRefusals > 0) {
            --m_d->bindRefusals;
            status = m_d->bindRefusal;
        } else if (frame.commandId == Smpp::BindTransceiver &&
                   m_d->transceiverRefusal != FakeSmsc::TransceiverRefusal::None) {
            // Copied so that the lock can go first: abort() leads to gone(), which takes it again.
            const FakeSmsc::TransceiverRefusal refusal = m_d->transceiverRefusal;
            lock.unlock();
            if (refusal == FakeSmsc::TransceiverRefusal::HangUp)
                connection.socket->abort();
            else if (refusal == FakeSmsc::TransceiverRefusal::GenericNack)
                write(connection, Smpp::Frame{Smpp::GenericNack, Smpp::RInvCmdId, frame.sequence, {}});
            else
                answer(connection, frame, Smpp::RBindFail);
            return;
        } else if (bind.systemId != m_d->loginId) {
            status = Smpp::RInvSysId;
        } else if (bind.password != m_d->loginPassword) {
            status = Smpp::RInvPaswd;
        } else if (connection.bound) {
            status = Smpp::RAlyBnd;
        }
        Smpp::BindResp resp;
        resp.systemId = m_d->systemId;
        resp.scInterfaceVersion = m_d->interfaceVersion;
        lock.unlock();
        // Only a successful bind changes the role, so a refused second bind leaves the first in
        // force.
        if (status == Smpp::ROk)
            connection.bound = frame.commandId;
        answer(connection, frame, status, status == Smpp::ROk ? Smpp::encodeBindResp(resp) : QByteArray());
    }

    // Order matters here: a decodable submit is counted and recorded first, then it may trigger
    // the drop, then silence applies, and only after that is a status chosen. Dropped and
    // unanswered submits therefore still show in the records.
    void handleSubmit(Connection &connection, const Smpp::Frame &frame)
    {
        Smpp::ShortMessage message;
        try {
            message = Smpp::decodeShortMessage(frame.body);
        } catch (const KestalError &) {
            answer(connection, frame, Smpp::RInvMsgLen);
            return;
        }
        QMutexLocker lock(&m_d->mutex);
        ++m_d->submitCount;
        if (m_d->recording) {
            m_d->submits << message;
            m_d->submitTimes << m_d->clock.elapsed();
        }
        // With a count of 3, two submits pass and the third cuts the connection without an answer;
        // the counter is then 0, which disarms it.
        if (m_d->dropAtSubmit > 0 && --m_d->dropAtSubmit == 0) {
            lock.unlock();
            connection.socket->abort();
            return;
        }
        if (m_d->silent)
            return;
        quint32 status =
            connection.bound == Smpp::BindTransmitter || connection.bound == Smpp::BindTransceiver
                ? quint32(Smpp::ROk)
                : quint32(Smpp::RInvBndSts);
        // A submit already refused for its bind type does not use up one of the scripted refusals.
        if (status == Smpp::ROk && m_d->submitRefusals > 0) {
            --m_d->submitRefusals;
            status = m_d->submitRefusal;
        }
        // Entries are tried in the order they were added; once one sets an error status, the later
        // ones no longer count.
        for (const auto &[prefix, refusal] : std::as_const(m_d->destinationRefusals)) {
            if (status == Smpp::ROk && message.destination.startsWith(prefix))
                status = refusal;
        }
        QByteArray id;
        // Refused submits consume no id, so accepted ones are numbered without gaps.
        if (status == Smpp::ROk)
            id = messageIdText(m_d->nextId++, m_d->idForm);
        const int delay = m_d->answerDelayMs;
        // Without an answer delay the reply below runs at once and the peak stays at 1; a client's
        // window shows only when answers are delayed.
        m_d->mostOutstanding = std::max(m_d->mostOutstanding, ++m_d->outstanding);
        // Either of the two low bits asks for a receipt: 0x01 and 0x02 are treated alike, whatever
        // the final state, while 0x10 alone gives none.
        const bool receipt = status == Smpp::ROk && (message.registeredDelivery & 0x03) &&
                             m_d->receiptStyle != FakeSmsc::ReceiptStyle::None;
        const int receiptDelay = m_d->receiptDelayMs;
        lock.unlock();

        QPointer<QTcpSocket> socket = connection.socket;
        // May run after the connection is gone, so it captures the socket in a QPointer and a copy
        // of the frame rather than the Connection. The outstanding count drops even if nobody is
        // left to answer.
        const auto reply = [this, socket, frame, status, id] {
            {
                QMutexLocker lock(&m_d->mutex);
                --m_d->outstanding;
            }
            Connection *target = socket ? m_connections.value(socket) : nullptr;
            if (target)
                answer(*target, frame, status, Smpp::encodeMessageId(id));
        };
        if (delay > 0)
            QTimer::singleShot(delay, this, reply);
        else
            reply();
        // The receipt delay counts from the answer: with an answer delay of 200 and a receipt
        // delay of 10 it is due 210 ms after the submit.
        if (receipt)
            QTimer::singleShot(delay + receiptDelay, this,
                               [this, socket, message, id] { sendReceipts(socket, message, id); });
    }

    // Sends one deliver_sm per configured state, in list order, all at once; an empty list sends
    // none. The states are read when the timer fires, so a change made after the submit still
    // takes effect.
    void sendReceipts(QPointer<QTcpSocket> from, const Smpp::ShortMessage &submitted, const QByteArray &id)
    {
        Connection *origin = from ? m_connections.value(from) : nullptr;
        QMutexLocker lock(&m_d->mutex);
        const FakeSmsc::ReceiptStyle style = m_d->receiptStyle;
        const QList<QByteArray> states = m_d->receiptStates;
        QByteArray named = id;
        // Rewrites the number in the other base: "255" from the submit response is named "FF" in
        // the receipt, and "FF" is named "255".
        if (m_d->receiptIdOtherForm) {
            bool ok = false;
            const quint64 value =
                m_d->idForm == FakeSmsc::IdForm::Hex ? id.toULongLong(&ok, 16) : id.toULongLong(&ok);
            named = m_d->idForm == FakeSmsc::IdForm::Hex ? QByteArray::number(value)
                                                         : QByteArray::number(value, 16).toUpper();
        }
        lock.unlock();
        for (const QByteArray &state : states) {
            Connection *receiver = findReceiver(origin);
            if (!receiver)
                return;
            Smpp::ShortMessage receipt;
            receipt.esmClass = Smpp::EsmDeliveryReceipt;
            // A receipt travels the opposite way, so the submitted destination becomes its source
            // and the submitted source its destination.
            receipt.sourceTon = submitted.destTon;
            receipt.sourceNpi = submitted.destNpi;
            receipt.source = submitted.destination;
            receipt.destTon = submitted.sourceTon;
            receipt.destNpi = submitted.sourceNpi;
            receipt.destination = submitted.source;
            if (style == FakeSmsc::ReceiptStyle::Text || style == FakeSmsc::ReceiptStyle::TextAndTlv) {
                Smpp::ReceiptText text;
                text.messageId = named;
                text.state = state;
                // A made-up time one second before the done date, not the moment the submit
                // arrived.
                text.submitDate = QDateTime::currentDateTime().addSecs(-1);
                text.doneDate = QDateTime::currentDateTime();
                receipt.shortMessage = Smpp::formatReceiptText(text);
            }
            if (style == FakeSmsc::ReceiptStyle::Tlv || style == FakeSmsc::ReceiptStyle::TextAndTlv) {
                // Stays in force when the scripted word matches none of the states 1 to 8, so an
                // invented word still yields a valid TLV.
                quint8 messageState = Smpp::StateUnknown;
                for (quint8 value = 1; value <= 8; ++value) {
                    if (Smpp::stateWord(value) == state)
                        messageState = value;
                }
                // The id is a C-octet string in SMPP, so its terminating NUL is part of the value.
                receipt.tlvs << Smpp::Tlv{Smpp::TagReceiptedMessageId, named + '\0'}
                             << Smpp::Tlv{Smpp::TagMessageState, QByteArray(1, char(messageState))};
            }
            send(*receiver, Smpp::DeliverSm, Smpp::encodeShortMessage(receipt));
        }
    }

    FakeSmsc::State *m_d;
    QTcpServer *m_server = nullptr;
    quint16 m_port = 0;
    bool m_tls = false;
    QSslCertificate m_certificate;
    QSslKey m_key;
    // Owns the Connection objects; an entry exists from accept() until gone() or shutdown().
    QHash<QTcpSocket *, Connection *> m_connections;
};

// Runs work in the gateway's thread and waits for it.
void inWorker(FakeSmsc::State &d, const std::function<void()> &work)
{
    // Before start there is no thread to wait for, so the work is skipped. The caller must not
    // hold the mutex, which the work may need, nor be the worker thread itself, which would wait
    // for itself forever.
    if (!d.worker)
        return;
    QMetaObject::invokeMethod(d.worker, work, Qt::BlockingQueuedConnection);
}

} // namespace

FakeSmsc::FakeSmsc() : d(std::make_unique<State>())
{
    d->clock.start();
}

FakeSmsc::~FakeSmsc()
{
    if (d->worker) {
        // Sockets and server must be closed in the thread they live in, while its event loop still
        // runs; the Worker is deleted there too, and only then is the loop told to quit.
        inWorker(*d, [this] { d->worker->shutdown(); });
        QMetaObject::invokeMethod(
            d->worker, [this] { delete d->worker; }, Qt::BlockingQueuedConnection);
        d->worker = nullptr;
    }
    d->thread.quit();
    // Waits for the thread to finish, as a QThread must not be destroyed while running. Both calls
    // return at once if it was never started.
    d->thread.wait();
}

bool FakeSmsc::start()
{
    return startTls(QSslCertificate(), QSslKey());
}

// A null certificate means plain TCP, which is how start() uses this. Once a Worker exists,
// further calls return true without listening anew.
bool FakeSmsc::startTls(const QSslCertificate &certificate, const QSslKey &key)
{
    if (d->worker)
        return true;
    d->thread.start();
    d->worker = new Worker(d.get());
    // Moved before listen() runs, so that the server, created as a child of the Worker inside its
    // thread, has the right thread affinity.
    d->worker->moveToThread(&d->thread);
    bool ok = false;
    const bool tls = !certificate.isNull();
    inWorker(*d, [&] { ok = d->worker->listen(tls, certificate, key); });
    return ok;
}

QString FakeSmsc::errorString() const
{
    QMutexLocker lock(&d->mutex);
    return d->error;
}

quint16 FakeSmsc::port() const
{
    QMutexLocker lock(&d->mutex);
    return d->port;
}

// Call it after start(), since the port is 0 before, and after setLogin(), as the result is a copy
// that does not follow later changes.
SmppConfig FakeSmsc::clientConfig() const
{
    QMutexLocker lock(&d->mutex);
    SmppConfig config;
    config.host = QStringLiteral("127.0.0.1");
    config.port = d->port;
    config.systemId = QString::fromLatin1(d->loginId);
    config.password = QString::fromLatin1(d->loginPassword);
    config.enquireLinkSeconds = 0;
    return config;
}

void FakeSmsc::setLogin(const QString &systemId, const QString &password)
{
    QMutexLocker lock(&d->mutex);
    d->loginId = systemId.toLatin1();
    d->loginPassword = password.toLatin1();
}

void FakeSmsc::setSystemId(const QString &systemId)
{
    QMutexLocker lock(&d->mutex);
    d->systemId = systemId.toLatin1();
}

void FakeSmsc::setInterfaceVersion(int version)
{
    QMutexLocker lock(&d->mutex);
    d->interfaceVersion = version;
}

void FakeSmsc::setTransceiverRefusal(TransceiverRefusal refusal)
{
    QMutexLocker lock(&d->mutex);
    d->transceiverRefusal = refusal;
}

// Replaces any refusals still pending rather than adding to them; applies to all three bind types.
void FakeSmsc::refuseBinds(quint32 status, int count)
{
    QMutexLocker lock(&d->mutex);
    d->bindRefusal = status;
    d->bindRefusals = count;
}

// Returns after the change is made; if the port cannot be opened again, only errorString() tells.
void FakeSmsc::setListening(bool listening)
{
    inWorker(*d, [&] { d->worker->setListening(listening); });
}

void FakeSmsc::setAnswerDelayMs(int ms)
{
    QMutexLocker lock(&d->mutex);
    d->answerDelayMs = ms;
}

void FakeSmsc::setSilent(bool silent)
{
    QMutexLocker lock(&d->mutex);
    d->silent = silent;
}

void FakeSmsc::refuseNextSubmits(quint32 status, int count)
{
    QMutexLocker lock(&d->mutex);
    d->submitRefusal = status;
    d->submitRefusals = count;
}

// Entries add up and stay for the object's lifetime; the prefix is compared with the destination
// as it stands in the PDU.
void FakeSmsc::refuseDestination(const QString &prefix, quint32 status)
{
    QMutexLocker lock(&d->mutex);
    d->destinationRefusals << qMakePair(prefix.toLatin1(), status);
}

void FakeSmsc::setMessageIdForm(IdForm form)
{
    QMutexLocker lock(&d->mutex);
    d->idForm = form;
}

void FakeSmsc::setNextMessageId(quint64 id)
{
    QMutexLocker lock(&d->mutex);
    d->nextId = id;
}

void FakeSmsc::dropAtSubmit(int count)
{
    QMutexLocker lock(&d->mutex);
    d->dropAtSubmit = count;
}

void FakeSmsc::setReceipts(ReceiptStyle style, int delayMs)
{
    QMutexLocker lock(&d->mutex);
    d->receiptStyle = style;
    d->receiptDelayMs = delayMs;
}

void FakeSmsc::setReceiptStates(const QList<QByteArray> &states)
{
    QMutexLocker lock(&d->mutex);
    d->receiptStates = states;
}

void FakeSmsc::setReceiptIdInOtherForm(bool other)
{
    QMutexLocker lock(&d->mutex);
    d->receiptIdOtherForm = other;
}

// Returns at once. The timer is created inside the worker's thread, because a QTimer needs the
// event loop of the thread it fires in, and the receiver is looked up only when it fires.
void FakeSmsc::deliver(const Smpp::ShortMessage &message, int delayMs)
{
    if (!d->worker)
        return;
    Worker *worker = d->worker;
    QMetaObject::invokeMethod(
        worker,
        [worker, message, delayMs] {
            QTimer::singleShot(delayMs, worker, [worker, message] { worker->deliver(message); });
        },
        Qt::QueuedConnection);
}

Smpp::ShortMessage FakeSmsc::textMessage(const QString &source, const QString &text)
{
    Smpp::ShortMessage message;
    const bool international = source.startsWith(u'+');
    // "+39123" gives type 1 (international) and source "39123"; "12345", or a name, keeps its text
    // and gives type 0.
    message.sourceTon = international ? 1 : 0;
    message.sourceNpi = 1;
    message.source = (international ? source.mid(1) : source).toLatin1();
    message.destTon = 1;
    message.destNpi = 1;
    message.destination = "393350000000";
    message.shortMessage = GsmAlphabet::toSeptets(text);
    return message;
}

// Returns once the sockets are aborted. The server keeps listening, so a client can reconnect
// straight away.
void FakeSmsc::dropConnections()
{
    inWorker(*d, [this] { d->worker->dropAll(); });
}

// Asks bound clients to leave but closes nothing itself; unbinds() counts only requests coming
// from clients.
void FakeSmsc::sendUnbind()
{
    inWorker(*d, [this] { d->worker->unbindAll(); });
}

QList<Smpp::Bind> FakeSmsc::binds() const
{
    QMutexLocker lock(&d->mutex);
    return d->binds;
}

QList<Smpp::ShortMessage> FakeSmsc::submits() const
{
    QMutexLocker lock(&d->mutex);
    return d->submits;
}

// Goes on counting while recording is off, so it can exceed the length of submits().
int FakeSmsc::submitCount() const
{
    QMutexLocker lock(&d->mutex);
    return d->submitCount;
}

QList<quint32> FakeSmsc::deliverAnswers() const
{
    QMutexLocker lock(&d->mutex);
    return d->deliverAnswers;
}

int FakeSmsc::enquireLinks() const
{
    QMutexLocker lock(&d->mutex);
    return d->enquireLinks;
}

int FakeSmsc::unbinds() const
{
    QMutexLocker lock(&d->mutex);
    return d->unbinds;
}

// Accepted connections since construction, including those that never bound.
int FakeSmsc::connections() const
{
    QMutexLocker lock(&d->mutex);
    return d->connections;
}

int FakeSmsc::openConnections() const
{
    QMutexLocker lock(&d->mutex);
    return d->openConnections;
}

int FakeSmsc::mostOutstanding() const
{
    QMutexLocker lock(&d->mutex);
    return d->mostOutstanding;
}

// Runs parallel to submits(): entry i is the arrival time of message i, in milliseconds since this
// object was constructed.
QList<qint64> FakeSmsc::submitTimes() const
{
    QMutexLocker lock(&d->mutex);
    return d->submitTimes;
}

// Affects only the submitted messages and their times; binds, counters and deliver answers are
// still kept.
void FakeSmsc::setRecording(bool on)
{
    QMutexLocker lock(&d->mutex);
    d->recording = on;
}
