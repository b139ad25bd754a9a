/*
 * Checks the main window as the user finds it: the page it opens on, what is enabled, how it is
 * sized and placed, and what it looks like. A window built here connects by itself when its
 * settings say that the last run connected, and otherwise opens unconnected, so a test picks its
 * starting point with that one flag. Page 0 is the list, 1 the single send and 2 the settings. The
 * string tables are shared by the whole process, so a test that changes the language puts English
 * back.
 */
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
#include <QComboBox>
#include <QDir>
#include <QLayout>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// First run unless the last run is said to have connected.
struct Window : MainWindowFixture
{
    // The null modem makes the fixture use the simulator. The flag is saved by the callback,
    // before the window reads its settings.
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
    void minimumSize_everyControlReadable_data();
    void minimumSize_everyControlReadable();
    void defaultSize_fitsTheScreen();
    void reportResized_keepsItsLastLineInView();
    void screenshots_data();
    void screenshots();
};

void TestMainWindow::firstRun_opensOnSettingsWithWelcomeAndSendPagesOff()
{
    Window w;
    // Index 2 is the settings page, the one place where a first connection can be made.
    QCOMPARE(w.tabSheet()->currentIndex(), 2);
    QVERIFY(!w.tabSheet()->isTabEnabled(0));
    QVERIFY(!w.tabSheet()->isTabEnabled(1));
    QVERIFY(w.reportLines().contains("WELCOME!  TO SEND YOUR FIRST SMS:"));
    QCOMPARE(w.window->session().GetModem()->State(), ModemState::Disconnected);
    // Not connected, yet nothing holds the modem lock: the phonebook item is off here because no
    // start has succeeded so far. After a connection it stays on even when disconnected, as the
    // next test shows.
    QVERIFY(!w.action("mnuFilePhonebook")->isEnabled());
}

void TestMainWindow::connectButton_connectsThenEnablesTheSendPages()
{
    Window w;
    w.modemSettingsPage()->cmdConnect->click();
    // The click may return before the connection object has taken in the new state, so the test
    // polls its last state and not the modem's own.
    QTRY_COMPARE(w.window->session().GetConnection()->LastState(), ModemState::Ready);
    QVERIFY(w.tabSheet()->isTabEnabled(1));
    QVERIFY(w.action("mnuFileList")->isEnabled());
    // The same button disconnects once the modem is ready.
    w.modemSettingsPage()->cmdConnect->click();
    QTRY_COMPARE(w.window->session().GetConnection()->LastState(), ModemState::Disconnected);
    QVERIFY(!w.action("mnuFileList")->isEnabled());
    // Loading a list needs a ready modem, whereas the phonebook item stays usable after
    // disconnecting.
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
    // Any object can stand as the holder. Taking the lock must switch the controls off at once,
    // since nothing here returns to the event loop.
    w.window->session().ModemExclusive()->Take(&owner);
    QVERIFY(!w.modemSettingsPage()->cmdConnect->isEnabled());
    QVERIFY(!w.action("mnuFilePhonebook")->isEnabled());
    // Taking it for a null owner gives the lock back.
    w.window->session().ModemExclusive()->Take(nullptr);
    QVERIFY(w.modemSettingsPage()->cmdConnect->isEnabled());
}

void TestMainWindow::defaultPlacement_data()
{
    QTest::addColumn<int>("screenHeight");
    QTest::addColumn<QList<int>>("placement");
    // 1024 pixels at 15 twips make 15360 twips. The expected 12288 is 80% of that, and each 512 is
    // a thirtieth of it.
    QTest::newRow("1024 pixels at 15 twips") << 1024 << QList<int>{14043, 12288, 512, 512};
    // 300 pixels make 4500 twips, of which 80% would be 3600, less than the minimum of 7125. The
    // last two values still follow the screen: 4500 / 30 = 150.
    QTest::newRow("small screen takes the minimum") << 300 << QList<int>{9675, 7125, 150, 150};
    // 4000 pixels make 60000 twips, of which 80% would be 48000, so the size stops at 32767, the
    // largest signed 16-bit number. 60000 / 30 = 2000 needs no limit.
    QTest::newRow("very tall screen stays 16-bit") << 4000 << QList<int>{32767, 32767, 2000, 2000};
}

void TestMainWindow::defaultPlacement()
{
    QFETCH(int, screenHeight);
    QFETCH(QList<int>, placement);
    QCOMPARE(MainWindowPlacement::DefaultPlacement(screenHeight, 15.0), placement);
}

void TestMainWindow::minimumSize_everyControlReadable_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("page");
    // Two languages by three pages give six rows, since captions differ in length between the
    // languages.
    for (const char *language : {"en", "it"}) {
        for (int page = 0; page < 3; ++page)
            QTest::addRow("%s, page %d", language, page) << QString::fromLatin1(language) << page;
    }
}

void TestMainWindow::minimumSize_everyControlReadable()
{
    // Run with QT_SCALE_FACTOR=2 too (ctest does): the hints follow the scaling.
    QFETCH(QString, language);
    QFETCH(int, page);
    InstallStringTables(QLocale(language));
    // Also runs when a check below fails and returns early, so the next test starts in English
    // again.
    const auto english = qScopeGuard([] { InstallStringTables(QLocale(QLocale::English)); });
    // Built after the tables are installed, because the captions decide the size hints.
    Window w(true);
    w.tabSheet()->setCurrentIndex(page);
    QVERIFY(w.window->minimumWidth() >= w.window->minimumSizeHint().width());
    QVERIFY(w.window->minimumHeight() >= w.window->minimumSizeHint().height());
    w.window->resize(w.window->minimumSize());
    QTRY_COMPARE(w.window->size(), w.window->minimumSize());
    // Lays the window out now, so that the sizes read below are those of the minimum size and not
    // of the earlier one.
    w.window->layout()->activate();
    QStringList squashed;
    for (QWidget *widget : w.window->findChildren<QWidget *>()) {
        // Parts of a control (the box inside an editable combo) count with it.
        if (widget->window() != w.window.get() || !widget->isVisibleTo(w.window.get()) ||
            qobject_cast<QComboBox *>(widget->parentWidget()))
            continue;
        if (auto *tabs = qobject_cast<QTabBar *>(widget)) {
            // A tab bar's own minimum leaves room for scroll buttons: readable
            // is every tab whole, its caption not cut.
            for (int i = 0; i < tabs->count(); ++i) {
                // The "&" marks the access key and takes no room on the tab, so it must not count
                // in the width.
                const QString caption = QString(tabs->tabText(i)).remove(u'&');
                // QRect::right() is the last pixel inside the tab: in a bar 100 wide, a tab that
                // ends at 99 is whole and one that ends at 100 is cut.
                if (tabs->tabRect(i).right() >= tabs->width() ||
                    tabs->tabRect(i).width() < tabs->fontMetrics().horizontalAdvance(caption))
                    squashed << "tab " + caption;
            }
            continue;
        }
        // A widget without a hint of its own returns an invalid size and is passed over. Misfits
        // are collected, so one failure names them all.
        const QSize needed = widget->minimumSizeHint();
        if (needed.isValid() && (widget->width() < needed.width() || widget->height() < needed.height()))
            squashed << QStringLiteral("%1 %2 (%3x%4 < %5x%6)")
                            .arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName())
                            .arg(widget->width())
                            .arg(widget->height())
                            .arg(needed.width())
                            .arg(needed.height());
    }
    QVERIFY2(squashed.isEmpty(), qPrintable(squashed.join("; ")));
}

void TestMainWindow::defaultSize_fitsTheScreen()
{
    Window w(true);
    const QRect available = w.window->screen()->availableGeometry();
    // Nothing was stored: the first placement is the default one.
    if (w.window->minimumWidth() <= available.width())
        QVERIFY(w.window->frameGeometry().width() <= available.width());
    // A screen smaller than the window's minimum cannot hold it, so each direction is checked only
    // where it can fit.
    if (w.window->minimumHeight() <= available.height())
        QVERIFY(w.window->frameGeometry().height() <= available.height());
    QVERIFY(available.contains(w.window->pos()));
}

void TestMainWindow::reportResized_keepsItsLastLineInView()
{
    Window w(true);
    // Starts 300 pixels above the minimum height to leave room for the shrinking below.
    w.window->resize(w.window->width(), w.window->minimumHeight() + 300);
    ReportList *report = w.window->report();
    for (int i = 0; i < 200; ++i)
        report->ReportAppend(QStringLiteral("line %1").arg(i));
    auto *view = report->findChild<QAbstractItemView *>();
    QVERIFY(view);
    // Asks the model for its row count at each call, because the view may take in new lines later
    // than the report does.
    const auto lastShown = [view] {
        const QModelIndex last = view->model()->index(view->model()->rowCount() - 1, 0);
        return view->viewport()->rect().contains(view->visualRect(last));
    };
    QTRY_VERIFY(lastShown());
    // Shrinking cuts the visible part from below, which would hide the last line if the list did
    // not scroll after it.
    w.window->resize(w.window->width(), w.window->minimumHeight());
    QTRY_COMPARE(w.window->height(), w.window->minimumHeight());
    QTRY_VERIFY(lastShown());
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
        // The inner block destroys the window before English is installed again at the end.
        Window w(true);
        w.window->resize(900, 640);
        // Only the part of the entry before its first colon is looked for, so the value that
        // follows it in the report does not matter.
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
