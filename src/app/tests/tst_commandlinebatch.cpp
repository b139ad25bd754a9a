#include "app/CommandLineBatch.h"
#include "app/ReportEcho.h"

#include "messaging/ListSendPage.h"
#include "messaging/ListSender.h"
#include "messaging/SmsSender.h"
#include "records/AppContext.h"
#include "resources/StringTables.h"
#include "telvrax/Modem.h"
#include "telvrax/SimulatorConfig.h"
#include "windows/ReportList.h"

#include "foundation/Counter.h"
#include "foundation/ErrClone.h"
#include "foundation/LockedResource.h"
#include "foundation/ScriptedDialogs.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// The unattended run over the simulator with zero delays and the real send
// core and list send; the host records what the window would do.
struct Fixture
{
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    std::unique_ptr<AppContext> context;
    Modem modem;
    LockedResource lock;
    ErrClone lastError;
    Counter failedRefs;
    std::unique_ptr<ReportList> report;
    ListSendPage page;
    std::unique_ptr<SmsSender> sender;
    std::unique_ptr<ListSender> list;
    std::unique_ptr<CommandLineBatch> batch;

    qint32 sendState = 0;
    QList<qint32> sendStates;
    int pageSelected = 0;
    int exitCode = -1;
    qint32 sendStateAtClose = -1;
    int closes = 0;
    int sends = 0;

    explicit Fixture(const QString &listText)
    {
        context = std::make_unique<AppContext>(
            AppContext::Folders{dir.filePath("bin"), dir.filePath("config"), dir.filePath("user")});
        context->setDialogs(&dialogs);
        context->setCommandLineFile(dir.filePath("list.csv"));
        if (!listText.isNull()) {
            QFile file(dir.filePath("list.csv"));
            if (file.open(QIODevice::WriteOnly))
                file.write(listText.toUtf8());
        }
        context->settings().Load();
        QDir().mkpath(context->settings().LogPath);
        context->log().OpenLog(context->settings().LogPath);
        failedRefs.Init(1000, 9999, 1, Counter::StartAtMinimum, false);
        modem.setSimulatorConfig(SimulatorConfig::withDelays(0));

        report = std::make_unique<ReportList>(context->log(), dialogs, context->smsCache(),
                                              [this] { return !context->CommandLineFile().isEmpty(); });
        sender = std::make_unique<SmsSender>(*context, modem, *report, lastError, failedRefs);
        ListSender::Host host;
        host.SendState = [this] { return sendState; };
        host.SetSendState = [this](qint32 state) {
            sendState = state;
            sendStates << state;
        };
        host.SendSms = [this](const SMSStructPtr &record, bool modemBox, bool sendBox) {
            ++sends;
            return sender->SendSms(record, modemBox, sendBox);
        };
        host.RestartModem = [this](bool) {
            modem.Close();
            modem.Open(-1, 1, QString(), 0, 60, 0);
        };
        host.LoadPhonebookSource = [](qint32, bool) {};
        list = std::make_unique<ListSender>(*context, page, lock, *report, lastError, host);
        list->setPauseMs(0);

        CommandLineBatch::Host batchHost;
        batchHost.SelectListPage = [this] { ++pageSelected; };
        batchHost.SetSendState = host.SetSendState;
        batchHost.SetExitCode = [this](int code) { exitCode = code; };
        batchHost.CloseMainWindow = [this] {
            ++closes;
            sendStateAtClose = sendState;
        };
        batch = std::make_unique<CommandLineBatch>(*context, modem, lock, page, *list, *report, batchHost);
        batch->setCountdownStepMs(1);
    }

    QStringList lines() const
    {
        QStringList result;
        for (int i = 0; i < report->lineCount(); ++i)
            result << report->lineText(i).mid(10);
        return result;
    }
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
    void reportEcho_writesEveryLineAndEveryReplacement();
    void reportEcho_onlyHeadlessAndUnattended_data();
    void reportEcho_onlyHeadlessAndUnattended();
};

void TestCommandLineBatch::exitCodes_data()
{
    QTest::addColumn<QString>("listText"); // null: no file
    QTest::addColumn<bool>("modemReady");
    QTest::addColumn<int>("expectedExit");
    QTest::addColumn<int>("expectedSends");
    QTest::addColumn<QString>("lastBatchLine");

    QTest::newRow("whole list sent") << "+39333100001;Anna;one\n+39333100002;Bruno;two\n"
                                     << true << 0 << 2 << "Message sending completed (2 messages OK).";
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
        f.modem.Open(-1, 1, QString(), 0, 60, 0);
    f.batch->RunCommandLineBatch();

    QCOMPARE(f.exitCode, expectedExit);
    QCOMPARE(f.batch->exitCode(), expectedExit);
    QCOMPARE(f.sends, expectedSends);
    QCOMPARE(f.closes, 1);
    QCOMPARE(f.sendStateAtClose, 0); // so the close asks nothing
    QCOMPARE(f.pageSelected, 1);
    QCOMPARE(f.sendStates.value(0), 3);
    QCOMPARE(f.page.cmbDestList->currentText(), f.context->CommandLineFile());
    QCOMPARE(f.context->settings().ListFilename, f.context->CommandLineFile());
    QVERIFY(f.dialogs.messageBoxes().isEmpty());
    QVERIFY(f.lock.IsFree());

    // One line counted down and then became the shutdown line.
    const QStringList lines = f.lines();
    QCOMPARE(lines.last(), QString("Application shutdown..."));
    QCOMPARE(lines.filter("Application shutdown").size(), 1);
    const QString beforeCountdown = lines.value(lines.size() - 2);
    if (lastBatchLine.isEmpty()) {
        QCOMPARE(lines.size(), 1);
    } else if (lastBatchLine.endsWith("%1") && !lastBatchLine.contains('<')) {
        QVERIFY2(beforeCountdown.startsWith(lastBatchLine.chopped(2)), qPrintable(beforeCountdown));
    } else {
        QCOMPARE(beforeCountdown, lastBatchLine.contains("%1")
                                      ? lastBatchLine.arg(f.context->CommandLineFile())
                                      : lastBatchLine);
    }
}

void TestCommandLineBatch::lockHeldElsewhere_stillCountsDownAndExits()
{
    Fixture f("+39333100001;Anna;one\n");
    f.modem.Open(-1, 1, QString(), 0, 60, 0);
    QObject other;
    QVERIFY(f.lock.TryTake(&other));
    f.batch->RunCommandLineBatch();
    QCOMPARE(f.sends, 0);
    QCOMPARE(f.exitCode, 2);
    QCOMPARE(f.closes, 1);
    QCOMPARE(f.lines(), QStringList{"Application shutdown..."});
    QCOMPARE(f.lock.Owner(), &other);
}

void TestCommandLineBatch::reportEcho_writesEveryLineAndEveryReplacement()
{
    Fixture f("");
    f.report->setClock([] { return QTime(9, 5, 7); });
    QStringList echoed;
    ReportEcho echo(*f.report, [&echoed](const QString &line) { echoed << line; });
    f.report->ReportAppend("first");
    f.report->ReportAppend("sending...", -1, true);
    f.report->ReportAppend("sent");
    // Selections are no new lines.
    f.report->setCurrentIndex(0);
    f.report->setCurrentIndex(1);
    f.report->ShowMsgBox("Continue?", 4);
    QCOMPARE(echoed, QStringList({"09:05:07  first", "09:05:07  sending...", "09:05:07  sent",
                                  "09:05:07  >>> Continue? --> Yes"}));
}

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

QTEST_MAIN(TestCommandLineBatch)
#include "tst_commandlinebatch.moc"
