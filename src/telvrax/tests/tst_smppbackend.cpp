// The SMS gateway backend (modem type 100) against the fake SMSC on a
// loopback port, through the Modem object as the program holds it: binding
// and its failures, what a send puts on the wire, the window, the pace and
// a busy gateway, receipts, received messages, and the life of the link.

#include "ErrorOf.h"
#include "FakeSmsc.h"

#include "telvrax/GsmAlphabet.h"
#include "telvrax/Modem.h"
#include "telvrax/SmppModemBackend.h"
#include "telvrax/SmsPdu.h"
#include "telvrax/TelvraxErrors.h"

#include "foundation/KestalError.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// The leading plus marks an international number. On the wire it turns into type 1 and the plus is
// dropped, so tests of the submitted address expect 393471234567.
const QString Destination = QStringLiteral("+393471234567");

// A gateway, a modem on it, and everything the modem raised.
struct Rig
{
    // The order matters here: the fake has to listen before its clientConfig() can carry the port,
    // and the connections are made before any test opens the modem, so the first state change is
    // recorded too.
    Rig()
    {
        // A constructor cannot fail a test, so the result is kept for START_RIG to check.
        started = fake.start();
        // The rig keeps this plain pointer after handing the backend to the modem, to set it up
        // and ask it things that Modem does not offer. It does not delete it.
        backend = new SmppModemBackend();
        backend->setConfig(fake.clientConfig());
        // Short pauses between repeats let the busy gateway tests see several repeats even under a
        // timeout of one second.
        backend->setRetryPauses(10, 40);
        modem.setBackend(backend);
        // The lambdas write into this rig's own lists, so a rig has to stay where it was built.
        // START_RIG makes it a local of the test for that reason.
        QObject::connect(&modem, &Modem::NewStatus, [this](int state) { states << state; });
        QObject::connect(&modem, &Modem::StatusReport,
                         [this](const StatusReportInfo &report) { reports << report; });
        QObject::connect(&modem, &Modem::MessageReceived,
                         [this](const IncomingSms &message) { received << message; });
        QObject::connect(&modem, &Modem::ModemError,
                         [this](const ModemErrorInfo &info) { errors << info.Error.number; });
        // Besides keeping the outcome, this notes whether it arrived while the modem was still
        // busy with an operation. Outcomes are meant to come between operations, and
        // submitOutcomesComeAsEvents checks the flag.
        QObject::connect(&modem, &Modem::SubmitDone, [this](const SubmitOutcome &outcome) {
            outcomes << outcome;
            if (modem.isBusy())
                duringOperation = true;
        });
    }

    // Each call starts again from the fake's own settings, so a change made by an earlier call is
    // lost unless it is repeated. The tests call it before open(), as the settings are used for
    // binding.
    void configure(const std::function<void(SmppConfig &)> &change)
    {
        SmppConfig config = fake.clientConfig();
        change(config);
        backend->setConfig(config);
    }

    // In these tests notify mode 0 binds a transmitter only, 1 takes receipts but leaves messages
    // with the gateway, and 2 takes both. A timeout of 1 is passed where a test has to sit it out.
    void open(int notifyMode = 2, int timeoutSeconds = 5)
    {
        modem.Open(100, 0, QString(), notifyMode, timeoutSeconds, 0);
    }

    // Class -1 means no message class; tests of flash messages set 0 instead. AllowLong lets a
    // text be split into parts, and flash tests turn it off because a flash message has to fit in
    // one.
    static OutgoingSms message(const QString &destination, const QString &text, bool report = false)
    {
        OutgoingSms sms;
        sms.Destination.Number = destination;
        sms.Text = text;
        sms.RequestReport = report;
        sms.AllowLong = true;
        sms.MessageClass = -1;
        return sms;
    }

    // Members are destroyed in reverse order, so the gateway declared here outlives the modem
    // connected to it.
    FakeSmsc fake;
    bool started = false;
    Modem modem;
    SmppModemBackend *backend = nullptr;
    // The states in the order they were raised: 1 while opening, 2 once ready, 0 when
    // disconnected. A good open leaves {1, 2}, a failed one {1, 0}.
    QList<int> states;
    QList<StatusReportInfo> reports;
    QList<IncomingSms> received;
    QList<SubmitOutcome> outcomes;
    // These are full numbers, unlike the offsets that errorOf() gives, so a comparison needs
    // TelvraxErrors::fullNumber().
    QList<qint32> errors; // ModemError numbers
    bool duringOperation = false;
};

// A macro and not a function, because QVERIFY2 returns from the function it stands in. In a helper
// it would only leave the helper, and the test would run on without a gateway.
#define START_RIG(rig)                                                                                       \
    Rig rig;                                                                                                 \
    QVERIFY2(rig.started, qPrintable(rig.fake.errorString()))

// Turns a raised KestalError into a test failure that shows its offset and description. QFAIL, and
// any QCOMPARE in the body, return from the test itself. Braces do not shield commas from the
// preprocessor, so a comma in the body must stand inside parentheses, and names declared in a
// braced body end with it.
#define GUARDED(body)                                                                                        \
    try {                                                                                                    \
        body;                                                                                                \
    } catch (const KestalError &error) {                                                                     \
        QFAIL(qPrintable(QStringLiteral("unexpected error %1: %2")                                           \
                             .arg(TelvraxErrors::offsetOf(error.number()))                                   \
                             .arg(error.description())));                                                    \
    }

// High octet first, one pair for each UTF-16 unit: U+00C5 gives 00 C5. An emoji is two units, so
// U+1F600 gives the four octets D8 3D DE 00.
QByteArray ucs2(const QString &text)
{
    QByteArray out;
    for (QChar c : text) {
        out += char(c.unicode() >> 8);
        out += char(c.unicode() & 0xFF);
    }
    return out;
}

} // namespace

using Operation = std::function<void(Modem &)>;
// A test table can only hold types known to Qt's meta-type system. This lets
// simOnlyOperations_data keep a callable in a column.
Q_DECLARE_METATYPE(Operation)

class tst_SmppBackend : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once before the other slots, and a failure here keeps them from running.
    void initTestCase();

    // For each pair, Qt Test calls the _data slot first to fill the table, then the slot of the
    // plain name once for each row. The names have to match for that.
    void bindModes_data();
    void bindModes();
    void openFailures_data();
    void openFailures();
    void passwordNeverInLogOrErrors();
    void tls_data();
    void tls();

    void submitFollowsThePduPath_data();
    void submitFollowsThePduPath();
    void sourceAddress_data();
    void sourceAddress();
    void refusedBeforeSending_data();
    void refusedBeforeSending();
    void refusedByTheGateway_data();
    void refusedByTheGateway();
    void busyGatewayGetsThePartAgain();
    void busyGatewayPastTheTimeout();
    void windowKeepsSubmitsOnTheirWay();
    void maxPerSecondPacesTheSubmits();
    void submitOutcomesComeAsEvents();
    void referencesWrap();

    void receipts_data();
    void receipts();
    void longMessageGetsOneReceipt_data();
    void longMessageGetsOneReceipt();

    void receivedMessages_data();
    void receivedMessages();
    void concatenatedPartsJoined_data();
    void concatenatedPartsJoined();
    void receivedMessagesLeftWithTheGatewayInNotifyMode1();
    void undecodableMessageIsRefusedForGood();

    void linkEnds_data();
    void linkEnds();
    void enquireLinkKeepsTheLinkChecked();
    void closeUnbindsAndFailsWhatWasNotSent();
    void simOnlyOperations_data();
    void simOnlyOperations();

private:
    // The directory and what was written in it are removed when the test object goes.
    QTemporaryDir m_temp;
};

void tst_SmppBackend::initTestCase()
{
    QVERIFY(m_temp.isValid());
    // Telvrax.log of these tests, and no Telvrax.ini of the machine's.
    qputenv("XDG_STATE_HOME", m_temp.path().toUtf8());
    // Both variables name the same directory. The log then lies under Vardeck/ in m_temp, where
    // passwordNeverInLogOrErrors looks for it.
    qputenv("XDG_CONFIG_HOME", m_temp.path().toUtf8());
}

// -- binding --------------------------------------------------------------------

void tst_SmppBackend::bindModes_data()
{
    // The enum travels as an int, which needs no meta-type of its own, and is cast back in
    // bindModes().
    QTest::addColumn<int>("refusal");
    QTest::addColumn<int>("notifyMode");
    QTest::addColumn<QString>("mode");
    // The binds the gateway should have seen, in order and with the refused ones included.
    QTest::addColumn<QList<quint32>>("binds");
    // The transceiver is tried first. Only when that fails do a transmitter and then a receiver
    // follow, so a pair shows up as three binds.
    const QList<quint32> pair{Smpp::BindTransceiver, Smpp::BindTransmitter, Smpp::BindReceiver};
    QTest::newRow("transceiver") << int(FakeSmsc::TransceiverRefusal::None) << 2 << "transceiver"
                                 << QList<quint32>{Smpp::BindTransceiver};
    QTest::newRow("transceiver refused: a pair")
        << int(FakeSmsc::TransceiverRefusal::BindFail) << 2 << "transmitter+receiver" << pair;
    QTest::newRow("transceiver unknown (generic_nack): a pair")
        << int(FakeSmsc::TransceiverRefusal::GenericNack) << 2 << "transmitter+receiver" << pair;
    QTest::newRow("hung up at the transceiver bind: a pair")
        << int(FakeSmsc::TransceiverRefusal::HangUp) << 2 << "transmitter+receiver" << pair;
    // With nothing to receive, the transceiver is not even tried, although this gateway would
    // accept it.
    QTest::newRow("notify mode 0: a transmitter only")
        << int(FakeSmsc::TransceiverRefusal::None) << 0 << "transmitter"
        << QList<quint32>{Smpp::BindTransmitter};
}

// One round for each way of binding: open, look at what the modem says about itself, compare the
// binds the gateway saw, send, and close until no connection is left, which for a pair means both.
void tst_SmppBackend::bindModes()
{
    QFETCH(int, refusal);
    QFETCH(int, notifyMode);
    QFETCH(QString, mode);
    QFETCH(QList<quint32>, binds);
    START_RIG(rig);
    // This has to be set before the open, since the binding happens inside it.
    rig.fake.setTransceiverRefusal(FakeSmsc::TransceiverRefusal(refusal));
    GUARDED({
        rig.open(notifyMode);
        QCOMPARE(rig.modem.State(), ModemState::Ready);
        QCOMPARE(rig.backend->bindMode(), mode);
        QCOMPARE(rig.modem.Manufacturer(), QStringLiteral("FakeSMSC"));
        QCOMPARE(rig.modem.Model(), QStringLiteral("SMPP 3.4 ") + mode);
        QCOMPARE(rig.modem.Revision(), QStringLiteral("3.4"));
        QCOMPARE(rig.modem.Imei(), QStringLiteral("127.0.0.1:%1").arg(rig.fake.port()));
        QTRY_COMPARE(rig.states, (QList<int>{1, 2}));
        QList<quint32> kinds;
        for (const Smpp::Bind &bind : rig.fake.binds()) {
            // Collected in the order of arrival. The login is checked on each bind, so the second
            // half of a pair has to carry it as well as the first.
            kinds << bind.commandId;
            QCOMPARE(bind.systemId, QByteArray("vardeck"));
            QCOMPARE(bind.password, QByteArray("secret"));
            // SMPP writes version 3.4 as 0x34.
            QCOMPARE(bind.interfaceVersion, quint8(0x34));
        }
        QCOMPARE(kinds, binds);
        // Sending works in every mode, and so do receipts where a receiver is bound.
        const qint16 reference = rig.modem.SendText(Destination, QStringLiteral("hi"), true);
        if (notifyMode > 0) {
            // The receipt comes after SendText has returned, so it is waited for. A transmitter
            // alone brings none, hence the condition.
            QTRY_COMPARE(rig.reports.size(), 1);
            QCOMPARE(rig.reports[0].Reference, reference);
        }
        rig.modem.Close();
        QCOMPARE(rig.modem.State(), ModemState::Disconnected);
        QTRY_COMPARE(rig.fake.openConnections(), 0);
    });
}

void tst_SmppBackend::openFailures_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("error");
    // A piece of text that the error's description has to contain, so that a user can tell which
    // setting or which answer was at fault.
    QTest::addColumn<QString>("detail");
    QTest::newRow("wrong password") << "password" << int(TelvraxErrors::GatewayLoginRefused)
                                    << "ESME_RINVPASWD";
    QTest::newRow("unknown system id")
        << "systemId" << int(TelvraxErrors::GatewayLoginRefused) << "ESME_RINVSYSID";
    // The description names the transmitter bind, not the transceiver one: a bind failure at the
    // transceiver leads on to the pair, and it is the pair's first bind that ends the attempt.
    QTest::newRow("every bind refused") << "refuseBinds" << int(TelvraxErrors::GatewayLoginRefused)
                                        << "bind_transmitter answered ESME_RBINDFAIL";
    QTest::newRow("nobody listening") << "closed" << int(TelvraxErrors::GatewayUnreachable) << "127.0.0.1:";
    QTest::newRow("no host set") << "noHost" << int(TelvraxErrors::GatewayNotConfigured) << "Host";
    QTest::newRow("sender neither number nor name")
        << "badSource" << int(TelvraxErrors::GatewayNotConfigured) << "SourceAddress";
    // No answer at all is not taken as a refused transceiver, so the error still names
    // bind_transceiver.
    QTest::newRow("silent gateway") << "silent" << int(TelvraxErrors::GatewayNoAnswer) << "bind_transceiver";
}

void tst_SmppBackend::openFailures()
{
    QFETCH(QString, script);
    QFETCH(int, error);
    QFETCH(QString, detail);
    START_RIG(rig);
    // Each script changes one thing, either in the client's settings or at the gateway, and does
    // it before the open so that the bind runs into it.
    if (script == QLatin1String("password"))
        rig.configure([](SmppConfig &c) { c.password = QStringLiteral("wrong"); });
    else if (script == QLatin1String("systemId"))
        rig.configure([](SmppConfig &c) { c.systemId = QStringLiteral("nobody"); });
    else if (script == QLatin1String("refuseBinds"))
        rig.fake.refuseBinds(Smpp::RBindFail, 10);
    else if (script == QLatin1String("closed"))
        rig.fake.setListening(false);
    else if (script == QLatin1String("noHost"))
        rig.configure([](SmppConfig &c) { c.host.clear(); });
    else if (script == QLatin1String("badSource"))
        rig.configure([](SmppConfig &c) { c.sourceAddress = QStringLiteral("Far Too Long Name"); });
    else if (script == QLatin1String("silent"))
        rig.fake.setSilent(true);

    QString description;
    // The timeout of one second keeps the silent row short. errorOf() gives the offset of the
    // raised error, or -1 when nothing was raised.
    QCOMPARE(errorOf([&] { rig.open(2, 1); }, &description), error);
    QVERIFY2(description.contains(detail), qPrintable(description));
    QCOMPARE(rig.modem.State(), ModemState::Disconnected);
    // A failure found in the settings leaves the state alone; any other one
    // went through the start.
    const QList<int> expected =
        error == TelvraxErrors::GatewayNotConfigured ? QList<int>() : QList<int>{1, 0};
    // For a wrong password this is 1, then 0, with no 2 between them: the modem is not reported
    // ready at any moment.
    QTRY_COMPARE(rig.states, expected);
    // A failed open must not leave a connection behind at the gateway.
    QTRY_COMPARE(rig.fake.openConnections(), 0);
}

// Runs one refused and one accepted login with the log on, then searches the error text and the
// log for both passwords.
void tst_SmppBackend::passwordNeverInLogOrErrors()
{
    START_RIG(rig);
    const QString password = QStringLiteral("Pw7x!q");
    // This changes what the gateway accepts. What the client sends is set separately through
    // configure().
    rig.fake.setLogin(QStringLiteral("vardeck"), password);
    rig.modem.SetLogEnabled(true);
    QString description;
    rig.configure([&](SmppConfig &c) { c.password = QStringLiteral("Bad9x!q"); });
    // The refused login comes first, because its error text is the likeliest place for the
    // password to be quoted.
    QCOMPARE(errorOf([&] { rig.open(); }, &description), int(TelvraxErrors::GatewayLoginRefused));
    QVERIFY(!description.contains(QLatin1String("Bad9x!q")));
    // configure() begins with fresh settings, so nothing of the bad password is left for the
    // second open.
    rig.configure([&](SmppConfig &c) {
        c.password = password;
        c.systemType = QStringLiteral("%1%2"); // a placeholder in a value stays as typed
    });
    GUARDED({
        rig.open();
        rig.modem.SendText(Destination, QStringLiteral("hello"), true);
        QTRY_COMPARE(rig.reports.size(), 1);
        rig.modem.Close();
    });
    rig.modem.SetLogEnabled(false);
    QFile log(m_temp.filePath(QStringLiteral("Vardeck/Telvrax.log")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    // Shows that the bind really was logged. With an empty log the two searches for passwords
    // below would pass without proving anything.
    QVERIFY2(text.contains("bind_transceiver"), text.right(2000).constData());
    // Chained calls of QString::arg() would replace a %1 that came in with a value. Finding the
    // system type unchanged shows that the log line was not put together that way.
    QVERIFY2(text.contains("type \"%1%2\""), text.right(2000).constData());
    QVERIFY(!text.contains(password.toLatin1()));
    QVERIFY(!text.contains("Bad9x!q"));
}

void tst_SmppBackend::tls_data()
{
    QTest::addColumn<bool>("trusted");
    // Here -1 means that the open has to succeed, the same value errorOf() gives when nothing is
    // raised.
    QTest::addColumn<int>("error");
    QTest::newRow("certificate trusted") << true << -1;
    QTest::newRow("certificate of nobody known") << false << int(TelvraxErrors::GatewayTlsFailed);
}

// Sets up its own gateway and modem in place of a Rig, because a Rig starts its fake without TLS
// in the constructor.
void tst_SmppBackend::tls()
{
    QFETCH(bool, trusted);
    QFETCH(int, error);
    // Qt can be built or run without a TLS library. The test is then skipped and does not count as
    // failed.
    if (!QSslSocket::supportsSsl())
        QSKIP("no TLS library");
    QFile certificateFile(QStringLiteral(VARDECK_TEST_DATA_DIR "/fake-smsc-test-only.crt"));
    QFile keyFile(QStringLiteral(VARDECK_TEST_DATA_DIR "/fake-smsc-test-only.key"));
    QVERIFY(certificateFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
    const QSslCertificate certificate(certificateFile.readAll());
    const QSslKey key(keyFile.readAll(), QSsl::Rsa);
    // Unreadable PEM data gives null objects, not an error. Caught here, a bad test file is not
    // mistaken for a failed handshake.
    QVERIFY(!certificate.isNull() && !key.isNull());

    FakeSmsc fake;
    QVERIFY2(fake.startTls(certificate, key), qPrintable(fake.errorString()));
    Modem modem;
    auto *backend = new SmppModemBackend();
    SmppConfig config = fake.clientConfig();
    config.tls = true;
    backend->setConfig(config);
    // The only difference between the two rows. The gateway's own certificate is handed over as a
    // CA certificate; without it the handshake has to fail.
    if (trusted)
        backend->setTlsCaCertificates({certificate});
    modem.setBackend(backend);
    QString description;
    QCOMPARE(errorOf([&] { modem.Open(100, 0, QString(), 2, 5, 0); }, &description), error);
    // The failing row is done once the right error was raised; what follows needs an open link.
    if (error > 0)
        return;
    QCOMPARE(backend->bindMode(), QStringLiteral("transceiver"));
    QCOMPARE(errorOf([&] { modem.SendText(Destination, QStringLiteral("over TLS"), false); }), -1);
    // No waiting is needed: SendText returns after the gateway has answered, so the submit is
    // already in the fake's list.
    QCOMPARE(fake.submits().size(), 1);
    modem.Close();
}

// -- sending --------------------------------------------------------------------

void tst_SmppBackend::submitFollowsThePduPath_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("flash");
    QTest::addColumn<bool>("report");
    // The parts expected by the GSM limits: 160 septets or 70 UCS2 units alone, 153 or 67 in each
    // part once a concatenation header takes its share.
    QTest::addColumn<int>("parts");
    QTest::newRow("short GSM text") << "Hello @ 5 $" << false << false << 1;
    // The euro sign, brackets and braces are each sent as an escape and a second septet, so they
    // count twice but need no UCS2.
    QTest::newRow("GSM extension characters") << "Price: 5\u20AC [net] {x}" << false << true << 1;
    QTest::newRow("160 GSM characters in one") << QString(160, u'a') << false << false << 1;
    // One septet too many for a single message, so the text is cut into 153 and 8.
    QTest::newRow("161 GSM characters in two") << QString(161, u'a') << false << false << 2;
    // The 152 letters and five euro signs of two septets make 162. A cut at 153 would fall between
    // the first escape and its second septet, so the first part ends at 152 and the second carries
    // ten.
    QTest::newRow("escape pair never cut")
        << QString(152, u'a') + QString(5, u'\u20AC') << false << false << 2;
    QTest::newRow("UCS2 text") << "\u041F\u0440\u0438\u0432\u0435\u0442" << false << false << 1;
    // The emoji is a surrogate pair on units 67 and 68, just across the limit of 67 for a part.
    // The 168 units still need three parts when the pair moves whole to the second: 66, 67 and 35.
    QTest::newRow("UCS2 in three parts with an emoji on a border")
        << QString(66, u'\u0416') + QStringLiteral("\U0001F600") + QString(100, u'\u0416') << false << false
        << 3;
    QTest::newRow("flash GSM") << "Flash!" << true << false << 1;
    // The first two letters exist in the GSM alphabet. The Chinese character alone turns the whole
    // text into UCS2.
    QTest::newRow("flash UCS2") << "\u00C5\u03A9 \u4E2D" << true << true << 1;
}

// Sends a message through the gateway and encodes the same one with SmsPdu, then compares the two
// part by part. A change to splitting or alphabet choice on only one of the two paths shows up
// here.
void tst_SmppBackend::submitFollowsThePduPath()
{
    QFETCH(QString, text);
    QFETCH(bool, flash);
    QFETCH(bool, report);
    QFETCH(int, parts);
    START_RIG(rig);
    GUARDED({
        rig.open();
        OutgoingSms message = Rig::message(Destination, text, report);
        message.MessageClass = flash ? 0 : -1;
        message.AllowLong = !flash;
        rig.modem.SendMessage(message);
    });
    const QList<Smpp::ShortMessage> submits = rig.fake.submits();
    QCOMPARE(int(submits.size()), parts);

    // What the AT driver would have sent: the same parts, alphabet, class
    // and header.
    SubmitRequest request;
    // Has to mirror the message sent above field by field, or the comparison would be between two
    // different messages.
    request.destination = Destination;
    request.text = text;
    request.flash = flash;
    request.statusReport = report;
    request.allowLong = !flash;
    const QList<EncodedPdu> pdus = SmsPdu::encodeSubmit(request);
    // Equal counts have to be settled before the loop, which uses one index for both lists.
    QCOMPARE(submits.size(), pdus.size());
    QString joined;
    for (qsizetype i = 0; i < submits.size(); ++i) {
        const Smpp::ShortMessage &sm = submits[i];
        // The PDU is decoded first because the raw octets cannot be compared: a PDU packs septets
        // tightly, while the submit carries one septet in each octet.
        const DecodedSms pdu = SmsPdu::decodeWithLength(pdus[i].hex, pdus[i].tpduLength);
        // Type 1 is international and plan 1 is the telephone numbering plan, which together
        // replace the plus.
        QCOMPARE(sm.destTon, quint8(1));
        QCOMPARE(sm.destNpi, quint8(1));
        QCOMPARE(sm.destination, QByteArray("393471234567"));
        QCOMPARE(sm.registeredDelivery, quint8(report ? 1 : 0));
        // 0x08 stands for UCS2 and 0x10 for a message class of 0. A flash UCS2 message therefore
        // has 0x18, a plain GSM one 0x00.
        QCOMPARE(sm.dataCoding,
                 quint8(pdu.alphabet == DecodedSms::Alphabet::Ucs2 ? 0x08 : 0x00) | quint8(flash ? 0x10 : 0));
        // The flag tells the receiver that the text starts with a header. On a single message it
        // would make the first characters be read as one.
        QCOMPARE(bool(sm.esmClass & Smpp::EsmUdhi), parts > 1);
        QByteArray payload = sm.shortMessage;
        if (parts > 1) {
            // The first octet is the header's length without itself. With 05 00 03 42 03 01 the
            // header is the five octets after 05, and the text starts at octet 6. Index 2 of the
            // header is thus index 3 of the whole message.
            const QByteArray udh = payload.mid(1, uchar(payload.at(0)));
            payload = payload.mid(1 + udh.size());
            QCOMPARE(udh.left(2), QByteArray::fromHex("0003"));
            QCOMPARE(udh.at(2), submits[0].shortMessage.at(3)); // one reference for all parts
            QCOMPARE(int(udh.at(3)), parts);
            // Sequence numbers start at 1, the loop at 0.
            QCOMPARE(int(udh.at(4)), int(i + 1));
        }
        // Left empty for UCS2, where the octets are compared directly below.
        const QString part =
            pdu.alphabet == DecodedSms::Alphabet::Ucs2 ? QString() : GsmAlphabet::fromSeptets(payload);
        if (pdu.alphabet == DecodedSms::Alphabet::Ucs2)
            QCOMPARE(payload, ucs2(pdu.text));
        else
            QCOMPARE(part, pdu.text);
        joined += pdu.text;
    }
    // The parts put together give the text back, so no character was lost or doubled at a border.
    QCOMPARE(joined, text);
}

void tst_SmppBackend::sourceAddress_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("ton");
    QTest::addColumn<int>("npi");
    QTest::addColumn<QByteArray>("address");
    // An empty setting sends an empty address, which leaves the choice of sender to the gateway.
    QTest::newRow("gateway's own") << "" << 0 << 0 << QByteArray();
    QTest::newRow("international number") << "+393350000001" << 1 << 1 << QByteArray("393350000001");
    // Digits without a plus go as an unknown type but still in the telephone numbering plan.
    QTest::newRow("short code") << "4321" << 0 << 1 << QByteArray("4321");
    // Type 5 is alphanumeric, and a name belongs to no numbering plan, hence 0.
    QTest::newRow("alphanumeric name") << "Vardeck2" << 5 << 0 << QByteArray("Vardeck2");
}

void tst_SmppBackend::sourceAddress()
{
    QFETCH(QString, source);
    START_RIG(rig);
    rig.configure([&](SmppConfig &c) { c.sourceAddress = source; });
    GUARDED({
        rig.open();
        rig.modem.SendText(QStringLiteral("3471234567"), QStringLiteral("x"), false);
    });
    // value(0) gives an empty message when nothing was submitted. The comparison of the
    // destination then fails, where an index would run past the list.
    const Smpp::ShortMessage sm = rig.fake.submits().value(0);
    // QTEST compares with the column of this name in the current row.
    QTEST(int(sm.sourceTon), "ton");
    QTEST(int(sm.sourceNpi), "npi");
    QTEST(sm.source, "address");
    // A national number goes with an unknown type, as the PDU path sends it.
    QCOMPARE(int(sm.destTon), 0);
    QCOMPARE(sm.destination, QByteArray("3471234567"));
}

// Cases that the program's own checks have to catch, before anything reaches the gateway.
void tst_SmppBackend::refusedBeforeSending_data()
{
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("flash");
    QTest::addColumn<int>("error");
    QTest::newRow("not a number") << "+39347abc"
                                  << "x" << false << int(TelvraxErrors::NumberRefused);
    // On a serial modem the carriage return would end the command line, and what follows would be
    // a command of its own.
    QTest::newRow("a command behind the number") << "+39347\rAT+CPWD"
                                                 << "x" << false << int(TelvraxErrors::NumberRefused);
    // Ctrl-Z ends the text of a message on a serial modem. The gateway path refuses it as well, so
    // a text is accepted or refused alike on both.
    QTest::newRow("Ctrl-Z in the text")
        << Destination << "hello\x1a" << false << int(TelvraxErrors::TextRefused);
    // 161 septets need two parts, and splitting is not allowed for a flash message. 160 would
    // still fit.
    QTest::newRow("flash over one message")
        << Destination << QString(161, u'a') << true << int(TelvraxErrors::TextTooLong);
}

void tst_SmppBackend::refusedBeforeSending()
{
    QFETCH(QString, destination);
    QFETCH(QString, text);
    QFETCH(bool, flash);
    QFETCH(int, error);
    START_RIG(rig);
    GUARDED(rig.open());
    OutgoingSms message = Rig::message(destination, text);
    message.MessageClass = flash ? 0 : -1;
    message.AllowLong = !flash;
    QCOMPARE(errorOf([&] { rig.modem.SendMessage(message); }), error);
    // Submit raises these errors in the call itself, like SendMessage. Only what happens after a
    // message was accepted comes as an outcome.
    QCOMPARE(errorOf([&] { rig.modem.Submit(message); }), error);
    // A submit sent by mistake, or an outcome raised later, gets time to arrive before the checks
    // that there is none.
    QTest::qWait(20);
    QCOMPARE(rig.fake.submitCount(), 0);
    // A caller that already got the error must not hear of the same message again through an
    // event.
    QVERIFY(rig.outcomes.isEmpty());
    QCOMPARE(rig.modem.State(), ModemState::Ready);
}

void tst_SmppBackend::refusedByTheGateway_data()
{
    QTest::addColumn<quint32>("status");
    QTest::addColumn<int>("error");
    // Ready in each row: a refusal concerns one message and not the connection.
    QTest::addColumn<ModemState>("stateAfter");
    QTest::newRow("bad destination") << quint32(Smpp::RInvDstAdr) << int(TelvraxErrors::InvalidNumber)
                                     << ModemState::Ready;
    QTest::newRow("bad sender") << quint32(Smpp::RInvSrcAdr) << int(TelvraxErrors::GatewaySenderRefused)
                                << ModemState::Ready;
    QTest::newRow("submit failed") << quint32(Smpp::RSubmitFail) << int(TelvraxErrors::MessageRejected)
                                   << ModemState::Ready;
    // A code without a meaning of its own here falls under the general rejection, and the
    // description still carries it.
    QTest::newRow("vendor code") << quint32(0x0401) << int(TelvraxErrors::MessageRejected)
                                 << ModemState::Ready;
}

void tst_SmppBackend::refusedByTheGateway()
{
    QFETCH(quint32, status);
    QFETCH(int, error);
    QFETCH(ModemState, stateAfter);
    START_RIG(rig);
    // The fake compares the start of the number without its plus, so +39000111 is refused while
    // Destination goes through.
    rig.fake.refuseDestination(QStringLiteral("39000"), status);
    GUARDED(rig.open());
    QString description;
    QCOMPARE(errorOf([&] { rig.modem.SendText(QStringLiteral("+39000111"), QStringLiteral("x"), true); },
                     &description),
             error);
    // The gateway's own status has to stay visible, because several of them lead to the same error
    // number.
    QVERIFY2(description.contains(Smpp::statusText(status)), qPrintable(description));
    QCOMPARE(rig.modem.State(), stateAfter);
    // The next message is not held up by the refused one.
    QCOMPARE(errorOf([&] { rig.modem.SendText(Destination, QStringLiteral("y"), false); }), -1);
}

// A throttled or full gateway is a reason to repeat, not to fail, so both sends succeed. The
// references 0 and 1 show that neither a repeat nor a second part uses up a number of its own.
void tst_SmppBackend::busyGatewayGetsThePartAgain()
{
    START_RIG(rig);
    GUARDED({
        rig.open();
        rig.fake.refuseNextSubmits(Smpp::RThrottled, 2);
        const qint16 first = rig.modem.SendText(Destination, QStringLiteral("one"), false);
        rig.fake.refuseNextSubmits(Smpp::RMsgQFul, 1);
        const qint16 second = rig.modem.SendText(Destination, QString(200, u'b'), false); // two parts
        QCOMPARE(first, qint16(0));
        QCOMPARE(second, qint16(1));
    });
    // The fake lists refused submits as well. Entries 0 to 2 are the short message, 3 and 4 the
    // two parts of the 200 characters, and 5 the first part again.
    const QList<Smpp::ShortMessage> submits = rig.fake.submits();
    QCOMPARE(submits.size(), 3 + 3); // one refused twice, then a part refused once
    // A repeat has to be the same message in every field, with the same concatenation reference,
    // or the receiver could not join the parts.
    QCOMPARE(submits[0], submits[1]);
    QCOMPARE(submits[0], submits[2]);
    // Both parts went at once (the window); the refused first one went again.
    QVERIFY(submits[3] != submits[4]);
    QCOMPARE(submits[5], submits[3]);
}

void tst_SmppBackend::busyGatewayPastTheTimeout()
{
    START_RIG(rig);
    GUARDED(rig.open(2, 1));
    // Far more refusals than can be used up within the timeout of one second, so that the timeout
    // is what ends the send.
    rig.fake.refuseNextSubmits(Smpp::RThrottled, 1000);
    QString description;
    QCOMPARE(errorOf([&] { rig.modem.SendText(Destination, QStringLiteral("x"), false); }, &description),
             int(TelvraxErrors::GatewayBusy));
    // The last answer of the gateway is part of the error, so it can be told apart from a gateway
    // that said nothing.
    QVERIFY2(description.contains(QLatin1String("ESME_RTHROTTLED")), qPrintable(description));
    // More than two submits show that the part was repeated over the time allowed, not given up
    // after a single repeat.
    QVERIFY(rig.fake.submitCount() > 2);
    QCOMPARE(rig.modem.State(), ModemState::Ready); // a message error: the connection stays
}

// Eight messages are queued at once with room for three. The fake's highest count of unanswered
// submits has to be exactly 3: less would mean the window is not used, more that it is not kept.
void tst_SmppBackend::windowKeepsSubmitsOnTheirWay()
{
    START_RIG(rig);
    rig.configure([](SmppConfig &c) { c.window = 3; });
    // Answers have to be slow enough for submits to pile up. With quick ones the window might not
    // fill at all.
    rig.fake.setAnswerDelayMs(150);
    GUARDED({
        rig.open();
        QCOMPARE(rig.modem.SubmitWindow(), 3);
        QList<quint64> tickets;
        for (int i = 0; i < 8; ++i)
            tickets << rig.modem.Submit(Rig::message(Destination, QStringLiteral("m%1").arg(i)));
        QTRY_COMPARE_WITH_TIMEOUT(rig.outcomes.size(), 8, 10000);
        QCOMPARE(rig.fake.mostOutstanding(), 3);
        for (int i = 0; i < 8; ++i) {
            // Outcomes come in the order of the Submit calls, although up to three messages are on
            // their way together.
            QCOMPARE(rig.outcomes[i].Ticket, tickets[i]);
            QVERIFY(rig.outcomes[i].isSent());
            // Each one-part message takes the next number, counting from 0 after the open.
            QCOMPARE(rig.outcomes[i].Reference, qint16(i));
        }
    });
}

// With four allowed in a second, nine submits need more than two seconds: the fifth has to wait
// for the first to be a second old, the ninth for the fifth.
void tst_SmppBackend::maxPerSecondPacesTheSubmits()
{
    START_RIG(rig);
    rig.configure([](SmppConfig &c) { c.maxPerSecond = 4; });
    GUARDED({
        rig.open();
        for (int i = 0; i < 9; ++i)
            rig.modem.Submit(Rig::message(Destination, QStringLiteral("m%1").arg(i)));
        QTRY_COMPARE_WITH_TIMEOUT(rig.outcomes.size(), 9, 10000);
    });
    // No five of them within one second.
    const QList<qint64> times = rig.fake.submitTimes();
    // The loop below reads these entries by index and would check nothing if too few had arrived.
    QCOMPARE(times.size(), 9);
    // Each submit is compared with the one four places earlier: 4 with 0, 5 with 1, up to 8 with
    // 4. Asking for 990 ms and not 1000 leaves some room for timer inaccuracy.
    for (qsizetype i = 4; i < times.size(); ++i)
        QVERIFY2(times[i] - times[i - 4] >= 990, qPrintable(QStringLiteral("submits %1 and %2 %3 ms apart")
                                                                .arg(i - 4)
                                                                .arg(i)
                                                                .arg(times[i] - times[i - 4])));
}

// Three messages are submitted and the middle one is refused. Its failure comes as an outcome in
// its turn and does not stop the third, whose reference is 2 because the refused message used up
// 1.
void tst_SmppBackend::submitOutcomesComeAsEvents()
{
    START_RIG(rig);
    rig.fake.refuseDestination(QStringLiteral("39000"), Smpp::RInvDstAdr);
    // With a delay the answers cannot be there yet while the Submit calls are still being made.
    rig.fake.setAnswerDelayMs(20);
    GUARDED({
        rig.open();
        const quint64 a = rig.modem.Submit(Rig::message(Destination, QStringLiteral("a"), true));
        const quint64 b = rig.modem.Submit(Rig::message(QStringLiteral("+39000"), QStringLiteral("b")));
        const quint64 c = rig.modem.Submit(Rig::message(Destination, QStringLiteral("c")));
        QVERIFY(a != 0 && b != a && c != b);
        QVERIFY(rig.outcomes.isEmpty()); // never inside the call
        QTRY_COMPARE(rig.outcomes.size(), 3);
        QCOMPARE(rig.outcomes[0].Ticket, a);
        QCOMPARE(rig.outcomes[0].Reference, qint16(0));
        QCOMPARE(rig.outcomes[1].Ticket, b);
        QCOMPARE(TelvraxErrors::offsetOf(rig.outcomes[1].Error.number), int(TelvraxErrors::InvalidNumber));
        QCOMPARE(rig.outcomes[1].Error.source, QString::fromLatin1(TelvraxErrors::Source));
        QCOMPARE(rig.outcomes[2].Reference, qint16(2));
        QVERIFY(!rig.duringOperation);
        QTRY_COMPARE(rig.reports.size(), 1); // and the receipt of the first
        QCOMPARE(rig.reports[0].Reference, qint16(0));
    });
}

// A reference is a number from 0 to 255, as in a GSM status report, so 0 follows 255. The receipts
// must still find their messages on both sides of the step.
void tst_SmppBackend::referencesWrap()
{
    START_RIG(rig);
    GUARDED({
        rig.open();
        rig.backend->setNextReference(255);
        QCOMPARE(rig.modem.SendText(Destination, QStringLiteral("x"), true), qint16(255));
        QCOMPARE(rig.modem.SendText(Destination, QStringLiteral("y"), true), qint16(0));
        QTRY_COMPARE(rig.reports.size(), 2);
        QCOMPARE(rig.reports[0].Reference, qint16(255));
        QCOMPARE(rig.reports[1].Reference, qint16(0));
    });
}

// -- receipts -------------------------------------------------------------------

void tst_SmppBackend::receipts_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<int>("idForm");
    // Some gateways answer a submit with the id in one number base and write it in the receipt in
    // the other. When true, the fake does the same.
    QTest::addColumn<bool>("otherForm");
    // What the gateway reports, in order, and next to it the GSM status each has to become: 0
    // delivered, 1 still under way, 2 expired, 3 deleted, 4 undeliverable or rejected.
    QTest::addColumn<QList<QByteArray>>("states");
    QTest::addColumn<QList<int>>("statuses");

    const int text = int(FakeSmsc::ReceiptStyle::Text);
    const int tlv = int(FakeSmsc::ReceiptStyle::Tlv);
    const int both = int(FakeSmsc::ReceiptStyle::TextAndTlv);
    const int decimal = int(FakeSmsc::IdForm::Decimal);
    const int hexadecimal = int(FakeSmsc::IdForm::Hex);
    using States = QList<QByteArray>;
    using Statuses = QList<int>;
    QTest::newRow("text, delivered") << text << decimal << false << States{"DELIVRD"} << Statuses{0};
    QTest::newRow("TLVs only, delivered") << tlv << decimal << false << States{"DELIVRD"} << Statuses{0};
    QTest::newRow("text and TLVs, undeliverable")
        << both << decimal << false << States{"UNDELIV"} << Statuses{4};
    QTest::newRow("expired") << text << decimal << false << States{"EXPIRED"} << Statuses{2};
    QTest::newRow("rejected") << tlv << decimal << false << States{"REJECTD"} << Statuses{4};
    QTest::newRow("deleted") << text << decimal << false << States{"DELETED"} << Statuses{3};
    // A state that is not final is passed on as well, and the message stays tracked so that the
    // final one finds it too.
    QTest::newRow("en route, then delivered")
        << text << decimal << false << States{"ENROUTE", "DELIVRD"} << Statuses{1, 0};
    QTest::newRow("accepted, then delivered")
        << tlv << decimal << false << States{"ACCEPTD", "DELIVRD"} << Statuses{1, 0};
    // The id has to be matched as a number: compared as text, A07 and 2567 would not be the same.
    QTest::newRow("hex id answered, decimal in the receipt")
        << text << hexadecimal << true << States{"DELIVRD"} << Statuses{0};
    QTest::newRow("decimal id answered, hex in the receipt")
        << both << decimal << true << States{"DELIVRD"} << Statuses{0};
}

// The first message asks for no receipt and the second does, so exactly the second one's reports
// may arrive, with its reference and all its states in order.
void tst_SmppBackend::receipts()
{
    QFETCH(int, style);
    QFETCH(int, idForm);
    QFETCH(bool, otherForm);
    QFETCH(QList<QByteArray>, states);
    QFETCH(QList<int>, statuses);
    START_RIG(rig);
    // Everything about the receipts is set before the open, so both messages are handled under the
    // same rules.
    rig.fake.setReceipts(FakeSmsc::ReceiptStyle(style));
    rig.fake.setMessageIdForm(FakeSmsc::IdForm(idForm));
    rig.fake.setNextMessageId(0xA00 + 7); // decimal 2567: both forms have letters or differ
    rig.fake.setReceiptIdInOtherForm(otherForm);
    rig.fake.setReceiptStates(states);
    GUARDED({
        rig.open();
        rig.modem.SendText(Destination, QStringLiteral("no receipt asked"), false);
        const qint16 reference = rig.modem.SendText(Destination, QStringLiteral("receipt"), true);
        QTRY_COMPARE(rig.reports.size(), statuses.size());
        QTest::qWait(50);
        QCOMPARE(rig.reports.size(), statuses.size()); // none for the first message
        for (qsizetype i = 0; i < statuses.size(); ++i) {
            // An interim and a final report carry the same reference; the status alone tells them
            // apart.
            QCOMPARE(rig.reports[i].Reference, reference);
            QCOMPARE(rig.reports[i].Recipient.Number, Destination); // as given, for the program's match
            QCOMPARE(rig.reports[i].DeliveryStatus, statuses[i]);
            // Both times are asked of each row, also of those whose receipt has only TLVs and no
            // text to read dates from.
            QVERIFY(rig.reports[i].DischargeTime.isValid());
            QVERIFY(rig.reports[i].SubmitTime.isValid());
        }
        QTRY_COMPARE(rig.fake.deliverAnswers().size(), statuses.size());
        QCOMPARE(rig.fake.deliverAnswers(), QList<quint32>(statuses.size(), Smpp::ROk));
        QCOMPARE(rig.backend->trackedReceipts(), 0); // a final receipt lets go
    });
}

void tst_SmppBackend::longMessageGetsOneReceipt_data()
{
    QTest::addColumn<QList<QByteArray>>("states");
    QTest::addColumn<int>("status");
    // Three parts with two states each make six receipts but a single report. The interim ones are
    // not passed on for a long message, unlike for a short one.
    QTest::newRow("every part delivered") << QList<QByteArray>{"ENROUTE", "DELIVRD"} << 0;
    // Three failed parts are still one failed message, reported once.
    QTest::newRow("undeliverable") << QList<QByteArray>{"UNDELIV"} << 4;
}

// 400 septets split into 153, 153 and 94. The test waits until the gateway has an answer to each
// receipt before it counts reports, so that receipts swallowed for the summary are known to have
// been handled.
void tst_SmppBackend::longMessageGetsOneReceipt()
{
    QFETCH(QList<QByteArray>, states);
    QFETCH(int, status);
    START_RIG(rig);
    rig.fake.setReceiptStates(states);
    GUARDED({
        rig.open();
        const qint16 reference = rig.modem.SendText(Destination, QString(400, u'z'), true); // three parts
        QCOMPARE(rig.fake.submitCount(), 3);
        QTRY_COMPARE(rig.fake.deliverAnswers().size(), 3 * int(states.size()));
        QTRY_COMPARE(rig.reports.size(), 1);
        QTest::qWait(50);
        QCOMPARE(rig.reports.size(), 1);
        QCOMPARE(rig.reports[0].Reference, reference);
        QCOMPARE(rig.reports[0].DeliveryStatus, status);
    });
}

// -- received messages ---------------------------------------------------------

void tst_SmppBackend::receivedMessages_data()
{
    QTest::addColumn<int>("sourceTon");
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<int>("dataCoding");
    QTest::addColumn<QByteArray>("octets");
    QTest::addColumn<QString>("originator");
    QTest::addColumn<SmsEncoding>("encoding");
    QTest::addColumn<QString>("body");

    // In the GSM alphabet @ is septet 0 and the euro an escape pair, so a decoder that stops at a
    // zero octet or drops the escape fails here. Type 1 puts the plus back before the number.
    QTest::newRow("GSM default alphabet, with @ and the euro")
        << 1 << QByteArray("391112223") << 0 << GsmAlphabet::toSeptets(QStringLiteral("@ 5\u20AC ok"))
        << "+391112223" << SmsEncoding::Text << "@ 5\u20AC ok";
    // The octet E9 lies above 7F and cannot be a septet, so the text is read as Latin-1 although
    // the coding says default alphabet. Type 0 leaves the number without a plus.
    QTest::newRow("default alphabet in Latin-1 octets")
        << 0 << QByteArray("3471112223") << 0 << QByteArray("caf\xE9", 4) << "3471112223" << SmsEncoding::Text
        << "caf\u00E9";
    // In IA5 the @ is octet 40, which the GSM alphabet reads as an inverted exclamation mark. The
    // coding has to decide between them.
    QTest::newRow("IA5") << 1 << QByteArray("391") << 1 << QByteArray("plain @ text") << "+391"
                         << SmsEncoding::Text << "plain @ text";
    QTest::newRow("Latin-1") << 1 << QByteArray("391") << 3 << QByteArray("\xC5ngstr\xF6m", 8) << "+391"
                             << SmsEncoding::Text << "\u00C5ngstr\u00F6m";
    QTest::newRow("UCS2 with an emoji")
        << 1 << QByteArray("391") << 8 << ucs2(QStringLiteral("Hi \U0001F600")) << "+391" << SmsEncoding::Text
        << "Hi \U0001F600";
    // Binary content comes as upper-case hex digits, two for each octet, so a zero octet survives
    // in the string.
    QTest::newRow("8-bit data") << 1 << QByteArray("391") << 4 << QByteArray::fromHex("00FF10") << "+391"
                                << SmsEncoding::Binary << "00FF10";
    // Type 5 is a name and is passed on as it stands, with no plus.
    QTest::newRow("alphanumeric sender")
        << 5 << QByteArray("MyBank") << 0 << GsmAlphabet::toSeptets(QStringLiteral("code 1234")) << "MyBank"
        << SmsEncoding::Text << "code 1234";
    // 0x18 is 0x10 for class 0 together with 0x08 for UCS2. A check for 8 alone would miss it.
    QTest::newRow("class 0 UCS2 (TP-DCS form)")
        << 1 << QByteArray("391") << 0x18 << ucs2(QStringLiteral("\u00C5")) << "+391" << SmsEncoding::Text
        << "\u00C5";
}

void tst_SmppBackend::receivedMessages()
{
    QFETCH(int, sourceTon);
    QFETCH(QByteArray, source);
    QFETCH(int, dataCoding);
    QFETCH(QByteArray, octets);
    START_RIG(rig);
    GUARDED(rig.open());
    // The helper only supplies a complete message; the sender, coding and octets are all replaced
    // from the row.
    Smpp::ShortMessage message = FakeSmsc::textMessage(QStringLiteral("+1"), QString());
    message.sourceTon = quint8(sourceTon);
    message.source = source;
    message.dataCoding = quint8(dataCoding);
    message.shortMessage = octets;
    rig.fake.deliver(message);
    QTRY_COMPARE(rig.received.size(), 1);
    QTEST(rig.received[0].Originator.Number, "originator");
    QTEST(rig.received[0].Encoding, "encoding");
    QTEST(rig.received[0].Body, "body");
    // None of the rows has a header, so none of the text may be taken for one.
    QVERIFY(rig.received[0].Udh.isEmpty());
    QVERIFY(rig.received[0].Timestamp.isValid());
    // The gateway gets its confirmation; an unanswered message would be one it may send again.
    QTRY_COMPARE(rig.fake.deliverAnswers(), QList<quint32>{Smpp::ROk});
}

void tst_SmppBackend::concatenatedPartsJoined_data()
{
    QTest::addColumn<bool>("sarTlvs");
    QTest::newRow("concatenation header") << false;
    QTest::newRow("sar_ optional parameters") << true;
}

void tst_SmppBackend::concatenatedPartsJoined()
{
    QFETCH(bool, sarTlvs);
    START_RIG(rig);
    GUARDED(rig.open());
    const QStringList texts{QStringLiteral("first "), QStringLiteral("second "), QStringLiteral("third")};
    // The last part comes first, so the message can only be put together by sequence number. It
    // counts from 1, the list of texts from 0.
    for (int seq : {3, 1, 2}) { // out of order
        Smpp::ShortMessage part = FakeSmsc::textMessage(QStringLiteral("+391112223"), texts[seq - 1]);
        if (sarTlvs) {
            // The optional parameters say the same as a header: a reference of two octets, the
            // total, and the number of this part.
            part.tlvs << Smpp::Tlv{Smpp::TagSarMsgRefNum, QByteArray::fromHex("1234")}
                      << Smpp::Tlv{Smpp::TagSarTotalSegments, QByteArray(1, char(3))}
                      << Smpp::Tlv{Smpp::TagSarSegmentSeqnum, QByteArray(1, char(seq))};
        } else {
            // 05 is the header's length, 00 03 announces a concatenation element of three octets,
            // 42 is the common reference and 03 the total. The sequence number is added for each
            // part.
            part.esmClass = Smpp::EsmUdhi;
            part.shortMessage = QByteArray::fromHex("0500034203") + char(seq) + part.shortMessage;
        }
        rig.fake.deliver(part);
    }
    QTRY_COMPARE(rig.received.size(), 1);
    QCOMPARE(rig.received[0].Body, QStringLiteral("first second third"));
    // The joined message has the header of part 1 without the length octet. For the optional
    // parameters an equal header is built, with element 08 of four octets because the reference
    // 1234 needs two.
    QCOMPARE(rig.received[0].Udh,
             sarTlvs ? QByteArray::fromHex("080412340301") : QByteArray::fromHex("00034203") + char(1));
    // Parts that only wait for others are answered too, so there are three answers to one message.
    QTRY_COMPARE(rig.fake.deliverAnswers().size(), 3);
}

// Receipts and messages come over the same link, so mode 1 has to tell them apart: a message gets
// the answer for a temporary error, while a receipt is still reported.
void tst_SmppBackend::receivedMessagesLeftWithTheGatewayInNotifyMode1()
{
    START_RIG(rig);
    GUARDED({
        rig.open(1);
        QCOMPARE(rig.backend->bindMode(), QStringLiteral("transceiver")); // receipts still come
        rig.fake.deliver(FakeSmsc::textMessage(QStringLiteral("+391112223"), QStringLiteral("later")));
        QTRY_COMPARE(rig.fake.deliverAnswers(), QList<quint32>{Smpp::RxTAppn});
        rig.modem.SendText(Destination, QStringLiteral("x"), true);
        QTRY_COMPARE(rig.reports.size(), 1);
    });
    // Checked after the receipt has come, so the earlier message had its chance to be raised.
    QVERIFY(rig.received.isEmpty());
}

// A message that cannot be read will not get better by repeating, so it is answered with the
// permanent error. The next message has to come through and the link has to stay up.
void tst_SmppBackend::undecodableMessageIsRefusedForGood()
{
    START_RIG(rig);
    GUARDED(rig.open());
    Smpp::ShortMessage broken = FakeSmsc::textMessage(QStringLiteral("+391"), QStringLiteral("x"));
    broken.esmClass = Smpp::EsmUdhi;
    // The first octet announces ten more, but only two follow.
    broken.shortMessage = QByteArray::fromHex("0A0003"); // a header longer than the message
    rig.fake.deliver(broken);
    QTRY_COMPARE(rig.fake.deliverAnswers(), QList<quint32>{Smpp::RxPAppn});
    rig.fake.deliver(FakeSmsc::textMessage(QStringLiteral("+391"), QStringLiteral("fine")));
    QTRY_COMPARE(rig.received.size(), 1);
    QCOMPARE(rig.received[0].Body, QStringLiteral("fine"));
    QCOMPARE(rig.modem.State(), ModemState::Ready);
}

// -- the link -------------------------------------------------------------------

void tst_SmppBackend::linkEnds_data()
{
    QTest::addColumn<QString>("how");
    // When true the transceiver is refused, so the modem holds two connections and has to treat
    // their loss as one.
    QTest::addColumn<bool>("pair");
    QTest::newRow("gateway hangs up") << "drop" << false;
    QTest::newRow("gateway unbinds") << "unbind" << false;
    QTest::newRow("gateway hangs up on a pair") << "drop" << true;
    // The connection stays open here and nothing but the missing answer shows that the gateway is
    // gone.
    QTest::newRow("gateway stops answering enquire_link") << "silent" << false;
}

// Breaks an open link in different ways and expects the same course each time: one state change,
// one error, refused operations, and a new open that works again.
void tst_SmppBackend::linkEnds()
{
    QFETCH(QString, how);
    QFETCH(bool, pair);
    START_RIG(rig);
    if (pair)
        rig.fake.setTransceiverRefusal(FakeSmsc::TransceiverRefusal::BindFail);
    // A check each second and a timeout of one second let the silent row be noticed well within
    // the five seconds waited below.
    rig.configure([](SmppConfig &c) { c.enquireLinkSeconds = 1; });
    GUARDED(rig.open(2, 1));
    // The link must be fully up before it is broken, or the loss would be a failed open.
    QTRY_COMPARE(rig.states, (QList<int>{1, 2}));
    if (how == QLatin1String("drop"))
        rig.fake.dropConnections();
    else if (how == QLatin1String("unbind"))
        rig.fake.sendUnbind();
    else
        rig.fake.setSilent(true);
    // As a modem pulled out: state 0, and every operation raises until the
    // program opens it again.
    QTRY_COMPARE_WITH_TIMEOUT(rig.states, (QList<int>{1, 2, 0}), 5000);
    QCOMPARE(rig.modem.State(), ModemState::Disconnected);
    // Lost while idle, the loss says why, once.
    QCOMPARE(rig.errors, (QList<qint32>{TelvraxErrors::fullNumber(TelvraxErrors::ConnectionLost)}));
    QCOMPARE(errorOf([&] { rig.modem.SendText(Destination, QStringLiteral("x"), false); }),
             int(TelvraxErrors::NotConnected));
    // The backend gives up its side as well, also when the gateway merely fell silent and did not
    // close.
    QTRY_COMPARE(rig.fake.openConnections(), 0);
    // The gateway has to talk again before the next open. In the other rows this changes nothing.
    rig.fake.setSilent(false);
    GUARDED({
        rig.open(2, 1);
        rig.modem.SendText(Destination, QStringLiteral("back"), false);
    });
}

// The counterpart of the silent row in linkEnds: nothing is sent, the checks go out by themselves
// and are answered, and the modem stays ready.
void tst_SmppBackend::enquireLinkKeepsTheLinkChecked()
{
    START_RIG(rig);
    rig.configure([](SmppConfig &c) { c.enquireLinkSeconds = 1; });
    GUARDED(rig.open());
    QTRY_VERIFY_WITH_TIMEOUT(rig.fake.enquireLinks() >= 2, 5000);
    QCOMPARE(rig.modem.State(), ModemState::Ready);
}

// Close is called with one message unanswered and one still waiting. Both tickets have to get an
// outcome, so that a caller is not left waiting.
void tst_SmppBackend::closeUnbindsAndFailsWhatWasNotSent()
{
    START_RIG(rig);
    // A window of 1 holds the second message back as long as the first has no answer.
    rig.configure([](SmppConfig &c) { c.window = 1; });
    // The delay makes sure that the first message is still unanswered when Close is called.
    rig.fake.setAnswerDelayMs(100);
    // Declared outside the guarded block because its value is compared after the block has ended.
    quint64 onItsWay = 0;
    GUARDED({
        rig.open();
        onItsWay = rig.modem.Submit(Rig::message(Destination, QStringLiteral("on its way")));
        rig.modem.Submit(Rig::message(Destination, QStringLiteral("still queued")));
        rig.modem.Close();
    });
    QTRY_COMPARE(rig.outcomes.size(), 2);
    // The one that never left fails at once; the one the gateway had is
    // answered before the unbind.
    QCOMPARE(TelvraxErrors::offsetOf(rig.outcomes[0].Error.number), int(TelvraxErrors::NotConnected));
    QCOMPARE(rig.outcomes[1].Ticket, onItsWay);
    QVERIFY2(rig.outcomes[1].isSent(), qPrintable(rig.outcomes[1].Error.description));
    // The queued message did not slip out during the close.
    QCOMPARE(rig.fake.submitCount(), 1);
    // One bind, one unbind: the link is ended properly and not just dropped.
    QCOMPARE(rig.fake.unbinds(), 1);
    QTRY_COMPARE(rig.fake.openConnections(), 0);
}

// Operations that need a SIM card, which a gateway does not have. The two counters have an error
// of their own; the others raise the general one.
void tst_SmppBackend::simOnlyOperations_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<int>("error");
    QTest::newRow("SimMessageCount") << Operation([](Modem &m) { m.SimMessageCount(); })
                                     << int(TelvraxErrors::SimCountersUnreadable);
    QTest::newRow("SimCapacity") << Operation([](Modem &m) { m.SimCapacity(); })
                                 << int(TelvraxErrors::SimCountersUnreadable);
    QTest::newRow("ReadSimMessages") << Operation([](Modem &m) { m.ReadSimMessages(0, true); })
                                     << int(TelvraxErrors::OperationNotSupported);
    QTest::newRow("ReadSimPhonebook")
        << Operation([](Modem &m) { m.ReadSimPhonebook(); }) << int(TelvraxErrors::OperationNotSupported);
    QTest::newRow("CallForwarding") << Operation([](Modem &m) {
        m.CallForwarding(3, 1, 0, QStringLiteral("+391"));
    }) << int(TelvraxErrors::OperationNotSupported);
}

// The error has to say that the modem is an SMS gateway, and the refused operation must leave the
// link usable, which the last send shows.
void tst_SmppBackend::simOnlyOperations()
{
    QFETCH(Operation, operation);
    QFETCH(int, error);
    START_RIG(rig);
    GUARDED(rig.open());
    QString description;
    QCOMPARE(errorOf([&] { operation(rig.modem); }, &description), error);
    QVERIFY2(description.contains(QLatin1String("SMS gateway")), qPrintable(description));
    QCOMPARE(rig.modem.State(), ModemState::Ready);
    QCOMPARE(errorOf([&] { rig.modem.SendText(Destination, QStringLiteral("x"), false); }), -1);
}

// Runs with a core application, so no display is needed, but the event loop that sockets, timers
// and the waiting macros depend on is there.
QTEST_GUILESS_MAIN(tst_SmppBackend)
#include "tst_smppbackend.moc"
