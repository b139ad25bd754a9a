/*
 * Feeds text message commands to the remote control and checks what comes out, with a simulated
 * modem in place of hardware and fakes in place of the window. A test builds a Fixture, passes a
 * message in through receive(), then compares the transcript the fakes have written and, in
 * several tests, the forwarding number left in the simulator. The transcript shows what was
 * reported and in which order, while the simulator shows what was really changed. Settings,
 * simulator state and sendResult must be set before receive(), because the tests read the outcome
 * as soon as it returns.
 */
#include "messaging/SmsRemoteControl.h"

#include "records/AppContext.h"
#include "resources/StringTables.h"
#include "telvrax/Modem.h"
#include "telvrax/ModemSimulator.h"
#include "telvrax/TelvraxErrors.h"

#include "foundation/CustomErr_static.h"
#include "testsupport/FakeReport.h"
#include "testsupport/FakeSession.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// The constants further down are built from this one. Within a single source file they are
// initialized in order of definition, so it has to stay above them.
const QString Sender = QStringLiteral("+393330000009");

// The remote control over a connected fast simulator. The report and the
// session fakes write one transcript line per thing the window would do, in order, so a row states
// the whole outcome: report lines, sounds, error lines, forwarding reports,
// replies sent, restarts.
struct Fixture
{
    // Members are destroyed in reverse order, so the folder goes after the context that works in
    // it, and control goes before the modem, report, session and context it was built from.
    QTemporaryDir dir;
    std::unique_ptr<AppContext> context;
    Modem modem;
    FakeReport report;
    FakeSession session;
    std::unique_ptr<SmsRemoteControl> control;
    QStringList transcript;
    // What the faked sendSms returns, 0 standing for a reply that was sent. The fake reads it at
    // the moment of the call, so a test can still change it after construction.
    qint32 sendResult = 0;

    Fixture()
    {
        context = std::make_unique<AppContext>(
            AppContext::Folders{dir.filePath("bin"), dir.filePath("config"), dir.filePath("user")});
        Settings &settings = context->settings();
        // Load() comes before the assignments below. A second Load() in sender() empties
        // SmsCommandsOrig again, so a list set before loading would be lost.
        settings.Load();
        QDir().mkpath(settings.LogPath);
        context->log().OpenLog(settings.LogPath);
        settings.SmsCommands = true;
        // Sender fits the second pattern: after +39333 come the seven digits 0000009, one for each
        // #. The number +443330000009 used in sender_data() fits neither pattern.
        settings.SmsCommandsOrig = {QStringLiteral("+41*"), QStringLiteral("+39333#######")};
        // These two names show up in the expected texts: Anna in the report lines and the
        // successful replies, Office in the answer to a forwarding query.
        context->phonebook().AddOrUpdatePhonebookEntry(1, QStringLiteral("Anna"), Sender);
        context->phonebook().AddOrUpdatePhonebookEntry(1, QStringLiteral("Office"),
                                                       QStringLiteral("+390212345"));
        modem.setSimulatorConfig(SimulatorConfig::withDelays(1));
        modem.Open(-1, 1, QString(), 2, 10);

        // QVERIFY returns from the lambda when it fails, so a wrong call marks the test as failed
        // and also leaves its line out of the transcript.
        report.onAppend = [this](const FakeReport::Append &call) {
            QVERIFY(call.reference == -1 && !call.replaceNext);
            transcript << "report: " + call.text;
        };
        report.onError = [this](const FakeReport::Error &call) {
            QVERIFY(call.describe && call.quiet);
            // Custom errors are written as their offset, so CustomErrorFirst + 12002 appears as
            // 12002. A number outside the custom range is written unchanged.
            const qint32 number =
                IsCustomError(call.error.number) ? CustomErrorOffset(call.error.number) : call.error.number;
            transcript << QStringLiteral("error: %1 %2: %3")
                              .arg(call.context)
                              .arg(number)
                              .arg(call.error.description);
        };
        session.playCommandAlert = [this] { transcript << "sound"; };
        // This lambda returns a value, so it can't use QVERIFY, whose failure path is a plain
        // return. A reply sent without both box flags adds an extra transcript line instead, which
        // upsets the comparison.
        session.sendSms = [this](const SMSStructPtr &record, bool modemBox, bool sendBox) {
            if (!modemBox || !sendBox)
                transcript << "send without its message boxes";
            transcript << "send to " + record->Destination() + " (" + record->Name() + "): " + record->Body();
            return sendResult;
        };
        session.restartModem = [this](bool quiet) { transcript << (quiet ? "restart quietly" : "restart"); };
        // The first number is what the network now holds, the second what was asked for. They can
        // differ, as when a country code was added.
        session.reportCallForwarding = [this](const QString &result, const QString &requested, bool quiet) {
            QVERIFY(quiet);
            transcript << "forwarding: " + result + " for " + requested;
        };
        control = std::make_unique<SmsRemoteControl>(settings, modem, context->phonebook(), context->log(),
                                                     report, session);
    }

    // Hands the control a received message, as if it had just come in. The tests look at the
    // transcript straight afterwards, so the whole command has to be carried out within this call.
    void receive(const QString &body, const QString &from = Sender)
    {
        auto record = SMSStructPtr::create();
        record->SetMsgType(SMSStruct::ReceivedMessage);
        record->SetOriginator(from);
        record->SetBody(body);
        control->RemoteCommands(record);
    }

    // Asks the simulated network itself and not the transcript, so a row can tell a change that
    // was made from one that was only reported. An empty string means no forwarding.
    QString forwardedTo() { return modem.simulator()->forwardingNumber(); }
};

// The report line for a command from Sender. The body goes in exactly as received, including upper
// case, a trailing blank or a carriage return.
QString commandLine(const QString &body)
{
    return "report: SMS command from <Anna, " + Sender + ">: (\"" + body + "\")";
}

// In the rows below, successful replies carry the phonebook name while error replies go to the
// same number with an empty name. The two prefixes keep these cases apart.
const QString ToAnna = "send to " + Sender + " (Anna): ";
const QString ToSender = "send to " + Sender + " (): ";
// Starts with a line break of its own. Behind "!R:help ok\n" this gives an empty line between the
// head of the reply and the text.
const QString HelpText = "\nCommands:\nhelp  This info\nfwd   Call forwarding\nSyntax:\n"
                         "!<command> [<action> [<params...>]] [noreply]\nMore help:\n!help <command>";
const QString FwdHelpText =
    "\nSyntax:\n!fwd <on|off|?> [<number>] [noreply]\n!fwd on <number> Activate call fwd\n"
    "!fwd off  Deactivate call fwd\n!fwd ?    Query fwd status";
// Text of error 1015. It is expected both when an old number stays in force and when there was
// none before.
const QString Modified = "Voice calls forwarding has been rejected or modified by GSM network!";

// The component's own description with the refused value in brackets behind it. Taking the
// description from TelvraxErrors keeps the rows independent of its wording.
QString refusedByModem(const QString &detail)
{
    return TelvraxErrors::description(TelvraxErrors::NumberRefused) + " (" + detail + ")";
}

} // namespace

// Each test function builds its own Fixture for every row, so no transcript, setting or forwarding
// number carries over from one row to the next.
class TestSmsRemoteControl : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the tests. The expected texts are English literals, so the string tables
    // are fixed to English whatever the language of the machine.
    void initTestCase() { InstallStringTables(QLocale(QLocale::English)); }

    void commands_data();
    void commands();
    void componentFailure_isAnsweredWithTheOffsetNumber();
    void sender_data();
    void sender();
    void replyFailure_data();
    void replyFailure();
};

// A row gives the state before, the message and the complete outcome. An empty transcript is a
// strong claim: no sound, no report line and no reply.
void TestSmsRemoteControl::commands_data()
{
    QTest::addColumn<QString>("forwardedBefore");
    QTest::addColumn<int>("modemType"); // as the settings say
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("transcript");
    QTest::addColumn<QString>("forwardedAfter");

    const QString office = "+390212345";
    QTest::newRow("help") << "" << -1 << "!help"
                          << QStringList{"sound", commandLine("!help"), ToAnna + "!R:help ok\n" + HelpText}
                          << "";
    QTest::newRow("help with an unknown action is the general help")
        << "" << -1 << "!help me"
        << QStringList{"sound", commandLine("!help me"), ToAnna + "!R:help ok\n" + HelpText} << "";
    // The command and its topic are matched without regard to case. The report keeps the capitals,
    // but the reply names the command in lower case.
    QTest::newRow("upper case help fwd")
        << "" << -1 << "!HELP FWD"
        << QStringList{"sound", commandLine("!HELP FWD"), ToAnna + "!R:help ok\n" + FwdHelpText} << "";
    QTest::newRow("fwd help is announced and reported twice, answered as help")
        << "" << -1 << "!fwd help"
        << QStringList{"sound", commandLine("!fwd help"), "sound", commandLine("!fwd help"),
                       ToAnna + "!R:help ok\n" + FwdHelpText}
        << "";
    // The network stores 3331234567 as +393331234567. This counts as success although the two
    // strings differ, and the reply gives the stored form.
    QTest::newRow("on: national number stored with the country code")
        << "" << -1 << "!fwd on 3331234567"
        << QStringList{"sound", commandLine("!fwd on 3331234567"), "forwarding: +393331234567 for 3331234567",
                       ToAnna +
                           "!R:fwd ok\nVoice calls forwarding has been enabled to phone number +393331234567"}
        << "+393331234567";
    // The closing word works in capitals too. It only takes away the reply: the sound, the report
    // line and the forwarding report still come.
    QTest::newRow("on with noreply: forwarded, no reply")
        << "" << -1 << "!fwd on 3331234567 NOREPLY"
        << QStringList{"sound", commandLine("!fwd on 3331234567 NOREPLY"),
                       "forwarding: +393331234567 for 3331234567"}
        << "+393331234567";
    // The trailing blank stays in the report line but does not become part of the action. For a
    // query the requested number equals the result.
    QTest::newRow("query with a trailing blank names the phonebook entry")
        << office << -1 << "!fwd ? "
        << QStringList{"sound", commandLine("!fwd ? "), "forwarding: " + office + " for " + office,
                       ToAnna +
                           "!R:fwd ok\nVoice calls forwarding has been enabled to phone number Office, " +
                           office}
        << office;
    // Both numbers are empty here, which is why "for" has two blanks before it and one after it.
    QTest::newRow("query while none")
        << "" << -1 << "!fwd ?"
        << QStringList{"sound", commandLine("!fwd ?"), "forwarding:  for ",
                       ToAnna + "!R:fwd ok\nVoice calls forwarding has been disabled"}
        << "";
    QTest::newRow("off") << office << -1 << "!fwd off"
                         << QStringList{"sound", commandLine("!fwd off"), "forwarding:  for ",
                                        ToAnna + "!R:fwd ok\nVoice calls forwarding has been disabled"}
                         << "";
    // The closing word has to be taken off before the parameters are read, otherwise "noreply"
    // would be treated as a phone number.
    QTest::newRow("off with noreply is not a refused number")
        << office << -1 << "!fwd off noreply"
        << QStringList{"sound", commandLine("!fwd off noreply"), "forwarding:  for "} << "";
    // The simulator does not take over 0001234567, so the office number is still there afterwards.
    // The control reports an error and no forwarding line is written.
    QTest::newRow("on: the network keeps the old number")
        << office << -1 << "!fwd on 0001234567"
        << QStringList{"sound", commandLine("!fwd on 0001234567"),
                       "error: SMS command failed 1015: " + Modified,
                       ToSender + "!R:fwd error\nError #1015: " + Modified}
        << office;
    // The closing word silences successful replies only. A failure is still answered, so the
    // sender learns that nothing was changed.
    QTest::newRow("on: refused even with noreply, the error is answered")
        << "" << -1 << "!fwd on 0001234567 noreply"
        << QStringList{"sound", commandLine("!fwd on 0001234567 noreply"),
                       "error: SMS command failed 1015: " + Modified,
                       ToSender + "!R:fwd error\nError #1015: " + Modified}
        << "";
    QTest::newRow("invalid action") << "" << -1 << "!fwd maybe"
                                    << QStringList{"sound", commandLine("!fwd maybe"),
                                                   "error: SMS command failed 1016: Invalid action <maybe>",
                                                   ToSender +
                                                       "!R:fwd error\nError #1016: Invalid action <maybe>"}
                                    << "";
    QTest::newRow("fwd without action is an invalid action")
        << "" << -1 << "!fwd"
        << QStringList{"sound", commandLine("!fwd"), "error: SMS command failed 1016: Invalid action <>",
                       ToSender + "!R:fwd error\nError #1016: Invalid action <>"}
        << "";
    // A spoofed allowed sender hides modem commands in the number: refused
    // with the error reply, the modem never sees the number.
    const QString attack = "!fwd on +391234\rATD+449001234567;\rAT+CPWD=\"SC\",\"0000\",\"6666\"";
    // A carriage return does not end the parameter, so everything up to the end is one number. The
    // error text shows it as <CR>, while the report line keeps the raw character.
    const QString refused =
        "Invalid phone number <+391234<CR>ATD+449001234567;<CR>AT+CPWD=\"SC\",\"0000\",\"6666\">";
    QTest::newRow("on: commands behind a CR in the number")
        << office << -1 << attack
        << QStringList{"sound", commandLine(attack), "error: SMS command failed 1017: " + refused,
                       ToSender + "!R:fwd error\nError #1017: " + refused}
        << office;
    // Quotes do not hold words together. The blank ends the number, which leaves a quote followed
    // by +39, and that is refused as a phone number.
    QTest::newRow("on: a quoted number with a blank")
        << "" << -1 << "!fwd on \"+39 3331234567\" noreply"
        << QStringList{"sound", commandLine("!fwd on \"+39 3331234567\" noreply"),
                       "error: SMS command failed 1017: Invalid phone number <\"+39>",
                       ToSender + "!R:fwd error\nError #1017: Invalid phone number <\"+39>"}
        << "";
    // Past the grammar, the component still refuses what is not a number.
    QTest::newRow("on: letters reach the component, which refuses them")
        << "" << -1 << "!fwd on 333abc"
        << QStringList{"sound", commandLine("!fwd on 333abc"),
                       "error: SMS command failed 14004: " + refusedByModem("forwarding number \"333abc\""),
                       ToSender +
                           "!R:fwd error\nError #14004: " + refusedByModem("forwarding number \"333abc\"")}
        << "";
    QTest::newRow("unknown command: no trace") << "" << -1 << "!status" << QStringList{} << "";
    QTest::newRow("no bang: no trace") << "" << -1 << "help" << QStringList{} << "";
    // This row and the next use the same body and differ only in the modem type: with -1 the text
    // before the bang is accepted, with 0 the message is ignored.
    QTest::newRow("simulator echo is obeyed")
        << "" << -1 << "R:x !help"
        << QStringList{"sound", commandLine("R:x !help"), ToAnna + "!R:help ok\n" + HelpText} << "";
    QTest::newRow("echo form from a real modem is not a command")
        << "" << 0 << "R:x !help" << QStringList{} << "";
}

void TestSmsRemoteControl::commands()
{
    QFETCH(QString, forwardedBefore);
    QFETCH(int, modemType);
    QFETCH(QString, body);

    Fixture f;
    // Changed after the Fixture has opened the modem. A row with type 0 therefore still runs on
    // the simulator, and only what the control reads from the settings differs.
    f.context->settings().ModemType = modemType;
    f.modem.simulator()->setForwardingNumber(forwardedBefore);
    f.receive(body);
    QTEST(f.transcript, "transcript");
    QTEST(f.forwardedTo(), "forwardedAfter");
}

// Kept apart from the rows because the description comes from the component. The test takes it out
// of the error line and expects the same text in the reply.
void TestSmsRemoteControl::componentFailure_isAnsweredWithTheOffsetNumber()
{
    Fixture f;
    f.receive("!fwd on 9991234567"); // the simulated modem does not answer
    // Sound, report line, error line and reply. The size is checked first because at() below must
    // not go past the end.
    QCOMPARE(f.transcript.size(), 4);
    QVERIFY2(f.transcript.at(2).startsWith("error: SMS command failed 12002: "),
             qPrintable(f.transcript.at(2)));
    const QString description =
        f.transcript.at(2).mid(QStringLiteral("error: SMS command failed 12002: ").size());
    QVERIFY(!description.isEmpty());
    QCOMPARE(f.transcript.at(3), ToSender + "!R:fwd error\nError #12002: " + description);
    QCOMPARE(f.forwardedTo(), QString());
}

void TestSmsRemoteControl::sender_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("defaultList"); // the list a fresh store gives
    QTest::addColumn<QString>("from");
    QTest::addColumn<QStringList>("transcript");

    const QString refused =
        "report: SMS command from <+443330000009>: ERROR: user is not enabled   (\"!fwd off\")";
    QTest::newRow("outside the list: the attempt is reported, nothing done")
        << true << false << "+443330000009" << QStringList{"sound", refused};
    QTest::newRow("the default list refuses everybody")
        << true << true << Sender
        << QStringList{"sound", "report: SMS command from <Anna, " + Sender +
                                    ">: ERROR: user is not enabled   (\"!fwd off\")"};
    // The sender is on the list here, so the silence comes from the switch alone. Unlike a refused
    // sender, this leaves not even a sound or a report line.
    QTest::newRow("remote control off: nothing at all") << false << false << Sender << QStringList{};
}

void TestSmsRemoteControl::sender()
{
    QFETCH(bool, enabled);
    QFETCH(bool, defaultList);
    QFETCH(QString, from);

    Fixture f;
    Settings &settings = f.context->settings();
    // Loading again brings back the default list. It has to happen before SmsCommands is set,
    // since Load() could overwrite that value as well.
    if (defaultList) {
        settings.Load();
        QVERIFY(settings.SmsCommandsOrig.isEmpty());
    }
    settings.SmsCommands = enabled;
    // Starting with a number in place makes the check at the end meaningful: if "!fwd off" were
    // obeyed, the number would be gone.
    f.modem.simulator()->setForwardingNumber("+390212345");
    f.receive("!fwd off", from);
    QTEST(f.transcript, "transcript");
    QCOMPARE(f.forwardedTo(), QStringLiteral("+390212345"));
}

// The result of sending the reply decides about the restart: 12002 leads to one and 14042 does
// not.
void TestSmsRemoteControl::replyFailure_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("sendError");
    QTest::addColumn<bool>("restart");

    QTest::newRow("reply rejected by the network: no restart")
        << "!help" << (CustomErrorFirst + 14042) << false;
    QTest::newRow("modem does not answer the reply: quiet restart")
        << "!help" << (CustomErrorFirst + 12002) << true;
    // The same rule holds when the reply that could not be sent was itself an error message.
    QTest::newRow("error reply not sent: quiet restart")
        << "!fwd maybe" << (CustomErrorFirst + 12002) << true;
    QTest::newRow("reply sent: no restart") << "!help" << 0 << false;
}

void TestSmsRemoteControl::replyFailure()
{
    QFETCH(QString, body);
    QFETCH(int, sendError);
    QFETCH(bool, restart);

    Fixture f;
    f.sendResult = sendError;
    f.receive(body);
    // The shortest case is "!help" without a restart: sound, report line and reply. This also
    // keeps the index below from going negative.
    QVERIFY(f.transcript.size() >= 3);
    // The reply is the last line, or the last but one when a restart follows it.
    QVERIFY(f.transcript.at(f.transcript.size() - (restart ? 2 : 1)).startsWith("send to "));
    // Comparing two truth values covers both directions: a missing restart fails the test, and so
    // does a quiet one that was not expected.
    QCOMPARE(f.transcript.last() == "restart quietly", restart);
}

QTEST_MAIN(TestSmsRemoteControl)
#include "tst_smsremotecontrol.moc"
