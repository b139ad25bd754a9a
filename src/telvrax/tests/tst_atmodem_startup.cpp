/*
 * Runs the start of the AT driver through success, refusal, silence and port trouble, and checks
 * the state it ends in. Most cases prepare the fake modem first, then open the session and examine
 * the status signals, the error number and the commands received. The status goes from 0
 * (disconnected) through 1 (starting) to 2 (ready), and a failed start returns to 0. Settings and
 * signal spies have to be in place before open(), because the start sequence runs inside that
 * call. Port errors that need no modem are tested on a bare AtModemBackend.
 */
#include "FakeAtSession.h"

#include "foundation/KestalError.h"
#include "telvrax/TelvraxErrors.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using Pin = FakeModem::PinState;

// Start-up of the AT driver against the fake modem: the command sequence,
// every way a start can fail, and what a failed start leaves behind.
class TestAtModemStartup : public QObject
{
    Q_OBJECT

private slots:
    void open_reachesReadyThroughStartingUp();
    void open_failures_data();
    void open_failures();
    void open_indicationsFollowNotifyMode_data();
    void open_indicationsFollowNotifyMode();
    void open_refusedIndicationFormFallsBack();
    void open_serviceCentreOnlyWhenGiven();
    void open_waitsWhileTheModemSearchesTheNetwork();
    void open_refusedInitStringsDoNotStopTheStart();
    void open_silentModemTimesOutWithNoAnswer();
    void open_portProblems_data();
    void open_portProblems();
    void open_portHeldByAnotherProgram();
    void open_permissionDeniedNamesTheDialoutGroup();
    void close_returnsToDisconnectedAndFreesThePort();
    void log_recordsEveryLineWithDirection();
};

// Reduces the recorded NewStatus signals to their first argument, in order of emission, so a whole
// status path can be compared with one list.
static QList<int> states(const QSignalSpy &spy)
{
    QList<int> out;
    for (const auto &args : spy)
        out << args.at(0).toInt();
    return out;
}

void TestAtModemStartup::open_reachesReadyThroughStartingUp()
{
    FakeAtSession s;
    QVERIFY(s.start());
    // Set before the start, because the driver has the four values ready as soon as open()
    // returns.
    s.fake.setIdentity("HUAWEI", "E173", "11.126.85.00.209", "861234567890123");
    // Created before open(), otherwise the change to 1 would be missed.
    QSignalSpy status(s.backend.get(), &ModemBackend::NewStatus);

    s.open();

    QCOMPARE(states(status), QList<int>({1, 2}));
    QCOMPARE(s.backend->State(), 2);
    QCOMPARE(s.backend->Manufacturer(), QString("HUAWEI"));
    QCOMPARE(s.backend->Model(), QString("E173"));
    QCOMPARE(s.backend->Revision(), QString("11.126.85.00.209"));
    QCOMPARE(s.backend->Imei(), QString("861234567890123"));
    // The order matters: numeric errors before the PIN is asked (so its
    // failure has a number), PDU mode before anything about messages.
    const QStringList sent = s.fake.commands();
    // Gives the position of the first occurrence, or -1 for a command that was not sent. Since
    // ATE0 is checked to be at 0 or later, each "greater than" in the chain after it also proves
    // that the later command was sent.
    const auto at = [&](const QString &c) { return sent.indexOf(c); };
    QVERIFY2(at("ATE0") >= 0 && at("AT+CMEE=1") > at("ATE0"), qPrintable(sent.join(' ')));
    QVERIFY(at("AT+CPIN?") > at("AT+CMEE=1"));
    QVERIFY(at("AT+CMGF=0") > at("AT+CPIN?"));
    QVERIFY(at("AT+CNMI=2,1,0,1,0") > at("AT+CMGF=0"));
    QVERIFY(at("AT+CLIP=1") > 0);
    QVERIFY(at("AT+CSQ") > 0);
    // Signal strength is asked for before registration.
    QVERIFY(at("AT+CREG?") > at("AT+CSQ"));
}

// A row spoils one condition and keeps the others good: PIN ready, registration 1, signal 20. The
// error can then be traced to a single cause.
void TestAtModemStartup::open_failures_data()
{
    QTest::addColumn<int>("pin");
    QTest::addColumn<int>("registration");
    QTest::addColumn<int>("rssi");
    QTest::addColumn<QString>("scriptedCommand");
    QTest::addColumn<int>("expected");

    const int ready = int(Pin::Ready);
    QTest::newRow("SIM PIN required") << int(Pin::SimPin) << 1 << 20 << "" << int(TelvraxErrors::SimNotReady);
    QTest::newRow("SIM PUK required") << int(Pin::SimPuk) << 1 << 20 << "" << int(TelvraxErrors::SimNotReady);
    QTest::newRow("no SIM inserted") << int(Pin::NoSim) << 1 << 20 << "" << int(TelvraxErrors::SimNotReady);
    // States 3 and 0 end the start with an error. State 2, still searching, is waited out instead,
    // as a later test shows.
    QTest::newRow("registration denied") << ready << 3 << 20 << "" << int(TelvraxErrors::NotRegistered);
    QTest::newRow("not searching") << ready << 0 << 20 << "" << int(TelvraxErrors::NotRegistered);
    QTest::newRow("poor signal") << ready << 1 << 2 << "" << int(TelvraxErrors::PoorSignal);
    // 99 means that the strength is not known. It is a higher number than the good value 20, so a
    // plain check against a minimum would let it pass.
    QTest::newRow("signal unknown") << ready << 1 << 99 << "" << int(TelvraxErrors::PoorSignal);
    // The pattern refuses AT+CMGF=0 and AT+CMGF=1 alike, so falling back to text mode fails too
    // and no message mode is left.
    QTest::newRow("neither PDU nor text mode")
        << ready << 1 << 20 << "AT\\+CMGF=.*" << int(TelvraxErrors::OperationNotSupported);
}

void TestAtModemStartup::open_failures()
{
    QFETCH(int, pin);
    QFETCH(int, registration);
    QFETCH(int, rssi);
    QFETCH(QString, scriptedCommand);
    QFETCH(int, expected);

    FakeAtSession s;
    QVERIFY(s.start());
    // The data column holds an int, so the value is cast back to the enum.
    s.fake.setPinState(Pin(pin));
    s.fake.setRegistration(registration);
    s.fake.setSignal(rssi);
    if (!scriptedCommand.isEmpty())
        s.fake.script(scriptedCommand, {"ERROR"});
    QSignalSpy status(s.backend.get(), &ModemBackend::NewStatus);

    try {
        s.open();
        QFAIL("Open succeeded");
    } catch (const KestalError &e) {
        QCOMPARE(telvraxOffset(e.number()), expected);
        QVERIFY(!e.description().isEmpty());
    }
    // The status must go from 1 straight to 0, without showing 2 in between.
    QCOMPARE(states(status), QList<int>({1, 0}));
    QCOMPARE(s.backend->State(), 0);

    // The failed start let the port go: the same backend starts once the
    // modem is fine.
    s.fake.clearScripts();
    // The good values are restored for all three conditions, whichever of them the row had
    // spoiled.
    s.fake.setPinState(Pin::Ready);
    s.fake.setRegistration(1);
    s.fake.setSignal(20);
    s.open();
    QCOMPARE(s.backend->State(), 2);
}

// In the expected command the second value covers messages and the fourth covers reports. Messages
// give 0 below mode 2, otherwise 1 for stored or 2 for routed. Reports give 0 in mode 0, otherwise
// 1 for routed or 2 for stored. Mode 1 with message routing on and report routing off therefore
// gives 2,0,0,2,0.
void TestAtModemStartup::open_indicationsFollowNotifyMode_data()
{
    QTest::addColumn<int>("notifyMode");
    QTest::addColumn<bool>("routeMessages");
    QTest::addColumn<bool>("routeReports");
    QTest::addColumn<QString>("expected");

    QTest::newRow("0: no indications") << 0 << false << true << "AT+CNMI=2,0,0,0,0";
    QTest::newRow("1: reports only") << 1 << false << true << "AT+CNMI=2,0,0,1,0";
    QTest::newRow("2: messages stored and reports") << 2 << false << true << "AT+CNMI=2,1,0,1,0";
    QTest::newRow("2: messages routed") << 2 << true << true << "AT+CNMI=2,2,0,1,0";
    QTest::newRow("2: reports stored") << 2 << false << false << "AT+CNMI=2,1,0,2,0";
    QTest::newRow("1: routing messages ignored") << 1 << true << false << "AT+CNMI=2,0,0,2,0";
}

void TestAtModemStartup::open_indicationsFollowNotifyMode()
{
    QFETCH(int, notifyMode);
    QFETCH(bool, routeMessages);
    QFETCH(bool, routeReports);
    QFETCH(QString, expected);

    FakeAtSession s;
    QVERIFY(s.start());
    ModemProfile profile;
    profile.routeMessages = routeMessages;
    profile.routeReports = routeReports;
    s.backend->setProfileOverride(profile);
    s.open(notifyMode);

    // Exactly one attempt: a form that the modem accepts must not be followed by another.
    QCOMPARE(s.fake.commandCount("AT\\+CNMI=.*"), 1);
    QVERIFY2(s.fake.commands().contains(expected), qPrintable(s.fake.commands().join(' ')));
}

void TestAtModemStartup::open_refusedIndicationFormFallsBack()
{
    // Some phones keep reports and refuse ds=1: the stored form is tried.
    FakeAtSession s;
    QVERIFY(s.start());
    // Refuses just this one form. The fallback, which differs in the fourth value, still gets the
    // fake's normal answer.
    s.fake.script("AT\\+CNMI=2,1,0,1,0", {"+CMS ERROR: 303"});
    s.open(2);
    QCOMPARE(s.backend->State(), 2);
    QVERIFY(s.fake.commands().contains("AT+CNMI=2,1,0,2,0"));
}

void TestAtModemStartup::open_serviceCentreOnlyWhenGiven()
{
    FakeAtSession s;
    QVERIFY(s.start());
    // An empty number means that the centre already set in the modem is left alone. This start
    // comes first because the count of 0 would not hold after the second one.
    s.open(2, QString());
    QCOMPARE(s.fake.commandCount("AT\\+CSCA=.*"), 0);
    s.backend->Close();

    s.open(2, "+393359609600");
    // The leading + gives type 145, as for any international number.
    QVERIFY(s.fake.commands().contains("AT+CSCA=\"+393359609600\",145"));
    QCOMPARE(s.fake.serviceCentre(), QString("+393359609600"));
}

void TestAtModemStartup::open_waitsWhileTheModemSearchesTheNetwork()
{
    FakeAtSession s;
    QVERIFY(s.start());
    // The first query answers "searching" and the script is then used up. The second gets the
    // fake's own answer, so a count of 2 shows that the driver asked again instead of giving up.
    s.fake.scriptOnce("AT\\+CREG\\?", {"+CREG: 0,2", "OK"});
    s.open();
    QCOMPARE(s.backend->State(), 2);
    QCOMPARE(s.fake.commandCount("AT\\+CREG\\?"), 2);
}

void TestAtModemStartup::open_refusedInitStringsDoNotStopTheStart()
{
    FakeAtSession s;
    QVERIFY(s.start());
    ModemProfile profile;
    // One command is scripted to succeed and the other is refused. Both must be sent once, and the
    // refusal must not end the start.
    profile.initCommands = {"AT^CURC=0", "AT+WIND=0"};
    s.fake.script("AT\\^CURC=0", {"OK"});
    s.backend->setProfileOverride(profile);
    s.open();
    QCOMPARE(s.backend->State(), 2);
    QCOMPARE(s.fake.commandCount("AT\\^CURC=0"), 1);
    QCOMPARE(s.fake.commandCount("AT\\+WIND=0"), 1); // answered ERROR by the fake
}

void TestAtModemStartup::open_silentModemTimesOutWithNoAnswer()
{
    FakeAtSession s;
    QVERIFY(s.start());
    // The fake takes the command but sends nothing back, so the driver can leave the wait only by
    // its own timeout.
    s.fake.script("AT", {"@silence"});
    QElapsedTimer timer;
    timer.start();
    try {
        s.open(2, QString(), 1);
        QFAIL("Open succeeded");
    } catch (const KestalError &e) {
        QCOMPARE(telvraxOffset(e.number()), int(TelvraxErrors::NoAnswer));
    }
    // Bounds the whole attempt, so retries cannot stretch a short timeout into a long wait.
    QVERIFY2(timer.elapsed() < 6000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(s.backend->State(), 0);
}

// One row gives a device path that does not exist, the other no path and a port number with no
// device behind it. Both must end in the same error.
void TestAtModemStartup::open_portProblems_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("textPart");

    QTest::newRow("device path missing") << "/dev/ttyUSB-vardeck-missing" << 101 << "port missing";
    QTest::newRow("port number outside the scheme") << "" << 9999 << "port missing";
}

void TestAtModemStartup::open_portProblems()
{
    QFETCH(QString, device);
    QFETCH(int, port);
    QFETCH(QString, textPart);

    AtModemBackend backend;
    backend.setDevicePath(device);
    QSignalSpy status(&backend, &ModemBackend::NewStatus);
    try {
        backend.Open(2, port, QString(), 2, 1, 0);
        QFAIL("Open succeeded");
    } catch (const KestalError &e) {
        QCOMPARE(telvraxOffset(e.number()), int(TelvraxErrors::PortNotFound));
        QVERIFY2(e.description().contains(textPart), qPrintable(e.description()));
        // The text must also name the port the caller asked for, COM101 or COM9999, even when a
        // device path was set.
        QVERIFY2(e.description().contains(QStringLiteral("COM%1").arg(port)), qPrintable(e.description()));
    }
    QCOMPARE(backend.State(), 0);
}

void TestAtModemStartup::open_portHeldByAnotherProgram()
{
    FakeAtSession s;
    QVERIFY(s.start());
    QSerialPort other;
    other.setPortName(s.fake.devicePath());
    // Stays open until the test ends, so the driver finds the port taken during its whole attempt.
    QVERIFY(other.open(QIODevice::ReadWrite));
    try {
        s.open();
        QFAIL("Open succeeded");
    } catch (const KestalError &e) {
        QCOMPARE(telvraxOffset(e.number()), int(TelvraxErrors::PortInUse));
    }
    QCOMPARE(s.backend->State(), 0);
}

void TestAtModemStartup::open_permissionDeniedNamesTheDialoutGroup()
{
    // Permission bits do not stop root, so the refusal could not be provoked.
    if (::geteuid() == 0)
        QSKIP("root opens any file");
    QTemporaryDir dir;
    const QString path = dir.filePath("ttyLocked");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // An empty set removes every permission. The file still exists, so the driver must report
    // denied access and not a missing port.
    QVERIFY(file.setPermissions(QFileDevice::Permissions()));

    AtModemBackend backend;
    backend.setDevicePath(path);
    try {
        backend.Open(2, 100, QString(), 2, 1, 0);
        QFAIL("Open succeeded");
    } catch (const KestalError &e) {
        QCOMPARE(telvraxOffset(e.number()), int(TelvraxErrors::PortAccessDenied));
        // The description has to tell the user which group gives access to serial ports.
        QVERIFY2(e.description().contains("dialout"), qPrintable(e.description()));
    }
}

void TestAtModemStartup::close_returnsToDisconnectedAndFreesThePort()
{
    FakeAtSession s;
    QVERIFY(s.start());
    s.open();
    // Created after open(), so it records the closing alone: a single change to 0.
    QSignalSpy status(s.backend.get(), &ModemBackend::NewStatus);
    s.backend->Close();
    QCOMPARE(states(status), QList<int>({0}));
    // After Close() an operation must throw and not use the old connection.
    QVERIFY_THROWS_EXCEPTION(KestalError, s.backend->SimCapacity());

    QSerialPort other;
    other.setPortName(s.fake.devicePath());
    // The result is stored first, so errorString() is read after the attempt.
    const bool opened = other.open(QIODevice::ReadWrite);
    QVERIFY2(opened, qPrintable(other.errorString()));
}

void TestAtModemStartup::log_recordsEveryLineWithDirection()
{
    QTemporaryDir temp;
    qputenv("XDG_STATE_HOME", QFile::encodeName(temp.path()));
    FakeAtSession s; // the log's path is taken when the backend is made
    QVERIFY(s.start());
    s.backend->setLogEnabled(true);
    s.open();
    s.backend->setLogEnabled(false);
    // Later sessions in this process must not log into the temporary directory, which is removed
    // when the test ends.
    qunsetenv("XDG_STATE_HOME");

    QFile log(temp.filePath("Vardeck/Telvrax.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromLatin1(log.readAll());
    // Commands are marked >> and answers <<, after a timestamp with milliseconds. The multiline
    // option lets ^ and $ match at line ends inside the text, so a complete log line is tested and
    // not the whole file.
    static const QRegularExpression sent(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} >> AT\\+CSQ$"),
        QRegularExpression::MultilineOption);
    static const QRegularExpression received(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} << \\+CSQ: 20,99$"),
        QRegularExpression::MultilineOption);
    QVERIFY2(sent.match(text).hasMatch(), qPrintable(text));
    QVERIFY(received.match(text).hasMatch());
}

QTEST_GUILESS_MAIN(TestAtModemStartup)
#include "tst_atmodem_startup.moc"
