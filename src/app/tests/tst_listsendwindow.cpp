#include "MainWindowFixture.h"
#include "QueuedInput.h"

#include "app/CommandLineBatch.h"
#include "app/MainModule.h"
#include "app/frmMain.h"

#include "messaging/BatchProgress.h"
#include "messaging/ListSendPage.h"
#include "messaging/ListSender.h"
#include "messaging/SingleSendPage.h"
#include "modemui/ModemConnection.h"
#include "records/AppContext.h"
#include "records/SMSCache.h"
#include "resources/StringTables.h"
#include "telvrax/Modem.h"
#include "telvrax/SmsPdu.h"
#include "telvrax/tests/FakeModem.h"
#include "windows/ReportList.h"

#include "foundation/Dialogs.h"
#include "foundation/KestalResource.h"
#include "foundation/LockedResource.h"
#include "testsupport/ScriptedDialogs.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QRegularExpression>
#include <QScrollBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

const QStringList Numbers = {"+41791000001", "+41791000002", "+41791000003",
                             "+41791000004", "+41791000005", "+41791000006"};

// The number as a PDU carries it: swapped semi-octets, an odd count filled with "F".
QString semiOctets(QString digits)
{
    digits.remove(QLatin1Char('+'));
    if (digits.size() % 2)
        digits += QLatin1Char('F');
    QString swapped;
    for (qsizetype i = 0; i < digits.size(); i += 2)
        swapped += QString(digits.at(i + 1)) + digits.at(i);
    return swapped;
}

// A rule pattern for the PDU that goes to number (the text after the prompt).
QString pduTo(const QString &number)
{
    return QStringLiteral("^[0-9A-F]*") + semiOctets(number) + QStringLiteral("[0-9A-F]*$");
}

// The recipients of the PDUs the modem was given, in order, as indexes into Numbers.
QList<int> recipients(const FakeModem &fake)
{
    QList<int> result;
    for (const QString &hex : fake.submittedPdus())
        result << int(Numbers.indexOf(SmsPdu::decode(hex.toLatin1()).address.Number));
    return result;
}

// The window on the Multi SMS page over the fake modem, sent messages in a
// fixed journal.
struct Window : MainWindowFixture
{
    explicit Window(FakeModem *fake, const std::function<void(Settings &)> &prepare = {})
        : MainWindowFixture(fake, [&](Settings &settings) {
              prepareForSending(settings, 0);
              if (prepare)
                  prepare(settings);
          })
    {}
    ListSendPage *page() const { return listSendPage(); }
    // One line per number with its own text, "hello <n>" (n from 1).
    QString writeList(int count)
    {
        QByteArray text;
        for (int i = 0; i < count; ++i)
            text += QStringLiteral("%1;Name %2;hello %2\n").arg(Numbers.at(i)).arg(i + 1).toUtf8();
        return writeFile(dir.filePath("list.csv"), text);
    }
    void clickSend(const QString &file)
    {
        page()->cmbDestList->setEditText(file);
        dialogs.clearCalls();
        page()->cmdSendList->click();
    }
    QStringList journal()
    {
        context->TxFile().CloseFile();
        return readLines(dir.filePath("tx.csv"));
    }
    // The list send's own lines ("Sending ...", "Message sending ...", "Retry ...").
    QStringList batchLines() const
    {
        QStringList result;
        for (const QString &line : lines())
            if ((line.startsWith("Sending ") && !line.startsWith("Sending SMS")) ||
                line.startsWith("Message ") || line.startsWith("Retry "))
                result << line;
        return result;
    }
    void expectIdle() const
    {
        QCOMPARE(window->session().GetSendState(), SendState::Idle);
        QVERIFY(window->session().ModemExclusive()->IsFree());
        QVERIFY(!page()->isInStopMode());
        QVERIFY(!window->session().GetListSender()->isRunning());
    }
};

} // namespace

class TestListSendWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        InstallStringTables(QLocale(QLocale::English));
        SetLibResBase(30000);
    }
    void messageAndModemFailures_data();
    void messageAndModemFailures();
    void stopButton_data();
    void stopButton();
    void unattended_data();
    void unattended();
    void duringTheBatch_incomingIsHandledOtherSendsRefused();
    void duringThePause_clicksAreHandledAndStartNoSecondSend();
    void afterTheBatch_windowShowsItsNewestLine();
};

void TestListSendWindow::messageAndModemFailures_data()
{
    QTest::addColumn<int>("modemAnswer");
    QTest::addColumn<QList<int>>("expectedRecipients");
    QTest::addColumn<QStringList>("expectedBatchLines");
    QTest::newRow("go on: the retry sends only the two failed")
        << int(Dialogs::No) << QList<int>{0, 1, 2, 3, 4, 5, 1, 3}
        << QStringList{"Sending 6 messages...", "Message sending completed (4 messages OK and 2 failed).",
                       "Retry sending 2 messages...", "Message sending completed (2 messages OK)."};
    QTest::newRow("interrupt: a quiet restart, nothing more sent")
        << int(Dialogs::Yes) << QList<int>{0, 1, 2, 3}
        << QStringList{"Sending 6 messages...", "Message sending interrupted (2 messages OK and 2 failed)."};
}

void TestListSendWindow::messageAndModemFailures()
{
    QFETCH(int, modemAnswer);
    QFETCH(QList<int>, expectedRecipients);
    QFETCH(QStringList, expectedBatchLines);
    FakeModem fake;
    QVERIFY2(fake.start(), qPrintable(fake.errorString()));
    Window w(&fake);
    QCOMPARE(w.window->session().GetModem()->State(), ModemState::Ready);
    const QString file = w.writeList(6);
    // The network refuses the second number; the modem fails on the fourth.
    fake.scriptOnce(pduTo(Numbers.at(1)), {"+CMS ERROR: 38"});
    fake.scriptOnce(pduTo(Numbers.at(3)), {"+CMS ERROR: 500"});
    fake.clearCommands();
    w.dialogs.queueAnswer(Dialogs::Ok);  // start
    w.dialogs.queueAnswer(modemAnswer);  // the modem failure
    w.dialogs.queueAnswer(Dialogs::Yes); // retry the failed ones
    QSignalSpy states(w.window->session().GetModem(), &Modem::NewStatus);
    w.clickSend(file);

    QCOMPARE(recipients(fake), expectedRecipients);
    QCOMPARE(w.batchLines(), expectedBatchLines);
    const QList<ScriptedDialogs::Call> boxes = w.dialogs.messageBoxes();
    QVERIFY(boxes.size() >= 2);
    QCOMPARE(boxes.at(0).prompt, "File contains 6 recipients/messages to be sent.\nStart sending messages?");
    QCOMPARE(boxes.at(1).title, GetResString(7307));
    QVERIFY2(boxes.at(1).prompt.endsWith("\n\n4 messages of 6 have been sent.\nInterrupt message sending?"),
             qPrintable(boxes.at(1).prompt));
    // The refused number asked nothing; the modem's own description leads the question.
    QVERIFY(!boxes.at(1).prompt.startsWith("\n"));
    if (modemAnswer == Dialogs::No) {
        QCOMPARE(boxes.size(), 4);
        QCOMPARE(boxes.at(2).prompt, "Message sending completed (4 messages OK and 2 failed).\n"
                                     "Retry sending failed messages?");
        QCOMPARE(boxes.at(3).prompt, QString("Message sending completed (2 messages OK)."));
        QVERIFY2(fake.commandCount("ATZ") == 0, qPrintable(fake.commands().join(" | ")));
        // Every record went out in the end and is found under the network's
        // reference; the retried ones also under their local reference, so
        // that the lines of their failures still open them.
        QSet<const SMSStruct *> records;
        for (const SMSStructPtr &record : w.context->smsCache().Items()) {
            records.insert(record.get());
            QVERIFY2(record->ModemResult() == 0 && record->MsgRef() >= 0 && record->MsgRef() < 1000,
                     qPrintable(record->Destination()));
            QCOMPARE(w.context->smsCache().Item(record->MsgRef()), record);
        }
        QCOMPARE(records.size(), 6);
        QCOMPARE(w.context->smsCache().Item(1000)->Destination(), Numbers.at(1));
        QCOMPARE(w.context->smsCache().Item(1001)->Destination(), Numbers.at(3));
    } else {
        QCOMPARE(boxes.size(), 2);
        QTRY_COMPARE(w.window->session().GetModem()->State(), ModemState::Ready);
        QVERIFY(states.contains(QVariantList{0}));
        QCOMPARE(fake.commandCount("ATZ"), 1);
    }
    w.expectIdle();

    // One journal row per attempt: the failures with their error, then the retries.
    const QStringList journal = w.journal();
    QCOMPARE(journal.size(), expectedRecipients.size());
    for (int i = 0; i < journal.size(); ++i) {
        const QString &row = journal.at(i);
        QVERIFY2(row.contains(Numbers.at(expectedRecipients.at(i))), qPrintable(row));
        QCOMPARE(row.contains("14042"), i == 1);
    }
    QVERIFY2(w.lines().contains("Sending SMS to <Name 4, +41791000004>: MODEM ERROR   (\"hello 4\")"),
             qPrintable(w.lines().join('\n')));
}

void TestListSendWindow::stopButton_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("expectedSent");
    QTest::addColumn<QString>("lastBatchLine");
    QTest::newRow("Yes: the message in flight is the last")
        << int(Dialogs::Yes) << 3 << "Message sending interrupted (3 messages OK and 0 failed).";
    QTest::newRow("No: the batch goes on")
        << int(Dialogs::No) << 6 << "Message sending completed (6 messages OK).";
}

void TestListSendWindow::stopButton()
{
    QFETCH(int, answer);
    QFETCH(int, expectedSent);
    QFETCH(QString, lastBatchLine);
    FakeModem fake;
    QVERIFY2(fake.start(), qPrintable(fake.errorString()));
    Window w(&fake);
    QCOMPARE(w.window->session().GetModem()->State(), ModemState::Ready);
    const QString file = w.writeList(6);
    // After the second message the modem is slow to take the third, and the
    // user clicks the button meanwhile.
    QPushButton *button = w.page()->cmdSendList;
    QString captionAtClick;
    QString progressAtClick;
    connect(w.window->session().GetListSender(), &ListSender::messageDone, this,
            [&](int ok, int failed, int) {
                if (ok + failed != 2)
                    return;
                fake.scriptOnce("^AT\\+CMGS=\\d+$", {"@delay 700", "@prompt"});
                QTimer::singleShot(200, button, [&] {
                    captionAtClick = button->text();
                    progressAtClick = w.batchProgress()->text();
                    button->click();
                });
            });
    w.dialogs.queueAnswer(Dialogs::Ok);
    w.dialogs.queueAnswer(answer);
    w.clickSend(file);
    disconnect(w.window->session().GetListSender(), nullptr, this, nullptr);

    QCOMPARE(captionAtClick, GetResString(7272));
    QVERIFY2(progressAtClick.startsWith("2/6 done, 0 failed, about "), qPrintable(progressAtClick));
    QVERIFY(w.batchProgress()->isHidden());
    QCOMPARE(recipients(fake), QList<int>({0, 1, 2, 3, 4, 5}).mid(0, expectedSent));
    const ScriptedDialogs::Call stop = w.dialogs.messageBoxes().value(1);
    QCOMPARE(stop.prompt, QString("2 messages of 6 have been sent.\nInterrupt message sending?"));
    QCOMPARE(w.batchLines().last(), lastBatchLine);
    w.expectIdle();
    QCOMPARE(w.journal().size(), expectedSent);
    // What was sent stays sent: the records and their report lines are there.
    QCOMPARE(w.context->smsCache().Count(), expectedSent);
    QCOMPARE(w.lines().filter(": OK   (\"hello ").size(), expectedSent);
}

void TestListSendWindow::unattended_data()
{
    QTest::addColumn<QStringList>("answer"); // what the modem answers to the second number
    QTest::addColumn<bool>("everyTime");
    QTest::addColumn<bool>("noRestart"); // the SIM is gone once the batch has begun
    QTest::addColumn<QList<int>>("expectedRecipients");
    QTest::addColumn<int>("expectedRestarts");
    QTest::addColumn<QString>("lastBatchLine");
    QTest::addColumn<int>("expectedExit");

    QTest::newRow("a modem failure once: quiet restart, the retry sends it, exit 0")
        << QStringList{"+CMS ERROR: 500"} << false << false << QList<int>{0, 1, 2, 1} << 1
        << "Message sending completed (1 message OK)." << 0;
    QTest::newRow("a number the network keeps refusing: three passes, exit 1")
        << QStringList{"+CMS ERROR: 38"} << true << false << QList<int>{0, 1, 2, 1, 1} << 0
        << "Message sending completed (0 messages OK and 1 failed)." << 1;
    QTest::newRow("the modem failing on it every time: a restart each pass, three passes, exit 1")
        << QStringList{"+CMS ERROR: 500"} << true << false << QList<int>{0, 1, 2, 1, 1} << 3
        << "Message sending completed (0 messages OK and 1 failed)." << 1;
    QTest::newRow("a modem that does not start again: the batch stops, exit 1")
        << QStringList{"+CMS ERROR: 500"} << false << true << QList<int>{0, 1} << 3
        << "Message sending interrupted (1 messages OK and 1 failed)." << 1;
}

void TestListSendWindow::unattended()
{
    QFETCH(QStringList, answer);
    QFETCH(bool, everyTime);
    QFETCH(bool, noRestart);
    QFETCH(QList<int>, expectedRecipients);
    QFETCH(int, expectedRestarts);
    QFETCH(QString, lastBatchLine);
    QFETCH(int, expectedExit);
    FakeModem fake;
    QVERIFY2(fake.start(), qPrintable(fake.errorString()));
    Window w(&fake);
    QCOMPARE(w.window->session().GetModem()->State(), ModemState::Ready);
    const QString file = w.writeList(3);
    if (everyTime)
        fake.script(pduTo(Numbers.at(1)), answer);
    else
        fake.scriptOnce(pduTo(Numbers.at(1)), answer);
    if (noRestart)
        fake.script("^AT\\+CPIN\\?$", {"+CME ERROR: 10"}); // SIM not inserted
    fake.clearCommands();
    // The run the first activation starts for a command-line file, with a
    // short countdown.
    w.context->SetCommandLineFile(file);
    auto *batch = w.window->session().GetCommandLineBatch();
    QVERIFY(batch);
    batch->setCountdownStepMs(1);
    batch->setCountsDown(true); // as on a screen
    w.window->session().GetListSender()->setPauseMs(0);
    w.window->session().GetConnection()->setRetryWaitMs(0);
    batch->RunCommandLineBatch();

    QCOMPARE(recipients(fake), expectedRecipients);
    QCOMPARE(fake.commandCount("ATZ"), expectedRestarts);
    QVERIFY(w.dialogs.messageBoxes().isEmpty());
    QCOMPARE(w.batchLines().last(), lastBatchLine);
    QCOMPARE(w.lines().last(), QString("Application shutdown..."));
    QCOMPARE(batch->exitCode(), expectedExit);
    QCOMPARE(w.module->exitCode(), expectedExit);
    QVERIFY(w.window->IsUnloading());
    QCOMPARE(w.window->session().GetSendState(), SendState::Idle);
    QCOMPARE(readLines(w.dir.filePath("tx.csv")).size(), expectedRecipients.size());
}

void TestListSendWindow::duringTheBatch_incomingIsHandledOtherSendsRefused()
{
    FakeModem fake;
    QVERIFY2(fake.start(), qPrintable(fake.errorString()));
    fake.setReportDelivery(FakeModem::ReportDelivery::Routed, 0);
    Window w(&fake, [](Settings &settings) { settings.AskStatusReport = true; });
    const QString file = w.writeList(4);
    // The first recipient answers while the batch is still sending, and the
    // user tries a single send meanwhile.
    SingleSendPage *single = w.singleSendPage();
    single->cmbDest->setEditText("+41790000099");
    single->txtBody->setPlainText("single");
    bool clickedDuringTheBatch = false;
    connect(w.window->session().GetListSender(), &ListSender::messageDone, this,
            [&](int ok, int failed, int) {
                if (ok + failed == 1)
                    fake.deliver(FakeModem::deliverPdu(Numbers.at(0), "Thanks"));
                if (ok + failed == 2)
                    QTimer::singleShot(0, single->cmdSend, [&] {
                        clickedDuringTheBatch = w.window->session().GetListSender()->isRunning();
                        single->cmdSend->click();
                    });
            });
    w.dialogs.queueAnswer(Dialogs::Ok);
    w.clickSend(file);
    disconnect(w.window->session().GetListSender(), nullptr, this, nullptr);
    // The click is refused without a word: the batch holds the modem.
    QVERIFY(clickedDuringTheBatch);
    QCOMPARE(w.boxPrompts(),
             QStringList({"File contains 4 recipients/messages to be sent.\nStart sending messages?",
                          "Message sending completed (4 messages OK)."}));

    const QStringList lines = w.lines();
    const int received = lines.indexOf("SMS received from <Name 1, +41791000001>:   (\"Thanks\")");
    const int lastSend = lines.indexOf(QRegularExpression("^SMS\\(\\d+\\) sent to <Name 4, .*"));
    QVERIFY2(received >= 0 && lastSend > received, qPrintable(lines.join('\n')));
    // The reports of the earlier messages were matched while the batch ran.
    const QList<SMSStructPtr> sent = w.context->smsCache().Items();
    QCOMPARE(sent.size(), 5);
    for (const SMSStructPtr &record : sent)
        if (record->Destination() != Numbers.at(3) && record->MsgType() == SMSStruct::SentMessage)
            QVERIFY2(record->Status() == SMSStruct::Ok, qPrintable(record->Destination()));
    QCOMPARE(recipients(fake), QList<int>({0, 1, 2, 3}));
}

void TestListSendWindow::duringThePause_clicksAreHandledAndStartNoSecondSend()
{
    if (!QueuedInput::isAvailable())
        QSKIP("needs Qt's private GUI headers to queue input as the window system does");
    // The simulator: the AT driver's waits take input themselves, so only
    // the pause is left to take it here.
    Window w(nullptr);
    const QString file = w.writeList(3);
    ListSender *sender = w.window->session().GetListSender();
    sender->setPauseMs(400);
    // Early in the pause after the first message the user clicks the file
    // button (left enabled here, as if a refresh had missed it) and the send
    // button, which is the stop button now. Both clicks wait in the window
    // system's queue until an event loop takes input.
    QToolButton *fileButton = w.page()->cmdSelListFilename;
    connect(sender, &ListSender::messageDone, this, [&](int ok, int failed, int) {
        if (ok + failed != 1)
            return;
        QTimer::singleShot(20, fileButton, [&] {
            fileButton->setEnabled(true);
            QueuedInput::click(fileButton);
            QueuedInput::click(w.page()->cmdSendList);
        });
    });
    int doneAtQuestion = -1;
    w.dialogs.setDuringCall([&](const ScriptedDialogs::Call &call) {
        if (call.prompt.endsWith("Interrupt message sending?"))
            doneAtQuestion = sender->okCount() + sender->failedCount();
    });
    w.dialogs.queueAnswer(Dialogs::Ok); // start sending
    w.dialogs.queueAnswer(Dialogs::No); // do not interrupt
    w.clickSend(file);
    disconnect(sender, nullptr, this, nullptr);
    w.dialogs.setDuringCall({});

    // Handled during the pause, before the second message went out.
    QCOMPARE(doneAtQuestion, 1);
    // The file button found the modem held by the batch: no file dialog.
    for (const ScriptedDialogs::Call &call : w.dialogs.calls())
        QVERIFY(call.kind != ScriptedDialogs::Kind::FileDialog);
    // The stop button only asked: one batch, every number sent once.
    QCOMPARE(w.lines().filter(QRegularExpression("^Loading file <")).size(), 1);
    QCOMPARE(w.lines().filter(QRegularExpression("^SMS\\(\\d+\\) sent to <Name \\d, ")).size(), 3);
    QCOMPARE(w.batchLines().last(), QString("Message sending completed (3 messages OK)."));
    QCOMPARE(w.journal().size(), 3);
    w.expectIdle();
}

void TestListSendWindow::afterTheBatch_windowShowsItsNewestLine()
{
    // The window paints only now and then while the list goes out; when the
    // batch is over it shows where it ended: the newest line selected and in
    // sight, painted, and no progress label left over.
    Window w(nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(w.window.get()));
    const QString file = w.writeList(6);
    w.window->session().GetListSender()->setPauseMs(0);
    ReportList *report = w.window->report();
    QAbstractItemView *view = report->listView();
    struct PaintProbe : QObject
    {
        int paints = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            paints += event->type() == QEvent::Paint;
            return false;
        }
    } probe;
    w.dialogs.queueAnswer(Dialogs::Ok); // start sending
    w.clickSend(file);
    view->viewport()->installEventFilter(&probe);
    QCOMPARE(w.batchLines().last(), QString("Message sending completed (6 messages OK)."));

    // (The simulator's replies may still add lines after the batch.)
    QTRY_COMPARE(view->currentIndex().row(), report->lineCount() - 1);
    QTRY_VERIFY(probe.paints > 0);
    const int last = view->currentIndex().row();
    const QRect lastRow = view->visualRect(view->model()->index(last, 0));
    QVERIFY(view->viewport()->rect().contains(lastRow));
    QCOMPARE(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());
    QVERIFY(!w.window->findChild<BatchProgress *>()->isVisible());
    w.expectIdle();
}

QTEST_MAIN(TestListSendWindow)
#include "tst_listsendwindow.moc"
