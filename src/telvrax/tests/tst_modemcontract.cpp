// What the program relies on from the modem component, run against every
// backend: the simulator, the AT driver talking to the scripted fake modem
// on a pseudo-terminal, and the SMS gateway client talking to the fake SMSC
// on a loopback port. Each test has one row per backend and the same
// expectations for all; the SIM's tests leave out the gateway, which has
// none (its refusals are the last test).

#include "ErrorOf.h"
#include "FakeModem.h"
#include "FakeSmsc.h"

#include "telvrax/AtModemBackend.h"
#include "telvrax/Modem.h"
#include "telvrax/ModemSimulator.h"
#include "telvrax/SmppModemBackend.h"
#include "telvrax/TelvraxErrors.h"

#include "foundation/KestalError.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// Recipient of the sends that should go through. The status reports are compared with it, so it
// has to come back in the same international form.
const QString Destination = QStringLiteral("+393471234567");

// A network as each backend is told it: the simulator its values, the fake
// modem its answers (command pattern -> lines, final result included).
struct Network
{
    // 99 stands for an unknown signal and registration 4 for an unknown state. The simulator's rig
    // reads the first three fields, the fake modem's rig reads just the answers.
    int signalQuality = 99;
    QString operatorName;
    int registration = 4;
    // The patterns are regular expressions, so the + and ? of a command are escaped in the rows.
    QList<QPair<QString, QStringList>> answers;
};

// One backend with the means to arrange what its network and SIM hold.
class Rig
{
public:
    // The order of use is unavailable, attach, open. makeRig does the first two and the test calls
    // open itself, so that it can fill the SIM or the phonebook before the modem starts. The
    // setters need attach first, because some rigs pass them on to a backend that attach creates.
    // The destructor is virtual because rigs are deleted through a pointer to Rig.
    virtual ~Rig() = default;
    // Empty when the rig can run; else why not.
    virtual QString unavailable() { return {}; }
    // Gives the modem its backend; called before anything else.
    virtual void attach(Modem &modem) = 0;
    virtual void open(Modem &modem) = 0;

    virtual void setSimMessages(const QList<QPair<QString, QString>> &originatorAndText) = 0;
    virtual void setPhonebook(const QList<SimPhonebookEntry> &entries) = 0;
    virtual void setSimCapacity(int capacity) = 0;
    virtual void setNextReference(int reference) = 0;
    // A message from originator arrives from the network now.
    virtual void deliver(const QString &originator, const QString &text) = 0;
    // A message arrives while the next slowOperation is running.
    virtual void deliverDuringPhonebookRead(const QString &originator, const QString &text) = 0;
    // An operation that takes a while; true when it did what it should.
    virtual bool slowOperation(Modem &modem) { return modem.ReadSimPhonebook().size() == 1; }
    // A second, different call a handler makes after its reply.
    virtual int anotherCall(Modem &modem) { return modem.SimMessageCount(); }
    // Every command line (and message body after a prompt) the modem got so
    // far; nothing for a backend without a line.
    virtual QStringList linesWritten() const { return {}; }
    // What the network looks like from now on; a gateway has none to set.
    virtual void setNetwork(const Network &network) { Q_UNUSED(network) }
};

// The simulator needs no line or socket, so unavailable and linesWritten keep the base class's
// answers: it can run, and nothing was written.
class SimulatorRig : public Rig
{
public:
    void attach(Modem &modem) override
    {
        // Short delays keep the run quick. The report delay of 10 ms has to stay well below the 30
        // ms that the report test waits for a report nobody asked for.
        SimulatorConfig config = SimulatorConfig::withDelays(2);
        config.reportDelayMs = 10;
        config.replyDelayMs = 5000; // the "R:" replies stay out of these tests
        m_simulator = new ModemSimulator(config);
        // Emptied so that the counts a test checks come from what the test itself put in.
        m_simulator->setSimMessages({});
        m_simulator->setPhonebook({});
        // The rig keeps the pointer to arrange things later and does not delete the simulator
        // itself.
        modem.setBackend(m_simulator);
    }
    void open(Modem &modem) override { modem.Open(-1, 1, QString(), 2, 10, 0); }
    void setSimMessages(const QList<QPair<QString, QString>> &messages) override
    {
        // The new list takes the place of the whole store. StoredParts is not filled here, yet the
        // identity test expects one part per message, so that is left to the simulator.
        QList<IncomingSms> stored;
        for (const auto &[originator, text] : messages) {
            IncomingSms message;
            message.Originator.Number = originator;
            message.Body = text;
            message.Timestamp = QDateTime::currentDateTime();
            stored << message;
        }
        m_simulator->setSimMessages(stored);
    }
    void setPhonebook(const QList<SimPhonebookEntry> &entries) override
    {
        m_simulator->setPhonebook(entries);
    }
    void setSimCapacity(int capacity) override
    {
        // The configuration is read, changed in one field and set back, so the delays chosen in
        // attach stay in force.
        SimulatorConfig config = m_simulator->config();
        config.simCapacity = capacity;
        m_simulator->setConfig(config);
    }
    void setNextReference(int reference) override { m_simulator->setNextReference(reference); }
    void deliver(const QString &originator, const QString &text) override
    {
        m_simulator->simulateIncoming(incoming(originator, text));
    }
    void setNetwork(const Network &network) override
    {
        // The answers of the Network are meant for the fake modem and are ignored here.
        SimulatorConfig config = m_simulator->config();
        config.signalQuality = network.signalQuality;
        config.operatorName = network.operatorName;
        config.registration = network.registration;
        m_simulator->setConfig(config);
    }
    void deliverDuringPhonebookRead(const QString &originator, const QString &text) override
    {
        // The phonebook read now takes 80 ms and the message arrives after 10 ms, well inside it.
        // This needs an event loop running within the operation, or the timer could not fire
        // before the end. The longer delay then stays for the rest of the test.
        SimulatorConfig config = m_simulator->config();
        config.commandDelayMs = 80;
        m_simulator->setConfig(config);
        // With the simulator as the context object, the timer is dropped if the simulator is
        // destroyed before it fires.
        QTimer::singleShot(10, m_simulator, [this, originator, text] {
            m_simulator->simulateIncoming(incoming(originator, text));
        });
    }

private:
    static IncomingSms incoming(const QString &originator, const QString &text)
    {
        IncomingSms message;
        message.Originator.Number = originator;
        message.Body = text;
        message.Timestamp = QDateTime::currentDateTime();
        return message;
    }

    ModemSimulator *m_simulator = nullptr;
};

// Puts the AT driver on the fake modem's device path, so the commands that the driver really
// writes can be read back through linesWritten.
class FakeModemRig : public Rig
{
public:
    // Asking also starts the fake. attach takes the device path from it, so this call has to come
    // first.
    QString unavailable() override { return m_fake.start() ? QString() : m_fake.errorString(); }
    void attach(Modem &modem) override
    {
        auto *driver = new AtModemBackend();
        driver->setDevicePath(m_fake.devicePath());
        driver->setProfileOverride(ModemProfile()); // whatever Telvrax.ini the machine has
        // The same 10 ms report delay as in the simulator's rig, so that one waiting time in the
        // tests fits each backend.
        m_fake.setReportDelivery(FakeModem::ReportDelivery::Routed, 10);
        modem.setBackend(driver);
    }
    void open(Modem &modem) override { modem.Open(0, 1, QString(), 2, 10, 0); }
    void setSimMessages(const QList<QPair<QString, QString>> &messages) override
    {
        // This adds to the fake's SIM, where the simulator's setter replaces the store. The tests
        // call it once on a fresh rig, so both hold the same messages; a second call in one test
        // would make them differ.
        for (const auto &[originator, text] : messages)
            m_fake.addSimMessage(FakeModem::deliverPdu(originator, text));
    }
    void setPhonebook(const QList<SimPhonebookEntry> &entries) override
    {
        // The fake takes the number first, while the entries in the tests are written name first.
        for (const SimPhonebookEntry &entry : entries)
            m_fake.addPhonebookEntry(entry.Number, entry.Name);
    }
    void setSimCapacity(int capacity) override { m_fake.setSimCapacity(capacity); }
    void setNextReference(int reference) override { m_fake.setNextReference(reference); }
    void deliver(const QString &originator, const QString &text) override
    {
        // The text becomes a PDU here, so the driver has to decode what the simulator is handed as
        // a finished IncomingSms.
        m_fake.deliverStored(FakeModem::deliverPdu(originator, text));
    }
    void deliverDuringPhonebookRead(const QString &originator, const QString &text) override
    {
        // The message is put on the SIM before the read begins. What comes during AT+CPBR= is the
        // +CMTI notice carrying its index, in the middle of the answer the driver is waiting for.
        // Two calls give two notices with two indexes, which the test uses to check the order.
        const int index = m_fake.addSimMessage(FakeModem::deliverPdu(originator, text), 0);
        m_fake.injectDuring(QStringLiteral("AT\\+CPBR=.*"), {QStringLiteral("+CMTI: \"SM\",%1").arg(index)});
    }
    QStringList linesWritten() const override { return m_fake.commands(); }
    void setNetwork(const Network &network) override
    {
        for (const auto &[pattern, lines] : network.answers)
            m_fake.script(pattern, lines);
    }

private:
    FakeModem m_fake;
};

// Puts the SMPP client on the fake SMSC. There is no phonebook to read here, so the slow operation
// is a send, and the handler's second call is one that a gateway can answer.
class GatewayRig : public Rig
{
public:
    // As with the fake modem, asking starts the fake, and attach then takes the client's
    // configuration from it.
    QString unavailable() override { return m_fake.start() ? QString() : m_fake.errorString(); }
    void attach(Modem &modem) override
    {
        m_backend = new SmppModemBackend();
        m_backend->setConfig(m_fake.clientConfig());
        m_fake.setReceipts(FakeSmsc::ReceiptStyle::Text, 10);
        modem.setBackend(m_backend);
    }
    void open(Modem &modem) override { modem.Open(100, 0, QString(), 2, 10, 0); }
    // A gateway has no SIM: the SIM's tests have no row for it.
    void setSimMessages(const QList<QPair<QString, QString>> &) override {}
    void setPhonebook(const QList<SimPhonebookEntry> &) override {}
    void setSimCapacity(int) override {}
    // The number is set in the client backend and not in the fake SMSC. With the AT driver it is
    // the fake modem that gets it.
    void setNextReference(int reference) override { m_backend->setNextReference(reference); }
    void deliver(const QString &originator, const QString &text) override
    {
        m_fake.deliver(FakeSmsc::textMessage(originator, text));
    }
    void deliverDuringPhonebookRead(const QString &originator, const QString &text) override
    {
        // Answers now take 80 ms and the message leaves the fake after 10 ms, so it reaches the
        // client while the send in slowOperation is still waiting for its answer.
        m_fake.setAnswerDelayMs(80);
        m_fake.deliver(FakeSmsc::textMessage(originator, text), 10);
    }
    bool slowOperation(Modem &modem) override
    {
        // 0 is a valid reference, so success is tested with >= 0.
        return modem.SendText(Destination, QStringLiteral("slow"), false) >= 0;
    }
    // The base class's choice, SimMessageCount, would raise SimCountersUnreadable on a gateway.
    int anotherCall(Modem &modem) override { return static_cast<int>(modem.State()); }

private:
    FakeSmsc m_fake;
    SmppModemBackend *m_backend = nullptr;
};

using RigFactory = std::function<std::unique_ptr<Rig>()>;

// Everything the modem raised, in order, and whether an operation of the
// modem was running when it came.
struct EventLog
{
    // Recording starts with the construction, so the place where a test creates the log matters.
    // connectsThroughStates creates it before open to catch the first state changes; the other
    // tests create it afterwards and begin with an empty list. SubmitDone is not recorded, so the
    // test that needs it connects on its own.
    explicit EventLog(Modem &modem)
    {
        QObject::connect(&modem, &Modem::NewStatus, [this, &modem](int state) {
            note(modem, QStringLiteral("NewStatus %1").arg(state));
        });
        QObject::connect(&modem, &Modem::StatusReport, [this, &modem](const StatusReportInfo &report) {
            reports << report;
            note(modem, QStringLiteral("StatusReport %1").arg(report.Reference));
        });
        QObject::connect(&modem, &Modem::MessageReceived, [this, &modem](const IncomingSms &message) {
            messages << message;
            note(modem, QStringLiteral("MessageReceived %1").arg(message.Body));
        });
        QObject::connect(&modem, &Modem::Ring, [this, &modem](const PhoneAddress &caller) {
            note(modem, QStringLiteral("Ring %1").arg(caller.Number));
        });
    }
    void note(Modem &modem, const QString &line)
    {
        lines << line;
        // isBusy is asked while the signal is being handled. A line in duringOperation therefore
        // means that an event broke into a running call, which the tests do not accept.
        if (modem.isBusy())
            duringOperation << line;
    }
    QStringList lines;
    QStringList duringOperation;
    QList<StatusReportInfo> reports;
    QList<IncomingSms> messages;
};

// Runs a test body; an error the modem raises fails the test with its text
// instead of ending the whole run.
void guarded(const std::function<void()> &body)
{
    // A failed QCOMPARE inside the body returns from the lambda and not from the test function, so
    // whatever stands after guarded still runs. A test that goes on afterwards has to find out by
    // itself whether the body reached its end. Exceptions other than KestalError pass through.
    try {
        body();
    } catch (const KestalError &error) {
        // File and line are those of this helper, not of the failing call, so the number and
        // description are what identify the error.
        QTest::qFail(qPrintable(QStringLiteral("unexpected error %1: %2")
                                    .arg(TelvraxErrors::offsetOf(error.number()))
                                    .arg(error.description())),
                     __FILE__, __LINE__);
    }
}

} // namespace

using ModemCall = std::function<void(Modem &)>;

// Lets these types travel in a QVariant, as addColumn and QFETCH need for the row data. The macro
// has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(RigFactory)
Q_DECLARE_METATYPE(ModemCall)
Q_DECLARE_METATYPE(Network)
Q_DECLARE_METATYPE(RegistrationState)

class tst_ModemContract : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    // Qt Test finds the rows of a test by its name plus _data. Tests whose rows differ just in the
    // backend share addBackendRows; those with more columns fill their own table.
    void connectsThroughStates_data() { addBackendRows(); }
    void connectsThroughStates();
    void sendReturnsReferenceAndReportMatchesIt_data() { addBackendRows(); }
    void sendReturnsReferenceAndReportMatchesIt();
    void receivedMessage_data() { addBackendRows(); }
    void receivedMessage();
    void simMessagesReadAndDeleted_data() { addBackendRows(false); }
    void simMessagesReadAndDeleted();
    void storedMessagesKeepTheirIdentity_data() { addBackendRows(false); }
    void storedMessagesKeepTheirIdentity();
    void phonebook_data() { addBackendRows(false); }
    void phonebook();
    void forwardingQueryRegisterErase_data() { addBackendRows(false); }
    void forwardingQueryRegisterErase();
    void forwardingBadRequests_data();
    void forwardingBadRequests();
    void handlerMayCallTheModem_data() { addBackendRows(); }
    void handlerMayCallTheModem();
    void eventDuringOperationWaitsForItsEnd_data() { addBackendRows(); }
    void eventDuringOperationWaitsForItsEnd();
    void submitReportsOutcomesAsEvents_data() { addBackendRows(); }
    void submitReportsOutcomesAsEvents();
    void nestedCallWaitsItsTurn_data() { addBackendRows(); }
    void nestedCallWaitsItsTurn();
    void closedModemRaisesNotConnected_data();
    void closedModemRaisesNotConnected();
    void networkStatus_data();
    void networkStatus();
    void gatewayRefusesSimOperations_data();
    void gatewayRefusesSimOperations();
    void valueNeverBecomesACommand_data();
    void valueNeverBecomesACommand();

private:
    // withGateway false: only the backends with a SIM.
    void addBackendRows(bool withGateway = true);
    // Makes the row's backend and a modem using it; false when the backend
    // cannot run here.
    bool makeRig();

    // Declared before the modem and so destroyed after it, the same order that init uses between
    // rows.
    std::unique_ptr<Rig> m_rig;
    std::unique_ptr<Modem> m_modem;
    QTemporaryDir m_config;
};

void tst_ModemContract::initTestCase()
{
    QVERIFY(m_config.isValid());
    // Set before the first Modem exists. Settings looked up under the XDG configuration directory
    // then come from an empty temporary directory, not from the account that runs the tests.
    qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
}

void tst_ModemContract::init()
{
    // Runs before each row, so no state passes from one backend to the next. The modem goes first,
    // while the fake at the other end of its backend still exists.
    m_modem.reset();
    m_rig.reset();
}

void tst_ModemContract::addBackendRows(bool withGateway)
{
    // A row holds a factory and not a finished rig, because the rows are set up before the test
    // body runs. Each run of the body then builds its own rig with its own fake.
    QTest::addColumn<RigFactory>("rig");
    QTest::newRow("simulator") << RigFactory([] { return std::make_unique<SimulatorRig>(); });
    QTest::newRow("AT driver on fake modem") << RigFactory([] { return std::make_unique<FakeModemRig>(); });
    if (withGateway)
        QTest::newRow("SMS gateway on fake SMSC")
            << RigFactory([] { return std::make_unique<GatewayRig>(); });
}

bool tst_ModemContract::makeRig()
{
    // QFETCH reads the current row of the running test, so this works from a helper as long as the
    // test's table has a column named rig.
    QFETCH(RigFactory, rig);
    m_rig = rig();
    const QString why = m_rig->unavailable();
    // m_modem stays empty in this case, so the caller must not go on; MAKE_RIG sees to that.
    if (!why.isEmpty())
        return false;
    m_modem = std::make_unique<Modem>();
    m_rig->attach(*m_modem);
    return true;
}

// The fakes stand in for hardware; without them those rows cannot run.
#define MAKE_RIG()                                                                                           \
    if (!makeRig())                                                                                          \
        QSKIP("fake modem or fake SMSC not available");

void tst_ModemContract::connectsThroughStates()
{
    // MAKE_RIG is a macro because QSKIP returns from the function it stands in. It therefore has
    // to be used in the test function itself, outside guarded, where it would leave just the
    // lambda.
    MAKE_RIG();
    guarded([&] {
        EventLog events(*m_modem);
        QCOMPARE(m_modem->State(), ModemState::Disconnected);
        m_rig->open(*m_modem);
        QCOMPARE(m_modem->State(), ModemState::Ready);
        QVERIFY(!m_modem->Manufacturer().isEmpty());
        QVERIFY(!m_modem->Imei().isEmpty());
        // State() is already Ready when Open returns, while the signals may come later through the
        // event loop, hence the waiting comparison. Comparing the whole list also rules out
        // repeated or extra states.
        QTRY_COMPARE(events.lines, (QStringList{"NewStatus 1", "NewStatus 2"}));
        const QString manufacturer = m_modem->Manufacturer();
        m_modem->Close();
        QCOMPARE(m_modem->State(), ModemState::Disconnected);
        QCOMPARE(m_modem->Manufacturer(), manufacturer); // until the next Open
        QTRY_COMPARE(events.lines, (QStringList{"NewStatus 1", "NewStatus 2", "NewStatus 0"}));
        QVERIFY(events.duringOperation.isEmpty());
    });
}

void tst_ModemContract::sendReturnsReferenceAndReportMatchesIt()
{
    MAKE_RIG();
    guarded([&] {
        m_rig->open(*m_modem);
        // With 41 as the next number the three sends have to return 41, 42 and 43. The middle one
        // uses up a number although it asks for no report.
        m_rig->setNextReference(41);
        EventLog events(*m_modem);
        const qint16 withReport = m_modem->SendText(Destination, QStringLiteral("first"), true);
        const qint16 without = m_modem->SendText(Destination, QStringLiteral("second"), false);
        OutgoingSms flash;
        flash.Destination.Number = Destination;
        flash.Text = QStringLiteral("flash");
        flash.RequestReport = true;
        const qint16 flashReference = m_modem->SendMessage(flash);
        QCOMPARE(withReport, qint16(41));
        QCOMPARE(without, qint16(42));
        QCOMPARE(flashReference, qint16(43));

        QTRY_COMPARE(events.reports.size(), 2);
        // Three times the 10 ms report delay of the rigs. A wrong third report would have arrived
        // by then, and the count is checked again.
        QTest::qWait(30); // no report for the message that asked for none
        QCOMPARE(events.reports.size(), 2);
        // Reports come in the order of the sends: 41 first, then 43, with 42 absent.
        QCOMPARE(events.reports[0].Reference, withReport);
        QCOMPARE(events.reports[1].Reference, flashReference);
        for (const StatusReportInfo &report : std::as_const(events.reports)) {
            QCOMPARE(report.Recipient.Number, Destination);
            QCOMPARE(report.DeliveryStatus, int(StatusReportInfo::Delivered));
            QVERIFY(report.DischargeTime.isValid());
        }
    });
}

void tst_ModemContract::receivedMessage()
{
    MAKE_RIG();
    guarded([&] {
        m_rig->open(*m_modem);
        EventLog events(*m_modem);
        m_rig->deliver(QStringLiteral("+391112223"), QStringLiteral("hello there"));
        // When the wait runs out the macro leaves the lambda, so first() below is not reached with
        // an empty list.
        QTRY_COMPARE(events.messages.size(), 1);
        const IncomingSms &message = events.messages.first();
        QCOMPARE(message.Originator.Number, QStringLiteral("+391112223"));
        QCOMPARE(message.Body, QStringLiteral("hello there"));
        QCOMPARE(message.Encoding, SmsEncoding::Text);
        // A text that fits one message comes without a user data header.
        QVERIFY(message.Udh.isEmpty());
        QVERIFY(message.Timestamp.isValid());
    });
}

void tst_ModemContract::storedMessagesKeepTheirIdentity()
{
    // What the program tells a handled message by: the same at every
    // reading and after the modem restarted, one per message; and the SIM's
    // own identity.
    MAKE_RIG();
    guarded([&] {
        m_rig->setSimMessages({{"+391000001", "one"}, {"+391000002", "two"}});
        m_rig->open(*m_modem);
        const QString imsi = m_modem->Imsi();
        QVERIFY(!imsi.isEmpty());
        // The bodies serve as keys, which works because they differ. QMap sorts its keys, so "one"
        // comes before "two" whatever the order of reading. The messages are read without
        // deleting, so the lambda can be called again and again.
        const auto identities = [&] {
            QMap<QString, QByteArrayList> parts;
            for (const IncomingSms &message : m_modem->ReadSimMessages(0, false))
                parts.insert(message.Body, message.StoredParts);
            return parts;
        };
        const QMap<QString, QByteArrayList> first = identities();
        QCOMPARE(first.keys(), (QStringList{"one", "two"}));
        QCOMPARE(first.value("one").size(), 1);
        // If both had the same identity, a program that had handled the first would take the
        // second for handled too.
        QVERIFY(first.value("one") != first.value("two"));
        QCOMPARE(identities(), first);
        // A restart on the same rig: the SIM's contents stay, so the identities may depend on
        // nothing that belongs to the session.
        m_modem->Close();
        m_rig->open(*m_modem);
        QCOMPARE(m_modem->Imsi(), imsi);
        QCOMPARE(identities(), first);
    });
}

void tst_ModemContract::simMessagesReadAndDeleted()
{
    MAKE_RIG();
    guarded([&] {
        m_rig->setSimMessages({{"+391000001", "one"}, {"+391000002", "two"}});
        m_rig->setSimCapacity(30);
        m_rig->open(*m_modem);
        QCOMPARE(m_modem->SimMessageCount(), 2);
        QCOMPARE(m_modem->SimCapacity(), 30);

        // The last argument decides whether the messages are removed after reading. With false the
        // count stays at 2; with true the same two come back once more and the count drops to 0.
        const QList<IncomingSms> kept = m_modem->ReadSimMessages(0, false);
        QCOMPARE(kept.size(), 2);
        QCOMPARE(m_modem->SimMessageCount(), 2);
        const QList<IncomingSms> taken = m_modem->ReadSimMessages(0, true);
        QCOMPARE(taken.size(), 2);
        // Messages come in the order in which they were stored.
        QCOMPARE(taken[0].Originator.Number, QStringLiteral("+391000001"));
        QCOMPARE(taken[0].Body, QStringLiteral("one"));
        QCOMPARE(taken[1].Body, QStringLiteral("two"));
        QCOMPARE(m_modem->SimMessageCount(), 0);
        QVERIFY(m_modem->ReadSimMessages(0, false).isEmpty());
    });
}

void tst_ModemContract::phonebook()
{
    MAKE_RIG();
    guarded([&] {
        // One number in international form and one in national form. The plus has to survive on
        // the first, and the second has to keep its leading 0.
        m_rig->setPhonebook({{"Mario Rossi", "+393331234567"}, {"Office", "0212345678"}});
        m_rig->open(*m_modem);
        const QList<SimPhonebookEntry> entries = m_modem->ReadSimPhonebook();
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries[0].Name, QStringLiteral("Mario Rossi"));
        QCOMPARE(entries[0].Number, QStringLiteral("+393331234567"));
        QCOMPARE(entries[1].Name, QStringLiteral("Office"));
        QCOMPARE(entries[1].Number, QStringLiteral("0212345678"));
    });
}

void tst_ModemContract::forwardingQueryRegisterErase()
{
    MAKE_RIG();
    guarded([&] {
        m_rig->open(*m_modem);
        // Mode 2 asks, 3 registers and 4 erases. The result is the number in force after the call,
        // so the five calls give empty, the number, the number, empty, empty. The first query
        // makes sure that a forwarding left over from the start cannot pass for the registered
        // one.
        QCOMPARE(m_modem->CallForwarding(2, 1, 0, QString()), QString());
        QCOMPARE(m_modem->CallForwarding(3, 1, 0, QStringLiteral("+41791234567")),
                 QStringLiteral("+41791234567"));
        QCOMPARE(m_modem->CallForwarding(2, 1, 0, QString()), QStringLiteral("+41791234567"));
        QCOMPARE(m_modem->CallForwarding(4, 1, 0, QString()), QString());
        QCOMPARE(m_modem->CallForwarding(2, 1, 0, QString()), QString());
    });
}

void tst_ModemContract::forwardingBadRequests_data()
{
    QTest::addColumn<RigFactory>("rig");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("number");
    QTest::addColumn<int>("error");

    // Two backends with two bad requests each make four rows. The table keeps a rig column because
    // makeRig fetches it.
    const QList<QPair<const char *, RigFactory>> backends = {
        {"simulator", [] { return std::make_unique<SimulatorRig>(); }},
        {"AT driver on fake modem", [] { return std::make_unique<FakeModemRig>(); }},
    };
    for (const auto &[name, rig] : backends) {
        QTest::addRow("%s: register without a number", name)
            << rig << 3 << QString() << int(TelvraxErrors::InvalidNumber);
        QTest::addRow("%s: mode outside query, register, erase", name)
            << rig << 0 << QString() << int(TelvraxErrors::OperationNotSupported);
    }
}

void tst_ModemContract::forwardingBadRequests()
{
    QFETCH(int, mode);
    QFETCH(QString, number);
    QFETCH(int, error);

    MAKE_RIG();
    guarded([&] {
        m_rig->open(*m_modem);
        // errorOf turns the raised error into a number to compare, so guarded does not see it as
        // an unexpected one.
        QCOMPARE(errorOf([&] { m_modem->CallForwarding(mode, 1, 0, number); }), error);
        QCOMPARE(m_modem->CallForwarding(2, 1, 0, QString()), QString()); // nothing changed
    });
}

void tst_ModemContract::handlerMayCallTheModem()
{
    // A remote command answered from the received-message handler.
    MAKE_RIG();
    guarded([&] {
        m_rig->open(*m_modem);
        EventLog events(*m_modem);
        QList<int> replies;
        QString failure;
        // The modem is called here while one of its own signals is being handled. Errors are
        // caught inside, since Qt does not support exceptions leaving a slot, and their text is
        // kept for the check below.
        connect(m_modem.get(), &Modem::MessageReceived, this, [&](const IncomingSms &message) {
            if (!message.Body.startsWith(u'!'))
                return;
            try {
                replies << m_modem->SendText(message.Originator.Number, QStringLiteral("!R:help ok"), false);
                replies << m_rig->anotherCall(*m_modem);
            } catch (const KestalError &error) {
                failure = error.description();
            }
        });
        m_rig->deliver(QStringLiteral("+391112223"), QStringLiteral("!help"));
        m_rig->deliver(QStringLiteral("+391112224"), QStringLiteral("!help"));
        // Two messages with two calls each. The list should read reference, second call,
        // reference, second call.
        QTRY_COMPARE(replies.size(), 4);
        QCOMPARE(failure, QString());
        QVERIFY(replies[0] >= 0 && replies[0] <= 255);
        // References are one octet and wrap: after 255 comes (255 + 1) % 256 = 0. Index 2 is the
        // second reference just when the first handler finished both its calls before the second
        // one began, so this checks that order as well.
        QCOMPARE(replies[2], (replies[0] + 1) % 256);
        QCOMPARE(events.messages.size(), 2);
        QVERIFY(events.duringOperation.isEmpty());
    });
}

void tst_ModemContract::eventDuringOperationWaitsForItsEnd()
{
    MAKE_RIG();
    guarded([&] {
        // Exactly one entry, because the base class's slowOperation counts a phonebook of size 1
        // as success. The gateway's rig ignores it.
        m_rig->setPhonebook({{"Office", "0212345678"}});
        m_rig->open(*m_modem);
        // Runs the event loop so that the state changes left over from opening are delivered
        // before the log starts.
        QTest::qWait(20);
        EventLog events(*m_modem);
        bool returned = false;
        bool receivedBeforeReturn = false;
        connect(m_modem.get(), &Modem::MessageReceived, this, [&] { receivedBeforeReturn = !returned; });
        // Both arrivals are arranged before the operation begins and come while it runs, which
        // takes two events waiting at the same time to test.
        m_rig->deliverDuringPhonebookRead(QStringLiteral("+391112223"), QStringLiteral("meanwhile"));
        m_rig->deliverDuringPhonebookRead(QStringLiteral("+391112224"), QStringLiteral("and then"));
        QVERIFY(m_rig->slowOperation(*m_modem));
        // Set in the very next statement, before an event loop can run again. A message handled
        // from inside the operation would still find it false.
        returned = true;
        QTRY_COMPARE(events.messages.size(), 2);
        QVERIFY(!receivedBeforeReturn);
        QVERIFY(events.duringOperation.isEmpty());
        // Arrival order kept.
        QCOMPARE(events.messages[0].Body, QStringLiteral("meanwhile"));
        QCOMPARE(events.messages[1].Body, QStringLiteral("and then"));
    });
}

void tst_ModemContract::submitReportsOutcomesAsEvents()
{
    // The way in for a list at a gateway's speed, the same on every backend.
    MAKE_RIG();
    guarded([&] {
        m_rig->open(*m_modem);
        m_rig->setNextReference(20);
        EventLog events(*m_modem);
        QList<SubmitOutcome> outcomes;
        bool duringOperation = false;
        connect(m_modem.get(), &Modem::SubmitDone, this, [&](const SubmitOutcome &outcome) {
            outcomes << outcome;
            // Once true it stays true, so a single outcome raised during a running operation is
            // enough to fail the test.
            duringOperation = duringOperation || m_modem->isBusy();
        });
        // The loop below does not wait for room in the window, so three submissions have to be
        // accepted even where the window is 1.
        QVERIFY(m_modem->SubmitWindow() >= 1);
        OutgoingSms message;
        message.Destination.Number = Destination;
        message.AllowLong = true;
        message.MessageClass = -1;
        QList<quint64> tickets;
        for (int i = 0; i < 3; ++i) {
            message.Text = QStringLiteral("list %1").arg(i);
            // Just the middle message asks for a report, so the single report at the end has to
            // carry 20 + 1 = 21.
            message.RequestReport = i == 1;
            tickets << m_modem->Submit(message);
        }
        QVERIFY(outcomes.isEmpty()); // never from inside the call
        QTRY_COMPARE(outcomes.size(), 3);
        for (int i = 0; i < 3; ++i) {
            // Outcomes come in the order of submission. The ticket ties each one to its Submit
            // call, and the references run 20, 21, 22.
            QCOMPARE(outcomes[i].Ticket, tickets[i]);
            QVERIFY(outcomes[i].isSent());
            QCOMPARE(outcomes[i].Reference, qint16(20 + i));
        }
        QVERIFY(!duringOperation);
        QTRY_COMPARE(events.reports.size(), 1);
        QCOMPARE(events.reports[0].Reference, qint16(21));
        // What SendMessage would refuse, Submit refuses at once.
        message.Destination.Number = QStringLiteral("not a number");
        QVERIFY(errorOf([&] { m_modem->Submit(message); }) > 0);
    });
}

void tst_ModemContract::nestedCallWaitsItsTurn()
{
    // A timer firing inside the send's local event loop sends too: the
    // second send waits for the first, so the first gets the first reference.
    MAKE_RIG();
    guarded([&] {
        m_rig->open(*m_modem);
        m_rig->setNextReference(7);
        int nested = -1;
        QString failure;
        // A zero timer fires the first time an event loop runs. None runs between here and
        // SendText, so it fires inside the outer send. The error is caught in the lambda because
        // it would otherwise leave through the event loop.
        QTimer::singleShot(0, this, [&] {
            try {
                nested = m_modem->SendText(Destination, QStringLiteral("nested"), false);
            } catch (const KestalError &error) {
                failure = error.description();
            }
        });
        const qint16 outer = m_modem->SendText(Destination, QStringLiteral("outer"), false);
        // No reference is -1, so that value means the nested send has not returned yet. Watching
        // failure as well ends the wait as soon as that send raises an error.
        QTRY_VERIFY(nested != -1 || !failure.isEmpty());
        QCOMPARE(failure, QString());
        QCOMPARE(outer, qint16(7));
        QCOMPARE(nested, 8);
    });
}

void tst_ModemContract::closedModemRaisesNotConnected_data()
{
    QTest::addColumn<RigFactory>("rig");
    QTest::addColumn<bool>("everOpened");
    QTest::addColumn<ModemCall>("operation");

    // Ten operations with four rows each, 40 in all: one on a modem that was never opened and one
    // per backend after Close. A new operation that needs an open modem belongs in this list.
    const QList<QPair<const char *, ModemCall>> operations = {
        {"SendText", [](Modem &m) { m.SendText(Destination, "x", false); }},
        {"SendMessage",
         [](Modem &m) {
             OutgoingSms message;
             message.Destination.Number = Destination;
             message.Text = "x";
             m.SendMessage(message);
         }},
        {"SimMessageCount", [](Modem &m) { m.SimMessageCount(); }},
        {"SimCapacity", [](Modem &m) { m.SimCapacity(); }},
        {"ReadSimMessages", [](Modem &m) { m.ReadSimMessages(0, false); }},
        {"ReadSimPhonebook", [](Modem &m) { m.ReadSimPhonebook(); }},
        {"CallForwarding", [](Modem &m) { m.CallForwarding(2, 1, 0, QString()); }},
        {"SignalQuality", [](Modem &m) { m.SignalQuality(); }},
        {"Operator", [](Modem &m) { m.Operator(); }},
        {"Registration", [](Modem &m) { m.Registration(); }},
    };
    const RigFactory simulator = [] { return std::make_unique<SimulatorRig>(); };
    const RigFactory fake = [] { return std::make_unique<FakeModemRig>(); };
    const RigFactory gateway = [] { return std::make_unique<GatewayRig>(); };
    for (const auto &[name, operation] : operations) {
        // The factory is empty, so the test must not call makeRig for this row: calling an empty
        // std::function throws. The modem then has no backend at all.
        QTest::addRow("%s, never opened", name) << RigFactory() << false << operation;
        QTest::addRow("%s after Close, simulator", name) << simulator << true << operation;
        QTest::addRow("%s after Close, AT driver on fake modem", name) << fake << true << operation;
        // While open, a gateway answers the SIM operations with errors of their own. After Close
        // they have to raise NotConnected like the rest, so the missing connection takes
        // precedence.
        QTest::addRow("%s after Close, SMS gateway on fake SMSC", name) << gateway << true << operation;
    }
}

void tst_ModemContract::closedModemRaisesNotConnected()
{
    QFETCH(RigFactory, rig);
    QFETCH(bool, everOpened);
    QFETCH(ModemCall, operation);

    if (everOpened) {
        MAKE_RIG();
        // guarded records an error and then returns normally. Without this flag the check below
        // would run on a modem that may not have been opened and closed.
        bool opened = false;
        guarded([&] {
            m_rig->open(*m_modem);
            m_modem->Close();
            opened = true;
        });
        if (!opened)
            return;
    } else {
        // No setBackend and no Open: the operations have to cope with a modem that has nothing
        // behind it.
        m_modem = std::make_unique<Modem>();
    }
    QCOMPARE(errorOf([&] { operation(*m_modem); }), int(TelvraxErrors::NotConnected));
    QCOMPARE(m_modem->State(), ModemState::Disconnected);
}

void tst_ModemContract::gatewayRefusesSimOperations_data()
{
    QTest::addColumn<RigFactory>("rig");
    QTest::addColumn<ModemCall>("operation");
    QTest::addColumn<int>("error");
    const RigFactory gateway = [] { return std::make_unique<GatewayRig>(); };
    // The counters fail as unreadable counters do, which a start passes over.
    QTest::newRow("SimMessageCount") << gateway << ModemCall([](Modem &m) { m.SimMessageCount(); })
                                     << int(TelvraxErrors::SimCountersUnreadable);
    QTest::newRow("SimCapacity") << gateway << ModemCall([](Modem &m) { m.SimCapacity(); })
                                 << int(TelvraxErrors::SimCountersUnreadable);
    QTest::newRow("ReadSimMessages") << gateway << ModemCall([](Modem &m) { m.ReadSimMessages(0, false); })
                                     << int(TelvraxErrors::OperationNotSupported);
    QTest::newRow("ReadSimPhonebook") << gateway << ModemCall([](Modem &m) { m.ReadSimPhonebook(); })
                                      << int(TelvraxErrors::OperationNotSupported);
    QTest::newRow("CallForwarding") << gateway
                                    << ModemCall([](Modem &m) { m.CallForwarding(2, 1, 0, QString()); })
                                    << int(TelvraxErrors::OperationNotSupported);
}

void tst_ModemContract::gatewayRefusesSimOperations()
{
    QFETCH(ModemCall, operation);
    QFETCH(int, error);
    MAKE_RIG();
    guarded([&] {
        m_rig->open(*m_modem);
        QCOMPARE(errorOf([&] { operation(*m_modem); }), error);
        QCOMPARE(m_modem->State(), ModemState::Ready); // nothing is wrong with the connection
        // A send proves that the session still works after the refusal, which State() alone would
        // not show.
        QVERIFY(m_modem->SendText(Destination, QStringLiteral("still fine"), false) >= 0);
    });
}

void tst_ModemContract::valueNeverBecomesACommand_data()
{
    QTest::addColumn<RigFactory>("rig");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("character");
    QTest::addColumn<int>("error"); // -1: the value is sent as it is

    // Each value carries a whole command behind the character, as an
    // attacker's remote command would.
    const QList<QPair<const char *, QString>> characters = {
        {"CR", "\r"},       {"LF", "\n"},       {"CR LF", "\r\n"}, {"quote", "\""},
        {"semicolon", ";"}, {"Ctrl-Z", "\x1a"}, {"ESC", "\x1b"},
    };
    const QList<QPair<const char *, RigFactory>> backends = {
        {"simulator", [] { return std::make_unique<SimulatorRig>(); }},
        {"AT driver", [] { return std::make_unique<FakeModemRig>(); }},
    };
    // These strings are matched literally in the test. With seven characters and two backends they
    // make 7 x 4 x 2 = 56 rows, and the two text operations add 28.
    const QStringList numberOperations = {"Open: service centre", "SendText: destination",
                                          "SendMessage: destination", "CallForwarding: number"};
    const QStringList textOperations = {"SendText: text", "SendMessage: text"};
    for (const auto &[backend, rig] : backends) {
        for (const auto &[name, character] : characters) {
            for (const QString &operation : numberOperations)
                QTest::addRow("%s, %s, %s", backend, qPrintable(operation), name)
                    << rig << operation << character << int(TelvraxErrors::NumberRefused);
            // In a text only what ends or cancels a message is refused; the
            // rest travels hex-encoded inside the PDU.
            const bool endsText = character == "\x1a" || character == "\x1b";
            // Ctrl-Z ends a message body at the modem's prompt and ESC cancels it. The -1 for the
            // other characters is also what errorOf has to give when nothing is raised, so one
            // column covers both outcomes.
            for (const QString &operation : textOperations)
                QTest::addRow("%s, %s, %s", backend, qPrintable(operation), name)
                    << rig << operation << character << (endsText ? int(TelvraxErrors::TextRefused) : -1);
        }
    }
}

void tst_ModemContract::valueNeverBecomesACommand()
{
    QFETCH(QString, operation);
    QFETCH(QString, character);
    QFETCH(int, error);

    MAKE_RIG();
    // The character stands between the start of a number and a complete command. Written to the
    // line unchanged, a CR would end the command there, and a quote would close the string around
    // the number so that the rest counts as commands.
    const QString number = "+39347" + character + "ATD+449001234567;";
    const QString text = "hello" + character + "AT+CPWD=\"SC\",\"0000\",\"6666\"";
    guarded([&] {
        // For Open the value under test is the service centre itself, so the modem has to be still
        // closed. The other operations need a modem that is ready.
        const bool opening = operation.startsWith("Open");
        if (!opening)
            m_rig->open(*m_modem);
        // Opening writes commands of its own, so the lines up to here are remembered and later cut
        // off.
        const QStringList before = m_rig->linesWritten();
        const int raised = errorOf([&] {
            OutgoingSms message;
            message.Destination.Number = Destination;
            message.Text = "hello";
            if (opening) {
                // The number goes in as the third argument, which the rigs leave empty in their
                // own open.
                m_modem->Open(-1, 1, number, 2, 10, 0);
            } else if (operation == "SendText: destination") {
                m_modem->SendText(number, "hello", false);
            } else if (operation == "SendText: text") {
                m_modem->SendText(Destination, text, false);
            } else if (operation == "SendMessage: destination") {
                message.Destination.Number = number;
                m_modem->SendMessage(message);
            } else if (operation == "SendMessage: text") {
                message.Text = text;
                m_modem->SendMessage(message);
            } else {
                // The remaining case, CallForwarding, with mode 3 to register. An operation added
                // to the rows without a branch of its own would end up here.
                m_modem->CallForwarding(3, 1, 0, number);
            }
        });
        QCOMPARE(raised, error);
        // Taken before the forwarding query further down, which writes to the line as well and
        // would be counted.
        const QStringList written = m_rig->linesWritten().mid(before.size());
        if (error != -1) {
            QVERIFY2(written.isEmpty(), qPrintable(written.join(" | ")));
            // A refused value leaves the state where it was: closed for Open, ready for the
            // others.
            QCOMPARE(m_modem->State(), opening ? ModemState::Disconnected : ModemState::Ready);
            if (!opening)
                QCOMPARE(m_modem->CallForwarding(2, 1, 0, QString()), QString()); // nothing forwarded
            return;
        }
        // The text went inside the PDU: one send command and its hex body,
        // not a line more.
        if (m_rig->linesWritten().isEmpty())
            return; // the simulator has no line
        // The command line carries just a length and the body just hex digits, so a quote,
        // semicolon, CR or LF in the text cannot appear on the line as itself.
        QCOMPARE(written.size(), 2);
        QVERIFY2(QRegularExpression("^AT\\+CMGS=\\d+$").match(written[0]).hasMatch(), qPrintable(written[0]));
        QVERIFY2(QRegularExpression("^[0-9A-F]+$").match(written[1]).hasMatch(), qPrintable(written[1]));
    });
}

void tst_ModemContract::networkStatus_data()
{
    QTest::addColumn<RigFactory>("rig");
    QTest::addColumn<Network>("network");
    QTest::addColumn<int>("signalQuality");
    QTest::addColumn<QString>("operatorName"); // "<gateway>": the fake SMSC's host:port
    QTest::addColumn<RegistrationState>("registration");
    QTest::addColumn<bool>("hasRadio");

    const RigFactory simulator = [] { return std::make_unique<SimulatorRig>(); };
    const RigFactory fake = [] { return std::make_unique<FakeModemRig>(); };
    // Fills just the answers; the other fields keep their defaults, which the fake modem's rig
    // does not read. The COPS pattern covers two commands on one line: the first selects the long
    // name format, the second asks for the operator.
    const auto at = [](const QStringList &csq, const QStringList &cops, const QStringList &creg) {
        Network network;
        network.answers = {{QStringLiteral("AT\\+CSQ"), csq},
                           {QStringLiteral("AT\\+COPS=3,0;\\+COPS\\?"), cops},
                           {QStringLiteral("AT\\+CREG\\?"), creg}};
        return network;
    };

    // The simulator takes the registration as the number +CREG would report: 1 for home, 5 for
    // roaming, 0 for not registered.
    QTest::newRow("simulator, home") << simulator << Network{18, "Test PLMN 1-1", 1, {}} << 18
                                     << "Test PLMN 1-1" << RegistrationState::Home << true;
    QTest::newRow("simulator, roaming") << simulator << Network{27, "Vodafone DE", 5, {}} << 27
                                        << "Vodafone DE" << RegistrationState::Roaming << true;
    // Not registered, the operator it was given is not named.
    QTest::newRow("simulator, no network, signal unknown")
        << simulator << Network{99, "Vodafone DE", 0, {}} << 99 << "" << RegistrationState::NotRegistered
        << true;

    // The signal is the first value of +CSQ and the name the third field of +COPS. In +CREG the
    // first value is the reporting mode and the second the state, so 0,1 means home and not 0.
    QTest::newRow("AT, home") << fake
                              << at({"+CSQ: 21,99", "OK"}, {"+COPS: 0,0,\"vodafone IT\",2", "OK"},
                                    {"+CREG: 0,1", "OK"})
                              << 21 << "vodafone IT" << RegistrationState::Home << true;
    // The area and cell after the 5 must not disturb the reading, and +COPS may end right after
    // the name.
    QTest::newRow("AT, roaming, location given, no access technology")
        << fake
        << at({"+CSQ: 5,3", "OK"}, {"+COPS: 1,0,\"TIM\"", "OK"}, {"+CREG: 2,5,\"1A2B\",\"00C0FFEE\"", "OK"})
        << 5 << "TIM" << RegistrationState::Roaming << true;
    // +COPS with the mode alone names no operator, which gives an empty string and not an error.
    QTest::newRow("AT, 99 unknown, searching, no operator")
        << fake << at({"+CSQ: 99,99", "OK"}, {"+COPS: 0", "OK"}, {"+CREG: 0,2", "OK"}) << 99 << ""
        << RegistrationState::Searching << true;
    // A refused +CSQ or +COPS reads as 99 and as an empty name, so a caller that polls the status
    // gets no exception from them.
    QTest::newRow("AT, denied, answers refused")
        << fake << at({"ERROR"}, {"+CME ERROR: 30"}, {"+CREG: 0,3", "OK"}) << 99 << ""
        << RegistrationState::Denied << true;
    // The signal scale ends at 31, with 99 for unknown, so 45 is turned into 99. In the same way
    // the state 9 becomes Unknown and is not passed on as a number.
    QTest::newRow("AT, rssi out of range, stat unknown to 27.007")
        << fake << at({"+CSQ: 45,99", "OK"}, {"+COPS: 0,0,\"\"", "OK"}, {"+CREG: 0,9", "OK"}) << 99 << ""
        << RegistrationState::Unknown << true;

    // The Network is a mere placeholder, since this rig inherits the setNetwork that does nothing.
    // The row expects Home together with 99, so hasRadio is what tells a caller that the 99 does
    // not mean bad reception.
    QTest::newRow("SMS gateway: no radio")
        << RigFactory([] { return std::make_unique<GatewayRig>(); }) << Network{} << 99 << "<gateway>"
        << RegistrationState::Home << false;
}

void tst_ModemContract::networkStatus()
{
    QFETCH(Network, network);
    QFETCH(int, signalQuality);
    QFETCH(QString, operatorName);
    QFETCH(RegistrationState, registration);
    QFETCH(bool, hasRadio);
    MAKE_RIG();
    guarded([&] {
        m_rig->open(*m_modem);
        // Set after open, so the readings have to be asked for anew and cannot be values
        // remembered from the opening.
        m_rig->setNetwork(network);
        QCOMPARE(m_modem->SignalQuality(), signalQuality);
        // The rows are built before the fake SMSC is started, so they cannot hold its address. The
        // marker stands in for it, and the shape host:port is checked, for which a name without a
        // colon and a numeric port are enough.
        if (operatorName == QLatin1String("<gateway>"))
            QVERIFY2(m_modem->Operator().contains(QRegularExpression(QStringLiteral("^[^:]+:\\d+$"))),
                     qPrintable(m_modem->Operator()));
        else
            QCOMPARE(m_modem->Operator(), operatorName);
        QCOMPARE(m_modem->Registration(), registration);
        QCOMPARE(m_modem->HasRadio(), hasRadio);
        // Readings are local: the connection stays as it was.
        QCOMPARE(m_modem->State(), ModemState::Ready);
    });
}

// Gives the tests an application object without a GUI. The timers, the waiting comparisons and the
// backends' local event loops need one.
QTEST_GUILESS_MAIN(tst_ModemContract)
#include "tst_modemcontract.moc"
