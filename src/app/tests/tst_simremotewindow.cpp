/*
 * Each test starts a FakeModem, builds a Window connected to it, and then clicks a settings-page
 * button or lets the fake hand in a message. The action travels through the real window, session
 * and AT driver to the fake. The results are compared from outside: the commands and PDUs the fake
 * got, the state it ended in, the report lines, the scripted dialogs, and in some tests the
 * settings, the message store and the journal. Dialog answers have to be queued before the click
 * that opens the boxes, and one-shot modem answers are scripted after the connection, so that
 * connecting cannot use them up.
 */
#include "MainWindowFixture.h"

#include "app/frmMain.h"
#include "messaging/AlertSounds.h"
#include "messaging/tests/CountingSoundPlayer.h"
#include "modemui/ModemConnection.h"
#include "modemui/ModemSettingsPage.h"
#include "modemui/NetworkStatusMonitor.h"
#include "records/AppContext.h"
#include "records/SMSCache.h"
#include "records/Settings.h"
#include "resources/StringTables.h"
#include "telvrax/Modem.h"
#include "telvrax/SmsPdu.h"
#include "telvrax/tests/FakeModem.h"

#include "foundation/Dialogs.h"
#include "foundation/KestalResource.h"
#include "foundation/LockedResource.h"
#include "testsupport/ScriptedDialogs.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

// The settings page's SIM and network operations and the remote SMS commands,
// driven through the window and the AT driver against the fake modem.

namespace {

// Fits the default pattern "+4179#######" exactly: after +4179 come the seven digits 1234567. The
// sender tests add one digit to it to fall outside.
const QString Boss = QStringLiteral("+41791234567"); // allowed to send commands
// NotRegistered below repeats this number inside its literal, so the two have to change together.
// The leading plus makes forwardingAnswer() report it with type 145.
const QString Target = QStringLiteral("+41795550000");
// A marker inside the plain string lists of the data tables; queueInputs() turns it into
// std::nullopt. An empty string could not serve, because that is an answer a user can give with
// OK.
const QString Cancel = QStringLiteral("<cancel>"); // an input box cancelled

// The text begins with a line break, so the whole reply "!R:help ok\n" plus this text has a blank
// line after its heading. Replies are compared in full, so each space and line break counts.
const QString GeneralHelp = QStringLiteral("\nCommands:\nhelp  This info\nfwd   Call forwarding\nSyntax:\n"
                                           "!<command> [<action> [<params...>]] [noreply]\nMore help:\n"
                                           "!help <command>");
const QString FwdHelp = QStringLiteral("\nSyntax:\n!fwd <on|off|?> [<number>] [noreply]\n"
                                       "!fwd on <number> Activate call fwd\n!fwd off  Deactivate call fwd\n"
                                       "!fwd ?    Query fwd status");
// How the driver describes the network refusing the registration of Target.
const QString NotRegistered = QStringLiteral("The modem is not registered on the GSM network. "
                                             "(AT+CCFC=0,3,\"+41795550000\",145,1: +CME ERROR: 30)");
// Stands behind error 1015 in the remote command rows. The reply is compared whole, so nothing may
// follow this text there, while the report line only has to begin with it.
const QString Modified =
    QStringLiteral("Voice calls forwarding has been rejected or modified by GSM network!");

// The window on its modem settings page, connected to the fake modem, remote
// control on (by default for numbers "+4179" + 7 digits), alerts counted.
struct Window : MainWindowFixture
{
    // senders: the allowed patterns; std::nullopt keeps what the store gave.
    explicit Window(FakeModem &fake, const std::function<void(Settings &)> &prepare = {},
                    const std::optional<QStringList> &senders = QStringList{QStringLiteral("+4179#######")},
                    const QString &root = QString())
        : MainWindowFixture(
              &fake,
              [&](Settings &settings) {
                  settings.Version = QStringLiteral("2.14.0");
                  settings.MainTabSheet = 2;
                  settings.IntlPrefix.clear();
                  settings.RxMode = JournalMode::Display;
                  settings.TxMode = JournalMode::Display;
                  settings.SmsCommands = true;
                  // std::nullopt skips the assignment, which differs from an empty list: the empty
                  // list would overwrite what the store gave with "nobody", the skipped one shows
                  // what the store gives by itself.
                  if (senders)
                      settings.SmsCommandsOrig = *senders;
                  // Runs after the defaults above, so a test can override each of them. It is
                  // called while the fixture is being constructed, which is why lambdas capturing
                  // a test's locals by reference are fine here.
                  if (prepare)
                      prepare(settings);
              },
              root)
    {
        // The fixture's constructor has already run at this point, so sounds played before the
        // backend is replaced are not in the count. The files get stub content only, and the
        // counting backend notes the plays instead of sounding them. Files and backend are both in
        // place before the sounds are loaded.
        AlertSounds *sounds = window->session().GetAlertSounds();
        for (AlertSounds::Alert alert : {AlertSounds::Sms, AlertSounds::Ring, AlertSounds::Command})
            writeFile(sounds->soundFile(alert), "RIFF");
        sounds->setBackend(countingBackend(plays));
        sounds->LoadAlertSounds();
    }
    ModemSettingsPage *page() const { return modemSettingsPage(); }
    QList<ScriptedDialogs::Call> inputBoxes() const
    {
        // Keeps the order in which the boxes were shown, so entry i belongs to the i-th queued
        // input even when message boxes came in between.
        QList<ScriptedDialogs::Call> result;
        for (const ScriptedDialogs::Call &call : dialogs.calls())
            if (call.kind == ScriptedDialogs::Kind::InputBox)
                result << call;
        return result;
    }
    // Call this before the click: the boxes open and take their answers while click() is still
    // running, so an input queued afterwards would come too late.
    void queueInputs(const QStringList &inputs)
    {
        for (const QString &input : inputs)
            dialogs.queueInput(input == Cancel ? std::nullopt : std::optional<QString>(input));
    }
    // Report lines from the one with that text on; empty when none has it.
    QStringList linesFrom(const QString &line) const
    {
        // Looks for a whole line, not a part of one, and takes its first occurrence. A test that
        // reads the SIM twice therefore searches with lastIndexOf() itself to get the second run.
        // The line found is element 0 of the result, so callers use mid(1) for what follows it.
        const QStringList all = lines();
        const int at = all.indexOf(line);
        return at < 0 ? QStringList() : all.mid(at);
    }
    // Filled through the counting backend; the tests count entries in it by file name, "sms.wav"
    // and "cmd.wav".
    PlayLog plays;
};

// The expected report line for an incoming message. It comes from the program's own string table,
// so initTestCase() has to have installed the tables before this is called.
QString received(const QString &from, const QString &body)
{
    return GetResString(7111, from, body);
}

// The expected status line for the given text. Some tests pass only the beginning of a text, such
// as "ERROR=12105: ", and use the result as a prefix, which works as long as the resource puts the
// text at its end.
QString modemStatus(const QString &text)
{
    return GetResString(7101, text);
}

// The texts of the messages the driver submitted, parts joined.
QStringList submittedTexts(const FakeModem &fake)
{
    // A part with sequence number 0 or 1 opens a new text and higher ones are appended to the last
    // text: parts numbered 1, 2, 1 give two texts. This relies on the parts of one message being
    // submitted in order and without another message between them. The isEmpty() test keeps last()
    // from being called on an empty list.
    QStringList texts;
    for (const QString &hex : fake.submittedPdus()) {
        const DecodedSms part = SmsPdu::decode(hex.toLatin1());
        if (part.concatSeq <= 1 || texts.isEmpty())
            texts << part.text;
        else
            texts.last() += part.text;
    }
    return texts;
}

// The +CCFC modes sent (2 query, 3 register, 4 erase), in order.
QString forwardingModes(const FakeModem &fake)
{
    // One digit is collected for each matching command, so the result reads as a history.
    // AT+CCFC=0,2, then AT+CCFC=0,3 with a number, then AT+CCFC=0,2 gives "232". Commands that do
    // not start with AT+CCFC=0 are passed over.
    static const QRegularExpression ccfc(QStringLiteral("^AT\\+CCFC=0,(\\d)"));
    QString modes;
    for (const QString &command : fake.commands()) {
        const QRegularExpressionMatch match = ccfc.match(command);
        if (match.hasMatch())
            modes += match.captured(1);
    }
    return modes;
}

// Builds the line a modem gives for a forwarding query. An empty number means not active;
// otherwise the type follows the number's form, 145 for a leading plus and 129 for any other.
// "+393335550000" gives +CCFC: 1,1,"+393335550000",145.
QString forwardingAnswer(const QString &number)
{
    return number.isEmpty()
               ? QStringLiteral("+CCFC: 0,1")
               : QStringLiteral("+CCFC: 1,1,\"%1\",%2").arg(number).arg(number.startsWith('+') ? 145 : 129);
}

// The network's answers to the forwarding commands matching pattern, one
// command each: a +CCFC query line gets its OK, anything else stands alone.
void scriptForwarding(FakeModem &fake, const QString &pattern, const QStringList &answers)
{
    // Adds one single-use rule per answer, so the first matching command gets the first answer,
    // the second the next, and later ones fall back to the fake's own behaviour. With an empty
    // answer list no rule is added, which is why rows without scripting can leave the pattern
    // empty.
    for (const QString &answer : answers)
        fake.scriptOnce(pattern,
                        answer.startsWith("+CCFC") ? QStringList{answer, "OK"} : QStringList{answer});
}

// Returns the result instead of checking it here, because QVERIFY only leaves the function it
// stands in. The caller wraps this in its own QVERIFY to end the test, and the reason is logged
// before that.
bool startFake(FakeModem &fake)
{
    if (!fake.start()) {
        qWarning("%s", qPrintable(fake.errorString()));
        return false;
    }
    return true;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot named like a test with
// _data added supplies that test's rows. No state is kept in the class: each test builds its own
// fake and window.
class TestSimRemoteWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The language is fixed to English, because many expectations are English literals while
        // others come from the tables; under the machine's own locale the two could disagree.
        InstallStringTables(QLocale(QLocale::English));
        // Library strings are numbered from this base: GetLibResString(105) in the service centre
        // test is the text of box 30105.
        SetLibResBase(30000);
    }
    void serviceCentre_data();
    void serviceCentre();
    void readSim_data();
    void readSim();
    void readSimFailure_data();
    void readSimFailure();
    void readSim_modemUnpluggedMidList();
    void readSim_arrivalNoticeDuringTheList_data();
    void readSim_arrivalNoticeDuringTheList();
    void storedMessages_handledOnceAcrossReadsNoticesAndRestarts();
    void callForward_data();
    void callForward();
    void remoteCommand_data();
    void remoteCommand();
    void remoteCommand_replyFails_data();
    void remoteCommand_replyFails();
    void remoteControl_switchedOnInThePage_data();
    void remoteControl_switchedOnInThePage();
    void remoteCommand_senderNotAllowed_data();
    void remoteCommand_senderNotAllowed();
};

void TestSimRemoteWindow::serviceCentre_data()
{
    QTest::addColumn<QString>("configured");
    // One entry for each input box expected. A refused entry makes the page ask again, so a row
    // with two inputs expects two boxes.
    QTest::addColumn<QStringList>("inputs");
    QTest::addColumn<QStringList>("proposed"); // by each input box
    QTest::addColumn<int>("refusals");         // message boxes 30105 before the last answer
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("restarted");

    const QString old = QStringLiteral("+41794999111");
    const QString next = QStringLiteral("+41794999000");
    QTest::newRow("international number: set on the modem by the restart")
        << "" << QStringList{next} << QStringList{""} << 0 << next << true;
    QTest::newRow("double zero form is taken as it is")
        << old << QStringList{"0041794999000"} << QStringList{old} << 0 << "0041794999000" << true;
    // The refused text is not carried into the next box: both boxes propose the old number. The
    // first input costs one refusal, the second is stored and leads to the restart.
    QTest::newRow("national number refused, asked again with the old one, then taken")
        << old << QStringList{"0794999000", next} << QStringList{old, old} << 1 << next << true;
    // Cancelling does not mean "leave it as it was": the stored number becomes empty. The modem is
    // not touched, however, and goes on with the number it has.
    QTest::newRow("refused, then cancelled: cleared for the next connection")
        << old << QStringList{"41 79 499", Cancel} << QStringList{old, old} << 1 << "" << false;
    QTest::newRow("cancelled while configured: cleared, no restart")
        << old << QStringList{Cancel} << QStringList{old} << 0 << "" << false;
    // Confirming the proposed number counts as no change, so the row expects no save question and
    // no traffic to the modem.
    QTest::newRow("the same number again: no restart")
        << old << QStringList{old} << QStringList{old} << 0 << old << false;
}

void TestSimRemoteWindow::serviceCentre()
{
    QFETCH(QString, configured);
    QFETCH(QStringList, inputs);
    QFETCH(QStringList, proposed);
    QFETCH(int, refusals);
    QFETCH(QString, stored);
    QFETCH(bool, restarted);

    FakeModem fake;
    QVERIFY(startFake(fake));
    // The number has to be in the settings before the window exists, since the connection is made
    // while the window is being constructed; the next line already expects the modem to be ready.
    Window w(fake, [&](Settings &settings) { settings.SmscAddr = configured; });
    QCOMPARE(w.window->session().GetModem()->State(), ModemState::Ready);
    // The network reading that follows the connection is over.
    QTRY_VERIFY(w.window->session().GetNetworkStatus()->reading().known);
    // Taken once the connection has settled, so the rows without a restart can show that the
    // modem's own number stayed the same.
    const QString before = fake.serviceCentre();
    // Those rows also demand that not a single command was sent. Commands of the connection or of
    // the network reading that came after this line would spoil that check, hence the wait above.
    fake.clearCommands();
    w.queueInputs(inputs);
    w.page()->cmdSMSC->click();

    const QList<ScriptedDialogs::Call> boxes = w.inputBoxes();
    // Equal counts show both that each queued input was used and that no further box appeared.
    // They also make the at(i) calls in the loop valid.
    QCOMPARE(boxes.size(), inputs.size());
    for (int i = 0; i < boxes.size(); ++i) {
        QCOMPARE(boxes.at(i).prompt, GetResString(7423));
        QCOMPARE(boxes.at(i).title, GetResString(7422));
        QCOMPARE(boxes.at(i).defaultText, proposed.at(i));
    }
    QList<ScriptedDialogs::Call> messages = w.dialogs.messageBoxes();
    // A change while connected goes through the data-file save button first,
    // which asks about the restart (answered OK).
    if (restarted) {
        QVERIFY(!messages.isEmpty());
        // The restart question is the last box shown. Taking it out leaves only the refusals in
        // the list, which are then counted and compared below.
        const ScriptedDialogs::Call apply = messages.takeLast();
        QCOMPARE(apply.prompt, GetResString(7411) + "\r\n\r\n" + GetResString(7412));
        QCOMPARE(apply.title, GetResString(7410));
    }
    QCOMPARE(messages.size(), refusals);
    for (const ScriptedDialogs::Call &box : messages) {
        QCOMPARE(box.prompt, GetLibResString(105));
        QCOMPARE(box.title, GetResString(7422));
        QCOMPARE(box.style, int(Dialogs::Exclamation));
    }
    // The setting is stored by the time click() returns, so it is compared without waiting; the
    // modem follows later through the restart.
    QCOMPARE(w.context->settings().SmscAddr, stored);
    if (restarted) {
        // The number is awaited before the state. In the other order the state check could still
        // see the old connection's Ready and pass before the restart had done anything.
        QTRY_COMPARE(fake.serviceCentre(), stored);
        QTRY_COMPARE(w.window->session().GetModem()->State(), ModemState::Ready);
    } else {
        QTest::qWait(20); // a wrong restart would start at once
        QCOMPARE(fake.serviceCentre(), before);
        QVERIFY2(fake.commands().isEmpty(), qPrintable(fake.commands().join(" | ")));
        QCOMPARE(w.window->session().GetModem()->State(), ModemState::Ready);
    }
}

void TestSimRemoteWindow::readSim_data()
{
    QTest::addColumn<bool>("autoDelete");
    // The button to press in the question before deleting, or -1 where no question may appear;
    // nothing is queued then.
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("read");
    // How many of the three messages put on the SIM are still there afterwards.
    QTest::addColumn<int>("kept");
    QTest::newRow("deleting, OK: each message handled, the SIM empty")
        << true << int(Dialogs::Ok) << true << 0;
    QTest::newRow("deleting, Cancel: nothing read, all kept") << true << int(Dialogs::Cancel) << false << 3;
    QTest::newRow("keeping: no question, each handled, all kept") << false << -1 << true << 3;
}

void TestSimRemoteWindow::readSim()
{
    QFETCH(bool, autoDelete);
    QFETCH(int, answer);
    QFETCH(bool, read);
    QFETCH(int, kept);

    FakeModem fake;
    QVERIFY(startFake(fake));
    // The messages are on the SIM before the window connects. The check of the empty store further
    // down shows that connecting alone does not take them in.
    fake.addSimMessage(FakeModem::deliverPdu("+41790000001", "Hello"));
    fake.addSimMessage(FakeModem::deliverPdu("+41790000002", "Second"));
    fake.addSimMessage(FakeModem::deliverPdu(Boss, "!help")); // a command kept on the SIM is obeyed too
    Window w(fake, [&](Settings &settings) {
        settings.AutoDelete = autoDelete;
        // A fixed journal file makes it possible to count the messages on disk. Its folder is
        // created first, because the test cannot count on it being there already.
        settings.RxMode = JournalMode::FixedFile;
        QDir().mkpath(settings.RxPath);
        settings.RxFilename = settings.RxPath + "/rx.csv";
    });
    QCOMPARE(w.window->session().GetModem()->State(), ModemState::Ready);
    QVERIFY(w.context->smsCache().Items().isEmpty());
    const QString journal = w.context->settings().RxFilename;
    if (answer >= 0)
        w.dialogs.queueAnswer(answer);
    w.page()->cmdReadMessages->click();

    if (autoDelete) {
        QCOMPARE(w.dialogs.messageBoxes().size(), 1);
        const ScriptedDialogs::Call question = w.dialogs.messageBoxes().first();
        QCOMPARE(question.prompt, GetResString(7421));
        QCOMPARE(question.title, GetResString(7420));
        QCOMPARE(question.style, 33);
    } else {
        QVERIFY(w.dialogs.messageBoxes().isEmpty());
    }
    // Checked for the cancelled row as well: whichever way the reading ends, the exclusive use of
    // the modem has to be given back, or later operations would find it taken.
    QVERIFY(w.window->session().ModemExclusive()->IsFree());
    QCOMPARE(fake.simMessages().size(), kept);
    // After Cancel not even the line that opens a reading may appear, and the store and the
    // modem's outbox stay empty. The rest of the test describes a completed reading.
    if (!read) {
        QVERIFY(!w.lines().contains(GetResString(7130)));
        QVERIFY(w.context->smsCache().Items().isEmpty());
        QVERIFY(fake.submittedPdus().isEmpty());
        return;
    }
    // Each one as if it arrived now: its line, a local reference, the alert,
    // and the remote command answered.
    const QStringList lines = w.linesFrom(GetResString(7130));
    // The run has seven lines: 0 the opening line, 1 to 4 these, 5 the result of sending the
    // reply, 6 the closing line. The command is announced directly after its own received line.
    const QStringList expected{received("+41790000001", "Hello"), received("+41790000002", "Second"),
                               received(Boss, "!help"), GetResString(7120, Boss, "!help")};
    QCOMPARE(lines.mid(1, 4), expected);
    // The line is only searched for this part, since it also holds text that is not fixed here.
    // value(5) gives an empty string if the report is shorter, so the check fails with the report
    // printed instead of running past the end.
    QVERIFY2(lines.value(5).contains(QStringLiteral("sent to <%1>: OK").arg(Boss)),
             qPrintable(lines.join('\n')));
    QCOMPARE(lines.mid(6), QStringList{GetResString(7131)});
    // Local references are given in reading order: the first message gets 10000 and the second
    // 10001.
    QCOMPARE(w.context->smsCache().Item(10000)->Body(), QStringLiteral("Hello"));
    QCOMPARE(w.context->smsCache().Item(10001)->Body(), QStringLiteral("Second"));
    w.context->RxFile().CloseFile();
    const QStringList journalled = readLines(journal);
    QCOMPARE(journalled.size(), 3);
    QVERIFY2(journalled.first().contains("Hello") && journalled.last().contains("!help"),
             qPrintable(journalled.join('\n')));
    // The arrival sound is played for all three messages, the command included; the command sound
    // comes on top of it, once.
    QCOMPARE(w.plays.played.count("sms.wav"), 3);
    QCOMPARE(w.plays.played.count("cmd.wav"), 1);
    QCOMPARE(submittedTexts(fake), QStringList{"!R:help ok\n" + GeneralHelp});
}

void TestSimRemoteWindow::readSimFailure_data()
{
    QTest::addColumn<QStringList>("listAnswer"); // to the first AT+CMGL; empty: the plain one
    QTest::addColumn<bool>("badMessage");        // an undecodable PDU between the two
    QTest::addColumn<QString>("error");          // as reported; empty: the reading completes
    QTest::addColumn<int>("kept");

    // The list fails before anything is handed over, so both messages are still on the SIM after
    // the first click. The test then clicks again and expects none left.
    QTest::newRow("the store answers an error: reported, the next read works")
        << QStringList{"+CMS ERROR: 321"} << false
        << "ERROR=12007: The message memory of the SIM card or phone cannot be used. (AT+CMGL=4: +CMS ERROR: "
           "321)"
        << 2;
    // Only messages that were handled are deleted: of three, the two good ones go and the bad one
    // remains.
    QTest::newRow("a message that cannot be decoded: the others handled, it stays on the SIM")
        << QStringList{} << true << "" << 1;
}

void TestSimRemoteWindow::readSimFailure()
{
    QFETCH(QStringList, listAnswer);
    QFETCH(bool, badMessage);
    QFETCH(QString, error);
    QFETCH(int, kept);

    FakeModem fake;
    QVERIFY(startFake(fake));
    fake.addSimMessage(FakeModem::deliverPdu("+41790000001", "Hello"));
    // Stays -1 in the row without a bad message, where it is not looked at.
    int bad = -1;
    if (badMessage)
        bad = fake.addSimMessage(QStringLiteral("0004")); // the first octet and nothing after
    fake.addSimMessage(FakeModem::deliverPdu("+41790000002", "Second"));
    Window w(fake, [&](Settings &settings) { settings.AutoDelete = true; });
    QCOMPARE(w.window->session().GetModem()->State(), ModemState::Ready);
    // Scripted for one use only, so the second click further down gets the real list from the
    // fake.
    if (!listAnswer.isEmpty())
        fake.scriptOnce("AT\\+CMGL=.*", listAnswer);
    // A default answer is used because the number of boxes differs: the question before deleting,
    // possibly an error box, and the question again at the second click.
    w.dialogs.setDefaultAnswer(Dialogs::Ok);
    w.page()->cmdReadMessages->click();

    QVERIFY(w.window->session().ModemExclusive()->IsFree());
    QCOMPARE(fake.simMessages().size(), kept);
    // The count alone could be right with the wrong message left over; comparing the index shows
    // that it is the undecodable one.
    if (badMessage)
        QCOMPARE(fake.simMessages().keys(), QList<int>{bad});
    QStringList lines = w.linesFrom(GetResString(7130));
    if (!error.isEmpty()) {
        // The error takes the place of the closing line, and the status goes back to READY. No
        // received line may stand between them.
        QCOMPARE(lines, (QStringList{GetResString(7130), modemStatus(error), modemStatus("READY")}));
        // section(": ", 1) drops only the part before the first separator, "ERROR=12007", and
        // keeps the later ones. The box thus shows the message with its "(AT+CMGL=4: +CMS ERROR:
        // 321)" but without the number.
        QCOMPARE(w.boxPrompts(), (QStringList{GetResString(7421), error.section(": ", 1)}));
        QVERIFY(w.context->smsCache().Items().isEmpty());
        // The program goes on: the same button reads them now.
        w.page()->cmdReadMessages->click();
        QCOMPARE(fake.simMessages().size(), 0);
        // The failed run left an opening line of its own in the report, so the last one is taken
        // to look at the second run only.
        lines = w.lines().mid(w.lines().lastIndexOf(GetResString(7130)));
    }
    // Reached by both rows. The message that cannot be decoded leaves no line in the report, so
    // the expected lines are the same as after the repeated reading.
    QCOMPARE(lines, (QStringList{GetResString(7130), received("+41790000001", "Hello"),
                                 received("+41790000002", "Second"), GetResString(7131)}));
    QCOMPARE(w.window->session().GetModem()->State(), ModemState::Ready);
}

void TestSimRemoteWindow::readSim_modemUnpluggedMidList()
{
    FakeModem fake;
    QVERIFY(startFake(fake));
    const QString first = FakeModem::deliverPdu("+41790000001", "Hello");
    fake.addSimMessage(first);
    fake.addSimMessage(FakeModem::deliverPdu("+41790000002", "Second"));
    Window w(fake);
    QCOMPARE(w.window->session().GetModem()->State(), ModemState::Ready);
    // The first message is listed in full and then the connection ends, with no second entry and
    // no final OK. The length in the header counts octets, two hex digits each, without the
    // leading service centre octet: a PDU of 40 digits gives 40 / 2 - 1 = 19.
    fake.scriptOnce("AT\\+CMGL=.*",
                    {QStringLiteral("+CMGL: 1,1,,%1").arg(first.size() / 2 - 1), first, "@hangup"});
    w.page()->cmdReadMessages->click();

    // The driver hands nothing over from a list cut short; nothing is deleted.
    const QStringList lines = w.linesFrom(GetResString(7130));
    QCOMPARE(lines.size(), 3);
    // Only the beginning with the error number and the word "disappeared" near the end are fixed.
    // What stands before that word and an optional detail in brackets are left open.
    QVERIFY2(QRegularExpression("^" + QRegularExpression::escape(modemStatus("ERROR=12105: ")) +
                                ".+ disappeared( \\(.+\\))?\\)$")
                 .match(lines.at(1))
                 .hasMatch(),
             qPrintable(lines.at(1)));
    QCOMPARE(lines.at(2), modemStatus("Disconnected"));
    QCOMPARE(w.dialogs.messageBoxes().size(), 1);
    // The box has to show the same text as the report line without its prefix. Cutting it by the
    // prefix's length avoids repeating wording that is not fixed.
    QCOMPARE(w.dialogs.messageBoxes().first().prompt, lines.at(1).mid(modemStatus("ERROR=12105: ").size()));
    QVERIFY(w.context->smsCache().Items().isEmpty());
    // The first message did arrive whole before the cut, yet it is neither stored nor removed, so
    // a later reading can still get both.
    QCOMPARE(fake.simMessages().size(), 2);
    QVERIFY(w.window->session().ModemExclusive()->IsFree());
    // Unlike an error answered by the modem, a lost connection does not end in Ready.
    QCOMPARE(w.window->session().GetModem()->State(), ModemState::Disconnected);
}

void TestSimRemoteWindow::readSim_arrivalNoticeDuringTheList_data()
{
    QTest::addColumn<bool>("autoDelete");
    QTest::newRow("deleting") << true;
    QTest::newRow("keeping") << false;
}

void TestSimRemoteWindow::readSim_arrivalNoticeDuringTheList()
{
    QFETCH(bool, autoDelete);
    FakeModem fake;
    QVERIFY(startFake(fake));
    Window w(fake, [&](Settings &settings) { settings.AutoDelete = autoDelete; });
    QCOMPARE(w.window->session().GetModem()->State(), ModemState::Ready);
    // Added after the connection, so the click is the first thing that makes the driver list them.
    // The index of the second is needed for the notice about it.
    fake.addSimMessage(FakeModem::deliverPdu("+41790000001", "Hello"));
    const int late = fake.addSimMessage(FakeModem::deliverPdu(Boss, "!help"));
    // Its arrival notice comes while the list that already holds it is written.
    fake.injectDuring("AT\\+CMGL=.*", {QStringLiteral("+CMTI: \"SM\",%1").arg(late)});
    w.dialogs.setDefaultAnswer(Dialogs::Ok);
    w.page()->cmdReadMessages->click();
    QTest::qWait(20); // time for a second hand-over to reach the report

    // Handed over once: one line, one record, one command carried out.
    const QStringList lines = w.linesFrom(GetResString(7130));
    // The same message can reach the program by two ways here, through the list and through the
    // notice. Exactly one received line shows that the second way was recognised as a repeat.
    QCOMPARE(lines.count(received(Boss, "!help")), 1);
    QCOMPARE(lines.count(GetResString(7131)), 1);
    QCOMPARE(w.context->smsCache().Items().size(), 3); // the two read and the reply
    // A command carried out twice would show as a second reply.
    QCOMPARE(submittedTexts(fake).size(), 1);
    QCOMPARE(fake.simMessages().size(), autoDelete ? 0 : 2);

    // A message arriving afterwards, at an index the list had, is handed over.
    fake.deliver(FakeModem::deliverPdu("+41790000003", "After"));
    QTRY_VERIFY(w.lines().contains(received("+41790000003", "After")));
}

// Two windows are run one after the other on the same fake and the same data folder. The inner
// blocks close the first before the second opens, so whatever the second knows about handled
// messages must come from what was saved.
void TestSimRemoteWindow::storedMessages_handledOnceAcrossReadsNoticesAndRestarts()
{
    // Every built-in profile keeps received messages on the SIM; without
    // Auto-delete the modem hands them on again and again. Each is
    // journalled and its command carried out once, and nothing is deleted.
    FakeModem fake;
    QVERIFY(startFake(fake));
    fake.addSimMessage(FakeModem::deliverPdu("+41790000001", "Hello"));
    const int command = fake.addSimMessage(FakeModem::deliverPdu(Boss, "!help"));
    // Declared outside both blocks so that the folder outlives each window; it is removed when the
    // test ends.
    QTemporaryDir root;
    const QString journal = root.filePath("rx.csv");
    const auto prepare = [&](Settings &settings) {
        settings.AutoDelete = false;
        settings.RxMode = JournalMode::FixedFile;
        settings.RxFilename = journal;
    };
    const QString readingDone = GetResString(7131);
    // Announces a stored message again and waits until the driver has really fetched it. Without
    // that, "nothing happened" could simply mean that the notice had not been looked at yet. A
    // failed QTRY_COMPARE leaves only this lambda: the test is marked as failed, but its remaining
    // lines still run.
    const auto notice = [&](int index) {
        const int reads = fake.commandCount(QStringLiteral("AT\\+CMGR=%1").arg(index));
        fake.inject({QStringLiteral("+CMTI: \"SM\",%1").arg(index)});
        QTRY_COMPARE(fake.commandCount(QStringLiteral("AT\\+CMGR=%1").arg(index)), reads + 1);
        QTest::qWait(30); // time for a wrong hand-over to reach the journal
    };
    // The lines for messages recognised from before. They use resource 7132 where a new message
    // would get 7111.
    const QStringList handledAlready{GetResString(7132, "+41790000001", "Hello"),
                                     GetResString(7132, Boss, "!help")};
    // The index of the message that arrives later; kept outside the blocks because the second
    // window needs it too.
    int later = -1;
    {
        Window w(fake, prepare, QStringList{"+4179#######"}, root.path());
        QCOMPARE(w.window->session().GetModem()->State(), ModemState::Ready);
        w.page()->cmdReadMessages->click();
        // The first reading handles both messages in full: two journal lines and one reply, the
        // one to the command. Later steps compare against these numbers.
        QCOMPARE(readLines(journal).size(), 2);
        QCOMPARE(submittedTexts(fake).size(), 1);

        // Read SMS again: listed, marked as handled already, nothing more.
        w.page()->cmdReadMessages->click();
        const QStringList second = w.lines().mid(w.lines().lastIndexOf(GetResString(7130)));
        QCOMPARE(second, (QStringList{GetResString(7130)} + handledAlready + QStringList{readingDone}));

        // The modem announces a kept message again, before and after a restart.
        notice(command);
        // A restart of the modem builds a new connection within the same program run. The notice
        // after it shows that what was handled is not forgotten with the old connection.
        w.window->session().GetConnection()->RestartModem(true);
        QTRY_COMPARE(w.window->session().GetModem()->State(), ModemState::Ready);
        notice(command);
        QCOMPARE(readLines(journal).size(), 2);
        QCOMPARE(submittedTexts(fake).size(), 1);

        // A new one is handed over, once.
        const QList<int> before = fake.simMessages().keys();
        fake.deliver(FakeModem::deliverPdu(Boss, "!help fwd"));
        QTRY_COMPARE(readLines(journal).size(), 3);
        QTRY_COMPARE(submittedTexts(fake).size(), 2);
        // The fake picks the index itself, so it is found by comparing with the indexes taken
        // before the delivery. The new message's own notice is then repeated as well.
        for (int index : fake.simMessages().keys())
            if (!before.contains(index))
                later = index;
        notice(later);
    }
    // The program started again, the same SIM in the modem.
    {
        Window w(fake, prepare, QStringList{"+4179#######"}, root.path());
        QCOMPARE(w.window->session().GetModem()->State(), ModemState::Ready);
        w.page()->cmdReadMessages->click();
        const QStringList lines = w.linesFrom(GetResString(7130));
        // All three messages are known in the new run, including the one that came by a notice and
        // not through a reading.
        QCOMPARE(lines, (QStringList{GetResString(7130)} + handledAlready +
                         QStringList{GetResString(7132, Boss, "!help fwd"), readingDone}));
        notice(later);
        notice(command);
        QVERIFY(!w.lines().contains(received(Boss, "!help")));
        QVERIFY(!w.lines().contains(received(Boss, "!help fwd")));
    }
    // Totals over both windows: three messages journalled once each, two of them commands answered
    // once each, and all three still on the SIM.
    QCOMPARE(readLines(journal).size(), 3);
    QCOMPARE(submittedTexts(fake), (QStringList{"!R:help ok\n" + GeneralHelp, "!R:help ok\n" + FwdHelp}));
    QCOMPARE(fake.simMessages().size(), 3);
}

void TestSimRemoteWindow::callForward_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("pattern"); // one-shot rules for it, in order
    QTest::addColumn<QStringList>("answers");
    // Expected forwardingModes() for the click. The page first asks the network (2) to fill its
    // box, then registers (3) or erases (4), and asks again (2) to confirm. "232" is a full
    // registration, while a lone "2" means that nothing was changed.
    QTest::addColumn<QString>("modes");
    // What the fake itself holds afterwards. Scripted query answers only change what the program
    // is told: in the rows where the network appears to alter or drop the number, the fake did
    // accept the registration and still holds Target.
    QTest::addColumn<QString>("after");
    // Each entry only has to match the beginning of its line, and the same goes for the messages.
    QTest::addColumn<QStringList>("report");
    QTest::addColumn<QStringList>("messages");

    const QString query = QStringLiteral("AT\\+CCFC=0,2");
    const QString other = QStringLiteral("+41790000999");
    QTest::newRow("none: registered") << "" << Target << "" << QStringList{} << "232" << Target
                                      << QStringList{GetResString(7123, Target)} << QStringList{};
    QTest::newRow("active: zero erases") << Target << "0"
                                         << "" << QStringList{} << "242"
                                         << "" << QStringList{GetResString(7124)} << QStringList{};
    QTest::newRow("active: cancelled, nothing changes")
        << Target << Cancel << "" << QStringList{} << "2" << Target << QStringList{} << QStringList{};
    QTest::newRow("active: the same number, nothing changes")
        << Target << Target << "" << QStringList{} << "2" << Target << QStringList{} << QStringList{};
    // The first query sees none; the one after the registration another number.
    QTest::newRow("the network keeps another number: modified, then that number")
        << "" << Target << query << QStringList{forwardingAnswer(""), forwardingAnswer(other)} << "232"
        << Target << QStringList{GetResString(7125), GetResString(7123, other)}
        << QStringList{GetResString(7125)};
    // Both queries are scripted as inactive. The second one contradicts the registration just
    // made, so the warning comes first and then the state the network claims.
    QTest::newRow("the network drops the registration: modified, then disabled")
        << "" << Target << query << QStringList{forwardingAnswer(""), forwardingAnswer("")} << "232" << Target
        << QStringList{GetResString(7125), GetResString(7124)} << QStringList{GetResString(7125)};
    // A refused registration is not followed by a confirming query, hence "23". The report carries
    // the error number, the box only the text.
    QTest::newRow("the network refuses the registration: the component's error")
        << "" << Target << "AT\\+CCFC=0,3,.*" << QStringList{"+CME ERROR: 30"} << "23"
        << "" << QStringList{modemStatus("ERROR=13515: " + NotRegistered), modemStatus("READY")}
        << QStringList{NotRegistered};
    // The only command is the query made for the box; the input is rejected before it could reach
    // the network.
    QTest::newRow("not a phone number: refused, nothing sent")
        << Target << "12ab"
        << "" << QStringList{} << "2" << Target
        << QStringList{modemStatus("ERROR=5: " + GetResString(7227)), modemStatus("READY")}
        << QStringList{GetResString(7227)};
}

void TestSimRemoteWindow::callForward()
{
    QFETCH(QString, before);
    QFETCH(QString, input);
    QFETCH(QString, pattern);
    QFETCH(QStringList, answers);
    QFETCH(QString, modes);
    QFETCH(QString, after);
    QFETCH(QStringList, report);
    QFETCH(QStringList, messages);

    FakeModem fake;
    QVERIFY(startFake(fake));
    fake.setForwardingNumber(before);
    Window w(fake);
    QCOMPARE(w.window->session().GetModem()->State(), ModemState::Ready);
    // Added after the connection, so that no query made while connecting can use up an answer
    // meant for the click.
    scriptForwarding(fake, pattern, answers);
    fake.clearCommands();
    // Lines written by the connection are skipped by position, since a cancelled or unchanged
    // input leaves no line of its own to search for.
    const int first = w.lines().size();
    w.queueInputs({input});
    w.page()->cmdCallForward->click();

    const QList<ScriptedDialogs::Call> boxes = w.inputBoxes();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().title, GetResString(7424));
    // The box names the number in force if there is one, and proposes the same number as its text.
    QCOMPARE(boxes.first().prompt, before.isEmpty() ? GetResString(7425) : GetResString(7426, before));
    QCOMPARE(boxes.first().defaultText, before);
    QCOMPARE(forwardingModes(fake), modes);
    QCOMPARE(fake.forwardingNumber(), after);

    const QStringList lines = w.lines().mid(first);
    QCOMPARE(lines.size(), report.size());
    for (int i = 0; i < lines.size(); ++i)
        QVERIFY2(lines.at(i).startsWith(report.at(i)), qPrintable(lines.join('\n')));
    const QList<ScriptedDialogs::Call> shown = w.dialogs.messageBoxes();
    QCOMPARE(shown.size(), messages.size());
    for (int i = 0; i < shown.size(); ++i) {
        QCOMPARE(shown.at(i).style, int(Dialogs::Exclamation));
        QVERIFY2(shown.at(i).prompt.startsWith(messages.at(i)), qPrintable(shown.at(i).prompt));
        // The title is compared only for the warning about a modified forwarding; for the error
        // boxes just the text and the style are.
        if (messages.at(i) == GetResString(7125))
            QCOMPARE(shown.at(i).title, GetResString(7424));
    }

    // The program goes on: the next click asks again from what the network holds.
    w.dialogs.clearCalls();
    // The one-shot answers are used up by now, so this query gets the fake's real state, and the
    // prompt has to agree with the column "after", even in rows where the first click was told
    // something else.
    w.queueInputs({Cancel});
    w.page()->cmdCallForward->click();
    QCOMPARE(w.inputBoxes().size(), 1);
    QCOMPARE(w.inputBoxes().first().prompt, after.isEmpty() ? GetResString(7425) : GetResString(7426, after));
}

void TestSimRemoteWindow::remoteCommand_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("pattern"); // one-shot rules for it, in order
    QTest::addColumn<QStringList>("answers");
    // Without a box to fill, a remote command does not ask first: switching on gives "32",
    // switching off "42", and the bare query "2".
    QTest::addColumn<QString>("modes");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QStringList>("report"); // after the received line
    QTest::addColumn<QString>("reply");      // empty: none sent
    QTest::addColumn<int>("sounds");

    const QString query = QStringLiteral("AT\\+CCFC=0,2");
    // The line repeats the command just as it was sent, with its upper case and its trailing
    // blank.
    const auto command = [](const QString &text) { return GetResString(7120, Boss, text); };
    const QString enabled =
        QStringLiteral("!R:fwd ok\nVoice calls forwarding has been enabled to phone number ");
    // Ends right before the number, so each row adds its own number and text.
    const QString failed = GetResString(7122) + QStringLiteral(": ERROR=");

    QTest::newRow("fwd on: registered and confirmed")
        << "!fwd on " + Target << ""
        << "" << QStringList{} << "32" << Target
        << QStringList{command("!fwd on " + Target), GetResString(7123, Target)} << enabled + Target << 1;
    // The confirmed number differs from the one sent only by +39 in front and is accepted as the
    // same. Report and reply name the network's form. The 1015 row below shows the contrast, where
    // the digits themselves differ.
    QTest::newRow("fwd on a national number the network confirms with its country code")
        << "!fwd on 3335550000"
        << "" << query << QStringList{forwardingAnswer("+393335550000")} << "32"
        << "3335550000" << QStringList{command("!fwd on 3335550000"), GetResString(7123, "+393335550000")}
        << enabled + "+393335550000" << 1;
    // The option is recognised in mixed case. It suppresses the reply but not the report line or
    // the sound.
    QTest::newRow("fwd on with noreply: registered, no reply")
        << "!fwd on " + Target + " NoReply"
        << ""
        << "" << QStringList{} << "32" << Target
        << QStringList{command("!fwd on " + Target + " NoReply"), GetResString(7123, Target)} << "" << 1;
    QTest::newRow("fwd on: the network alters the number, error 1015")
        << "!fwd on " + Target << "" << query << QStringList{forwardingAnswer("+41790000999")} << "32"
        << Target << QStringList{command("!fwd on " + Target), failed + "1015: " + Modified}
        << "!R:fwd error\nError #1015: " + Modified << 1;
    // noreply holds back only the answer of a command that worked. The number appears in two
    // forms: the report adds the COM base -2147221504 (hexadecimal 80040000) to it, giving
    // -2147221504 + 13515 = -2147207989, while the reply has the plain 13515. The program's own
    // errors, 1015 and 1016, look the same in both places.
    QTest::newRow("fwd on with noreply, the network refuses: the error is answered")
        << "!fwd on " + Target + " noreply"
        << ""
        << "AT\\+CCFC=0,3,.*" << QStringList{"+CME ERROR: 30"} << "3"
        << ""
        << QStringList{command("!fwd on " + Target + " noreply"), failed + "-2147207989: " + NotRegistered}
        << "!R:fwd error\nError #13515: " + NotRegistered << 1;
    QTest::newRow("fwd off: erased") << "!fwd off" << Target << "" << QStringList{} << "42"
                                     << "" << QStringList{command("!fwd off"), GetResString(7124)}
                                     << "!R:fwd ok\nVoice calls forwarding has been disabled" << 1;
    // The fake did erase its number, so "after" is empty; only the scripted answer to the
    // confirming query claims that Target is still active.
    QTest::newRow("fwd off: the network keeps the forwarding, error 1015")
        << "!fwd off" << Target << query << QStringList{forwardingAnswer(Target)} << "42"
        << "" << QStringList{command("!fwd off"), failed + "1015: " + Modified}
        << "!R:fwd error\nError #1015: " + Modified << 1;
    QTest::newRow("fwd ? with a trailing blank: the number in force")
        << "!fwd ? " << Target << "" << QStringList{} << "2" << Target
        << QStringList{command("!fwd ? "), GetResString(7123, Target)} << enabled + Target << 1;
    QTest::newRow("fwd ? noreply while none: disabled, no reply")
        << "!FWD ? noreply"
        << ""
        << "" << QStringList{} << "2"
        << "" << QStringList{command("!FWD ? noreply"), GetResString(7124)} << "" << 1;
    // The forwarding command passes the request on to the help command, and both steps announce
    // it. This is the one row with two sounds, but a single reply is sent.
    QTest::newRow("fwd help: announced and reported twice, answered as help fwd")
        << "!fwd help" << Target << "" << QStringList{} << "" << Target
        << QStringList{command("!fwd help"), command("!fwd help")} << "!R:help ok\n" + FwdHelp << 2;
    QTest::newRow("help") << "!help"
                          << ""
                          << "" << QStringList{} << ""
                          << "" << QStringList{command("!help")} << "!R:help ok\n" + GeneralHelp << 1;
    QTest::newRow("help noreply: nothing sent") << "!help noreply"
                                                << ""
                                                << "" << QStringList{} << ""
                                                << "" << QStringList{command("!help noreply")} << "" << 1;
    // The action is checked before the modem is used, so no forwarding command appears and the
    // number in force stays.
    QTest::newRow("an action that does not exist: error 1016")
        << "!fwd maybe" << Target << "" << QStringList{} << "" << Target
        << QStringList{command("!fwd maybe"), failed + "1016: Invalid action <maybe>"}
        << "!R:fwd error\nError #1016: Invalid action <maybe>" << 1;
    const QString noNumber = QStringLiteral("The phone number is not valid. (call forwarding: no number)");
    // The two forms of the number again: -2147221504 + 14001 = -2147207503 in the report, 14001 in
    // the reply.
    QTest::newRow("fwd on without a number: the component's error, nothing sent to the network")
        << "!fwd on"
        << ""
        << "" << QStringList{} << ""
        << "" << QStringList{command("!fwd on"), failed + "-2147207503: " + noNumber}
        << "!R:fwd error\nError #14001: " + noNumber << 1;
    // The message still gets its received line like any other. What has to be missing is an
    // announcement, a sound and a reply, including an error reply to the sender.
    QTest::newRow("a word that is not a command: no trace")
        << "!status" << Target << "" << QStringList{} << "" << Target << QStringList{} << "" << 0;
    QTest::newRow("a text without the mark: no trace")
        << "fwd off" << Target << "" << QStringList{} << "" << Target << QStringList{} << "" << 0;
}

void TestSimRemoteWindow::remoteCommand()
{
    QFETCH(QString, text);
    QFETCH(QString, before);
    QFETCH(QString, pattern);
    QFETCH(QStringList, answers);
    QFETCH(QString, modes);
    QFETCH(QString, after);
    QFETCH(QStringList, report);
    QFETCH(QString, reply);
    QFETCH(int, sounds);

    FakeModem fake;
    QVERIFY(startFake(fake));
    fake.setForwardingNumber(before);
    Window w(fake);
    QCOMPARE(w.window->session().GetModem()->State(), ModemState::Ready);
    scriptForwarding(fake, pattern, answers);
    fake.clearCommands();
    fake.deliver(FakeModem::deliverPdu(Boss, text));
    // The command is handled inside the handling of its arrival.
    const QString arrival = received(Boss, text);
    // Once this line is there the command and its reply are finished as well, so the checks below
    // compare at once, without waiting.
    QTRY_VERIFY(w.lines().contains(arrival));

    QCOMPARE(forwardingModes(fake), modes);
    QCOMPARE(fake.forwardingNumber(), after);
    QCOMPARE(w.plays.played.count("cmd.wav"), sounds);
    QStringList lines = w.linesFrom(arrival).mid(1);
    const QStringList texts = submittedTexts(fake);
    if (reply.isEmpty()) {
        QVERIFY2(texts.isEmpty(), qPrintable(texts.join('|')));
    } else {
        QCOMPARE(texts.size(), 1);
        QCOMPARE(texts.first(), reply);
        QVERIFY(!lines.isEmpty());
        // The result of sending the reply is the last line. It is taken off here, so that the
        // remaining lines can be compared with the row's report in both cases.
        const QString sent = lines.takeLast();
        QVERIFY2(sent.startsWith("SMS(") && sent.contains(QStringLiteral(") sent to <%1>: OK").arg(Boss)),
                 qPrintable(sent));
    }
    QCOMPARE(lines.size(), report.size());
    for (int i = 0; i < lines.size(); ++i)
        QVERIFY2(lines.at(i).startsWith(report.at(i)), qPrintable(lines.join('\n')));
    // An error in a remote command goes to the report and to the sender; a box would wait for
    // somebody at the screen.
    QVERIFY(w.dialogs.messageBoxes().isEmpty());
    QCOMPARE(w.window->session().GetModem()->State(), ModemState::Ready);
}

void TestSimRemoteWindow::remoteCommand_replyFails_data()
{
    QTest::addColumn<QString>("answer");  // to the reply's PDU
    QTest::addColumn<QString>("failure"); // the send line
    QTest::addColumn<int>("title");       // of the box
    QTest::addColumn<bool>("restarted");
    const QString sending = "Sending SMS to <" + Boss + ">: ";
    // Both answers are +CMS errors, but they are treated differently: this one counts as the
    // network's refusal of one message, the next row's as a fault of the modem itself.
    QTest::newRow("the network refuses the reply: no restart")
        << "+CMS ERROR: 38" << sending + "ERROR=14042: " << 7116 << false;
    // The line quotes the start of the reply on one line: the line break after "!R:fwd ok" is
    // shown as a blank.
    QTest::newRow("the modem fails on the reply: restarted, ready again")
        << "+CMS ERROR: 500" << sending + "MODEM ERROR   (\"!R:fwd ok Voice" << 7117 << true;
}

void TestSimRemoteWindow::remoteCommand_replyFails()
{
    QFETCH(QString, answer);
    QFETCH(QString, failure);
    QFETCH(int, title);
    QFETCH(bool, restarted);

    FakeModem fake;
    QVERIFY(startFake(fake));
    Window w(fake);
    QCOMPARE(w.window->session().GetModem()->State(), ModemState::Ready);
    // Only a line made up of hex digits matches. Ordinary commands begin with AT, and T is not a
    // hex digit, so the rule waits for the PDU.
    fake.scriptOnce("^[0-9A-F]+$", {answer}); // the PDU after the prompt
    fake.clearCommands();
    const QString text = "!fwd on " + Target;
    fake.deliver(FakeModem::deliverPdu(Boss, text));
    const QString arrival = received(Boss, text);
    QTRY_VERIFY(w.lines().contains(arrival));

    // The command was carried out; the failed reply is reported like any send.
    QCOMPARE(fake.forwardingNumber(), Target);
    const QStringList lines = w.linesFrom(arrival);
    QCOMPARE(lines.mid(1, 2), (QStringList{GetResString(7120, Boss, text), GetResString(7123, Target)}));
    QVERIFY2(lines.value(3).startsWith(failure), qPrintable(lines.join('\n')));
    QCOMPARE(w.dialogs.messageBoxes().size(), 1);
    QCOMPARE(w.dialogs.messageBoxes().first().title, GetResString(title));
    // ATZ stands for the modem being set up anew. The count starts after clearCommands(), so the
    // ATZ of the first connection is not in it.
    QTRY_COMPARE(fake.commandCount("ATZ"), restarted ? 1 : 0);
    QTRY_COMPARE(w.window->session().GetModem()->State(), ModemState::Ready);
    // The fake also lists a PDU it answered with an error, so 1 is the failed attempt itself; a
    // repetition after the restart would make it 2.
    QCOMPARE(submittedTexts(fake).size(), 1); // not sent again
}

void TestSimRemoteWindow::remoteControl_switchedOnInThePage_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("obeyed");
    QTest::newRow("no patterns: warned, the command refused") << "" << false;
    // Two patterns separated by a comma in one field. Boss fits only the second, so the row also
    // shows that the whole list is tried.
    QTest::newRow("patterns typed: the command obeyed") << "+39333*,+4179#######" << true;
}

void TestSimRemoteWindow::remoteControl_switchedOnInThePage()
{
    QFETCH(QString, typed);
    QFETCH(bool, obeyed);

    FakeModem fake;
    QVERIFY(startFake(fake));
    fake.setForwardingNumber(Target);
    // Remote control starts switched off and the pattern list is left as the store gives it, which
    // is empty, as the field shows on the next line.
    Window w(
        fake, [](Settings &settings) { settings.SmsCommands = false; }, std::nullopt);
    QCOMPARE(w.page()->txtSmsCommandsOrig->text(), QString());
    // The patterns are typed before the box is ticked, because ticking it decides whether to warn
    // about an empty list. Typing an empty string sends no keys.
    QTest::keyClicks(w.page()->txtSmsCommandsOrig, typed);
    w.page()->chkSmsCommands->click();
    // The warning does not prevent switching on: the setting is true in both rows, and it is the
    // empty list that makes the command fail later.
    QVERIFY(w.context->settings().SmsCommands);
    QCOMPARE(w.boxPrompts().size(), obeyed ? 0 : 1);
    if (!obeyed)
        QCOMPARE(w.dialogs.messageBoxes().first().prompt, GetResString(7407));

    fake.deliver(FakeModem::deliverPdu(Boss, "!fwd ?"));
    const QString arrival = received(Boss, "!fwd ?");
    QTRY_VERIFY(w.lines().contains(arrival));
    // The line after the arrival is the announcement 7120 for an allowed sender and the refusal
    // 7121 for any other, with the same arguments.
    QCOMPARE(w.linesFrom(arrival).value(1), GetResString(obeyed ? 7120 : 7121, Boss, "!fwd ?"));
    QCOMPARE(submittedTexts(fake),
             obeyed
                 ? QStringList{"!R:fwd ok\nVoice calls forwarding has been enabled to phone number " + Target}
                 : QStringList{});
}

void TestSimRemoteWindow::remoteCommand_senderNotAllowed_data()
{
    QTest::addColumn<QString>("sender");
    QTest::addColumn<bool>("defaultList");
    QTest::newRow("outside the patterns") << "+393331234567" << false;
    // +417912345670 has eight digits after +4179 where the pattern has seven places. A pattern has
    // to cover the whole number, not just its beginning.
    QTest::newRow("one digit more than the pattern") << Boss + "0" << false;
    // Boss fits the pattern used elsewhere, so only the empty list can be the reason for the
    // refusal.
    QTest::newRow("the default list refuses everybody") << Boss << true;
}

void TestSimRemoteWindow::remoteCommand_senderNotAllowed()
{
    QFETCH(QString, sender);
    QFETCH(bool, defaultList);

    FakeModem fake;
    QVERIFY(startFake(fake));
    // The empty braces give an empty function, which the window's constructor tests for before
    // calling it.
    Window w(fake, {}, defaultList ? std::nullopt : std::optional<QStringList>(QStringList{"+4179#######"}));
    // A first start's list: nobody may send commands.
    if (defaultList)
        QVERIFY(w.context->settings().SmsCommandsOrig.isEmpty());
    QCOMPARE(w.window->session().GetModem()->State(), ModemState::Ready);
    fake.clearCommands();
    const QString text = "!fwd on " + Target;
    fake.deliver(FakeModem::deliverPdu(sender, text));
    const QString arrival = received(sender, text);
    QTRY_VERIFY(w.lines().contains(arrival));

    // The refusal is the only line after the arrival: no announcement, no result and no line about
    // a reply.
    QCOMPARE(w.linesFrom(arrival).mid(1), QStringList{GetResString(7121, sender, text)});
    QVERIFY(fake.submittedPdus().isEmpty());
    QCOMPARE(fake.commandCount("AT\\+CCFC.*"), 0);
    QCOMPARE(fake.forwardingNumber(), QString());
    // A refused command is still heard, once, unlike a text that is not a command at all.
    QCOMPARE(w.plays.played.count("cmd.wav"), 1);
}

// Provides main() with the application object that the widgets need. The moc output is included
// below because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestSimRemoteWindow)
#include "tst_simremotewindow.moc"
