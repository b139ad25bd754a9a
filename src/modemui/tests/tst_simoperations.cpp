/*
 * Drives three SIM actions through their click handlers over a simulated modem: setting the
 * service centre number, reading stored messages and setting voice call forwarding. Each test puts
 * the simulator or the settings in a starting state, queues the answers to the input and message
 * boxes, calls one handler, and then compares the boxes, the report lines, the handed-over
 * messages and the resulting state. Answers must be queued before the click, because the handler
 * uses them while it runs. The fixture's connect clears what connecting reported, so later checks
 * see only the action itself.
 */
#include "ConnectionFixture.h"

#include "modemui/ModemConnection.h"
#include "modemui/ModemSettingsPage.h"
#include "modemui/SimOperations.h"

#include "records/AppContext.h"
#include "resources/StringTables.h"
#include "telvrax/Modem.h"
#include "telvrax/ModemSimulator.h"

#include "foundation/CustomErr_static.h"
#include "foundation/ErrClone.h"
#include "foundation/KestalError.h"
#include "foundation/KestalResource.h"
#include "foundation/LockedResource.h"
#include "testsupport/ScriptedDialogs.h"

#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

namespace {

using Inputs = QList<std::optional<QString>>;

// Fills in only the sender, the body and a fixed time, so that a run does not depend on the clock.
// The tests tell messages apart by their body.
IncomingSms storedMessage(const QString &from, const QString &text)
{
    IncomingSms message;
    message.Originator.Number = from;
    message.Body = text;
    message.Timestamp = QDateTime(QDate(2026, 3, 1), QTime(10, 0));
    return message;
}

// The operations over a fast simulator; the fakes record the report, the
// message boxes and the messages handed over as received.
struct Fixture : ConnectionFixture
{
    std::unique_ptr<SimOperations> sim;

    // A reference to the fake's own list, not a copy: clearing it here also empties what the fake
    // has recorded.
    QStringList &report = fakeReport.lines;
    QList<std::pair<QString, int>> boxes; // prompt, style
    QList<int> boxAnswers;                // answers of the next boxes; Ok when none
    QStringList received;                 // bodies handed over
    QStringList listed;                   // bodies of the whole list told first
    QList<int> listedBefore;              // messages handed over when the list was told
    std::function<void(const IncomingSms &)> onReceived;
    int &fileSettingsApplied = session.fileSettingsApplied;

    // Installs the recording hooks first and creates the operations last, so that everything the
    // operations call is already in place.
    Fixture()
    {
        fakeReport.onBox = [this](const FakeReport::Box &call) {
            return box(call.prompt, call.buttons, call.title);
        };
        session.storedMessagesListed = [this](const QList<IncomingSms> &messages) {
            // Stores how many messages had been handed over by the time the list arrived. A single
            // 0 therefore proves that the list came once and before the first message.
            listedBefore << int(received.size());
            for (const IncomingSms &message : messages)
                listed << message.Body;
        };
        // onReceived runs before the body is recorded. When it raises an error, that message is
        // missing from received, which is how the failure test sees where the handing over
        // stopped.
        session.storedMessageRead = [this](const IncomingSms &message) {
            if (onReceived)
                onReceived(message);
            received << message.Body;
        };
        sim = std::make_unique<SimOperations>(*context, modem, lock, *connection, *page, fakeReport, session);
    }

    // Records the box as "title | prompt" with its style, then takes the oldest queued answer.
    // With an empty queue it answers Ok, so a test that must refuse has to queue Cancel.
    int box(const QString &prompt, int style, const QString &title)
    {
        boxes << std::make_pair(title + " | " + prompt, style);
        return boxAnswers.isEmpty() ? Dialogs::Ok : boxAnswers.takeFirst();
    }

    // Connects and then empties the report and the boxes, because connecting writes lines of its
    // own, such as "Startup services:". The port also selects the simulator's behaviour: the
    // failure test passes 12007 to get a SIM that cannot be read.
    void connect(int port = 1)
    {
        context->settings().ModemType = -1;
        context->settings().CommPort = static_cast<qint16>(port);
        connection->Connect(true);
        QCOMPARE(modem.State(), ModemState::Ready);
        report.clear();
        boxes.clear();
    }

    // Keeps the input boxes alone, in the order they were asked, out of all calls the scripted
    // dialogs recorded.
    QList<ScriptedDialogs::Call> inputBoxes() const
    {
        QList<ScriptedDialogs::Call> calls;
        for (const auto &call : dialogs.calls())
            if (call.kind == ScriptedDialogs::Kind::InputBox)
                calls << call;
        return calls;
    }
};

} // namespace

class TestSimOperations : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { InstallStringTables(QLocale(QLocale::English)); }

    void smsc_data();
    void smsc();
    void smscWhileConnected_restartsWithTheNewNumber();

    void readMessages_data();
    void readMessages();
    void readMessages_doesNothingWhileTheLockIsHeld();
    void readFailure_data();
    void readFailure();

    void callForward_data();
    void callForward();
    void callForwardFailure_reportsTheComponentError();
};

void TestSimOperations::smsc_data()
{
    QTest::addColumn<QString>("stored");
    // One entry for each input box in turn; an empty optional stands for Cancel, which differs
    // from an empty string.
    QTest::addColumn<Inputs>("inputs");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QStringList>("proposed"); // the proposed answer of each box
    QTest::addColumn<int>("refusals");

    // Cancel is not neutral here: with a number configured it erases it, so "+393330000001"
    // becomes an empty setting.
    QTest::newRow("cancel while configured clears the number")
        << "+393330000001" << Inputs{std::nullopt} << "" << QStringList{"+393330000001"} << 0;
    QTest::newRow("cancel while none configured changes nothing")
        << "" << Inputs{std::nullopt} << "" << QStringList{""} << 0;
    QTest::newRow("same number changes nothing")
        << "+393330000001" << Inputs{"+393330000001"} << "+393330000001" << QStringList{"+393330000001"} << 0;
    QTest::newRow("plus form is taken")
        << "" << Inputs{"+41791234567"} << "+41791234567" << QStringList{""} << 0;
    QTest::newRow("double zero form is taken")
        << "" << Inputs{"0041791234567"} << "0041791234567" << QStringList{""} << 0;
    // After a refusal the box proposes the stored number again, not the rejected entry: both
    // proposals are "+393330000001", although "3331234567" was typed in between.
    QTest::newRow("national number is refused and asked again with the old one")
        << "+393330000001" << Inputs{"3331234567", "+41791234567"} << "+41791234567"
        << QStringList{"+393330000001", "+393330000001"} << 1;
    // A plus sign alone is refused just like letters. The two refusals store nothing; it is the
    // final Cancel that clears the number.
    QTest::newRow("letters refused twice, then cancelled: the old number goes")
        << "+393330000001" << Inputs{"+39abc", "+", std::nullopt} << ""
        << QStringList{"+393330000001", "+393330000001", "+393330000001"} << 2;
}

void TestSimOperations::smsc()
{
    QFETCH(QString, stored);
    QFETCH(Inputs, inputs);
    QFETCH(QStringList, proposed);
    QFETCH(int, refusals);

    Fixture f;
    // Written straight into the settings without connecting, so the handler has only a stored
    // value to change and no running modem to restart.
    f.context->settings().SmscAddr = stored;
    for (const auto &input : inputs)
        f.dialogs.queueInput(input);
    f.sim->cmdSMSC_Click();

    // QTEST fetches the "expected" column itself, which is why there is no QFETCH for it above.
    QTEST(f.context->settings().SmscAddr, "expected");
    const auto asked = f.inputBoxes();
    // Compared before the loop, so that indexing proposed stays in range.
    QCOMPARE(asked.size(), proposed.size());
    for (int i = 0; i < asked.size(); ++i) {
        QCOMPARE(asked.at(i).title, QStringLiteral("SMSC setting"));
        QCOMPARE(asked.at(i).prompt, GetResString(7423));
        QCOMPARE(asked.at(i).defaultText, proposed.at(i));
    }
    const auto refusal = std::make_pair(
        QStringLiteral("SMSC setting | Insert a phone number in international format (e.g. +41...)"), 48);
    // Builds a list of as many equal entries as there are refusals. With 0 it is empty, so the
    // rows without a refusal also prove that no box appeared.
    QCOMPARE(f.boxes, (QList<std::pair<QString, int>>(refusals, refusal)));
    QCOMPARE(f.fileSettingsApplied, 0); // not connected: applies at the next connection
    QVERIFY(f.report.isEmpty());
}

void TestSimOperations::smscWhileConnected_restartsWithTheNewNumber()
{
    Fixture f;
    f.connect();
    f.dialogs.queueInput(QStringLiteral("+41791234567"));
    f.sim->cmdSMSC_Click();

    QCOMPARE(f.context->settings().SmscAddr, QStringLiteral("+41791234567"));
    // One restart for one changed number. The checks below show that the modem is ready again and
    // that the number reached the simulator, not just the settings.
    QCOMPARE(f.fileSettingsApplied, 1);
    QCOMPARE(f.modem.State(), ModemState::Ready);
    QCOMPARE(f.modem.simulator()->serviceCentre(), QStringLiteral("+41791234567"));
    // connect emptied the report, so this line can come only from the second start.
    QVERIFY(f.report.contains("Startup services:")); // connected again

    // Clearing it does not restart: the SIM's number is used from the next connection.
    f.report.clear();
    f.dialogs.queueInput(std::nullopt);
    f.sim->cmdSMSC_Click();
    QCOMPARE(f.context->settings().SmscAddr, QString());
    // The counter is still 1 from the first change, so clearing the number added no restart.
    QCOMPARE(f.fileSettingsApplied, 1);
    QVERIFY(f.report.isEmpty());
}

void TestSimOperations::readMessages_data()
{
    QTest::addColumn<bool>("deleteAfterRead");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("read");
    QTest::addColumn<int>("leftOnSim");

    // Cancel is queued on purpose: if the question were asked after all, nothing would be read and
    // the row would fail.
    QTest::newRow("keeping them: no question, all read")
        << false << int(Dialogs::Cancel) << false << true << 2;
    QTest::newRow("deleting, OK: read and gone") << true << int(Dialogs::Ok) << true << true << 0;
    QTest::newRow("deleting, Cancel: nothing read") << true << int(Dialogs::Cancel) << true << false << 2;
}

void TestSimOperations::readMessages()
{
    QFETCH(bool, deleteAfterRead);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    QFETCH(bool, read);

    Fixture f;
    f.connect();
    // Set after connecting and just before the click, so the handler finds exactly these two
    // messages.
    f.modem.simulator()->setSimMessages(
        {storedMessage("+393330000001", "first"), storedMessage("+393330000002", "second")});
    f.modem.SetDeleteAfterRead(deleteAfterRead);
    // Stays false when no message is handed over, which is why it can be compared with read below.
    // Each message overwrites it, so it ends with the state seen at the last one.
    bool lockHeldWhileHandingOver = false;
    f.onReceived = [&](const IncomingSms &) { lockHeldWhileHandingOver = !f.lock.IsFree(); };
    f.boxAnswers = {answer};
    f.sim->cmdReadMessages_Click();

    const auto question = std::make_pair(
        QStringLiteral("Read SMS | Would you like to read and delete messages from SIM (or phone memory)?"),
        33);
    using Boxes = QList<std::pair<QString, int>>;
    QCOMPARE(f.boxes, asked ? Boxes{question} : Boxes());
    const QStringList all{"first", "second"};
    QCOMPARE(f.received, read ? all : QStringList());
    // The whole list is told first (what the SIM still holds), then each message.
    QCOMPARE(f.listed, read ? all : QStringList());
    // A list holding one 0 means told once with nothing handed over yet; an empty list means never
    // told, as after Cancel.
    QCOMPARE(f.listedBefore, read ? QList<int>{0} : QList<int>());
    const QStringList lines{"SIM/phone memory messages reading in progress...",
                            "SIM/phone memory messages reading completed."};
    QCOMPARE(f.report, read ? lines : QStringList());
    QCOMPARE(lockHeldWhileHandingOver, read);
    // The lock must be free again on each path, whether the messages were read or the question was
    // cancelled.
    QVERIFY(f.lock.IsFree());
    QTEST(f.modem.SimMessageCount(), "leftOnSim");
}

void TestSimOperations::readMessages_doesNothingWhileTheLockIsHeld()
{
    Fixture f;
    f.connect();
    QObject otherOwner;
    f.lock.Take(&otherOwner);
    // With deletion on, a free lock would lead to the question. The absence of a box therefore
    // shows that the held lock stops the action before the user is asked.
    f.modem.SetDeleteAfterRead(true);
    f.sim->cmdReadMessages_Click();
    QVERIFY(f.boxes.isEmpty());
    QVERIFY(f.report.isEmpty());
    QVERIFY(f.received.isEmpty());
    // Doing nothing includes leaving the lock with its holder; releasing it here would let another
    // action in during the holder's work.
    QCOMPARE(f.lock.Owner(), &otherOwner);
}

void TestSimOperations::readFailure_data()
{
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("handOverFails");
    QTest::addColumn<QStringList>("received");
    QTest::addColumn<QString>("errorLine");

    // Connecting on this port still succeeds and only the reading fails, so no message arrives.
    // The expected line ends after the colon because it is matched as a part of the reported line.
    QTest::newRow("the SIM cannot be read")
        << 12007 << false << QStringList{} << "Modem status: ERROR=12007: ";
    // The first message has already been handed over and stays so; the error raised for the second
    // ends the run, and the third is never delivered.
    QTest::newRow("handling the second message fails")
        << 1 << true << QStringList{"first"} << "Modem status: ERROR=75: journal is full";
}

void TestSimOperations::readFailure()
{
    QFETCH(int, port);
    QFETCH(bool, handOverFails);
    QFETCH(QStringList, received);
    QFETCH(QString, errorLine);

    Fixture f;
    f.connect(port);
    f.modem.simulator()->setSimMessages({storedMessage("+393330000001", "first"),
                                         storedMessage("+393330000002", "second"),
                                         storedMessage("+393330000003", "third")});
    if (handOverFails) {
        f.onReceived = [](const IncomingSms &message) {
            // Raises for the second body only, so the failure falls in the middle of the list,
            // with one message before it and one after.
            if (message.Body == QLatin1String("second"))
                raiseError(75, "test", "journal is full");
        };
    }
    f.sim->cmdReadMessages_Click();

    QCOMPARE(f.received, received);
    QCOMPARE(f.report.first(), QStringLiteral("SIM/phone memory messages reading in progress..."));
    QVERIFY(!f.report.contains("SIM/phone memory messages reading completed."));
    // filter keeps the lines that contain the expected text, so the error line may stand anywhere
    // after the opening one. On failure the whole report is printed.
    QVERIFY2(!f.report.filter(errorLine).isEmpty(), qPrintable(f.report.join('\n')));
    QCOMPARE(f.boxes.size(), 1);
    QCOMPARE(f.boxes.first().second, 48);
    // A failed reading must still give the lock back, or every later action would be skipped.
    QVERIFY(f.lock.IsFree());
    QCOMPARE(f.modem.State(), ModemState::Ready); // the connection stays
}

void TestSimOperations::callForward_data()
{
    QTest::addColumn<QString>("forwardedTo"); // before
    QTest::addColumn<Inputs>("input");
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<QString>("proposed");
    QTest::addColumn<QStringList>("report");
    QTest::addColumn<int>("warnings"); // 7125 message boxes
    QTest::addColumn<QString>("after");

    const QString disabledPrompt =
        "Voice calls forwarding is currently disabled.\n\nInsert a phone number to "
        "activate voice calls forwarding:";
    const QString activePrompt =
        "Voice calls are currently forwarded to phone number +393330000001.\n\nInsert a "
        "different destination, or \"0\" (zero) to disable this function:";
    const QString modified = "Voice call forwarding rejected or modified by the GSM operator!";

    QTest::newRow("none, cancelled: nothing changes")
        << "" << Inputs{std::nullopt} << disabledPrompt << "" << QStringList{} << 0 << "";
    // The number comes back as "+393331234567" for the typed "3331234567". The added country code
    // alone does not count as a change by the operator, so there is one line and no warning.
    QTest::newRow("national number confirmed with the country code: enabled only")
        << "" << Inputs{"3331234567"} << disabledPrompt << ""
        << QStringList{"Voice call forwarding enabled towards phone number <+393331234567>"} << 0
        << "+393331234567";
    QTest::newRow("zero while active: erased")
        << "+393330000001" << Inputs{"0"} << activePrompt << "+393330000001"
        << QStringList{"Voice call forwarding disabled"} << 0 << "";
    // The entry equals the active forwarding, so there is no report line at all, not even one
    // confirming it.
    QTest::newRow("the same number again: nothing changes")
        << "+393330000001" << Inputs{"+393330000001"} << activePrompt << "+393330000001" << QStringList{} << 0
        << "+393330000001";
    QTest::newRow("zero while none: nothing changes")
        << "" << Inputs{"0"} << disabledPrompt << "" << QStringList{} << 0 << "";
    // The request ends with no forwarding although a number was asked for. Two lines follow: first
    // that the request was not taken as given, then the state that really holds, here disabled.
    QTest::newRow("operator keeps no forwarding: modified, then disabled")
        << "" << Inputs{"0001234567"} << disabledPrompt << ""
        << QStringList{modified, "Voice call forwarding disabled"} << 1 << "";
    // The same entry as in the row before, but with an active forwarding. The second line names
    // the old number, because the report follows what the network holds and not what was typed.
    QTest::newRow("operator keeps the old forwarding: modified, then the old number")
        << "+393330000001" << Inputs{"0001234567"} << activePrompt << "+393330000001"
        << QStringList{modified, "Voice call forwarding enabled towards phone number <+393330000001>"} << 1
        << "+393330000001";
    // Refused because of the letter. The warnings column is 0 although a box appears, since it
    // counts only the box about the operator; the refusal box is checked separately.
    QTest::newRow("not a phone number: refused, forwarding kept")
        << "+393330000001" << Inputs{"12a4567"} << activePrompt << "+393330000001"
        << QStringList{"Modem status: ERROR=5: Insert a valid phone number.", "Modem status: READY"} << 0
        << "+393330000001";
}

void TestSimOperations::callForward()
{
    QFETCH(QString, forwardedTo);
    QFETCH(Inputs, input);
    QFETCH(QString, prompt);
    QFETCH(QString, proposed);
    QFETCH(QStringList, report);
    QFETCH(int, warnings);

    Fixture f;
    f.connect();
    // Must follow connect and come before the click, because the handler asks the modem for the
    // current forwarding to build its prompt and its proposed answer.
    f.modem.simulator()->setForwardingNumber(forwardedTo);
    f.dialogs.queueInput(input.first());
    f.sim->cmdCallForward_Click();

    const auto asked = f.inputBoxes();
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.first().title, QStringLiteral("Voice calls forwarding"));
    QCOMPARE(asked.first().prompt, QString(prompt).replace("\n", "\r\n")); // the table's line breaks
    QCOMPARE(asked.first().defaultText, proposed);
    QCOMPARE(f.report, report);
    // Derived from the expected report, so the refused row needs no column of its own.
    const bool refused = !report.isEmpty() && report.first().contains("ERROR=5");
    // Counts only boxes that match in title, text and style, so other boxes do not disturb the
    // number.
    QCOMPARE(
        f.boxes.count(std::make_pair(
            QStringLiteral("Voice calls forwarding | Voice call forwarding rejected or modified by the GSM "
                           "operator!"),
            48)),
        warnings);
    if (refused)
        QCOMPARE(f.boxes, (QList<std::pair<QString, int>>{{" | Insert a valid phone number.", 48}}));
    // Reads the number the simulator holds, which proves the effect on the network side and not
    // just the reported text.
    QTEST(f.modem.simulator()->forwardingNumber(), "after");
}

void TestSimOperations::callForwardFailure_reportsTheComponentError()
{
    Fixture f;
    f.connect();
    // The simulator answers this number with an error, unlike "0001234567", which it accepts
    // without applying it.
    f.dialogs.queueInput(QStringLiteral("9991234567"));
    f.sim->cmdCallForward_Click();
    QCOMPARE(f.report.size(), 2);
    QVERIFY2(f.report.first().startsWith("Modem status: ERROR=12002: "), qPrintable(f.report.first()));
    QCOMPARE(f.boxes.size(), 1);
    // After an error no line may claim that forwarding is enabled, disabled or modified, since the
    // outcome was never confirmed.
    QVERIFY(f.report.filter("forwarding").isEmpty());

    // Not connected: the query itself fails, and nothing is asked.
    Fixture closed;
    // The second fixture never connects. The current forwarding is queried before the input box
    // opens, so the 12001 error ends the action with no box asked and no answer needed in the
    // queue.
    closed.sim->cmdCallForward_Click();
    QVERIFY(closed.inputBoxes().isEmpty());
    QVERIFY(closed.report.first().startsWith("Modem status: ERROR=12001: "));
}

QTEST_MAIN(TestSimOperations)
#include "tst_simoperations.moc"
