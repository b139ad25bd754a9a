// The list send on an SMS gateway: up to Window messages on their way at
// once, against the fake SMSC on loopback, with the real send core, report
// and sent-messages journal. Every message must end up with exactly one
// result line and one journal line, in the order the outcomes came, whatever
// stops the pass.

#include "FakeSmsc.h"
#include "ListSendFixture.h"

#include "resources/StringTables.h"
#include "telvrax/SmppModemBackend.h"
#include "telvrax/TelvraxErrors.h"

#include "foundation/Dialogs.h"

#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// The tests also use it as the bound for messages on their way and, with a silent gateway, as the
// number that must fail. A list needs more messages than this to fill the window; those used here
// have 12 or more.
constexpr int Window = 10;

// count messages to +39333100001 and on, each with a text of its own.
QString numberedList(int count)
{
    QString text;
    // For i = 1 the line is +39333100001;Person 1;message 1. The second argument fills both places
    // marked %2, so name and text carry the same number.
    for (int i = 1; i <= count; ++i)
        text += QStringLiteral("+39333%1;Person %2;message %2\n").arg(100000 + i).arg(i);
    return text;
}

// Puts the list fixture on a gateway backend instead of its usual modem, opens the journal on a
// file of its own and sets the state that BatchSend runs under. The methods read the report and
// the journal back in a form that tests can compare line by line.
struct GatewayListFixture : ListSendFixture
{
    explicit GatewayListFixture(bool unattended, int answerDelayMs) : ListSendFixture(unattended, false)
    {
        // Only noted here, because a QVERIFY in a constructor would leave just the constructor and
        // not the test. Each test therefore checks the flag before it does anything else.
        started = gateway.start();
        gateway.setAnswerDelayMs(answerDelayMs);
        auto *backend = new SmppModemBackend();
        // The window and the retry pauses are set before openModem, so the first connection
        // already works with them.
        SmppConfig config = gateway.clientConfig();
        config.window = Window;
        backend->setConfig(config);
        backend->setRetryPauses(5, 20);
        modem.setBackend(backend); // every Open, the fixture's restart included
        openModem();

        Settings &settings = context->settings();
        settings.TxMode = JournalMode::FixedFile;
        settings.TxFilename = journalPath();
        context->TxFile().OpenFile();
        sendState = unattended ? SendState::CommandLineBatch : SendState::ListSend;
    }
    // The gateway belongs to this class and the modem to the base, so the gateway is destroyed
    // first. The connections are dropped and the modem is closed here, while both still exist.
    ~GatewayListFixture() override
    {
        gateway.dropConnections();
        modem.Close();
    }

    // Does not follow TxFilename. When a test has moved the journal to /dev/full, journal() still
    // reads the lines written here before the move.
    QString journalPath() const { return dir.filePath(QStringLiteral("sent.csv")); }

    // The result line of every message, in report order.
    QStringList results() const
    {
        // A success begins with "SMS(n) sent to <". A failure is a "Sending SMS to <...>" line
        // that goes on with ERROR= or MODEM ERROR; a line of that kind without either is no result
        // and is left out.
        static const QRegularExpression result(
            QStringLiteral("^(SMS\\(\\d+\\) sent to <|Sending SMS to <.*>: (ERROR=|MODEM ERROR))"));
        return lines().filter(result);
    }
    // The lines that open and close the passes.
    QStringList passLines() const
    {
        // The opening line is matched in the plural only, which is enough for lists of 12 messages
        // and more. A retry may well hold a single message, so its pattern stops before the count.
        static const QRegularExpression pass(QStringLiteral(
            "^(Sending \\d+ messages|Retry sending|Message sending (completed|interrupted|stopped))"));
        return lines().filter(pass);
    }
    // The journal's lines as fields: result, reference, number.
    QList<QStringList> journal() const
    {
        QList<QStringList> rows;
        QFile file(journalPath());
        // A journal that cannot be read gives no rows, which compareWithJournal reports as a
        // difference in size as soon as there are results.
        if (!file.open(QIODevice::ReadOnly))
            return rows;
        for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
            QStringList fields = line.split(QLatin1Char(';'));
            // Drops the empty piece after the last line break. The fields with index 3 to 5 are
            // read below, so a line needs at least six.
            if (fields.size() < 6)
                continue;
            for (QString &field : fields)
                field.remove(QLatin1Char('"'));
            rows << QStringList{fields.at(3), fields.at(4), fields.at(5)};
        }
        return rows;
    }

    FakeSmsc gateway;
    bool started = false;
};

// The number a result line names.
QString numberOf(const QString &line)
{
    // Takes both <+39333100001> and <Person 1, +39333100001> and captures the number with its
    // plus. A line without a number gives an empty string.
    static const QRegularExpression recipient(QStringLiteral("<(?:[^<>]*, )?(\\+\\d+)>"));
    return recipient.match(line).captured(1);
}

bool isSent(const QString &line)
{
    // Enough to tell the lines from results() apart, since a failure begins with "Sending SMS to
    // <".
    return line.startsWith(QLatin1String("SMS("));
}

// In the order in which the gateway got them. The plus is put back so that the numbers can be
// compared with those from numberOf. Messages the gateway refused are listed too:
// fromThePage_questionsAsOnAModem finds +39000111 here twice.
QStringList submittedNumbers(const FakeSmsc &gateway)
{
    QStringList numbers;
    for (const Smpp::ShortMessage &message : gateway.submits())
        numbers << QLatin1Char('+') + QString::fromLatin1(message.destination);
    return numbers;
}

// Every result line has its journal line, in the same order, with the same
// number, result and reference.
void compareWithJournal(const QStringList &results, const QList<QStringList> &journal)
{
    // Comes first so that the indexes below stay in range. A failed check leaves this function
    // only; the test that called it is marked as failed but runs on.
    QCOMPARE(journal.size(), results.size());
    static const QRegularExpression reference(QStringLiteral("^SMS\\((\\d+)\\)"));
    for (qsizetype i = 0; i < results.size(); ++i) {
        QCOMPARE(journal.at(i).at(2), numberOf(results.at(i)));
        // The result field is 0 for a sent message and an error number for a failed one, such as
        // 15005 when the gateway stays silent.
        QCOMPARE(journal.at(i).at(0) == QLatin1String("0"), isSent(results.at(i)));
        // The report names a reference only for a sent message, so there is nothing to compare for
        // a failure.
        if (isSent(results.at(i)))
            QCOMPARE(journal.at(i).at(1), reference.match(results.at(i)).captured(1));
    }
}

} // namespace

class TestListSendGateway : public QObject
{
    Q_OBJECT

private slots:
    // The helpers pick result and pass lines out of the report by their English words, so with
    // other tables they would find nothing.
    void initTestCase() { InstallStringTables(QLocale(QLocale::English)); }

    void windowedPasses_data();
    void windowedPasses();
    void fromThePage_questionsAsOnAModem();
    void droppedConnection_data();
    void droppedConnection();
    void stopWaitsForWhatIsOnItsWay_data();
    void stopWaitsForWhatIsOnItsWay();
};

void TestListSendGateway::windowedPasses_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<int>("answerDelayMs");
    QTest::addColumn<quint32>("busyStatus");
    QTest::addColumn<int>("busyCount");
    QTest::addColumn<bool>("flash");
    // Counted at the gateway, where a message that is refused, sent again or split into parts
    // counts more than once. The number of results can therefore be lower.
    QTest::addColumn<int>("expectedSubmits");
    QTest::addColumn<int>("expectedResults");
    QTest::addColumn<QStringList>("expectedPassLines");
    QTest::addColumn<int>("expectedOutcome");

    const QStringList allTwelve{"Sending 12 messages...", "Message sending completed (12 messages OK)."};
    const int allSent = int(ListSender::Outcome::AllSent);
    QTest::newRow("answers at once") << numberedList(12) << 0 << 0u << 0 << false << 12 << 12 << allTwelve
                                     << allSent;
    // With every answer 20 ms late, ten of the twelve messages are out before the first answer
    // arrives, and the last two have to wait for a free place.
    QTest::newRow("20 ms per answer: the window full")
        << numberedList(12) << 20 << 0u << 0 << false << 12 << 12 << allTwelve << allSent;
    // Three refusals and twelve accepted messages make 15 submits but only 12 results. A busy
    // gateway is dealt with below the list send, so neither a failure nor a retry pass shows in
    // the report.
    QTest::newRow("throttled three times: sent again, nothing fails")
        << numberedList(12) << 5 << quint32(Smpp::RThrottled) << 3 << false << 15 << 12 << allTwelve
        << allSent;
    // Twelve messages and two refusals make 14 submits.
    QTest::newRow("queue full twice: sent again, nothing fails")
        << numberedList(12) << 0 << quint32(Smpp::RMsgQFul) << 2 << false << 14 << 12 << allTwelve << allSent;
    QTest::newRow("flash messages") << numberedList(12) << 0 << 0u << 0 << true << 12 << 12 << allTwelve
                                    << allSent;
    // 170 characters are more than the 160 that fit into one message, so this text takes two
    // submits: 11 + 2 = 13. It is still one message of the list, with one result.
    QTest::newRow("a long text goes in two parts")
        << numberedList(11) + "+39333200001;Long;" + QString(170, u'x') + "\n"
        << 0 << 0u << 0 << false << 13 << 12 << allTwelve << allSent;
    // 13 submits in the first pass and one in each of the two retries make 15, and each of them
    // has its result line. The twelve good messages are not sent again.
    QTest::newRow("a refused number fails in each of the three passes")
        << numberedList(12) + "+39000111;Nobody;never\n"
        << 0 << 0u << 0 << false << 15 << 15
        << QStringList{"Sending 13 messages...",
                       "Message sending completed (12 messages OK and 1 failed).",
                       "Retry sending 1 message...",
                       "Message sending completed (0 messages OK and 1 failed).",
                       "Retry sending 1 message...",
                       "Message sending completed (0 messages OK and 1 failed)."}
        << int(ListSender::Outcome::SomeFailed);
}

// Runs each list unattended, so failures are retried without questions, and then checks the same
// batch from three sides: the report, the journal and what the gateway counted.
void TestListSendGateway::windowedPasses()
{
    QFETCH(QString, list);
    QFETCH(int, answerDelayMs);
    QFETCH(quint32, busyStatus);
    QFETCH(int, busyCount);
    QFETCH(bool, flash);
    QFETCH(int, expectedSubmits);
    QFETCH(int, expectedResults);
    QFETCH(QStringList, expectedPassLines);
    QFETCH(int, expectedOutcome);

    GatewayListFixture f(true, answerDelayMs);
    QVERIFY2(f.started, qPrintable(f.gateway.errorString()));
    // Set in every row, but only the last row has a number that begins with 39000.
    f.gateway.refuseDestination("39000", Smpp::RInvDstAdr);
    if (busyCount > 0)
        f.gateway.refuseNextSubmits(busyStatus, busyCount);
    if (flash)
        f.context->settings().MessageClass = 0;
    QVERIFY(f.list->BatchSend(f.writeList(list)));

    QCOMPARE(int(f.list->outcome()), expectedOutcome);
    QCOMPARE(f.passLines(), expectedPassLines);
    QVERIFY(f.dialogs.messageBoxes().isEmpty());
    QVERIFY(f.restarts.isEmpty());
    QCOMPARE(f.gateway.submitCount(), expectedSubmits);
    // Never more on their way than the window; with answers that take a
    // while, the window fills.
    QVERIFY2(f.gateway.mostOutstanding() <= Window, qPrintable(QString::number(f.gateway.mostOutstanding())));
    // Checked for slow answers only. When they come quickly, places become free while the window
    // is still filling, and it may never be full.
    if (answerDelayMs >= 20)
        QCOMPARE(f.gateway.mostOutstanding(), Window);

    const QStringList results = f.results();
    QCOMPARE(results.size(), expectedResults);
    compareWithJournal(results, f.journal());
    // Each message of the list is sent once, or fails in every pass.
    const QStringList sent = results.filter(QRegularExpression("^SMS\\("));
    QStringList sentNumbers;
    for (const QString &line : sent)
        sentNumbers << numberOf(line);
    // A set drops duplicates, so equal sizes mean that no number was reported as sent twice.
    QCOMPARE(QSet<QString>(sentNumbers.begin(), sentNumbers.end()).size(), sentNumbers.size());
    const int failures = int(results.filter("<+39000111>: ERROR=14001").size());
    QCOMPARE(sent.size() + failures, results.size());
    // The last pass's counts; one failed-send reference per failure.
    QCOMPARE(f.list->failedCount(), failures > 0 ? 1 : 0);
    QCOMPARE(f.list->okCount() + f.list->failedCount(), f.list->totalCount());
    QCOMPARE(f.failedRefs.Value(), 1000 + failures);
    // In the SMS data coding, 0x10 stands for the default alphabet with message class 0, which is
    // a flash message; 0x00 carries no class.
    for (const Smpp::ShortMessage &message : f.gateway.submits())
        QCOMPARE(message.dataCoding, quint8(flash ? 0x10 : 0x00));
    QVERIFY(f.lock.IsFree());
    QVERIFY(!f.list->isRunning());
}

// The window must not change what a person is asked. The questions are the same as for a list sent
// one by one: the start, then one retry offer after each pass that had a failure.
void TestListSendGateway::fromThePage_questionsAsOnAModem()
{
    GatewayListFixture f(false, 5);
    QVERIFY2(f.started, qPrintable(f.gateway.errorString()));
    f.gateway.refuseDestination("39000", Smpp::RInvDstAdr);
    f.page.cmbDestList->setEditText(f.writeList(numberedList(12) + "+39000111;Nobody;never\n"));
    f.dialogs.queueAnswer(Dialogs::Ok);  // start
    f.dialogs.queueAnswer(Dialogs::Yes); // retry the one failure
    f.dialogs.queueAnswer(Dialogs::No);  // it failed again: stop
    f.page.cmdSendList->click();

    QCOMPARE(
        f.boxPrompts(),
        QStringList(
            {"File contains 13 recipients/messages to be sent.\nStart sending messages?",
             "Message sending completed (12 messages OK and 1 failed).\nRetry sending failed messages?",
             "Message sending completed (0 messages OK and 1 failed).\nRetry sending failed messages?"}));
    QCOMPARE(f.passLines().last(), QString("Message sending completed (0 messages OK and 1 failed)."));
    QCOMPARE(f.list->outcome(), ListSender::Outcome::SomeFailed);
    // Only the failure went again.
    QCOMPARE(f.gateway.submitCount(), 14);
    QCOMPARE(submittedNumbers(f.gateway).count("+39000111"), 2);
    // Thirteen results from the first pass and one from the retry, so the number refused twice has
    // two result lines.
    QCOMPARE(f.results().size(), 14);
    compareWithJournal(f.results(), f.journal());
    QVERIFY(f.restarts.isEmpty());
    QCOMPARE(f.sendState, SendState::Idle);
    QVERIFY(f.lock.IsFree());
    QVERIFY(!f.page.isInStopMode());
}

// The same loss of connection in both rows; what differs is who decides. Unattended, the batch
// restarts and retries by itself, while from the page the answer Yes ends it.
void TestListSendGateway::droppedConnection_data()
{
    QTest::addColumn<bool>("unattended");
    QTest::newRow("unattended: one quiet restart, the lost messages sent again") << true;
    QTest::newRow("from the page: asked once, Yes restarts and stops") << false;
}

void TestListSendGateway::droppedConnection()
{
    QFETCH(bool, unattended);

    // The delay keeps several messages unanswered when the connection breaks at the sixth.
    GatewayListFixture f(unattended, 20);
    QVERIFY2(f.started, qPrintable(f.gateway.errorString()));
    // The gateway hangs up at the sixth message, with several on their way:
    // all of those fail together, and that is one modem failure.
    f.gateway.dropAtSubmit(6);
    f.dialogs.queueAnswer(Dialogs::Ok);
    // Answers the question about the modem. In the unattended row neither this nor the queued Ok
    // is used, as no box comes up.
    f.dialogs.setDefaultAnswer(Dialogs::Yes);
    QVERIFY(f.list->BatchSend(f.writeList(numberedList(12))));

    // One restart in both rows, however many messages were lost together. A restart for each lost
    // message would show here.
    QCOMPARE(f.restarts.size(), 1);
    const QStringList results = f.results();
    const QStringList passes = f.passLines();
    compareWithJournal(results, f.journal());
    // Nothing that reached the gateway goes without its result line.
    QStringList reported;
    for (const QString &line : results)
        reported << numberOf(line);
    // Checked in this direction only: each number that reached the gateway must be in the report,
    // while the report may also name messages that did not get that far.
    for (const QString &number : submittedNumbers(f.gateway))
        QVERIFY2(reported.contains(number), qPrintable(number));
    if (unattended) {
        QVERIFY(f.dialogs.messageBoxes().isEmpty());
        // The opening and closing lines of the first pass and those of the one retry.
        QCOMPARE(passes.size(), 4);
        // How many messages were answered before the break depends on timing, so the counts are
        // read from the line and only their sum is fixed.
        const QRegularExpressionMatch first =
            QRegularExpression("^Message sending completed \\((\\d+) messages OK and (\\d+) failed\\)\\.$")
                .match(passes.at(1));
        QVERIFY2(first.hasMatch(), qPrintable(passes.join('\n')));
        const int failed = first.captured(2).toInt();
        QCOMPARE(first.captured(1).toInt() + failed, 12);
        QVERIFY(failed >= 1);
        // A count of one takes the singular.
        const QString messages = failed == 1 ? QString("message") : QString("messages");
        QCOMPARE(passes.at(2), QString("Retry sending %1 %2...").arg(failed).arg(messages));
        QCOMPARE(passes.at(3), QString("Message sending completed (%1 %2 OK).").arg(failed).arg(messages));
        // If 5 messages were lost, for example, the first pass gives 12 results and the retry 5
        // more, 17 in all: 5 with MODEM ERROR and 12 sent.
        QCOMPARE(results.size(), 12 + failed);
        QCOMPARE(results.filter("MODEM ERROR").size(), failed);
        QCOMPARE(results.filter(QRegularExpression("^SMS\\(")).size(), 12);
        QCOMPARE(f.list->outcome(), ListSender::Outcome::AllSent);
    } else {
        // The start, then the one question for the lost connection.
        QCOMPARE(f.dialogs.messageBoxes().size(), 2);
        QCOMPARE(f.dialogs.messageBoxes().at(1).title, QString("Message sending failed for modem problems."));
        // It names the loss, whatever the messages recorded after it left.
        QVERIFY2(f.dialogs.messageBoxes().at(1).prompt.startsWith(
                     TelvraxErrors::description(TelvraxErrors::ConnectionLost)),
                 qPrintable(f.dialogs.messageBoxes().at(1).prompt));
        const QRegularExpressionMatch stop =
            QRegularExpression("^Message sending interrupted \\((\\d+) messages OK and (\\d+) failed\\)\\.$")
                .match(passes.last());
        QVERIFY2(stop.hasMatch(), qPrintable(passes.join('\n')));
        // Messages that were never handed over have no result line, so the sum here may be less
        // than 12.
        QCOMPARE(stop.captured(1).toInt() + stop.captured(2).toInt(), results.size());
        // If all twelve messages have a result, at least one of them must be a modem error;
        // otherwise the break would have gone unnoticed.
        QVERIFY(results.size() < 12 || !results.filter("MODEM ERROR").isEmpty());
        QCOMPARE(f.list->outcome(), ListSender::Outcome::Interrupted);
    }
}

void TestListSendGateway::stopWaitsForWhatIsOnItsWay_data()
{
    // Names what ends the pass; the test picks its action by this word.
    QTest::addColumn<QString>("stop");
    QTest::addColumn<bool>("unattended");
    QTest::addColumn<QString>("lastLine"); // a pattern; (\d+) the counts
    QTest::addColumn<int>("outcome");

    const QString interrupted = "^Message sending interrupted \\((\\d+) messages OK and (\\d+) failed\\)\\.$";
    QTest::newRow("the stop button, Yes")
        << "button" << false << interrupted << int(ListSender::Outcome::Interrupted);
    // The one row with a third count, for messages never handed over, and the one with the outcome
    // Unrecorded instead of Interrupted.
    QTest::newRow("a journal that cannot be written")
        << "journal" << true
        << "^Message sending stopped \\((\\d+) messages OK and (\\d+) failed, (\\d+) not sent\\): ERROR=61: "
           "Error writing file </dev/full>: Disk full$"
        << int(ListSender::Outcome::Unrecorded);
    QTest::newRow("the program closing: the answers on their way are awaited")
        << "closing" << true << interrupted << int(ListSender::Outcome::Interrupted);
    QTest::newRow("the program closing, the gateway silent: recorded as not sent")
        << "silent" << true << interrupted << int(ListSender::Outcome::Interrupted);
}

// Stops a pass while messages are still unanswered. Nothing new may be handed over after that, but
// each message already on its way must still end with one result, be it the gateway's answer or an
// error recorded for it.
void TestListSendGateway::stopWaitsForWhatIsOnItsWay()
{
    QFETCH(QString, stop);
    QFETCH(bool, unattended);
    QFETCH(QString, lastLine);
    QFETCH(int, outcome);
    if (stop == "journal" && !QFile::exists("/dev/full"))
        QSKIP("needs /dev/full to make every write fail");

    // Three times the window, so that plenty is left unsent when the pass stops after the first
    // few answers.
    constexpr int Messages = 30;
    GatewayListFixture f(unattended, 20);
    QVERIFY2(f.started, qPrintable(f.gateway.errorString()));
    const QString file = f.writeList(numberedList(Messages));
    Settings &settings = f.context->settings();
    // What stops the pass, once three messages are done.
    std::function<void()> act;
    if (stop == "button") {
        act = [&] {
            // Queued, because act runs from within messageDone, and the click has to wait until
            // the batch handles events again.
            QMetaObject::invokeMethod(f.page.cmdSendList, &QPushButton::click, Qt::QueuedConnection);
        };
    } else if (stop == "journal") {
        act = [&] {
            // Closed before the path changes and opened again after it, so that the next journal
            // line goes to the full device.
            f.context->TxFile().CloseFile();
            settings.TxFilename = "/dev/full";
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("seek"));
            f.context->TxFile().OpenFile();
        };
    } else if (stop == "closing") {
        // As the close request does: from the event loop, during the pass.
        act = [&] { QTimer::singleShot(0, f.list.get(), &ListSender::settleOutstanding); };
    } else {
        // Without answers no message is ever done, so messageDone cannot set off the stop. A timer
        // does it instead, after 300 ms, when the window is full.
        f.gateway.setSilent(true);
        QTimer::singleShot(300, f.list.get(), &ListSender::settleOutstanding);
    }
    bool acted = false;
    connect(f.list.get(), &ListSender::messageDone, this, [&](int ok, int failed) {
        // In the silent row act is empty, and calling an empty std::function throws. The flag
        // makes sure that the pass is stopped only once.
        if (act && !acted && ok + failed == 3) {
            acted = true;
            act();
        }
    });
    if (unattended) {
        QVERIFY(f.list->BatchSend(file));
    } else {
        f.page.cmbDestList->setEditText(file);
        f.dialogs.queueAnswer(Dialogs::Ok);
        // The answer to the stop question, which comes up once the click has been handled.
        f.dialogs.queueAnswer(Dialogs::Yes);
        f.page.cmdSendList->click();
    }

    QCOMPARE(int(f.list->outcome()), outcome);
    const QStringList lines = f.lines();
    const QRegularExpressionMatch last = QRegularExpression(lastLine).match(lines.last());
    QVERIFY2(last.hasMatch(), qPrintable(lines.join('\n')));
    const int ok = last.captured(1).toInt();
    const int failed = last.captured(2).toInt();
    if (stop == "journal")
        QCOMPARE(ok + failed + last.captured(3).toInt(), Messages);
    // It stopped before the end, after the messages on their way had ended:
    // every message handed over has its one result line, counted once.
    const QStringList results = f.results();
    QCOMPARE(results.size(), ok + failed);
    // If every message had a result, the pass would have run to its end and the stop would have
    // had no effect.
    QVERIFY2(results.size() < Messages, qPrintable(lines.join('\n')));
    QStringList numbers;
    for (const QString &line : results)
        numbers << numberOf(line);
    // Together with the next check this makes the two lists equal: the results come in the order
    // of the submits, and the gateway got nothing that the report does not name.
    QCOMPARE(numbers, submittedNumbers(f.gateway).mid(0, numbers.size()));
    QCOMPARE(submittedNumbers(f.gateway).size(), numbers.size());
    QVERIFY(f.passLines().filter("Message sending completed").isEmpty());
    QVERIFY(f.restarts.isEmpty());

    if (stop == "journal") {
        // The journal holds only what was sent, each once, up to the full disk.
        QCOMPARE(lines.filter("Disk full").size(), 1);
        const QList<QStringList> journal = f.journal();
        // At least the three messages done before the switch are in the file. Those still on their
        // way at that moment have a result line but no journal line, so the journal must be
        // shorter than the report.
        QVERIFY(journal.size() >= 3 && journal.size() < results.size());
        compareWithJournal(results.mid(0, journal.size()), journal);
    } else {
        compareWithJournal(results, f.journal());
    }
    if (stop == "silent") {
        QCOMPARE(ok, 0);
        // The ten messages that filled the window fail together. The eleventh was never handed
        // over, since no place became free.
        QCOMPARE(failed, Window);
        QCOMPARE(results.filter("MODEM ERROR").size(), Window);
        QCOMPARE(lines.filter(QRegularExpression("^Modem status: ERROR=15005: ")).size(), Window);
        for (const QStringList &row : f.journal())
            QCOMPARE(row.at(0), QString("15005"));
    } else {
        // In the other rows the gateway does answer, so the messages still on their way at the
        // stop end as sent and not as failed.
        QCOMPARE(failed, 0);
    }
    if (!unattended)
        QCOMPARE(f.dialogs.messageBoxes().size(), 2); // the start and the stop question
    QVERIFY(f.lock.IsFree());
    QVERIFY(!f.list->isRunning());
}

// The fixture holds a page with widgets, so the tests need the QApplication that this macro
// creates when the widgets module is in use.
QTEST_MAIN(TestListSendGateway)
#include "tst_listsendgateway.moc"
