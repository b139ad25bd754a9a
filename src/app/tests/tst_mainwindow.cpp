#include "MainWindowFixture.h"

#include "app/MainModule.h"
#include "app/MainWindowPlacement.h"
#include "app/frmMain.h"

#include "modemui/ModemConnection.h"
#include "modemui/ModemSettingsPage.h"
#include "records/AppContext.h"
#include "resources/StringTables.h"
#include "telvrax/Modem.h"
#include "windows/ReportList.h"

#include "foundation/KestalResource.h"
#include "foundation/LockedResource.h"
#include "testsupport/ScriptedDialogs.h"

#include <QAbstractItemView>
#include <QAction>
#include <QDir>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// First run unless the last run is said to have connected.
struct Window : MainWindowFixture
{
    explicit Window(bool lastRunOk = false)
        : MainWindowFixture(nullptr, [&](Settings &settings) { settings.SaveLastRunOk(lastRunOk); })
    {}
};

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { InstallStringTables(QLocale(QLocale::English)); }
    void firstRun_opensOnSettingsWithWelcomeAndSendPagesOff();
    void connectButton_connectsThenEnablesTheSendPages();
    void lastRunOk_connectsByItself();
    void enableRules_followTheLock();
    void defaultPlacement_data();
    void defaultPlacement();
    void screenshots_data();
    void screenshots();
};

void TestMainWindow::firstRun_opensOnSettingsWithWelcomeAndSendPagesOff()
{
    Window w;
    QCOMPARE(w.tabSheet()->currentIndex(), 2);
    QVERIFY(!w.tabSheet()->isTabEnabled(0));
    QVERIFY(!w.tabSheet()->isTabEnabled(1));
    QVERIFY(w.reportLines().contains("WELCOME!  TO SEND YOUR FIRST SMS:"));
    QCOMPARE(w.window->session().GetModem()->State(), ModemState::Disconnected);
    QVERIFY(!w.action("mnuFilePhonebook")->isEnabled());
}

void TestMainWindow::connectButton_connectsThenEnablesTheSendPages()
{
    Window w;
    w.modemSettingsPage()->cmdConnect->click();
    QTRY_COMPARE(w.window->session().GetConnection()->LastState(), ModemState::Ready);
    QVERIFY(w.tabSheet()->isTabEnabled(1));
    QVERIFY(w.action("mnuFileList")->isEnabled());
    w.modemSettingsPage()->cmdConnect->click();
    QTRY_COMPARE(w.window->session().GetConnection()->LastState(), ModemState::Disconnected);
    QVERIFY(!w.action("mnuFileList")->isEnabled());
    QVERIFY(w.action("mnuFilePhonebook")->isEnabled());
}

void TestMainWindow::lastRunOk_connectsByItself()
{
    Window w(true);
    QCOMPARE(w.window->session().GetModem()->State(), ModemState::Ready);
    QVERIFY(!w.reportLines().contains("WELCOME!  TO SEND YOUR FIRST SMS:"));
}

void TestMainWindow::enableRules_followTheLock()
{
    Window w(true);
    QObject owner;
    w.window->session().ModemExclusive()->Take(&owner);
    QVERIFY(!w.modemSettingsPage()->cmdConnect->isEnabled());
    QVERIFY(!w.action("mnuFilePhonebook")->isEnabled());
    w.window->session().ModemExclusive()->Take(nullptr);
    QVERIFY(w.modemSettingsPage()->cmdConnect->isEnabled());
}

void TestMainWindow::defaultPlacement_data()
{
    QTest::addColumn<int>("screenHeight");
    QTest::addColumn<QList<int>>("placement");
    QTest::newRow("1024 pixels at 15 twips") << 1024 << QList<int>{14043, 12288, 512, 512};
    QTest::newRow("small screen takes the minimum") << 300 << QList<int>{9675, 7125, 150, 150};
    QTest::newRow("very tall screen stays 16-bit") << 4000 << QList<int>{32767, 32767, 2000, 2000};
}

void TestMainWindow::defaultPlacement()
{
    QFETCH(int, screenHeight);
    QFETCH(QList<int>, placement);
    QCOMPARE(MainWindowPlacement::DefaultPlacement(screenHeight, 15.0), placement);
}

void TestMainWindow::screenshots_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << "en";
    QTest::newRow("Italian") << "it";
}

void TestMainWindow::screenshots()
{
    QFETCH(QString, language);
    InstallStringTables(QLocale(language));
    {
        Window w(true);
        w.window->resize(900, 640);
        QTRY_VERIFY(w.reportHas(GetResString(7103).section(QLatin1Char(':'), 0, 0)));
        // The list shows new lines in batches.
        const QAbstractItemView *view = w.window->report()->findChild<QAbstractItemView *>();
        QVERIFY(view);
        QTRY_COMPARE(view->model()->rowCount(), w.window->report()->lineCount());
        const QString folder = QStringLiteral(VARDECK_BIN_DIR "/../screenshots");
        QDir().mkpath(folder);
        // Run with QT_SCALE_FACTOR=2 for the 200% pictures.
        const QString scale = w.window->devicePixelRatio() > 1 ? QStringLiteral("_200") : QString();
        for (int page = 0; page < 3; ++page) {
            w.tabSheet()->setCurrentIndex(page);
            QVERIFY(w.window->grab().save(
                QStringLiteral("%1/main_%2_page%3%4.png").arg(folder, language).arg(page).arg(scale)));
        }
    }
    InstallStringTables(QLocale(QLocale::English));
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
