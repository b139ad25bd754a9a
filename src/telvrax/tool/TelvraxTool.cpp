/*
 * Runs one modem command given on the command line and prints its results and the modem's events
 * as JSON lines on stdout, with errors going to stderr. The arguments are checked completely
 * before a modem is opened. One modem then serves the whole command, and the methods reach it and
 * the options through m_modem and m_options, which are set only while runOnModem runs. Modem
 * signals arrive when events are processed; their handlers print them and record a lost connection
 * or a returned device. The listening loop polls those records to decide whether to go on,
 * reconnect or fail.
 */
#include "TelvraxTool.h"

#include "JsonLine.h"

#include "foundation/KestalError.h"
#include "foundation/KestalUtil.h"
#include "telvrax/Modem.h"
#include "telvrax/ModemArguments.h"
#include "telvrax/ModemUtil.h"
#include "telvrax/PortMap.h"
#include "telvrax/SmppModemBackend.h"
#include "telvrax/TelvraxErrors.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>

namespace {

// Set by the signal handler and read by listen's poll. A volatile sig_atomic_t is the kind of
// object a handler may portably write.
volatile std::sig_atomic_t g_stopRequested = 0;

void requestStop(int)
{
    g_stopRequested = 1;
}

// An invalid time gives an empty QVariant, which JsonLine prints as null. The text is local time
// and carries no UTC offset.
QVariant timeText(const QDateTime &time)
{
    if (!time.isValid())
        return {};
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

// Shared by readSim, which passes "result" as kindKey, and the MessageReceived handler, which
// passes "event", so both print a message with the same fields in the same order.
JsonLine incomingSms(const QString &kindKey, const QString &kind, const IncomingSms &message)
{
    JsonLine line;
    line.add(kindKey, kind)
        .add(QStringLiteral("originator"), message.Originator.Number)
        .add(QStringLiteral("encoding"), int(message.Encoding))
        .add(QStringLiteral("timestamp"), timeText(message.Timestamp))
        .add(QStringLiteral("body"), message.Body)
        .add(QStringLiteral("udh"), QString::fromLatin1(message.Udh.toHex().toUpper()));
    return line;
}

const char *const Usage =
    "usage: telvrax ports\n"
    "       telvrax --type N (--port N | --device PATH) [options] COMMAND\n"
    "       telvrax --help | --version\n"
    "commands:\n"
    "  identify                      manufacturer, model, revision, IMEI, SIM counters\n"
    "                                (--type 100: the gateway's system id and the bind mode)\n"
    "  network                       signal (rssi, bars, dBm), operator, registration\n"
    "  send NUMBER TEXT [--flash] [--report]\n"
    "  read-sim [--delete]\n"
    "  phonebook\n"
    "  forward query|erase|set NUMBER\n"
    "  listen [--seconds S] [--reconnect]\n"
    "options: --smsc NUMBER  --notify 0|1|2 (2)  --timeout S (60)  --log  --seconds S\n"
    "         --reconnect (open the modem again when its lost device comes back)\n"
    "NUMBER is an optional + and 1 to 20 digits; TEXT may not hold Ctrl-Z or ESC.\n"
    "--type -1 uses the built-in simulator, --type 100 the SMS gateway of [Smpp] in\n"
    "Telvrax.ini (no port needed for either), 0 the [Profile] of Telvrax.ini; the\n"
    "other types are those of Vardeck's modem type list.\n";

// listen's pauses before reconnecting to a gateway: 5 s, doubling to 60 s.
constexpr int kFirstReconnectSeconds = 5;
constexpr int kLastReconnectSeconds = 60;

} // namespace

TelvraxTool::TelvraxTool(QObject *parent) : QObject(parent), m_out(stdout), m_err(stderr)
{}

TelvraxTool::~TelvraxTool() = default;

// Returns the process exit code. Help, version and ports finish here without a Modem; every other
// command goes through runOnModem.
int TelvraxTool::run(const QStringList &arguments)
{
    const std::optional<Options> options = parse(arguments);
    if (!options)
        return UsageError;
    if (options->command == QLatin1String("help")) {
        m_out << Usage;
        m_out.flush();
        return Success;
    }
    if (options->command == QLatin1String("version")) {
        m_out << QCoreApplication::applicationName() << ' ' << QCoreApplication::applicationVersion() << '\n';
        m_out.flush();
        return Success;
    }
    if (options->command == QLatin1String("ports"))
        return listPorts();
    return runOnModem(*options);
}

// Returns nothing after printing the problem and the usage text itself, so the caller only has to
// choose the exit code. The checks run in order and stop at the first failure, so one problem is
// reported at a time.
std::optional<TelvraxTool::Options> TelvraxTool::parse(const QStringList &arguments)
{
    QCommandLineParser parser;
    // Makes a single dash work like two: -type 0 is read as --type 0 and not as the letters t, y,
    // p and e.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption type(QStringLiteral("type"), QString(), QStringLiteral("N"));
    const QCommandLineOption port(QStringLiteral("port"), QString(), QStringLiteral("N"));
    const QCommandLineOption device(QStringLiteral("device"), QString(), QStringLiteral("PATH"));
    const QCommandLineOption smsc(QStringLiteral("smsc"), QString(), QStringLiteral("NUMBER"));
    const QCommandLineOption notify(QStringLiteral("notify"), QString(), QStringLiteral("MODE"));
    const QCommandLineOption timeout(QStringLiteral("timeout"), QString(), QStringLiteral("S"));
    const QCommandLineOption seconds(QStringLiteral("seconds"), QString(), QStringLiteral("S"));
    const QCommandLineOption log(QStringLiteral("log"));
    const QCommandLineOption flash(QStringLiteral("flash"));
    const QCommandLineOption report(QStringLiteral("report"));
    const QCommandLineOption remove(QStringLiteral("delete"));
    const QCommandLineOption reconnect(QStringLiteral("reconnect"));
    const QCommandLineOption help(QStringList{QStringLiteral("help"), QStringLiteral("h")});
    const QCommandLineOption version(QStringLiteral("version"));
    parser.addOptions({type, port, device, smsc, notify, timeout, seconds, log, flash, report, remove,
                       reconnect, help, version});
    // The parser skips the first entry as the program name, so one is put in front; arguments must
    // not hold it already. Unlike process(), parse() leaves reporting an error to the caller.
    if (!parser.parse(QStringList{QStringLiteral("telvrax")} + arguments)) {
        usage(parser.errorText());
        return std::nullopt;
    }
    Options result;
    // Help and version are answered before the command and the other values are looked at, so they
    // work without a command or beside a bad --type.
    if (parser.isSet(help)) {
        result.command = QStringLiteral("help");
        return result;
    }
    if (parser.isSet(version)) {
        result.command = QStringLiteral("version");
        return result;
    }
    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty()) {
        usage(QStringLiteral("no command given"));
        return std::nullopt;
    }
    result.command = positional.first();
    result.arguments = positional.mid(1);

    // An option that was not given is no error: the target stays empty and the result is true.
    // That lets the caller tell a missing --port from --port 0.
    const auto integer = [&](const QCommandLineOption &option, std::optional<int> &target) {
        if (!parser.isSet(option))
            return true;
        bool ok = false;
        target = parser.value(option).toInt(&ok);
        if (!ok)
            usage(QStringLiteral("--%1 needs a whole number").arg(option.names().first()));
        return ok;
    };
    std::optional<int> notifyMode;
    std::optional<int> timeoutSeconds;
    if (!integer(type, result.type) || !integer(port, result.port) || !integer(notify, notifyMode) ||
        !integer(timeout, timeoutSeconds))
        return std::nullopt;
    // A type the component has nothing for would run as a generic AT modem.
    if (result.type && !Modem::IsKnownType(*result.type)) {
        usage(QStringLiteral("--type %1 is not a known modem type").arg(*result.type));
        return std::nullopt;
    }
    // The defaults are filled in before the range checks, so both fields hold usable values from
    // here on.
    result.notifyMode = notifyMode.value_or(2);
    result.timeoutSeconds = timeoutSeconds.value_or(60);
    if (result.notifyMode < 0 || result.notifyMode > 2) {
        usage(QStringLiteral("--notify takes 0, 1 or 2"));
        return std::nullopt;
    }
    if (result.timeoutSeconds <= 0) {
        usage(QStringLiteral("--timeout must be positive"));
        return std::nullopt;
    }
    // Fractions are allowed and zero counts as given. Leaving the field empty means something
    // else: listen then has no time limit, and other commands do not listen afterwards.
    if (parser.isSet(seconds)) {
        bool ok = false;
        const double value = parser.value(seconds).toDouble(&ok);
        if (!ok || value < 0) {
            usage(QStringLiteral("--seconds needs a number of seconds"));
            return std::nullopt;
        }
        result.seconds = value;
    }
    // Both texts are empty when the option is missing, and the later checks treat an empty text as
    // not given.
    result.device = parser.value(device);
    result.smsc = parser.value(smsc);
    result.log = parser.isSet(log);
    result.flash = parser.isSet(flash);
    result.report = parser.isSet(report);
    result.deleteAfterReading = parser.isSet(remove);
    result.reconnect = parser.isSet(reconnect);

    const QString &command = result.command;
    const qsizetype count = result.arguments.size();
    bool argumentsFit = false;
    // Only the number of arguments and the action of forward are checked here. Later code indexes
    // the arguments without testing, so a new command needs its count in this chain.
    if (command == QLatin1String("ports") || command == QLatin1String("identify") ||
        command == QLatin1String("network") || command == QLatin1String("read-sim") ||
        command == QLatin1String("phonebook") || command == QLatin1String("listen"))
        argumentsFit = count == 0;
    else if (command == QLatin1String("send"))
        argumentsFit = count == 2;
    else if (command == QLatin1String("forward"))
        argumentsFit = (count == 1 && (result.arguments[0] == QLatin1String("query") ||
                                       result.arguments[0] == QLatin1String("erase"))) ||
                       (count == 2 && result.arguments[0] == QLatin1String("set"));
    else {
        usage(QStringLiteral("unknown command \"%1\"").arg(command));
        return std::nullopt;
    }
    if (!argumentsFit) {
        usage(QStringLiteral("wrong arguments for \"%1\"").arg(command));
        return std::nullopt;
    }
    // The component refuses these too; refused here, nothing is opened.
    const auto numberFits = [&](const QString &number, const char *what) {
        // Control characters are escaped in the message because the number is raw user input and
        // could otherwise break the error line.
        if (ModemArguments::IsNumber(number))
            return true;
        usage(QStringLiteral("%1 \"%2\" is not a phone number (an optional + and 1 to %3 digits)")
                  .arg(QLatin1String(what), EscapeControlChars(number))
                  .arg(ModemArguments::MaxNumberDigits));
        return false;
    };
    if (!result.smsc.isEmpty() && !numberFits(result.smsc, "--smsc"))
        return std::nullopt;
    // The argument count was checked above, so at(1) exists in both cases. The number is the first
    // argument of send but the second of forward, after "set".
    if (command == QLatin1String("send") || (command == QLatin1String("forward") && count == 2)) {
        // send NUMBER TEXT, forward set NUMBER
        const QString &number =
            command == QLatin1String("send") ? result.arguments.at(0) : result.arguments.at(1);
        if (!numberFits(number, "NUMBER"))
            return std::nullopt;
    }
    if (command == QLatin1String("send") && !ModemArguments::IsText(result.arguments.at(1))) {
        usage(QStringLiteral("TEXT holds Ctrl-Z or ESC, which end or cancel a message on the modem"));
        return std::nullopt;
    }
    // Listing the ports opens no modem, so that command alone gets by without --type. The later
    // *options.type relies on this check for all the others.
    if (command != QLatin1String("ports")) {
        if (!result.type) {
            usage(QStringLiteral("--type is required"));
            return std::nullopt;
        }
        // The simulator and the gateway need no port. Any other type must have a port or a device
        // path, and may have both.
        if (*result.type != -1 && *result.type != SmppConfig::ModemType && !result.port &&
            result.device.isEmpty()) {
            usage(QStringLiteral("--port or --device is required"));
            return std::nullopt;
        }
    }
    return result;
}

// Writes to stderr, so a script reading stdout finds no usage text among the JSON lines after a
// mistake.
int TelvraxTool::usage(const QString &problem)
{
    m_err << "telvrax: " << problem << "\n" << Usage;
    m_err.flush();
    return UsageError;
}

// Prints one line per port and no closing count, so a machine without ports gives no output and
// still succeeds.
int TelvraxTool::listPorts()
{
    const PortMap map = PortMap::fromFoundIni();
    for (const int port : ModemUtil::SerialPorts())
        print(JsonLine()
                  .add(QStringLiteral("result"), QStringLiteral("port"))
                  .add(QStringLiteral("port"), port)
                  .add(QStringLiteral("name"), PortMap::portName(port))
                  .add(QStringLiteral("device"), map.devicePath(port)));
    return Success;
}

// Owns the Modem as a local object and lends it to the other methods through m_modem. Both
// pointers are cleared before returning, because the modem dies with this call and the options
// belong to the caller.
int TelvraxTool::runOnModem(const Options &options)
{
    Modem modem;
    m_modem = &modem;
    m_options = &options;
    // Both flags describe one modem's connection, so what an earlier run left behind must not end
    // or restart the listening of this one.
    m_lost.reset();
    m_deviceBack = false;
    // The handlers are connected and the settings made before Open, so that events raised while
    // opening are printed too.
    connectEvents();
    modem.SetEventsEnabled(true);
    modem.SetLogEnabled(options.log);
    // The modem gets the --delete flag whatever the command is; readSim passes it once more with
    // its own call.
    modem.SetDeleteAfterRead(options.deleteAfterReading);
    modem.SetWatchDevice(options.reconnect);
    // A device given by path is opened as it is; the port number then only
    // names it in the modem component's log.
    modem.setDevicePath(options.device);

    // Without --port, a device inside the numbering scheme keeps its own number.
    const int port = options.port.value_or(std::max(0, PortMap::portForDevice(options.device)));
    int exitCode = Success;
    try {
        // Events queued while opening are delivered before the command starts, so their lines come
        // ahead of its result.
        modem.Open(*options.type, port, options.smsc, options.notifyMode, options.timeoutSeconds, 0);
        drainEvents();
        runCommand(options);
    } catch (const KestalError &error) {
        // Pending events are printed first, so a ModemError event that belongs to the failure
        // precedes the final error line.
        drainEvents();
        printError(error);
        exitCode = Failure;
    }
    // Has its own try block so that closing is also attempted after a failed command. An error
    // here turns a successful command into Failure, and after a failed one both errors are
    // printed.
    try {
        modem.Close();
    } catch (const KestalError &error) {
        printError(error);
        exitCode = Failure;
    }
    // Last chance for events queued by Close: the modem must still exist when they are delivered.
    drainEvents();
    m_modem = nullptr;
    m_options = nullptr;
    return exitCode;
}

// Dispatches to the method for the command; parse has let only known names through. A method
// reports failure by throwing, which also skips the listening below.
void TelvraxTool::runCommand(const Options &options)
{
    const QString &command = options.command;
    if (command == QLatin1String("identify"))
        identify();
    else if (command == QLatin1String("network"))
        network();
    else if (command == QLatin1String("send"))
        send(options);
    else if (command == QLatin1String("read-sim"))
        readSim(options);
    else if (command == QLatin1String("phonebook"))
        phonebook();
    else if (command == QLatin1String("forward"))
        forward(options);
    // The listen command may run without a limit, any other only goes on listening when --seconds
    // was given. For example, network --seconds 10 prints its result and then events for ten
    // seconds.
    if (command == QLatin1String("listen"))
        listen(options.seconds);
    else if (options.seconds)
        listen(options.seconds);
}

// Builds the whole line before printing, so a failure in one of the first queries prints no
// identify line at all.
void TelvraxTool::identify()
{
    JsonLine line;
    line.add(QStringLiteral("result"), QStringLiteral("identify"))
        .add(QStringLiteral("profile"), m_modem->ProfileName())
        .add(QStringLiteral("manufacturer"), m_modem->Manufacturer())
        .add(QStringLiteral("model"), m_modem->Model())
        .add(QStringLiteral("revision"), m_modem->Revision())
        .add(QStringLiteral("imei"), m_modem->Imei());
    if (const SmppModemBackend *gateway = m_modem->gateway()) {
        // A gateway has no SIM to count.
        line.add(QStringLiteral("systemId"), gateway->gatewaySystemId())
            .add(QStringLiteral("bindMode"), gateway->bindMode());
        print(line);
        return;
    }
    // The identity is printed even when the SIM counters cannot be read.
    try {
        // Both counters are read before either is added, so the line holds the two of them or
        // neither.
        const int count = m_modem->SimMessageCount();
        const int capacity = m_modem->SimCapacity();
        line.add(QStringLiteral("simMessageCount"), count).add(QStringLiteral("simCapacity"), capacity);
    } catch (const KestalError &) {
        // The exception goes on to runOnModem, so the identity appears on stdout while the error
        // is printed and the exit code is still Failure.
        print(line);
        throw;
    }
    print(line);
}

void TelvraxTool::network()
{
    // registration as its +CREG stat number: 0 none, 1 home, 2 searching,
    // 3 denied, 4 unknown, 5 roaming.
    const int signal = m_modem->SignalQuality();
    JsonLine line;
    line.add(QStringLiteral("result"), QStringLiteral("network"))
        .add(QStringLiteral("radio"), m_modem->HasRadio())
        .add(QStringLiteral("signalQuality"), signal)
        .add(QStringLiteral("signalBars"), ModemUtil::SignalBars(signal));
    // Negative bars mean there is no level to convert. The signalDbm key is then left out, not
    // printed as null.
    if (ModemUtil::SignalBars(signal) >= 0)
        line.add(QStringLiteral("signalDbm"), ModemUtil::SignalDbm(signal));
    line.add(QStringLiteral("operator"), m_modem->Operator())
        .add(QStringLiteral("registration"), int(m_modem->Registration()));
    print(line);
}

// Prints the send line, then with --report waits until a status report with the same reference
// arrives. Without --report it is done as soon as the modem has returned the reference.
void TelvraxTool::send(const Options &options)
{
    const QString number = options.arguments[0];
    const QString text = options.arguments[1];
    qint16 reference = 0;
    // Message class 0 is what makes a text message a flash message. The SendText call below passes
    // no class, so this case fills in an OutgoingSms itself.
    if (options.flash) {
        OutgoingSms message;
        message.Destination = ModemUtil::MakeAddress(number);
        message.Text = text;
        message.RequestReport = options.report;
        message.AllowLong = false;
        message.MessageClass = 0;
        reference = m_modem->SendMessage(message);
    } else {
        reference = m_modem->SendText(number, text, options.report);
    }
    // Printed before the wait, so the reference is known even if no report arrives.
    print(JsonLine()
              .add(QStringLiteral("result"), QStringLiteral("send"))
              .add(QStringLiteral("reference"), int(reference))
              .add(QStringLiteral("destination"), number));
    if (!options.report)
        return;

    // The handler from connectEvents still prints every report; this second one only notes whether
    // the right one came. Reports for other messages do not end the wait.
    bool reported = false;
    const QMetaObject::Connection watch =
        connect(m_modem, &Modem::StatusReport, this, [&](const StatusReportInfo &report) {
            if (report.Reference == reference)
                reported = true;
        });
    // A report that is already queued is picked up here, and the wait is skipped.
    drainEvents();
    // The wait uses the --timeout value, 60 seconds unless given. Other events are handled and
    // printed meanwhile, and a lost connection can end it with an exception.
    if (!reported)
        listen(options.timeoutSeconds, [&] { return reported; });
    disconnect(watch);
    if (!reported)
        TelvraxErrors::raise(TelvraxErrors::NetworkTimeout,
                             QStringLiteral("no delivery report for reference %1 within %2 s")
                                 .arg(reference)
                                 .arg(options.timeoutSeconds));
}

// Fetches all the messages in one call before printing any, so a failed read prints no partial
// list.
void TelvraxTool::readSim(const Options &options)
{
    const QList<IncomingSms> messages = m_modem->ReadSimMessages(0, options.deleteAfterReading);
    for (const IncomingSms &message : messages)
        print(incomingSms(QStringLiteral("result"), QStringLiteral("IncomingSms"), message));
    // The closing line tells a reader that the list is complete, and comes with a count of 0 when
    // there were no messages. The deleted value repeats the option; it is not a number of
    // messages.
    print(JsonLine()
              .add(QStringLiteral("result"), QStringLiteral("read-sim"))
              .add(QStringLiteral("count"), int(messages.size()))
              .add(QStringLiteral("deleted"), options.deleteAfterReading));
}

// Works like readSim: one line per entry, then a line with the count, which is also printed for an
// empty phonebook.
void TelvraxTool::phonebook()
{
    const QList<SimPhonebookEntry> entries = m_modem->ReadSimPhonebook();
    for (const SimPhonebookEntry &entry : entries)
        print(JsonLine()
                  .add(QStringLiteral("result"), QStringLiteral("SimPhonebookEntry"))
                  .add(QStringLiteral("name"), entry.Name)
                  .add(QStringLiteral("number"), entry.Number));
    print(JsonLine()
              .add(QStringLiteral("result"), QStringLiteral("phonebook"))
              .add(QStringLiteral("count"), int(entries.size())));
}

// The first number passed to CallForwarding selects the action: 2 for query, 4 for erase, 3 for
// set. The last branch can take the number unchecked, since parse lets through no fourth action
// and requires a number for set.
void TelvraxTool::forward(const Options &options)
{
    const QString action = options.arguments[0];
    QString number;
    if (action == QLatin1String("query"))
        number = m_modem->CallForwarding(2, 1, 0, QString());
    else if (action == QLatin1String("erase"))
        number = m_modem->CallForwarding(4, 1, 0, QString());
    else
        number = m_modem->CallForwarding(3, 1, 0, options.arguments[1]);
    print(JsonLine()
              .add(QStringLiteral("result"), QStringLiteral("forward"))
              .add(QStringLiteral("action"), action)
              .add(QStringLiteral("number"), number));
}

// Handles events until the time is up, SIGINT or SIGTERM arrives, or stopWhen returns true.
// Without seconds there is no time limit. A lost connection is thrown as an error unless
// reconnecting applies.
void TelvraxTool::listen(std::optional<double> seconds, const std::function<bool()> &stopWhen)
{
    // One command can listen twice, as send with --report and --seconds does, so each call starts
    // with a cleared flag.
    g_stopRequested = 0;
    std::signal(SIGINT, requestStop);
    std::signal(SIGTERM, requestStop);
    // Runs on every way out, exceptions included. Outside listen, Ctrl-C therefore has its default
    // effect again and ends the process.
    const auto restore = qScopeGuard([] {
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
    });
    // Converted to whole milliseconds, so 2.5 becomes 2500. The deadline is set once; pauses and
    // reconnects do not extend it.
    const QDeadlineTimer deadline =
        seconds ? QDeadlineTimer(qint64(*seconds * 1000)) : QDeadlineTimer::Forever;
    // A gateway has no device that could come back: it is called again after
    // a pause that grows while it stays away.
    const bool gateway = m_options && *m_options->type == SmppConfig::ModemType;
    const bool reconnect = gateway || (m_options && m_options->reconnect);
    int pauseSeconds = kFirstReconnectSeconds;
    // Used for a gateway only. Empty means no new call is planned; a value is the moment when the
    // current pause ends.
    std::optional<QDeadlineTimer> nextAttempt;
    // Asked in the poll and again after the loop, because quit() does not say which condition
    // ended it.
    const auto stopping = [&] {
        return g_stopRequested || deadline.hasExpired() || (stopWhen && stopWhen());
    };
    for (;;) {
        // A fresh loop and timer serve each round. The poll handler refers to locals of this
        // function and goes away with both objects at the end of the round.
        QEventLoop loop;
        QTimer poll;
        // The signal handler may only set a flag; the loop looks at it often.
        connect(&poll, &QTimer::timeout, &loop, [&] {
            const bool gatewayDue =
                gateway &&
                (nextAttempt ? nextAttempt->hasExpired() : m_modem->State() == ModemState::Disconnected);
            if (stopping() || (m_lost && !reconnect) || m_deviceBack || gatewayDue)
                loop.quit();
        });
        // A stop request, an expired deadline or a change of state is noticed within about 20 ms
        // while the loop runs.
        poll.start(20);
        loop.exec();
        // Delivers what is still queued, so m_lost and m_deviceBack are up to date for the
        // decisions below.
        drainEvents();
        // Tested before stopping(), so a connection lost just as the time runs out still ends in
        // an error and not in a normal return.
        if (m_lost && !reconnect)
            throw KestalError(*m_lost);
        if (stopping())
            return;
        // A gateway takes two rounds to come back. The first sees it disconnected, plans a pause
        // and announces it; the second starts when the pause is over and opens the modem.
        if (gateway) {
            if (!nextAttempt) {
                nextAttempt = QDeadlineTimer(qint64(pauseSeconds) * 1000);
                print(JsonLine()
                          .add(QStringLiteral("event"), QStringLiteral("Reconnecting"))
                          .add(QStringLiteral("inSeconds"), pauseSeconds));
                continue;
            }
            // Cleared before the attempt, so that after a failure the next round sees the
            // disconnected state and plans a new pause.
            nextAttempt.reset();
            // With repeated failures the pauses are 5, 10, 20, 40 and then 60 seconds, since 80 is
            // cut to the limit. One success brings the next pause back to 5.
            pauseSeconds =
                reopen() ? kFirstReconnectSeconds : std::min(pauseSeconds * 2, kLastReconnectSeconds);
            continue;
        }
        // Nothing awaited has happened, so the loop was ended from elsewhere, as
        // QCoreApplication::quit() would do; going on would ignore that.
        if (!m_deviceBack)
            return;
        // Cleared before reopening: a DeviceReturned event delivered during reopen sets it again
        // and leads to another attempt in the next round.
        m_deviceBack = false;
        // The result is not needed here. After a failure the loop simply waits for the next
        // DeviceReturned event, without a pause of its own.
        reopen();
    }
}

// Opens the same Modem again with the port rule and options of runOnModem; device path, handlers
// and other settings were made on that object before. A failure is printed and returned as false,
// so listening goes on.
bool TelvraxTool::reopen()
{
    // Reset before Open, not after it, so that a loss reported during the attempt is not wiped
    // out.
    m_lost.reset();
    bool opened = true;
    try {
        m_modem->Open(*m_options->type,
                      m_options->port.value_or(std::max(0, PortMap::portForDevice(m_options->device))),
                      m_options->smsc, m_options->notifyMode, m_options->timeoutSeconds, 0);
    } catch (const KestalError &error) {
        // Still listening: the component watches for the device again, a
        // gateway is called again later.
        printError(error);
        opened = false;
    }
    // Prints the events of this attempt before listen decides on the next step.
    drainEvents();
    return opened;
}

// Commands run outside an event loop, so queued signals wait until this is called. Handlers run
// inside the call and may print lines or change m_lost and m_deviceBack; code that depends on
// either must read them afterwards.
void TelvraxTool::drainEvents()
{
    // The modem hands its queued events on through a queued call.
    QCoreApplication::processEvents();
}

// Must be called once for each Modem, since a second call would print every event twice. The
// connections end when that modem is destroyed.
void TelvraxTool::connectEvents()
{
    connect(m_modem, &Modem::NewStatus, this, [this](int state) {
        print(JsonLine()
                  .add(QStringLiteral("event"), QStringLiteral("NewStatus"))
                  .add(QStringLiteral("state"), state));
    });
    connect(m_modem, &Modem::StatusReport, this, [this](const StatusReportInfo &report) {
        print(JsonLine()
                  .add(QStringLiteral("event"), QStringLiteral("StatusReport"))
                  .add(QStringLiteral("reference"), int(report.Reference))
                  .add(QStringLiteral("recipient"), report.Recipient.Number)
                  .add(QStringLiteral("submitTime"), timeText(report.SubmitTime))
                  .add(QStringLiteral("dischargeTime"), timeText(report.DischargeTime))
                  .add(QStringLiteral("deliveryStatus"), report.DeliveryStatus));
    });
    connect(m_modem, &Modem::MessageReceived, this, [this](const IncomingSms &message) {
        print(incomingSms(QStringLiteral("event"), QStringLiteral("MessageReceived"), message));
    });
    connect(m_modem, &Modem::Ring, this, [this](const PhoneAddress &caller) {
        print(JsonLine()
                  .add(QStringLiteral("event"), QStringLiteral("Ring"))
                  .add(QStringLiteral("caller"), caller.Number));
    });
    connect(m_modem, &Modem::ModemError, this, [this](const ModemErrorInfo &info) {
        // An error without an offset of its own gives a negative value and is shown with its full
        // number. printError follows the same rule, so events and error lines agree.
        const int offset = TelvraxErrors::offsetOf(info.Error.number);
        print(JsonLine()
                  .add(QStringLiteral("event"), QStringLiteral("ModemError"))
                  .add(QStringLiteral("error"), offset >= 0 ? offset : info.Error.number)
                  .add(QStringLiteral("description"), info.Error.description)
                  .add(QStringLiteral("index"), info.Index));
        // Other errors are only printed. This one is kept because listen throws it again when it
        // is not to reconnect.
        if (offset == TelvraxErrors::ConnectionLost)
            m_lost = info.Error;
    });
    connect(m_modem, &Modem::DeviceReturned, this, [this](const QString &device) {
        print(JsonLine()
                  .add(QStringLiteral("event"), QStringLiteral("DeviceReturned"))
                  .add(QStringLiteral("device"), device));
        // Only a flag is set, because this handler runs in the middle of event delivery; listen
        // does the reopening once its loop has ended.
        m_deviceBack = true;
    });
}

// JsonLine escapes line breaks within values, so each object takes exactly one line and a reader
// can split the output at newlines.
void TelvraxTool::print(const JsonLine &line)
{
    m_out << line.toString() << '\n';
    m_out.flush(); // a script reading a pipe sees each event as it happens
}

// Writes to stderr and leaves the exit code to the caller: runOnModem turns the error into
// Failure, while reopen carries on.
void TelvraxTool::printError(const KestalError &error)
{
    const int offset = TelvraxErrors::offsetOf(error.number());
    // The description may quote the modem or a value given: one line, whatever it holds.
    m_err << "error " << (offset >= 0 ? offset : error.number()) << ": "
          << EscapeControlChars(error.description()) << '\n';
    m_err.flush();
}
