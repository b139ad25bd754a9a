/*
 * Drives an SMS gateway over SMPP behind the interface of a modem. Open binds one connection, or a
 * transmitter and receiver pair, and each message is then split into parts that wait in one queue.
 * pump() sends parts as the window, the rate limit and the busy pause allow; onSubmitAnswer()
 * settles them and calls pump() again. Blocking calls and Close run nested event loops that the
 * progressed signal wakes, so handlers may run while they wait. Receipts find their message
 * through the ids the gateway gave in its submit answers, kept in watches that outlive the message
 * entry.
 */
#include "SmppModemBackend.h"

#include "GsmAlphabet.h"
#include "SmsPdu.h"
#include "TelvraxErrors.h"
#include "TelvraxLog.h"

#include "foundation/KestalError.h"

#include <QEventLoop>
#include <QScopeGuard>
#include <QSet>
#include <QTimer>

#include <algorithm>

namespace {

// Upper limit for Close; a shorter time-out given to Open shortens it further.
constexpr int kCloseWaitMs = 2000;
// Expired parts are looked for only this often, so an incomplete long message can come out up to a
// minute after it expired.
constexpr int kAssemblerCheckMs = 60000;

// Gateways give message ids back in receipts in their own spelling: other
// case, leading zeros, and some in decimal what they answered in hex (or the
// other way round). The key drops case and leading zeros.
QByteArray idKey(const QByteArray &id)
{
    QByteArray key = id.trimmed().toLower();
    // The loop stops before the last character, so "000" becomes "0" and not an empty key, which
    // track() would ignore. "00A1" becomes "a1".
    qsizetype zeros = 0;
    while (zeros + 1 < key.size() && key.at(zeros) == '0')
        ++zeros;
    return key.mid(zeros);
}

// The key read as a hexadecimal number written in decimal, and as a decimal
// number written in hexadecimal.
QList<QByteArray> otherForms(const QByteArray &key)
{
    QList<QByteArray> forms;
    bool ok = false;
    // The length limits keep the number within 64 bits: 15 hexadecimal digits are 60 bits, and 18
    // decimal digits stay below 10^18. "6699" gives "26265" and "1a2b"; "1a2b" gives only "6699",
    // as it is no decimal number.
    if (key.size() <= 15) {
        const qulonglong hex = key.toULongLong(&ok, 16);
        if (ok)
            forms << QByteArray::number(hex);
    }
    if (key.size() <= 18) {
        const qulonglong decimal = key.toULongLong(&ok, 10);
        if (ok)
            forms << QByteArray::number(decimal, 16);
    }
    // A single digit such as "7" reads the same both ways, and looking it up again would find
    // nothing new.
    forms.removeAll(key);
    return forms;
}

// Builds the error without throwing it: answers arrive in callbacks, where the outcome is stored
// with the message and only later thrown or emitted.
ErrorRecord errorRecord(int code, const QString &detail)
{
    return TelvraxErrors::makeError(code, detail).record();
}

} // namespace

SmppModemBackend::SmppModemBackend(QObject *parent)
    : ModemBackend(parent), m_assembler(std::make_unique<ConcatAssembler>()), m_pumpTimer(new QTimer(this)),
      m_assemblerTimer(new QTimer(this))
{
    // m_pausedUntil and m_sentAt hold readings of this clock. It is started once and not by Open,
    // so its readings stay comparable for the life of the object.
    m_clock.start();
    m_pumpTimer->setSingleShot(true);
    connect(m_pumpTimer, &QTimer::timeout, this, &SmppModemBackend::pump);
    m_assemblerTimer->setInterval(kAssemblerCheckMs);
    connect(m_assemblerTimer, &QTimer::timeout, this,
            [this] { deliverAssembled(m_assembler->flushExpired(QDateTime::currentDateTime())); });
}

SmppModemBackend::~SmppModemBackend()
{
    // Disconnected before the abort, so that the session's signals cannot lead back into
    // onSessionLost() of an object being destroyed.
    for (SmppSession *session : {m_transceiver.data(), m_receiver.data()}) {
        if (session) {
            session->disconnect(this);
            session->abort(TelvraxErrors::NotConnected, QStringLiteral("closed"));
        }
    }
}

void SmppModemBackend::setRetryPauses(int firstMs, int maxMs)
{
    // Keeps 1 <= first <= maximum. A first pause of 0 would make the doubling in onSubmitAnswer()
    // stay at 0, since 0 also stands there for "no pause yet".
    m_retryFirstMs = std::max(1, firstMs);
    m_retryMaxMs = std::max(m_retryFirstMs, maxMs);
}

// Wakes the nested loops in sendAndWait() and Close, which then look at the state again.
void SmppModemBackend::stateChanged()
{
    emit progressed(QPrivateSignal());
}

bool SmppModemBackend::linkUp() const
{
    const SmppSession *session = transmitter();
    return session && session->isOpen();
}

// The sending connection is kept in m_transceiver whatever its bind: transceiver, transmitter
// alone, or the transmitter of a pair. m_receiver is set only for a pair.
SmppSession *SmppModemBackend::transmitter() const
{
    return m_transceiver.data();
}

// Without an override the INI file is read at each call, so a changed file takes effect at the
// next Open. Sending uses the copy Open stored in m_config.
SmppConfig SmppModemBackend::activeConfig() const
{
    return m_configOverride ? *m_configOverride : SmppConfig::load();
}

int SmppModemBackend::SubmitWindow() const
{
    return m_config.window;
}

// -- connection ---------------------------------------------------------------

void SmppModemBackend::Open(int modemType, int port, const QString &smsc, int notifyMode, int timeoutSeconds,
                            int flags)
{
    Q_UNUSED(port) // the gateway's address is in [Smpp]
    Q_UNUSED(smsc) // the gateway is the service centre
    Q_UNUSED(flags)
    if (state() != ModemState::Disconnected || m_transceiver || m_receiver)
        Close();
    // Zero or negative seconds count as one. This one value limits connecting, each answer, the
    // retries of a busy gateway and, up to kCloseWaitMs, the wait in Close.
    m_timeoutMs = std::max(1, timeoutSeconds) * 1000;
    m_notifyMode = notifyMode;
    m_identity = {};
    m_bindMode.clear();
    m_gatewaySystemId.clear();
    // A pause or a full second of sends left from the last connection must not hold back the new
    // one.
    m_retryPauseMs = 0;
    m_pausedUntil = 0;
    m_sentAt.clear();

    const SmppConfig config = activeConfig();
    // Joined, not filled in: the settings' own text may hold a "%1".
    m_log.note(QStringLiteral("open type ") + QString::number(modemType) + QStringLiteral(" (SMS gateway) ") +
               config.describe() + QStringLiteral(", notify ") + QString::number(notifyMode));
    config.validate(); // before the start, as a missing port is
    m_config = config;
    setState(ModemState::StartingUp);
    try {
        bindAll(config, notifyMode);
    } catch (const KestalError &error) {
        m_log.note(QStringLiteral("start-up failed: ") + error.description());
        // bindAll() leaves its sessions in the members when it raises, so they are dropped here.
        // The state goes back before the error reaches the caller, who can call Open again at
        // once.
        closeSessions(0);
        setState(ModemState::Disconnected);
        throw;
    }
    m_assemblerTimer->start();
    setState(ModemState::Ready);
}

// Returns a connected session that is not yet bound. The signals are connected before connectTo(),
// so that a request arriving right behind the bind answer is not missed.
SmppSession *SmppModemBackend::openSession(const QString &name, const SmppConfig &config)
{
    auto *session = new SmppSession(name, &m_log, this);
    session->setAnswerTimeoutMs(m_timeoutMs);
    connect(session, &SmppSession::requestReceived, this,
            [this, session](const Smpp::Frame &frame) { onRequest(session, frame); });
    connect(session, &SmppSession::lost, this, &SmppModemBackend::onSessionLost);
    try {
        session->connectTo(config.host, config.port, config.tls, m_extraCa, QDeadlineTimer(m_timeoutMs));
    } catch (const KestalError &) {
        // The caller gets no pointer when this raises, so the session has to be disposed of here.
        session->disconnect(this);
        session->deleteLater();
        throw;
    }
    return session;
}

// Returns the gateway's status, or nothing if it closed the connection instead of answering. Both
// are results and not errors because bindAll() may still try another kind of bind. Other failures,
// such as an answer to a different command, are raised. resp is filled only when the status is
// ROk.
std::optional<quint32> SmppModemBackend::bind(SmppSession *session, quint32 commandId,
                                              const SmppConfig &config, Smpp::BindResp *resp)
{
    Smpp::Bind request;
    request.commandId = commandId;
    request.systemId = config.systemId.toLatin1();
    request.password = config.password.toLatin1();
    request.systemType = config.systemType.toLatin1();
    const QString who = QStringLiteral("system id \"%1\"").arg(config.systemId);
    Smpp::Frame answer;
    try {
        answer = session->request(commandId, Smpp::encodeBind(request), who);
    } catch (const KestalError &error) {
        if (TelvraxErrors::offsetOf(error.number()) == TelvraxErrors::ConnectionLost)
            return std::nullopt; // hung up instead of answering
        throw;
    }
    // A generic_nack is a refusal even if it carries status 0; passing that 0 on would look like a
    // successful bind.
    if (answer.commandId == Smpp::GenericNack)
        return answer.status != Smpp::ROk ? answer.status : quint32(Smpp::RInvCmdId);
    // A response has the id of its request with the top bit set: bind_transceiver 0x00000009 is
    // answered by 0x80000009.
    if (answer.commandId != (commandId | Smpp::ResponseBit))
        TelvraxErrors::raise(TelvraxErrors::UnexpectedAnswer,
                             QStringLiteral("%1 answered to %2")
                                 .arg(Smpp::commandName(answer.commandId), Smpp::commandName(commandId)));
    if (answer.status == Smpp::ROk) {
        try {
            *resp = Smpp::decodeBindResp(answer.body);
        } catch (const KestalError &error) {
            TelvraxErrors::raise(TelvraxErrors::UnexpectedAnswer, error.description());
        }
    }
    return answer.status;
}

// Tries the bind that notifyMode asks for and, if a transceiver is refused for a reason other than
// the login, a transmitter and receiver pair. On failure it raises and leaves what it opened in
// m_transceiver and m_receiver for Open to close.
void SmppModemBackend::bindAll(const SmppConfig &config, int notifyMode)
{
    const QString who = QStringLiteral("system id \"%1\"").arg(config.systemId);
    const auto loginRefused = [&](quint32 commandId, std::optional<quint32> status) {
        if (!status)
            TelvraxErrors::raise(
                TelvraxErrors::ConnectionLost,
                QStringLiteral("the gateway hung up at %1 for %2").arg(Smpp::commandName(commandId), who));
        TelvraxErrors::raise(TelvraxErrors::GatewayLoginRefused,
                             QStringLiteral("%1 answered %2 for %3")
                                 .arg(Smpp::commandName(commandId), Smpp::statusText(*status), who));
    };

    Smpp::BindResp resp;
    // Mode 0 wants no notifications, so a plain transmitter is enough. The other modes need a bind
    // on which the gateway can also send.
    const quint32 first = notifyMode == 0 ? Smpp::BindTransmitter : Smpp::BindTransceiver;
    SmppSession *session = openSession(first == Smpp::BindTransceiver ? QStringLiteral("transceiver")
                                                                      : QStringLiteral("transmitter"),
                                       config);
    // Stored before the bind, so that Open can close it if bind() raises.
    m_transceiver = session;
    const std::optional<quint32> status = bind(session, first, config, &resp);
    if (status == Smpp::ROk) {
        m_bindMode =
            first == Smpp::BindTransceiver ? QStringLiteral("transceiver") : QStringLiteral("transmitter");
    } else {
        // A login status would come back the same for the pair, so it ends the attempt. A hang-up
        // has no status and is taken as "no transceiver here", unless a transmitter was asked for
        // in the first place.
        if (first != Smpp::BindTransceiver || (status && Smpp::isLoginStatus(*status)))
            loginRefused(first, status);
        // A gateway that takes no transceiver (an SMPP 3.3 one, or one set up
        // so) gets a transmitter and a receiver on two connections.
        m_log.note(QStringLiteral("transceiver refused (%1): binding a transmitter and a receiver")
                       .arg(status ? Smpp::statusText(*status) : QStringLiteral("connection closed")));
        session->abort(TelvraxErrors::NotConnected, QStringLiteral("closed"));
        session->disconnect(this);
        session->deleteLater();
        m_transceiver = nullptr;

        m_transceiver = openSession(QStringLiteral("transmitter"), config);
        const std::optional<quint32> transmitterStatus =
            bind(m_transceiver, Smpp::BindTransmitter, config, &resp);
        if (transmitterStatus != Smpp::ROk)
            loginRefused(Smpp::BindTransmitter, transmitterStatus);
        m_receiver = openSession(QStringLiteral("receiver"), config);
        // Kept apart from resp, so the gateway's name and version below come from the sending
        // connection.
        Smpp::BindResp receiverResp;
        const std::optional<quint32> receiverStatus =
            bind(m_receiver, Smpp::BindReceiver, config, &receiverResp);
        if (receiverStatus != Smpp::ROk)
            loginRefused(Smpp::BindReceiver, receiverStatus);
        m_bindMode = QStringLiteral("transmitter+receiver");
    }
    // Set only once every bind has succeeded, so no enquire_link setting is applied to a
    // connection still logging in.
    for (SmppSession *bound : {m_transceiver.data(), m_receiver.data()}) {
        if (bound)
            bound->setEnquireLinkSeconds(config.enquireLinkSeconds);
    }
    m_gatewaySystemId = QString::fromLatin1(resp.systemId);
    m_identity.manufacturer =
        m_gatewaySystemId.isEmpty() ? QStringLiteral("SMPP gateway") : m_gatewaySystemId;
    m_identity.model = QStringLiteral("SMPP 3.4 ") + m_bindMode;
    // The version octet holds one digit in each half: 0x34 gives "3.4". A negative value takes the
    // fixed text instead.
    m_identity.revision =
        resp.scInterfaceVersion >= 0
            ? QStringLiteral("%1.%2").arg(resp.scInterfaceVersion >> 4).arg(resp.scInterfaceVersion & 0x0F)
            : QStringLiteral("3.4");
    m_identity.imei = config.hostAndPort();
    m_log.note(QStringLiteral("bound as %1 to \"%2\", interface %3")
                   .arg(m_bindMode, m_gatewaySystemId, m_identity.revision));
}

// With waitMs above 0 the sessions are closed within that time, with 0 they are cut off at once.
void SmppModemBackend::closeSessions(int waitMs)
{
    for (QPointer<SmppSession> *slot : {&m_transceiver, &m_receiver}) {
        // The slot is emptied before the session is closed. Anything that runs meanwhile then
        // finds no link, and pump() sends nothing into a closing connection.
        SmppSession *session = slot->data();
        *slot = nullptr;
        if (!session)
            continue;
        session->disconnect(this);
        if (waitMs > 0)
            session->close(waitMs);
        else
            session->abort(TelvraxErrors::NotConnected, QStringLiteral("the connection was closed"));
        session->deleteLater();
    }
}

void SmppModemBackend::Close()
{
    m_assemblerTimer->stop();
    // Used twice, for the answers still due and then for closing the sessions.
    const int wait = std::min(m_timeoutMs, kCloseWaitMs);
    if (isReady()) {
        // Nothing more leaves; what is on its way gets its answer first, so
        // a message the gateway took is not counted as failed.
        failEverything(TelvraxErrors::NotConnected, QStringLiteral("the connection was closed"), true);
        QDeadlineTimer deadline(wait);
        // progressed ends the inner loop each time, after which the conditions are checked again.
        // The timer ends it when no answer comes.
        while (m_inFlight > 0 && transmitter() && transmitter()->isOpen() && !deadline.hasExpired()) {
            QEventLoop loop;
            QTimer timer;
            timer.setSingleShot(true);
            connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
            connect(this, &SmppModemBackend::progressed, &loop, &QEventLoop::quit);
            timer.start(int(std::max<qint64>(1, deadline.remainingTime())));
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        }
    }
    closeSessions(wait);
    // Takes what the wait did not settle, so no caller in sendAndWait() is left waiting.
    failEverything(TelvraxErrors::NotConnected, QStringLiteral("the connection was closed"), false);
    m_inFlight = 0;
    m_pumpTimer->stop();
    // Emptied before the state changes and raised after it, so a handler of these last messages
    // already sees Disconnected.
    const QList<AssembledSms> pending = m_assembler->flushAll();
    setState(ModemState::Disconnected);
    deliverAssembled(pending);
}

void SmppModemBackend::onSessionLost(const QString &reason)
{
    // During the start the failing request raises; Open cleans up.
    if (!isReady())
        return;
    m_log.note(QStringLiteral("connection lost: ") + reason);
    // The assembler is not emptied here, unlike in Close: parts already received stay for the next
    // connection, and Open starts the timer again.
    m_assemblerTimer->stop();
    // Both connections of a pair go together: a transmitter alone would
    // leave receipts and messages nowhere.
    for (QPointer<SmppSession> *slot : {&m_transceiver, &m_receiver}) {
        SmppSession *session = slot->data();
        *slot = nullptr;
        if (!session)
            continue;
        session->disconnect(this);
        // Requests still unanswered can report back from here. The slot is already empty, so the
        // pump() that follows such an answer does nothing.
        session->abort(TelvraxErrors::ConnectionLost, reason);
        session->deleteLater();
    }
    failEverything(TelvraxErrors::ConnectionLost, reason, false);
    m_inFlight = 0;
    // A call waiting for its answer raises the loss to its caller; lost while
    // idle, only this event says why the state went to 0.
    if (m_callsWaiting == 0)
        emit ModemError(
            ModemErrorInfo{TelvraxErrors::makeError(TelvraxErrors::ConnectionLost, reason).record(), -1});
    setState(ModemState::Disconnected);
}

// -- sending --------------------------------------------------------------------

qint16 SmppModemBackend::SendMessage(const OutgoingSms &message)
{
    return sendAndWait(message);
}

// Returns at once with a ticket; the outcome comes later through SubmitDone with the same ticket.
// SendMessage uses the same queue but waits for its outcome.
quint64 SmppModemBackend::Submit(const OutgoingSms &message)
{
    requireReady("Submit");
    return enqueue(message, true);
}

// Has no time limit of its own: it ends when finish() marks the message, which an answer, a failed
// request, an expired busy deadline or the end of the connection brings about.
qint16 SmppModemBackend::sendAndWait(const OutgoingSms &message)
{
    requireReady("SendText");
    const quint64 ticket = enqueue(message, false);
    ++m_callsWaiting;
    // Counted down on a throw as well. onSessionLost() reads the counter to decide whether a
    // caller will hear of the loss, and a count left too high would silence its event for good.
    const auto leave = qScopeGuard([this] { --m_callsWaiting; });
    for (;;) {
        // Looked up afresh in each round, since the nested loop may have added or removed other
        // messages and an old iterator need not be valid.
        const auto it = m_messages.find(ticket);
        if (it == m_messages.end())
            TelvraxErrors::raise(TelvraxErrors::NotConnected, QStringLiteral("SendText"));
        if (it->finished) {
            // A copy, because the entry is erased before its error is thrown or its reference
            // returned. Unlike a message from Submit, this one is not removed by finish().
            const Message done = it.value();
            m_messages.erase(it);
            if (done.error)
                throw KestalError(*done.error);
            return done.reference;
        }
        QEventLoop loop;
        connect(this, &SmppModemBackend::progressed, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
}

// Splits the message into encoded parts, puts them at the end of the queue and starts sending. The
// number and text are dealt with before a ticket or reference is taken, so a throw there leaves
// nothing behind.
quint64 SmppModemBackend::enqueue(const OutgoingSms &message, bool reported)
{
    // The same checks, in the same order, as the PDU path.
    const DialledNumber number = SmsPdu::parseNumber(message.Destination.Number);
    const SubmitText split = SmsPdu::splitForSubmit(message.Text, message.AllowLong);
    const bool flash = message.MessageClass == 0;
    const SmppConfig::Source source = m_config.source();

    Message entry;
    entry.ticket = nextTicket();
    entry.reference = takeReference();
    entry.reported = reported;
    entry.partsLeft = int(split.parts.size());
    // Runs from here, so time spent in the queue counts. It is looked at only when the gateway
    // answers that it is busy.
    entry.deadline = QDeadlineTimer(m_timeoutMs);
    // References wrap at 256: whatever an older message left under this one goes.
    forget(m_watchByReference.value(entry.reference));
    if (message.RequestReport) {
        auto watch = std::make_shared<ReceiptWatch>();
        watch->reference = entry.reference;
        watch->destination = message.Destination.Number;
        watch->submitTime = QDateTime::currentDateTime();
        // Two separate counts: the entry's partsLeft goes down with each accepted submit, the
        // watch's with each part reported as delivered.
        watch->partsTotal = watch->partsLeft = entry.partsLeft;
        entry.watch = watch;
        m_watchByReference.insert(entry.reference, watch);
    }

    const int total = int(split.parts.size());
    // One number for all parts of this message, by which the receiving phone puts them together.
    // Messages of a single part do not use one up.
    const quint8 concatReference = m_concatReference;
    if (total > 1)
        ++m_concatReference;
    for (int i = 0; i < total; ++i) {
        Smpp::ShortMessage sm;
        sm.sourceTon = source.ton;
        sm.sourceNpi = source.npi;
        sm.source = source.address;
        sm.destTon = number.international ? 1 : 0; // international, else unknown: as the PDU path
        sm.destNpi = 1;                            // ISDN (E.164)
        sm.destination = number.digits;
        sm.registeredDelivery = message.RequestReport ? 1 : 0;
        sm.dataCoding = SmsPdu::dataCoding(split.gsm, flash);
        if (total > 1) {
            sm.esmClass = Smpp::EsmUdhi;
            // The user data header: 05 octets follow, element 00 (concatenation with an 8-bit
            // reference) with 03 octets of data. For the second of three parts under reference 7
            // the whole header is 05 00 03 07 03 02. EsmUdhi tells the gateway that the text
            // starts with it.
            sm.shortMessage = QByteArray::fromHex("050003");
            sm.shortMessage += char(concatReference);
            sm.shortMessage += char(total);
            sm.shortMessage += char(i + 1);
        }
        sm.shortMessage +=
            split.gsm ? GsmAlphabet::toSeptets(split.parts.at(i)) : SmsPdu::ucs2Bytes(split.parts.at(i));
        Part part;
        part.ticket = entry.ticket;
        // Rises across all messages, so a part refused as busy can be put back exactly where it
        // was.
        part.order = m_nextOrder++;
        part.body = Smpp::encodeShortMessage(sm);
        part.logDetail =
            QStringLiteral("ref %1 to %2").arg(QString::number(entry.reference), message.Destination.Number);
        if (total > 1)
            part.logDetail += QStringLiteral(" part %1/%2").arg(i + 1).arg(total);
        m_queue.push_back(part);
    }
    // Must come before pump(), which drops parts whose ticket is not in m_messages.
    m_messages.insert(entry.ticket, entry);
    pump();
    return entry.ticket;
}

// Keeps a timer that ends sooner: with 200 ms left a request for 500 ms changes nothing. That
// loses nothing, since pump() checks its limits again and asks for the rest of the time.
void SmppModemBackend::schedulePump(int delayMs)
{
    const int wait = std::max(0, delayMs);
    if (!m_pumpTimer->isActive() || m_pumpTimer->remainingTime() > wait)
        m_pumpTimer->start(wait);
}

// Sends from the front of the queue until the window is full, the rate is used up or a pause is
// running. For the last two it sets the timer. A full window needs none, because each answer calls
// pump() again.
void SmppModemBackend::pump()
{
    if (!isReady() || !linkUp())
        return;
    SmppSession *session = transmitter();
    while (!m_queue.empty() && m_inFlight < m_config.window) {
        const qint64 now = m_clock.elapsed();
        if (now < m_pausedUntil) {
            schedulePump(int(m_pausedUntil - now));
            return;
        }
        if (m_config.maxPerSecond > 0) {
            // A sliding second, not a fixed one. With a limit of 5 and sends at 0, 10, 20, 30 and
            // 40 ms, a sixth part at 50 ms waits 0 + 1000 - 50 = 950 ms. A part sent again after a
            // busy answer counts again.
            while (!m_sentAt.empty() && now - m_sentAt.front() >= 1000)
                m_sentAt.pop_front();
            if (int(m_sentAt.size()) >= m_config.maxPerSecond) {
                schedulePump(int(m_sentAt.front() + 1000 - now));
                return;
            }
        }
        const Part part = m_queue.front();
        m_queue.pop_front();
        const auto it = m_messages.constFind(part.ticket);
        if (it == m_messages.constEnd() || it->finished)
            continue; // its message failed meanwhile
        // Counted before send(), so that an answer given from within the call finds the count
        // right.
        ++m_inFlight;
        if (m_config.maxPerSecond > 0)
            m_sentAt.push_back(now);
        session->send(
            Smpp::SubmitSm, part.body,
            [this, part, guard = QPointer<SmppModemBackend>(this)](const SmppSession::Answer &answer) {
                if (guard)
                    onSubmitAnswer(part, answer);
            },
            part.logDetail);
    }
}

// Settles one part. Acceptance counts towards its message, a busy answer puts the part back in the
// queue, and anything else fails the whole message. Each path ends in pump(), because the answer
// freed a place in the window.
void SmppModemBackend::onSubmitAnswer(const Part &part, const SmppSession::Answer &answer)
{
    m_inFlight = std::max(0, m_inFlight - 1);
    const auto finishAndPump = [this](Message &message, std::optional<ErrorRecord> error) {
        // finish() may remove the message from the map, so nothing may use the reference after it.
        finish(message, std::move(error));
        pump();
    };
    const auto it = m_messages.find(part.ticket);
    // Another part has already failed the message, or Close gave it up. The signal is still
    // needed, as Close waits for m_inFlight to reach 0.
    if (it == m_messages.end() || it->finished) {
        emit progressed(QPrivateSignal());
        pump();
        return;
    }
    Message &message = it.value();
    // Without a frame the session gave up on the request. Its error becomes that of the message,
    // even if other parts were accepted.
    if (!answer.frame)
        return finishAndPump(message, errorRecord(answer.errorCode, answer.detail));
    const Smpp::Frame &frame = *answer.frame;
    if (frame.commandId == Smpp::GenericNack) {
        const quint32 status = frame.status != Smpp::ROk ? frame.status : quint32(Smpp::RInvCmdId);
        return finishAndPump(message, errorRecord(Smpp::errorForSubmitStatus(status),
                                                  QStringLiteral("the gateway answered generic_nack ") +
                                                      Smpp::statusText(status)));
    }
    if (frame.commandId != Smpp::SubmitSmResp)
        return finishAndPump(message, errorRecord(TelvraxErrors::UnexpectedAnswer,
                                                  Smpp::commandName(frame.commandId) +
                                                      QStringLiteral(" answered to submit_sm")));
    if (frame.status == Smpp::ROk) {
        // Any accepted part ends the run of busy answers, so the next one starts again with the
        // shortest pause.
        m_retryPauseMs = 0;
        QByteArray id;
        // An unreadable id costs only the receipt: the gateway has accepted the part, and failing
        // it would invite the caller to send it twice.
        try {
            id = Smpp::decodeMessageId(frame.body);
        } catch (const KestalError &error) {
            m_log.note(QStringLiteral("submit_sm_resp without a readable message id: ") +
                       error.description());
        }
        if (message.watch) {
            if (id.isEmpty())
                m_log.note(QStringLiteral("no message id for reference %1: its receipt cannot be matched")
                               .arg(message.reference));
            else
                track(id, message.watch);
        }
        // A message of three parts succeeds with the third acceptance; the first two only let the
        // queue go on.
        if (--message.partsLeft <= 0)
            return finishAndPump(message, std::nullopt);
        pump();
        return;
    }
    if (Smpp::isTemporaryStatus(frame.status)) {
        if (message.deadline.hasExpired())
            return finishAndPump(message, errorRecord(TelvraxErrors::GatewayBusy,
                                                      QStringLiteral("the gateway answered %1 for %2 s")
                                                          .arg(Smpp::statusText(frame.status))
                                                          .arg(m_timeoutMs / 1000)));
        // Back in its place; nothing leaves until the pause is over.
        const auto at = std::find_if(m_queue.begin(), m_queue.end(),
                                     [&](const Part &queued) { return queued.order > part.order; });
        m_queue.insert(at, part);
        // With pauses of 500 and 3000 ms, busy answers in a row give 500, 1000, 2000, 3000 and
        // 3000 ms. The pause holds for the whole queue, not just this message.
        m_retryPauseMs = m_retryPauseMs == 0 ? m_retryFirstMs : std::min(m_retryPauseMs * 2, m_retryMaxMs);
        m_pausedUntil = std::max(m_pausedUntil, m_clock.elapsed() + m_retryPauseMs);
        m_log.note(QStringLiteral("gateway busy (%1): reference %2 goes again in %3 ms")
                       .arg(Smpp::statusText(frame.status))
                       .arg(message.reference)
                       .arg(m_retryPauseMs));
        pump();
        return;
    }
    finishAndPump(message,
                  errorRecord(Smpp::errorForSubmitStatus(frame.status),
                              QStringLiteral("the gateway answered ") + Smpp::statusText(frame.status)));
}

// Records the outcome. A message from Submit is removed and reported by SubmitDone; one from
// sendAndWait() stays marked as finished until that call picks it up. Parts still queued are not
// taken out here, pump() skips them.
void SmppModemBackend::finish(Message &message, std::optional<ErrorRecord> error)
{
    const quint64 ticket = message.ticket;
    message.finished = true;
    message.error = std::move(error);
    // A message that failed gets no delivery report, even if some of its parts were accepted and
    // receipts for them arrive.
    if (message.error && message.watch)
        forget(message.watch);
    if (message.reported) {
        SubmitOutcome outcome;
        outcome.Ticket = ticket;
        if (message.error)
            outcome.Error = *message.error;
        else
            outcome.Reference = message.reference;
        // Removed before the signal, so a handler that sends or closes does not meet this message
        // again.
        m_messages.remove(ticket); // message is gone from here on
        emit SubmitDone(outcome);
    }
    emit progressed(QPrivateSignal());
}

// Fails every unfinished message, or with onlyUnsent just those with a part still in the queue. A
// long message with one part queued and two sent therefore fails whole, since it can no longer be
// completed.
void SmppModemBackend::failEverything(int errorCode, const QString &detail, bool onlyUnsent)
{
    // Parts on their way stay when only the unsent ones fail: their answers
    // decide about their messages.
    QSet<quint64> onTheirWay;
    if (onlyUnsent) {
        QSet<quint64> queued;
        for (const Part &part : m_queue)
            queued.insert(part.ticket);
        for (auto it = m_messages.cbegin(); it != m_messages.cend(); ++it) {
            if (!queued.contains(it.key()))
                onTheirWay.insert(it.key());
        }
    }
    m_queue.clear();
    m_pumpTimer->stop();
    // Collected first and looked up again one by one: finish() removes entries and its signals run
    // handlers that may change the map.
    QList<quint64> tickets;
    for (auto it = m_messages.cbegin(); it != m_messages.cend(); ++it) {
        if (!it->finished && !onTheirWay.contains(it.key()))
            tickets << it.key();
    }
    std::sort(tickets.begin(), tickets.end()); // outcomes in the order the messages came
    for (const quint64 ticket : std::as_const(tickets)) {
        const auto it = m_messages.find(ticket);
        if (it != m_messages.end() && !it->finished)
            finish(it.value(), errorRecord(errorCode, detail));
    }
}

// -- what the gateway sends -----------------------------------------------------

void SmppModemBackend::onRequest(SmppSession *session, const Smpp::Frame &frame)
{
    // The gateway's own requests end here. deliver_sm carries both receipts and messages; the rest
    // of the method tells them apart and chooses the answer, which decides whether the gateway
    // offers the message again.
    if (frame.commandId != Smpp::DeliverSm) {
        if (m_log.isEnabled())
            m_log.received(QStringLiteral("[%1] %2 #%3")
                               .arg(session->name(), Smpp::commandName(frame.commandId))
                               .arg(frame.sequence)
                               .toUtf8());
        // alert_notification and outbind want no answer; anything else is refused.
        if (frame.commandId != Smpp::AlertNotification && frame.commandId != Smpp::Outbind)
            session->nack(frame, Smpp::RInvCmdId);
        return;
    }
    Smpp::ShortMessage message;
    try {
        message = Smpp::decodeShortMessage(frame.body);
    } catch (const KestalError &error) {
        m_log.received(QStringLiteral("[%1] deliver_sm #%2 not decoded: %3")
                           .arg(session->name())
                           .arg(frame.sequence)
                           .arg(error.description())
                           .toUtf8());
        // Permanent: the same octets would fail again.
        session->respond(frame, Smpp::RxPAppn, Smpp::encodeMessageId({}));
        return;
    }
    const bool receipt = (message.esmClass & Smpp::EsmReceiptMask) != 0;
    if (m_log.isEnabled())
        m_log.received(QStringLiteral("[%1] deliver_sm #%2 %3 from %4")
                           .arg(session->name())
                           .arg(frame.sequence)
                           .arg(receipt ? QStringLiteral("receipt") : QStringLiteral("message"))
                           .arg(Smpp::addressText(message.sourceTon, message.source))
                           .toUtf8());
    if (receipt) {
        // Acknowledged before it is looked at: a receipt that cannot be read or matched would be
        // no more use if sent again.
        session->respond(frame, Smpp::ROk, Smpp::encodeMessageId({}));
        handleReceipt(message);
        return;
    }
    // Mode 1 thus gets delivery reports but no messages; from 2 on it gets both.
    if (m_notifyMode < 2) {
        // Not wanted now: the gateway keeps it and offers it again later,
        // as a modem keeps it on the SIM.
        session->respond(frame, Smpp::RxTAppn, Smpp::encodeMessageId({}),
                         QStringLiteral("left with the gateway"));
        return;
    }
    try {
        handleMobileOriginated(message);
    } catch (const KestalError &error) {
        m_log.note(QStringLiteral("received message not decoded: ") + error.description());
        session->respond(frame, Smpp::RxPAppn, Smpp::encodeMessageId({}));
        return;
    }
    // Accepted only after it was decoded and handed on, because the gateway may forget the message
    // once it has this answer.
    session->respond(frame, Smpp::ROk, Smpp::encodeMessageId({}));
}

// Turns a receipt into a StatusReport. A message of one part reports each receipt, and its watch
// ends with the first status that is not pending. For a long message the receipts are gathered
// into a single report.
void SmppModemBackend::handleReceipt(const Smpp::ShortMessage &message)
{
    const std::optional<Smpp::Receipt> receipt = Smpp::readReceipt(message);
    if (!receipt) {
        m_log.note(QStringLiteral("receipt not understood: ") +
                   QString::fromLatin1(TelvraxLog::escaped(message.content().left(160))));
        return;
    }
    const QByteArray &id = receipt->messageId;
    const int status = receipt->deliveryStatus;
    // A shared pointer of its own, so the watch stays usable after forget() has taken it out of
    // both maps.
    const std::shared_ptr<ReceiptWatch> watch = findWatch(id);
    if (!watch) {
        m_log.note(QStringLiteral("receipt for message id %1, which no message here is waiting for")
                       .arg(QString::fromLatin1(TelvraxLog::escaped(id))));
        return;
    }
    StatusReportInfo info;
    info.Reference = watch->reference;
    info.Recipient.Number = watch->destination;
    // The gateway's times are preferred. Without them the report uses the time the message was
    // queued and the time the receipt arrived.
    info.SubmitTime = receipt->submitDate.isValid() ? receipt->submitDate : watch->submitTime;
    info.DischargeTime = receipt->doneDate.isValid() ? receipt->doneDate : QDateTime::currentDateTime();
    info.DeliveryStatus = status;
    if (watch->partsTotal > 1) {
        // One report per message: the first part that fails for good, or
        // the last part delivered.
        if (status == StatusReportInfo::Pending)
            return;
        const QByteArray key = idKey(id);
        // Reached when a part's submit answer came after the report: track() then entered its id
        // anew for a watch that is already done.
        if (watch->raised)
            return;
        if (status == StatusReportInfo::Delivered) {
            // A repeated receipt of one part does not count twice.
            if (m_receiptsById.value(key) == watch)
                m_receiptsById.remove(key);
            watch->keys.removeAll(key);
            // For three parts the first two delivered receipts stop here and the third goes on to
            // the report. A part that failed for good skips this block and is reported at once.
            if (--watch->partsLeft > 0)
                return;
        }
        watch->raised = true;
        forget(watch);
    } else if (status != StatusReportInfo::Pending) {
        forget(watch);
    }
    emit StatusReport(info);
}

void SmppModemBackend::handleMobileOriginated(const Smpp::ShortMessage &message)
{
    const QDateTime now = QDateTime::currentDateTime(); // deliver_sm carries no service-centre time
    // Decoding comes first, so a message that cannot be decoded throws to onRequest() before the
    // assembler is touched. A part of a longer message may give an empty list here and come out
    // with a later one.
    deliverAssembled(m_assembler->add(Smpp::decodeMobileOriginated(message, now), now));
}

void SmppModemBackend::deliverAssembled(const QList<AssembledSms> &messages)
{
    for (const AssembledSms &assembled : messages)
        emit MessageReceived(SmsPdu::toIncoming(assembled.message));
}

// Keeps m_receiptsById and the watch's own key list in step; forget() relies on that list to find
// what to remove. A long message gets one key for each part.
void SmppModemBackend::track(const QByteArray &messageId, const std::shared_ptr<ReceiptWatch> &watch)
{
    const QByteArray key = idKey(messageId);
    if (key.isEmpty())
        return;
    const std::shared_ptr<ReceiptWatch> older = m_receiptsById.value(key);
    if (older && older != watch)
        older->keys.removeAll(key); // the gateway reused the id: the new message has it
    m_receiptsById.insert(key, watch);
    watch->keys << key;
}

std::shared_ptr<SmppModemBackend::ReceiptWatch> SmppModemBackend::findWatch(const QByteArray &messageId) const
{
    const QByteArray key = idKey(messageId);
    if (const auto found = m_receiptsById.value(key))
        return found;
    // Tried only after the exact key, so a number read in the other base does not win over a true
    // match. An id answered as "1A2B" is stored as "1a2b", and a receipt for "6699" finds it here.
    for (const QByteArray &form : otherForms(key)) {
        if (const auto found = m_receiptsById.value(form))
            return found;
    }
    return nullptr;
}

// Stops waiting for receipts of this watch. Null is allowed, as enqueue() passes whatever the
// reference had, which may be nothing.
void SmppModemBackend::forget(const std::shared_ptr<ReceiptWatch> &watch)
{
    if (!watch)
        return;
    for (const QByteArray &key : std::as_const(watch->keys)) {
        // Removed only if it still points to this watch: the id, like the reference below, may by
        // now belong to a newer message.
        if (m_receiptsById.value(key) == watch)
            m_receiptsById.remove(key);
    }
    watch->keys.clear();
    if (m_watchByReference.value(watch->reference) == watch)
        m_watchByReference.remove(watch->reference);
}

// -- what a gateway does not have -----------------------------------------------

int SmppModemBackend::SimMessageCount()
{
    // Asked first here and in the methods below, so the state of the connection is checked before
    // the answer that a gateway has no such thing.
    requireReady("SimMessageCount");
    TelvraxErrors::raise(TelvraxErrors::SimCountersUnreadable,
                         QStringLiteral("an SMS gateway has no SIM card"));
}

int SmppModemBackend::SignalQuality()
{
    requireReady("SignalQuality");
    // 99 is the value +CSQ uses for an unknown signal, which fits a link without radio.
    return 99;
}

QString SmppModemBackend::Operator()
{
    requireReady("Operator");
    return m_config.hostAndPort();
}

RegistrationState SmppModemBackend::Registration()
{
    requireReady("Registration");
    // A ready connection means the gateway accepted the login, the nearest thing to being
    // registered at home.
    return RegistrationState::Home;
}

int SmppModemBackend::SimCapacity()
{
    requireReady("SimCapacity");
    TelvraxErrors::raise(TelvraxErrors::SimCountersUnreadable,
                         QStringLiteral("an SMS gateway has no SIM card"));
}

QList<IncomingSms> SmppModemBackend::ReadSimMessages(int which, bool deleteAfterReading)
{
    Q_UNUSED(which)
    Q_UNUSED(deleteAfterReading)
    requireReady("ReadSimMessages");
    // Raised rather than returning an empty list, which would read as a SIM card without messages.
    // The phonebook below does the same.
    TelvraxErrors::raise(TelvraxErrors::OperationNotSupported,
                         QStringLiteral("an SMS gateway has no SIM card to read messages from"));
}

QList<SimPhonebookEntry> SmppModemBackend::ReadSimPhonebook()
{
    requireReady("ReadSimPhonebook");
    TelvraxErrors::raise(TelvraxErrors::OperationNotSupported,
                         QStringLiteral("an SMS gateway has no SIM phonebook"));
}

QString SmppModemBackend::CallForwarding(int mode, int callClass, int reason, const QString &number)
{
    Q_UNUSED(mode)
    Q_UNUSED(callClass)
    Q_UNUSED(reason)
    Q_UNUSED(number)
    requireReady("CallForwarding");
    TelvraxErrors::raise(TelvraxErrors::OperationNotSupported,
                         QStringLiteral("an SMS gateway carries no voice calls to forward"));
}
