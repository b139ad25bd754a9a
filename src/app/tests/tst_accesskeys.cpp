/*
 * Opens the windows of the main program one by one, in English and Italian, and fails when two
 * visible captions of one window share an Alt key. Each data row names a language and a window;
 * the test brings that window up over the fixture, accessKeys() groups its captions by shortcut,
 * and clashes() turns each group of more than one into text for the failure message. The row's
 * window name is also what steers the set-up, so its wording must match the string tests in
 * uniquePerWindow().
 */
#include "MainWindowFixture.h"

#include "app/frmMain.h"

#include "messaging/ListSendPage.h"
#include "messaging/SmsSender.h"
#include "records/AppContext.h"
#include "resources/StringTables.h"
#include "windows/ReportList.h"
#include "windows/frmDetail.h"
#include "windows/frmSupport.h"

#include "foundation/KestalResource.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QMap>
#include <QMenuBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

namespace {

// The captions of window that a user can reach with Alt and a letter now:
// buttons and boxes, labels with a buddy, frames, tabs and the menu bar,
// as far as they are shown. Windows of their own (the detail window over the
// main window) count for themselves.
QMap<QString, QStringList> accessKeys(QWidget *window)
{
    QMap<QString, QStringList> keys;
    auto add = [&](const QString &caption) {
        const QKeySequence key = QKeySequence::mnemonic(caption);
        // A caption without a mnemonic gives an empty sequence and is left out, so captions
        // without an access key never clash with each other.
        if (!key.isEmpty())
            keys[key.toString()].append(caption);
    };
    // findChildren() descends through the whole tree, including child windows, which is why the
    // window() test below is needed.
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        // isVisibleTo() asks whether the widget would show if window did, so widgets on a tab page
        // that is not current drop out and may reuse a letter.
        if (widget->window() != window || !widget->isVisibleTo(window))
            continue;
        if (auto *button = qobject_cast<QAbstractButton *>(widget))
            add(button->text());
        else if (auto *label = qobject_cast<QLabel *>(widget); label && label->buddy())
            add(label->text());
        else if (auto *frame = qobject_cast<QGroupBox *>(widget))
            add(frame->title());
        else if (auto *tabs = qobject_cast<QTabBar *>(widget)) {
            // A tab bar is one widget with many captions, so each tab counts by itself.
            for (int i = 0; i < tabs->count(); ++i)
                add(tabs->tabText(i));
        } else if (auto *menus = qobject_cast<QMenuBar *>(widget)) {
            // Only the menu titles count; the entries inside a menu are reached after it opens and
            // do not compete here.
            for (const QAction *menu : menus->actions())
                add(menu->text());
        }
    }
    return keys;
}

// Lists each shortcut with more than one caption, empty when there is none. Captions "&Send" and
// "&Stop" give "Alt+S: &Send / &Stop".
QString clashes(const QMap<QString, QStringList> &keys)
{
    QStringList found;
    for (auto it = keys.cbegin(); it != keys.cend(); ++it) {
        if (it.value().size() > 1)
            found << it.key() + QStringLiteral(": ") + it.value().join(QStringLiteral(" / "));
    }
    return found.join(QStringLiteral("; "));
}

} // namespace

class TestAccessKeys : public QObject
{
    Q_OBJECT

private slots:
    // Runs after each row, also a failed one, so the language of a row does not carry over to what
    // follows.
    void cleanup() { InstallStringTables(QLocale(QLocale::English)); }
    void uniquePerWindow_data();
    void uniquePerWindow();
};

// Two languages times seven windows make fourteen rows, because a translation can bring in a clash
// the English texts do not have.
void TestAccessKeys::uniquePerWindow_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("window");
    for (const char *language : {"en", "it"}) {
        for (const char *window :
             {"multi SMS page", "multi SMS page, while sending", "send SMS page", "settings page",
              "support window", "detail of a received message", "detail of a sent message"})
            QTest::addRow("%s, %s", language, window)
                << QString::fromLatin1(language) << QString::fromLatin1(window);
    }
}

void TestAccessKeys::uniquePerWindow()
{
    QFETCH(QString, language);
    QFETCH(QString, window);
    // The tables come before the fixture, so that texts read while the window is built are already
    // in the row's language.
    InstallStringTables(QLocale(language));
    // Connected, so every page and button is there to be pressed.
    MainWindowFixture w(nullptr, [&](Settings &settings) { w.prepareForSending(settings, 1); });
    QWidget *shown = w.window.get();
    if (window.contains(QLatin1String("page"))) {
        // The page is picked by the start of the name: "multi SMS page, while sending" gives 0,
        // "send SMS page" gives 1, and "settings page" falls through to 2.
        const int page = window.startsWith(QLatin1String("multi"))  ? 0
                         : window.startsWith(QLatin1String("send")) ? 1
                                                                    : 2;
        w.tabSheet()->setCurrentIndex(page);
        // An index out of range would leave the old page showing, and the test would then check
        // the wrong captions.
        QCOMPARE(w.tabSheet()->currentIndex(), page);
        // The send button becomes the stop button while a list goes out.
        if (window.endsWith(QLatin1String("while sending")))
            w.listSendPage()->SetStopMode(true);
    } else if (window == QLatin1String("support window")) {
        w.action(QStringLiteral("mnuSupportShow"))->trigger();
        shown = w.supportWindow();
    } else {
        // Both detail rows send the same message; this only decides whether the line "hello" or
        // its answer "R:hello" is opened.
        const bool sent = window.endsWith(QLatin1String("sent message"));
        auto record = SMSStructPtr::create();
        record->SetDestination(QStringLiteral("+393337654321"));
        record->SetBody(QStringLiteral("hello"));
        QCOMPARE(w.window->session().GetSmsSender()->SendSms(record, false, false), 0);
        ReportList *report = w.window->report();
        // The simulator answers every delivered message with "R:" + its text.
        QTRY_VERIFY(w.lineWithBody(QStringLiteral("R:hello")) >= 0);
        report->setCurrentIndex(w.lineWithBody(sent ? QStringLiteral("hello") : QStringLiteral("R:hello")));
        report->ShowMessageDetail();
        shown = w.detailWindow();
    }
    QTRY_VERIFY(shown->isVisible());
    const QMap<QString, QStringList> keys = accessKeys(shown);
    // With no captions at all there could be no clash either, so an empty result must fail by
    // itself.
    QVERIFY2(!keys.isEmpty(), "no access keys found");
    QVERIFY2(clashes(keys).isEmpty(), qPrintable(clashes(keys)));
}

QTEST_MAIN(TestAccessKeys)
#include "tst_accesskeys.moc"
