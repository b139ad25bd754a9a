/*
 * Checks the detail window by working it as a user would and reading back its title, labels, boxes
 * and actions. Most tests build a Fixture, which joins a detail window to a real report list over
 * one message cache; makeRecord supplies the records, and addLines puts them in the cache and the
 * report. Records reach the window either directly through ShowMessage or by way of the report's
 * selection and the toolbar. Expected texts are the English ones installed in initTestCase, so a
 * test that changes the language or the default locale has to put both back.
 */
#include "windows/ReportList.h"
#include "windows/frmDetail.h"

#include "foundation/Log.h"
#include "foundation/SettingsStore.h"
#include "records/SMSCache.h"
#include "records/SMSStruct.h"
#include "resources/StringTables.h"
#include "telvrax/IncomingSms.h"
#include "telvrax/StatusReportInfo.h"
#include "testsupport/ScriptedDialogs.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <memory>

namespace {

// Local times, so the expected texts do not depend on the machine's time zone. The two differ by
// 75 seconds, which lets a test notice when one is shown in place of the other.
const QDateTime SentAt(QDate(2024, 3, 5), QTime(10, 31, 0));
const QDateTime DeliveredAt(QDate(2024, 3, 5), QTime(10, 32, 15));

// Filled by position in the tests, as in {1, "Anna", "+39...", 0, false, 9, "hello"}: the order of
// the members is part of how it is used, and a new one belongs at the end.
struct RecordSpec
{
    qint32 type = SMSStruct::SentMessage;
    QString name;
    QString number;
    qint32 modemResult = 0;
    bool reportRequest = false;
    qint32 status = SMSStruct::Unknown;
    QString body;
};

// The reference matters only for records that go through Fixture::addLines, where it ties a report
// line to its cached record; there each record needs its own. Tests that call ShowMessage directly
// can leave it at 1.
SMSStructPtr makeRecord(const RecordSpec &spec, qint16 reference = 1)
{
    auto record = SMSStructPtr::create();
    record->SetMsgType(spec.type);
    record->SetMsgRef(reference);
    record->SetName(spec.name);
    // The one number of the spec goes to the side that is the other party: the sender of a
    // received message, the recipient of everything else.
    if (spec.type == SMSStruct::ReceivedMessage)
        record->SetOriginator(spec.number);
    else
        record->SetDestination(spec.number);
    record->SetModemResult(spec.modemResult);
    record->SetStatusReportRequest(spec.reportRequest);
    record->SetStatus(spec.status);
    record->SetBody(spec.body);
    record->SetTimestamp(SentAt);
    // The last update is the time the window shows beside a delivery status, while the timestamp
    // above fills the time box.
    record->SetLastUpdate(DeliveredAt);
    return record;
}

// A detail window over a store in a temporary folder, attached to a report
// that shares the fixture's cache.
struct Fixture
{
    // The order of the members matters, as they are destroyed in reverse: first the report, then
    // mainWindow and with it the detail window, and only after that the cache, the log and the
    // store. The window holds a reference to the store, so the store has to outlive it.
    QTemporaryDir dir;
    SettingsStore store{dir.path()};
    Log log;
    ScriptedDialogs dialogs;
    SMSCache cache;
    QWidget mainWindow;
    // Owned here although mainWindow is its parent; deleting it first takes it off the parent's
    // list of children, so it is not deleted twice.
    std::unique_ptr<ReportList> report;
    // Not owned by this pointer: mainWindow deletes it as its child.
    frmDetail *detail = nullptr;

    Fixture()
    {
        report = std::make_unique<ReportList>(
            log, dialogs, cache, [] { return false; }, &mainWindow);
        detail = new frmDetail(store, &mainWindow);
        detail->attach(*report);
    }
    // One report line per record, each record cached under its reference.
    void addLines(const QList<SMSStructPtr> &records)
    {
        for (const SMSStructPtr &record : records) {
            // The record is cached before its line is appended, because the line carries only the
            // reference and the message is found through the cache.
            cache.Add(record, true);
            report->ReportAppend(QStringLiteral("line"), record->MsgRef());
        }
    }
};

} // namespace

// Each test makes its own windows and cache, so apart from the installed string tables and the
// default locale the tests share no state.
class TestFrmDetail : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { InstallStringTables(QLocale(QLocale::English)); }
    void showMessage_fillsByKind_data();
    void showMessage_fillsByKind();
    void showMessage_recordsBuiltFromTheComponent();
    void showMessage_bodyKeepsLinesAndShowsBinaryAsHex_data();
    void showMessage_bodyKeepsLinesAndShowsBinaryAsHex();
    void formatDateTime_longDateAndTimeWithoutZone_data();
    void formatDateTime_longDateAndTimeWithoutZone();
    void openWindow_followsReportSelection();
    void hiddenWindow_isNotOpenedBySelection();
    void toolbar_stepsThroughMessageLines();
    void replyAndForward_reachTheReportAndClose_data();
    void replyAndForward_reachTheReportAndClose();
    void escape_closesUnlessCtrlHeld();
    void placement_keptBetweenRuns();
    void screenshots_data();
    void screenshots();
};

// One row per kind of record and state. In the type column 1 is received, 0 sent and 2 a status
// report. Blanks at the end of captions and labels are part of the expected texts, since the
// comparison is exact: "&From: " has one and "&To:" has none.
void TestFrmDetail::showMessage_fillsByKind_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("modemResult");
    QTest::addColumn<bool>("reportRequest");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("fromTo");
    QTest::addColumn<QString>("origDest");
    QTest::addColumn<QString>("timestampLabel");
    QTest::addColumn<bool>("statusShown");
    QTest::addColumn<QString>("statusLabel");
    QTest::addColumn<QString>("statusText"); // "%T" stands for the delivery time
    QTest::addColumn<bool>("replyEnabled");
    QTest::addColumn<bool>("forwardEnabled");

    QTest::newRow("received from a phonebook name: no status, reply and forward")
        << 1 << "Anna" << 0 << false << 9 << "hello"
        << "Received from: Anna, +391234567 "
        << "&From: "
        << "Anna, +391234567"
        << "&Received: " << false << ""
        << "" << true << true;
    QTest::newRow("received from a bare number") << 1 << "" << 0 << false << 9 << "hello"
                                                 << "Received from: +391234567 "
                                                 << "&From: "
                                                 << "+391234567"
                                                 << "&Received: " << false << ""
                                                 << "" << true << true;
    QTest::newRow("sent without report: result OK") << 0 << "Anna" << 0 << false << 9 << "hello"
                                                    << "Sent to: Anna, +391234567"
                                                    << "&To:"
                                                    << "Anna, +391234567"
                                                    << "&Sent:" << true << "Send &result: "
                                                    << "OK" << false << true;
    // As a signed 32-bit number the result is negative. Taken from the base 0x80040000 it leaves
    // 0x36DA, which is 14042, and that offset is shown. A report was requested too, yet the row
    // expects the send result and not the delivery label.
    QTest::newRow("failed with a component error: its offset")
        << 0 << "" << int(0x800436DA) << true << 9 << "hello"
        << "Sent to: +391234567"
        << "&To:"
        << "+391234567"
        << "&Sent:" << true << "Send &result: "
        << "Error #14042" << false << true;
    // A small positive number is no component error and is shown unchanged.
    QTest::newRow("failed with another error: the number as raised") << 0 << "" << 5 << false << 9 << "hello"
                                                                     << "Sent to: +391234567"
                                                                     << "&To:"
                                                                     << "+391234567"
                                                                     << "&Sent:" << true << "Send &result: "
                                                                     << "Error #5" << false << true;
    // The top bit is set here as well, but 0x80070005 lies outside the component's range, so the
    // whole signed value -2147024891 is expected instead of an offset of 5.
    QTest::newRow("failed with a negative non-component error")
        << 0 << "" << int(0x80070005) << false << 9 << "hello"
        << "Sent to: +391234567"
        << "&To:"
        << "+391234567"
        << "&Sent:" << true << "Send &result: "
        << "Error #-2147024891" << false << true;
    // Sent without error and with a report requested, but status 9 has no text: the label already
    // changes to delivery while the box stays empty, without even a time.
    QTest::newRow("report pending: delivery label, empty status") << 0 << "Anna" << 0 << true << 9 << "hello"
                                                                  << "Sent to: Anna, +391234567"
                                                                  << "&To:"
                                                                  << "Anna, +391234567"
                                                                  << "&Sent:" << true << "&Delivery: "
                                                                  << "" << false << true;
    // Differs from the row before only in the status, 0 instead of 9, which brings both the time
    // and the word.
    QTest::newRow("delivered: time and word") << 0 << "Anna" << 0 << true << 0 << "hello"
                                              << "Sent to: Anna, +391234567"
                                              << "&To:"
                                              << "Anna, +391234567"
                                              << "&Sent:" << true << "&Delivery: "
                                              << "%T  (OK)" << false << true;
    // Without a name the number stands alone, with no comma before it. Forward stays enabled even
    // though there is no text to forward.
    QTest::newRow("rebuilt from a report alone: bare number, no text") << 0 << "" << 0 << true << 2 << ""
                                                                       << "Sent to: +391234567"
                                                                       << "&To:"
                                                                       << "+391234567"
                                                                       << "&Sent:" << true << "&Delivery: "
                                                                       << "%T  (EXPIRED)" << false << true;
    // Same layout as a sent message, but both actions are off; this is the only row where forward
    // is disabled.
    QTest::newRow("status-report kind: no forward") << 2 << "" << 0 << true << 4 << ""
                                                    << "Sent to: +391234567"
                                                    << "&To:"
                                                    << "+391234567"
                                                    << "&Sent:" << true << "&Delivery: "
                                                    << "%T  (REJECTED)" << false << false;
}

void TestFrmDetail::showMessage_fillsByKind()
{
    QFETCH(int, type);
    QFETCH(QString, name);
    QFETCH(int, modemResult);
    QFETCH(bool, reportRequest);
    QFETCH(int, status);
    QFETCH(QString, body);
    QFETCH(QString, statusText);
    Fixture f;
    // Has to be shown before the status row is checked: isVisible is false for every child of a
    // hidden window, so the rows that expect a status would fail.
    f.detail->show();
    f.detail->ShowMessage(
        makeRecord({type, name, QStringLiteral("+391234567"), modemResult, reportRequest, status, body}));

    QTEST(f.detail->windowTitle(), "caption");
    QTEST(f.detail->lblFromTo->text(), "fromTo");
    QTEST(f.detail->txtOrigDest->text(), "origDest");
    QTEST(f.detail->lblTimestamp->text(), "timestampLabel");
    QCOMPARE(f.detail->txtTimestamp->text(), FormatDateTime(SentAt));
    // QTEST compares with the named column of the current row, so the columns checked this way
    // need no QFETCH.
    QTEST(f.detail->txtStatus->isVisible(), "statusShown");
    QTEST(f.detail->lblStatus->isVisible(), "statusShown");
    // The text of a hidden status row is left unchecked, because nobody sees it and it may be
    // anything.
    if (f.detail->txtStatus->isVisible()) {
        QTEST(f.detail->lblStatus->text(), "statusLabel");
        // The delivery time is put in here, since its text depends on the default locale: "%T
        // (OK)" becomes the formatted time, two blanks and the word. A text without %T is compared
        // as it is.
        QCOMPARE(f.detail->txtStatus->text(), statusText.replace("%T", FormatDateTime(DeliveredAt)));
    }
    QCOMPARE(f.detail->txtBody->toPlainText(), body);
    QTEST(f.detail->actReply->isEnabled(), "replyEnabled");
    QTEST(f.detail->actForward->isEnabled(), "forwardEnabled");
    // The tool tips do not depend on the record; two are checked to see that the toolbar got its
    // strings.
    QCOMPARE(f.detail->Toolbar->actions().at(0)->toolTip(), QStringLiteral("Previous message"));
    QCOMPARE(f.detail->actForward->toolTip(), QStringLiteral("Forward message"));
}

// Uses the records' own factories instead of makeRecord, so the window is tested with the fields
// as they are set in real use. The same window is filled twice on purpose, first by a record with
// a status row and then by one without.
void TestFrmDetail::showMessage_recordsBuiltFromTheComponent()
{
    Fixture f;
    f.detail->show();

    StatusReportInfo report;
    report.Reference = 42;
    report.Recipient.Number = QStringLiteral("+41791234567");
    report.SubmitTime = SentAt;
    report.DischargeTime = DeliveredAt;
    report.DeliveryStatus = StatusReportInfo::Delivered;
    // A report that matches no known message still gives a record that reads as a sent one:
    // recipient, submit time and delivery, with an empty body.
    f.detail->ShowMessage(SMSStruct::GetInstanceFromSR(report));
    QCOMPARE(f.detail->windowTitle(), QStringLiteral("Sent to: +41791234567"));
    QCOMPARE(f.detail->txtOrigDest->text(), QStringLiteral("+41791234567"));
    QCOMPARE(f.detail->txtTimestamp->text(), FormatDateTime(SentAt));
    QCOMPARE(f.detail->lblStatus->text(), QStringLiteral("&Delivery: "));
    QCOMPARE(f.detail->txtStatus->text(), FormatDateTime(DeliveredAt) + QStringLiteral("  (OK)"));
    QCOMPARE(f.detail->txtBody->toPlainText(), QString());
    QVERIFY(!f.detail->actReply->isEnabled());
    QVERIFY(f.detail->actForward->isEnabled());

    // The next record replaces every field of the one before, status row included.
    IncomingSms message;
    message.Originator.Number = QStringLiteral("+393331234567");
    message.Timestamp = SentAt;
    message.Body = QStringLiteral("Ciao");
    f.detail->ShowMessage(SMSStruct::GetInstanceFromMT(message));
    QCOMPARE(f.detail->windowTitle(), QStringLiteral("Received from: +393331234567 "));
    QCOMPARE(f.detail->lblFromTo->text(), QStringLiteral("&From: "));
    QCOMPARE(f.detail->lblTimestamp->text(), QStringLiteral("&Received: "));
    // The report before had made this box visible, so this fails if ShowMessage only ever shows
    // the row and does not hide it again.
    QVERIFY(!f.detail->txtStatus->isVisible());
    QCOMPARE(f.detail->txtBody->toPlainText(), QStringLiteral("Ciao"));
    QVERIFY(f.detail->actReply->isEnabled());
}

void TestFrmDetail::showMessage_bodyKeepsLinesAndShowsBinaryAsHex_data()
{
    QTest::addColumn<int>("encoding");
    QTest::addColumn<QString>("udh");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("shown");
    QTest::newRow("two lines stay two lines") << 0 << ""
                                              << "first\nsecond"
                                              << "first\nsecond";
    // Two characters, 0x01 and 0xAB, are written as two hex digits each, which gives 01AB. The
    // length is passed so that the data does not depend on a terminating zero.
    QTest::newRow("binary in hex brackets") << 8 << "" << QString::fromLatin1("\x01\xAB", 2) << "[01AB]";
    // The header contains a zero character, so without the explicit length 2 it would end after
    // 0x05. Its hex form stands in brackets before the text, whose line break is kept.
    QTest::newRow("text with a header: header in hex, then the text")
        << 0 << QString::fromLatin1("\x05\x00", 2) << "a\nb"
        << "[0500]a\nb";
}

void TestFrmDetail::showMessage_bodyKeepsLinesAndShowsBinaryAsHex()
{
    QFETCH(int, encoding);
    QFETCH(QString, udh);
    QFETCH(QString, body);
    Fixture f;
    // The encoding and the header are not part of RecordSpec and are set on the finished record,
    // before the window reads it.
    SMSStructPtr record = makeRecord({1, {}, QStringLiteral("+391234567"), 0, false, 9, body});
    record->SetBodyEncoding(qint16(encoding));
    record->SetUDH(udh);
    f.detail->ShowMessage(record);
    QTEST(f.detail->txtBody->toPlainText(), "shown");
}

// The locales are given explicitly, so the rows hold whatever the machine's own locale is. They
// cover a 12-hour clock with AM and a 24-hour one, and two different orders of day and month.
void TestFrmDetail::formatDateTime_longDateAndTimeWithoutZone_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("text");
    QTest::newRow("English (US)") << QLocale(QLocale::English, QLocale::UnitedStates)
                                  << "Tuesday, March 5, 2024 10:31:00 AM";
    QTest::newRow("Italian") << QLocale(QLocale::Italian, QLocale::Italy) << "martedì 5 marzo 2024 10:31:00";
}

void TestFrmDetail::formatDateTime_longDateAndTimeWithoutZone()
{
    QFETCH(QLocale, locale);
    QTEST(FormatDateTime(SentAt, locale), "text");
}

// The first record is opened through the report, the second only selected. One is received and the
// other sent, with references far apart, so the lookup cannot succeed by mere position.
void TestFrmDetail::openWindow_followsReportSelection()
{
    Fixture f;
    const SMSStructPtr first = makeRecord({1, {}, "+391111111", 0, false, 9, "first"}, 10000);
    const SMSStructPtr second = makeRecord({0, {}, "+392222222", 0, false, 9, "second"}, 7);
    f.addLines({first, second});
    QVERIFY(!f.detail->isVisible());

    f.report->ShowMessageDetail(0);
    QVERIFY(f.detail->isVisible());
    // Compares the shared pointers: the window has to hold the cached record itself, not a copy
    // with equal fields.
    QCOMPARE(f.detail->message(), first);
    QCOMPARE(f.detail->txtBody->toPlainText(), QStringLiteral("first"));

    f.report->setCurrentIndex(1);
    QCOMPARE(f.detail->message(), second);
    QCOMPARE(f.detail->txtBody->toPlainText(), QStringLiteral("second"));
}

void TestFrmDetail::hiddenWindow_isNotOpenedBySelection()
{
    Fixture f;
    f.addLines({makeRecord({1, {}, "+391111111", 0, false, 9, "first"}, 10000),
                makeRecord({1, {}, "+392222222", 0, false, 9, "second"}, 10001)});
    f.report->setCurrentIndex(0);
    QVERIFY(!f.detail->isVisible());
    // Not only does the window stay closed, it is not filled behind the scenes either.
    QVERIFY(f.detail->message().isNull());
}

// The report holds three lines: 0 is the first message, 1 has no message and 2 is the last
// message. Next therefore goes from 0 to 2 and previous from 2 back to 0.
void TestFrmDetail::toolbar_stepsThroughMessageLines()
{
    Fixture f;
    const SMSStructPtr first = makeRecord({1, {}, "+391111111", 0, false, 9, "first"}, 10000);
    const SMSStructPtr last = makeRecord({1, {}, "+392222222", 0, false, 9, "last"}, 10001);
    f.addLines({first});
    // Appended without a reference, so there is no record behind this line to step to.
    f.report->ReportAppend(QStringLiteral("a line about no message"));
    f.addLines({last});
    f.report->setCurrentIndex(0);
    f.report->ShowMessageDetail(-1);

    f.detail->actNext->trigger();
    QCOMPARE(f.report->currentIndex(), 2); // the line without a message is skipped
    QCOMPARE(f.detail->message(), last);
    f.detail->actNext->trigger(); // nothing after the last message line
    QCOMPARE(f.report->currentIndex(), 2);
    QCOMPARE(f.detail->message(), last);

    f.detail->actPrev->trigger();
    QCOMPARE(f.report->currentIndex(), 0);
    QCOMPARE(f.detail->message(), first);
    QVERIFY(f.detail->isVisible());
}

// The rows carry the button's name, as the action pointers exist only once a window has been
// built.
void TestFrmDetail::replyAndForward_reachTheReportAndClose_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("reply") << "Reply";
    QTest::newRow("forward") << "Forward";
}

void TestFrmDetail::replyAndForward_reachTheReportAndClose()
{
    QFETCH(QString, button);
    Fixture f;
    // A received message, because it is the kind for which both reply and forward are enabled;
    // triggering a disabled action does nothing.
    const SMSStructPtr received = makeRecord({1, {}, "+391111111", 0, false, 9, "hi"}, 10000);
    f.addLines({received});
    f.report->ShowMessageDetail(0);
    // The spies sit on the report, not on the window, so a pass shows that the request went the
    // whole way from the toolbar through attach to the report.
    QSignalSpy replies(f.report.get(), &ReportList::replyRequested);
    QSignalSpy forwards(f.report.get(), &ReportList::forwardRequested);

    (button == "Reply" ? f.detail->actReply : f.detail->actForward)->trigger();

    QSignalSpy &expected = button == "Reply" ? replies : forwards;
    QCOMPARE(expected.count(), 1);
    QCOMPARE(expected.at(0).at(0).value<SMSStructPtr>(), received);
    // With the expected signal counted once above, a total of 1 proves that the other one was not
    // sent.
    QCOMPARE(replies.count() + forwards.count(), 1);
    QVERIFY(!f.detail->isVisible());
}

// The keys are sent to the text box, where the focus is while someone reads, so the window has to
// catch Escape before the box deals with it. Ctrl+Escape comes first, because the plain key closes
// the window.
void TestFrmDetail::escape_closesUnlessCtrlHeld()
{
    Fixture f;
    f.detail->ShowMessage(makeRecord({1, {}, "+391111111", 0, false, 9, "hi"}));
    f.detail->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.detail));

    QTest::keyClick(f.detail->txtBody, Qt::Key_Escape, Qt::ControlModifier);
    QVERIFY(f.detail->isVisible());
    QTest::keyClick(f.detail->txtBody, Qt::Key_Escape);
    QVERIFY(!f.detail->isVisible());
}

// Two stores opened one after the other on the same folder stand for two runs of the program. The
// inner block ends the first window and its store before the second pair is made, so the values
// have to come from what was saved.
void TestFrmDetail::placement_keptBetweenRuns()
{
    QTemporaryDir dir;
    QRect placed;
    {
        SettingsStore store(dir.path());
        frmDetail window(store);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The edges move by different amounts: the left by 30 and the right by 90, so the width
        // grows by 60, and the top by 20 and the bottom by 60, so the height grows by 40. From 420
        // by 300 that makes 480 by 340.
        window.setGeometry(window.geometry().adjusted(30, 20, 90, 60));
        // The window system may apply a new geometry later, so the test waits until the size has
        // really changed before it takes the values to compare with.
        QTRY_VERIFY(window.size() != QSize(420, 300));
        placed = window.geometry();
        window.close();
        // Checks that closing alone has written the placement, before the window or the store is
        // destroyed.
        QVERIFY(!store
                     .ReadSetting(QStringLiteral("Vardeck"), QStringLiteral("Settings"),
                                  QStringLiteral("Detail.Width"))
                     .isEmpty());
    }
    SettingsStore store(dir.path());
    frmDetail again(store);
    again.show();
    QVERIFY(QTest::qWaitForWindowExposed(&again));
    // Only the size is compared, since the window system may choose another position for a window.
    QTRY_COMPARE(again.size(), placed.size());
}

// The language code selects both the string tables and the locale, and becomes part of the
// picture's file name.
void TestFrmDetail::screenshots_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << "en";
    QTest::newRow("Italian") << "it";
}

void TestFrmDetail::screenshots()
{
    QFETCH(QString, language);
    InstallStringTables(QLocale(language));
    // A default-constructed QLocale is a copy of the current default, so it has to be taken before
    // setDefault changes that.
    const QLocale previous;
    // Needed besides the string tables: the window formats its times with the default locale, and
    // an Italian picture would otherwise show English dates.
    QLocale::setDefault(QLocale(language));
    {
        Fixture f;
        const QString folder = QStringLiteral(VARDECK_BIN_DIR "/../screenshots");
        // QPixmap::save does not create folders; mkpath also succeeds when the folder is already
        // there.
        QDir().mkpath(folder);
        // One picture for each form of the status row: hidden, with a delivery time, and with an
        // error number. The failed one has no name, so it also shows a bare number.
        const QList<std::pair<QString, SMSStructPtr>> shots = {
            {"received", makeRecord({1, "Anna Rossi", "+393331234567", 0, false, 9,
                                     "Ciao!\nCall me when you land, please."})},
            {"delivered", makeRecord({0, "Anna Rossi", "+393331234567", 0, true, 0, "Landed at 10:30."})},
            {"failed", makeRecord({0, "", "+41791234567", int(0x800436DA), false, 9, "Are you there?"})},
        };
        f.detail->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.detail));
        for (const auto &[kind, record] : shots) {
            f.detail->ShowMessage(record);
            // The labels' new widths reach the layout through a posted request.
            QCoreApplication::sendPostedEvents();
            // Lays the window out at once, so that the grabbed picture shows the new label widths
            // and not those of the record before.
            f.detail->layout()->activate();
            // The three-argument arg fills all places in one pass, so a "%" followed by a digit in
            // the folder's name is not replaced. The English received record gives
            // detail_en_received.png.
            QVERIFY(f.detail->grab().save(QStringLiteral("%1/detail_%2_%3.png").arg(folder, language, kind)));
        }
    }
    // Done after the block has ended, when the fixture's windows are gone, so none of them sees
    // the change. The second row and any later test start again from the state initTestCase left.
    QLocale::setDefault(previous);
    InstallStringTables(QLocale(QLocale::English));
}

// The widgets need the QApplication this main function creates before the first test runs.
QTEST_MAIN(TestFrmDetail)
#include "tst_frmdetail.moc"
