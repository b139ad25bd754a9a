/*
 * Runs the unattended list send against a fixture with a modem, a lock, a report and a fake
 * session, and checks what it leaves behind: messages sent, exit code, report lines and the
 * request to close. RunCommandLineBatch() has finished the whole run, countdown included, when it
 * returns, so the tests connect their observers before the call and compare straight after it. The
 * remaining tests cover ReportEcho, which passes report lines on to a function, and the rule for
 * when it is wanted.
 */
#include "app/CommandLineBatch.h"
#include "app/ReportEcho.h"

#include "ListSendFixture.h"

#include "messaging/ListSendPage.h"
#include "resources/StringTables.h"
#include "windows/ReportList.h"

#include "foundation/LockedResource.h"
#include "testsupport/ScriptedDialogs.h"

#include <QComboBox>
#include <QTest>

#include <memory>

namespace {

// The unattended run over the list-send fixture, the modem closed until the
// test opens it; the session fake and the batch's signals record what the
// window would do.
struct Fixture : ListSendFixture
{
    // Holds references to members of the base fixture. Members of a derived class are destroyed
    // before its base, so the batch goes before the objects it refers to.
    std::unique_ptr<CommandLineBatch> batch;
    // Stays -1 until exitCodeKnown arrives, so a signal that never came cannot pass for exit code
    // 0.
    int exitCode = -1;
    qint32 sendStateAtClose = -1; // the number of the send state; -1 before the close
    int closes = 0;

    // listText null: no list file at all.
    explicit Fixture(const QString &listText) : ListSendFixture(true, false)
    {
        // An empty but non-null text still writes a file, so a missing list and an empty list are
        // different cases.
        if (!listText.isNull())
            writeList(listText);
        batch = std::make_unique<CommandLineBatch>(*context, modem, lock, page, *list, *report, session);
        QObject::connect(batch.get(), &CommandLineBatch::exitCodeKnown, batch.get(),
                         [this](int code) { exitCode = code; });
        QObject::connect(batch.get(), &CommandLineBatch::closeRequested, batch.get(), [this] {
            ++closes;
            // Taken at the moment of the request, since a look at sendState after the run would
            // not show what the close itself met.
            sendStateAtClose = static_cast<qint32>(sendState);
        });
        // One millisecond a step keeps a ten-step countdown from taking ten seconds in each test.
        batch->setCountdownStepMs(1);
        batch->setCountsDown(true); // as on a screen
    }

    // Counts how often the list page was selected, so that a test can tell once from twice.
    int pageSelected() const { return int(session.pagesSelected.count(MainPage::ListSend)); }
};

} // namespace

class TestCommandLineBatch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { InstallStringTables(QLocale(QLocale::English)); }

    void exitCodes_data();
    void exitCodes();
    void lockHeldElsewhere_stillCountsDownAndExits();
    void countdown_onlyOnAScreen_data();
    void countdown_onlyOnAScreen();
    void reportEcho_writesEveryLineAndEveryReplacement();
    void reportEcho_onlyHeadlessAndUnattended_data();
    void reportEcho_onlyHeadlessAndUnattended();
};

// The rows cover the three exit codes: 0 when all went out, 1 when a number kept failing, 2 when
// nothing could be sent. An empty lastBatchLine means that the shutdown line is the only one in
// the report.
void TestCommandLineBatch::exitCodes_data()
{
    QTest::addColumn<QString>("listText"); // null: no file
    QTest::addColumn<bool>("modemReady");
    QTest::addColumn<int>("expectedExit");
    QTest::addColumn<int>("expectedSends");
    QTest::addColumn<QString>("lastBatchLine");

    QTest::newRow("whole list sent") << "+39333100001;Anna;one\n+39333100002;Bruno;two\n"
                                     << true << 0 << 2 << "Message sending completed (2 messages OK).";
    // Four sends are expected: one to the first number and three tries to the second.
    QTest::newRow("one number keeps failing: three tries, exit 1")
        << "+39333100001;Anna;one\n+000222;Bruno;two\n"
        << true << 1 << 4 << "Message sending completed (0 messages OK and 1 failed).";
    QTest::newRow("list missing") << QString() << true << 2 << 0 << ">>> File not found: <%1>";
    QTest::newRow("line without text: the page's text is not used")
        << "+39333100001;Anna\n"
        << true << 2 << 0 << ">>> Insert message text to be sent to recipients%1";
    QTest::newRow("modem not ready: nothing sent") << "+39333100001;Anna;one\n" << false << 2 << 0 << "";
}

void TestCommandLineBatch::exitCodes()
{
    QFETCH(QString, listText);
    QFETCH(bool, modemReady);
    QFETCH(int, expectedExit);
    QFETCH(int, expectedSends);
    QFETCH(QString, lastBatchLine);

    Fixture f(listText);
    if (modemReady)
        f.openModem();
    // The exit code as the countdown starts: a SIGTERM then ends with it.
    int exitAtCountdown = -1;
    // Only the first countdown line is looked at, since -1 is replaced at once. The exit code must
    // be known by then and not merely at the end of the run.
    QObject::connect(f.report.get(), &ReportList::currentLineChanged, [&](int index, bool) {
        if (exitAtCountdown == -1 && f.report->lineText(index).contains("Application shutdown in"))
            exitAtCountdown = f.exitCode;
    });
    f.batch->RunCommandLineBatch();

    QCOMPARE(exitAtCountdown, expectedExit);
    QCOMPARE(f.exitCode, expectedExit);
    QCOMPARE(f.batch->exitCode(), expectedExit);
    QCOMPARE(f.sentTo.size(), expectedSends);
    QCOMPARE(f.closes, 1);
    QCOMPARE(f.sendStateAtClose, qint32(SendState::Idle)); // so the close asks nothing
    QCOMPARE(f.pageSelected(), 1);
    // The first state recorded must be the batch one, also in the rows where nothing is sent.
    QCOMPARE(f.sendStates.value(0), SendState::CommandLineBatch);
    QCOMPARE(f.page.cmbDestList->currentText(), f.context->CommandLineFile());
    QCOMPARE(f.context->settings().ListFilename, f.context->CommandLineFile());
    QVERIFY(f.dialogs.messageBoxes().isEmpty());
    QVERIFY(f.lock.IsFree());

    // One line counted down and then became the shutdown line.
    const QStringList lines = f.lines();
    QCOMPARE(lines.last(), QString("Application shutdown..."));
    // The countdown rewrites its own line, so one line is left however many steps were shown.
    QCOMPARE(lines.filter("Application shutdown").size(), 1);
    // value() gives an empty string when there is no line before the last, where at() would
    // assert.
    const QString beforeCountdown = lines.value(lines.size() - 2);
    if (lastBatchLine.isEmpty()) {
        QCOMPARE(lines.size(), 1);
    } else if (lastBatchLine.endsWith("%1") && !lastBatchLine.contains('<')) {
        // This text goes on after the recipients with words the row does not fix, so only the part
        // before "%1" is compared. The file-not-found text also holds "%1", but inside angle
        // brackets, and is compared whole with the list file's name put in.
        QVERIFY2(beforeCountdown.startsWith(lastBatchLine.chopped(2)), qPrintable(beforeCountdown));
    } else {
        QCOMPARE(beforeCountdown, lastBatchLine.contains("%1")
                                      ? lastBatchLine.arg(f.context->CommandLineFile())
                                      : lastBatchLine);
    }
}

// Another owner holds the lock, so nothing may be sent and the exit code is 2, but the program
// must still close. The lock has to stay with that owner afterwards; a batch that released it
// would let a second sender in.
void TestCommandLineBatch::lockHeldElsewhere_stillCountsDownAndExits()
{
    Fixture f("+39333100001;Anna;one\n");
    f.openModem();
    QObject other;
    QVERIFY(f.lock.TryTake(&other));
    f.batch->RunCommandLineBatch();
    QVERIFY(f.sentTo.isEmpty());
    QCOMPARE(f.exitCode, 2);
    QCOMPARE(f.closes, 1);
    QCOMPARE(f.lines(), QStringList{"Application shutdown..."});
    QCOMPARE(f.lock.Owner(), &other);
}

// The report may replace a line in place, but an echo cannot take back what it has written, so
// each text appears in the echo as a line of its own.
void TestCommandLineBatch::reportEcho_writesEveryLineAndEveryReplacement()
{
    Fixture f("");
    // A fixed clock makes the time in front of each line predictable.
    f.report->setClock([] { return QTime(9, 5, 7); });
    QStringList echoed;
    ReportEcho echo(*f.report, [&echoed](const QString &line) { echoed << line; });
    f.report->ReportAppend("first");
    f.report->ReportAppend("sending...", -1, true);
    f.report->ReportAppend("sent");
    // Selections are no new lines.
    f.report->setCurrentIndex(0);
    f.report->setCurrentIndex(1);
    // The box leaves a report line with its question and the answer, and that line must reach the
    // echo too.
    f.report->ShowMsgBox("Continue?", 4);
    QCOMPARE(echoed, QStringList({"09:05:07  first", "09:05:07  sending...", "09:05:07  sent",
                                  "09:05:07  >>> Continue? --> Yes"}));
}

// Both conditions are needed: a list file on the command line and a platform without a screen. The
// last two rows each break one of them.
void TestCommandLineBatch::reportEcho_onlyHeadlessAndUnattended_data()
{
    QTest::addColumn<QString>("commandLineFile");
    QTest::addColumn<QString>("platform");
    QTest::addColumn<bool>("expected");

    QTest::newRow("unattended, offscreen") << "list.csv"
                                           << "offscreen" << true;
    QTest::newRow("unattended, minimal") << "list.csv"
                                         << "minimal" << true;
    QTest::newRow("unattended, on a screen") << "list.csv"
                                             << "xcb" << false;
    QTest::newRow("interactive, offscreen") << ""
                                            << "offscreen" << false;
}

void TestCommandLineBatch::reportEcho_onlyHeadlessAndUnattended()
{
    QFETCH(QString, commandLineFile);
    QFETCH(QString, platform);
    QFETCH(bool, expected);
    QCOMPARE(ReportEcho::IsWanted(commandLineFile, platform), expected);
}

void TestCommandLineBatch::countdown_onlyOnAScreen_data()
{
    QTest::addColumn<bool>("screen");
    QTest::addColumn<QStringList>("steps"); // the countdown lines, as each was written
    QStringList ten;
    // Nine plural lines, 10 down to 2, and the singular one make the ten steps.
    for (int n = 10; n >= 2; --n)
        ten << QString("Application shutdown in %1 seconds...").arg(n);
    ten << "Application shutdown in 1 second...";
    QTest::newRow("on a screen: ten steps, the last one singular") << true << ten;
    QTest::newRow("no screen: nobody can stop it, no countdown") << false << QStringList{};
}

void TestCommandLineBatch::countdown_onlyOnAScreen()
{
    QFETCH(bool, screen);
    QFETCH(QStringList, steps);
    Fixture f("+41791234567;Anna;hi\n");
    f.openModem();
    // Overrides the true set by the fixture.
    f.batch->setCountsDown(screen);
    QStringList written;
    QObject::connect(f.report.get(), &ReportList::currentLineChanged, [&](int index, bool) {
        // lineText() starts with the time and two blanks; section() from field 1 on drops the time
        // and keeps the text.
        if (f.report->lineText(index).contains("Application shutdown in"))
            written << f.report->lineText(index).section("  ", 1);
    });
    f.batch->RunCommandLineBatch();
    // Compares the order as well as the texts, so a skipped or repeated step fails. Without a
    // screen the list must be empty, while the shutdown line and the close still come.
    QCOMPARE(written, steps);
    QCOMPARE(f.lines().last(), QString("Application shutdown..."));
    QCOMPARE(f.closes, 1);
    QCOMPARE(f.exitCode, int(CommandLineBatch::ExitAllSent));
}

QTEST_MAIN(TestCommandLineBatch)
#include "tst_commandlinebatch.moc"
