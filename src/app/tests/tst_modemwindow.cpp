/*
 * Drives the main window through the AT driver to a fake modem that can be scripted, unplugged and
 * plugged in again, and compares the report, the state line, the buttons and the message boxes
 * with the expected texts. Many tests note the number of report lines, cause an event and then
 * look only at the lines added since. The fake is started before the window that uses it. State
 * signals can arrive after the state itself has changed, so they are polled for. The menu, help
 * and about tests use the fixture's own modem and look at captions and shell opens instead.
 */
#include "MainWindowFixture.h"

#include "app/frmAbout.h"
#include "app/frmMain.h"

#include "messaging/SingleSendPage.h"
#include "modemui/ModemConnection.h"
#include "modemui/ModemSettingsPage.h"
#include "modemui/NetworkStatusBar.h"
#include "modemui/NetworkStatusMonitor.h"
#include "records/AppContext.h"
#include "records/Settings.h"
#include "resources/StringTables.h"
#include "telvrax/Modem.h"
#include "telvrax/tests/FakeModem.h"
#include "windows/ReportList.h"

#include "foundation/KestalResource.h"
#include "foundation/KestalUtil.h"
#include "foundation/LockedResource.h"
#include "testsupport/ScriptedDialogs.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSerialPort>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <memory>

namespace {

// The base of the program's own error numbers: offset 12105 is reported as kCustom + 12105.
constexpr qint32 kCustom = 0x80040000;

// The window through the AT driver to a fake modem; opened unconnected
// unless the last run is said to have connected.
struct Window : MainWindowFixture
{
    // The given callback runs last, so a test can override what is set here.
    explicit Window(FakeModem *fake, bool lastRunOk = true,
                    const std::function<void(Settings &)> &prepare = {})
        : MainWindowFixture(fake, [lastRunOk, prepare](Settings &settings) {
              settings.SaveLastRunOk(lastRunOk);
              // Messages are only displayed and not written to journal files, which keeps the
              // report lines predictable.
              settings.TxMode = JournalMode::Display;
              settings.RxMode = JournalMode::Display;
              settings.IcMode = JournalMode::Ignore;
              if (prepare)
                  prepare(settings);
          })
    {}
    ModemSettingsPage *page() const { return modemSettingsPage(); }
    // The lines added since a count was taken; earlier ones, such as those of the first
    // connection, stay out of the comparison.
    QStringList linesFrom(int first) const { return lines().mid(first); }
    int countOf(const QString &line) const { return int(lines().count(line)); }
};

struct StartedFake : FakeModem
{
    // A constructor cannot return a failure, so it is kept in a flag that a test checks before it
    // builds the window.
    StartedFake() { started = start(); }
    bool started = false;
};

// Every letter marked with "&" in a caption, lower-cased; "&&" is a literal "&".
QString accessKey(const QString &caption)
{
    // Stops one short of the end, so a "&" in last place has no letter after it and is ignored.
    for (int i = 0; i + 1 < caption.size(); ++i) {
        if (caption.at(i) != u'&')
            continue;
        // Skips both characters of "&&": in "A && &B" the search goes on to the single "&" and
        // returns "b".
        if (caption.at(i + 1) == u'&') {
            ++i;
            continue;
        }
        return caption.at(i + 1).toLower();
    }
    return QString();
}

// The shell opens that the window asked for, none reaching a browser.
struct ShellSpy
{
    // The hook keeps a pointer to this object, so the spy must stay where it was created and live
    // as long as the hook is installed.
    explicit ShellSpy(bool succeed = true)
    {
        InstallShellOpenHook([this, succeed](const QString &target, const QString &, QObject *) {
            targets << target;
            return succeed;
        });
    }
    // Removes the hook while the list it writes to still exists.
    ~ShellSpy() { InstallShellOpenHook({}); }
    QStringList targets;
};

} // namespace

class TestModemWindow : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and each data row, so a row that left Italian installed does
    // not affect the next.
    void init() { InstallStringTables(QLocale(QLocale::English)); }
    void connect_servicesOneReadyLineAndEnabledPages();
    void startupConnection_connectButtonOffAndStartShownWhileItRuns();
    void restart_closedLineThenServicesThenOneReadyLine();
    void statusBar_showsTheNetworkWhileConnected_data();
    void statusBar_showsTheNetworkWhileConnected();
    void statusBar_modemLostDuringAReading_reportedAsALoss();
    void pulledOut_whileConnected_staysUsableAndReconnects_data();
    void pulledOut_whileConnected_staysUsableAndReconnects();
    void pulledOut_deviceReturns_reconnectsUnlessSwitchedOff_data();
    void pulledOut_deviceReturns_reconnectsUnlessSwitchedOff();
    void modemNotices_oneReportLineEach_data();
    void modemNotices_oneReportLineEach();
    void failedStart_data();
    void failedStart();
    void silentModem_givesUpWithinSeconds();
    void startup_modemGone_opensOnSettings();
    void enableRules_data();
    void enableRules();
    void menus_captionsAndAccessKeys_data();
    void menus_captionsAndAccessKeys();
    void menus_accessKeysAreUniquePerMenu();
    void help_opensTheManual_data();
    void help_opensTheManual();
    void help_failureShowsOneBoxWithThePath_data();
    void help_failureShowsOneBoxWithThePath();
    void about_showsVersionAndCaptions_data();
    void about_showsVersionAndCaptions();
};

void TestModemWindow::connect_servicesOneReadyLineAndEnabledPages()
{
    // Declared before the window and therefore destroyed after it, so the device is still there
    // when the window closes.
    StartedFake fake;
    QVERIFY2(fake.started, qPrintable(fake.errorString()));
    fake.setIdentity("acme wireless", "AW-7", "2.1", "356938035643809");
    Window w(&fake);
    QCOMPARE(w.window->session().GetModem()->State(), ModemState::Ready);
    // The modem reaches its state first and the connection object learns of it afterwards, so the
    // lines are read only after this.
    QTRY_COMPARE(w.window->session().GetConnection()->LastState(), ModemState::Ready);

    const QStringList lines = w.lines();
    const int services = lines.indexOf(GetResString(7140));
    QVERIFY2(services >= 0, qPrintable(lines.join('\n')));
    // The three service lines follow the heading directly, at services + 1 to services + 3, so the
    // ready line has to be later than that.
    QCOMPARE(
        lines.mid(services + 1, 3),
        (QStringList{"  - " + GetResString(7151), "  - " + GetResString(7161), "  - " + GetResString(7170)}));
    // The lower-case maker is shown proper-cased, once, after the services.
    const QString ready = "Modem status: READY (Acme Wireless AW-7 - 2.1)";
    QCOMPARE(w.countOf(ready), 1);
    QVERIFY(lines.indexOf(ready) > services + 3);
    // The start shows itself once, before the modem is ready.
    QCOMPARE(lines.filter("Modem status: "), (QStringList{"Modem status: STARTUP...", ready}));
    QCOMPARE(w.page()->lblModemStatus->text(), QStringLiteral("Modem status: READY (Acme Wireless AW-7)"));
    QCOMPARE(w.page()->cmdConnect->text(), GetResString(7107));
    QVERIFY(w.tabSheet()->isTabEnabled(0) && w.tabSheet()->isTabEnabled(1));
    QVERIFY(w.singleSendPage()->cmdSend->isEnabled());
    QVERIFY(w.dialogs.messageBoxes().isEmpty());
    // The name in the ready line must have been asked from this modem and not taken from stored
    // settings.
    QVERIFY(fake.commandCount("AT\\+CGMI") >= 1);

    const int before = w.lines().size();
    // Created after the connection, so only the signals of the disconnection are recorded.
    QSignalSpy states(w.window->session().GetModem(), &Modem::NewStatus);
    w.page()->cmdConnect->click();
    QCOMPARE(w.window->session().GetModem()->State(), ModemState::Disconnected);
    // Waiting for the closed state, 0, makes sure that its report line is there before the lines
    // are compared.
    QTRY_VERIFY(states.contains(QVariantList{0}));
    QCOMPARE(w.linesFrom(before), QStringList{"Modem status: Disconnected"});
    QCOMPARE(w.page()->lblModemStatus->text(), QStringLiteral("Modem status: Disconnected"));
    QCOMPARE(w.page()->cmdConnect->text(), QStringLiteral("&Connect..."));
    QVERIFY(!w.singleSendPage()->cmdSend->isEnabled());
    QVERIFY(!w.action("mnuFileList")->isEnabled());
    // Disconnecting by hand is no failed start, so the next run still connects by itself.
    QVERIFY(w.context->settings().LastRunOk);
}

void TestModemWindow::statusBar_showsTheNetworkWhileConnected_data()
{
    QTest::addColumn<bool>("throughFake");
    QTest::addColumn<QString>("network");
    QTest::addColumn<QString>("signal");

    QTest::newRow("simulator") << false << "Test PLMN 1-1, home"
                               << "Signal: -77 dBm (3 of 4 bars)";
    QTest::newRow("AT driver, roaming") << true << "TIM, roaming"
                                        << "Signal: -103 dBm (1 of 4 bars)";
}

void TestModemWindow::statusBar_showsTheNetworkWhileConnected()
{
    QFETCH(bool, throughFake);
    QFETCH(QString, network);
    QFETCH(QString, signal);
    StartedFake fake;
    // The simulator row needs no fake; a null modem makes the fixture use the simulator.
    if (throughFake) {
        QVERIFY2(fake.started, qPrintable(fake.errorString()));
        // AT+CSQ counts in steps of 2 dBm from -113, so 5 means -113 + 2 * 5 = -103 dBm, as the
        // row expects.
        fake.setSignal(5);
        // Registration state 5 is "registered, roaming" in the AT command set.
        fake.setRegistration(5);
        // Answers the operator query with the long name TIM. It has to be scripted before the
        // window connects and takes its first reading.
        fake.script("AT\\+COPS=3,0;\\+COPS\\?", {"+COPS: 0,0,\"TIM\",2", "OK"});
    }
    Window w(throughFake ? &fake : nullptr);
    auto *bar = w.window->statusBar()->findChild<NetworkStatusBar *>(QStringLiteral("networkStatus"));
    QVERIFY(bar);
    QTRY_VERIFY(bar->isVisible());
    QCOMPARE(bar->lblNetwork->text(), network);
    QCOMPARE(bar->lblSignal->toolTip(), signal);
    QVERIFY(bar->lblSignal->isVisible());
    // Read between operations: the lock is free again and nothing waits.
    QVERIFY(w.window->session().ModemExclusive()->IsFree());

    w.page()->cmdConnect->click();
    QCOMPARE(w.window->session().GetModem()->State(), ModemState::Disconnected);
    QTRY_VERIFY(!bar->isVisible());
    // The text is cleared too, so an old network name cannot reappear with the bar.
    QCOMPARE(bar->lblNetwork->text(), QString());
}

void TestModemWindow::statusBar_modemLostDuringAReading_reportedAsALoss()
{
    StartedFake fake;
    QVERIFY2(fake.started, qPrintable(fake.errorString()));
    Window w(&fake);
    NetworkStatusMonitor *monitor = w.window->session().GetNetworkStatus();
    // The first reading must be complete, or the scripted loss could hit it instead of the one
    // asked for below.
    QTRY_VERIFY(monitor->reading().known);
    const int before = w.lines().size();

    // Unplugged while the reading asks: the reading gets the loss, and the
    // user the same line as for a modem lost while idle.
    fake.script("AT\\+CSQ", {"@hangup"});
    // The loss shows twice: as a failed return to the caller, and as the report lines checked
    // below.
    QVERIFY(!monitor->refresh());
    QTRY_COMPARE(w.window->session().GetModem()->State(), ModemState::Disconnected);
    // Waits until two lines are there, so that at(0) and at(1) below are within the list.
    QTRY_VERIFY(w.lines().size() >= before + 2);
    const QStringList after = w.linesFrom(before);
    QVERIFY2(after.at(0).startsWith("Modem connection lost: "), qPrintable(after.join('\n')));
    QCOMPARE(after.at(1), QStringLiteral("Modem status: Disconnected"));
    // An old reading must not be taken for a current one once the modem is gone.
    QVERIFY(!monitor->reading().known);
    QVERIFY(w.dialogs.messageBoxes().isEmpty());
    QVERIFY(w.window->session().ModemExclusive()->IsFree());
}

void TestModemWindow::startupConnection_connectButtonOffAndStartShownWhileItRuns()
{
    StartedFake fake;
    QVERIFY2(fake.started, qPrintable(fake.errorString()));
    // Holds back one answer of the start by 300 ms, which gives the 5 ms timer below many chances
    // to look while the start runs.
    fake.scriptOnce("^AT\\+CGMI$", {"@delay 300", "FAKECOM", "OK"}); // a slow modem
    struct During
    {
        bool seen = false;
        bool connectEnabled = true;
        QString status;
    } during;
    // The window is made and activated inside the fixture: look at it from
    // the start's own event loop, and press Connect as an impatient user would.
    QTimer watch;
    watch.setInterval(5);
    // Runs only while the start waits in an event loop, which is itself part of what is tested: a
    // blocked loop would leave during.seen false.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            auto *window = qobject_cast<frmMain *>(top);
            auto *button = window ? window->findChild<QPushButton *>("cmdConnect") : nullptr;
            // Skips other windows, moments before or after the start, and later ticks, so the
            // values are taken once.
            if (!button || window->session().GetModem()->State() != ModemState::StartingUp || during.seen)
                continue;
            during.seen = true;
            during.connectEnabled = button->isEnabled();
            during.status = window->findChild<QLabel *>("lblModemStatus")->text();
            // QAbstractButton::click does nothing on a disabled button; on an enabled one it would
            // interfere with the running start.
            button->click();
        }
    });
    watch.start();
    // The connection is made inside this constructor, so the timer has to be running already.
    Window w(&fake);
    watch.stop();

    QVERIFY(during.seen);
    QVERIFY(!during.connectEnabled);
    QCOMPARE(during.status, QStringLiteral("Modem status: STARTUP..."));
    QCOMPARE(w.window->session().GetModem()->State(), ModemState::Ready);
    QVERIFY(w.context->settings().LastRunOk);
    QVERIFY(w.dialogs.messageBoxes().isEmpty());
    // The button comes back only after the start has been handled, which may be after the window
    // is built.
    QTRY_VERIFY(w.page()->cmdConnect->isEnabled());
}

void TestModemWindow::restart_closedLineThenServicesThenOneReadyLine()
{
    StartedFake fake;
    QVERIFY2(fake.started, qPrintable(fake.errorString()));
    Window w(&fake);
    QTRY_COMPARE(w.window->session().GetConnection()->LastState(), ModemState::Ready);
    const int before = w.lines().size();
    QSignalSpy states(w.window->session().GetModem(), &Modem::NewStatus);

    // As after a configuration change; the fixture has no pause between.
    w.window->session().GetConnection()->RestartModem(false);

    QCOMPARE(w.window->session().GetModem()->State(), ModemState::Ready);
    // Three changes are the full sequence; once the last has arrived, the report can be compared
    // as a whole.
    QTRY_COMPARE(states.size(), 3); // closed, starting, ready
    // The services are listed again after a restart, and they stand before the start line because
    // they are reported first.
    QCOMPARE(w.linesFrom(before),
             (QStringList{"Modem status: Disconnected", GetResString(7140), "  - " + GetResString(7151),
                          "  - " + GetResString(7161), "  - " + GetResString(7170),
                          "Modem status: STARTUP...", "Modem status: READY (FAKECOM FM-100 - 1.0.7)"}));
    QCOMPARE(w.page()->cmdConnect->text(), GetResString(7107));
    QVERIFY(w.singleSendPage()->cmdSend->isEnabled());
}

void TestModemWindow::pulledOut_whileConnected_staysUsableAndReconnects_data()
{
    QTest::addColumn<bool>("duringSend");
    QTest::newRow("idle") << false;
    QTest::newRow("in the middle of a send") << true;
}

void TestModemWindow::pulledOut_whileConnected_staysUsableAndReconnects()
{
    // Held by pointer so that the test can destroy it halfway, before the second modem is created.
    auto fake = std::make_unique<StartedFake>();
    QVERIFY2(fake->started, qPrintable(fake->errorString()));
    // Reconnected by hand here: a new terminal may get the old one's number.
    Window w(fake.get(), true, [](Settings &settings) { settings.Reconnect = false; });
    QCOMPARE(w.window->session().GetModem()->State(), ModemState::Ready);
    QFETCH(bool, duringSend);
    const int before = w.lines().size();
    QSignalSpy states(w.window->session().GetModem(), &Modem::NewStatus);

    if (duringSend) {
        // Hangs up when the send command arrives, so the loss falls into the send and not before
        // it.
        fake->script("AT\\+CMGS=.*", {"@hangup"});
        w.singleSendPage()->cmbDest->setEditText("+41791234567");
        w.singleSendPage()->txtBody->setPlainText("Going");
        w.singleSendPage()->cmdSend->click();
    } else {
        fake->hangUp();
    }
    QTRY_VERIFY(states.contains(QVariantList{0}));
    const QStringList after = w.linesFrom(before);
    if (duringSend) {
        // The send fails and its quiet restart finds no port: one box for
        // each, the error line and the state line for each, the restart's
        // start line between.
        QCOMPARE(after.size(), 6);
        QVERIFY2(after.at(0).startsWith("Sending SMS to <+41791234567>: MODEM ERROR"),
                 qPrintable(after.at(0)));
        // 12105 is the loss during the send; the 12100 further down is the restart finding no
        // port.
        QVERIFY2(after.at(1).startsWith("Modem status: ERROR=12105: "), qPrintable(after.at(1)));
        QCOMPARE(after.at(2), QStringLiteral("Modem status: Disconnected"));
        QCOMPARE(after.at(3), QStringLiteral("Modem status: STARTUP..."));
        QVERIFY2(after.at(4).startsWith("Modem status: ERROR=12100: "), qPrintable(after.at(4)));
        QCOMPARE(after.at(5), QStringLiteral("Modem status: Disconnected"));
        QCOMPARE(w.dialogs.messageBoxes().size(), 2);
        // The failed restart counts as a failed start: the settings page opens and the next run
        // will not connect by itself.
        QCOMPARE(w.tabSheet()->currentIndex(), 2);
        QVERIFY(!w.context->settings().LastRunOk);
        QCOMPARE(w.window->session().GetSendState(), SendState::Idle);
    } else {
        // One line says that the modem was lost and why, no box; then the state.
        QVERIFY2(after.size() == 2, qPrintable(after.join('\n')));
        QVERIFY2(after.at(0).startsWith("Modem connection lost: The connection to the modem was lost. (COM"),
                 qPrintable(after.at(0)));
        QVERIFY2(after.at(0).contains("disappeared"), qPrintable(after.at(0)));
        QCOMPARE(after.at(1), QStringLiteral("Modem status: Disconnected"));
        QCOMPARE(w.window->session().LastError().Number(), kCustom + 12105);
        QVERIFY2(w.dialogs.messageBoxes().isEmpty(), qPrintable(w.boxPrompts().join('\n')));
        // Unlike a failed start, a modem lost while idle leaves the flag set, so the next run
        // still tries to connect.
        QVERIFY(w.context->settings().LastRunOk);
    }
    QCOMPARE(w.page()->lblModemStatus->text(), QStringLiteral("Modem status: Disconnected"));
    // A failure in the middle of an operation must also end its busy pointer.
    QVERIFY(!QApplication::overrideCursor());
    QCOMPARE(w.page()->cmdConnect->text(), QStringLiteral("&Connect..."));
    QVERIFY(w.page()->cmdConnect->isEnabled());
    QVERIFY(!w.singleSendPage()->cmdSend->isEnabled());
    QVERIFY(w.window->session().ModemExclusive()->IsFree());
    // Frees the first device before the second is created.
    fake.reset();

    // A modem plugged in again, on another device, is taken when asked.
    StartedFake second;
    QVERIFY2(second.started, qPrintable(second.errorString()));
    // The second fake has a device name of its own, so the modem must be pointed to it before the
    // click.
    w.window->session().GetModem()->setDevicePath(second.devicePath());
    // Drops the boxes of the loss, so that the check below counts only those of the new
    // connection.
    w.dialogs.clearCalls();
    w.page()->cmdConnect->click();
    QCOMPARE(w.window->session().GetModem()->State(), ModemState::Ready);
    QTRY_COMPARE(w.lines().last(), QStringLiteral("Modem status: READY (FAKECOM FM-100 - 1.0.7)"));
    QVERIFY(w.dialogs.messageBoxes().isEmpty());
    QVERIFY(w.context->settings().LastRunOk);
    QVERIFY(w.singleSendPage()->cmdSend->isEnabled());

    w.singleSendPage()->cmbDest->setEditText("+41791234567");
    w.singleSendPage()->txtBody->setPlainText("Back again");
    w.singleSendPage()->cmdSend->click();
    // One submitted message shows that the send went to the second modem and was made once.
    QCOMPARE(second.submittedPdus().size(), 1);
    QVERIFY2(w.lines().last().contains(": OK   (\"Back again\")"), qPrintable(w.lines().last()));
}

void TestModemWindow::pulledOut_deviceReturns_reconnectsUnlessSwitchedOff_data()
{
    QTest::addColumn<bool>("reconnect");
    QTest::newRow("Reconnect on (the default)") << true;
    QTest::newRow("switched off on the settings page") << false;
    // Here the setting is off when the window opens and is switched on by a click after
    // connecting, which must be enough for the modem to be taken back.
    QTest::newRow("switched on while connected") << true;
}

void TestModemWindow::pulledOut_deviceReturns_reconnectsUnlessSwitchedOff()
{
    QFETCH(bool, reconnect);
    // The modem is known by a name of its own (as udev's /dev/serial/by-id
    // names), which goes when it is pulled out and comes back with it.
    auto first = std::make_unique<StartedFake>();
    QVERIFY2(first->started, qPrintable(first->errorString()));
    // The row is recognised by its tag, so the text here and the one in the data function must
    // stay the same.
    const bool onWhileConnected = QTest::currentDataTag() == QByteArrayLiteral("switched on while connected");
    // Opens unconnected, so that the device name can be changed to the link before the first
    // connection.
    Window w(first.get(), false, [&](Settings &settings) { settings.Reconnect = !onWhileConnected; });
    const QString name = w.dir.filePath("usb-FAKECOM_FM-100-if00");
    // The link is made before connecting and leads to the fake's current device; the second fake
    // later puts the same name on its own.
    QVERIFY(first->setLinks({name}));
    w.window->session().GetModem()->setDevicePath(name);
    // The settings page has to show the stored setting, since the clicks below toggle it from
    // there.
    QCOMPARE(w.page()->chkReconnect->isChecked(), !onWhileConnected);
    w.page()->cmdConnect->click();
    QCOMPARE(w.window->session().GetModem()->State(), ModemState::Ready);
    QTRY_COMPARE(w.lines().last(), QStringLiteral("Modem status: READY (FAKECOM FM-100 - 1.0.7)"));
    if (onWhileConnected) {
        w.page()->chkReconnect->click();
        QVERIFY(w.context->settings().Reconnect);
    }
    if (!reconnect) {
        w.page()->chkReconnect->click();
        QVERIFY(!w.context->settings().Reconnect);
    }
    // The return of the device is signalled whether or not the program reconnects, so both cases
    // wait for it below.
    QSignalSpy returned(w.window->session().GetModem(), &Modem::DeviceReturned);
    const int before = w.lines().size();
    // Opened after the line count is taken and before the loss, so the log holds the loss and the
    // reconnection.
    w.context->log().OpenLog(w.dir.path());

    first->hangUp();
    QTRY_COMPARE(w.page()->lblModemStatus->text(), QStringLiteral("Modem status: Disconnected"));
    // The first fake is gone before the second takes over the link name.
    first.reset();
    QTest::qWait(400); // unplugged for a moment, as a real device is
    StartedFake second;
    QVERIFY2(second.started, qPrintable(second.errorString()));
    // Another model name proves that the ready line further down comes from the second modem and
    // was not kept from the first.
    second.setIdentity("FAKECOM", "FM-200", "2.0", "356938035643817");
    QVERIFY(second.setLinks({name}));

    // Finding the device again may take longer than the usual polling time, so up to 10 seconds
    // are allowed.
    QTRY_COMPARE_WITH_TIMEOUT(returned.count(), 1, 10000);
    // value() returns an empty string if the line is missing, which then fails the check below
    // instead of reading past the end.
    const QString lost = w.lines().value(before);
    QVERIFY2(lost.startsWith("Modem connection lost: ") && lost.contains("disappeared"), qPrintable(lost));
    if (!reconnect) {
        QTest::qWait(50); // the event has been handled
        QCOMPARE(w.window->session().GetModem()->State(), ModemState::Disconnected);
        QCOMPARE(w.linesFrom(before + 1), QStringList{"Modem status: Disconnected"});
        // With reconnecting off, the returned modem must not even be spoken to.
        QCOMPARE(second.commandCount("AT"), 0);
        return;
    }
    QTRY_COMPARE(w.window->session().GetModem()->State(), ModemState::Ready);
    QTRY_COMPARE(w.page()->lblModemStatus->text(), QStringLiteral("Modem status: READY (FAKECOM FM-200)"));
    // The reconnection lists no services, unlike a restart. Its start follows directly on the line
    // that names the device.
    QCOMPARE(w.linesFrom(before + 1),
             (QStringList{"Modem status: Disconnected", "Modem back on <" + name + ">: reconnecting...",
                          "Modem status: STARTUP...", "Modem status: READY (FAKECOM FM-200 - 2.0)"}));
    QVERIFY2(w.dialogs.messageBoxes().isEmpty(), qPrintable(w.boxPrompts().join('\n')));
    const QString log = readLines(w.dir.filePath("Vardeck.log")).join(u'\n');
    QVERIFY2(log.contains(lost) && log.contains("Modem back on <" + name + ">: reconnecting..."),
             qPrintable(log));

    // The journals and the send path work again, through the new modem.
    w.singleSendPage()->cmbDest->setEditText("+41791234567");
    w.singleSendPage()->txtBody->setPlainText("Back again");
    w.singleSendPage()->cmdSend->click();
    QCOMPARE(second.submittedPdus().size(), 1);
    QVERIFY2(w.lines().last().contains(": OK   (\"Back again\")"), qPrintable(w.lines().last()));
}

void TestModemWindow::modemNotices_oneReportLineEach_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("line");
    QTest::newRow("an announced message that cannot be decoded")
        << "undecodable"
        << "Message 1 of the SIM/phone memory cannot be decoded and stays there: A message from the modem "
           "could not "
           "be decoded. (stored message 1: ";
    QTest::newRow("the SIM full at start-up") << "full"
                                              << "WARNING:   The message memory of the SIM card is full. (SM "
                                                 "is full: new messages are stored in the "
                                                 "phone memory (ME); Read SMS reads both)";
}

void TestModemWindow::modemNotices_oneReportLineEach()
{
    QFETCH(QString, what);
    QFETCH(QString, line);
    StartedFake fake;
    QVERIFY2(fake.started, qPrintable(fake.errorString()));
    if (what == "full") {
        // Room for one message and one message stored: the SIM is full before the modem starts, so
        // the warning belongs to the start.
        fake.setSimCapacity(1);
        fake.setPhoneMemory(5);
        fake.addSimMessage(FakeModem::deliverPdu("+41791234567", "old"), 1);
    }
    // With automatic deletion on, an undecodable message would be lost if it were treated as
    // received; the check at the end relies on this.
    Window w(&fake, true, [](Settings &settings) { settings.AutoDelete = true; });
    QCOMPARE(w.window->session().GetModem()->State(), ModemState::Ready);
    if (what == "undecodable")
        fake.deliver("0004"); // a DELIVER cut short after its first octet
    // Counts afresh at each call, by beginning only, since the end of the line holds details the
    // row leaves out.
    const auto count = [&] {
        int n = 0;
        for (const QString &shown : w.lines())
            n += shown.startsWith(line) ? 1 : 0;
        return n;
    };
    QTRY_VERIFY2(count() == 1, qPrintable(w.lines().join('\n')));
    // Leaves time for a second, unwanted line before the count is checked again.
    QTest::qWait(50);
    QCOMPARE(count(), 1);
    QCOMPARE(w.window->session().GetModem()->State(), ModemState::Ready);
    if (what == "undecodable") {
        QCOMPARE(fake.simMessages().size(), 1); // Auto-delete on, and still there
        QVERIFY(w.dialogs.messageBoxes().isEmpty());
    }
}

void TestModemWindow::failedStart_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("cause");
    QTest::addColumn<int>("number");
    // With 0 the component's own text has to be shown as it is.
    QTest::addColumn<int>("replacement"); // string-table entry around the description, 0 none
    QTest::addColumn<QString>("detail");  // what the component said
    QTest::addColumn<bool>("identified");
    QTest::newRow("port missing") << "en"
                                  << "missing" << 12100 << 7182 << "ttyGone0): port missing" << false;
    QTest::newRow("port missing, Italian")
        << "it"
        << "missing" << 12100 << 7182 << "ttyGone0): port missing" << false;
    QTest::newRow("port held by another program")
        << "en"
        << "held" << 12104 << 7183 << "held by another program" << false;
    QTest::newRow("port held by another program, Italian")
        << "it"
        << "held" << 12104 << 7183 << "held by another program" << false;
    QTest::newRow("SIM asks for its PIN") << "en"
                                          << "pin" << 13256 << 0 << "SIM PIN required" << true;
}

void TestModemWindow::failedStart()
{
    QFETCH(QString, language);
    QFETCH(QString, cause);
    QFETCH(int, number);
    QFETCH(int, replacement);
    QFETCH(QString, detail);
    QFETCH(bool, identified);
    // Installed before the window, whose captions and messages come from these tables.
    InstallStringTables(QLocale(language == "it" ? QLocale::Italian : QLocale::English));

    StartedFake fake;
    QVERIFY2(fake.started, qPrintable(fake.errorString()));
    Window w(&fake, false);
    QCOMPARE(w.window->session().GetModem()->State(), ModemState::Disconnected);
    // Kept at function level, so the port stays held until the test closes it near the end.
    QSerialPort holder;
    if (cause == "missing") {
        // A name in the test's own folder where no device exists.
        w.window->session().GetModem()->setDevicePath(w.dir.filePath("ttyGone0"));
    } else if (cause == "held") {
        // Another program with the port open, the way serial programs hold it.
        holder.setPortName(fake.devicePath());
        // QSerialPort opens a port for exclusive use, so the program's own attempt to open it is
        // refused.
        QVERIFY2(holder.open(QIODevice::ReadWrite), qPrintable(holder.errorString()));
    } else {
        fake.setPinState(FakeModem::PinState::SimPin);
    }
    // As if the last start had worked and the user were on the send page.
    w.context->settings().SaveLastRunOk(true);
    // The flag was changed behind the window's back; without this the send page would still be off
    // and could not be selected.
    w.window->RefreshControls();
    w.window->SelectPage(1);
    QCOMPARE(w.tabSheet()->currentIndex(), 1);
    const int before = w.lines().size();
    QSignalSpy states(w.window->session().GetModem(), &Modem::NewStatus);

    w.page()->cmdConnect->click();

    QCOMPARE(w.window->session().GetModem()->State(), ModemState::Disconnected);
    // The component's held state events (starting, then closed) come after the click.
    QTRY_VERIFY(states.contains(QVariantList{0}));
    const ErrorRecord error = w.window->session().LastError().ToErr();
    // The error is kept in the session after the start has failed, with the full number; the
    // report shows only the offset.
    QCOMPARE(error.number, kCustom + number);
    // The component's own text, inside the language's wording where it has one.
    const QString marked = replacement ? GetResString(replacement, QStringLiteral("\x01")) : "\x01";
    QVERIFY2(error.description.startsWith(marked.section(u'\x01', 0, 0)), qPrintable(error.description));
    // An entry may have no place for the description. Then the component's text must not appear,
    // and the description must be exactly the entry.
    QCOMPARE(error.description.contains(detail), marked.contains(u'\x01'));
    if (!marked.contains(u'\x01'))
        QCOMPARE(error.description, marked);

    // The report shows line breaks as blanks.
    const QString errorLine =
        GetResString(7101, "ERROR=" + QString::number(number) + ": " + error.description)
            .replace("\r\n", " ")
            .replace('\n', ' ');
    const QString disconnected = GetResString(7101, "Disconnected");
    const QStringList after = w.linesFrom(before);
    const int failed = after.indexOf(errorLine);
    QVERIFY2(failed >= 0, qPrintable(after.join('\n')));
    QCOMPARE(after.value(failed + 1), disconnected);
    QCOMPARE(after.count(disconnected), 1);
    // The modem named just before the error when it said who it is.
    QCOMPARE(after.indexOf(GetResString(7104, "FAKECOM", "FM-100", "1.0.7")), identified ? failed - 1 : -1);
    QVERIFY(after.indexOf(GetResString(7140)) < failed);
    QVERIFY(!after.contains(GetResString(7181))); // an interactive start never retries

    // One box, with the description (7180 is the context only when not described).
    QCOMPARE(w.boxPrompts(), QStringList{error.description});
    QCOMPARE(w.dialogs.messageBoxes().first().style, int(Dialogs::Exclamation));
    QCOMPARE(w.tabSheet()->currentIndex(), 2);
    QVERIFY(!w.context->settings().LastRunOk);
    QVERIFY(!w.tabSheet()->isTabEnabled(1));
    QCOMPARE(w.page()->cmdConnect->text(), GetResString(7105));
    QVERIFY(w.page()->cmdConnect->isEnabled());
    QVERIFY(w.window->session().ModemExclusive()->IsFree());
    QVERIFY(!QApplication::overrideCursor()); // the busy pointer is gone

    // Once the cause is gone the same button connects.
    holder.close();
    fake.setPinState(FakeModem::PinState::Ready);
    w.window->session().GetModem()->setDevicePath(fake.devicePath());
    // Without this the box of the failed start would be counted below.
    w.dialogs.clearCalls();
    w.page()->cmdConnect->click();
    QCOMPARE(w.window->session().GetModem()->State(), ModemState::Ready);
    QVERIFY(w.context->settings().LastRunOk);
    QVERIFY(w.dialogs.messageBoxes().isEmpty());
    QVERIFY(w.tabSheet()->isTabEnabled(1));
}

void TestModemWindow::silentModem_givesUpWithinSeconds()
{
    StartedFake fake;
    QVERIFY2(fake.started, qPrintable(fake.errorString()));
    // The pattern matches any command, so the port opens normally and only the answers are
    // missing.
    fake.script(".*", {"@silence"});
    Window w(&fake, false);
    const int before = w.lines().size();
    QElapsedTimer clock;
    clock.start();
    // The click returns after the start has given up, so the clock covers the whole attempt.
    w.page()->cmdConnect->click();
    // A few probes, not the minute of a network operation.
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));

    const ErrorRecord error = w.window->session().LastError().ToErr();
    // An open port without an answer has an error of its own, 12002, unlike a missing one, which
    // gives 12100.
    QCOMPARE(error.number, kCustom + 12002);
    const QStringList after = w.linesFrom(before);
    const int failed = after.indexOf("Modem status: ERROR=12002: " + GetResString(7182, error.description));
    QVERIFY2(failed >= 0, qPrintable(after.join('\n')));
    QCOMPARE(after.value(failed + 1), QStringLiteral("Modem status: Disconnected"));
    QCOMPARE(w.boxPrompts(), QStringList{error.description});
    QCOMPARE(w.tabSheet()->currentIndex(), 2);
    QVERIFY(!w.context->settings().LastRunOk);
    QVERIFY(w.page()->cmdConnect->isEnabled());
}

void TestModemWindow::startup_modemGone_opensOnSettings()
{
    // The last run connected, but the modem was unplugged since.
    StartedFake fake;
    QVERIFY2(fake.started, qPrintable(fake.errorString()));
    fake.hangUp();
    // The device name goes away some time after the hang-up; building the window earlier could
    // still find it.
    QTRY_VERIFY(!QFileInfo::exists(fake.devicePath()));
    // The stored page is the single send, so landing on the settings page shows that the failed
    // start overrides it.
    Window w(&fake, true, [](Settings &settings) { settings.MainTabSheet = 1; });

    QCOMPARE(w.window->session().GetModem()->State(), ModemState::Disconnected);
    QCOMPARE(w.window->session().LastError().Number(), kCustom + 12100);
    const QStringList lines = w.lines();
    const int failed = lines.indexOf(QRegularExpression("^Modem status: ERROR=12100: .*port missing\\)$"));
    QVERIFY2(failed >= 0, qPrintable(lines.join('\n')));
    QCOMPARE(lines.value(failed + 1), QStringLiteral("Modem status: Disconnected"));
    // A start made by the program itself also shows its failure in a box, but only once.
    QCOMPARE(w.dialogs.messageBoxes().size(), 1);
    QCOMPARE(w.tabSheet()->currentIndex(), 2);
    QVERIFY(!w.context->settings().LastRunOk);
    QVERIFY(!w.tabSheet()->isTabEnabled(1));
    QVERIFY(w.page()->cmdConnect->isEnabled());
}

void TestModemWindow::enableRules_data()
{
    QTest::addColumn<bool>("connected");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<QStringList>("enabled");
    QTest::addColumn<QStringList>("disabled");
    // The names fall into three groups: those that need a ready modem and a free lock but are menu
    // items, the page controls with the same need, and those that need only the free lock.
    const QStringList readyOnly{"mnuFileList", "mnuViewSend", "mnuViewList"};
    const QStringList readyAndFree{
        "cmdSend",         "cmdSelPhonebookFilename", "chkLoadPhonebookFromSim", "cmdSelListFilename",
        "cmdReadMessages", "cmdCallForward"};
    const QStringList freeOnly{"mnuFilePhonebook", "cmdConnect", "cmdSMSC"};
    QTest::newRow("ready and free") << true << false
                                    << readyOnly + readyAndFree + freeOnly + QStringList{"cmdSendList"}
                                    << QStringList{};
    // The list button stays enabled while the lock is taken, as long as the modem is connected;
    // the settings view does not depend on either.
    QTest::newRow("ready and locked")
        << true << true << QStringList{"cmdSendList", "mnuViewConfig"} << readyOnly + readyAndFree + freeOnly;
    QTest::newRow("disconnected and free") << false << false << freeOnly + QStringList{"mnuViewConfig"}
                                           << readyOnly + readyAndFree + QStringList{"cmdSendList"};
    QTest::newRow("disconnected and locked")
        << false << true << QStringList{"mnuViewConfig"}
        << readyOnly + readyAndFree + freeOnly + QStringList{"cmdSendList"};
}

void TestModemWindow::enableRules()
{
    QFETCH(bool, connected);
    QFETCH(bool, locked);
    QFETCH(QStringList, enabled);
    QFETCH(QStringList, disabled);

    StartedFake fake;
    QVERIFY2(fake.started, qPrintable(fake.errorString()));
    Window w(&fake);
    QCOMPARE(w.window->session().GetModem()->State(), ModemState::Ready);
    // The window is connected first and then disconnected, so the last start counts as successful
    // and the pages stay available.
    if (!connected) {
        w.page()->cmdConnect->click();
        QTRY_COMPARE(w.window->session().GetConnection()->LastState(), ModemState::Disconnected);
    }
    // Outlives the lock's use of it below; the lock is given back before the function ends.
    QObject owner;
    if (locked)
        QVERIFY(w.window->session().ModemExclusive()->TryTake(&owner));

    // Some of the page controls carry no object name.
    const QHash<QString, QWidget *> unnamed{
        {"cmdSelPhonebookFilename", w.singleSendPage()->cmdSelPhonebookFilename},
        {"chkLoadPhonebookFromSim", w.singleSendPage()->chkLoadPhonebookFromSim}};
    // Returns nothing for a name that is not found, so that a mistyped name fails as missing and
    // does not pass as disabled.
    auto isEnabled = [&](const QString &name) -> std::optional<bool> {
        // value() gives a null pointer for names that are not in the table, and the search goes on
        // among the window's children.
        if (QWidget *widget = unnamed.value(name))
            return widget->isEnabled();
        if (QAction *action = w.window->findChild<QAction *>(name))
            return action->isEnabled();
        if (QWidget *widget = w.window->findChild<QWidget *>(name))
            return widget->isEnabled();
        return std::nullopt;
    };
    for (const QString &name : enabled) {
        // Checked before the value is read, because reading an empty optional is undefined.
        QVERIFY2(isEnabled(name).has_value(), qPrintable(name));
        QVERIFY2(*isEnabled(name), qPrintable(name + " is disabled"));
    }
    for (const QString &name : disabled) {
        QVERIFY2(isEnabled(name).has_value(), qPrintable(name));
        QVERIFY2(!*isEnabled(name), qPrintable(name + " is enabled"));
    }
    // The pages follow the last start, not the connection or the lock.
    QVERIFY(w.tabSheet()->isTabEnabled(0) && w.tabSheet()->isTabEnabled(1));

    // Giving the lock back brings the controls back at once.
    if (locked) {
        w.window->session().ModemExclusive()->Take(nullptr);
        QVERIFY(w.page()->cmdConnect->isEnabled());
        // Freeing the lock is not enough for sending, which also needs the connection.
        QCOMPARE(w.singleSendPage()->cmdSend->isEnabled(), connected);
    }
}

void TestModemWindow::menus_captionsAndAccessKeys_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("id");
    const QList<std::pair<const char *, int>> items{
        {"mnuFile", 1910},
        {"mnuFilePhonebook", 1911},
        {"mnuFileList", 1912},
        {"mnuFileExit", 1913},
        {"mnuView", 1920},
        {"mnuViewSend", 1921},
        {"mnuViewList", 1922},
        {"mnuViewConfig", 1923},
        {"mnuViewMessageDetail", 1924},
        {"mnuReport", 1930},
        {"mnuReportCopy", 1931},
        {"mnuReportClear", 1932},
        {"mnuReportMessageDetail", 1933},
        {"mnuReportMessageReply", 1934},
        {"mnuReportMessageForward", 1935},
        {"mnuSupport", 1940},
        {"mnuSupportShow", 1941},
        {"mnuSupportRequest", 1942},
        {"mnuSupportDownloadProfile", 1943},
        {"mnuSupportShowLogFile", 1944},
        {"mnuSupportShowLogFolder", 1945},
        {"mnuHelp", 1950},
        {"mnuHelpContents", 1951},
        {"mnuHelpAbout", 1952},
    };
    // The item's name is also the row's tag, so a failure shows which item it was.
    for (const auto &[name, id] : items)
        QTest::newRow(name) << QString::fromLatin1(name) << id;
}

void TestModemWindow::menus_captionsAndAccessKeys()
{
    QFETCH(QString, name);
    QFETCH(int, id);
    MainWindowFixture w;
    QString caption;
    // A top-level entry is a QMenu with a title, and any other entry is a QAction with a text, so
    // the name is tried as a menu first.
    if (const QMenu *menu = w.window->findChild<QMenu *>(name)) {
        QVERIFY2(w.window->menuBar()->actions().contains(menu->menuAction()), "not in the menu bar");
        caption = menu->title();
    } else {
        const QAction *action = w.window->findChild<QAction *>(name);
        QVERIFY2(action, "no such item");
        caption = action->text();
    }
    // Compares with the string table and not with a fixed text, so the entry number is what is
    // tested.
    QCOMPARE(caption, GetResString(id));
    QVERIFY2(!accessKey(caption).isEmpty(), qPrintable(caption));
}

void TestModemWindow::menus_accessKeysAreUniquePerMenu()
{
    MainWindowFixture w;
    const QList<QAction *> bar = w.window->menuBar()->actions();
    QStringList order;
    QStringList barKeys;
    for (const QAction *entry : bar) {
        const QMenu *menu = entry->menu();
        // Each entry of the bar must open a menu; the lines below use the pointer.
        QVERIFY(menu);
        order << menu->objectName();
        barKeys << accessKey(menu->title());
        QStringList keys;
        for (const QAction *item : menu->actions()) {
            if (item->isSeparator())
                continue;
            const QString key = accessKey(item->text());
            // An item without an access key gives an empty string, so a second one in the same
            // menu fails here as well.
            QVERIFY2(!keys.contains(key), qPrintable(menu->objectName() + ": " + item->text()));
            keys << key;
        }
    }
    QCOMPARE(order, (QStringList{"mnuFile", "mnuView", "mnuReport", "mnuSupport", "mnuHelp"}));
    // A set drops duplicates, so equal sizes mean that no two menus share a key.
    QCOMPARE(QSet<QString>(barKeys.begin(), barKeys.end()).size(), barKeys.size());
    QCOMPARE(w.action("mnuHelpContents")->shortcut(), QKeySequence(Qt::Key_F1));
}

void TestModemWindow::help_opensTheManual_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("manual");
    QTest::newRow("F1, English") << "en"
                                 << "F1"
                                 << "Vardeck_en.html";
    QTest::newRow("Help menu, English") << "en"
                                        << "menu"
                                        << "Vardeck_en.html";
    QTest::newRow("report toolbar help button") << "en"
                                                << "button"
                                                << "Vardeck_en.html";
    QTest::newRow("F1, Italian") << "it"
                                 << "F1"
                                 << "Vardeck_it.html";
    QTest::newRow("Help menu, Italian") << "it"
                                        << "menu"
                                        << "Vardeck_it.html";
}

void TestModemWindow::help_opensTheManual()
{
    QFETCH(QString, language);
    QFETCH(QString, how);
    QFETCH(QString, manual);
    InstallStringTables(QLocale(language == "it" ? QLocale::Italian : QLocale::English));
    // Installed before the window and removed after it, so no help call can reach a real browser.
    ShellSpy shell;
    MainWindowFixture w;
    QCOMPARE(w.context->settings().Language, language);

    if (how == "F1") {
        w.window->activateWindow();
        // A key press reaches the shortcut only in an active window, and activation takes effect
        // later than the call.
        QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
        QTest::keyClick(w.window.get(), Qt::Key_F1);
    } else if (how == "menu") {
        w.action("mnuHelpContents")->trigger();
    } else {
        // Found by its object name, so the name must stay as it is in the toolbar.
        QToolButton *button = w.window->findChild<QToolButton *>("cmdHelp");
        QVERIFY(button);
        button->click();
    }

    QCOMPARE(shell.targets.size(), 1);
    const QUrl url(shell.targets.first());
    QVERIFY2(url.isLocalFile(), qPrintable(shell.targets.first()));
    QCOMPARE(QFileInfo(url.toLocalFile()).fileName(), manual);
    // toLocalFile() leaves out the part after "#", so the path can be compared with the setting
    // and the fragment is checked apart.
    QCOMPARE(url.toLocalFile(), w.context->settings().HelpFile);
    QCOMPARE(url.fragment(), QStringLiteral("10000"));
    QVERIFY(w.dialogs.messageBoxes().isEmpty());
}

void TestModemWindow::help_failureShowsOneBoxWithThePath_data()
{
    QTest::addColumn<bool>("manualThere");
    QTest::addColumn<int>("reason"); // the box's text
    QTest::newRow("no program opens the manual") << true << 7811;
    QTest::newRow("the manual is missing") << false << 7810;
}

void TestModemWindow::help_failureShowsOneBoxWithThePath()
{
    QFETCH(bool, manualThere);
    QFETCH(int, reason);
    // This spy reports failure for every open, whether the manual exists or not.
    ShellSpy shell(false);
    MainWindowFixture w;
    const QString manual = w.context->settings().HelpFile;
    // Starts both rows without the file, and the first row then writes a small one of its own.
    QFile::remove(manual);
    if (manualThere) {
        QVERIFY(QDir().mkpath(QFileInfo(manual).absolutePath()));
        // writeFile returns the path, so an empty result means that the file could not be written.
        QVERIFY(!writeFile(manual, "<html></html>").isEmpty());
    }
    QVERIFY(QDir().mkpath(w.dir.filePath("Log")));
    w.context->log().OpenLog(w.dir.filePath("Log"));
    const int before = w.lines().size();
    w.action("mnuHelpContents")->trigger();
    // The open is tried even when the manual is missing; the file's presence only decides which
    // reason is shown.
    QCOMPARE(shell.targets.size(), 1);
    // One box that names the reason and the whole path, to open it by hand.
    QCOMPARE(w.boxPrompts(), QStringList{GetResString(reason, manual)});
    QCOMPARE(w.dialogs.messageBoxes().first().style, int(Dialogs::Exclamation));
    // The failure belongs in the box and the log, and the report stays as it was.
    QCOMPARE(w.lines().size(), before);
    // Closed first, so that what was logged is in the file when it is read.
    w.context->log().CloseLog();
    QFile log(w.context->log().Filename());
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    QVERIFY2(text.contains("[ ! ]") && text.contains("Cannot open <" + shell.targets.first() + ">"),
             qPrintable(text));
    QVERIFY(!text.contains("Windows"));
}

void TestModemWindow::about_showsVersionAndCaptions_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("site"); // the maker's site in the tables; "" the shipped placeholder
    QTest::newRow("English, placeholder addresses hidden") << "en"
                                                           << "Version 2.14.0"
                                                           << "";
    QTest::newRow("Italian, placeholder addresses hidden") << "it"
                                                           << "Versione 2.14.0"
                                                           << "";
    QTest::newRow("English, a real site: shown and opened") << "en"
                                                            << "Version 2.14.0"
                                                            << "www.kestal.it";
}

void TestModemWindow::about_showsVersionAndCaptions()
{
    QFETCH(QString, language);
    QFETCH(QString, version);
    QFETCH(QString, site);
    InstallStringTables(QLocale(language == "it" ? QLocale::Italian : QLocale::English));
    if (!site.isEmpty()) {
        // Starts from the shipped table and changes only the two entries with the site, so the
        // other captions stay comparable.
        QHash<int, QString> table = LoadStringTable(language);
        table.insert(404, "|https://" + site + "/en/");
        // "\\n" puts a backslash and an n into the table, not a line break.
        table.insert(405, "Kestal Software\\nMilan, Italy\\n" + site);
        SetStringTable(table);
    }
    // Declared before the window, so the tables are put back only after the window is gone.
    const auto tables = qScopeGuard([] { InstallStringTables(QLocale(QLocale::English)); });
    ShellSpy shell;
    MainWindowFixture w;

    // The window lives only while shown: read it from inside.
    struct Seen
    {
        bool shown = false;
        bool modalOverMain = false;
        QStringList texts;
        QString logoTip;
        bool logoShown = false;
    } seen;
    // Showing the about window blocks until it closes. The timer is queued beforehand and fires
    // inside the window's own event loop.
    QTimer::singleShot(0, this, [&] {
        // Anything else that is modal gives a null pointer; seen.shown then stays false and the
        // test fails with its own message.
        auto *about = qobject_cast<frmAbout *>(QApplication::activeModalWidget());
        if (!about)
            return;
        seen.shown = true;
        seen.modalOverMain = about->isModal() && about->parentWidget() == w.window.get();
        seen.texts = {about->windowTitle(),          about->lblTitle->text(),    about->lblVersion->text(),
                      about->lblDescription->text(), about->lblContacts->text(), about->lblCopyright->text(),
                      about->cmdOK->text()};
        seen.logoTip = about->picLogo->toolTip();
        seen.logoShown = about->picLogo->isVisible();
        // The logo is hidden when there is no real site, so only a visible one is clicked.
        if (seen.logoShown)
            about->picLogo_Click();
        // Closes the window, which lets the trigger below return.
        about->cmdOK->click();
    });
    // A window that does not close by itself must not hang the test.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, this, [] {
        if (QWidget *box = QApplication::activeModalWidget())
            box->close();
    });
    watchdog.start(5000);
    // Returns only when the about window has closed.
    w.action("mnuHelpAbout")->trigger();
    // A single-shot timer is inactive once it has fired, so an active one proves that OK closed
    // the window within 5 seconds.
    QVERIFY2(watchdog.isActive(), "the about window did not close with OK");

    QVERIFY2(seen.shown, "no about window");
    QVERIFY(seen.modalOverMain);
    // A placeholder address (a reserved .example name) would lead nowhere:
    // its contact line and the logo's link are left out.
    QString contacts = GetResString(405).replace("\r\n", "\n");
    // Cuts the last line by its length, which holds as long as the entry ends with exactly this
    // address.
    if (site.isEmpty())
        contacts.chop(QStringLiteral("\nwww.kestal.example").size());
    // In the order in which the texts were read above, from the window title to the button.
    QStringList expected{GetResString(400), GetResString(401), version,          GetResString(403),
                         contacts,          GetResString(406), GetResString(407)};
    expected.replaceInStrings("\r\n", "\n"); // labels break lines with LF
    QCOMPARE(seen.texts, expected);
    QVERIFY2(seen.logoTip.startsWith("https://"), qPrintable(seen.logoTip));
    QCOMPARE(seen.logoShown, !site.isEmpty());
    // The address opened by the logo must be the one its tool tip shows; with a placeholder
    // nothing may be opened.
    QCOMPARE(shell.targets, site.isEmpty() ? QStringList{} : QStringList{seen.logoTip});
    QVERIFY(!QApplication::activeModalWidget());
}

QTEST_MAIN(TestModemWindow)
#include "tst_modemwindow.moc"
