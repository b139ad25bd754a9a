/*
 * Tests how the parts of the running window are connected, over the simulator: a click, a menu
 * item or an incoming message goes in at one end, and the result is read at the other, in the
 * report, on another page, in a separate window or in the settings store. The window opens already
 * connected. File dialogs take their answers from a queue filled beforehand, so a test queues the
 * answer before it triggers the action. Report lines and the simulator's answers may come late, so
 * they are polled for.
 */
#include "MainWindowFixture.h"

#include "app/DataFilesFrame.h"
#include "app/MainModule.h"
#include "app/frmMain.h"

#include "messaging/ListSender.h"

#include "messaging/BatchProgress.h"
#include "messaging/ListSendPage.h"
#include "messaging/SingleSendPage.h"
#include "messaging/SmsSender.h"
#include "modemui/ModemSettingsPage.h"
#include "records/AppContext.h"
#include "records/SMSStruct.h"
#include "resources/StringTables.h"
#include "telvrax/Modem.h"
#include "telvrax/ModemSimulator.h"
#include "windows/ReportList.h"
#include "windows/frmDetail.h"
#include "windows/frmSupport.h"

#include "foundation/LockedResource.h"
#include "testsupport/ScriptedDialogs.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

struct Window : MainWindowFixture
{
    // The callback changes the settings before the window is built; left empty, the fixture's own
    // settings apply.
    explicit Window(const std::function<void(Settings &)> &configure = {})
        : MainWindowFixture(nullptr, configure)
    {}
    // Matches the beginning of the body only, for replies whose remaining text is long.
    int lineWithBodyStarting(const QString &body) const { return lineWithBody(body, true); }
};

} // namespace

class TestMainWiring : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { InstallStringTables(QLocale(QLocale::English)); }
    void supportButton_showsTheModemIdentity();
    void fileMenu_opensTheFileDialogOfItsPage_data();
    void fileMenu_opensTheFileDialogOfItsPage();
    void receivedReply_opensInDetailAndFillsTheSendPage_data();
    void receivedReply_opensInDetailAndFillsTheSendPage();
    void simReadButton_reportsTheStoredMessages();
    void remoteHelp_data();
    void remoteHelp();
    void dataFileApply_storesTheSettings();
    void sendListButton_sendsTheListWithProgress();
};

void TestMainWiring::supportButton_showsTheModemIdentity()
{
    Window w;
    QCOMPARE(w.window->session().GetModem()->State(), ModemState::Ready);
    QVERIFY(w.modemSettingsPage()->cmdSupport->isEnabled());
    w.modemSettingsPage()->cmdSupport->click();
    QTRY_VERIFY(w.supportWindow()->isVisible());
    // The window can be visible before the modem has been asked for its identity, so the text is
    // polled separately.
    QTRY_VERIFY2(w.supportWindow()->txtModemData->text().contains("Telvrax"),
                 qPrintable(w.supportWindow()->txtModemData->text()));
    QVERIFY(w.action("mnuSupportShowLogFile")->isEnabled());
}

void TestMainWiring::fileMenu_opensTheFileDialogOfItsPage_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("chosen"); // the dialog answers a file, or is cancelled
    QTest::newRow("load messages: the list file") << "mnuFileList" << 0 << true;
    QTest::newRow("load messages, cancelled: the box keeps its text") << "mnuFileList" << 0 << false;
    QTest::newRow("load phonebook: the phonebook file") << "mnuFilePhonebook" << 1 << true;
}

void TestMainWiring::fileMenu_opensTheFileDialogOfItsPage()
{
    QFETCH(QString, item);
    QFETCH(int, page);
    QFETCH(bool, chosen);
    Window w;
    QTRY_COMPARE(w.window->session().GetModem()->State(), ModemState::Ready);
    // Work that follows the connection can still hold the modem, and the menu items are off while
    // the lock is taken.
    QTRY_VERIFY(w.window->session().ModemExclusive()->IsFree());
    const QString file = writeFile(w.dir.filePath("friends.csv"), "+41791234567;Anna\n");
    // Starts on the settings page, which is neither of the expected ones, so the page change is
    // really seen.
    w.tabSheet()->setCurrentIndex(2);
    w.dialogs.clearCalls();
    // An empty name stands for a cancelled dialog.
    w.dialogs.queueFile(chosen ? file : QString());
    w.action(item)->trigger();

    QCOMPARE(w.tabSheet()->currentIndex(), page);
    QCOMPARE(w.dialogs.calls().size(), 1);
    QCOMPARE(w.dialogs.calls().first().kind, ScriptedDialogs::Kind::FileDialog);
    // The list file shows in the page's box, while the phonebook file is kept in the settings.
    const QString box = page == 0 ? w.listSendPage()->cmbDestList->currentText()
                                  : w.context->settings().PhonebookFilename;
    // Covers both outcomes: a chosen file must be in the box, and after a cancelled dialog it must
    // not be.
    QCOMPARE(box == file, chosen);
}

void TestMainWiring::receivedReply_opensInDetailAndFillsTheSendPage_data()
{
    QTest::addColumn<bool>("forward");
    QTest::addColumn<QString>("recipient");
    QTest::addColumn<bool>("focusOnText");
    QTest::newRow("reply: the sender and the text, focus on the text") << false << "+393337654321" << true;
    QTest::newRow("forward: no recipient, focus on the recipient") << true << "" << false;
}

void TestMainWiring::receivedReply_opensInDetailAndFillsTheSendPage()
{
    QFETCH(bool, forward);
    QFETCH(QString, recipient);
    QFETCH(bool, focusOnText);

    Window w;
    // An answer can only be opened once one has come in, so a message is sent first to make the
    // simulator reply.
    auto outgoing = SMSStructPtr::create();
    outgoing->SetDestination("+393337654321");
    outgoing->SetBody("hello there");
    QCOMPARE(w.window->session().GetSmsSender()->SendSms(outgoing, false, false), 0);
    // The simulator answers every delivered message with "R:" + its text.
    QTRY_VERIFY(w.lineWithBody("R:hello there") >= 0);

    ReportList *report = w.window->report();
    // The detail window shows the report's current line, so the answer is selected first.
    report->setCurrentIndex(w.lineWithBody("R:hello there"));
    report->ShowMessageDetail();
    frmDetail *detail = w.detailWindow();
    QTRY_VERIFY(detail->isVisible());
    QCOMPARE(detail->message()->Body(), QString("R:hello there"));

    (forward ? detail->actForward : detail->actReply)->trigger();
    QTRY_VERIFY(!detail->isVisible());
    SingleSendPage *page = w.singleSendPage();
    QCOMPARE(w.tabSheet()->currentIndex(), 1);
    // With an empty recipient this check passes for any text, which is why the forward case is
    // checked for an empty box as well.
    QVERIFY2(page->cmbDest->currentText().contains(recipient), qPrintable(page->cmbDest->currentText()));
    if (forward)
        QVERIFY(page->cmbDest->currentText().isEmpty());
    QCOMPARE(page->txtBody->toPlainText(), QString("R:hello there"));
    // Focus arrives with later events, after the page has changed.
    QTRY_VERIFY((focusOnText ? static_cast<QWidget *>(page->txtBody) : page->cmbDest)->hasFocus());
}

void TestMainWiring::simReadButton_reportsTheStoredMessages()
{
    Window w;
    QPushButton *read = w.modemSettingsPage()->cmdReadMessages;
    QVERIFY(read->isEnabled());
    // The simulator's card holds messages from the start; two of them are looked for, one with a
    // character outside ASCII.
    read->click();
    // Every stored message arrives as if received now: its line carries it.
    QTRY_VERIFY(w.lineWithBody("Welcome to the Telvrax modem simulator") >= 0);
    QTRY_VERIFY(w.lineWithBody("Price: 5 \u20ac [confirmed]") >= 0);
}

void TestMainWiring::remoteHelp_data()
{
    QTest::addColumn<QString>("allowed");
    QTest::addColumn<bool>("answered");
    QTest::newRow("allowed sender gets the help text") << "+39333*" << true;
    QTest::newRow("other sender gets nothing") << "+41*" << false;
}

void TestMainWiring::remoteHelp()
{
    QFETCH(QString, allowed);
    QFETCH(bool, answered);

    // Remote commands are switched on and the allowed sender set before the window is built, so
    // they are in force for the first message.
    Window w([&](Settings &settings) {
        settings.SmsCommands = true;
        settings.SmsCommandsOrig = {allowed};
    });
    // The sender +393331234567 fits the pattern "+39333*" but not "+41*".
    IncomingSms command;
    command.Originator.Number = "+393331234567";
    command.Timestamp = QDateTime::currentDateTime();
    command.Body = "!help";
    w.simulator()->simulateIncoming(command);
    // The command is reported in both cases; only the reply depends on the sender.
    QTRY_VERIFY(w.lineWithBody("!help") >= 0);

    if (answered) {
        // The simulator answers the reply it sent with "R:" + its text.
        QTRY_VERIFY2(w.lineWithBodyStarting("R:!R:help ok\n\nCommands:") >= 0,
                     qPrintable(w.reportLines().join('\n')));
    } else {
        // A reply that must not come cannot be polled for, so the test gives it a moment and then
        // looks for any sent line.
        QTest::qWait(50); // time for a wrong reply to reach the report
        QVERIFY2(w.reportLines().filter("sent to").isEmpty(), qPrintable(w.reportLines().join('\n')));
    }
}

void TestMainWiring::dataFileApply_storesTheSettings()
{
    Window w;
    DataFilesFrame *files = w.dataFilesFrame();
    // Picks an entry that is not the current one, whichever that is, so that there is a change to
    // save.
    const int other = files->cmbCsvSeparator->currentIndex() == 0 ? 1 : 0;
    files->cmbCsvSeparator->setCurrentIndex(other);
    // QComboBox emits activated only for a user's choice and not for setCurrentIndex, so the test
    // emits it itself.
    files->cmbCsvSeparator->activated(other);
    files->cmdConfigSave->click();
    const Settings &settings = w.context->settings();
    QVERIFY(settings.CsvSeparator != QChar(';'));
    const QString stored =
        w.context->settingsStore().ReadSetting(settings.AppName, settings.Section, "CsvSeparator");
    // The separator is stored as its character code: a comma would be stored as "44".
    QCOMPARE(stored, QString::number(settings.CsvSeparator.unicode()));
}

void TestMainWiring::sendListButton_sendsTheListWithProgress()
{
    Window w;
    const QString list = w.dir.filePath("friends.csv");
    QFile file(list);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The first line brings its own text. The second has none and gets the text of the page, so
    // both can be sent.
    file.write("+39333100001;Anna;hello Anna\n+39333100002;Bruno\n");
    file.close();

    w.window->SelectPage(0);
    ListSendPage *page = w.listSendPage();
    page->cmbDestList->setEditText(list);
    page->txtBody->setPlainText("for everyone");
    BatchProgress *progress = w.batchProgress();
    // The progress display has to sit in the status bar, where it stays in view whichever page is
    // shown.
    QCOMPARE(progress->parentWidget(), w.window->statusBar());
    QSignalSpy done(w.window->session().GetListSender(), &ListSender::messageDone);
    QVERIFY(page->cmdSendList->isEnabled());
    page->cmdSendList->click();
    QTRY_VERIFY2(w.reportHas("Message sending completed (2 messages OK)."),
                 qPrintable(w.reportLines().join('\n')));
    // Spied on from before the click, so the first message is counted too.
    QCOMPARE(done.count(), 2); // one progress step per message
    QCOMPARE(w.window->session().GetSendState(), SendState::Idle);
    QVERIFY(page->cmdSendList->isEnabled());
}

QTEST_MAIN(TestMainWiring)
#include "tst_mainwiring.moc"
