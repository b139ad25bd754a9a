/*
 * Sends whole recipient lists through a scripted session and checks what came of it: the numbers
 * handed to the send, the lines in the report and the boxes shown. A typical test builds a fresh
 * fixture, writes a list file, queues the answers to the boxes in the order they will come up, and
 * then starts the batch by BatchSend or by a click on the send button. Tests that call BatchSend
 * set sendState themselves first, while those that click leave it to the code behind the button.
 * Hooks that run before or after a send, with an index counted from zero, stage modem loss, clicks
 * and errors in mid-batch.
 */
#include "ListSendFixture.h"

#include "messaging/ListSendPage.h"
#include "messaging/ListSender.h"
#include "resources/StringTables.h"

#include "foundation/Dialogs.h"
#include "foundation/KestalError.h"
#include "testsupport/ScriptedDialogs.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <optional>

namespace {

using Fixture = ListSendFixture;

// The middle number, +000222, is the one rejected in these tests, so a full pass with the modem up
// gives 2 messages OK and 1 failed. No line has a text of its own, so a test that wants this list
// sent must first put a text in the page's box.
const QString Three = QStringLiteral("+39333100001;Anna\n+000222;Bruno\n+39333100003;Carla\n");

} // namespace

// QtTest finds the tests as private slots and feeds a slot from the one with the same name plus
// _data. A renamed test needs its _data slot renamed with it, or its QFETCH calls find no data.
class TestListSender : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before the first test. Report lines and box texts are compared with English
    // literals, so the tables must not depend on the locale of the machine.
    void initTestCase() { InstallStringTables(QLocale(QLocale::English)); }

    void badList_stopsBeforeAnythingIsSent_data();
    void badList_stopsBeforeAnythingIsSent();
    void emptyList_data();
    void emptyList();
    void cancelledConfirmation_sendsNothing();
    void largeList_eventsRunWhileItLoads();
    void emptyListBox_asksForAFile();

    void rejectedNumber_retryResendsOnlyTheFailures();
    void unattended_atMostThreePassesAndNoBoxes();
    void unattended_modemFailureRestartsQuietlyAndRetriesOnlyTheFailed();
    void unattended_modemThatDoesNotComeBackStopsTheBatch();
    void interactiveModemFailure_asksWhetherToStop_data();
    void interactiveModemFailure_asksWhetherToStop();
    void stopButton_data();
    void stopButton();
    void lockHeld_sendsNothing();
    void errorAfterASend_stopsTheListWithoutRestart();
    void journalThatCannotBeWritten_stopsAfterTheMessageItFailed_data();
    void journalThatCannotBeWritten_stopsAfterTheMessageItFailed();

    void rememberListFile_addsEachFileOnceAtTheTop();
    void validateListBox_data();
    void validateListBox();
    void selectListFile_data();
    void selectListFile();
};

void TestListSender::badList_stopsBeforeAnythingIsSent_data()
{
    QTest::addColumn<QString>("content"); // "-" for no file at all
    QTest::addColumn<QString>("defaultText");
    QTest::addColumn<bool>("unattended");
    // A %1 in the expected line stands for the path of the list, which is known only once the
    // fixture has its directory.
    QTest::addColumn<QString>("errorLine");
    // Empty in the unattended row, where no box comes up and the title is not compared.
    QTest::addColumn<QString>("boxTitle");

    QTest::newRow("missing file") << "-"
                                  << "hi" << false << "Error reading file: ERROR=53: File not found: <%1>"
                                  << "Error reading file";
    QTest::newRow("letters as number on line 3 after a comment and a blank line")
        << "# people\n\nabc;Bruno\n"
        << "hi" << false
        << "Error reading file: ERROR=1002: File <%1> has incomplete or invalid data at line 3:   - "
           "Field <TelNum> contains an invalid value."
        << "Error reading file";
    // Only Bruno's line lacks a text. One such line is enough to refuse the whole list, Anna's
    // complete line included.
    QTest::newRow("line without text, no default text")
        << "+39333100001;Anna;own text\n+39333100002;Bruno\n"
        << "" << false
        << "Missing data: ERROR=49901: Insert message text to be sent to recipients having no message "
           "specified on file."
        << "Missing data";
    // The same list as in the row above, but with a text on the page. An unattended run must
    // refuse it all the same, and not send whatever happens to stand in the box.
    QTest::newRow("line without text, unattended: the page's text is not used")
        << "+39333100001;Anna;own text\n+39333100002;Bruno\n"
        << "typed on the page" << true
        << "Missing data: ERROR=49901: Insert message text to be sent to recipients having no message "
           "specified on file."
        << "";
}

// The list is read and checked as a whole before the first send, so a fault on any line leaves
// nothing sent, no phonebook loaded and the button not in stop mode. BatchSend returns false and
// the outcome is NotLoaded.
void TestListSender::badList_stopsBeforeAnythingIsSent()
{
    QFETCH(QString, content);
    QFETCH(QString, defaultText);
    QFETCH(bool, unattended);
    QFETCH(QString, errorLine);
    QFETCH(QString, boxTitle);

    Fixture f(unattended);
    const QString file = content == "-" ? f.dir.filePath("nowhere.csv") : f.writeList(content);
    f.page.txtBody->setPlainText(defaultText);
    // BatchSend is called without the button here, so the test has to set the state that the batch
    // runs under.
    f.sendState = unattended ? SendState::CommandLineBatch : SendState::ListSend;

    QVERIFY(!f.list->BatchSend(file));
    QCOMPARE(f.list->outcome(), ListSender::Outcome::NotLoaded);
    QVERIFY(f.sentTo.isEmpty());
    QCOMPARE(f.session.phonebookLoads.size(), 0);
    QVERIFY(!f.page.isInStopMode());
    const QStringList lines = f.lines();
    QCOMPARE(lines.value(0), QString("Loading file <%1>...").arg(file));
    // QString::arg warns when the text has no place marker, so the path is filled in only where
    // there is one.
    QCOMPARE(lines.value(1), errorLine.contains("%1") ? errorLine.arg(file) : errorLine);
    if (unattended) {
        // The box answers itself in the report; no dialog is shown.
        QVERIFY(f.dialogs.messageBoxes().isEmpty());
        QVERIFY2(lines.value(2).startsWith(">>> Insert message text"), qPrintable(lines.value(2)));
    } else {
        QCOMPARE(f.dialogs.messageBoxes().size(), 1);
        QCOMPARE(f.dialogs.messageBoxes().at(0).title, boxTitle);
        QCOMPARE(f.dialogs.messageBoxes().at(0).style, int(Dialogs::Exclamation));
        // Just the loading line and the error. The text of the box goes into the report as a third
        // line only in the unattended run, where no box shows it.
        QCOMPARE(lines.size(), 2);
    }
}

void TestListSender::emptyList_data()
{
    QTest::addColumn<bool>("unattended");
    // Without the loading line, which carries the file's path and which the test skips with
    // mid(1).
    QTest::addColumn<QStringList>("expectedLines");
    QTest::addColumn<QStringList>("expectedBoxes");

    QTest::newRow("interactive: said in a box, no pass")
        << false << QStringList{"No recipients/messages found on file."}
        << QStringList{"No recipients/messages found on file."};
    // With no box to end on, the run goes through a pass of zero messages, and the report shows it
    // begin and end.
    QTest::newRow("unattended: an empty pass, no box")
        << true
        << QStringList{"No recipients/messages found on file.", "Sending 0 messages...",
                       "Message sending completed (0 messages OK)."}
        << QStringList{};
}

void TestListSender::emptyList()
{
    QFETCH(bool, unattended);
    QFETCH(QStringList, expectedLines);
    QFETCH(QStringList, expectedBoxes);

    Fixture f(unattended);
    // A comment and a blank line: the file can be read without error but yields no recipient.
    const QString file = f.writeList("# nobody yet\n\n");
    f.sendState = unattended ? SendState::CommandLineBatch : SendState::ListSend;
    // An empty list is not an error. BatchSend returns true, unlike for a list that cannot be
    // loaded, and only the outcome tells it from a batch that sent something.
    QVERIFY(f.list->BatchSend(file));
    QCOMPARE(f.list->outcome(), ListSender::Outcome::Empty);
    QVERIFY(f.sentTo.isEmpty());
    QCOMPARE(f.lines().mid(1), expectedLines);
    QCOMPARE(f.boxPrompts(), expectedBoxes);
}

// Cancel at the start question makes BatchSend return false, just as a list that fails to load
// does. A caller that needs the difference has to look at the outcome, Cancelled here and
// NotLoaded there.
void TestListSender::cancelledConfirmation_sendsNothing()
{
    Fixture f;
    const QString file = f.writeList(Three);
    f.page.txtBody->setPlainText("hello");
    // Queued beforehand, because BatchSend does not return until the start question has been
    // answered.
    f.dialogs.queueAnswer(Dialogs::Cancel);
    f.sendState = SendState::ListSend;
    QVERIFY(!f.list->BatchSend(file));
    QCOMPARE(f.list->outcome(), ListSender::Outcome::Cancelled);
    QVERIFY(f.sentTo.isEmpty());
    QCOMPARE(f.boxPrompts(),
             QStringList{"File contains 3 recipients/messages to be sent.\nStart sending messages?"});
    // The style is the sum of a button set and an icon, so both are checked in one number.
    QCOMPARE(f.dialogs.messageBoxes().at(0).style, int(Dialogs::OkCancel + Dialogs::Question));
    QCOMPARE(f.lines().last(), QString("Message sending cancelled."));
}

void TestListSender::largeList_eventsRunWhileItLoads()
{
    // Loading a list this long takes a while: the window goes on handling
    // its events meanwhile (an event posted as the load starts runs before
    // the load is over), and the list loads whole.
    Fixture f;
    QString contents;
    // The numbers run from +39333000000 to +39333199999, so none comes twice. Each line has its
    // own text, and the page's box can stay empty.
    const int recipients = 200000;
    for (int i = 0; i < recipients; ++i)
        contents += "+39" + QString::number(333000000 + i) + ";Name;Hi <Reference>\n";
    const QString file = f.writeList(contents);
    // Only the load matters here; without Cancel the test would go on to 200000 sends.
    f.dialogs.queueAnswer(Dialogs::Cancel);
    f.sendState = SendState::ListSend;
    // Stays without a value unless the timer fires during BatchSend, so the check after the call
    // fails if the load never lets events run.
    std::optional<QStringList> linesMeanwhile;
    QTimer::singleShot(0, [&] { linesMeanwhile = f.lines(); });
    QVERIFY(!f.list->BatchSend(file));
    QVERIFY(linesMeanwhile);
    // The report as the timer saw it still ends with the loading line, so the event ran before the
    // batch wrote anything further. The method value() gives an empty string for an index out of
    // range, so an empty report fails the comparison instead of crashing the test.
    QCOMPARE(linesMeanwhile->value(linesMeanwhile->size() - 1), "Loading file <" + file + ">...");
    QCOMPARE(f.list->totalCount(), recipients);
    QCOMPARE(f.boxPrompts(), QStringList{"File contains 200000 recipients/messages to be sent.\n"
                                         "Start sending messages?"});
}

// A click with no file named ends at the box. The lock and the state must be as they were before
// it, since a lock left behind would block the next send, as lockHeld_sendsNothing shows.
void TestListSender::emptyListBox_asksForAFile()
{
    Fixture f;
    f.page.cmbDestList->setEditText(QString());
    f.page.cmdSendList->click();
    QCOMPARE(
        f.boxPrompts(),
        QStringList{"Select a file containing a group of recipients\r\n(Phonebook or Message list file)."});
    QVERIFY(f.sentTo.isEmpty());
    QVERIFY(f.lock.IsFree());
    QCOMPARE(f.sendState, SendState::Idle);
}

// The counts in the questions are those of the latest pass and not of the whole batch. The first
// pass gives 2 OK and 1 failed; the second holds only +000222 and gives 0 OK and 1 failed,
// although two messages have been sent by then.
void TestListSender::rejectedNumber_retryResendsOnlyTheFailures()
{
    Fixture f;
    const QString file = f.writeList(Three);
    f.page.cmbDestList->setEditText(file);
    f.page.txtBody->setPlainText("hello <Reference>");
    f.dialogs.queueAnswer(Dialogs::Ok);  // start
    f.dialogs.queueAnswer(Dialogs::Yes); // retry the one failure
    f.dialogs.queueAnswer(Dialogs::No);  // it failed again: stop
    f.page.cmdSendList->click();

    QCOMPARE(f.sentTo, QStringList({"+39333100001", "+000222", "+39333100003", "+000222"}));
    QCOMPARE(
        f.boxPrompts(),
        QStringList(
            {"File contains 3 recipients/messages to be sent.\nStart sending messages?",
             "Message sending completed (2 messages OK and 1 failed).\nRetry sending failed messages?",
             "Message sending completed (0 messages OK and 1 failed).\nRetry sending failed messages?"}));
    const QStringList lines = f.lines();
    QVERIFY(lines.contains("Sending 3 messages..."));
    QVERIFY(lines.contains("Retry sending 1 message..."));
    QCOMPARE(lines.last(), QString("Message sending completed (0 messages OK and 1 failed)."));
    QCOMPARE(f.list->outcome(), ListSender::Outcome::SomeFailed);
    // One load of the phonebook serves both passes.
    QCOMPARE(f.session.phonebookLoads.size(), 1);
    QVERIFY(f.restarts.isEmpty()); // a rejected number is no modem failure
    QCOMPARE(f.sendState, SendState::Idle);
    QVERIFY(f.lock.IsFree());
    QVERIFY(!f.page.isInStopMode());
    // The button reads as a stop button while the batch runs and must have its send caption back
    // afterwards.
    QCOMPARE(f.stopCaption.value(0), QString("St&op..."));
    QCOMPARE(f.page.cmdSendList->text(), QString("&Send SMS..."));
    QCOMPARE(f.context->settings().MessageTextMulti, QString()); // no change handling attached here
}

// With nobody to ask, failures are sent again without a question, for at most two retry passes
// after the first. +000222 is therefore tried three times and Anna's message, which succeeded at
// once, a single time.
void TestListSender::unattended_atMostThreePassesAndNoBoxes()
{
    Fixture f(true);
    const QString file = f.writeList("+39333100001;Anna;one\n+000222;Bruno;two\n");
    // The setting and the box start with the same text, so the checks at the end can tell clearing
    // the box from losing the stored text.
    f.context->settings().MessageTextMulti = "the user's own default";
    f.page.txtBody->setPlainText("the user's own default");
    f.sendState = SendState::CommandLineBatch;
    QVERIFY(f.list->BatchSend(file));

    QCOMPARE(f.sentTo, QStringList({"+39333100001", "+000222", "+000222", "+000222"}));
    QVERIFY(f.dialogs.messageBoxes().isEmpty());
    const QStringList lines = f.lines();
    QCOMPARE(lines.filter("Retry sending 1 message...").size(), 2);
    QCOMPARE(lines.last(), QString("Message sending completed (0 messages OK and 1 failed)."));
    QCOMPARE(f.list->outcome(), ListSender::Outcome::SomeFailed);
    // The box is cleared for the run, the stored text is not lost.
    QCOMPARE(f.page.txtBody->toPlainText(), QString());
    QCOMPARE(f.context->settings().MessageTextMulti, QString("the user's own default"));
}

// A modem that drops out unattended is restarted once, and the pass goes on with the third
// message. The second one failed and goes again in a retry pass, which is why its number stands at
// the end of the list.
void TestListSender::unattended_modemFailureRestartsQuietlyAndRetriesOnlyTheFailed()
{
    Fixture f(true);
    // A national prefix without "+": a retry must not put it in front twice.
    f.context->settings().IntlPrefix = "0039";
    const QString file = f.writeList("333100001;Anna;one\n333100002;Bruno;two\n333100003;Carla;three\n");
    // The modem drops out just before the second message.
    f.beforeSend = [&f](int index) {
        if (index == 1)
            f.modem.Close();
    };
    f.sendState = SendState::CommandLineBatch;
    QVERIFY(f.list->BatchSend(file));

    // 333100002 becomes 0039333100002 on the first try and must still read so on the second; a
    // prefix added again would give 00390039333100002.
    QCOMPARE(f.sentTo, QStringList({"0039333100001", "0039333100002", "0039333100003", "0039333100002"}));
    QCOMPARE(f.restarts, QList<bool>{true});
    QVERIFY(f.dialogs.messageBoxes().isEmpty());
    const QStringList lines = f.lines();
    QVERIFY(lines.contains("Message sending completed (2 messages OK and 1 failed)."));
    QVERIFY(lines.contains("Retry sending 1 message..."));
    QCOMPARE(lines.last(), QString("Message sending completed (1 message OK)."));
    // The outcome follows the last pass. The failure of the first one no longer counts once the
    // retry has succeeded.
    QCOMPARE(f.list->outcome(), ListSender::Outcome::AllSent);
}

void TestListSender::unattended_modemThatDoesNotComeBackStopsTheBatch()
{
    Fixture f(true);
    // Long enough that a batch which went on in spite of the dead modem could not be missed: two
    // sends are expected, and 298 messages would be left.
    const QString file = f.writeList(QString("+39333100001;Anna;one\n").repeated(300));
    f.beforeSend = [&f](int index) {
        if (index == 1)
            f.modem.Close();
    };
    f.restartSucceeds = false;
    f.sendState = SendState::CommandLineBatch;
    // True although the batch was cut short. BatchSend returns false for a list that was not
    // loaded or was cancelled at the start; how a started batch ended is told by the outcome.
    QVERIFY2(f.list->BatchSend(file), qPrintable(f.lines().join('\n')));

    QCOMPARE(f.sentTo.size(), 2);
    // One failed restart ends the batch. There is no second attempt and no retry pass for the
    // message that failed.
    QCOMPARE(f.restarts.size(), 1);
    QCOMPARE(f.lines().last(), QString("Message sending interrupted (1 messages OK and 1 failed)."));
    QCOMPARE(f.list->outcome(), ListSender::Outcome::Interrupted);
}

void TestListSender::interactiveModemFailure_asksWhetherToStop_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("expectedSends");
    QTest::addColumn<int>("expectedRestarts");
    QTest::addColumn<QString>("lastLine");

    // The first send fails, the question comes up and Yes ends the batch after one restart. Yes
    // would also accept an offer to retry, so the single send shows that an interrupted batch
    // makes no such offer.
    QTest::newRow("Yes: restart and stop")
        << int(Dialogs::Yes) << 1 << 1 << "Message sending interrupted (0 messages OK and 1 failed).";
    // The modem stays closed, so all three messages fail. No is also the answer to the retry offer
    // at the end, which keeps the sends at three.
    QTest::newRow("No: go on without a restart")
        << int(Dialogs::No) << 3 << 0 << "Message sending completed (0 messages OK and 3 failed).";
}

void TestListSender::interactiveModemFailure_asksWhetherToStop()
{
    QFETCH(int, answer);
    QFETCH(int, expectedSends);
    QFETCH(int, expectedRestarts);
    QFETCH(QString, lastLine);

    Fixture f;
    const QString file = f.writeList(Three);
    f.page.txtBody->setPlainText("hello");
    f.modem.Close(); // every send now fails as a modem failure
    f.dialogs.queueAnswer(Dialogs::Ok);
    // The queued Ok goes to the start question. The questions after it, however many come, get the
    // answer of the row.
    f.dialogs.setDefaultAnswer(answer);
    f.sendState = SendState::ListSend;
    QVERIFY(f.list->BatchSend(file));

    QCOMPARE(f.sentTo.size(), expectedSends);
    QCOMPARE(f.restarts.size(), expectedRestarts);
    // Box 0 is the start question, so the first one about the modem is box 1.
    const ScriptedDialogs::Call question = f.dialogs.messageBoxes().at(1);
    QCOMPARE(question.title, QString("Message sending failed for modem problems."));
    QCOMPARE(question.style, int(Dialogs::YesNo + Dialogs::Exclamation));
    // The prompt begins with a description of the failure, which the test leaves open. It compares
    // the fixed end only, and the length check below makes sure that something stands in front of
    // it.
    QVERIFY2(question.prompt.endsWith("\n\n1 message of 3 has been sent.\nInterrupt message sending?"),
             qPrintable(question.prompt));
    QVERIFY(question.prompt.size() >
            QString("\n\n1 message of 3 has been sent.\nInterrupt message sending?").size());
    // Looked up among the lines about the sending, so that other lines written after it do not
    // matter.
    QCOMPARE(f.lines().filter("Message sending").last(), lastLine);
}

void TestListSender::stopButton_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("expectedSent");
    QTest::addColumn<QString>("lastLine");

    // The click comes after the rejected +000222, so that message is complete and counted as
    // failed, and Carla's is never tried.
    QTest::newRow("Yes stops after the current message")
        << int(Dialogs::Yes) << QStringList({"+39333100001", "+000222"})
        << "Message sending interrupted (1 messages OK and 1 failed).";
    QTest::newRow("No lets the batch go on")
        << int(Dialogs::No) << QStringList({"+39333100001", "+000222", "+39333100003"})
        << "Message sending completed (2 messages OK and 1 failed).";
}

// Runs two batches on one fixture. The first is interrupted, or not, by a click during the send,
// and the second shows that no stop request is left over.
void TestListSender::stopButton()
{
    QFETCH(int, answer);
    QFETCH(QStringList, expectedSent);
    QFETCH(QString, lastLine);

    Fixture f;
    const QString file = f.writeList(Three);
    f.page.cmbDestList->setEditText(file);
    f.page.txtBody->setPlainText("hello");
    // The user clicks the button as the second message has gone out; the
    // click is handled when the batch lets events run after it.
    f.afterSend = [&f](int index) {
        // Queued, because a direct click would bring up the stop question from within the hook, in
        // the middle of a send.
        if (index == 1)
            QMetaObject::invokeMethod(f.page.cmdSendList, &QPushButton::click, Qt::QueuedConnection);
    };
    f.dialogs.queueAnswer(Dialogs::Ok);
    // Goes to the stop question, which is the second box after the start.
    f.dialogs.queueAnswer(answer);
    f.dialogs.setDefaultAnswer(Dialogs::No); // a retry offer, if any
    f.page.cmdSendList->click();

    QCOMPARE(f.sentTo, expectedSent);
    const ScriptedDialogs::Call stop = f.dialogs.messageBoxes().at(1);
    // The count covers every message tried, not just those that succeeded: Anna's is OK and
    // Bruno's was rejected, which makes 2 of 3.
    QCOMPARE(stop.prompt, QString("2 messages of 3 have been sent.\nInterrupt message sending?"));
    QCOMPARE(stop.style, int(Dialogs::YesNo + Dialogs::Question));
    QCOMPARE(stop.title, QString("Vardeck"));
    QCOMPARE(f.lines().filter("Message sending").last(), lastLine);
    QVERIFY(!f.list->interruptRequested());
    QVERIFY(!f.list->isRunning());
    QCOMPARE(f.sendState, SendState::Idle);

    // The next batch is not stopped by the old request.
    f.dialogs.clearCalls();
    f.sentTo.clear();
    f.afterSend = nullptr;
    f.dialogs.queueAnswer(Dialogs::Ok);
    f.page.cmdSendList->click();
    // The retry offer for +000222 gets the default No, so just the three sends of the first pass
    // are counted.
    QCOMPARE(f.sentTo.size(), 3);
}

// With the lock in other hands the click must come to nothing before the list is even loaded. The
// message box is empty and the list has no texts, so loading it would have brought up the box
// about missing data. The lock must also stay with its owner and not be released on the way out.
void TestListSender::lockHeld_sendsNothing()
{
    Fixture f;
    f.page.cmbDestList->setEditText(f.writeList(Three));
    QObject other;
    QVERIFY(f.lock.TryTake(&other));
    f.page.cmdSendList->click();
    QVERIFY(f.sentTo.isEmpty());
    QVERIFY(f.dialogs.messageBoxes().isEmpty());
    QCOMPARE(f.sendState, SendState::Idle);
    QCOMPARE(f.lock.Owner(), &other);
}

// An error thrown once a message has gone out is not a failed send, so it must lead neither to a
// modem restart nor to a retry. The batch stops there with the outcome Unrecorded, and the lock,
// the state and the button are put back as after a normal end.
void TestListSender::errorAfterASend_stopsTheListWithoutRestart()
{
    Fixture f;
    f.page.cmbDestList->setEditText(f.writeList(Three));
    f.page.txtBody->setPlainText("hello");
    // Caching, journalling or reporting failing after the second send (a
    // rejected number).
    f.afterSend = [](int index) {
        if (index == 1)
            throw KestalError(75, "TxJournal", "Path/File access error");
    };
    f.dialogs.queueAnswer(Dialogs::Ok);
    f.page.cmdSendList->click();

    QCOMPARE(f.sentTo.size(), 2);
    QCOMPARE(f.list->outcome(), ListSender::Outcome::Unrecorded);
    // The three counts add up to the list: 1 OK, 1 failed and 1 never tried. The second message
    // counts as failed because its number was rejected, not because of the error thrown after it.
    QCOMPARE(f.lines().last(), QString("Message sending stopped (1 messages OK and 1 failed, 1 not sent): "
                                       "ERROR=75: Path/File access error"));
    QCOMPARE(f.dialogs.messageBoxes().last().prompt, QString("Path/File access error"));
    QCOMPARE(f.dialogs.messageBoxes().last().title,
             QString("Message sending stopped (1 messages OK and 1 failed, 1 not sent)"));
    // Nothing is wrong with the modem.
    QVERIFY(f.restarts.isEmpty());
    QCOMPARE(f.sendState, SendState::Idle);
    QVERIFY(!f.list->isRunning());
    QVERIFY(!f.page.isInStopMode());
    QVERIFY(f.lock.IsFree());
}

void TestListSender::journalThatCannotBeWritten_stopsAfterTheMessageItFailed_data()
{
    QTest::addColumn<bool>("unattended");
    QTest::newRow("from the page") << false;
    QTest::newRow("unattended") << true;
}

// Five good messages, with a journal that stops taking lines at the third. Unlike in
// errorAfterASend_stopsTheListWithoutRestart, the error comes from a real write, and the message
// it belongs to has succeeded.
void TestListSender::journalThatCannotBeWritten_stopsAfterTheMessageItFailed()
{
    QFETCH(bool, unattended);
    // A Linux device on which every write fails for lack of space; systems without it skip the
    // test.
    if (!QFile::exists("/dev/full"))
        QSKIP("needs /dev/full to make every write fail");
    Fixture f(unattended);
    Settings &settings = f.context->settings();
    settings.TxMode = JournalMode::FixedFile;
    settings.TxFilename = f.dir.filePath("sent.csv");
    f.context->TxFile().OpenFile();
    const QString file =
        f.writeList("+39333100001;Anna;a\n+39333100002;Bruno;b\n+39333100003;Carla;c\n+39333100004;Dino;d\n"
                    "+39333100005;Elsa;e\n");
    // The disk is full from the third message on.
    f.afterSend = [&](int index) {
        if (index != 1)
            return;
        // The journal keeps the file it has open, so it is closed first, then given the new path
        // and opened again.
        f.context->TxFile().CloseFile();
        settings.TxFilename = "/dev/full";
        // The device cannot seek, which brings a warning from Qt when it is opened. The
        // expectation must be set before OpenFile, and the test fails if the warning does not
        // come.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("seek"));
        f.context->TxFile().OpenFile();
    };
    if (unattended) {
        f.sendState = SendState::CommandLineBatch;
        QVERIFY(f.list->BatchSend(file));
    } else {
        f.page.cmbDestList->setEditText(file);
        f.dialogs.queueAnswer(Dialogs::Ok);
        f.page.cmdSendList->click();
    }

    // The third message went out and says so; nothing after it was tried,
    // not even in a retry pass.
    QCOMPARE(f.sentTo, QStringList({"+39333100001", "+39333100002", "+39333100003"}));
    const QStringList lines = f.lines();
    // The success of the third message is the last line but one, directly before the stop line, so
    // the result is reported even though it could not be journalled.
    QVERIFY2(lines.at(lines.size() - 2).startsWith("SMS(") &&
                 lines.at(lines.size() - 2).endsWith(" sent to <+39333100003>: OK   (\"c\")"),
             qPrintable(lines.join('\n')));
    // The third message counts as OK although its journal line was lost, because it did go out. Of
    // the five messages two are left, which are reported as not sent and not as failed.
    const QString stop = "Message sending stopped (3 messages OK and 0 failed, 2 not sent): ERROR=61: "
                         "Error writing file </dev/full>: Disk full";
    QCOMPARE(lines.last(), stop);
    // The error appears in the stop line and nowhere else in the report.
    QCOMPARE(lines.filter("Disk full").size(), 1);
    QVERIFY(lines.filter("Message sending completed").isEmpty());
    QCOMPARE(f.list->outcome(), ListSender::Outcome::Unrecorded);
    QVERIFY(f.restarts.isEmpty());
    // A person is told in a box as well; unattended, the report line is all.
    QCOMPARE(f.dialogs.messageBoxes().size(), unattended ? 0 : 2);
    if (!unattended)
        QCOMPARE(f.dialogs.messageBoxes().last().prompt,
                 QString("Error writing file </dev/full>: Disk full"));
    QVERIFY(f.lock.IsFree());
    // A journal error must not be taken for a modem error, so the modem is still ready for use.
    QCOMPARE(f.modem.State(), ModemState::Ready);
}

// After the first two calls the list reads b, a. The third call finds a.csv already there and
// leaves it where it is, not moving it up. Only A.csv, which differs in case, is new and goes to
// the top.
void TestListSender::rememberListFile_addsEachFileOnceAtTheTop()
{
    ListSendPage page;
    page.RememberListFile("/data/a.csv");
    page.RememberListFile("/data/b.csv");
    page.RememberListFile("/data/a.csv");
    page.RememberListFile("/data/A.csv"); // another file on Linux
    QStringList items;
    for (int i = 0; i < page.cmbDestList->count(); ++i)
        items << page.cmbDestList->itemText(i);
    QCOMPARE(items, QStringList({"/data/A.csv", "/data/b.csv", "/data/a.csv"}));
    QCOMPARE(page.cmbDestList->currentText(), QString("/data/A.csv"));
}

void TestListSender::validateListBox_data()
{
    QTest::addColumn<QString>("file"); // "" empty box, "-" a file that does not exist
    QTest::addColumn<bool>("unattended");
    QTest::addColumn<bool>("expected");
    QTest::addColumn<int>("boxes");

    // The name under which the test writes the file; the box then gets the full path that
    // writeList returns.
    QTest::newRow("existing file") << "list.csv" << false << true << 0;
    QTest::newRow("empty box: not required") << "" << false << true << 0;
    QTest::newRow("missing file") << "-" << false << false << 1;
    // True although the file does not exist: refusing would need a box, and an unattended run has
    // nobody to close it.
    QTest::newRow("missing file, unattended: no box nobody would answer") << "-" << true << true << 0;
}

void TestListSender::validateListBox()
{
    QFETCH(QString, file);
    QFETCH(bool, unattended);
    QFETCH(bool, expected);
    QFETCH(int, boxes);

    Fixture f(unattended);
    // Turns the row's shorthand into the text of the box: a path with no file behind it, nothing
    // at all, or a list that has just been written.
    f.page.cmbDestList->setEditText(file == "-"      ? f.dir.filePath("nowhere.csv")
                                    : file.isEmpty() ? QString()
                                                     : f.writeList(Three, file));
    QCOMPARE(f.list->cmbDestList_Validate(), expected);
    QCOMPARE(f.dialogs.messageBoxes().size(), boxes);
    if (boxes > 0)
        QCOMPARE(f.dialogs.messageBoxes().at(0).prompt, QString("Insert a valid filename."));
}

// The dialog starts with the first of three candidates that is not a pattern: the text of the box,
// then the stored file name, and *.csv when both hold patterns.
void TestListSender::selectListFile_data()
{
    QTest::addColumn<QString>("boxText");
    QTest::addColumn<QString>("listFilename");
    QTest::addColumn<QString>("expectedInitial");

    QTest::newRow("the box's text") << "/data/list.csv"
                                    << "/data/old.csv"
                                    << "/data/list.csv";
    QTest::newRow("a pattern in the box: the stored file") << "*.tsv"
                                                           << "/data/old.csv"
                                                           << "/data/old.csv";
    QTest::newRow("patterns in both: *.csv") << "*.tsv"
                                             << "*.txt"
                                             << "*.csv";
}

void TestListSender::selectListFile()
{
    QFETCH(QString, boxText);
    QFETCH(QString, listFilename);
    QFETCH(QString, expectedInitial);

    Fixture f;
    f.page.cmbDestList->setEditText(boxText);
    f.context->settings().ListFilename = listFilename;
    const QString chosen = f.writeList(Three, "chosen.csv");
    // The scripted dialog answers with a bare file name, which resolves to the list just written
    // only if the current directory is the fixture's.
    QDir::setCurrent(f.dir.path());
    f.dialogs.queueFile("chosen.csv"); // relative: made absolute
    f.list->cmdSelListFilename_Click();

    QCOMPARE(f.dialogs.calls().size(), 1);
    const Dialogs::FileRequest request = f.dialogs.calls().at(0).fileRequest;
    QCOMPARE(request.title, QString("Select phonebook or message list"));
    QCOMPARE(request.folder, f.context->settings().ListPath);
    QCOMPARE(request.fileName, expectedInitial);
    QVERIFY(request.filter.contains("*.csv") && request.filter.contains("*.tsv"));
    // The choice goes into the stored setting and into the box, both as the absolute path, so it
    // stays valid when the current directory changes.
    QCOMPARE(f.context->settings().ListFilename, chosen);
    QCOMPARE(f.page.cmbDestList->currentText(), chosen);
}

// The test class is declared in a source file with Q_OBJECT, so its moc output has to be included
// below, or the program does not link.
QTEST_MAIN(TestListSender)
#include "tst_listsender.moc"
