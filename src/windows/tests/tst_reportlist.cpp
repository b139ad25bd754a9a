/*
 * Drives a ReportList through its public calls, its named actions and its list view, and compares
 * the outcome with fixed expectations. Each check runs on a Fixture of its own, so no lines,
 * cached messages or dialog answers pass from one test to the next. A typical test puts records
 * into the cache, appends lines that carry their reference numbers, then looks at the current
 * line, the enabled actions and the messages handed to the detail window hooks. The list view
 * takes up new lines in batches, so tests wait for its row count before they use row positions.
 */
#include "windows/ReportList.h"

#include "foundation/KestalResource.h"
#include "foundation/Log.h"
#include "records/SMSCache.h"
#include "records/SMSStruct.h"
#include "resources/StringTables.h"
#include "testsupport/ScriptedDialogs.h"

#include <QAction>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QAbstractItemView>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// The reference given here is the key under which tests later find or remove the record in the
// cache. The status matters mostly for clearing, where a sent message still at Wait is kept.
SMSStructPtr makeRecord(qint32 type, qint16 reference, qint32 status = SMSStruct::Wait)
{
    auto record = SMSStructPtr::create();
    record->SetMsgType(type);
    record->SetMsgRef(reference);
    record->SetStatus(status);
    record->SetOriginator(QStringLiteral("+391234567"));
    record->SetBody(QStringLiteral("hello"));
    return record;
}

// One report over a fresh log, cache and scripted dialogs; the clock is fixed
// so line texts can be compared whole.
struct Fixture
{
    // Members are destroyed in reverse order, so the directory is removed last, after the log that
    // writes into it is gone.
    QTemporaryDir dir;
    Log log;
    ScriptedDialogs dialogs;
    SMSCache cache;
    // Read by the lambda at the time of the call, so a test may switch it after the report was
    // built.
    bool unattended = false;
    bool detailVisible = false;
    QList<SMSStructPtr> shown;
    int detailCloses = 0;
    // Declared last so that it is destroyed first, while the log, dialogs, cache and the flags its
    // hooks use still exist. Those hooks capture this, so a Fixture must stay at the address where
    // it was built.
    std::unique_ptr<ReportList> report;

    explicit Fixture(bool withLog = true)
    {
        if (withLog)
            log.OpenLog(dir.path(), QStringLiteral("test.log"));
        report = std::make_unique<ReportList>(log, dialogs, cache, [this] { return unattended; });
        // Gives the stamp "14:03:27", eight characters, which with the two blanks after it makes
        // the ten that texts() cuts off.
        report->setClock([] { return QTime(14, 3, 27); });
        ReportList::DetailWindowHooks hooks;
        hooks.isVisible = [this] { return detailVisible; };
        // Stands in for the detail window: closing clears the visible flag and is counted, so
        // tests can tell one close from none.
        hooks.close = [this] {
            detailVisible = false;
            ++detailCloses;
        };
        // Showing a message also marks the window visible. From then on isVisible answers true,
        // which is what makes later appended message lines open in it.
        hooks.showMessage = [this](const SMSStructPtr &record) {
            detailVisible = true;
            shown.append(record);
        };
        report->setDetailWindowHooks(hooks);
    }

    QString logText()
    {
        // Flushed first so that lines still buffered in the log are in the file when it is read.
        log.Flush();
        QFile file(dir.filePath(QStringLiteral("test.log")));
        // Opened without the Text flag, so CR LF pairs arrive as written and can be checked. A
        // file that can't be opened gives an empty string, which fails the contains() checks.
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // The name must be the action's exact object name: findChild gives null otherwise, and the
    // tests use the result without checking it.
    QAction *action(const char *name) { return report->findChild<QAction *>(QLatin1String(name)); }

    // Lines without their time stamp.
    QStringList texts() const
    {
        QStringList result;
        // Suits lines made by ReportAppend or the message and error calls. A line from AddLine has
        // no stamp and would lose its first ten characters of text.
        for (int i = 0; i < report->lineCount(); ++i)
            result << report->lineText(i).mid(10);
        return result;
    }
};

} // namespace

// Qt Test runs the private slots in the order declared. A slot whose name ends in _data fills the
// table for the slot of the same name without it, which then runs once per row.
class TestReportList : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the tests. The English tables are fixed here because
    // stringTableFillsControls compares captions and tool tips word for word.
    void initTestCase() { InstallStringTables(QLocale(QStringLiteral("en"))); }

    void appendFormsLine_data();
    void appendFormsLine();
    void appendWritesLogAndSelects();
    void provisionalLines_data();
    void provisionalLines();
    void lineMessagesAndEnableRules_data();
    void lineMessagesAndEnableRules();
    void messageGoneFromCacheHasNoDetail();
    void nextAndPrevious();
    void detailFollowsSelectionAndEnterKey();
    void emptyListClosesDetail();
    void replyAndForwardSignals();
    void contextMenuSelectsLineUnderPointer();
    void reportTextCut_data();
    void reportTextCut();
    void copyPutsReportOnClipboard();
    void clearKeepsWaitingSentMessages();
    void unattendedMsgBoxAnswersItself_data();
    void unattendedMsgBoxAnswersItself();
    void attendedMsgBoxAsksDialogs();
    void reportErrorForms_data();
    void reportErrorForms();
    void longReport_keepsEveryLineAndFollowsTheNewest();
    void stringTableFillsControls();
};

void TestReportList::appendFormsLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("line");
    QTest::newRow("plain text after stamp and two blanks") << "Modem status: Disconnected"
                                                           << "14:03:27  Modem status: Disconnected";
    // Line breaks must not survive inside a line, because the report uses CR LF to end its lines
    // when copied.
    QTest::newRow("CR LF pair becomes one blank") << "a\r\nb"
                                                  << "14:03:27  a b";
    QTest::newRow("lone LF becomes one blank") << "a\nb\n"
                                               << "14:03:27  a b ";
    // A received text must not start a line of its own or drive a terminal.
    QTest::newRow("lone CR shown by name") << "a\r14:03:28  SMS(99) sent"
                                           << "14:03:27  a<CR>14:03:28  SMS(99) sent";
    // The second CR pairs with the LF and becomes one blank, which leaves the first CR on its own
    // to be shown as <CR>.
    QTest::newRow("CR CR LF shows the first CR") << "a\r\r\nb"
                                                 << "14:03:27  a<CR> b";
    // The literal is split after \x08 because a hex escape takes in as many hex digits as follow,
    // and the b would be read as one of them.
    QTest::newRow("terminal escapes shown by name") << "a\x1b[2J\x08"
                                                       "b\x1a"
                                                    << "14:03:27  a<ESC>[2J<BS>b<SUB>";
    // An empty text still makes a line, with the stamp and both blanks.
    QTest::newRow("empty text") << ""
                                << "14:03:27  ";
}

void TestReportList::appendFormsLine()
{
    QFETCH(QString, text);
    QFETCH(QString, line);
    Fixture f;
    f.report->ReportAppend(text);
    QCOMPARE(f.report->lineCount(), 1);
    QCOMPARE(f.report->lineText(0), line);
    // Without a reference argument the line carries -1, the mark for a line about no message.
    QCOMPARE(f.report->lineReference(0), -1);
}

void TestReportList::appendWritesLogAndSelects()
{
    Fixture f;
    f.report->ReportAppend(QStringLiteral("first line"));
    f.report->ReportAppend(42); // any value, in its text form
    QCOMPARE(f.report->lineText(1), QStringLiteral("14:03:27  42"));
    QCOMPARE(f.report->currentIndex(), 1);
    const QString logged = f.logText();
    QVERIFY2(logged.contains(QStringLiteral("first line")), qPrintable(logged));
    // The two blanks show that 42 stands directly after the stamp, and the CR LF that the log ends
    // the line in Windows style.
    QVERIFY(logged.contains(QStringLiteral("  42\r\n")));
    // The view follows the newest line once its batched update ran.
    QTRY_COMPARE(f.report->listView()->currentIndex().row(), 1);
    // Checked after the wait above, since the view's row count may lag behind lineCount() until
    // the batch has run.
    QCOMPARE(f.report->listView()->model()->rowCount(), 2);
}

void TestReportList::provisionalLines_data()
{
    // Steps: "+text" appends, "~text" appends provisionally (replaceNext), "clear" clears.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("lines");
    // "one" is replaced by "two", which is provisional itself and so gives way to "three": three
    // appends leave one line.
    QTest::newRow("two provisional then final make one line")
        << QStringList{"~one", "~two", "three"} << QStringList{"three"};
    QTest::newRow("provisional is replaced, later lines are added")
        << QStringList{"before", "~sending", "sent", "after"} << QStringList{"before", "sent", "after"};
    QTest::newRow("without replace every line stays") << QStringList{"a", "b"} << QStringList{"a", "b"};
    // Clearing must also drop the pending replacement. Otherwise "new" would try to replace a line
    // that is no longer there.
    QTest::newRow("clear after provisional: next line added to empty list")
        << QStringList{"~sending", "clear", "new"} << QStringList{"new"};
    QTest::newRow("provisional welcome-free start") << QStringList{"~only"} << QStringList{"only"};
    // The replacements differ from the old text in length, and in characters against encoded
    // bytes: the last code point takes two UTF-16 units and four UTF-8 bytes. Storage that mixed
    // up these counts would damage the neighbouring lines, so the first line is checked too.
    QTest::newRow("replaced by longer and shorter texts beyond ASCII")
        << QStringList{"\u00e9 first", "~Sending to <Zo\u00eb> .........", "\u20ac ok \U0001F600", "~\u00e0",
                       "next \u2713 \u00fc\u00fc\u00fc\u00fc"}
        << QStringList{"\u00e9 first", "\u20ac ok \U0001F600", "next \u2713 \u00fc\u00fc\u00fc\u00fc"};
    // An empty text replaces "x" just as any other would, so four appends leave three lines, two
    // of them empty.
    QTest::newRow("empty texts") << QStringList{"", "~x", "", "y"} << QStringList{"", "", "y"};
}

void TestReportList::provisionalLines()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, lines);
    Fixture f;
    for (const QString &step : steps) {
        if (step == QLatin1String("clear"))
            f.report->cmdReportClear_Click();
        else if (step.startsWith(QLatin1Char('~')))
            f.report->ReportAppend(step.mid(1), -1, true);
        else
            f.report->ReportAppend(step, -1, false);
    }
    QCOMPARE(f.texts(), lines);
    QCOMPARE(f.report->currentIndex(), lines.size() - 1);
    // The view has to be waited for before its data is read. After that its last row must show the
    // replacement, not the provisional text.
    QTRY_COMPARE(f.report->listView()->model()->rowCount(), lines.size());
    QCOMPARE(f.report->listView()->model()->index(lines.size() - 1, 0).data().toString().mid(10),
             lines.last());
}

void TestReportList::lineMessagesAndEnableRules_data()
{
    QTest::addColumn<int>("kind"); // -1: line without a reference
    QTest::addColumn<bool>("detail");
    QTest::addColumn<bool>("reply");
    QTest::addColumn<bool>("forward");
    // Detail needs a line with a message, reply needs a received one, and forward takes sent or
    // received ones but no status reports.
    QTest::newRow("line about no message") << -1 << false << false << false;
    QTest::newRow("sent message: forward only") << int(SMSStruct::SentMessage) << true << false << true;
    QTest::newRow("received message: reply and forward")
        << int(SMSStruct::ReceivedMessage) << true << true << true;
    QTest::newRow("status report record: detail only")
        << int(SMSStruct::StatusReport) << true << false << false;
}

void TestReportList::lineMessagesAndEnableRules()
{
    QFETCH(int, kind);
    QFETCH(bool, detail);
    QFETCH(bool, reply);
    QFETCH(bool, forward);
    Fixture f;
    qint16 reference = -1;
    if (kind >= 0) {
        reference = 1234;
        // Added before the line is appended, because the actions are checked straight after the
        // append and depend on the kind of the cached record.
        f.cache.Add(makeRecord(kind, reference), false);
    }
    f.report->ReportAppend(QStringLiteral("line"), reference);
    QCOMPARE(f.report->lineReference(0), qint32(reference));
    // With a single line, which is also the current one, index -1 and index 0 must give the same
    // answer.
    QCOMPARE(f.report->HasMessage(-1), kind >= 0);
    QCOMPARE(f.report->HasMessage(0), kind >= 0);
    QCOMPARE(bool(f.report->GetLineMessage(-1)), kind >= 0);
    QCOMPARE(f.report->IsMessageKind(SMSStruct::ReceivedMessage), kind == SMSStruct::ReceivedMessage);
    // The two menu actions and the button offer the same command and must be enabled or disabled
    // together.
    QCOMPARE(f.action("mnuReportMessageDetail")->isEnabled(), detail);
    QCOMPARE(f.action("mnuViewMessageDetail")->isEnabled(), detail);
    QCOMPARE(f.report->findChild<QWidget *>(QStringLiteral("cmdMessageDetail"))->isEnabled(), detail);
    QCOMPARE(f.action("mnuReportMessageReply")->isEnabled(), reply);
    QCOMPARE(f.action("mnuReportMessageForward")->isEnabled(), forward);
}

// HasMessage goes by the reference stored with the line, GetLineMessage by what the cache still
// holds. Code that needs the record must therefore test the returned pointer even when HasMessage
// is true.
void TestReportList::messageGoneFromCacheHasNoDetail()
{
    Fixture f;
    f.cache.Add(makeRecord(SMSStruct::ReceivedMessage, 7), false);
    f.report->ReportAppend(QStringLiteral("received"), 7);
    f.cache.Remove(7);
    QVERIFY(f.report->HasMessage(-1));      // the line still names a message...
    QVERIFY(!f.report->GetLineMessage(-1)); // ...which is no longer there
    f.report->ShowMessageDetail(-1);
    f.report->lstReport_ReplyMsg();
    QVERIFY(f.shown.isEmpty());
    QVERIFY(!f.report->HasMessage(5)); // outside the list
}

void TestReportList::nextAndPrevious()
{
    Fixture f;
    const SMSStructPtr first = makeRecord(SMSStruct::ReceivedMessage, 1);
    const SMSStructPtr second = makeRecord(SMSStruct::SentMessage, 2);
    f.cache.Add(first, false);
    f.cache.Add(second, false);
    // The lines get indexes 0 to 4, with messages at 1 and 3. The last append leaves 4 current, so
    // the first step back lands on 3 and the second skips 2 to reach 1.
    f.report->ReportAppend(QStringLiteral("start"));
    f.report->ReportAppend(QStringLiteral("msg 1"), 1);
    f.report->ReportAppend(QStringLiteral("between"));
    f.report->ReportAppend(QStringLiteral("msg 2"), 2);
    f.report->ReportAppend(QStringLiteral("end"));

    f.report->lstReport_ShowPrevMsg();
    QCOMPARE(f.report->currentIndex(), 3);
    QCOMPARE(f.shown, QList<SMSStructPtr>{second});
    f.report->lstReport_ShowPrevMsg();
    QCOMPARE(f.report->currentIndex(), 1);
    QCOMPARE(f.shown.last(), first);
    // Emptied so that a message shown again by the next call would be noticed.
    f.shown.clear();
    f.report->lstReport_ShowPrevMsg(); // first message line: nothing
    QCOMPARE(f.report->currentIndex(), 1);
    QVERIFY(f.shown.isEmpty());

    f.report->lstReport_ShowNextMsg();
    QCOMPARE(f.report->currentIndex(), 3);
    QCOMPARE(f.shown.last(), second);
    const qsizetype shownBefore = f.shown.size();
    f.report->lstReport_ShowNextMsg(); // last message line: nothing
    QCOMPARE(f.report->currentIndex(), 3);
    QCOMPARE(f.shown.size(), shownBefore);
}

void TestReportList::detailFollowsSelectionAndEnterKey()
{
    Fixture f;
    const SMSStructPtr record = makeRecord(SMSStruct::ReceivedMessage, 9);
    f.cache.Add(record, false);
    f.report->ReportAppend(QStringLiteral("msg"), 9);
    f.report->ReportAppend(QStringLiteral("plain"));
    QVERIFY(f.shown.isEmpty()); // detail window closed: appends open nothing

    f.report->show();
    // The window must be on screen and the rows laid out before visualRect gives a position that a
    // click can hit.
    QVERIFY(QTest::qWaitForWindowExposed(f.report.get()));
    QAbstractItemView *view = f.report->listView();
    QTRY_COMPARE(view->model()->rowCount(), 2);

    // A user click on the message line is the list's click handling.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(view->model()->index(0, 0)).center());
    // A click moves the current line and updates the actions but leaves the detail window closed.
    // It takes the Return key to open it.
    QCOMPARE(f.report->currentIndex(), 0);
    QVERIFY(f.action("mnuReportMessageReply")->isEnabled());
    QVERIFY(f.shown.isEmpty());

    QTest::keyClick(view, Qt::Key_Return);
    QCOMPARE(f.shown, QList<SMSStructPtr>{record});

    // With the detail window open, a new message line is followed.
    const SMSStructPtr next = makeRecord(SMSStruct::SentMessage, 10);
    f.cache.Add(next, false);
    // The Return key above ran the showMessage hook, so the detail window now counts as visible
    // and this append is expected to show its own message.
    f.report->ReportAppend(QStringLiteral("sent"), 10);
    QCOMPARE(f.shown.last(), next);
}

void TestReportList::emptyListClosesDetail()
{
    Fixture f;
    // An open window with no line to describe would show stale contents, so asking for the detail
    // of an empty list closes it.
    f.detailVisible = true;
    f.report->ShowMessageDetail(-1);
    QCOMPARE(f.detailCloses, 1);
    QVERIFY(f.shown.isEmpty());
}

void TestReportList::replyAndForwardSignals()
{
    Fixture f;
    const SMSStructPtr received = makeRecord(SMSStruct::ReceivedMessage, 3);
    f.cache.Add(received, false);
    f.report->ReportAppend(QStringLiteral("received"), 3);
    QSignalSpy replies(f.report.get(), &ReportList::replyRequested);
    QSignalSpy forwards(f.report.get(), &ReportList::forwardRequested);
    // Set by hand so that the reply has an open detail window to close. Its close hook resets the
    // flag.
    f.detailVisible = true;
    f.action("mnuReportMessageReply")->trigger();
    QCOMPARE(replies.size(), 1);
    // Compares pointers: the signal must carry the cached record itself, not an equal copy.
    QCOMPARE(replies.at(0).at(0).value<SMSStructPtr>(), received);
    QCOMPARE(f.detailCloses, 1);
    f.action("mnuReportMessageForward")->trigger();
    QCOMPARE(forwards.size(), 1);

    f.report->ReportAppend(QStringLiteral("no message"));
    // Called directly, past the actions, so these methods must check for a message themselves and
    // not rely on a disabled menu entry.
    f.report->lstReport_ReplyMsg();
    f.report->lstReport_ForwardMsg();
    QCOMPARE(replies.size(), 1);
    QCOMPARE(forwards.size(), 1);
}

void TestReportList::contextMenuSelectsLineUnderPointer()
{
    Fixture f;
    f.cache.Add(makeRecord(SMSStruct::ReceivedMessage, 4), false);
    f.report->ReportAppend(QStringLiteral("msg"), 4);
    f.report->ReportAppend(QStringLiteral("plain"));
    f.report->resize(400, 300);
    f.report->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.report.get()));
    QAbstractItemView *view = f.report->listView();
    QTRY_COMPARE(view->model()->rowCount(), 2);
    const QPoint onFirst = view->visualRect(view->model()->index(0, 0)).center();
    // The position is in viewport coordinates, as visualRect returns them. The second line was
    // current until now, so index 0 shows that the request moved the selection before the menu
    // opened.
    emit view->customContextMenuRequested(onFirst);
    QCOMPARE(f.report->currentIndex(), 0);
    QMenu *menu = f.report->reportMenu();
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(menu->defaultAction(), f.action("mnuReportMessageDetail"));
    QVERIFY(menu->defaultAction()->isEnabled());
    // Closed before the next request, so that a popup left open doesn't interfere with it.
    menu->close();

    // Below the last line: the current line stays.
    emit view->customContextMenuRequested(QPoint(5, view->viewport()->height() - 2));
    QCOMPARE(f.report->currentIndex(), 0);
    menu->close();
}

void TestReportList::reportTextCut_data()
{
    // Lines of 998 characters: with CR LF each adds exactly 1000.
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("linesCopied");
    QTest::addColumn<bool>("cut");
    QTest::newRow("short report copied whole") << 3 << 3 << false;
    // 63 lines come to 63,000 characters, still under the limit of 64,000.
    QTest::newRow("one line short of the limit") << 63 << 63 << false;
    // The 64th line brings the text to exactly 64,000 and is still copied whole. The other six are
    // dropped and "[...]" follows, so the result is five characters longer than the limit.
    QTest::newRow("line reaching the limit exactly is kept, then marker") << 70 << 64 << true;
    // Nothing is left out here, yet the marker appears, because it depends on the limit being
    // reached and not on lines remaining.
    QTest::newRow("last line reaching the limit still gets the marker") << 64 << 64 << true;
}

void TestReportList::reportTextCut()
{
    QFETCH(int, lines);
    QFETCH(int, linesCopied);
    QFETCH(bool, cut);
    Fixture f;
    // AddLine adds no stamp, which keeps the lines at 998 characters. The letter changes from line
    // to line, so a missing or swapped line shows up.
    for (int i = 0; i < lines; ++i)
        f.report->AddLine(QString(998, QLatin1Char('a' + i % 26)));
    QString expected;
    for (int i = 0; i < linesCopied; ++i)
        expected += QString(998, QLatin1Char('a' + i % 26)) + QStringLiteral("\r\n");
    if (cut)
        expected += QStringLiteral("[...]");
    const QString text = f.report->ReportText();
    // Sizes are compared first, so a wrong length is reported as two numbers before the long texts
    // are compared.
    QCOMPARE(text.size(), expected.size());
    QCOMPARE(text, expected);
}

void TestReportList::copyPutsReportOnClipboard()
{
    Fixture f;
    f.report->AddLine(QStringLiteral("welcome"));
    f.report->ReportAppend(QStringLiteral("next"));
    // Puts known other text in place, so the check can't pass on what an earlier copy left behind.
    QGuiApplication::clipboard()->setText(QStringLiteral("old"));
    f.action("mnuReportCopy")->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("welcome\r\n14:03:27  next\r\n"));
}

void TestReportList::clearKeepsWaitingSentMessages()
{
    Fixture f;
    f.cache.Add(makeRecord(SMSStruct::SentMessage, 1, SMSStruct::Wait), false);
    f.cache.Add(makeRecord(SMSStruct::SentMessage, 2, SMSStruct::Ok), false);
    // Has the default status Wait, like record 1, but is a received message. It must go, which
    // shows that the kind counts as well as the status.
    f.cache.Add(makeRecord(SMSStruct::ReceivedMessage, 3), false);
    f.report->ReportAppend(QStringLiteral("received"), 3);
    QVERIFY(f.action("mnuReportMessageReply")->isEnabled());

    f.action("mnuReportClear")->trigger();
    QCOMPARE(f.report->lineCount(), 0);
    QCOMPARE(f.report->currentIndex(), -1);
    QCOMPARE(f.cache.Keys(), QList<qint16>{1});
    QVERIFY(!f.action("mnuReportMessageDetail")->isEnabled());
    QVERIFY(!f.action("mnuReportMessageReply")->isEnabled());
    QVERIFY(!f.action("mnuReportMessageForward")->isEnabled());
    // Checked without waiting: unlike appended lines, a clear must reach the view at once.
    QCOMPARE(f.report->listView()->model()->rowCount(), 0);
    QVERIFY(!f.report->HasMessage(-1));
}

void TestReportList::unattendedMsgBoxAnswersItself_data()
{
    QTest::addColumn<int>("buttons");
    // Zero can serve as "none given" because the rows that pass an answer use other values.
    QTest::addColumn<int>("automatic"); // 0: none given
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("line");
    // Without a default button flag the first button answers, here Yes. The icon flag mixed into
    // the same number must not affect the choice.
    QTest::newRow("yes/no with yes as default")
        << int(Dialogs::YesNo | Dialogs::Exclamation) << 0 << int(Dialogs::Yes) << ">>> Stop? --> Yes";
    QTest::newRow("yes/no with the second button as default")
        << int(Dialogs::YesNo | Dialogs::DefaultButton2) << 0 << int(Dialogs::No) << ">>> Stop? --> No";
    // A box with one button leaves nothing to choose, so the line names no answer.
    QTest::newRow("OK only has no suffix") << int(Dialogs::OkOnly) << 0 << int(Dialogs::Ok) << ">>> Stop?";
    QTest::newRow("given answer wins over the default") << int(Dialogs::RetryCancel) << int(Dialogs::Cancel)
                                                        << int(Dialogs::Cancel) << ">>> Stop? --> Cancel";
    QTest::newRow("abort/retry/ignore third default")
        << int(Dialogs::AbortRetryIgnore | Dialogs::DefaultButton3) << 0 << int(Dialogs::Ignore)
        << ">>> Stop? --> Ignore";
    // The code is returned unchanged, but having no name it adds no suffix to the line.
    QTest::newRow("unknown answer code has no suffix") << int(Dialogs::YesNo) << 99 << 99 << ">>> Stop?";
}

void TestReportList::unattendedMsgBoxAnswersItself()
{
    QFETCH(int, buttons);
    QFETCH(int, automatic);
    QFETCH(int, answer);
    QFETCH(QString, line);
    Fixture f;
    f.unattended = true;
    // Two calls, so that the rows with 0 go through the default argument and not through an
    // explicit zero.
    const int got = automatic ? f.report->ShowMsgBox(QStringLiteral("Stop?"), buttons, QString(), automatic)
                              : f.report->ShowMsgBox(QStringLiteral("Stop?"), buttons);
    QCOMPARE(got, answer);
    QVERIFY(f.dialogs.calls().isEmpty());
    QCOMPARE(f.texts(), QStringList{line});
    QVERIFY(f.logText().contains(line));
}

void TestReportList::attendedMsgBoxAsksDialogs()
{
    Fixture f;
    // Answers have to be queued before the call that uses them, because ShowMsgBox returns the
    // answer directly.
    f.dialogs.queueAnswer(Dialogs::No);
    QCOMPARE(f.report->ShowMsgBox(QStringLiteral("Exit?"), Dialogs::YesNo), int(Dialogs::No));
    f.dialogs.queueAnswer(Dialogs::Ok);
    f.report->ShowMsgBox(QStringLiteral("Note"), Dialogs::Information, QStringLiteral("Own title"));
    const QList<ScriptedDialogs::Call> boxes = f.dialogs.messageBoxes();
    QCOMPARE(boxes.size(), 2);
    QCOMPARE(boxes.at(0).prompt, QStringLiteral("Exit?"));
    // This call passed no title, so the default one is expected.
    QCOMPARE(boxes.at(0).title, QStringLiteral("Vardeck"));
    QCOMPARE(boxes.at(0).style, int(Dialogs::YesNo));
    QCOMPARE(boxes.at(1).title, QStringLiteral("Own title"));
    // A question a person answered leaves no line, in contrast to the unattended case.
    QCOMPARE(f.report->lineCount(), 0);
}

void TestReportList::reportErrorForms_data()
{
    QTest::addColumn<qint32>("number");
    QTest::addColumn<bool>("describe");
    QTest::addColumn<bool>("quiet");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("boxPrompt"); // empty: no box
    QTest::addColumn<QString>("boxTitle");
    // The report line is the same with or without describe. The flag changes the box: without it
    // the context is the prompt under the default title, with it the description is the prompt and
    // the context the title.
    QTest::newRow("context only box") << qint32(53) << false << false << "Saving: ERROR=53: File not found"
                                      << "Saving"
                                      << "Vardeck";
    QTest::newRow("described box titled by context")
        << qint32(53) << true << false << "Saving: ERROR=53: File not found"
        << "File not found"
        << "Saving";
    QTest::newRow("quiet shows no box") << qint32(53) << true << true << "Saving: ERROR=53: File not found"
                                        << ""
                                        << "";
    // The sum is 2147757896 unsigned, which as a signed 32-bit number is 2147757896 - 4294967296 =
    // -2147209400. The line must show that full value, not a shortened one.
    QTest::newRow("custom number stays as raised")
        << qint32(0x80040000u + 12104u) << false << true << "Saving: ERROR=-2147209400: File not found"
        << ""
        << "";
}

void TestReportList::reportErrorForms()
{
    QFETCH(qint32, number);
    QFETCH(bool, describe);
    QFETCH(bool, quiet);
    QFETCH(QString, line);
    QFETCH(QString, boxPrompt);
    QFETCH(QString, boxTitle);
    Fixture f;
    ErrorRecord error;
    error.number = number;
    // The source appears in none of the expected lines or boxes.
    error.source = QStringLiteral("Journal");
    error.description = QStringLiteral("File not found");
    f.report->ReportError(QStringLiteral("Saving"), error, describe, quiet);
    QCOMPARE(f.texts(), QStringList{line});
    const QList<ScriptedDialogs::Call> boxes = f.dialogs.messageBoxes();
    // An empty prompt in the table stands for no box, so the count is checked in both cases.
    QCOMPARE(boxes.size(), boxPrompt.isEmpty() ? 0 : 1);
    if (!boxPrompt.isEmpty()) {
        QCOMPARE(boxes.at(0).prompt, boxPrompt);
        QCOMPARE(boxes.at(0).title, boxTitle);
        QCOMPARE(boxes.at(0).style, int(Dialogs::Exclamation));
    }
}

void TestReportList::longReport_keepsEveryLineAndFollowsTheNewest()
{
    // Its time and memory are measured by bench_reportlist.
    constexpr int Lines = 100000;
    // No log file is opened, as this test is about the list and would otherwise write 100,000
    // lines to disk.
    Fixture f(false);
    f.report->resize(600, 400);
    f.report->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.report.get()));
    for (int i = 0; i < Lines; ++i) {
        // Modem events arrive between appends: let the event loop run now and then.
        f.report->ReportAppend(QStringLiteral("SMS received from <+391234567>: line %1").arg(i), -1,
                               i % 10 == 0);
        if (i % 1000 == 0)
            QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    QTRY_COMPARE(f.report->listView()->model()->rowCount(), f.report->lineCount());
    QCOMPARE(f.report->lineCount(), Lines - Lines / 10); // each provisional line was replaced by the next
    QCOMPARE(f.report->listView()->currentIndex().row(), f.report->lineCount() - 1);
    // The newest line is in sight, whole, at the bottom of the list.
    QAbstractItemView *view = f.report->listView();
    const QRect last = view->visualRect(view->currentIndex());
    // The whole rectangle must lie inside the viewport, so a newest line cut off at the lower edge
    // fails.
    QVERIFY2(view->viewport()->rect().contains(last), qPrintable(QString::number(last.top())));
    QCOMPARE(view->indexAt(last.center()).row(), f.report->lineCount() - 1);
    QCOMPARE(f.report->lineText(f.report->lineCount() - 1),
             QStringLiteral("14:03:27  SMS received from <+391234567>: line %1").arg(Lines - 1));
    // Scrolling reaches both ends.
    QScrollBar *bar = f.report->listView()->verticalScrollBar();
    bar->setValue(bar->maximum());
    // Paints at once rather than on a later event, so the positions asked for next belong to the
    // new scroll value.
    f.report->listView()->viewport()->repaint();
    const int topRow = f.report->listView()->indexAt(QPoint(1, 1)).row();
    // With 90,000 lines the top row must be above 89,900, because far fewer than 100 rows fit into
    // a window 400 pixels high.
    QVERIFY2(topRow > f.report->lineCount() - 100, qPrintable(QString::number(topRow)));
    bar->setValue(0);
    QCOMPARE(f.report->listView()->indexAt(QPoint(1, 1)).row(), 0);
}

void TestReportList::stringTableFillsControls()
{
    Fixture f;
    QWidget window;
    // The entries tie the report's controls to their strings, so the actions and buttons are
    // filled although the window passed in is an empty one.
    ApplyResStrings(&window, 1000, f.report->resStringEntries());
    QCOMPARE(f.report->reportMenu()->title(), QStringLiteral("&Report"));
    QCOMPARE(f.action("mnuReportCopy")->text(), QStringLiteral("C&opy to Clipboard"));
    QCOMPARE(f.action("mnuReportClear")->text(), QStringLiteral("De&lete contents"));
    QCOMPARE(f.action("mnuReportMessageDetail")->text(), QStringLiteral("Show message &detail"));
    QCOMPARE(f.action("mnuReportMessageReply")->text(), QStringLiteral("&Reply to message"));
    QCOMPARE(f.action("mnuReportMessageForward")->text(), QStringLiteral("&Forward message"));
    // The same command has a shorter caption here than in the report menu, so the two actions need
    // separate strings.
    QCOMPARE(f.action("mnuViewMessageDetail")->text(), QStringLiteral("Message &detail"));
    auto tip = [&](const char *name) {
        return f.report->findChild<QWidget *>(QLatin1String(name))->toolTip();
    };
    QCOMPARE(tip("cmdReportCopy"), QStringLiteral("Copy Report contents into the Clipboard"));
    QCOMPARE(tip("cmdReportClear"), QStringLiteral("Clear Report contents"));
    QCOMPARE(tip("cmdMessageDetail"), QStringLiteral("Show details about selected message"));
    QCOMPARE(tip("cmdHelp"), QStringLiteral("Show Help"));
    QCOMPARE(f.report->findChild<QTabWidget *>(QStringLiteral("tabSheetReport"))->tabText(0),
             QStringLiteral("Report"));
}

// Supplies main() with an application object, which the widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in a .cpp and not in a header.
QTEST_MAIN(TestReportList)
#include "tst_reportlist.moc"
