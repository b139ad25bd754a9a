/*
 * Drives the modem connection through starts, failures, retries and disconnects against the
 * simulator, and checks what the user would see. A test makes its own fixture, picks the simulated
 * outcome by port number, calls Connect and then compares report lines, message boxes, page
 * selections and stored settings. Connect returns when the start has succeeded or failed, but the
 * component's state events arrive later through the event loop, so checks that depend on them wait
 * with QTRY_COMPARE.
 */
#include "ConnectionFixture.h"

#include "modemui/ModemConnection.h"
#include "modemui/ModemSettingsPage.h"

#include "records/AppContext.h"
#include "resources/StringTables.h"
#include "telvrax/Modem.h"
#include "windows/ResStrings.h"

#include "foundation/CustomErr_static.h"
#include "foundation/ErrClone.h"
#include "foundation/KestalResource.h"
#include "foundation/LockedResource.h"
#include "testsupport/ScriptedDialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// The connection over a fast simulator; the fakes record what the window
// would show: report lines, message boxes, how often the settings page was
// selected.
struct Fixture : ConnectionFixture
{
    QLabel txLabel;
    QLineEdit txBox;

    // A short name for the fake's own list, not a copy, so lines added later are seen here too.
    QStringList &report = fakeReport.lines;
    QList<std::pair<QString, int>> boxes; // prompt, style

    // The type list gets its texts before LoadConfigPage, which has to find the item of the stored
    // type in it. The label and box are then registered as journal field 0, the one the journal
    // test expects to be named.
    explicit Fixture(const QString &commandLineFile = QString()) : ConnectionFixture(commandLineFile)
    {
        ApplyResStringToControl(page->cmbModemType, 1000, 5);
        page->LoadConfigPage();
        // Answers at once with 1, so no box can block a test, and keeps the prompt and style for
        // comparison.
        fakeReport.onBox = [this](const FakeReport::Box &box) {
            boxes << std::make_pair(box.prompt, box.buttons);
            return 1;
        };
        session.saveSettings = [this] { context->settings().Save(); };
        txLabel.setText(QStringLiteral("to &file:"));
        connection->setJournalField(0, {&txLabel, &txBox});
    }

    // The cast gives QCOMPARE two operands of the same type, which it requires.
    int configPageSelected() const { return int(session.pagesSelected.count(MainPage::Settings)); }

    QString logText() const
    {
        // Opened without the Text flag, so the "\r\n" line ends that one test looks for are kept.
        // A log that cannot be opened gives an empty string, and the comparison on its text then
        // fails.
        QFile file(context->log().Filename());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
};

} // namespace

class TestModemConnection : public QObject
{
    Q_OBJECT

private slots:
    // The expected texts are English, so the tables must be in place before the first fixture
    // builds its page.
    void initTestCase() { InstallStringTables(QLocale(QLocale::English)); }

    void connectAndDisconnect_followTheStateInButtonLabelAndReport();
    void sameStateTwice_changesButtonButWritesNoStatusLine();
    void cmdConnect_doesNothingWhileTheLockIsHeld();

    void failedStart_data();
    void failedStart();

    void unattendedRetries_data();
    void unattendedRetries();

    void simCountersFailingAfterOpen_isIgnored();
    void fullSim_warnsInReportAndBox();
    void journalThatCannotOpen_namesItsFieldAndKeepsTheConnection();

    void logLines_describeTheConfiguration();
    void plainCaption_data();
    void plainCaption();
};

// Follows one whole session. The texts during the start can be seen only from inside Connect, so a
// timer captures them, while the later ones are read once the events have arrived.
void TestModemConnection::connectAndDisconnect_followTheStateInButtonLabelAndReport()
{
    Fixture f;
    f.useSimulatorPort(1);
    QString captionDuringStart; // the component's own events come only after the start
    QString statusDuringStart;
    // A timer of 0 ms fires as soon as the event loop runs, which happens while Connect is still
    // waiting for the modem. Were the loop not run there, both strings would stay empty and the
    // comparisons below would fail.
    QTimer::singleShot(0, [&] {
        captionDuringStart = f.page->cmdConnect->text();
        statusDuringStart = f.page->lblModemStatus->text();
    });
    f.connection->Connect(false);
    QCOMPARE(captionDuringStart, QStringLiteral("&Connecting..."));
    QCOMPARE(statusDuringStart, QStringLiteral("Modem status: STARTUP..."));
    QCOMPARE(f.modem.State(), ModemState::Ready);
    QVERIFY(f.context->settings().LastRunOk);
    QCOMPARE(f.report.mid(0, 5),
             QStringList({"Startup services:", "  - Message sending on display only",
                          "  - Message receiving on display only", "  - Incoming calls on display only",
                          "Modem status: STARTUP..."}));
    // The modem is already ready at this point, but the connection learns of it from an event that
    // is still to be delivered.
    QTRY_COMPARE(f.connection->LastState(), ModemState::Ready);
    QCOMPARE(f.page->cmdConnect->text(), QStringLiteral("Dis&connect"));
    QVERIFY(f.page->lblModemStatus->text().startsWith("Modem status: READY (Telvrax GSM Simulator"));
    QVERIFY(f.report.last().startsWith("Modem status: READY (Telvrax GSM Simulator - "));
    // The start's own line, then the held "connecting" event and the "ready"
    // one make one line between them.
    QTest::qWait(20);
    // The two lines are STARTUP and READY. The wait just before gives a surplus line time to show
    // up.
    QCOMPARE(f.report.filter(QRegularExpression("^Modem status: ")).size(), 2);
    QVERIFY(f.boxes.isEmpty());

    f.connection->Disconnect();
    QTRY_COMPARE(f.connection->LastState(), ModemState::Disconnected);
    QCOMPARE(f.report.last(), QStringLiteral("Modem status: Disconnected"));
    QCOMPARE(f.page->cmdConnect->text(), QStringLiteral("&Connect..."));
    // A lower bound, so additional refreshes do not break the test.
    QVERIFY(f.session.refreshes >= 3);
}

// Repeats the ready state's number, 2, by hand. The caption is altered first, so finding
// "Dis&connect" again proves that the button was rewritten although no line was added.
void TestModemConnection::sameStateTwice_changesButtonButWritesNoStatusLine()
{
    Fixture f;
    f.useSimulatorPort(1);
    f.connection->Connect(false);
    QTRY_COMPARE(f.connection->LastState(), ModemState::Ready);
    const int lines = f.report.size();
    f.page->cmdConnect->setText("changed");
    f.connection->Modem_NewStatus(2);
    QCOMPARE(f.report.size(), lines);
    QCOMPARE(f.page->cmdConnect->text(), QStringLiteral("Dis&connect"));
}

// The same button connects and disconnects, and both need the lock. With another owner the click
// changes nothing; after Take(nullptr) has freed it, the first click connects and the second
// disconnects.
void TestModemConnection::cmdConnect_doesNothingWhileTheLockIsHeld()
{
    Fixture f;
    f.useSimulatorPort(1);
    QObject otherOwner;
    f.lock.Take(&otherOwner);
    f.connection->cmdConnect_Click();
    QCOMPARE(f.modem.State(), ModemState::Disconnected);
    QVERIFY(f.report.isEmpty());

    f.lock.Take(nullptr);
    f.connection->cmdConnect_Click();
    QCOMPARE(f.modem.State(), ModemState::Ready);
    // The click must give the lock back, or the next one would do nothing.
    QVERIFY(f.lock.IsFree());
    f.connection->cmdConnect_Click();
    QCOMPARE(f.modem.State(), ModemState::Disconnected);
}

// The rows differ in how far the start gets: manufacturerLine is true where the modem was
// identified before the failure.
void TestModemConnection::failedStart_data()
{
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("descriptionStart"); // "" = the component's own description
    QTest::addColumn<bool>("manufacturerLine");

    QTest::newRow("held by another program: own text in English") << 12104 << QString() << false;
    QTest::newRow("no answer: own text in English") << 12002 << QString() << false;
    QTest::newRow("poor signal: replaced, after identification")
        << 12003 << QStringLiteral("GSM signal is poor.") << true;
    QTest::newRow("SIM not ready: not replaced") << 13256 << QString() << true;
}

void TestModemConnection::failedStart()
{
    QFETCH(int, port);
    QFETCH(QString, descriptionStart);
    QFETCH(bool, manufacturerLine);

    Fixture f;
    // Stored as true first, so the false checked below can come only from the failed start.
    f.context->settings().SaveLastRunOk(true);
    f.useSimulatorPort(port);
    f.connection->Connect(false);

    QCOMPARE(f.modem.State(), ModemState::Disconnected);
    QVERIFY(!f.context->settings().LastRunOk);
    QCOMPARE(f.configPageSelected(), 1);
    // The simulated port number is also the number of the error it raises, once the custom error
    // offset is taken out.
    QCOMPARE(CustomErrorOffset(f.lastError.Number()), port);

    // The "Disconnected" line comes last, so the error line is the one before it.
    const QString errorLine = f.report.at(f.report.size() - 2);
    QVERIFY2(errorLine.startsWith(QStringLiteral("Modem status: ERROR=%1: ").arg(port)),
             qPrintable(errorLine));
    QCOMPARE(f.report.last(), QStringLiteral("Modem status: Disconnected"));
    QCOMPARE(f.boxes.size(), 1);
    QCOMPARE(f.boxes.first().second, 48);
    // Cutting off the prefix leaves the bare description, which must also be the whole text of the
    // box. For port 12003 the prefix is "Modem status: ERROR=12003: " and the rest starts with
    // "GSM signal is poor.".
    const QString description = errorLine.mid(QStringLiteral("Modem status: ERROR=%1: ").arg(port).size());
    QCOMPARE(f.boxes.first().first, description);
    if (descriptionStart.isEmpty())
        QCOMPARE(description, f.lastError.Description());
    else
        QVERIFY2(description.startsWith(descriptionStart), qPrintable(description));
    QCOMPARE(f.report.filter(QRegularExpression("^Modem Telvrax ")).size(), manufacturerLine ? 1 : 0);
    QVERIFY(f.report.filter("Retrying").isEmpty());
}

// A command-line file makes the run unattended. Retries then depend on the error: 12002, 12105 and
// 13515 are tried again, 12003 is not, and without a file 12002 is not either.
void TestModemConnection::unattendedRetries_data()
{
    QTest::addColumn<QString>("commandLineFile");
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("retries");

    QTest::newRow("unattended, no answer: two retries") << "list.csv" << 12002 << 2;
    QTest::newRow("unattended, port error 12105: two retries") << "list.csv" << 12105 << 2;
    QTest::newRow("unattended, not registered: two retries") << "list.csv" << 13515 << 2;
    QTest::newRow("unattended, poor signal: no retry") << "list.csv" << 12003 << 0;
    QTest::newRow("interactive, no answer: no retry") << "" << 12002 << 0;
}

void TestModemConnection::unattendedRetries()
{
    QFETCH(QString, commandLineFile);
    QFETCH(int, port);
    QFETCH(int, retries);

    Fixture f(commandLineFile);
    f.useSimulatorPort(port);
    f.connection->Connect(false);

    // With retries at 2 there are three attempts: two "Retrying" lines, three "Startup services:"
    // lines and three boxes. The settings page is still selected only once, whatever the number of
    // attempts.
    QCOMPARE(f.report.count("Retrying modem initialization..."), retries);
    // The start-up services are written again for every attempt.
    QCOMPARE(f.report.count("Startup services:"), retries + 1);
    QCOMPARE(f.boxes.size(), retries + 1);
    QCOMPARE(f.configPageSelected(), 1);
    QVERIFY(!f.context->settings().LastRunOk);
}

// The error of port 12006 comes after the modem has opened. It must leave no trace: no box, no
// error line, an empty last error and a run stored as good.
void TestModemConnection::simCountersFailingAfterOpen_isIgnored()
{
    Fixture f;
    f.useSimulatorPort(12006);
    f.connection->Connect(true);
    QCOMPARE(f.modem.State(), ModemState::Ready);
    QVERIFY(f.context->settings().LastRunOk);
    QVERIFY(f.lastError.isEmpty());
    QVERIFY(f.boxes.isEmpty());
    QCOMPARE(f.configPageSelected(), 0);
    QVERIFY(f.report.filter("ERROR=").isEmpty());
}

void TestModemConnection::fullSim_warnsInReportAndBox()
{
    Fixture f;
    // Replaces the fixture's configuration as a whole, so the short delay has to be given again.
    SimulatorConfig config = SimulatorConfig::withDelays(1);
    config.simCapacity = 3; // the simulator starts with three stored messages
    f.modem.setSimulatorConfig(config);
    f.useSimulatorPort(1);
    f.connection->Connect(true);
    const QString text = GetResString(7192);
    QVERIFY(f.report.contains("WARNING:   " + text));
    QCOMPARE(f.boxes, (QList<std::pair<QString, int>>{{text, 64}}));
    QCOMPARE(f.modem.State(), ModemState::Ready);
}

// Only the Tx path lies in a folder that does not exist. The Rx file could be opened, so finding
// it closed shows that opening stopped at the first failure.
void TestModemConnection::journalThatCannotOpen_namesItsFieldAndKeepsTheConnection()
{
    Fixture f;
    f.useSimulatorPort(1);
    Settings &settings = f.context->settings();
    settings.TxMode = JournalMode::FixedFile;
    settings.TxFilename = f.dir.filePath("missing-folder/tx.csv");
    settings.RxMode = JournalMode::FixedFile;
    settings.RxFilename = f.dir.filePath("rx.csv");
    // Only a visible widget can take the focus checked below.
    f.txBox.show();
    f.connection->Connect(true);

    QCOMPARE(f.modem.State(), ModemState::Ready);
    QVERIFY(settings.LastRunOk);
    // The label "to &file:" appears in the box without its access key, as PlainCaption makes it.
    QCOMPARE(f.boxes, (QList<std::pair<QString, int>>{{"Insert a valid filename into \"to file:\".", 48}}));
    QCOMPARE(f.configPageSelected(), 1);
    // Platforms that activate no window during a test leave no widget with the focus, and that is
    // accepted too.
    QVERIFY(f.txBox.hasFocus() || !QApplication::focusWidget());
    // Journals after the failing one stay closed.
    QVERIFY(!f.context->RxFile().IsOpen());

    f.connection->Disconnect();
    QCOMPARE(f.modem.State(), ModemState::Disconnected);
}

void TestModemConnection::logLines_describeTheConfiguration()
{
    Fixture f;
    // No setting is changed before this, so the first log lines show the defaults.
    f.connection->Connect(false);
    f.connection->Disconnect();
    const QString log = f.logText();
    QVERIFY2(log.contains("Modem settings: ModemType=-1(No modem (use simulator)), Port=1, Log=True, Smsc=, "
                          "Notify=SR+MO, AskStatusReport=False"),
             qPrintable(log));
    QVERIFY(
        log.contains("File settings: CsvSeparator=\";\", TxMode=Display, RxMode=Display, IcMode=Display"));

    f.context->settings().CsvSeparator = QLatin1Char('\t');
    f.context->settings().TxMode = JournalMode::Ignore;
    f.context->settings().RxMode = JournalMode::FixedFile;
    f.context->settings().IcMode = static_cast<JournalMode>(7); // a stored number outside the list
    // Called directly, without a connection, to add a second line for the changed settings.
    f.connection->LogFileSettings();
    // The tab is written as it is, and the mode 7 gives an empty name: the line end follows
    // "IcMode=" at once.
    QVERIFY(f.logText().contains(
        "File settings: CsvSeparator=\"\t\", TxMode=Ignore, RxMode=Fixed file, IcMode=\r\n"));
}

void TestModemConnection::plainCaption_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("plain");
    // The colon stays; only the ampersand goes.
    QTest::newRow("access key") << "to &file:"
                                << "to file:";
    QTest::newRow("ellipsis") << "Save to &file..."
                              << "Save to file";
    QTest::newRow("two dots stay") << "a..b"
                                   << "a..b";
}

void TestModemConnection::plainCaption()
{
    QFETCH(QString, caption);
    QFETCH(QString, plain);
    QCOMPARE(PlainCaption(caption), plain);
}

// The test class is defined in a .cpp, so its moc output has to be included after the class, as
// the last line does.
QTEST_MAIN(TestModemConnection)
#include "tst_modemconnection.moc"
