/*
 * Drives the application's main window through single-message sends and checks the results a user
 * would meet: message boxes, report lines, the recipient list, the journal and the modem's state.
 * Each test builds its own Window, so tests share nothing but the string tables and the resource
 * base set in initTestCase. Without a FakeModem the session talks to the built-in simulator; with
 * one, a test can script replies and read back the commands and PDUs. Settings have to be in place
 * before the window is built, and dialog answers queued before the click that needs them. A send
 * finishes within the click, so most results are checked at once, while restarts and incoming
 * messages are waited for.
 */
#include "MainWindowFixture.h"

#include "app/MainModule.h"
#include "app/frmMain.h"

#include "messaging/ListSendPage.h"
#include "messaging/PhonebookSources.h"
#include "messaging/SingleSendPage.h"
#include "modemui/ModemConnection.h"
#include "records/AppContext.h"
#include "resources/StringTables.h"
#include "telvrax/Modem.h"
#include "telvrax/ModemSimulator.h"
#include "telvrax/SmsPdu.h"
#include "telvrax/tests/FakeModem.h"
#include "windows/ReportList.h"

#include "foundation/KestalResource.h"
#include "foundation/LockedResource.h"
#include "testsupport/ScriptedDialogs.h"

#include <QAction>
#include <QCheckBox>
#include <QTabWidget>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

// The window for sending: not a first run, opening on the send page, with
// sent messages in a fixed journal.
struct Window : MainWindowFixture
{
    explicit Window(FakeModem *fake = nullptr, const std::function<void(Settings &)> &prepare = {})
        : MainWindowFixture(fake, [&](Settings &settings) {
              // The common settings come first so that a test's own prepare can override them.
              // Both lambda captures are references to constructor parameters, so the callback is
              // valid only while the constructor runs and must not be stored for later.
              prepareForSending(settings, 1);
              if (prepare)
                  prepare(settings);
          })
    {}
    SingleSendPage *page() const { return singleSendPage(); }
    // Returns the recipient list in display order, as "name, number" texts, so that a test can
    // compare the contents and the order together.
    QStringList items() const
    {
        QStringList result;
        for (int i = 0; i < page()->cmbDest->count(); ++i)
            result << page()->cmbDest->itemText(i);
        return result;
    }
    // Types the recipient and the text as a user would and clicks the button. The recorded dialogs
    // are cleared just before the click, so a later boxPrompts() shows what this send raised and
    // not what earlier steps did. Tests that pick a contact from the list set the controls
    // themselves, because this replaces the edit text.
    void send(const QString &recipient, const QString &text)
    {
        page()->cmbDest->setEditText(recipient);
        page()->txtBody->setPlainText(text);
        dialogs.clearCalls();
        page()->cmdSend->click();
    }
    // Closes the journal before reading it, so that the lines written so far are in the file and
    // not in a buffer of the open writer.
    QStringList journal()
    {
        context->TxFile().CloseFile();
        return readLines(dir.filePath("tx.csv"));
    }
};

} // namespace

// Qt Test runs the private slots in the order of declaration. A slot ending in _data is not a
// test: it supplies the rows for the slot of the same name without the suffix, which runs once for
// each row.
class TestSingleSend : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // This has to happen before any row is built, because the _data slots look up their
        // expected messages with GetResString and GetLibResString. The language is fixed to
        // English since several tests compare literal texts such as "sent to" and "MODEM ERROR",
        // whatever the machine's locale is.
        InstallStringTables(QLocale(QLocale::English));
        SetLibResBase(30000);
    }
    void send_toContactFromPhonebookFile_reportAndJournal();
    void send_newRecipient_isRememberedAtTheTop();
    void send_badInput_data();
    void send_badInput();
    void recipientCheck_onlyWhenTheFocusMovesInTheWindow_data();
    void recipientCheck_onlyWhenTheFocusMovesInTheWindow();
    void sendWithBadRecipient_oneBoxFocusBackInTheBox_data();
    void sendWithBadRecipient_oneBoxFocusBackInTheBox();
    void send_rejected_shows7118AndKeepsTheConnection();
    void send_modemFailure_restartsQuietly();
    void flashBox_twinNoticeAndCut();
    void receiptBox_withRxModeZero_noticeAndRestart();
    void phonebookFile_badLine_data();
    void phonebookFile_badLine();
    void recentNumbers_badEntryStaysOutOfTheFile();
    void recentNumbers_fileThatFailedToLoadIsKept();
    void firstActivation_loadsRecentBeforeThePhonebookFile();
    void incomingTraffic_replyAndReceiptReachTheWindow();
    void simPhonebookBox_loadsTheSimEntries();
    void fakeModem_ucs2TextGoesInTheCountedParts();
    void fakeModem_modemFailure_restartsQuietly();
};

void TestSingleSend::send_toContactFromPhonebookFile_reportAndJournal()
{
    Window w;
    // The comment line and the blank line must be skipped without an error, leaving two contacts
    // from four lines.
    const QString file =
        writeFile(w.dir.filePath("book.csv"), "# friends\n+41791234567;Anna\n\n+41797654321;Bruno\n");
    w.dialogs.queueFile(file);
    w.page()->cmdSelPhonebookFilename->click();
    QCOMPARE(w.context->settings().PhonebookFilename, file);
    QCOMPARE(w.lines().last(), GetResString(7137)); // it replaced "Phonebook loading..."
    QVERIFY(!w.lines().contains(GetResString(7136)));
    QCOMPARE(w.items(), (QStringList{"Anna, +41791234567", "Bruno, +41797654321"}));

    w.page()->cmbDest->setCurrentIndex(0);
    w.page()->txtBody->setPlainText("Dinner at <Time>?");
    // Remembering the count lets mid(before) cut out exactly the lines that this send added.
    const int before = w.lines().size();
    w.page()->cmdSend->click();

    QCOMPARE(w.window->session().GetSendState(), SendState::Idle);
    const QStringList lines = w.lines().mid(before);
    QCOMPARE(lines.size(), 1); // the provisional line was replaced
    // The message number in parentheses varies, so the pattern accepts any digits. The digit after
    // "Dinner at" proves that <Time> was replaced by a clock time before sending; the unexpanded
    // text would have "<" there.
    const QRegularExpression sent(QStringLiteral("^SMS\\(\\d+\\) sent to <Anna, \\+41791234567>: OK   "
                                                 "\\(\"Dinner at \\d"));
    QVERIFY2(sent.match(lines.first()).hasMatch(), qPrintable(lines.first()));
    QVERIFY(w.dialogs.messageBoxes().isEmpty());
    const QStringList journal = w.journal();
    // One message gives one journal line, which carries the number as well as the contact's name.
    QCOMPARE(journal.size(), 1);
    QVERIFY2(journal.first().contains("+41791234567") && journal.first().contains("Anna"),
             qPrintable(journal.first()));
}

void TestSingleSend::send_newRecipient_isRememberedAtTheTop()
{
    Window w;
    // The spaces around the name and before the comma are there on purpose: the stored entry must
    // come out trimmed as "Carla Rossi".
    w.send(" Carla Rossi , 0041791112233", "Hi");
    // "00" became "+" when the box was checked; the name was split off at the comma.
    QCOMPARE(w.items().value(0), QStringLiteral("Carla Rossi, +41791112233"));
    QCOMPARE(w.page()->cmbDest->currentText(), QStringLiteral("Carla Rossi, +41791112233"));
    const QList<PhonebookEntry> entries = w.context->phonebook().Entries();
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.first(), (PhonebookEntry{"Carla Rossi", "+41791112233", PhonebookEntry::Recent}));
    QVERIFY2(w.lines().last().contains("sent to <Carla Rossi, +41791112233>: OK"),
             qPrintable(w.lines().last()));

    // The same number again adds no second item.
    w.send("+41791112233", "Again");
    // The number alone finds the named entry, so the name is kept. The size check in addition
    // rules out a second item that shows just the number.
    QCOMPARE(w.items().count("Carla Rossi, +41791112233"), 1);
    QCOMPARE(w.items().size(), 1);
}

// Each row breaks one rule and names the one message expected for it. Messages from the
// application use GetResString, those from the number check use GetLibResString.
void TestSingleSend::send_badInput_data()
{
    QTest::addColumn<QString>("recipient");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty recipient") << ""
                                     << "Hi" << GetResString(7220);
    QTest::newRow("blank recipient") << "   "
                                     << "Hi" << GetResString(7220);
    QTest::newRow("empty text") << "+41791234567"
                                << "" << GetResString(7221);
    QTest::newRow("letters in the number") << "+4179abc"
                                           << "Hi" << GetLibResString(103);
    QTest::newRow("number too short") << "123"
                                      << "Hi" << GetLibResString(104);
    // Only the part after the comma is checked as a number: the letters of "Anna" are fine, the
    // "x" in "12x4" is not.
    QTest::newRow("name with letters for a number") << "Anna, 12x4"
                                                    << "Hi" << GetLibResString(103);
}

void TestSingleSend::send_badInput()
{
    QFETCH(QString, recipient);
    QFETCH(QString, text);
    QFETCH(QString, message);
    Window w;
    const int before = w.lines().size();
    w.send(recipient, text);
    QCOMPARE(w.boxPrompts(), QStringList{message});
    QCOMPARE(w.lines().size(), before); // nothing sent, nothing reported
    QCOMPARE(w.context->smsCache().Count(), 0);
    // This also covers the "empty text" row, where the number itself is good: a recipient is not
    // remembered when the message is refused for another reason.
    QVERIFY(w.context->phonebook().Entries().isEmpty());
    QCOMPARE(w.window->session().GetSendState(), SendState::Idle);
    // A refused send must leave the modem lock free, or the next send or phonebook read could not
    // get the modem.
    QVERIFY(w.window->session().ModemExclusive()->IsFree());
}

void TestSingleSend::recipientCheck_onlyWhenTheFocusMovesInTheWindow_data()
{
    QTest::addColumn<QString>("leave"); // how the focus leaves the recipient box
    QTest::addColumn<bool>("checked");
    QTest::newRow("to the text box: checked, the focus stays") << "text box" << true;
    QTest::newRow("the window closes (File, Exit): no box") << "exit" << false;
    QTest::newRow("the window is destroyed: no box") << "destroyed" << false;
}

void TestSingleSend::recipientCheck_onlyWhenTheFocusMovesInTheWindow()
{
    QFETCH(QString, leave);
    QFETCH(bool, checked);
    Window w;
    // A widget has the keyboard focus only while its window is active, so without this wait the
    // box would never gain the focus and leaving it would trigger no check.
    w.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
    w.page()->cmbDest->setFocus();
    QTRY_VERIFY(w.page()->cmbDest->hasFocus());
    // Letters in the number make the check fail visibly. The same bad text is used for each way of
    // leaving, so the rows differ only in whether the check runs.
    w.page()->cmbDest->setEditText("+4179abc");
    w.dialogs.clearCalls();
    if (leave == "text box") {
        w.page()->txtBody->setFocus();
    } else if (leave == "exit") {
        w.action("mnuFileExit")->trigger();
        QVERIFY(w.window->IsUnloading());
    } else {
        // From here on the window and its pages are gone, so page() must not be used in this row.
        // The recorded dialogs belong to the fixture and can still be read.
        w.window.reset();
    }
    QCOMPARE(w.boxPrompts(), checked ? QStringList{GetLibResString(103)} : QStringList{});
    // The first condition also protects the destroyed row, where there is no page left to ask.
    if (checked)
        QVERIFY(w.page()->cmbDest->hasFocus());
}

// Sending from the recipient box can check the recipient twice, once when the focus leaves and
// once on the click. The rows cover a way that can move the focus, the mouse, and the access key,
// with each of three faults for the mouse.
void TestSingleSend::sendWithBadRecipient_oneBoxFocusBackInTheBox_data()
{
    QTest::addColumn<QString>("press"); // how the user sends from the recipient box
    QTest::addColumn<QString>("recipient");
    QTest::addColumn<QString>("message");
    QTest::newRow("mouse on Send SMS, letters in the number") << "mouse"
                                                              << "+4179abc" << GetLibResString(103);
    QTest::newRow("access key of Send SMS, letters in the number") << "key"
                                                                   << "+4179abc" << GetLibResString(103);
    QTest::newRow("mouse on Send SMS, number too short") << "mouse"
                                                         << "123" << GetLibResString(104);
    QTest::newRow("mouse on Send SMS, no recipient") << "mouse"
                                                     << "" << GetResString(7220);
}

void TestSingleSend::sendWithBadRecipient_oneBoxFocusBackInTheBox()
{
    QFETCH(QString, press);
    QFETCH(QString, recipient);
    QFETCH(QString, message);
    Window w;
    w.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
    w.page()->txtBody->setPlainText("Hi");
    w.page()->cmbDest->setFocus();
    QTRY_VERIFY(w.page()->cmbDest->hasFocus());
    w.page()->cmbDest->setEditText(recipient);
    w.dialogs.clearCalls();
    // The count is taken before the send because the failed attempt must add no report line at
    // all.
    const int before = w.lines().size();
    if (press == "mouse") {
        QTest::mouseClick(w.page()->cmdSend, Qt::LeftButton);
    } else {
        QTest::keyClick(w.window.get(), Qt::Key_S, Qt::AltModifier);
        // The button shows itself pressed for a moment, then clicks.
        QTRY_VERIFY(!w.dialogs.messageBoxes().isEmpty());
        // Waiting for the button to come up again ensures that the click is over, so a second box
        // raised by it would be counted below.
        QTRY_VERIFY(!w.page()->cmdSend->isDown());
    }
    QCOMPARE(w.boxPrompts(), QStringList{message});
    // The focus may return through the event loop after the box has closed, so it is waited for,
    // not read once.
    QTRY_VERIFY(w.page()->cmbDest->hasFocus());
    QCOMPARE(w.lines().size(), before);
    QCOMPARE(w.context->smsCache().Count(), 0);
}

void TestSingleSend::send_rejected_shows7118AndKeepsTheConnection()
{
    // The network refuses a national number that the component sent as typed.
    FakeModem fake;
    // The fake has to be running before the window is built, since the window connects during its
    // start and the next check expects the modem to be ready.
    QVERIFY2(fake.start(), qPrintable(fake.errorString()));
    Window w(&fake);
    QCOMPARE(w.window->session().GetModem()->State(), ModemState::Ready);
    // The pattern matches a line made up of upper-case hex digits alone, which is the PDU.
    // Commands do not match, because "AT" contains a T. The reply is used once, so later messages
    // would pass.
    fake.scriptOnce("^[0-9A-F]+$", {"+CMS ERROR: 38"});
    // The spy is attached after the connection is up, so it records only changes caused by the
    // send.
    QSignalSpy states(w.window->session().GetModem(), &Modem::NewStatus);
    w.send("0791234567", "Hi");
    QCOMPARE(w.boxPrompts(), QStringList{GetResString(7118)});
    QCOMPARE(w.dialogs.messageBoxes().first().title, GetResString(7116));
    // The first sent message is found under 1000; received ones start at 10000, as the incoming
    // traffic test shows.
    const SMSStructPtr record = w.context->smsCache().Item(1000);
    QVERIFY(record);
    // The low 16 bits hold the number shown to the user: 0x36DA is 14042, the same value that the
    // report line and the journal contain.
    QCOMPARE(record->ModemResult(), qint32(0x800436DA));
    QCOMPARE(w.lines().last(),
             "Sending SMS to <0791234567>: ERROR=14042: " + GetResString(7118) + "   (\"Hi\")");
    QVERIFY2(w.journal().value(0).contains("14042"), qPrintable(w.journal().value(0)));
    // A message error leaves the connection as it is.
    QCOMPARE(w.window->session().GetModem()->State(), ModemState::Ready);
    // One pass of the event loop lets a queued restart show itself; without it the spy could be
    // empty merely because nothing had been delivered yet.
    QTest::qWait(0);
    QVERIFY(states.isEmpty());
}

void TestSingleSend::send_modemFailure_restartsQuietly()
{
    Window w;
    QSignalSpy states(w.window->session().GetModem(), &Modem::NewStatus);
    // The simulator answers this number with a modem failure, not a refusal of the message. The
    // title is then 7117 instead of 7116, and the connection is restarted.
    w.send("+9991234567", "Hi");
    QCOMPARE(w.dialogs.messageBoxes().size(), 1);
    QCOMPARE(w.dialogs.messageBoxes().first().title, GetResString(7117));
    const QStringList lines = w.lines();
    const int failed = lines.indexOf("Sending SMS to <+9991234567>: MODEM ERROR   (\"Hi\")");
    QVERIFY2(failed >= 0, qPrintable(lines.join('\n')));
    // The status line must follow directly after the failed send, so the user reads the cause next
    // to the message it stopped.
    QVERIFY(lines.at(failed + 1).startsWith("Modem status: ERROR=12002: "));
    // Disconnected and connected again, the modem ready for the next send.
    QTRY_VERIFY(states.contains(QVariantList{0}));
    // The wait for 0 above comes first for a reason: last() needs a non-empty list, and a 2 proves
    // a restart only after a disconnect was seen.
    QTRY_COMPARE(states.last(), QVariantList{2});
    QCOMPARE(w.window->session().GetSendState(), SendState::Idle);
    w.send("+41791234567", "After the restart");
    QVERIFY2(w.lines().last().contains(": OK   (\"After the restart\")"), qPrintable(w.lines().last()));
}

void TestSingleSend::flashBox_twinNoticeAndCut()
{
    Window w;
    w.page()->txtBody->setPlainText(QString(200, 'a'));
    // Two linked parts hold 153 characters each, since the linking header takes room in both: 2 x
    // 153 = 306.
    QCOMPARE(w.page()->lblBodyLen->text(), QStringLiteral("200/306 (2 sms)"));
    w.page()->chkFlashSMS->click();
    QVERIFY(w.listSendPage()->chkFlashSMS->isChecked());
    QCOMPARE(w.context->settings().MessageClass, qint16(0));
    QCOMPARE(w.boxPrompts(), QStringList{GetResString(7224)});
    // Flash messages are counted without the linking header, so each part has the full 160
    // characters: 2 x 160 = 320. The same 200 characters still count as two.
    QCOMPARE(w.page()->lblBodyLen->text(), QStringLiteral("200/320 (2 sms)"));

    w.send("+41791234567", QString(200, 'a'));
    const SMSStructPtr record = w.context->smsCache().Items().value(0);
    QVERIFY(record);
    // The first record holds 160 of the 200 characters, the limit of one message without linking.
    QCOMPARE(record->Body(), QString(160, 'a'));

    // Unchecking on the list page unchecks this page's box, without a notice.
    w.dialogs.clearCalls();
    w.listSendPage()->chkFlashSMS->click();
    QVERIFY(!w.page()->chkFlashSMS->isChecked());
    // -1 stands for no message class; 0 is the flash class set by the first click.
    QCOMPARE(w.context->settings().MessageClass, qint16(-1));
    QVERIFY(w.dialogs.messageBoxes().isEmpty());
}

void TestSingleSend::receiptBox_withRxModeZero_noticeAndRestart()
{
    // Incoming messages are set to be ignored, a setting that conflicts with asking for receipts.
    // That conflict is what brings up the notice.
    Window w(nullptr, [](Settings &settings) { settings.RxMode = JournalMode::Ignore; });
    QSignalSpy states(w.window->session().GetModem(), &Modem::NewStatus);
    w.page()->chkStatusReport->click();
    QCOMPARE(w.boxPrompts(), QStringList{GetResString(7225)});
    QVERIFY(w.listSendPage()->chkStatusReport->isChecked());
    QVERIFY(w.context->settings().AskStatusReport);
    // The new option reaches the modem through a restart, seen as status 0 followed by 2.
    QTRY_VERIFY(states.contains(QVariantList{0}));
    QTRY_COMPARE(states.last(), QVariantList{2});
}

void TestSingleSend::phonebookFile_badLine_data()
{
    QTest::addColumn<bool>("atStart");
    QTest::newRow("chosen in the dialog: a message box") << false;
    QTest::newRow("loaded at start: quiet") << true;
}

void TestSingleSend::phonebookFile_badLine()
{
    QFETCH(bool, atStart);
    QTemporaryDir files;
    // The file needs a directory of its own, because in the "at start" row it must exist before
    // the window, and with it the window's directory, is created.
    const QString book =
        writeFile(files.filePath("book.csv"), "+41791234567;Anna\nnot a number;Bad\n+41797654321;Bruno\n");
    Window w(nullptr, [&](Settings &settings) {
        if (atStart)
            settings.PhonebookFilename = book;
    });
    if (!atStart) {
        w.dialogs.queueFile(book);
        w.page()->cmdSelPhonebookFilename->click();
    }
    // The line before the bad one stays; the box is not refilled.
    QCOMPARE(w.context->phonebook().Entries().size(), 1);
    const QString report = w.lines().last();
    QVERIFY2(report.startsWith(GetResString(7138) + ": ERROR=1002: ") && report.contains("line 2"),
             qPrintable(report));
    QCOMPARE(w.dialogs.messageBoxes().size(), atStart ? 0 : 1);
    if (!atStart)
        QVERIFY(w.dialogs.messageBoxes().first().prompt.contains("line 2"));
}

void TestSingleSend::recentNumbers_badEntryStaysOutOfTheFile()
{
    Window w;
    Phonebook &book = w.context->phonebook();
    // Adding does not check entries: bad ones are accepted in memory and left out when the file is
    // saved. Good entries stand before, between and after the bad ones, so a save that stopped at
    // the first bad one would be noticed. The names of 31 and 30 characters mark the two sides of
    // the length limit.
    book.AddOrUpdatePhonebookEntry(PhonebookEntry::Recent, "Anna", "+41791234567");
    book.AddOrUpdatePhonebookEntry(PhonebookEntry::Recent, QString(31, 'n'), "+41790000001"); // name too long
    book.AddOrUpdatePhonebookEntry(PhonebookEntry::Recent, "Typo", "+4179O000002");           // letter O
    book.AddOrUpdatePhonebookEntry(PhonebookEntry::Recent, "Long", "+417900000000000000001"); // 21 digits
    // The name contains the separator and quotes, so it survives only if writing and reading agree
    // on how to quote a field.
    book.AddOrUpdatePhonebookEntry(PhonebookEntry::Recent, "Semi;colon \"quoted\"", "+41790000003");
    // An entry from a phonebook file does not belong in the recent numbers and must be missing
    // from the saved file, although its number is good.
    book.AddOrUpdatePhonebookEntry(PhonebookEntry::PhonebookFile, "Not recent", "+41790000004");
    book.AddOrUpdatePhonebookEntry(PhonebookEntry::Recent, QString(30, 'm'), "+41790000005");
    w.window->SaveState();

    // The next start reads every good entry back, also those after the bad ones.
    Phonebook next(w.context->settings());
    // A fresh Phonebook is used so that the result comes from the file alone and not from the
    // entries still in memory.
    next.LoadPhonebookFile(w.context->settings().RecentFilename, w.context->settings().CsvSeparator,
                           PhonebookEntry::Recent, 0);
    QCOMPARE(next.Entries(),
             (QList<PhonebookEntry>{{"Anna", "+41791234567", PhonebookEntry::Recent},
                                    {"Semi;colon \"quoted\"", "+41790000003", PhonebookEntry::Recent},
                                    {QString(30, 'm'), "+41790000005", PhonebookEntry::Recent}}));
}

void TestSingleSend::recentNumbers_fileThatFailedToLoadIsKept()
{
    // Written with "," before the separator became ";": the first entry is
    // read (as a number alone), the second line fails.
    QTemporaryDir files;
    const QByteArray before = "+41791234567\r\n+41790000009,Old\r\n+41790000008,Older\r\n";
    const QString recent = files.filePath("recent.csv");
    QFile out(recent);
    // The bytes are written without text translation, because the test later compares the whole
    // file byte for byte, line ends included.
    QVERIFY(out.open(QIODevice::WriteOnly) && out.write(before) == before.size());
    out.close();
    Window w(nullptr, [&](Settings &settings) { settings.RecentFilename = recent; });
    QCOMPARE(w.context->phonebook().Entries().size(), 1);
    QVERIFY2(w.lines().last().startsWith(GetResString(7138) + ": ERROR=1002: "),
             qPrintable(w.lines().last()));

    // The new recipient gives the program something to save, so an unchanged file means that
    // saving was held back and not that there was nothing to write.
    w.send("+41795550001", "a new recipient");
    QVERIFY(QDir().mkpath(w.dir.filePath("Log")));
    // The log is open just around SaveState, so the warning counted below comes from that save.
    w.context->log().OpenLog(w.dir.filePath("Log"));
    w.window->SaveState();
    const QString logFile = w.context->log().Filename();
    w.context->log().CloseLog();
    QFile in(recent);
    QVERIFY(in.open(QIODevice::ReadOnly));
    QCOMPARE(in.readAll(), before);
    const QStringList warnings = readLines(logFile).filter("Recent numbers not saved: <" + recent + ">");
    QCOMPARE(warnings.size(), 1);
}

void TestSingleSend::firstActivation_loadsRecentBeforeThePhonebookFile()
{
    QTemporaryDir files;
    // The first recent entry has no name. The phonebook file, loaded second, supplies "Anna" for
    // that number, while the entry keeps its place and its Recent kind.
    const QString recent = writeFile(files.filePath("recent.csv"), "+41791234567;\n+41790000009;Old\n");
    const QString book = writeFile(files.filePath("book.csv"), "+41791234567;Anna\n+41797654321;Bruno\n");
    Window w(nullptr, [&](Settings &settings) {
        settings.RecentFilename = recent;
        settings.PhonebookFilename = book;
        // The last recipient is in the phonebook file, not among the recent numbers, so it is
        // known by name only after both files are loaded. The box must still show the plain number
        // from the settings.
        settings.PhoneNumber = "+41797654321";
    });
    QCOMPARE(w.context->phonebook().Entries(),
             (QList<PhonebookEntry>{{"Anna", "+41791234567", PhonebookEntry::Recent},
                                    {"Old", "+41790000009", PhonebookEntry::Recent},
                                    {"Bruno", "+41797654321", PhonebookEntry::PhonebookFile}}));
    QCOMPARE(w.items(), (QStringList{"Anna, +41791234567", "Old, +41790000009", "Bruno, +41797654321"}));
    // The box shows the last recipient, and filling it did not overwrite that.
    QCOMPARE(w.page()->cmbDest->currentText(), QStringLiteral("+41797654321"));
    QCOMPARE(w.context->settings().PhoneNumber, QStringLiteral("+41797654321"));
    QCOMPARE(w.page()->RecipientNumber(), QStringLiteral("+41797654321"));
    QVERIFY(w.dialogs.messageBoxes().isEmpty()); // quiet
}

void TestSingleSend::incomingTraffic_replyAndReceiptReachTheWindow()
{
    // The simulator answers every message with "R:" + text from its recipient,
    // after the delivery report the send asked for.
    Window w(nullptr, [](Settings &settings) { settings.AskStatusReport = true; });
    w.send("Anna, +41791234567", "Ping");
    // The record is fetched once and then watched: the receipt changes the status of this same
    // object later.
    const SMSStructPtr sent = w.context->smsCache().Items().value(0);
    QVERIFY(sent);
    QTRY_COMPARE(sent->Status(), qint32(SMSStruct::Ok));
    // The reply arrives through the event loop some time after the send, so its record has to be
    // waited for before it is read.
    QTRY_VERIFY(w.context->smsCache().Item(10000));
    const SMSStructPtr reply = w.context->smsCache().Item(10000);
    QCOMPARE(reply->Body(), QStringLiteral("R:Ping"));
    QCOMPARE(reply->Name(), QStringLiteral("Anna")); // from the recent numbers
    QVERIFY2(w.lines().contains("SMS received from <Anna, +41791234567>:   (\"R:Ping\")"),
             qPrintable(w.lines().join('\n')));
}

void TestSingleSend::simPhonebookBox_loadsTheSimEntries()
{
    Window w;
    ModemSimulator *simulator = w.window->session().GetModem()->simulator();
    QVERIFY(simulator);
    // The entries must be set before the click, which reads the phonebook at once.
    simulator->setPhonebook({{"Home", "+41441234567"}, {"Office", "+41447654321"}});
    w.page()->chkLoadPhonebookFromSim->click();
    QVERIFY(w.context->settings().PhonebookFromSim);
    QCOMPARE(w.items(), (QStringList{"Home, +41441234567", "Office, +41447654321"}));
    QCOMPARE(w.lines().last(), GetResString(7137));
    QVERIFY(!w.lines().contains(GetResString(7136)));
    QVERIFY(w.window->session().ModemExclusive()->IsFree());

    // Unchecking keeps what was read; choosing a file unchecks the box.
    w.page()->chkLoadPhonebookFromSim->click();
    QCOMPARE(w.items().size(), 2);
    w.page()->chkLoadPhonebookFromSim->click();
    w.dialogs.queueFile(writeFile(w.dir.filePath("book.csv"), "+41791234567;Anna\n"));
    w.page()->cmdSelPhonebookFilename->click();
    QVERIFY(!w.page()->chkLoadPhonebookFromSim->isChecked());
    QVERIFY(!w.context->settings().PhonebookFromSim);
    // Choosing a file does not remove what came from the SIM: two SIM entries and Anna make three.
    QCOMPARE(w.items().size(), 3);

    // File, Load phonebook does what the button does, on the send page.
    w.window->SelectPage(2);
    w.dialogs.queueFile(writeFile(w.dir.filePath("other.csv"), "+41790000077;Zoe\n"));
    w.action("mnuFilePhonebook")->trigger();
    QCOMPARE(w.tabSheet()->currentIndex(), 1);
    QCOMPARE(w.context->settings().PhonebookFilename, w.dir.filePath("other.csv"));
    QVERIFY(w.items().contains("Zoe, +41790000077"));
}

void TestSingleSend::fakeModem_ucs2TextGoesInTheCountedParts()
{
    FakeModem fake;
    QVERIFY2(fake.start(), qPrintable(fake.errorString()));
    Window w(&fake);
    QCOMPARE(w.window->session().GetModem()->State(), ModemState::Ready);
    // Greek and Cyrillic letters together need UCS-2. One repetition has 21 UTF-16 units, with the
    // emoji counting as two, so four give 84.
    const QString text = QString::fromUtf8("Καλημέρα! Привет! \xF0\x9F\x98\x80 ").repeated(4);
    w.page()->txtBody->setPlainText(text);
    const QString caption = w.page()->lblBodyLen->text();
    // A single UCS-2 message holds 70 units and a linked part 67. The 84 units need two parts, so
    // the caption is "84/134 (2 sms)", with 134 = 2 x 67.
    QCOMPARE(caption, QString("%1/134 (2 sms)").arg(text.size()));

    w.send("+41791234567", text);
    const QStringList pdus = fake.submittedPdus();
    QCOMPARE(pdus.size(), 2);
    QString received;
    // The parts are joined in the order of submission, so equality with the text shows that
    // nothing was lost, repeated or swapped at the boundary.
    for (const QString &hex : pdus) {
        const DecodedSms part = SmsPdu::decode(hex.toLatin1());
        QCOMPARE(part.alphabet, DecodedSms::Alphabet::Ucs2);
        QCOMPARE(part.concatTotal, 2);
        received += part.text;
    }
    QCOMPARE(received, text);
    QVERIFY2(w.lines().last().contains(": OK   (\"" + text.trimmed()), qPrintable(w.lines().last()));
    // The journal counts messages, not parts: two PDUs give one line.
    QCOMPARE(w.journal().size(), 1);
}

void TestSingleSend::fakeModem_modemFailure_restartsQuietly()
{
    FakeModem fake;
    QVERIFY2(fake.start(), qPrintable(fake.errorString()));
    Window w(&fake);
    QCOMPARE(w.window->session().GetModem()->State(), ModemState::Ready);
    // Code 500 is treated as a failure of the modem, unlike 38 in the rejection test, which leaves
    // the connection up.
    fake.scriptOnce("^[0-9A-F]+$", {"+CMS ERROR: 500"}); // the PDU after the prompt
    // Clearing the start-up commands makes the list begin with this send, so that an "ATZ" found
    // later can only come from the restart.
    fake.clearCommands();
    w.send("+41791234567", "Hi");
    QCOMPARE(w.dialogs.messageBoxes().size(), 1);
    QCOMPARE(w.dialogs.messageBoxes().first().title, GetResString(7117));
    QVERIFY(w.lines().contains("Sending SMS to <+41791234567>: MODEM ERROR   (\"Hi\")"));
    QVERIFY(w.context->smsCache().Item(1000));
    // The driver started the modem again: its start-up commands came after the failure.
    QTRY_COMPARE(w.window->session().GetModem()->State(), ModemState::Ready);
    const QStringList commands = fake.commands();
    // Position 0 must be the submit command, and "ATZ" must come after position 1, so the reset
    // follows the failed submission.
    QVERIFY2(commands.size() > 2 && commands.at(0).startsWith("AT+CMGS=") && commands.indexOf("ATZ") > 1,
             qPrintable(commands.join(" | ")));
    // The scripted error was used up by the first send, so this one shows that the restarted
    // connection works.
    w.send("+41791234567", "Again");
    QVERIFY2(w.lines().last().contains(": OK   (\"Again\")"), qPrintable(w.lines().last()));
}

QTEST_MAIN(TestSingleSend)
#include "tst_singlesend.moc"
