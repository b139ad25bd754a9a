// The simulator's own rules (failure numbers, routing by notify mode, SIM
// storage, forwarding, timings) and how the facade holds and hands on the
// events of a backend. What every backend must do alike is in
// tst_modemcontract.

#include "ErrorOf.h"

#include "telvrax/ErrorClassifier.h"
#include "telvrax/ModemBackend.h"
#include "telvrax/Modem.h"
#include "telvrax/ModemSimulator.h"
#include "telvrax/SimulatorConfig.h"
#include "telvrax/TelvraxErrors.h"

#include "foundation/KestalError.h"
#include "foundation/KestalUtil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <optional>

// Lets a SimulatorConfig travel in a QVariant, which is how Qt Test keeps table cells. Without it
// the "expected" column of configFromIni_data and its QFETCH would not compile. It has to stand
// outside the unnamed namespace and before its first use.
Q_DECLARE_METATYPE(SimulatorConfig)

namespace {

using E = TelvraxErrors::Code;

// Everything the modem raised, in order, as short texts.
struct EventLog
{
    // Records only what is raised after its construction. A test that builds the log before Open
    // sees the NewStatus lines, and one that builds it after Open and a settle() starts with an
    // empty list.
    explicit EventLog(Modem &modem)
    {
        QObject::connect(&modem, &Modem::NewStatus,
                         [this](int state) { lines << QStringLiteral("NewStatus %1").arg(state); });
        // Reference first, then delivery status: "StatusReport 0 4" is message 0 with status 4.
        QObject::connect(&modem, &Modem::StatusReport, [this](const StatusReportInfo &report) {
            reports << report;
            lines << QStringLiteral("StatusReport %1 %2").arg(report.Reference).arg(report.DeliveryStatus);
        });
        // The two-argument form of arg() fills both places in one pass, so a body that itself
        // holds "%1" is logged unchanged.
        QObject::connect(&modem, &Modem::MessageReceived, [this](const IncomingSms &message) {
            messages << message;
            lines << QStringLiteral("MessageReceived %1 %2").arg(message.Originator.Number, message.Body);
        });
        QObject::connect(&modem, &Modem::Ring, [this](const PhoneAddress &caller) {
            lines << QStringLiteral("Ring %1").arg(caller.Number);
        });
    }
    QStringList lines;
    // Reports and messages are also kept whole, because the text lines leave out fields that some
    // tests need, such as StoredParts.
    QList<StatusReportInfo> reports;
    QList<IncomingSms> messages;
};

// Fast timings; reports come before replies so the order is known.
SimulatorConfig fastConfig()
{
    // Starts from short delays and then spreads the last two events apart: the report after 5 ms,
    // the reply after 15 ms. Tests compare whole event lists in order, so these two must not come
    // close together. The waits in settle() must stay longer than the larger one.
    SimulatorConfig config = SimulatorConfig::withDelays(1);
    config.reportDelayMs = 5;
    config.replyDelayMs = 15;
    return config;
}

// A backend that, like the AT driver reading an announced message, works in
// an event loop of its own and raises its event from inside it.
class LoopingBackend : public ModemBackend
{
public:
    // The assignment happens before the signal goes out, so a handler that asks State() already
    // gets the new value.
    void Open(int, int, const QString &, int, int, int) override { emit NewStatus(m_state = 2); }
    void Close() override { emit NewStatus(m_state = 0); }
    int State() const override { return m_state; }
    QString Manufacturer() const override { return {}; }
    QString Model() const override { return {}; }
    QString Revision() const override { return {}; }
    QString Imei() const override { return {}; }
    // Counts up from 0 and hands out the old value: the first send returns 0, the second 1.
    // eventRaisedInBackendLoopWaitsForItsEnd reads the order of its replies from this.
    qint16 SendText(const QString &, const QString &, bool) override { return m_nextReference++; }
    qint16 SendMessage(const OutgoingSms &) override { return m_nextReference++; }
    int SimMessageCount() override { return 0; }
    int SimCapacity() override { return 0; }
    QList<IncomingSms> ReadSimMessages(int, bool) override { return {}; }
    QList<SimPhonebookEntry> ReadSimPhonebook() override { return {}; }
    QString CallForwarding(int, int, int, const QString &) override { return {}; }
    int SignalQuality() override { return 99; }
    QString Operator() override { return {}; }
    RegistrationState Registration() override { return RegistrationState::Unknown; }
    bool DeleteAfterRead() const override { return false; }
    void setDeleteAfterRead(bool) override {}
    void setLogEnabled(bool) override {}
    // True exactly while receiveInOwnLoop is in its loop. This is the state in which the modem has
    // to hold events back.
    bool isWorking() const override { return inOwnLoop; }

    // Returns at once; the work starts when the caller's event loop next runs. It then raises one
    // message per body, stays in a nested loop for loopMs, and ends with workDone.
    void receiveInOwnLoop(const QStringList &bodies, int loopMs)
    {
        // The bodies are captured by value because the caller's list may be a temporary that is
        // gone when the timer fires. With this as context object, the call is dropped if the
        // backend is destroyed first.
        QTimer::singleShot(0, this, [this, bodies, loopMs] {
            QEventLoop loop;
            QTimer::singleShot(loopMs, &loop, &QEventLoop::quit);
            // Set before the first message is raised, so that no event leaves here while
            // isWorking() still says false.
            inOwnLoop = true;
            for (const QString &body : bodies) {
                IncomingSms message;
                message.Body = body;
                emit MessageReceived(message);
            }
            loop.exec();
            // Cleared before workDone is raised. Whoever reacts to that signal by asking
            // isWorking() must get false, or the events held back would go on waiting.
            inOwnLoop = false;
            emit workDone();
        });
    }
    bool inOwnLoop = false;

private:
    int m_state = 0;
    qint16 m_nextReference = 0;
};

// Lets every pending timer and queued call run for a while.
void settle(int ms = 40)
{
    // Runs the event loop while it waits, which a blocking sleep would not do. The default of 40
    // ms is well above the 15 ms after which fastConfig sends its reply, so an event missing
    // afterwards was really not raised.
    QTest::qWait(ms);
}

IncomingSms incoming(const QString &originator, const QString &body)
{
    IncomingSms message;
    message.Originator.Number = originator;
    message.Body = body;
    message.Timestamp = QDateTime::currentDateTime();
    return message;
}

} // namespace

// Qt Test runs the private slots in the order declared, initTestCase first, and calls the slot
// with the suffix _data to fill the table of the test it is named after. Each test makes modems or
// simulators of its own; what they share is the configuration directory.
class tst_ModemSimulator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void openFailsByPortNumber_data();
    void openFailsByPortNumber();
    void simCountersUnreadableOnlyAfterOpen();
    void identityLastsUntilNextOpen();

    void sendByDestination_data();
    void sendByDestination();
    void referencesWrapAfter255();
    void referencesSurviveReconnect();
    void switchingTypeInsideAnOperation();

    void notifyModeRoutesOrStores_data();
    void notifyModeRoutesOrStores();
    void fullSimRefusesIncoming();
    void readSimByReadState();
    void storedKeys_sameOnANewSimulatorDistinctForEqualMessages();
    void closeStoresRepliesStillOnTheirWay();

    void forwarding_data();
    void forwarding();

    void callDuringOpenWaitsForReady();
    void stepSlowerThanTimeoutIsNoAnswer();
    void heldEventsFollowEventsEnabled();
    void eventRaisedInBackendLoopWaitsForItsEnd();
    void eventWaitingGoesDuringTheProgramsPause();
    void deliverPendingEvents_data();
    void deliverPendingEvents();

    void configFromIni_data();
    void configFromIni();
    void defaultConstructorReadsFoundIni();

private:
    // Lives as long as the test object and is removed with it. defaultConstructorReadsFoundIni
    // writes into it for a moment; for the other tests it must stay without an ini file.
    QTemporaryDir m_config;
};

void tst_ModemSimulator::initTestCase()
{
    // Keep a developer's own Telvrax.ini out of the way.
    QVERIFY(m_config.isValid());
    // Has to be set before the first simulator is made, since its default constructor looks for an
    // ini file under the user's configuration directory.
    qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
}

// The port number chooses the outcome of the simulator's Open. In the "error" column, as in the
// other tables, -1 means that nothing was raised; "identified" tells whether the manufacturer is
// known afterwards, which can be so even when Open failed.
void tst_ModemSimulator::openFailsByPortNumber_data()
{
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("identified");

    QTest::newRow("ordinary port opens") << 1 << -1 << true;
    QTest::newRow("port held by another program") << 12104 << 12104 << false;
    QTest::newRow("no answer") << 12002 << 12002 << false;
    // This and the next two failures come after the modem has told its identity, so Open raises an
    // error and Manufacturer() is filled all the same.
    QTest::newRow("poor signal after identification") << 12003 << 12003 << true;
    QTest::newRow("SIM not ready after identification") << 13256 << 13256 << true;
    QTest::newRow("not registered after identification") << 13515 << 13515 << true;
    // A port number that resembles the failing ones but has no failure assigned must behave like
    // port 1.
    QTest::newRow("number outside the table opens") << 12999 << -1 << true;
}

void tst_ModemSimulator::openFailsByPortNumber()
{
    QFETCH(int, port);
    QFETCH(int, error);
    QFETCH(bool, identified);

    Modem modem;
    modem.setSimulatorConfig(fastConfig());
    EventLog events(modem);
    // The first argument, -1, chooses the simulator, and the second is the port. The fourth is the
    // notify mode and the fifth the time-out in seconds, 60 here so that it plays no part.
    QCOMPARE(errorOf([&] { modem.Open(-1, port, QString(), 2, 60, 0); }), error);
    QCOMPARE(!modem.Manufacturer().isEmpty(), identified);
    QCOMPARE(modem.State(), error == -1 ? ModemState::Ready : ModemState::Disconnected);
    const QStringList expected =
        error == -1 ? QStringList{"NewStatus 1", "NewStatus 2"} : QStringList{"NewStatus 1", "NewStatus 0"};
    // Retries while running the event loop, since status events may still be queued when Open
    // returns or throws. A failed start also shows state 1 first and then falls back to 0.
    QTRY_COMPARE(events.lines, expected);
}

void tst_ModemSimulator::simCountersUnreadableOnlyAfterOpen()
{
    Modem modem;
    modem.setSimulatorConfig(fastConfig());
    // Unlike the numbers in the table above, 12006 does not make Open fail. It shows only when the
    // two SIM counters are asked.
    modem.Open(-1, 12006, QString(), 2, 60, 0);
    QCOMPARE(modem.State(), ModemState::Ready);
    QCOMPARE(errorOf([&] { modem.SimMessageCount(); }), 12006);
    QCOMPARE(errorOf([&] { modem.SimCapacity(); }), 12006);
    // The rest of the modem works: the program carries on after 12006.
    QCOMPARE(errorOf([&] { modem.ReadSimPhonebook(); }), -1);
}

void tst_ModemSimulator::identityLastsUntilNextOpen()
{
    Modem modem;
    modem.setSimulatorConfig(fastConfig());
    modem.Open(-1, 1, QString(), 2, 60, 0);
    QCOMPARE(modem.Manufacturer(), QStringLiteral("Telvrax"));
    QCOMPARE(modem.Model(), QStringLiteral("GSM Simulator"));
    QVERIFY(!modem.Revision().isEmpty());
    QCOMPARE(modem.Imei().size(), 15);
    // Closing keeps the identity readable; it is the next Open that clears it.
    modem.Close();
    QCOMPARE(modem.Manufacturer(), QStringLiteral("Telvrax"));
    // A new start that fails before identification does not show the old modem.
    QCOMPARE(errorOf([&] { modem.Open(-1, 12104, QString(), 2, 60, 0); }), 12104);
    QCOMPARE(modem.Manufacturer(), QString());
    QCOMPARE(modem.Imei(), QString());
}

void tst_ModemSimulator::sendByDestination_data()
{
    // "error" is what SendText raises, "messageError" whether the classifier blames the message
    // rather than the modem, and "afterwards" the events that follow the send.
    QTest::addColumn<QString>("destination");
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("messageError");
    QTest::addColumn<QStringList>("afterwards");

    const QString ok = QStringLiteral("+393471234567");
    // The first send of a new simulator has reference 0, and delivery status 0 means delivered;
    // hence "StatusReport 0 0".
    QTest::newRow("ordinary number: report, then the R: reply")
        << ok << -1 << false << QStringList{"StatusReport 0 0", "MessageReceived +393471234567 R:hello"};
    QTest::newRow("000 refused by the network")
        << QStringLiteral("+000123") << int(E::MessageRejected) << true << QStringList{};
    QTest::newRow("national 000 refused too")
        << QStringLiteral("000123") << int(E::MessageRejected) << true << QStringList{};
    QTest::newRow("999 is a modem failure")
        << QStringLiteral("+999123") << int(E::NoAnswer) << false << QStringList{};
    // SendText itself succeeds here. The rejection is known only from the later report, with
    // status 4, and a rejected message brings no reply.
    QTest::newRow("998 reported rejected, no reply")
        << QStringLiteral("+998123") << -1 << false << QStringList{"StatusReport 0 4"};
    QTest::newRow("997 calls back instead of replying")
        << QStringLiteral("+997123") << -1 << false << QStringList{"StatusReport 0 0", "Ring +997123"};
    // Refused before the simulator sees it, as for every backend.
    QTest::newRow("number that cannot be dialled")
        << QStringLiteral("abc") << int(E::NumberRefused) << true << QStringList{};
}

void tst_ModemSimulator::sendByDestination()
{
    QFETCH(QString, destination);
    QFETCH(int, error);
    QFETCH(bool, messageError);
    QFETCH(QStringList, afterwards);

    Modem modem;
    modem.setSimulatorConfig(fastConfig());
    modem.Open(-1, 1, QString(), 2, 60, 0);
    // Lets the status events of Open go out before the log starts listening, so that the list
    // holds only what the send caused.
    settle();
    EventLog events(modem);
    // The reference is compared inside the call, so it is checked only when SendText returns; when
    // it throws, the comparison is skipped and the error number is what counts.
    const int raised = errorOf([&] { QCOMPARE(modem.SendText(destination, "hello", true), qint16(0)); });
    QCOMPARE(raised, error);
    // The classifier takes the full error number, while errorOf gives the short code, so it is
    // converted first.
    if (error != -1)
        QCOMPARE(ErrorClassifier::IsMessageError(TelvraxErrors::fullNumber(error)), messageError);
    // Waits well past the 15 ms of the reply, because several rows expect that nothing more comes.
    settle(60);
    QCOMPARE(events.lines, afterwards);
    QCOMPARE(modem.State(), ModemState::Ready); // no failure drops the connection
}

void tst_ModemSimulator::referencesWrapAfter255()
{
    Modem modem;
    modem.setSimulatorConfig(SimulatorConfig::withDelays(0));
    modem.Open(-1, 1, QString(), 0, 60, 0);
    // Moves the counter close to its end instead of sending 254 messages. The references that
    // follow are 254, 255 and 0.
    modem.simulator()->setNextReference(254);
    QCOMPARE(modem.SendText("+391", "a", false), qint16(254));
    QCOMPARE(modem.SendText("+391", "b", false), qint16(255));
    QCOMPARE(modem.SendText("+391", "c", false), qint16(0));
    // A refused message gets no reference from the network.
    QCOMPARE(errorOf([&] { modem.SendText("+000", "d", false); }), int(E::MessageRejected));
    QCOMPARE(modem.SendText("+391", "e", false), qint16(1));
}

void tst_ModemSimulator::referencesSurviveReconnect()
{
    Modem modem;
    modem.setSimulatorConfig(fastConfig());
    modem.Open(-1, 1, QString(), 0, 60, 0);
    QCOMPARE(modem.SendText("+391", "a", false), qint16(0));
    // The counter outlives the connection: the send before Close has reference 0, the one after
    // the new Open has 1.
    modem.Close();
    modem.Open(-1, 1, QString(), 0, 60, 0);
    // Like a real modem: a restart does not hand out reference 0 again at once.
    QCOMPARE(modem.SendText("+391", "b", false), qint16(1));
}

void tst_ModemSimulator::switchingTypeInsideAnOperation()
{
    // A real modem type is opened from a timer while the simulator is still
    // sending: the send finishes first, the simulator closes, and it stays
    // usable (with its references) when chosen again.
    SimulatorConfig config = fastConfig();
    // Long enough for the timer at 5 ms to fire in the middle of the send.
    config.sendDelayMs = 30;
    Modem modem;
    modem.setSimulatorConfig(config);
    modem.Open(-1, 1, QString(), 0, 60, 0);
    int nestedError = 0;
    // The error is caught inside the timer's callback, since an exception must not travel through
    // Qt's event loop. The port does not exist, so this Open ends with PortNotFound.
    QTimer::singleShot(5, &modem,
                       [&] { nestedError = errorOf([&] { modem.Open(2, 9876, QString(), 0, 1, 0); }); });
    QCOMPARE(modem.SendText("+391", "a", false), qint16(0));
    // Can be checked at once: the nested Open runs on top of the send's own wait, so SendText
    // cannot return before it has ended.
    QCOMPARE(nestedError, int(TelvraxErrors::PortNotFound));
    QCOMPARE(modem.State(), ModemState::Disconnected);
    // There is a simulator to reach only while the simulator type is chosen; opening type 2 has
    // left it, even though that Open failed.
    QCOMPARE(modem.simulator(), nullptr);
    modem.Open(-1, 1, QString(), 0, 60, 0);
    QCOMPARE(modem.SendText("+391", "b", false), qint16(1));
}

// The mode decides reports and messages separately. Reports are raised in modes 1 and 2 and
// dropped in 0; messages are raised in mode 2 and go to the SIM in modes 0 and 1.
void tst_ModemSimulator::notifyModeRoutesOrStores_data()
{
    QTest::addColumn<int>("notifyMode");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<int>("storedOnSim");

    QTest::newRow("2: reports and messages raised")
        << 2 << QStringList{"StatusReport 0 0", "MessageReceived +391 R:x"} << 0;
    QTest::newRow("1: reports raised, messages stored") << 1 << QStringList{"StatusReport 0 0"} << 1;
    QTest::newRow("0: nothing raised, messages stored") << 0 << QStringList{} << 1;
}

void tst_ModemSimulator::notifyModeRoutesOrStores()
{
    QFETCH(int, notifyMode);
    QFETCH(QStringList, events);
    QFETCH(int, storedOnSim);

    Modem modem;
    modem.setSimulatorConfig(fastConfig());
    modem.Open(-1, 1, QString(), notifyMode, 60, 0);
    // Empties the SIM of its starting messages, so that the count below is the number of replies
    // stored by this test.
    modem.simulator()->setSimMessages({});
    settle();
    EventLog log(modem);
    modem.SendText("+391", "x", true);
    settle(60);
    QCOMPARE(log.lines, events);
    QCOMPARE(modem.SimMessageCount(), storedOnSim);
    if (storedOnSim) {
        const QList<IncomingSms> stored = modem.ReadSimMessages(0, false);
        QCOMPARE(stored.first().Body, QStringLiteral("R:x"));
        QCOMPARE(stored.first().Originator.Number, QStringLiteral("+391"));
    }
}

void tst_ModemSimulator::fullSimRefusesIncoming()
{
    SimulatorConfig config = fastConfig();
    // Equal to the number of messages a new simulator holds, so the SIM is full from the start.
    config.simCapacity = 3;
    Modem modem;
    modem.setSimulatorConfig(config);
    modem.Open(-1, 1, QString(), 0, 60, 0);
    // The simulator starts with a few stored messages.
    QCOMPARE(modem.SimMessageCount(), 3);
    QCOMPARE(modem.SimCapacity(), 3);
    modem.SendText("+391", "x", false);
    settle(60);
    QCOMPARE(modem.SimMessageCount(), 3);
    // The count alone would not show an old message being replaced by the reply, so the last one
    // is looked at too.
    QVERIFY(!modem.ReadSimMessages(0, false).last().Body.startsWith("R:"));
}

void tst_ModemSimulator::readSimByReadState()
{
    // which: 0 every message, 1 unread ones, 2 read ones; reading marks them read.
    Modem modem;
    modem.setSimulatorConfig(fastConfig());
    modem.Open(-1, 1, QString(), 0, 60, 0);
    // The three starting messages are unread. This read returns them and marks them, so the same
    // question gives 0 next and the read ones are then 3.
    QCOMPARE(modem.ReadSimMessages(1, false).size(), 3);
    QCOMPARE(modem.ReadSimMessages(1, false).size(), 0);
    QCOMPARE(modem.ReadSimMessages(2, false).size(), 3);
    modem.SendText("+391", "new", false); // the reply is stored, unread
    QTRY_COMPARE(modem.SimMessageCount(), 4);
    // The second argument deletes what is returned and nothing else: of the 4 messages the new one
    // goes and 3 stay, which the next read takes away as well.
    const QList<IncomingSms> unread = modem.ReadSimMessages(1, true);
    QCOMPARE(unread.size(), 1);
    QCOMPARE(unread.first().Body, QStringLiteral("R:new"));
    QCOMPARE(modem.ReadSimMessages(0, true).size(), 3);
    QCOMPARE(modem.SimMessageCount(), 0);
}

void tst_ModemSimulator::storedKeys_sameOnANewSimulatorDistinctForEqualMessages()
{
    // A simulator made anew (the program restarted) holds the same SIM:
    // its messages have the keys they had.
    const auto keys = [](Modem &modem) {
        // Keeps the order of the SIM, so that two of these lists can be compared as a whole.
        QList<QByteArrayList> result;
        for (const IncomingSms &message : modem.ReadSimMessages(0, false))
            result << message.StoredParts;
        return result;
    };
    QList<QByteArrayList> before;
    {
        // Ends with this block, so nothing but the list of keys is carried over to the second
        // modem.
        Modem modem;
        modem.setSimulatorConfig(fastConfig());
        modem.Open(-1, 1, QString(), 1, 60, 0);
        QCOMPARE(modem.Imsi(), QString::fromLatin1(ModemSimulator::DefaultImsi));
        before = keys(modem);
        // Two equal replies within the same second are two messages.
        modem.SendText("+391", "twice", false);
        modem.SendText("+391", "twice", false);
        // Three starting messages and two replies make 5. The replies come last, at positions 3
        // and 4.
        QTRY_COMPARE(modem.SimMessageCount(), 5);
        const QList<IncomingSms> stored = modem.ReadSimMessages(0, false);
        QCOMPARE(stored.at(3).Body, stored.at(4).Body);
        QVERIFY(stored.at(3).StoredParts != stored.at(4).StoredParts);
        // A routed message is not stored: no key.
        modem.Close();
        // Mode 2 raises the reply instead of storing it. The type is the same as before; only the
        // routing differs.
        modem.Open(-1, 1, QString(), 2, 60, 0);
        EventLog log(modem);
        modem.SendText("+391", "routed", false);
        QTRY_COMPARE(log.messages.size(), 1);
        QVERIFY(log.messages.first().StoredParts.isEmpty());
    }
    QCOMPARE(before.size(), 3);
    for (const QByteArrayList &parts : before)
        QCOMPARE(parts.size(), 1);
    Modem again;
    again.setSimulatorConfig(fastConfig());
    again.Open(-1, 1, QString(), 1, 60, 0);
    // Compares number, order and keys at once. The two replies stored on the first simulator are
    // not expected here, only the three starting messages.
    QCOMPARE(keys(again), before);
}

void tst_ModemSimulator::closeStoresRepliesStillOnTheirWay()
{
    SimulatorConfig config = fastConfig();
    // So long that the reply is certainly still waiting when Close is called.
    config.replyDelayMs = 10000;
    Modem modem;
    modem.setSimulatorConfig(config);
    EventLog log(modem);
    modem.Open(-1, 1, QString(), 2, 60, 0);
    modem.simulator()->setSimMessages({});
    modem.SendText("+391", "late", true);
    // A reply still under way moves to the SIM here, although mode 2 would have raised it. After
    // the next Open it is found there and is not raised as an event.
    modem.Close();
    modem.Open(-1, 1, QString(), 2, 60, 0);
    settle();
    QVERIFY(log.messages.isEmpty());
    QVERIFY(log.reports.isEmpty()); // reports are not kept
    const QList<IncomingSms> stored = modem.ReadSimMessages(0, true);
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.first().Body, QStringLiteral("R:late"));
}

void tst_ModemSimulator::forwarding_data()
{
    // "before" is the number set when the call is made and "result" the answer expected. Mode 2
    // asks, 3 registers and 4 erases. The result of rows with an error is not compared.
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("error");

    QTest::newRow("query none") << "" << 2 << ""
                                << "" << -1;
    QTest::newRow("query set") << "+41791234567" << 2 << ""
                               << "+41791234567" << -1;
    QTest::newRow("register international") << "" << 3 << "+41791234567"
                                            << "+41791234567" << -1;
    QTest::newRow("register national gets the country code") << "" << 3 << "3331234567"
                                                             << "+393331234567" << -1;
    QTest::newRow("register 00 form becomes +") << "" << 3 << "0041791234567"
                                                << "+41791234567" << -1;
    // This refusal raises no error: the caller learns of it because the answer is still the old
    // number, not the one asked for.
    QTest::newRow("refused number keeps the old state") << "+41791234567" << 3 << "000123"
                                                        << "+41791234567" << -1;
    QTest::newRow("999 is a modem failure") << "" << 3 << "999123"
                                            << "" << int(E::NoAnswer);
    QTest::newRow("register without number") << "" << 3 << ""
                                             << "" << int(E::InvalidNumber);
    QTest::newRow("erase") << "+41791234567" << 4 << ""
                           << "" << -1;
    QTest::newRow("mode outside 2..4") << "" << 1 << ""
                                       << "" << int(E::OperationNotSupported);
}

void tst_ModemSimulator::forwarding()
{
    QFETCH(QString, before);
    QFETCH(int, mode);
    QFETCH(QString, number);
    QFETCH(QString, result);
    QFETCH(int, error);

    Modem modem;
    modem.setSimulatorConfig(fastConfig());
    modem.Open(-1, 1, QString(), 2, 60, 0);
    modem.simulator()->setForwardingNumber(before);
    QString answer;
    QCOMPARE(errorOf([&] { answer = modem.CallForwarding(mode, 1, 0, number); }), error);
    if (error == -1)
        QCOMPARE(answer, result);
    // Asks again to see what was really kept. After an error the state must be the one from
    // before; otherwise it must agree with the answer just given, for example empty after "erase".
    QCOMPARE(modem.CallForwarding(2, 1, 0, QString()), error == -1 ? result : before);
}

void tst_ModemSimulator::callDuringOpenWaitsForReady()
{
    // A timer firing inside Open's wait calls the modem: the call waits until
    // the start-up is done instead of failing on a modem still starting.
    SimulatorConfig config = fastConfig();
    // Keeps Open waiting long enough for the timer at 5 ms to fire during start-up.
    config.connectDelayMs = 30;
    Modem modem;
    modem.setSimulatorConfig(config);
    // Empty until the callback has run, so a timer that never fired cannot be mistaken for a
    // success.
    std::optional<int> nestedError;
    std::optional<ModemState> stateSeen;
    QTimer::singleShot(5, &modem, [&] {
        nestedError = errorOf([&] { modem.SendText("+391", "early", false); });
        stateSeen = modem.State();
    });
    modem.Open(-1, 1, QString(), 2, 60, 0);
    // No event loop runs between Open's return and this line, so the nested call must have been
    // completed before Open came back.
    QVERIFY(nestedError.has_value());
    QCOMPARE(*nestedError, -1);
    QCOMPARE(stateSeen, ModemState::Ready);
}

void tst_ModemSimulator::stepSlowerThanTimeoutIsNoAnswer()
{
    SimulatorConfig config = fastConfig();
    // Five seconds against the time-out of 1 second given to Open below. The error has to come
    // from the time-out, not from the end of the step.
    config.sendDelayMs = 5000;
    Modem modem;
    modem.setSimulatorConfig(config);
    modem.Open(-1, 1, QString(), 2, 1, 0);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(errorOf([&] { modem.SendText("+391", "slow", false); }), int(E::NoAnswer));
    // Between the time-out of 1 second and the delay of 5, with room for a slow machine.
    QVERIFY(clock.elapsed() < 3000);

    // Open's own steps are bounded by the time-out it is given.
    config.connectDelayMs = 5000;
    Modem starting;
    starting.setSimulatorConfig(config);
    clock.restart();
    QCOMPARE(errorOf([&] { starting.Open(-1, 1, QString(), 2, 1, 0); }), int(E::NoAnswer));
    QVERIFY(clock.elapsed() < 3000);
    QCOMPARE(starting.State(), ModemState::Disconnected);
}

void tst_ModemSimulator::heldEventsFollowEventsEnabled()
{
    Modem modem;
    modem.setSimulatorConfig(fastConfig());
    EventLog log(modem);
    // Switched off before Open, so the status changes are held as well. Only the handing over
    // stops; the modem opens, sends and receives as usual.
    modem.SetEventsEnabled(false);
    modem.Open(-1, 1, QString(), 2, 60, 0);
    modem.SendText("+391", "x", true);
    settle(60);
    QVERIFY(log.lines.isEmpty());
    // Switched on again, nothing that arrived meanwhile is lost.
    modem.SetEventsEnabled(true);
    QTRY_COMPARE(log.lines,
                 (QStringList{"NewStatus 1", "NewStatus 2", "StatusReport 0 0", "MessageReceived +391 R:x"}));
}

void tst_ModemSimulator::eventRaisedInBackendLoopWaitsForItsEnd()
{
    // A handler that answers at once would otherwise run inside the
    // backend's own wait and find the modem still busy with its work.
    Modem modem;
    auto *backend = new LoopingBackend;
    modem.setBackend(backend);
    modem.Open(0, 1, QString(), 2, 60, 0);
    QList<bool> backendBusy;
    QList<qint16> replies;
    // Replies from inside the handler, as a program would, and notes whether the backend was still
    // in its own loop at that moment.
    connect(&modem, &Modem::MessageReceived, this, [&] {
        backendBusy << backend->inOwnLoop;
        replies << modem.SendText("+391", "reply", false);
    });
    // Both messages are raised at the start of the 40 ms loop, so without the holding back the
    // handler would run twice while inOwnLoop is true.
    backend->receiveInOwnLoop({"first", "second"}, 40);
    QTRY_COMPARE(backendBusy.size(), 2);
    QCOMPARE(backendBusy, (QList<bool>{false, false}));
    // Each handler could send, and they ran one after the other in the order the messages came.
    QCOMPARE(replies, (QList<qint16>{0, 1}));
}

void tst_ModemSimulator::eventWaitingGoesDuringTheProgramsPause()
{
    // A message that came while the program was busy, then a pause of the
    // program (the unattended countdown, the restart pause): it is handed
    // over during the pause, not held until the pause ends.
    Modem modem;
    modem.setSimulatorConfig(fastConfig());
    modem.Open(-1, 1, QString(), 2, 60, 0);
    settle();
    bool pausing = false;
    QList<bool> duringPause;
    connect(&modem, &Modem::MessageReceived, this, [&] { duringPause << pausing; });
    // Repeated so that the handing over is also seen to work after an earlier pause has ended.
    for (int round = 0; round < 3; ++round) {
        // No event loop runs between this call and the pause, so the message is still waiting when
        // the pause starts.
        modem.simulator()->simulateIncoming(incoming("+391", QStringLiteral("late %1").arg(round)));
        pausing = true;
        // This Sleep has to run the event loop; one that merely blocks would leave duringPause
        // without an entry for this round.
        Sleep(50);
        pausing = false;
        // After round 0 one entry, after round 2 three, all true. A message handed over outside
        // the pause would have added false.
        QCOMPARE(duringPause, QList<bool>(round + 1, true));
    }
}

void tst_ModemSimulator::deliverPendingEvents_data()
{
    // "atOnce" is what the log must hold directly after DeliverPendingEvents, before any event
    // loop has run.
    QTest::addColumn<bool>("eventsEnabled");
    QTest::addColumn<bool>("fromHandler"); // called by the handler of the first message
    QTest::addColumn<QStringList>("atOnce");

    const QStringList both{"MessageReceived +391 first", "MessageReceived +392 second"};
    QTest::newRow("idle: every queued event at once, in order") << true << false << both;
    QTest::newRow("events off: nothing, kept for later") << false << false << QStringList{};
    QTest::newRow("inside a handler: the next one waits for it to return") << true << true << both;
}

void tst_ModemSimulator::deliverPendingEvents()
{
    QFETCH(bool, eventsEnabled);
    QFETCH(bool, fromHandler);
    QFETCH(QStringList, atOnce);

    Modem modem;
    modem.setSimulatorConfig(fastConfig());
    modem.Open(-1, 1, QString(), 2, 60, 0);
    settle();
    EventLog log(modem);
    QStringList seenInHandler;
    // Connected after the log, and slots run in the order of connection, so the log already holds
    // the first message when this handler looks at it.
    if (fromHandler)
        connect(&modem, &Modem::MessageReceived, this, [&](const IncomingSms &message) {
            if (message.Body == QLatin1String("first")) {
                // The nested call must come back without handing over the second message, or
                // handlers would run inside one another. The outer call delivers it once this
                // handler has returned.
                modem.DeliverPendingEvents();
                seenInHandler = log.lines;
            }
        });
    modem.SetEventsEnabled(eventsEnabled);
    modem.simulator()->simulateIncoming(incoming("+391", "first"));
    modem.simulator()->simulateIncoming(incoming("+392", "second"));
    // No event loop has run since they came.
    QVERIFY(log.lines.isEmpty());
    modem.DeliverPendingEvents();
    QCOMPARE(log.lines, atOnce);
    if (fromHandler)
        QCOMPARE(seenInHandler, QStringList{atOnce.first()});
    // Whatever waited goes later, nothing lost, nothing twice.
    modem.SetEventsEnabled(true);
    QTRY_COMPARE(log.lines, (QStringList{"MessageReceived +391 first", "MessageReceived +392 second"}));
    // Gives an event delivered a second time the chance to show up before the lines are counted.
    settle();
    QCOMPARE(log.lines.size(), 2);
}

void tst_ModemSimulator::configFromIni_data()
{
    QTest::addColumn<QString>("ini");
    QTest::addColumn<SimulatorConfig>("expected");

    // Each key has a different value, so two keys mixed up in reading would be noticed.
    SimulatorConfig all;
    all.connectDelayMs = 1;
    all.sendDelayMs = 2;
    all.commandDelayMs = 3;
    all.reportDelayMs = 4;
    all.replyDelayMs = 5;
    all.simCapacity = 6;
    QTest::newRow("every key") << "[Simulator]\nConnectDelayMs=1\nSendDelayMs=2\nCommandDelayMs=3\n"
                                  "ReportDelayMs=4\nReplyDelayMs=5\nSimCapacity=6\n"
                               << all;
    QTest::newRow("section and keys in any case, blanks around")
        << "[ports]\nCOM50=/dev/pts/3\n[ simulator ]\n  senddelayms = 2 "
           "\nCONNECTDELAYMS=1\nCommandDelayMs=3\n"
           "ReportDelayMs=4\nReplyDelayMs=5\nSimCapacity=6\n"
        << all;

    // The remaining fields keep their defaults, so a value taken from another section would show.
    // A delay of 0 is a valid setting, not a missing one.
    SimulatorConfig someKeys;
    someKeys.sendDelayMs = 0;
    QTest::newRow("keys of other sections ignored")
        << "[Profile]\nReplyDelayMs=9\n[Simulator]\n; a comment\nSendDelayMs=0\n[Other]\nConnectDelayMs=9\n"
        << someKeys;
    // The mark is written as the first bytes of the file, directly before the bracket, and must
    // not hide the section. The note after the second header must not hide that one either, or its
    // ConnectDelayMs=9 would be taken.
    QTest::newRow("byte-order mark, a note after the header")
        << "\uFEFF[Simulator] ; for the tests\nSendDelayMs=0\n[Other] ; not this\nConnectDelayMs=9\n"
        << someKeys;
    // Negative, not a number, empty and not a whole number: each is ignored for its own key.
    QTest::newRow("bad values keep the defaults")
        << "[Simulator]\nSendDelayMs=-5\nConnectDelayMs=fast\nReplyDelayMs=\nSimCapacity=1,5\n"
        << SimulatorConfig();
    QTest::newRow("no section") << "ConnectDelayMs=1\n" << SimulatorConfig();

    // The blanks around the operator's name are cut off, the one inside it stays.
    SimulatorConfig roaming;
    roaming.signalQuality = 99;
    roaming.operatorName = QStringLiteral("Vodafone DE");
    roaming.registration = 5;
    QTest::newRow("network: unknown signal, roaming")
        << "[Simulator]\nSignalQuality=99\nOperator= Vodafone DE \nRegistration=5\n"
        << roaming;
    // For the operator an empty value counts and replaces the default, unlike the empty
    // ReplyDelayMs above. The 40 and the 6 are out of range and change nothing.
    SimulatorConfig noOperator;
    noOperator.operatorName.clear();
    QTest::newRow("network: empty operator, out-of-range values keep the defaults")
        << "[Simulator]\nSignalQuality=40\nOperator=\nRegistration=6\n"
        << noOperator;
}

void tst_ModemSimulator::configFromIni()
{
    QFETCH(QString, ini);
    QFETCH(SimulatorConfig, expected);

    QTemporaryDir dir;
    QFile file(dir.filePath("Telvrax.ini"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(ini.toUtf8());
    // Closing writes out what is still buffered; fromIni opens the file by name and would
    // otherwise find it incomplete.
    file.close();
    const SimulatorConfig config = SimulatorConfig::fromIni(file.fileName());
    // Compared field by field, so that a failure names the setting that is wrong.
    QCOMPARE(config.connectDelayMs, expected.connectDelayMs);
    QCOMPARE(config.sendDelayMs, expected.sendDelayMs);
    QCOMPARE(config.commandDelayMs, expected.commandDelayMs);
    QCOMPARE(config.reportDelayMs, expected.reportDelayMs);
    QCOMPARE(config.replyDelayMs, expected.replyDelayMs);
    QCOMPARE(config.signalQuality, expected.signalQuality);
    QCOMPARE(config.operatorName, expected.operatorName);
    QCOMPARE(config.registration, expected.registration);
    QCOMPARE(config.simCapacity, expected.simCapacity);
    // A file that does not exist is no error and gives the defaults.
    QCOMPARE(SimulatorConfig::fromIni(dir.filePath("missing.ini")), SimulatorConfig());
}

void tst_ModemSimulator::defaultConstructorReadsFoundIni()
{
    // The directory set by initTestCase starts empty, so the subdirectory has to be made before
    // the file can be opened.
    QVERIFY(QDir().mkpath(m_config.filePath("Vardeck")));
    QFile file(m_config.filePath("Vardeck/Telvrax.ini"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[Simulator]\nSendDelayMs=7\n");
    file.close();
    ModemSimulator simulator;
    QCOMPARE(simulator.config().sendDelayMs, 7);
    // Reached only when the checks before it pass. The directory is shared, and a file left in it
    // would change the settings of simulators made later.
    QVERIFY(file.remove());
}

// Makes an application object without a window system, which is enough for the timers and event
// loops used here. The moc file is included after it because the class with Q_OBJECT is defined in
// a source file, not in a header.
QTEST_GUILESS_MAIN(tst_ModemSimulator)
#include "tst_modemsimulator.moc"
