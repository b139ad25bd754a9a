/*
 * Runs the session object against the simulated modem with no main window, so that what a window
 * would be told arrives as signals the tests spy on. The fixture builds the pages, hands them and
 * a fake report to the session, and takes out the waits. A test then connects, drives a page or
 * the command line batch, and reads the outcome from the report lines, the signals and the
 * session's state. The simulator's answers may come after the call that caused them, so those
 * checks poll.
 */
#include "app/CommandLineBatch.h"
#include "app/DataFilesFrame.h"
#include "app/MainSession.h"

#include "messaging/ListSendPage.h"
#include "messaging/ListSender.h"
#include "messaging/SingleSendPage.h"
#include "modemui/ModemConnection.h"
#include "modemui/ModemSettingsPage.h"
#include "records/AppContext.h"
#include "resources/StringTables.h"
#include "telvrax/Modem.h"
#include "telvrax/ModemSimulator.h"

#include "foundation/CustomErr_static.h"
#include "foundation/LockedResource.h"
#include "testsupport/ContextFixture.h"
#include "testsupport/FakeReport.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// The session of a running program without any main window: its own pages
// (never shown), a fake report, the simulator without delays, the program's
// objects in a temporary folder. What the window would do is what the
// session's signals ask for.
struct Fixture : ContextFixture
{
    FakeReport report;
    ListSendPage listPage;
    SingleSendPage singlePage;
    std::unique_ptr<ModemSettingsPage> modemPage;
    DataFilesFrame *files = nullptr; // owned by modemPage
    // Declared last so that it is destroyed first, while the pages and the report handed to Load
    // still exist.
    std::unique_ptr<MainSession> session;

    explicit Fixture(const QString &commandLineFile = QString()) : ContextFixture(commandLineFile)
    {
        Settings &settings = context->settings();
        settings.IntlPrefix = QStringLiteral("+39");
        for (const QString &folder : {settings.TxPath, settings.RxPath})
            QDir().mkpath(folder);

        modemPage = std::make_unique<ModemSettingsPage>(*context);
        files = new DataFilesFrame;
        modemPage->addDataFilesFrame(files);
        session = std::make_unique<MainSession>(*context);
        session->CreateModem();
        // The delays are set before Load and before any connection, so no operation runs at the
        // simulator's normal pace.
        session->GetModem()->setSimulatorConfig(SimulatorConfig::withDelays(0));
        session->Load(report, {listPage, singlePage, *modemPage, *files});
        // Zero pauses and a countdown step of 1 ms keep the tests from waiting in real time.
        session->GetConnection()->setRestartPauseMs(0);
        session->GetConnection()->setRetryWaitMs(0);
        session->GetListSender()->setPauseMs(0);
        session->GetCommandLineBatch()->setCountdownStepMs(1);
        session->SetInitialising(false);
    }
    // Runs before any member is destroyed, so the modem closes while the report and the pages can
    // still take what closing causes.
    ~Fixture() override { session->CloseModem(); }

    // A failed comparison in here leaves only this helper: the test counts as failed, but its next
    // line still runs.
    void connect()
    {
        session->GetConnection()->Connect(true);
        QCOMPARE(session->GetModemState(), ModemState::Ready);
    }
    bool reportHas(const QString &part) const { return !report.lines.filter(part).isEmpty(); }
    QString reportText() const { return report.lines.join('\n'); }
};

} // namespace

class TestMainSession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { InstallStringTables(QLocale(QLocale::English)); }

    void singleSend_goesOutAndItsAnswerComesBackAsReceived();
    void failedStart_asksForTheSettingsPage();
    void unattendedList_saysItsExitCodeAndAsksForTheClose_data();
    void unattendedList_saysItsExitCodeAndAsksForTheClose();
    void storedMessages_reachTheReceivedHandling();
};

void TestMainSession::singleSend_goesOutAndItsAnswerComesBackAsReceived()
{
    Fixture f;
    f.connect();
    // Set up after connecting, so that signals from the connection itself are not counted.
    QSignalSpy controls(f.session.get(), &MainSession::ControlsChanged);
    // The send state while the message goes out, seen from its report lines.
    QList<SendState> statesDuringSend;
    // Runs inside each report append. Lines that start with "R:" belong to the simulator's answer
    // and not to the send, so their state is not recorded.
    f.report.onAppend = [&](const FakeReport::Append &line) {
        if (line.text.contains(QLatin1String("+393331234567")) && !line.text.startsWith(QLatin1String("R:")))
            statesDuringSend << f.session->GetSendState();
    };

    f.singlePage.cmbDest->setEditText(QStringLiteral("+393331234567"));
    f.singlePage.txtBody->setPlainText(QStringLiteral("hello session"));
    // Calls the button's handler directly. The checks that follow do not poll, so the send has to
    // be complete when it returns.
    f.singlePage.cmdSend_Click();

    QVERIFY(!statesDuringSend.isEmpty());
    for (SendState state : std::as_const(statesDuringSend))
        QCOMPARE(state, SendState::SingleSend);
    // The hook writes to a list local to this test, so it comes off before the polling below lets
    // further lines in.
    f.report.onAppend = {};
    QCOMPARE(f.session->GetSendState(), SendState::Idle);
    QVERIFY(f.session->ModemExclusive()->IsFree());
    QVERIFY2(f.reportHas(QStringLiteral("sent to <+393331234567>")), qPrintable(f.reportText()));
    // The simulator answers a delivered message with "R:" + its text: the
    // received handling, wired by the session, reports it and journals it.
    QTRY_VERIFY2(f.reportHas(QStringLiteral("R:hello session")), qPrintable(f.reportText()));
    QVERIFY(!controls.isEmpty()); // the lock taken and freed: the window's controls follow
    QVERIFY(f.report.boxes.isEmpty());
}

void TestMainSession::failedStart_asksForTheSettingsPage()
{
    Fixture f;
    Settings &settings = f.context->settings();
    settings.ModemType = -1;
    settings.CommPort = 12002; // the simulator's port that never answers
    QSignalSpy pages(f.session.get(), &MainSession::PageRequested);
    f.session->GetConnection()->Connect(false);

    QCOMPARE(f.session->GetModemState(), ModemState::Disconnected);
    // One page request and one box: a failed start must not repeat either.
    QCOMPARE(pages.count(), 1);
    QCOMPARE(pages.first().first().value<MainPage>(), MainPage::Settings);
    QCOMPARE(f.report.boxes.size(), 1);
    // This 12002 is an offset within the program's custom error numbers; it only happens to equal
    // the port number set above.
    QCOMPARE(CustomErrorOffset(f.session->LastError().Number()), 12002);
}

void TestMainSession::unattendedList_saysItsExitCodeAndAsksForTheClose_data()
{
    QTest::addColumn<QString>("listText");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("whole list sent") << "+39333100001;Anna;one\n+39333100002;Bruno;two\n" << 0;
    // The line stops after the name, and the test puts no text on the list page either, so there
    // is nothing to send.
    QTest::newRow("a line without a text: nothing sent") << "+39333100001;Anna\n" << 2;
}

void TestMainSession::unattendedList_saysItsExitCodeAndAsksForTheClose()
{
    QFETCH(QString, listText);
    QFETCH(int, exitCode);
    QTemporaryDir listDir;
    const QString list = listDir.filePath(QStringLiteral("list.csv"));
    QFile file(list);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(listText.toUtf8());
    // Closed before the fixture gets the path, so the whole text is on disk when the batch reads
    // it.
    file.close();

    Fixture f(list);
    f.connect();
    QSignalSpy exits(f.session.get(), &MainSession::ExitCodeKnown);
    QSignalSpy closes(f.session.get(), &MainSession::CloseRequested);
    QSignalSpy pages(f.session.get(), &MainSession::PageRequested);
    // Returns only when the list, the countdown and the request to close are through, since the
    // counts below are compared without polling.
    f.session->GetCommandLineBatch()->RunCommandLineBatch();

    QCOMPARE(exits.count(), 1);
    QCOMPARE(exits.first().first().toInt(), exitCode);
    QCOMPARE(closes.count(), 1);
    QCOMPARE(pages.count(), 1);
    QCOMPARE(pages.first().first().value<MainPage>(), MainPage::ListSend);
    QCOMPARE(f.session->GetSendState(), SendState::Idle); // the close asks nothing
    QVERIFY2(f.reportHas(QStringLiteral("Application shutdown...")), qPrintable(f.reportText()));
    QVERIFY(f.report.boxes.isEmpty()); // every question answered in the report
}

void TestMainSession::storedMessages_reachTheReceivedHandling()
{
    Fixture f;
    f.connect();
    f.modemPage->cmdReadMessages->click();
    // The SIM operations hand each stored message to the received handling
    // through the session, as if it arrived now.
    QTRY_VERIFY2(f.reportHas(QStringLiteral("Welcome to the Telvrax modem simulator")),
                 qPrintable(f.reportText()));
    // Reading the SIM must not leave the modem reserved after its messages have been reported.
    QVERIFY(f.session->ModemExclusive()->IsFree());
}

QTEST_MAIN(TestMainSession)
#include "tst_mainsession.moc"
