/*
 * Plays a modem in memory. Modem operations are lists of delayed steps that runOperation works
 * through while the caller blocks, one operation at a time; apart from Open and Close they first
 * require the Ready state. What the network does later (reports, replies, calls) waits in
 * m_scheduled, ordered by due time, and one timer fires it through runDue. The port given to Open
 * also selects a simulated failure, which strikes during Open or in later SIM calls. The SIM is
 * two parallel lists, messages and read flags, which must change together.
 */
#include "ModemSimulator.h"

#include "ModemUtil.h"
#include "SmsPdu.h"
#include "TelvraxErrors.h"

#include "foundation/LocalClock.h"

#include <QCryptographicHash>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <exception>

using namespace TelvraxErrors;

namespace {

// Destinations whose digits start with these stand for the network's answers
// that a real modem cannot be asked for on demand.
enum class Fate { Delivered, Refused, ModemFails, Undeliverable, CallsBack };

// The plus is ignored, so "+998123" and "998123" share a fate: accepted with a reference, then
// reported as rejected if a report was asked for.
Fate fateOf(const QString &number)
{
    const QString digits = number.startsWith(u'+') ? number.mid(1) : number;
    if (digits.startsWith(QLatin1String("000")))
        return Fate::Refused;
    if (digits.startsWith(QLatin1String("999")))
        return Fate::ModemFails;
    if (digits.startsWith(QLatin1String("998")))
        return Fate::Undeliverable;
    if (digits.startsWith(QLatin1String("997")))
        return Fate::CallsBack;
    return Fate::Delivered;
}

// The moment at which the failure strikes. Counters and Storage let Open succeed and show up when
// the SIM is read.
enum class OpenFailure { None, BeforeIdentity, AfterIdentity, Counters, Storage };

// Port numbers that are start-up error numbers of the table make Open (or the
// SIM operations after it) fail with that error.
OpenFailure openFailureOf(int port)
{
    // Other ports are ordinary ones and open normally. NotConnected is left out although it may
    // lie in the range, so that port opens like them.
    if (port < FirstConnectionCode || port >= FirstMessageCode || !isKnown(port) || port == NotConnected)
        return OpenFailure::None;
    // These two are tested before the range check further down, which would otherwise claim any
    // code from FirstStartupCode on and make Open itself fail.
    if (port == SimCountersUnreadable)
        return OpenFailure::Counters;
    if (port == SimStorageFailure)
        return OpenFailure::Storage;
    if (port == PoorSignal || port >= FirstStartupCode)
        return OpenFailure::AfterIdentity;
    return OpenFailure::BeforeIdentity;
}

IncomingSms textMessage(const QString &originator, const QDateTime &stamp, const QString &body)
{
    IncomingSms message;
    message.Originator.Number = originator;
    message.Encoding = SmsEncoding::Text;
    message.Timestamp = stamp;
    message.Body = body;
    return message;
}

// The local time without reading the time-zone file at every message.
QDateTime localNow()
{
    // Initialised once, on the first call; later calls just run the stored function.
    static const ClockFunction clock = LocalClock();
    return clock();
}

IncomingSms stored(const QString &originator, const QString &iso, const QString &body)
{
    return textMessage(originator, QDateTime::fromString(iso, Qt::ISODate), body);
}

} // namespace

ModemSimulator::ModemSimulator(QObject *parent) : ModemSimulator(SimulatorConfig::load(), parent)
{}

ModemSimulator::ModemSimulator(const SimulatorConfig &config, QObject *parent)
    : ModemBackend(parent), m_config(config), m_timer(new QTimer(this))
{
    // schedule and runDue measure due times on this clock, so it must run before anything is
    // scheduled.
    m_clock.start();
    // Single shot because schedule and runDue restart it for whichever item is due first.
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &ModemSimulator::runDue);
    setSimMessages({
        stored(QStringLiteral("+391234567"), QStringLiteral("2026-12-17T09:15:00"),
               QStringLiteral("Welcome to the Telvrax modem simulator")),
        stored(QStringLiteral("+393331234567"), QStringLiteral("2026-12-17T18:42:10"),
               QStringLiteral("Meeting moved to 10:30\nSee you there")),
        stored(QStringLiteral("+41791234567"), QStringLiteral("2026-12-18T08:05:55"),
               QStringLiteral("Price: 5 \u20ac [confirmed]")),
    });
    m_phonebook = {
        {QStringLiteral("Mario Rossi"), QStringLiteral("+393331234567")},
        {QStringLiteral("Office"), QStringLiteral("+41791234567")},
        {QStringLiteral("Help desk"), QStringLiteral("0212345678")},
    };
}

ModemSimulator::~ModemSimulator() = default;

void ModemSimulator::setConfig(const SimulatorConfig &config)
{
    // An operation already under way keeps the step delays it was started with, but values read
    // inside its steps, such as the signal quality or the SIM capacity, come from the new
    // configuration.
    m_config = config;
}

// Blocks until no other operation runs. A call made from an event handler during another operation
// is nested on the stack, so the outer call returns only after this inner one, even if its own
// steps ended earlier.
void ModemSimulator::waitForTurn()
{
    // A loop, not a single test: turnFreed wakes each waiter, and the first to go on takes the
    // turn, so the others must look again.
    while (m_operationRunning) {
        QEventLoop wait;
        connect(this, &ModemSimulator::turnFreed, &wait, &QEventLoop::quit);
        wait.exec(QEventLoop::ExcludeUserInputEvents);
    }
}

// Runs the steps in order, blocks until the last one or the first failure, and rethrows that
// failure to the caller. The list must not be empty, as the first step is read unchecked. A step
// must not start another operation itself: its own turn ends after it returns, so waitForTurn
// would wait forever.
void ModemSimulator::runOperation(const QList<Step> &steps, const std::function<void()> &onFailure)
{
    waitForTurn();
    m_operationRunning = true;

    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    qsizetype index = 0;
    bool done = false;
    std::exception_ptr failure;
    // The flag is cleared before turnFreed is emitted, so a woken waiter finds the turn free.
    auto finish = [&] {
        done = true;
        m_operationRunning = false;
        loop.quit();
        emit turnFreed(QPrivateSignal());
    };
    auto runStep = [&] {
        try {
            // A step slower than the caller's time-out is a modem that does not answer.
            if (steps[index].delayMs > m_timeoutMs)
                raise(NoAnswer, QStringLiteral("no answer within %1 s").arg(m_timeoutMs / 1000));
            if (steps[index].work)
                steps[index].work();
        } catch (...) {
            // Kept instead of thrown on, because this may run in a timer's slot and Qt does not
            // support exceptions passing through its event loop.
            failure = std::current_exception();
            // Called while the turn is still held, so the next operation already sees the
            // cleaned-up state.
            if (onFailure)
                onFailure();
            finish();
            return;
        }
        // The index moves on only after success and done is set at the end, so steps[index] stays
        // valid as long as done is false.
        if (++index == steps.size())
            finish();
    };
    // A step without a delay runs at once, as a function call: a simulator
    // without delays answers without a local event loop, which would paint
    // the windows at every step of every message.
    auto runUntilDelay = [&] {
        // Read afresh at each step: Open's first step sets the time-out for the rest.
        while (!done && std::min(steps[index].delayMs, m_timeoutMs) <= 0)
            runStep();
        // The wait is capped at the time-out: a step of 90000 ms under a time-out of 60000 ms
        // fires after 60 s, and runStep then raises NoAnswer. A delay equal to the time-out still
        // succeeds.
        if (!done)
            timer.start(std::min(steps[index].delayMs, m_timeoutMs));
    };
    // After a delayed step, the undelayed ones behind it run in the same call, up to the next
    // delay.
    connect(&timer, &QTimer::timeout, &loop, [&] {
        runStep();
        if (!done)
            runUntilDelay();
    });
    runUntilDelay();
    // With no delays everything is over by now. A quit sent before exec is lost, so entering the
    // loop then would block for good.
    if (!done)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The event loop has been left here, so the exception reaches the caller by ordinary
    // unwinding.
    if (failure)
        std::rethrow_exception(failure);
}

void ModemSimulator::Open(int modemType, int port, const QString &smsc, int notifyMode, int timeoutSeconds,
                          int flags)
{
    Q_UNUSED(modemType)
    Q_UNUSED(flags)
    const OpenFailure failure = openFailureOf(port);
    // The port number itself is raised as the error number.
    const auto fail = [port] { raise(port, QStringLiteral("simulated on port %1").arg(port)); };
    runOperation(
        {
            {0,
             [=, this] {
                 // This step has no delay, so the new time-out already applies to the connection
                 // steps: 5 gives 5000 ms, zero or less gives 60 s.
                 m_timeoutMs = timeoutSeconds > 0 ? timeoutSeconds * 1000 : 60000;
                 // Drops an earlier session first, so on reopening a ready modem listeners see
                 // Disconnected before StartingUp.
                 setState(ModemState::Disconnected);
                 m_identity = {};
                 m_port = port;
                 m_smsc = smsc.trimmed();
                 m_notifyMode = notifyMode;
                 log(QStringLiteral("open port %1, notify mode %2, SMSC \"%3\"")
                         .arg(port)
                         .arg(notifyMode)
                         .arg(m_smsc));
                 setState(ModemState::StartingUp);
             }},
            {m_config.connectDelayMs,
             [=, this] {
                 // Checked before the identity is filled in: a failure here leaves it empty, while
                 // one in the next step leaves it readable although Open failed.
                 if (failure == OpenFailure::BeforeIdentity)
                     fail();
                 m_identity = {QStringLiteral("Telvrax"), QStringLiteral("GSM Simulator"),
                               QStringLiteral(VARDECK_VERSION), QStringLiteral("490154203237518"), m_simImsi};
             }},
            {m_config.connectDelayMs,
             [=, this] {
                 if (failure == OpenFailure::AfterIdentity)
                     fail();
                 // Reached after two connection delays: with 500 ms each, the modem is ready after
                 // about a second.
                 setState(ModemState::Ready);
             }},
        },
        [this] { setState(ModemState::Disconnected); });
}

void ModemSimulator::Close()
{
    // Does not return early while an operation runs, since that may be an Open about to make the
    // modem ready; Close then waits for its turn and closes what it finds.
    if (state() == ModemState::Disconnected && !m_operationRunning)
        return;
    runOperation({{m_config.commandDelayMs, [this] {
                       // Asked again because the state may have changed during the wait, for
                       // instance when the Open before it failed.
                       if (state() == ModemState::Disconnected)
                           return;
                       // The network keeps delivering while nobody listens: replies on
                       // their way land on the SIM; reports and calls are gone.
                       const QList<Scheduled> pending = m_scheduled;
                       // Emptied and stopped before the state changes, so no scheduled event fires
                       // into a closed session.
                       m_scheduled.clear();
                       m_timer->stop();
                       for (const Scheduled &item : pending) {
                           // A reply carries echoTo; reports and calls are scheduled without it.
                           // The stored reply is stamped with the time of closing, and storeOnSim
                           // drops it when the SIM is full.
                           if (!item.echoTo.isEmpty())
                               storeOnSim(makeReceived(item.echoTo, item.echoText));
                       }
                       log(QStringLiteral("closed"));
                       setState(ModemState::Disconnected);
                   }}});
}

qint16 ModemSimulator::SendMessage(const OutgoingSms &message)
{
    // The -1 does not reach the caller: either the step sets a reference or the failure is thrown.
    qint16 reference = -1;
    runOperation(
        {{m_config.sendDelayMs, [&, this] {
              // Checked inside the step, because the modem may have been closed while this call
              // waited.
              requireReady();
              const QString number = ModemUtil::MakeAddress(message.Destination.Number).Number;
              // The codec decides what fits, exactly as for a real modem.
              SubmitRequest request = SubmitRequest::of(message);
              request.destination = number;
              request.smsc = m_smsc;
              SmsPdu::encodeSubmit(request);

              const Fate fate = fateOf(number);
              // Both failures come before takeReference, so a failed message uses up no reference
              // number.
              if (fate == Fate::Refused)
                  raise(MessageRejected, QStringLiteral("refused by the simulated network"));
              if (fate == Fate::ModemFails)
                  raise(NoAnswer, QStringLiteral("simulated modem failure"));

              reference = takeReference();
              const QDateTime submitted = localNow();
              log(QStringLiteral("sent ref %1 to %2").arg(reference).arg(number));

              if (message.RequestReport && m_notifyMode >= 1) {
                  const int status =
                      fate == Fate::Undeliverable ? StatusReportInfo::Rejected : StatusReportInfo::Delivered;
                  // Copied so that the report's discharge time is the submit time plus this delay,
                  // even if the timer fires late or the configuration changes meanwhile.
                  const int delay = m_config.reportDelayMs;
                  // Captured by value, as SendMessage has returned long before the report is due.
                  schedule(delay, [this, reference, number, submitted, status, delay] {
                      StatusReportInfo report;
                      report.Reference = reference;
                      report.Recipient.Number = number;
                      report.SubmitTime = submitted;
                      report.DischargeTime = submitted.addMSecs(delay);
                      report.DeliveryStatus = status;
                      log(QStringLiteral("delivery report ref %1 status %2").arg(reference).arg(status));
                      emit StatusReport(report);
                  });
              }
              // An undeliverable number matches neither branch: it gets no call and no reply, at
              // most its report.
              if (fate == Fate::CallsBack) {
                  schedule(m_config.replyDelayMs, [this, number] { simulateRing(number); });
              } else if (fate == Fate::Delivered) {
                  // "Hi" comes back as "R:Hi" from the number it was sent to. Number and reply are
                  // also handed to schedule as plain data, from which Close can store the message
                  // without running the action.
                  const QString reply = QStringLiteral("R:") + message.Text;
                  schedule(
                      m_config.replyDelayMs,
                      [this, number, reply] { simulateIncoming(makeReceived(number, reply)); }, number,
                      reply);
              }
          }}});
    return reference;
}

int ModemSimulator::SignalQuality()
{
    int value = 99;
    readNetwork([&, this] { value = m_config.signalQuality; });
    return value;
}

QString ModemSimulator::Operator()
{
    QString value;
    readNetwork([&, this] {
        // Not registered, a modem names no operator.
        const auto state = static_cast<RegistrationState>(m_config.registration);
        if (state == RegistrationState::Home || state == RegistrationState::Roaming)
            value = m_config.operatorName;
    });
    return value;
}

RegistrationState ModemSimulator::Registration()
{
    auto value = RegistrationState::Unknown;
    readNetwork([&, this] { value = static_cast<RegistrationState>(m_config.registration); });
    return value;
}

// The callback may refer to the caller's local variables, because runOperation does not return
// before the step has run or failed.
void ModemSimulator::readNetwork(const std::function<void()> &read)
{
    // The modem's own state, which a real one answers in a few
    // milliseconds: no delay, so the program's refresh never holds the window.
    runOperation({{0, [&, this] {
                       requireReady();
                       read();
                   }}});
}

int ModemSimulator::SimMessageCount()
{
    return readCounter([this] { return int(m_simMessages.size()); });
}

int ModemSimulator::SimCapacity()
{
    return readCounter([this] { return m_config.simCapacity; });
}

// The counter is called inside the step, so it sees the SIM as earlier operations left it, not as
// it was when the call was made.
int ModemSimulator::readCounter(const std::function<int()> &counter)
{
    int value = 0;
    runOperation({{m_config.commandDelayMs, [&, this] {
                       requireReady();
                       if (openFailureOf(m_port) == OpenFailure::Counters)
                           raise(SimCountersUnreadable, QStringLiteral("simulated on port %1").arg(m_port));
                       value = counter();
                   }}});
    return value;
}

// Copies out the matching messages and rebuilds both SIM lists from what stays. With one read and
// one unread message, which = 1 returns the unread one and marks it read, so a second such call
// returns nothing; with deleteAfterReading it leaves the SIM instead.
QList<IncomingSms> ModemSimulator::ReadSimMessages(int which, bool deleteAfterReading)
{
    QList<IncomingSms> messages;
    runOperation({{m_config.commandDelayMs, [&, this] {
                       requireReady();
                       if (openFailureOf(m_port) == OpenFailure::Storage)
                           raise(SimStorageFailure, QStringLiteral("simulated on port %1").arg(m_port));
                       // which: 0 every message, 1 the unread ones, 2 the read ones.
                       QList<IncomingSms> kept;
                       QList<bool> keptRead;
                       for (qsizetype i = 0; i < m_simMessages.size(); ++i) {
                           const bool read = m_simRead[i];
                           // Another value of which matches nothing, so the result is empty and
                           // the SIM is unchanged.
                           if (which == 0 || (which == 1 && !read) || (which == 2 && read)) {
                               messages << m_simMessages[i];
                               if (deleteAfterReading)
                                   continue;
                               // Set before the flag is copied to keptRead below, otherwise the
                               // message would stay unread.
                               m_simRead[i] = true;
                           }
                           kept << m_simMessages[i];
                           keptRead << m_simRead[i];
                       }
                       // Replaced together, so that index i means the same message in both lists.
                       m_simMessages = kept;
                       m_simRead = keptRead;
                   }}});
    return messages;
}

QList<SimPhonebookEntry> ModemSimulator::ReadSimPhonebook()
{
    QList<SimPhonebookEntry> entries;
    runOperation({{m_config.commandDelayMs, [&, this] {
                       requireReady();
                       entries = m_phonebook;
                   }}});
    return entries;
}

QString ModemSimulator::CallForwarding(int mode, int callClass, int reason, const QString &number)
{
    Q_UNUSED(callClass)
    Q_UNUSED(reason)
    QString result;
    runOperation({{m_config.commandDelayMs, [&, this] {
                       requireReady();
                       switch (mode) {
                       // A query changes nothing and falls out to report the current number.
                       case 2:
                           break;
                       case 3: {
                           const QString address = ModemUtil::MakeAddress(number).Number;
                           const Fate fate = fateOf(address);
                           if (fate == Fate::ModemFails)
                               raise(NoAnswer, QStringLiteral("simulated modem failure"));
                           // A refused destination leaves the forwarding as it was,
                           // as operators do without saying so.
                           if (fate == Fate::Refused)
                               break;
                           // Stored in international form: "+39333" stays, "0039333" becomes
                           // "+39333", and any other number gets CountryCode in front. One
                           // starting with "000" does not get here, as fateOf refuses it.
                           if (address.startsWith(u'+'))
                               m_forwardedTo = address;
                           else if (address.startsWith(QLatin1String("00")))
                               m_forwardedTo = u'+' + address.mid(2);
                           else
                               m_forwardedTo = QLatin1String(CountryCode) + address;
                           break;
                       }
                       case 4:
                           m_forwardedTo.clear();
                           break;
                       default:
                           raise(OperationNotSupported, QStringLiteral("forwarding mode %1").arg(mode));
                       }
                       // Read after the change, so a refused registration returns the former
                       // number; comparing it with the one asked for is how a caller notices.
                       result = m_forwardedTo;
                       log(QStringLiteral("forwarding mode %1: \"%2\"").arg(mode).arg(result));
                   }}});
    return result;
}

// Handed over or stored, not both: notify mode 2 emits the message, 0 and 1 put it on the SIM.
// Unless the modem is ready, it is dropped.
void ModemSimulator::simulateIncoming(const IncomingSms &message)
{
    if (!isReady())
        return;
    log(QStringLiteral("message from %1").arg(message.Originator.Number));
    if (m_notifyMode >= 2)
        emit MessageReceived(message);
    else
        storeOnSim(message);
}

// Calls are announced in every notify mode, but not unless the modem is ready.
void ModemSimulator::simulateRing(const QString &number)
{
    if (!isReady())
        return;
    log(QStringLiteral("call from %1").arg(number));
    PhoneAddress caller;
    caller.Number = number;
    emit Ring(caller);
}

// Replaces the whole SIM and marks everything unread. The capacity is not applied here, unlike in
// storeOnSim.
void ModemSimulator::setSimMessages(const QList<IncomingSms> &messages)
{
    m_simMessages.clear();
    for (const IncomingSms &message : messages)
        m_simMessages << kept(message);
    m_simRead = QList<bool>(messages.size(), false);
}

// Gives a message without StoredParts a key of its own and leaves existing keys alone; the counter
// advances in both cases.
IncomingSms ModemSimulator::kept(IncomingSms message)
{
    // Numbered in the order stored, so two equal messages stay two, and the
    // SIM a new simulator starts with has the same keys every time.
    ++m_storedCount;
    if (message.StoredParts.isEmpty()) {
        // The hash covers sender, time, body and header. Its first 32 hex digits follow the
        // counter, so the first message's key is "sim:1:" and those digits.
        const QByteArray content = message.Originator.Number.toUtf8() + '\n' +
                                   message.Timestamp.toString(Qt::ISODate).toUtf8() + '\n' +
                                   message.Body.toUtf8() + '\n' + message.Udh.toHex();
        message.StoredParts = {
            "sim:" + QByteArray::number(m_storedCount) + ':' +
            QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex().left(32)};
    }
    return message;
}

void ModemSimulator::setPhonebook(const QList<SimPhonebookEntry> &entries)
{
    m_phonebook = entries;
}

void ModemSimulator::storeOnSim(const IncomingSms &message)
{
    // A full SIM refuses the message; the network would keep retrying.
    if (m_simMessages.size() < m_config.simCapacity) {
        // Both lists grow by one, and the new message counts as unread.
        m_simMessages.append(kept(message));
        m_simRead.append(false);
    }
}

IncomingSms ModemSimulator::makeReceived(const QString &originator, const QString &text) const
{
    // The service centre's stamp has whole seconds.
    QDateTime now = localNow();
    // Rebuilt without milliseconds: 10:15:30.750 becomes 10:15:30.
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    return textMessage(originator, now, text);
}

// Files an action under its due time and restarts the timer. A non-empty echoTo marks it as a
// reply, which Close stores on the SIM instead of dropping.
void ModemSimulator::schedule(int delayMs, std::function<void()> action, const QString &echoTo,
                              const QString &echoText)
{
    Scheduled item;
    item.dueMs = m_clock.elapsed() + delayMs;
    item.sequence = m_sequence++;
    item.action = std::move(action);
    item.echoTo = echoTo;
    item.echoText = echoText;
    // Equal due times keep the order they were scheduled in.
    const auto position = std::upper_bound(
        m_scheduled.begin(), m_scheduled.end(), item, [](const Scheduled &a, const Scheduled &b) {
            // The sequence breaks ties: of two items due at 500 ms, the one scheduled first has
            // the lower number and runs first.
            return a.dueMs < b.dueMs || (a.dueMs == b.dueMs && a.sequence < b.sequence);
        });
    m_scheduled.insert(position, item);
    // Restarted for the head of the list, as the new item may be due before the one the timer was
    // set for. An overdue item gives 0, not a negative interval.
    m_timer->start(int(std::max<qint64>(0, m_scheduled.first().dueMs - m_clock.elapsed())));
}

void ModemSimulator::runDue()
{
    while (!m_scheduled.isEmpty() && m_scheduled.first().dueMs <= m_clock.elapsed()) {
        // Taken off the list before it runs, because an action emits signals whose handlers may
        // schedule more items or clear the list; the loop therefore looks at the head afresh each
        // time.
        const Scheduled item = m_scheduled.takeFirst();
        item.action();
    }
    // Items not yet due need the single-shot timer started again, or they would wait until the
    // next schedule call.
    if (!m_scheduled.isEmpty())
        m_timer->start(int(std::max<qint64>(0, m_scheduled.first().dueMs - m_clock.elapsed())));
}

void ModemSimulator::log(const QString &line)
{
    m_log.note(QStringLiteral("simulator: ") + line);
}
