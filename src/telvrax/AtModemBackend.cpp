/*
 * Drives a GSM modem through AT commands for sending and receiving messages, SIM access, signal
 * and network queries, call forwarding and incoming calls. Open() takes the port through probing
 * and set-up to Ready, and the public operations then talk through one AtConversation. Each such
 * operation holds an OperationScope, and modem commands prompted by unsolicited codes are queued
 * until the operation depth is back at zero. Received messages pass through decoding and the part
 * assembler before they are signalled, while status reports are matched to the references that
 * sending left behind. Close() and a lost connection both empty the queue and end in Disconnected.
 */
#include "AtModemBackend.h"

#include "AtConversation.h"
#include "DeviceWatch.h"
#include "GsmAlphabet.h"
#include "PortMap.h"
#include "SmsPdu.h"
#include "TelvraxErrors.h"
#include "TelvraxLog.h"

#include "foundation/KestalError.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>

namespace {

constexpr int kProbeTries = 3;        // answers of ERROR before the modem is taken as listening
constexpr int kProbeTimeoutMs = 1000; // one AT while the modem boots
constexpr int kBootWaitMs = 7500;     // a module answers AT only this long after power-up
// How long the line is left alone after a missed probe, so a late OK can come in and be dropped.
constexpr int kLateProbeAnswerMs = 300;
constexpr int kShortCommandMs = 15000; // local commands; network ones get the whole time-out
// Counts readings, the first included: three readings with two pauses of 500 ms between them, so
// about a second of waiting at most.
constexpr int kSignalRetries = 3;
constexpr int kRetryPauseMs = 500;
// Upper limit only; a shorter time-out given to Open() shortens the wait for the network too.
constexpr int kRegistrationWaitMs = 15000;
constexpr int kAssemblerCheckMs = 60000;

// Builds an AT string parameter. Nothing is escaped, so the text must not contain a double quote,
// and characters outside Latin-1 do not survive toLatin1().
QByteArray quoted(const QString &text)
{
    return '"' + text.toLatin1() + '"';
}

// Type-of-number octet of 27.007 that goes with a dialled string: "+4912345" gives 145
// (international), "012345" gives 129 (unknown). The test looks at the first character alone, so
// leading blanks must be gone before the call.
int numberType(const QString &number)
{
    return number.startsWith(u'+') ? 145 : 129;
}

// Counts an operation; queued work waits until none runs.
class OperationScope
{
public:
    // Keeps a reference to the counter, which must outlive the scope, but a copy of the callback,
    // because callers pass a temporary lambda.
    OperationScope(int &depth, const std::function<void()> &onEnd) : m_depth(depth), m_onEnd(onEnd)
    {
        ++m_depth;
    }
    ~OperationScope()
    {
        // Operations can nest, so the callback runs only when the outermost one ends. It runs on
        // an exception as well, since stack unwinding calls this destructor.
        if (--m_depth == 0)
            m_onEnd();
    }

private:
    int &m_depth;
    std::function<void()> m_onEnd;
};

} // namespace

AtModemBackend::AtModemBackend(QObject *parent)
    : ModemBackend(parent), m_conversation(new AtConversation(this)),
      m_assembler(std::make_unique<ConcatAssembler>()), m_callEndTimer(new QTimer(this)),
      m_clipWaitTimer(new QTimer(this)), m_assemblerTimer(new QTimer(this))
{
    m_idFolder = DeviceWatch::defaultIdFolder();
    m_watch = new DeviceWatch(this);
    // The log is lent, not given: the conversation keeps a pointer to a member of this object,
    // which is why the destructor takes it back.
    m_conversation->setLog(&m_log);
    connect(m_conversation, &AtConversation::unsolicited, this, &AtModemBackend::onUnsolicited);
    connect(m_conversation, &AtConversation::connectionLost, this, &AtModemBackend::onConnectionLost);

    // Restarted by each ring. When no ring has come for 8 seconds the call counts as over, and the
    // next ring starts a new one.
    m_callEndTimer->setSingleShot(true);
    m_callEndTimer->setInterval(8000);
    connect(m_callEndTimer, &QTimer::timeout, this, [this] { m_callActive = false; });
    // Gives the modem 1.5 seconds after the first ring to send the caller's number; after that the
    // call is announced without it.
    m_clipWaitTimer->setSingleShot(true);
    m_clipWaitTimer->setInterval(1500);
    connect(m_clipWaitTimer, &QTimer::timeout, this, &AtModemBackend::announceCall);
    // Checks once a minute for long messages whose missing parts have not come in time. Open()
    // starts it and Close() stops it, so it does not run while the backend is disconnected.
    m_assemblerTimer->setInterval(kAssemblerCheckMs);
    connect(m_assemblerTimer, &QTimer::timeout, this,
            [this] { deliverAssembled(m_assembler->flushExpired(QDateTime::currentDateTime())); });
    connect(m_watch, &DeviceWatch::returned, this, [this](const QString &device) {
        m_log.note(QStringLiteral("device back: ") + device);
        emit DeviceReturned(device);
    });
}

AtModemBackend::~AtModemBackend()
{
    // Disconnect first: closing the conversation must not call back into an object that is being
    // destroyed.
    m_conversation->disconnect(this);
    m_conversation->close();
    m_conversation->setLog(nullptr); // the log goes before the child conversation does
}

// From here on the given profile wins over the modem type passed to Open(), for later openings as
// well, since the flag stays set.
void AtModemBackend::setProfileOverride(const ModemProfile &profile)
{
    m_profile = profile;
    m_profileOverridden = true;
}

// Switching the watch off also ends one that is running. Switching it on starts nothing by itself;
// the next loss of the device does.
void AtModemBackend::setWatchDevice(bool value)
{
    m_watchDevice = value;
    if (!value)
        m_watch->stop();
}

void AtModemBackend::setWatchTimings(int pollMs, int settleMs, int presentAllAlongMs)
{
    m_watch->setTimings(pollMs, settleMs, presentAllAlongMs);
}

void AtModemBackend::setRingTimings(int callEndMs, int clipWaitMs)
{
    m_callEndTimer->setInterval(callEndMs);
    m_clipWaitTimer->setInterval(clipWaitMs);
}

bool AtModemBackend::linkUp() const
{
    return m_conversation->isOpen();
}

// Local commands should answer soon, so their wait is capped: a time-out of 60 s gives 15 s here,
// one of 5 s stays 5 s.
int AtModemBackend::shortTimeout() const
{
    return std::min(m_timeoutMs, kShortCommandMs);
}

// For callers that need just the answer lines. Where the final result itself decides what happens
// next, the code uses exchange() or tryCommand() instead. Set network for commands that may take
// the whole time-out.
QList<QByteArray> AtModemBackend::command(const QByteArray &command, const QByteArray &prefix, bool network)
{
    return m_conversation->command(command, network ? m_timeoutMs : shortTimeout(), prefix);
}

// Returns whether the modem accepted the command. Only a refusal is turned into false; an
// exception from exchange(), such as one for no answer, still reaches the caller.
bool AtModemBackend::tryCommand(const QByteArray &command, const QByteArray &prefix)
{
    // For settings a modem may lack: a refusal is noted, the start goes on.
    const AtConversation::Reply reply = m_conversation->exchange(command, shortTimeout(), prefix);
    if (!reply.final.isSuccess())
        m_log.note(QStringLiteral("%1 refused, going on").arg(QString::fromLatin1(command)));
    return reply.final.isSuccess();
}

// -- connection ---------------------------------------------------------------

void AtModemBackend::Open(int modemType, int port, const QString &smsc, int notifyMode, int timeoutSeconds,
                          int flags)
{
    // An open connection is closed first, so that its timers, queued jobs and half-assembled
    // messages are dealt with before the state below is reset.
    Q_UNUSED(flags) // no flags are defined; 0 is what callers pass
    if (state() != ModemState::Disconnected || m_conversation->isOpen())
        Close();
    // Messages announced during start-up wait in the queue. This scope ends after the state has
    // become Ready, so they are read then; after a failed start the state is Disconnected and
    // runJobs() leaves them alone.
    OperationScope scope(m_operationDepth, [this] { runJobs(); });
    // Zero or a negative value becomes one second, as a time-out of 0 ms would leave no time for
    // an answer.
    m_timeoutMs = std::max(1, timeoutSeconds) * 1000;
    m_notifyMode = notifyMode;
    if (!m_profileOverridden)
        m_profile = ModemProfile::forType(modemType);
    // What an earlier modem or connection left must not be mixed with this one: its identity, the
    // references awaiting reports and the queued reads.
    m_identity = {};
    m_partReports.clear();
    m_jobs.clear();

    const QString portName = PortMap::portName(port);
    // A path set by override goes before the one the port table gives for this number.
    QString device =
        m_devicePathOverride.isEmpty() ? PortMap::fromFoundIni().devicePath(port) : m_devicePathOverride;
    // A USB modem that came back after a reset may have another node
    // (ttyUSB1 for ttyUSB0); its stable name leads to the new one.
    if (!device.isEmpty() && device == m_openedDevice && !QFileInfo::exists(device) &&
        !m_openedStableName.isEmpty() && QFileInfo::exists(m_openedStableName)) {
        m_log.note(QStringLiteral("%1 is gone; opening its stable name %2").arg(device, m_openedStableName));
        device = m_openedStableName;
    }
    if (device.isEmpty())
        TelvraxErrors::raise(TelvraxErrors::PortNotFound,
                             portName + QStringLiteral(": no device has this number (port missing)"));
    m_log.note(QStringLiteral("open type %1 (%2), %3 = %4, notify %5")
                   .arg(modemType)
                   .arg(m_profile.name, portName, device)
                   .arg(notifyMode));
    setState(ModemState::StartingUp);
    try {
        // The conversation must be open before startUp(), which begins by sending AT.
        m_conversation->open(device, portName, m_profile);
        startUp(smsc, notifyMode);
    } catch (const KestalError &error) {
        m_log.note(QStringLiteral("start-up failed: ") + error.description());
        // Close the port before the state changes, so that nobody who sees Disconnected finds the
        // device still held.
        m_conversation->close();
        // Tried again after the device was lost and failed: wait for it to go
        // and come back rather than telling of it again at once.
        if (m_watchDevice && m_deviceLost && !m_watch->isActive())
            m_watch->start({m_openedStableName, m_openedDevice}, true);
        // The error goes on to the caller unchanged; setting the state first means the backend can
        // be opened again as soon as it is caught.
        setState(ModemState::Disconnected);
        throw;
    }
    // Reached only after a complete start-up. The watch for a returning device is no longer
    // needed, and m_deviceLost is cleared here so that a failed attempt keeps it.
    m_assemblerTimer->start();
    m_watch->stop();
    m_deviceLost = false;
    // When the device was opened by its stable name, both remembered names stay as they are.
    // Otherwise the old node name would be overwritten, and the next Open() with the same port
    // could not recognise that it has to use the stable name again.
    if (device != m_openedDevice && device != m_openedStableName) {
        m_openedDevice = device;
        m_openedStableName = DeviceWatch::stableName(device, m_idFolder);
    }
    setState(ModemState::Ready);
}

// The order matters: the line is shut and the timers are stopped before the waiting parts are
// collected, and the state is already Disconnected when MessageReceived goes out for them.
void AtModemBackend::Close()
{
    m_conversation->close();
    m_assemblerTimer->stop();
    m_callEndTimer->stop();
    m_clipWaitTimer->stop();
    m_callActive = false;
    // Queued jobs name storage places and memories of this connection and mean nothing on the next
    // one.
    m_jobs.clear();
    // Parts still waiting for their siblings are handed on as they are
    // rather than lost with the connection.
    const QList<AssembledSms> pending = m_assembler->flushAll();
    setState(ModemState::Disconnected);
    deliverAssembled(pending);
}

// Brings a listening modem to a known state. Steps through tryCommand() are optional, while the
// PIN, message mode, signal and registration checks raise and so end the start. The order is part
// of the work: later steps rely on the echo, error format and message mode set by earlier ones.
void AtModemBackend::startUp(const QString &smsc, int notifyMode)
{
    probe();
    // A reset may put settings back to stored values, so it must come before every setting below.
    // The modem then gets at least 100 ms, even when the profile asks for less.
    if (!m_profile.resetCommand.isEmpty()) {
        tryCommand(m_profile.resetCommand.toLatin1());
        m_conversation->pause(std::max(100, m_profile.openDelayMs));
    }
    // Echo off, so that the commands are not sent back among the answers.
    tryCommand("ATE0");
    // 2 asks for errors as words, 1 for errors as numbers; without either a modem may say plain
    // ERROR, which tells nothing of the cause.
    tryCommand(m_profile.verboseErrors ? "AT+CMEE=2" : "AT+CMEE=1");
    // Identity first: it needs no SIM, and names the modem in the report
    // when the PIN check fails.
    readIdentity();
    checkPin();
    readImsi();
    // Decides m_textMode, on which the choice of character set just below depends.
    selectMessageMode();
    if (!m_profile.characterSet.isEmpty())
        tryCommand("AT+CSCS=" + quoted(m_profile.characterSet));
    if (m_textMode)
        chooseTextCharset();
    // An empty number leaves the service centre stored on the SIM in use. The type is worked out
    // from the trimmed number, because a leading blank would hide the plus sign.
    if (!smsc.trimmed().isEmpty()) {
        const QString number = smsc.trimmed();
        command("AT+CSCA=" + quoted(number) + ',' + QByteArray::number(numberType(number)));
    }
    // Both start as the profile's memory. They part only when moveReceiveMemory() sends new
    // messages elsewhere; the flag is cleared so that this connection may do that once.
    m_readMemory = m_receiveMemory = m_profile.storage.toUpper().toLatin1();
    m_memoryFullReported = false;
    const QByteArray storage = quoted(m_profile.storage);
    // Not fatal: sending works without it; the counters then raise SimCountersUnreadable.
    const AtConversation::Reply memories = m_conversation->exchange(
        "AT+CPMS=" + storage + ',' + storage + ',' + storage, shortTimeout(), "+CPMS");
    if (!memories.final.isSuccess()) {
        m_log.note(QStringLiteral("AT+CPMS refused, going on"));
    } else {
        // The answer counts the three memories; the third receives.
        const QList<AtResponse::StorageCounts> counts = AtResponse::parseCpms(memories.lines);
        // With 30 of 30 places used the next message could not be stored, so receiving moves at
        // once; with 29 of 30 it stays. A total of 0 says nothing about being full and is passed
        // over.
        if (counts.size() >= 3 && counts.at(2).total > 0 && counts.at(2).used >= counts.at(2).total)
            moveReceiveMemory();
    }
    configureIndications(notifyMode);
    if (m_profile.callerId)
        tryCommand("AT+CLIP=1");
    // Sent after the general settings, so a profile's own commands can replace what those set.
    for (const QString &init : m_profile.initCommands)
        tryCommand(init.toLatin1());
    // Signal and registration come last, which gives the modem the time of all the steps above to
    // find its network.
    checkSignal();
    if (m_profile.checkRegistration)
        checkRegistration();
}

// PDU mode is tried unless the profile demands text mode. A profile that demands PDU mode fails
// when it is refused; one that demands neither falls back to text mode. m_textMode and the
// conversation's own flag must agree, so they are set together.
void AtModemBackend::selectMessageMode()
{
    using Mode = ModemProfile::MessageMode;
    m_textMode = false;
    m_conversation->setTextMode(false);
    // The modem's text mode parameters are unknown after a new start; an empty value makes the
    // next text mode message send +CSMP again.
    m_lastCsmp.clear();
    if (m_profile.messageMode != Mode::Text) {
        if (m_conversation->exchange("AT+CMGF=0", shortTimeout()).final.isSuccess())
            return;
        if (m_profile.messageMode == Mode::Pdu)
            TelvraxErrors::raise(TelvraxErrors::OperationNotSupported,
                                 QStringLiteral("AT+CMGF=0: the modem has no PDU mode"));
    }
    // Some phones and modules speak text mode only (27.005 3 and 4).
    if (!m_conversation->exchange("AT+CMGF=1", shortTimeout()).final.isSuccess())
        TelvraxErrors::raise(TelvraxErrors::OperationNotSupported,
                             QStringLiteral("AT+CMGF: the modem has neither PDU nor text mode"));
    m_textMode = true;
    m_conversation->setTextMode(true);
    m_log.note(m_profile.messageMode == Mode::Text ? QStringLiteral("text mode, as the profile says")
                                                   : QStringLiteral("no PDU mode: text mode"));
    // Every message then shows its first octet, coding and length.
    tryCommand("AT+CSDH=1");
}

// Settles m_charset, with which text mode messages are encoded and decoded. A set named by the
// profile is taken first, then the best of those the modem offers, then the one it is using, and
// IRA when it does not say.
void AtModemBackend::chooseTextCharset()
{
    using namespace TextModeSms;
    if (!m_profile.characterSet.isEmpty()) {
        m_charset = charsetFromName(m_profile.characterSet.toLatin1());
        return;
    }
    const AtConversation::Reply offered = m_conversation->exchange("AT+CSCS=?", shortTimeout(), "+CSCS");
    if (const std::optional<Charset> wanted = choose(parseCscsOptions(offered.lines))) {
        // m_charset changes only after the modem has accepted the set; otherwise texts would be
        // decoded with a table the modem does not use.
        if (tryCommand("AT+CSCS=\"" + charsetName(*wanted) + '"')) {
            m_charset = *wanted;
            return;
        }
    }
    // Keep the phone's own, when it says which.
    const AtConversation::Reply current = m_conversation->exchange("AT+CSCS?", shortTimeout(), "+CSCS");
    const QList<QByteArray> names = parseCscsOptions(current.lines);
    m_charset = current.final.isSuccess() && !names.isEmpty() ? charsetFromName(names.first()) : Charset::Ira;
}

void AtModemBackend::probe()
{
    // A modem just plugged in or powered may still be booting (many modules
    // answer only after some seconds, then say RDY), and a line of garbage
    // in its buffer spoils the first command: ask until it answers, within
    // the boot time and the time-out.
    const QDeadlineTimer boot(std::min(m_timeoutMs, kBootWaitMs));
    // Remembers whether any AT went unanswered, since only then can a late answer still be on its
    // way.
    bool missed = false;
    // Two ways to stay in the loop: an ERROR, of which the third is accepted as proof of a
    // listening modem, and silence, which is borne until the boot time is over. With a time-out of
    // 5 s that is 5 s, with 30 s it is 7.5 s.
    for (int refused = 0;;) {
        try {
            // The last try gets only what is left of the boot time, but at least 1 ms, as
            // remainingTime() is 0 once the deadline has passed.
            const qint64 left = std::max<qint64>(1, boot.remainingTime());
            const AtConversation::Reply reply =
                m_conversation->exchange("AT", int(std::min<qint64>(kProbeTimeoutMs, left)));
            // An answer, even ERROR, proves a modem listens.
            if (reply.final.isSuccess() || ++refused >= kProbeTries)
                break;
        } catch (const KestalError &error) {
            // Only silence is worth another try. Other errors, and silence after the boot time, go
            // to the caller of Open().
            if (TelvraxErrors::offsetOf(error.number()) != TelvraxErrors::NoAnswer || boot.hasExpired())
                throw;
            missed = true;
            // The unanswered AT must be written off before the next one is sent, or its late
            // answer would be taken for the new one's.
            m_conversation->forgetLateAnswer();
        }
    }
    // A modem that was slow rather than deaf may still answer an earlier
    // AT: let that answer pass, so it is not taken for the next command's.
    if (missed)
        m_conversation->pause(kLateProbeAnswerMs);
}

// Anything but READY ends the start: the answer "SIM PIN" raises SimNotReady with the detail "SIM
// PIN required". No PIN is entered here.
void AtModemBackend::checkPin()
{
    const QList<QByteArray> lines = command("AT+CPIN?", "+CPIN");
    const QByteArray state = AtResponse::parseCpin(lines).toUpper();
    if (state == "READY")
        return;
    TelvraxErrors::raise(TelvraxErrors::SimNotReady,
                         state.isEmpty() ? QStringLiteral("no PIN state")
                                         : QString::fromLatin1(state) + QStringLiteral(" required"));
}

void AtModemBackend::readIdentity()
{
    // A refused query leaves its field empty instead of failing the start, as identity only serves
    // for information.
    const auto read = [this](const QByteArray &cmd, const QByteArray &prefix) {
        const AtConversation::Reply reply = m_conversation->exchange(cmd, shortTimeout(), prefix);
        return reply.final.isSuccess() ? AtResponse::parsePlain(reply.lines, prefix) : QString();
    };
    m_identity.manufacturer = read("AT+CGMI", "+CGMI");
    m_identity.model = read("AT+CGMM", "+CGMM");
    m_identity.revision = read("AT+CGMR", "+CGMR");
    m_identity.imei = read("AT+CGSN", "+CGSN");
}

void AtModemBackend::readImsi()
{
    // Needs the SIM unlocked. Not every modem tells; then the program keeps
    // what it handled for an unknown SIM.
    const AtConversation::Reply reply = m_conversation->exchange("AT+CIMI", shortTimeout(), "+CIMI");
    if (!reply.final.isSuccess())
        return;
    // An IMSI has at most 15 digits. The pattern keeps out other text a modem may give here, and
    // m_identity.imsi then stays empty as Open() left it.
    static const QRegularExpression imsi(QStringLiteral("^\\d{6,15}$"));
    const QString value = AtResponse::parsePlain(reply.lines, "+CIMI");
    if (imsi.match(value).hasMatch())
        m_identity.imsi = value;
}

// Tries several +CNMI forms, best first, and stops at the first one the modem accepts. None being
// accepted is no error. notifyMode 0 asks for nothing, 1 for status reports, 2 and above for
// messages as well.
void AtModemBackend::configureIndications(int notifyMode)
{
    // 27.005 +CNMI=<mode>,<mt>,<bm>,<ds>,<bfr>. mt 1 keeps received messages
    // on the SIM and announces them; mt 2 routes them. ds 1 routes status
    // reports, ds 2 stores and announces them.
    const int mt = notifyMode >= 2 ? (m_profile.routeMessages ? 2 : 1) : 0;
    const int ds = notifyMode >= 1 ? (m_profile.routeReports ? 1 : 2) : 0;
    const auto cnmi = [](int mode, int mt, int ds) {
        return QByteArrayLiteral("AT+CNMI=%1,%2,0,%3,0")
            .replace("%1", QByteArray::number(mode))
            .replace("%2", QByteArray::number(mt))
            .replace("%3", QByteArray::number(ds));
    };
    // Example: notifyMode 2, cnmiMode 2, messages stored and reports routed gives 2,1,0,1,0 first,
    // then 2,1,0,2,0 with stored reports, then 1,1,0,1,0 in the simpler mode.
    QList<QByteArray> tries{cnmi(m_profile.cnmiMode, mt, ds)};
    // 3 - ds swaps 1 and 2. Without reports ds is 0 and there is no other form to try.
    if (ds != 0)
        tries << cnmi(m_profile.cnmiMode, mt, 3 - ds); // the other report form
    if (m_profile.cnmiMode != 1)
        tries << cnmi(1, mt, ds);
    for (const QByteArray &attempt : tries) {
        if (m_conversation->exchange(attempt, shortTimeout()).final.isSuccess())
            return;
    }
    // Sending still works; received messages stay on the SIM for Read SMS.
    m_log.note(QStringLiteral("the modem refuses every +CNMI form: no message indications"));
}

// Raises PoorSignal when the level is below the profile's minimum, or when three readings in a row
// bring no known level. A known but weak level fails at once and is not read again.
void AtModemBackend::checkSignal()
{
    // rssi 99 (unknown) is common for a moment after registration.
    for (int attempt = 1;; ++attempt) {
        const auto quality = AtResponse::parseCsq(command("AT+CSQ", "+CSQ"));
        if (quality && quality->known()) {
            if (quality->rssi < m_profile.minimumSignal)
                TelvraxErrors::raise(
                    TelvraxErrors::PoorSignal,
                    QStringLiteral("+CSQ %1 (%2 dBm)").arg(quality->rssi).arg(quality->dBm()));
            return;
        }
        if (attempt >= kSignalRetries)
            TelvraxErrors::raise(TelvraxErrors::PoorSignal, QStringLiteral("+CSQ 99: no signal"));
        m_conversation->pause(kRetryPauseMs);
    }
}

// Waits for the network only while that can help. Status 0 (not searching), 3 (denied) and an
// answer without a status fail at once; 2 and 4 are asked again until the deadline.
void AtModemBackend::checkRegistration()
{
    const QDeadlineTimer deadline(std::min(m_timeoutMs, kRegistrationWaitMs));
    for (;;) {
        std::optional<AtResponse::Registration> reg;
        // Other lines may stand around the answer, so the first one that parses as +CREG counts.
        for (const QByteArray &line : command("AT+CREG?", "+CREG")) {
            if (!reg)
                reg = AtResponse::parseCreg(line);
        }
        if (reg && reg->registered())
            return;
        // -1 stands for an answer in which no status was found; it shows up as such in the error
        // text.
        const int status = reg ? reg->status : -1;
        // 2 searching, 4 unknown: the modem may still get there.
        const bool mayChange = status == 2 || status == 4;
        if (!mayChange || deadline.hasExpired())
            TelvraxErrors::raise(TelvraxErrors::NotRegistered, QStringLiteral("+CREG status %1").arg(status));
        // Pauses a second, or less near the deadline, so that the last query comes when the time
        // is up and not after it.
        m_conversation->pause(
            int(std::min<qint64>(kRetryPauseMs * 2, std::max<qint64>(1, deadline.remainingTime()))));
    }
}

// -- sending --------------------------------------------------------------------

qint16 AtModemBackend::SendMessage(const OutgoingSms &message)
{
    requireReady("SendText");
    OperationScope scope(m_operationDepth, [this] { runJobs(); });
    if (m_textMode)
        return sendInTextMode(message);
    // The concatenation reference ties the parts together at the receiver. It moves on only when a
    // message really had several parts, so that two long messages in a row do not share one.
    SubmitRequest request = SubmitRequest::of(message);
    request.concatReference = m_concatReference;
    const QList<EncodedPdu> parts = SmsPdu::encodeSubmit(request);
    if (parts.size() > 1)
        ++m_concatReference;

    // Set up before the first part goes: a part's report may arrive while
    // the next part is being sent.
    std::shared_ptr<PendingReport> pending;
    // One shared record for all parts. A message of one part needs none: its report is passed on
    // under its own reference.
    if (parts.size() > 1 && message.RequestReport) {
        pending = std::make_shared<PendingReport>();
        pending->partsLeft = int(parts.size());
    }
    QList<int> references;
    for (const EncodedPdu &part : parts) {
        QByteArray hex = part.hex;
        // The PDU begins with the service centre address, its length in octets first. Modems that
        // do not expect it get the rest: "07" means 7 octets, so 2 + 14 = 16 hex digits are cut;
        // "00" cuts just the first two.
        if (!m_profile.pduHasSmsc) {
            const int smscOctets = hex.left(2).toInt(nullptr, 16);
            hex = hex.mid(2 + 2 * smscOctets);
        }
        // The length announced is that of the TPDU without the service centre octets, so it holds
        // with or without the cut above.
        const QList<QByteArray> lines = m_conversation->commandWithBody(
            "AT+CMGS=" + QByteArray::number(part.tpduLength), hex, m_timeoutMs, "+CMGS");
        const int reference = AtResponse::parseCmgs(lines);
        if (reference < 0)
            TelvraxErrors::raise(TelvraxErrors::UnexpectedAnswer,
                                 QStringLiteral("AT+CMGS: no message reference"));
        references << reference;
        // References wrap at 256: whatever an older message left under this one goes.
        m_partReports.remove(reference);
        if (pending) {
            // Set from the first part, before its record can be found through m_partReports, since
            // raiseReport() puts this number into the event.
            if (references.size() == 1)
                pending->messageReference = qint16(reference);
            m_partReports.insert(reference, pending);
        }
    }
    return qint16(references.first());
}

// Text mode sends one plain GSM text or refuses: several parts, characters outside the GSM
// alphabet and characters the modem's set lacks raise TextModeCannotCarry before anything is sent
// to the modem.
qint16 AtModemBackend::sendInTextMode(const OutgoingSms &message)
{
    const QString &text = message.Text;
    const bool flash = message.MessageClass == 0;
    // The number and the length are checked as for a PDU.
    const qsizetype parts = SmsPdu::encodeSubmit(SubmitRequest::of(message)).size();
    if (parts > 1)
        TelvraxErrors::raise(
            TelvraxErrors::TextModeCannotCarry,
            QStringLiteral("a text of %1 parts: concatenated messages need PDU mode").arg(parts));
    if (!GsmAlphabet::canEncode(text))
        TelvraxErrors::raise(TelvraxErrors::TextModeCannotCarry,
                             QStringLiteral("characters outside the GSM alphabet need UCS2, which text mode "
                                            "cannot send"));
    const std::optional<QByteArray> bytes = TextModeSms::encodeText(text, m_charset);
    if (!bytes)
        TelvraxErrors::raise(TelvraxErrors::TextModeCannotCarry,
                             QStringLiteral("a character the modem's character set %1 cannot carry")
                                 .arg(QString::fromLatin1(TextModeSms::charsetName(m_charset))));
    // 27.005 3.3.2: SMS-SUBMIT with a relative validity period of a day,
    // the report request in the first octet, class 0 for a flash message.
    const int fo = 0x11 | (message.RequestReport ? 0x20 : 0);
    const QByteArray csmp =
        "AT+CSMP=" + QByteArray::number(fo) + ",167,0," + QByteArray::number(flash ? 0x10 : 0);
    // The modem keeps these parameters between messages, so they are sent only when they change.
    // They are remembered after command() has returned; an exception there leaves the old value,
    // and the next message sends them again.
    if (csmp != m_lastCsmp) {
        command(csmp);
        m_lastCsmp = csmp;
    }
    // Separators people write in numbers are taken out before the type is chosen: "+49 (30)
    // 123-45" becomes "+493012345" with type 145, and the plus stays first.
    QString number = message.Destination.Number.trimmed();
    for (const QChar c : QStringLiteral(" -.()/"))
        number.remove(c);
    const QList<QByteArray> lines = m_conversation->commandWithBody(
        "AT+CMGS=" + quoted(number) + ',' + QByteArray::number(numberType(number)), *bytes, m_timeoutMs,
        "+CMGS");
    const int reference = AtResponse::parseCmgs(lines);
    if (reference < 0)
        TelvraxErrors::raise(TelvraxErrors::UnexpectedAnswer,
                             QStringLiteral("AT+CMGS: no message reference"));
    // No record of parts belongs to a text mode message. One left by an older long message under
    // the same reference would turn this message's report into that one's.
    m_partReports.remove(reference);
    return qint16(reference);
}

// -- SIM ------------------------------------------------------------------------

QPair<int, int> AtModemBackend::storageCounters()
{
    requireReady("SimMessageCount");
    OperationScope scope(m_operationDepth, [this] { runJobs(); });
    const AtConversation::Reply reply = m_conversation->exchange("AT+CPMS?", shortTimeout(), "+CPMS");
    const QList<AtResponse::StorageCounts> counts = AtResponse::parseCpms(reply.lines);
    if (!reply.final.isSuccess() || counts.isEmpty())
        TelvraxErrors::raise(TelvraxErrors::SimCountersUnreadable,
                             QStringLiteral("AT+CPMS?: ") + QString::fromLatin1(reply.final.text));
    for (const AtResponse::StorageCounts &c : counts) {
        if (c.storage.compare(m_profile.storage.toLatin1(), Qt::CaseInsensitive) == 0)
            return {c.used, c.total};
    }
    return {counts.first().used, counts.first().total};
}

int AtModemBackend::SimMessageCount()
{
    return storageCounters().first;
}

int AtModemBackend::SimCapacity()
{
    return storageCounters().second;
}

// Lists the chosen messages, joins the parts of long ones and returns them in order of time.
// Deleting covers only messages that were decoded as received ones; drafts, reports and unreadable
// entries keep their places.
QList<IncomingSms> AtModemBackend::ReadSimMessages(int which, bool deleteAfterReading)
{
    requireReady("ReadSimMessages");
    OperationScope scope(m_operationDepth, [this] { runJobs(); });
    // An assembler of its own: parts read here must not mix with those that m_assembler is holding
    // for incoming messages.
    ConcatAssembler assembler;
    QList<AssembledSms> assembled;
    const QDateTime now = QDateTime::currentDateTime();
    // Holds what this listing returned, by memory and place, so that readStored() can drop an
    // announcement for a message already given to the caller.
    m_listedPdus.clear();
    // The SIM, and the phone's memory too once new messages go there.
    QList<QByteArray> memories{m_readMemory};
    if (!m_receiveMemory.isEmpty() && m_receiveMemory != m_readMemory)
        memories << m_receiveMemory;
    for (const QByteArray &memory : std::as_const(memories)) {
        const bool other = memory != m_readMemory;
        // Listing, reading and deleting act on the first memory of +CPMS, so that one alone is
        // switched here.
        if (other)
            command("AT+CPMS=" + quoted(QString::fromLatin1(memory)), "+CPMS");
        // Switches back at the end of each round, also when an exception leaves it. With the
        // connection gone there is nothing to switch back.
        const auto restore = qScopeGuard([&] {
            if (other && m_conversation->isOpen())
                tryCommand("AT+CPMS=" + quoted(QString::fromLatin1(m_readMemory)), "+CPMS");
        });
        QList<int> read;
        for (const StoredMessage &stored : listStored(which)) {
            if (!stored.sms) {
                // Left where it is: nothing the user could read is deleted.
                // Sent and unsent drafts are no received messages to tell about.
                m_log.note(
                    QStringLiteral("message %1 not decoded: %2").arg(stored.index).arg(stored.problem));
                if (stored.received)
                    report(TelvraxErrors::InvalidPdu,
                           QStringLiteral("stored message %1: %2").arg(stored.index).arg(stored.problem),
                           stored.index);
                continue;
            }
            if (stored.sms->type != DecodedSms::Deliver)
                continue; // sent drafts and stored reports are no received messages
            assembled << assembler.add(*stored.sms, now);
            read << stored.index;
            // A key such as "SM:5" is the same form readStored() builds. The signature goes with
            // it because the place may be given to a new message after a deletion.
            m_listedPdus.insert(QString::fromLatin1(memory) + u':' + QString::number(stored.index),
                                stored.signature);
        }
        // Deleting must happen inside the loop, while this memory is still selected: place 5 in
        // another memory is another message.
        if (deleteAfterReading) {
            for (int index : std::as_const(read)) {
                if (!tryCommand("AT+CMGD=" + QByteArray::number(index)))
                    m_log.note(QStringLiteral("message %1 could not be deleted").arg(index));
            }
        }
    }
    // Incomplete long messages are returned as they are, since no further parts will come in this
    // call.
    assembled << assembler.flushAll();
    QList<IncomingSms> out;
    for (const AssembledSms &a : assembled)
        out << SmsPdu::toIncoming(a.message);
    // The sort is stable, so messages with the same timestamp stay in the order in which they were
    // read.
    std::stable_sort(out.begin(), out.end(),
                     [](const IncomingSms &a, const IncomingSms &b) { return a.Timestamp < b.Timestamp; });
    return out;
}

// Reads the memory selected at the moment and returns one entry for each message, decoded or with
// the problem as text. One bad message does not end the listing.
QList<AtModemBackend::StoredMessage> AtModemBackend::listStored(int which)
{
    QList<StoredMessage> out;
    if (!m_textMode) {
        // which: 0 every received message, 1 unread ones, 2 read ones.
        const int stat = which == 1 ? 0 : (which == 2 ? 1 : 4);
        const QList<QByteArray> lines = command("AT+CMGL=" + QByteArray::number(stat), "+CMGL", true);
        QList<int> withoutPdu;
        for (const AtResponse::StoredPdu &stored : AtResponse::parseCmgl(lines, &withoutPdu)) {
            StoredMessage m;
            m.index = stored.index;
            // Status 2 and 3 are stored messages, unsent and sent. The flag keeps an undecodable
            // draft from being reported as a lost message.
            m.received = stored.status != 2 && stored.status != 3;
            // Upper case, as in readStored(), so that the same message compares equal however the
            // modem writes its hex digits.
            m.signature = stored.pdu.toUpper();
            try {
                m.sms = SmsPdu::decode(stored.pdu, m_profile.pduHasSmsc);
                m.sms->stored = {m.signature};
            } catch (const KestalError &error) {
                m.problem = error.description();
            }
            out << m;
        }
        // The modem named these places but gave no PDU. They are passed on as received so that the
        // caller reports them.
        for (int index : std::as_const(withoutPdu))
            out << StoredMessage{index, true, std::nullopt, QStringLiteral("listed without data"), {}};
        return out;
    }
    const QByteArray stat = which == 1 ? "REC UNREAD" : (which == 2 ? "REC READ" : "ALL");
    const QList<QByteArray> lines = command("AT+CMGL=\"" + stat + '"', "+CMGL", true);
    for (const TextModeSms::Entry &listed : TextModeSms::parseCmgl(lines)) {
        if (listed.submit || listed.report)
            continue;
        StoredMessage m;
        m.index = listed.index;
        // The listing shows no coding; the message read alone does (+CSDH=1).
        TextModeSms::Entry entry = listed;
        const AtConversation::Reply reply =
            m_conversation->exchange("AT+CMGR=" + QByteArray::number(listed.index), shortTimeout(), "+CMGR");
        // If reading it alone fails or does not parse, the entry from the listing is used instead.
        if (reply.final.isSuccess()) {
            if (const auto alone = TextModeSms::parseCmgr(reply.lines))
                entry = *alone;
        }
        // Must be put together exactly as in readStored(), or an announced message would not be
        // recognised as already listed.
        m.signature = entry.address.toLatin1() + '|' + entry.scts + '|' + entry.data;
        try {
            m.sms = TextModeSms::toDecoded(entry, m_charset);
            m.sms->stored = {m.signature};
        } catch (const KestalError &error) {
            m.problem = error.description();
        }
        out << m;
    }
    return out;
}

// Reads the whole index range the SIM offers. The character set is switched around the reading
// when the profile wants names in UCS2, and each way out puts it back.
QList<SimPhonebookEntry> AtModemBackend::ReadSimPhonebook()
{
    requireReady("ReadSimPhonebook");
    OperationScope scope(m_operationDepth, [this] { runJobs(); });
    tryCommand("AT+CPBS=\"SM\"");
    const QList<QByteArray> range = command("AT+CPBR=?", "+CPBR");
    static const QRegularExpression rangeRe(QStringLiteral("\\((\\d+)-(\\d+)\\)"));
    // An empty range to begin with: unless a line such as "+CPBR: (1-250),40,14" supplies 1 and
    // 250, last stays below first and the call raises.
    int first = 1, last = 0;
    for (const QByteArray &line : range) {
        const auto m = rangeRe.match(QString::fromLatin1(line));
        if (m.hasMatch()) {
            first = m.captured(1).toInt();
            last = m.captured(2).toInt();
            break;
        }
    }
    if (last < first)
        TelvraxErrors::raise(TelvraxErrors::UnexpectedAnswer, QStringLiteral("AT+CPBR=?: no index range"));
    // Switched to UCS2 for the names only, then back to what the phone had:
    // left in UCS2, every later number string (+CSCA, +CCFC) would be hex.
    QByteArray previousCharset;
    if (m_profile.phonebookUcs2) {
        const AtConversation::Reply current = m_conversation->exchange("AT+CSCS?", shortTimeout(), "+CSCS");
        for (const QByteArray &line : current.lines) {
            const QList<AtResponse::Field> f = AtResponse::fields(line);
            if (line.startsWith("+CSCS") && !f.isEmpty())
                previousCharset = f.first().value;
        }
        // There must be a set to go back to; when the phone does not name its own, the profile's
        // or IRA is taken.
        if (previousCharset.isEmpty())
            previousCharset =
                m_profile.characterSet.isEmpty() ? QByteArray("IRA") : m_profile.characterSet.toLatin1();
    }
    // If the phone is in UCS2 already, or refuses it, nothing is switched and nothing is put back.
    // The parser below is told of UCS2 in both cases where it applies.
    const bool ucs2 =
        m_profile.phonebookUcs2 && previousCharset.toUpper() != "UCS2" && tryCommand("AT+CSCS=\"UCS2\"");
    const auto restore = qScopeGuard([&] {
        if (ucs2 && m_conversation->isOpen())
            tryCommand("AT+CSCS=\"" + previousCharset + '"');
    });
    const QByteArray read = "AT+CPBR=" + QByteArray::number(first) + ',' + QByteArray::number(last);
    const AtConversation::Reply reply = m_conversation->exchange(read, m_timeoutMs, "+CPBR");
    QList<SimPhonebookEntry> out;
    // CME error 22 is "not found". It gives an empty list, while other refusals are raised.
    if (!reply.final.isSuccess()) {
        // "not found" is how many phones say the book is empty.
        if (reply.final.kind == AtResponse::FinalResult::CmeError && reply.final.code == 22)
            return out;
        AtConversation::raiseFinal(reply.final, read);
    }
    for (const AtResponse::PhonebookEntry &e :
         AtResponse::parseCpbr(reply.lines, ucs2 || previousCharset.toUpper() == "UCS2")) {
        QString number = e.number;
        // Type 145 says the number is international, but some phones leave out the plus: "4930123"
        // becomes "+4930123". Without it the number would be dialled as a local one.
        if (e.type == 145 && !number.isEmpty() && !number.startsWith(u'+'))
            number.prepend(u'+');
        out << SimPhonebookEntry{e.name, number};
    }
    return out;
}

// -- network ------------------------------------------------------------------

int AtModemBackend::SignalQuality()
{
    requireReady("SignalQuality");
    OperationScope scope(m_operationDepth, [this] { runJobs(); });
    const AtConversation::Reply reply = m_conversation->exchange("AT+CSQ", shortTimeout(), "+CSQ");
    const auto quality = reply.final.isSuccess() ? AtResponse::parseCsq(reply.lines) : std::nullopt;
    return quality && quality->known() ? quality->rssi : 99;
}

QString AtModemBackend::Operator()
{
    requireReady("Operator");
    OperationScope scope(m_operationDepth, [this] { runJobs(); });
    // One line with two commands: the first only sets the format to the long name, the second
    // asks. Without the first, a modem could answer with a numeric code.
    const AtConversation::Reply reply =
        m_conversation->exchange("AT+COPS=3,0;+COPS?", shortTimeout(), "+COPS");
    if (!reply.final.isSuccess())
        return {};
    const bool ucs2 = m_profile.characterSet.compare(QLatin1String("UCS2"), Qt::CaseInsensitive) == 0;
    return AtResponse::parseCops(reply.lines, ucs2).value_or(QString());
}

RegistrationState AtModemBackend::Registration()
{
    requireReady("Registration");
    OperationScope scope(m_operationDepth, [this] { runJobs(); });
    const AtConversation::Reply reply = m_conversation->exchange("AT+CREG?", shortTimeout(), "+CREG");
    if (reply.final.isSuccess()) {
        for (const QByteArray &line : reply.lines) {
            const std::optional<AtResponse::Registration> reg = AtResponse::parseCreg(line);
            // The cast is allowed only for numbers the enumeration covers. Higher ones, which
            // newer networks use, end as Unknown.
            if (reg && reg->status >= 0 && reg->status <= int(RegistrationState::Roaming))
                return static_cast<RegistrationState>(reg->status);
        }
    }
    return RegistrationState::Unknown;
}

// Mode 3 registers a number, 4 erases it and 2 only asks; other modes raise before anything is
// sent. The result is the number now active, or empty when there is no forwarding.
QString AtModemBackend::CallForwarding(int mode, int callClass, int reason, const QString &number)
{
    requireReady("CallForwarding");
    OperationScope scope(m_operationDepth, [this] { runJobs(); });
    // 27.007 +CCFC=<reason>,<mode>[,<number>,<type>[,<class>]]: the program
    // passes class 1 (voice) and reason 0 (unconditional).
    const int classx = callClass > 0 ? callClass : 1;
    const int ccfcReason = reason;
    const QByteArray base = "AT+CCFC=" + QByteArray::number(ccfcReason) + ',';
    if (mode == 3) {
        const QString target = number.trimmed();
        if (target.isEmpty())
            TelvraxErrors::raise(TelvraxErrors::InvalidNumber, QStringLiteral("call forwarding: no number"));
        command(base + "3," + quoted(target) + ',' + QByteArray::number(numberType(target)) + ',' +
                    QByteArray::number(classx),
                {}, true);
    } else if (mode == 4) {
        command(base + "4", {}, true);
    } else if (mode != 2) {
        TelvraxErrors::raise(TelvraxErrors::OperationNotSupported,
                             QStringLiteral("call forwarding mode %1").arg(mode));
    }
    // Always answer with what the network now says, which may differ from
    // what was asked (a country code added, a registration refused).
    const QList<QByteArray> lines = command(base + "2", "+CCFC", true);
    const QList<AtResponse::ForwardingStatus> statuses = AtResponse::parseCcfc(lines);
    for (const AtResponse::ForwardingStatus &s : statuses) {
        // Classes are bits, so an entry for class 7 (voice, data and fax) matches a request for
        // class 1.
        if (s.active && (s.callClass & classx))
            return s.number;
    }
    // Some networks answer with another class than the one asked for; an active entry of any class
    // is then better than saying there is none.
    for (const AtResponse::ForwardingStatus &s : statuses) {
        if (s.active)
            return s.number;
    }
    return {};
}

// -- unsolicited codes -----------------------------------------------------------

void AtModemBackend::onUnsolicited(const AtResponse::Urc &urc)
{
    using AtResponse::UrcKind;
    switch (urc.kind) {
    case UrcKind::Cmti:
    case UrcKind::Cdsi: {
        const auto indication = AtResponse::parseIndication(urc.line);
        if (indication && indication->index >= 0) {
            const bool report = urc.kind == UrcKind::Cdsi;
            const int index = indication->index;
            const QByteArray memory = indication->storage.toUpper();
            // Memory and place are copied into the job, because it runs after this method has
            // returned.
            queueJob([this, index, report, memory] { readStored(index, report, memory); });
        }
        break;
    }
    case UrcKind::Cmt:
    case UrcKind::Cds:
        if (m_textMode) {
            const bool isReport = urc.kind == UrcKind::Cds;
            const std::optional<TextModeSms::Entry> entry =
                isReport ? TextModeSms::parseCds(urc.line) : TextModeSms::parseCmt(urc.line, urc.pdu);
            // The lambda may hold references to locals, as handleIncoming() calls it before
            // returning. A line that did not parse raises inside it, so that it is reported in the
            // same way as a decoding error. -1 says the message has no storage place.
            handleIncoming(
                [&] {
                    if (!entry)
                        TelvraxErrors::raise(TelvraxErrors::InvalidPdu, QString::fromLatin1(urc.line));
                    return TextModeSms::toDecoded(*entry, m_charset);
                },
                -1, isReport);
        } else if (urc.kind == UrcKind::Cmt) {
            handleMessagePdu(urc.pdu);
        } else {
            handleReportPdu(urc.pdu);
        }
        // The modem waits for this confirmation of a routed message. It is sent even if decoding
        // failed, since sending the same message again would not make it readable.
        if (m_profile.needsCnma)
            queueJob([this] { tryCommand("AT+CNMA"); });
        break;
    case UrcKind::Ring:
    case UrcKind::Cring:
        ringTone();
        break;
    case UrcKind::Clip:
        if (const auto caller = AtResponse::parseClip(urc.line)) {
            // Must come before callerNumber(): for a new call ringTone() clears the number kept
            // from the last one.
            ringTone();
            callerNumber(caller->number);
        }
        break;
    case UrcKind::Vendor:
        if (urc.line.toUpper().startsWith("^SMMEMFULL")) // Huawei: the message memory is full
            queueJob([this] { moveReceiveMemory(); });
        break;
    default:
        if (const auto final = AtResponse::parseFinal(urc.line);
            final && final->kind == AtResponse::FinalResult::CmsError && final->code == 322) {
            // "+CMS ERROR: 322" on its own: a message could not be stored
            queueJob([this] { moveReceiveMemory(); });
            break;
        }
        // The caller has hung up. If the number was still being waited for, the call is announced
        // now, so that a very short call is not lost.
        if (urc.line.trimmed().compare("NO CARRIER", Qt::CaseInsensitive) == 0) {
            m_callActive = false;
            m_callEndTimer->stop();
            if (m_clipWaitTimer->isActive())
                announceCall();
        }
        break;
    }
}

// Takes the same path as handleReportPdu(). The flag it passes only shapes the error text; what
// the message is comes from the decoded type.
bool AtModemBackend::handleMessagePdu(const QByteArray &pdu, int index)
{
    return handleIncoming([&] { return SmsPdu::decode(pdu, m_profile.pduHasSmsc); }, index, false);
}

bool AtModemBackend::handleReportPdu(const QByteArray &pdu, int index)
{
    return handleIncoming([&] { return SmsPdu::decode(pdu, m_profile.pduHasSmsc); }, index, true);
}

// Common end for messages and reports, routed or stored. Returns true once the data was decoded,
// even if parts are still missing or a report is held back; readStored() deletes only after true.
bool AtModemBackend::handleIncoming(const std::function<DecodedSms()> &decode, int index, bool report,
                                    const QByteArray &storedKey)
{
    DecodedSms sms;
    try {
        sms = decode();
    } catch (const KestalError &error) {
        m_log.note((report ? QStringLiteral("status report not decoded: ")
                           : QStringLiteral("received message not decoded: ")) +
                   error.description());
        const QString what = report ? (index >= 0 ? QStringLiteral("stored report %1: ").arg(index)
                                                  : QStringLiteral("delivery report: "))
                                    : (index >= 0 ? QStringLiteral("stored message %1: ").arg(index)
                                                  : QStringLiteral("received message: "));
        // The parameter named report hides the method of that name, hence this->.
        this->report(TelvraxErrors::InvalidPdu, what + error.description(), index);
        return false;
    }
    // Modems mix the two up; the decoded type decides.
    if (sms.type == DecodedSms::StatusReport) {
        raiseReport(sms);
    } else {
        if (!storedKey.isEmpty())
            sms.stored = {storedKey};
        deliverAssembled(m_assembler->add(sms, QDateTime::currentDateTime()));
    }
    return true;
}

// Turns a decoded report into at most one event for each long message sent. For three parts
// partsLeft goes 3, 2, 1, 0 and only the third delivery raises; a part that fails raises at once
// and silences the others.
void AtModemBackend::raiseReport(const DecodedSms &report)
{
    StatusReportInfo info;
    info.Reference = qint16(report.messageReference);
    info.Recipient = report.address;
    info.SubmitTime = SmsPdu::toLocal(report.timestamp);
    info.DischargeTime = SmsPdu::toLocal(report.dischargeTime);
    info.DeliveryStatus = SmsPdu::deliveryStatus(report.status);

    const auto it = m_partReports.find(report.messageReference);
    if (it != m_partReports.end()) {
        // One report per message: the first part that fails for good, or the
        // last part delivered.
        const std::shared_ptr<PendingReport> pending = it.value();
        // The network is still trying. The entry must stay, as a final report for this part
        // follows under the same reference.
        if (info.DeliveryStatus == StatusReportInfo::Pending)
            return;
        // This part is settled. The record lives on through the shared pointers of the other
        // parts.
        m_partReports.erase(it);
        info.Reference = pending->messageReference;
        if (pending->raised)
            return;
        if (info.DeliveryStatus == StatusReportInfo::Delivered && --pending->partsLeft > 0)
            return;
        pending->raised = true;
    }
    emit StatusReport(info);
}

void AtModemBackend::deliverAssembled(const QList<AssembledSms> &messages)
{
    for (const AssembledSms &m : messages)
        emit MessageReceived(SmsPdu::toIncoming(m.message));
}

// Fetches one announced message or report from its memory, hands it on and, where allowed, deletes
// it. Runs as a queued job, so no other operation is in the middle of a command sequence.
void AtModemBackend::readStored(int index, bool report, const QByteArray &memory)
{
    // Announced in another memory than the one read from (the phone's,
    // once the SIM is full): read it there.
    const bool other = !memory.isEmpty() && memory != m_readMemory;
    if (other && !tryCommand("AT+CPMS=" + quoted(QString::fromLatin1(memory)), "+CPMS")) {
        this->report(
            TelvraxErrors::SimStorageFailure,
            QStringLiteral("stored message %1 of %2 not read").arg(index).arg(QString::fromLatin1(memory)),
            index);
        return;
    }
    // Declared before the reading, so it runs after the deletion and the memory check further
    // down, which need the announced memory selected.
    const auto restore = qScopeGuard([&] {
        if (other && m_conversation->isOpen())
            tryCommand("AT+CPMS=" + quoted(QString::fromLatin1(m_readMemory)), "+CPMS");
    });
    const QString key =
        QString::fromLatin1(memory.isEmpty() ? m_readMemory : memory) + u':' + QString::number(index);
    const QByteArray read = "AT+CMGR=" + QByteArray::number(index);
    const AtConversation::Reply reply = m_conversation->exchange(read, shortTimeout(), "+CMGR");
    if (!reply.final.isSuccess()) {
        // Announced but not readable: it stays where it is, and the user hears of it.
        m_log.note(QStringLiteral("stored message %1 not read").arg(index));
        try {
            // Raised and caught on the spot only to turn the modem's final result into an error
            // number and a text for the event.
            AtConversation::raiseFinal(reply.final, read);
        } catch (const KestalError &error) {
            this->report(TelvraxErrors::offsetOf(error.number()),
                         QStringLiteral("stored message %1 not read: %2").arg(index).arg(error.description()),
                         index);
        }
        return;
    }
    QByteArray signature;
    // Stays empty when the answer held no message. Entry and PDU are captured by value, as the
    // lambda is called after the blocks that own them have ended.
    std::function<DecodedSms()> decode;
    if (m_textMode) {
        if (const std::optional<TextModeSms::Entry> entry = TextModeSms::parseCmgr(reply.lines)) {
            signature = entry->address.toLatin1() + '|' + entry->scts + '|' + entry->data;
            decode = [this, entry] { return TextModeSms::toDecoded(*entry, m_charset); };
        }
    } else if (const auto stored = AtResponse::parseCmgr(reply.lines)) {
        signature = stored->pdu.toUpper();
        const QByteArray pdu = stored->pdu;
        decode = [this, pdu] { return SmsPdu::decode(pdu, m_profile.pduHasSmsc); };
    }
    if (!decode) {
        this->report(TelvraxErrors::InvalidPdu,
                     QStringLiteral("stored message %1: read without data").arg(index), index);
        return;
    }
    // The same message at the same place: the listing's caller has it already
    // and decided about deleting it.
    if (!report && m_listedPdus.value(key) == signature) {
        m_listedPdus.remove(key);
        m_log.note(QStringLiteral("stored message %1 was in the listing already").arg(index));
        return;
    }
    const bool handled = handleIncoming(decode, index, report, signature);
    // What cannot be decoded stays stored. A stored report has done its work
    // once raised; a message is deleted only when the user asked for it.
    const bool deleted =
        handled && (report || m_deleteAfterRead) && tryCommand("AT+CMGD=" + QByteArray::number(index));
    // Kept messages fill the memory: move on before the next one is refused.
    if (!deleted)
        checkReceiveMemory();
}

// Looks at the third memory, the one that receives. Once a move has been tried on this connection,
// the question is no longer asked.
void AtModemBackend::checkReceiveMemory()
{
    if (m_memoryFullReported)
        return;
    const AtConversation::Reply reply = m_conversation->exchange("AT+CPMS?", shortTimeout(), "+CPMS");
    const QList<AtResponse::StorageCounts> counts = AtResponse::parseCpms(reply.lines);
    if (!reply.final.isSuccess() || counts.size() < 3)
        return;
    const AtResponse::StorageCounts &receiving = counts.at(2);
    if (receiving.total > 0 && receiving.used >= receiving.total)
        moveReceiveMemory();
}

// Sends new messages to another memory when the present one is full, and tells the user either
// way. It can be called from several places but acts once for each connection.
void AtModemBackend::moveReceiveMemory()
{
    if (m_memoryFullReported || state() == ModemState::Disconnected)
        return;
    // Set before the first command, so that further signs of a full memory do not start a second
    // attempt or a second report.
    m_memoryFullReported = true;
    const QString full = QString::fromLatin1(m_receiveMemory);
    const AtConversation::Reply offer = m_conversation->exchange("AT+CPMS=?", shortTimeout(), "+CPMS");
    const QList<QList<QByteArray>> options = AtResponse::parseCpmsOptions(offer.lines);
    // The modem lists its choices for each of the three memories; only those for the third are of
    // use here.
    const QList<QByteArray> receiving = options.size() >= 3 ? options.at(2) : QList<QByteArray>();
    // The phone's own memory; "MT" (SIM and phone together) where only that is offered.
    for (const QByteArray &memory : {QByteArrayLiteral("ME"), QByteArrayLiteral("MT")}) {
        if (memory == m_receiveMemory || !receiving.contains(memory))
            continue;
        const QByteArray read = quoted(QString::fromLatin1(m_readMemory));
        // The first two memories stay as they are, so reading and deleting go on with the SIM;
        // only the place for new messages changes.
        const AtConversation::Reply moved = m_conversation->exchange("AT+CPMS=" + read + ',' + read + ',' +
                                                                         quoted(QString::fromLatin1(memory)),
                                                                     shortTimeout(), "+CPMS");
        const QList<AtResponse::StorageCounts> counts = AtResponse::parseCpms(moved.lines);
        if (!moved.final.isSuccess())
            continue;
        if (counts.size() >= 3 && counts.at(2).total > 0 && counts.at(2).used >= counts.at(2).total)
            continue; // full as well
        // From here on ReadSimMessages() goes through this memory too.
        m_receiveMemory = memory;
        m_log.note(QStringLiteral("%1 full: new messages go to %2").arg(full, QString::fromLatin1(memory)));
        report(TelvraxErrors::MemoryFull,
               QStringLiteral(
                   "%1 is full: new messages are stored in the phone memory (%2); Read SMS reads both")
                   .arg(full, QString::fromLatin1(memory)));
        return;
    }
    report(TelvraxErrors::MemoryFull,
           QStringLiteral("%1 is full and the modem offers no other memory: new messages wait at the network "
                          "until messages are deleted")
               .arg(full));
}

// -- calls -------------------------------------------------------------------------

void AtModemBackend::ringTone()
{
    if (!m_callActive) {
        m_callActive = true;
        m_callAnnounced = false;
        m_callerNumber.clear();
        // Without caller identification no number will follow, so waiting would only delay the
        // event.
        if (m_profile.callerId)
            m_clipWaitTimer->start();
        else
            announceCall();
    }
    m_callEndTimer->start();
}

// The number may come with each ring. Only the first one that comes before the announcement can go
// into the event; later ones do not raise it again.
void AtModemBackend::callerNumber(const QString &number)
{
    m_callerNumber = number;
    if (!m_callAnnounced)
        announceCall();
}

// Reached from the timer, from the caller's number or from NO CARRIER, whichever comes first.
// m_callAnnounced lets just one of them raise Ring, with an empty number if none came.
void AtModemBackend::announceCall()
{
    m_clipWaitTimer->stop();
    if (m_callAnnounced)
        return;
    m_callAnnounced = true;
    emit Ring(PhoneAddress{m_callerNumber});
}

// -- queued work -------------------------------------------------------------------

void AtModemBackend::queueJob(std::function<void()> job)
{
    m_jobs << std::move(job);
    if (m_jobsScheduled)
        return;
    m_jobsScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_jobsScheduled = false;
        runJobs();
    });
}

// Works through the queue in order. Called when the timer fires and when the outermost operation
// ends; whichever call comes too early returns, and the next one finds the jobs still waiting.
void AtModemBackend::runJobs()
{
    // Not inside an operation (it goes on when that one ends) and never
    // twice at once.
    if (m_operationDepth > 0 || m_runningJobs)
        return;
    {
        // The flag is cleared at the end of this inner block, before workDone() is emitted, so
        // that a receiver which starts an operation can have new jobs run.
        m_runningJobs = true;
        const auto done = qScopeGuard([this] { m_runningJobs = false; });
        // Asked again before each job, as the one before may have lost the connection. Jobs added
        // meanwhile are taken in the same loop.
        while (!m_jobs.isEmpty() && isReady() && m_conversation->isOpen()) {
            // Taken out of the list before it runs, so a job that fails is logged and not
            // repeated.
            const std::function<void()> job = m_jobs.takeFirst();
            try {
                job();
            } catch (const KestalError &error) {
                m_log.note(QStringLiteral("background command failed: ") + error.description());
            }
        }
    }
    // The events the jobs raised may go now.
    emit workDone();
}

// The device has gone or failed. Unlike Close() it leaves the parts in m_assembler, where they can
// still be completed after the next Open().
void AtModemBackend::onConnectionLost(const QString &reason)
{
    m_log.note(QStringLiteral("connection lost: ") + reason);
    m_assemblerTimer->stop();
    m_callActive = false;
    m_jobs.clear();
    // Lets a later Open() that fails start the watch again; only a successful one clears it.
    m_deviceLost = true;
    if (m_watchDevice)
        m_watch->start({m_openedStableName, m_openedDevice});
    // A call in progress raises the loss to its caller; lost while idle,
    // only this event says why the state went to 0.
    if (m_operationDepth == 0)
        report(TelvraxErrors::ConnectionLost, reason);
    setState(ModemState::Disconnected);
}

// Wraps an error number and its detail in an event instead of an exception, for trouble that no
// caller is waiting to hear about. The index names the stored message concerned, with -1 for one
// that is not stored.
void AtModemBackend::report(int n, const QString &detail, int index)
{
    emit ModemError(ModemErrorInfo{TelvraxErrors::makeError(n, detail).record(), index});
}
