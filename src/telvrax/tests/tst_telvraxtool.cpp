// The telvrax command as a script sees it: the built binary run with
// QProcess, its JSON lines on standard output, its errors on standard error
// and its exit code. Against the simulator, against the fake modem on a
// pseudo-terminal through --device, and against the fake SMSC for type 100.

#include "FakeModem.h"
#include "FakeSmsc.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A JSON object is expected when every key of the pattern has that value.
using Pattern = QVariantMap;

// Keys the pattern doesn't name are ignored, so {"state": 2} also fits an object with an event.
// The separate test for the key tells a missing one from a null value. Values are compared as
// variants, which lets an int in a pattern equal a number that JSON parsing stored in another
// numeric type.
bool matches(const QJsonObject &object, const Pattern &pattern)
{
    for (auto it = pattern.cbegin(); it != pattern.cend(); ++it) {
        if (!object.contains(it.key()) || object.value(it.key()).toVariant() != it.value())
            return false;
    }
    return true;
}

// One compact object per line, the form the tool itself prints, for reading in a failure message.
QString describe(const QList<QJsonObject> &objects)
{
    QStringList lines;
    for (const QJsonObject &object : objects)
        lines << QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
    return lines.join(u'\n');
}

struct Run
{
    // Stays -1 when the tool timed out or crashed. The tests expect 0, 1 or 2, so such a run can't
    // pass for a finished one.
    int exitCode = -1;
    // In the order printed, which verifyInOrder relies on. If a bad line was met, only the objects
    // before it are here.
    QList<QJsonObject> objects;
    QString stdErr;
    QString badLine; // a stdout line that is not one JSON object
};

} // namespace

// The tests share one configuration folder and one fake gateway, both prepared in initTestCase;
// each test starts its own process of the tool. A test that changes the gateway's login has to
// restore it for those that follow.
class tst_TelvraxTool : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void simulatorCommands_data();
    void simulatorCommands();
    void failures_data();
    void failures();
    void helpAndVersion_data();
    void helpAndVersion();
    void listenEndsCleanlyOnTerminate();
    void fakeModemThroughDevice_data();
    void fakeModemThroughDevice();
    void gatewayCommands_data();
    void gatewayCommands();
    void listenReconnectsToTheGateway();
    void lostModem_endsAtOnceWithTheReason_data();
    void lostModem_endsAtOnceWithTheReason();
    void listenReconnect_opensTheReturningModemAgain();

private:
    Run run(const QStringList &arguments, int timeoutMs = 10000);
    QProcessEnvironment environment() const;
    static void verifyInOrder(const Run &result, const QList<Pattern> &expected);

    QString m_tool;
    // Serves as both the configuration and the state folder, so Telvrax.ini and a log written with
    // --log end up in the same Vardeck subfolder.
    QTemporaryDir m_home;
    FakeSmsc m_gateway;
};

namespace {
// The login written to Telvrax.ini. The gateway tests also search standard error for it, so it
// should not be a string that could turn up there by chance.
const char *const GatewayPassword = "Zq7!pw";
}

// Runs once before the other tests; if a check in here fails, Qt Test runs none of them.
void tst_TelvraxTool::initTestCase()
{
    m_tool = QStringLiteral(VARDECK_BIN_DIR "/telvrax");
    QVERIFY2(QFile::exists(m_tool), qPrintable(m_tool + " not built"));
    // A fast simulator through the Telvrax.ini in the user's config folder,
    // the way an end-to-end run of the program sets it up.
    QVERIFY(m_home.isValid());
    QVERIFY(QDir().mkpath(m_home.filePath("Vardeck")));
    QFile ini(m_home.filePath("Vardeck/Telvrax.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    // The delays are in milliseconds and the tests' times build on them: a reply after 60 ms falls
    // well inside the 300 ms that "--seconds 0.3" keeps the tool listening.
    ini.write("[Simulator]\nConnectDelayMs=2\nSendDelayMs=2\nCommandDelayMs=2\nReportDelayMs=20\n"
              "ReplyDelayMs=60\n");
    // Type 100 reaches the fake SMSC of this test.
    QVERIFY2(m_gateway.start(), qPrintable(m_gateway.errorString()));
    m_gateway.setLogin(QStringLiteral("vardeck"), QString::fromLatin1(GatewayPassword));
    // Written only after the gateway has started, because the port is asked from the running
    // gateway. The file is flushed and closed when it goes out of scope at the end of this
    // function, before the first test starts the tool.
    ini.write(QStringLiteral("[Smpp]\nHost=127.0.0.1\nPort=%1\nSystemId=vardeck\nPassword=%2\n")
                  .arg(m_gateway.port())
                  .arg(QString::fromLatin1(GatewayPassword))
                  .toLatin1());
}

QProcessEnvironment tst_TelvraxTool::environment() const
{
    // Starts from the caller's environment, so that everything the tool needs to load and run is
    // kept, and replaces just the two folders.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.path());
    env.insert(QStringLiteral("XDG_STATE_HOME"), m_home.path()); // Telvrax.log of --log stays here
    return env;
}

// Runs the tool to its end and parses what it printed. For commands that finish by themselves;
// tests that must act while the tool is running drive a QProcess of their own.
Run tst_TelvraxTool::run(const QStringList &arguments, int timeoutMs)
{
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(m_tool, arguments);
    Run result;
    // Blocks without running this thread's event loop, so anything a fake has to do during the run
    // can't depend on that loop. A tool that could not be started comes through this branch as
    // well.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        // Waits for the killed process to be gone, since destroying a QProcess that is still
        // running prints a warning and blocks.
        process.waitForFinished();
        result.stdErr = QStringLiteral("(timed out)");
        return result;
    }
    // After a crash exitCode() means nothing, so the result is -1.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.stdErr = QString::fromUtf8(process.readAllStandardError());
    const QList<QByteArray> lines = process.readAllStandardOutput().split('\n');
    for (const QByteArray &line : lines) {
        // The newline that ends the last line leaves an empty piece after the split.
        if (line.isEmpty())
            continue;
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        // Valid JSON is not enough: an array or a bare value is a bad line too. Reading stops at
        // the first one, and verifyInOrder reports it before looking at any object.
        if (error.error != QJsonParseError::NoError || !document.isObject()) {
            result.badLine = QString::fromUtf8(line);
            break;
        }
        result.objects << document.object();
    }
    return result;
}

// Looks for the patterns as a subsequence: other objects may come before, between and after them,
// but the order must hold. With states 1, 2, 0 printed and 2, 0 expected, the first pattern skips
// index 0 and takes index 1, the second takes index 2. A failed check leaves only this function;
// the calling test is marked as failed but runs on.
void tst_TelvraxTool::verifyInOrder(const Run &result, const QList<Pattern> &expected)
{
    QVERIFY2(result.badLine.isEmpty(), qPrintable("not a JSON object: " + result.badLine));
    qsizetype at = 0;
    for (const Pattern &pattern : expected) {
        while (at < result.objects.size() && !matches(result.objects[at], pattern))
            ++at;
        QVERIFY2(at < result.objects.size(),
                 qPrintable(QStringLiteral("missing, or out of order: %1\nin:\n%2")
                                .arg(QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(pattern))
                                                           .toJson(QJsonDocument::Compact)))
                                .arg(describe(result.objects))));
        // Moves past the object just matched, so that one line can't satisfy two patterns. Two
        // equal patterns need two lines, which the reconnect test uses to demand a second "state
        // 2".
        ++at;
    }
}

void tst_TelvraxTool::simulatorCommands_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QList<Pattern>>("expected");

    // The states as they appear in the tool's output: 1 while connecting, 2 when ready, 0 after
    // closing. A row that ends with the closed pattern also demands that the tool closed the modem
    // after its result.
    const Pattern connecting{{"event", "NewStatus"}, {"state", 1}};
    const Pattern ready{{"event", "NewStatus"}, {"state", 2}};
    const Pattern closed{{"event", "NewStatus"}, {"state", 0}};

    QTest::newRow("identify names the modem and counts the SIM")
        << QStringList{"--type", "-1", "identify"}
        << QList<Pattern>{connecting,
                          ready,
                          {{"result", "identify"},
                           {"manufacturer", "Telvrax"},
                           {"model", "GSM Simulator"},
                           {"imei", "490154203237518"},
                           {"simMessageCount", 3},
                           {"simCapacity", 20}},
                          closed};
    // The dBm value follows from the quality by the usual GSM scale, -113 + 2 * quality: for 18
    // that is -113 + 36 = -77.
    QTest::newRow("network: the simulator's signal, operator and home registration")
        << QStringList{"--type", "-1", "network"}
        << QList<Pattern>{ready,
                          {{"result", "network"},
                           {"radio", true},
                           {"signalQuality", 18},
                           {"signalBars", 3},
                           {"signalDbm", -77},
                           {"operator", "Test PLMN 1-1"},
                           {"registration", 1}},
                          closed};
    // The order matters here: result, report, reply, closing. The quotes and the tab in the text
    // test the escaping, since a raw tab inside a string would make the line invalid JSON.
    QTest::newRow("send with report waits for the report; --seconds shows the reply")
        << QStringList{"--type",          "-1",       "send",      "+391234567",
                       "say \"hi\"\tnow", "--report", "--seconds", "0.3"}
        << QList<Pattern>{ready,
                          {{"result", "send"}, {"reference", 0}, {"destination", "+391234567"}},
                          {{"event", "StatusReport"},
                           {"reference", 0},
                           {"recipient", "+391234567"},
                           {"deliveryStatus", 0}},
                          {{"event", "MessageReceived"},
                           {"originator", "+391234567"},
                           {"encoding", 7},
                           {"body", "R:say \"hi\"\tnow"},
                           {"udh", ""}},
                          closed};
    QTest::newRow("flash send") << QStringList{"--type",     "-1",           "send",
                                               "+391234567", "flash \u20ac", "--flash"}
                                << QList<Pattern>{{{"result", "send"}, {"reference", 0}}, closed};
    // Each pattern uses up one line, so the three IncomingSms patterns stand for three different
    // messages, in agreement with the count of 3. The line break in a body must arrive escaped, or
    // the output would split in the middle of an object.
    QTest::newRow("read-sim with delete keeps line breaks and the euro sign")
        << QStringList{"--type", "-1", "read-sim", "--delete"}
        << QList<Pattern>{{{"result", "IncomingSms"},
                           {"originator", "+391234567"},
                           {"timestamp", "2026-12-17T09:15:00"}},
                          {{"result", "IncomingSms"}, {"body", "Meeting moved to 10:30\nSee you there"}},
                          {{"result", "IncomingSms"}, {"body", "Price: 5 \u20ac [confirmed]"}},
                          {{"result", "read-sim"}, {"count", 3}, {"deleted", true}}};
    QTest::newRow("phonebook") << QStringList{"--type", "-1", "phonebook"}
                               << QList<Pattern>{{{"result", "SimPhonebookEntry"},
                                                  {"name", "Mario Rossi"},
                                                  {"number", "+393331234567"}},
                                                 {{"result", "SimPhonebookEntry"}, {"name", "Office"}},
                                                 {{"result", "SimPhonebookEntry"}, {"name", "Help desk"}},
                                                 {{"result", "phonebook"}, {"count", 3}}};
    // The number comes back in international form: 3331234567 gains the prefix +39.
    QTest::newRow("forward set with a national number")
        << QStringList{"--type", "-1", "forward", "set", "3331234567"}
        << QList<Pattern>{{{"result", "forward"}, {"action", "set"}, {"number", "+393331234567"}}};
    QTest::newRow("forward query") << QStringList{"--type", "-1", "forward", "query"}
                                   << QList<Pattern>{
                                          {{"result", "forward"}, {"action", "query"}, {"number", ""}}};
    // The value of --type begins with a dash and still has to be read as its value, here even
    // behind the command's own words.
    QTest::newRow("options may come after the command")
        << QStringList{"forward", "erase", "--type", "-1", "--log"}
        << QList<Pattern>{{{"result", "forward"}, {"action", "erase"}, {"number", ""}}};
}

void tst_TelvraxTool::simulatorCommands()
{
    QFETCH(QStringList, arguments);
    QFETCH(QList<Pattern>, expected);

    const Run result = run(arguments);
    QVERIFY2(result.exitCode == 0, qPrintable(result.stdErr));
    // Success must be silent on standard error; a warning there fails the row even with exit code
    // 0.
    QCOMPARE(result.stdErr, QString());
    verifyInOrder(result, expected);
}

// Exit code 1 stands for a failure reported by the modem, its port or its device, and 2 for a
// command line refused before anything is opened. Only the start of the error text is compared, so
// the wording after it may change.
void tst_TelvraxTool::failures_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("stdErrStart");

    // The simulator takes the failure from its input: port 12104 yields error 12104, port 12006
    // yields error 12006, and certain destinations are refused or fail while sending.
    QTest::newRow("port held by another program")
        << QStringList{"--type", "-1", "--port", "12104", "identify"} << 1 << "error 12104: ";
    QTest::newRow("destination refused")
        << QStringList{"--type", "-1", "send", "+000123", "x"} << 1 << "error 14042: ";
    QTest::newRow("modem failure while sending")
        << QStringList{"--type", "-1", "send", "+999123", "x"} << 1 << "error 12002: ";
    // failures() recognises this row by its name to check the identity line as well, so the two
    // texts have to change together.
    QTest::newRow("SIM counters unreadable: identity still printed")
        << QStringList{"--type", "-1", "--port", "12006", "identify"} << 1 << "error 12006: ";
    QTest::newRow("unknown command") << QStringList{"--type", "-1", "dial"} << 2
                                     << "telvrax: unknown command";
    QTest::newRow("modem type missing") << QStringList{"identify"} << 2 << "telvrax: --type is required";
    QTest::newRow("port missing for a real modem")
        << QStringList{"--type", "2", "identify"} << 2 << "telvrax: --port or --device";
    QTest::newRow("send without text")
        << QStringList{"--type", "-1", "send", "+391"} << 2 << "telvrax: wrong arguments";
    QTest::newRow("forward set without number")
        << QStringList{"--type", "-1", "forward", "set"} << 2 << "telvrax: wrong arguments";
    // A value that would end or escape a modem command: refused before anything is opened.
    QTest::newRow("number with a CR and a second command")
        << QStringList{"--type", "-1", "send", "+391234\rATD+449001234567;", "x"} << 2
        << "telvrax: NUMBER \"+391234<CR>ATD+449001234567;\" is not a phone number";
    QTest::newRow("forwarding number with a quote")
        << QStringList{"--type", "-1", "forward", "set", "+391234\";AT+CPWD"} << 2 << "telvrax: NUMBER";
    QTest::newRow("forwarding number with blanks")
        << QStringList{"--type", "-1", "forward", "set", "+39 333 1234"} << 2 << "telvrax: NUMBER";
    QTest::newRow("service centre with LF")
        << QStringList{"--type", "-1", "--smsc", "+39\nAT+CPWD", "identify"} << 2 << "telvrax: --smsc";
    // The literal is split after \x1a because a hex escape takes in every hex digit that follows:
    // joined, the "A" of "AT" would become part of the character's code.
    QTest::newRow("text with Ctrl-Z") << QStringList{"--type", "-1", "send", "+391234",
                                                     "hi\x1a"
                                                     "AT+CPWD"}
                                      << 2 << "telvrax: TEXT holds Ctrl-Z or ESC";
    QTest::newRow("seconds not a number")
        << QStringList{"--type", "-1", "listen", "--seconds", "soon"} << 2 << "telvrax: --seconds";
    // The expected text stops in the middle of the number, so any error code that begins with 121
    // is accepted.
    QTest::newRow("no such device") << QStringList{"--type", "0", "--device", "/nonexistent/ttyX", "identify"}
                                    << 1 << "error 121";
    // A listed type gets as far as its device; any other is refused before anything is opened.
    QTest::newRow("listed type: Nokia Series 40 (6th)")
        << QStringList{"--type", "46", "--device", "/nonexistent/ttyX", "identify"} << 1 << "error 121";
    QTest::newRow("listed type: Huawei")
        << QStringList{"--type", "15", "--device", "/nonexistent/ttyX", "identify"} << 1 << "error 121";
    QTest::newRow("unknown type") << QStringList{"--type", "99", "--device", "/nonexistent/ttyX", "identify"}
                                  << 2 << "telvrax: --type 99 is not a known modem type";
    // Type 6 lies between known types such as 2 and 15, so a test of the range alone would let it
    // through.
    QTest::newRow("unknown type between listed ones")
        << QStringList{"--type", "6", "--port", "1", "identify"} << 2 << "telvrax: --type 6 is not a known";
    QTest::newRow("unknown type below the simulator")
        << QStringList{"--type", "-2", "send", "+391234", "x"} << 2 << "telvrax: --type -2 is not a known";
    // Two things are wrong here, and the type has to be reported first. With a known type, as in
    // the row with type 2, the same missing port is what gets named.
    QTest::newRow("unknown type without a port: the type is named")
        << QStringList{"--type", "99", "identify"} << 2 << "telvrax: --type 99 is not a known";
}

void tst_TelvraxTool::failures()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, stdErrStart);

    const Run result = run(arguments);
    QCOMPARE(result.exitCode, exitCode);
    QVERIFY2(result.stdErr.startsWith(stdErrStart), qPrintable(result.stdErr));
    QVERIFY2(result.badLine.isEmpty(), qPrintable(result.badLine));
    // Not even a line for the connecting state may appear, since that would mean an attempt to
    // open had begun.
    if (exitCode == 2)
        QVERIFY(result.objects.isEmpty()); // nothing was opened
    // Exit code 1 alone would also fit a tool that gave up before printing anything; the identity
    // must come out before the counters fail.
    if (QTest::currentDataTag() == QByteArrayLiteral("SIM counters unreadable: identity still printed"))
        verifyInOrder(result, {{{"result", "identify"}, {"manufacturer", "Telvrax"}}});
}

void tst_TelvraxTool::helpAndVersion_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("outputStart");

    QTest::newRow("--help") << QStringList{"--help"} << "usage: telvrax ports\n";
    QTest::newRow("-h") << QStringList{"-h"} << "usage: telvrax ports\n";
    QTest::newRow("--help wins over a command")
        << QStringList{"--type", "-1", "identify", "--help"} << "usage: telvrax ports\n";
    // The version is joined to its neighbours as a string literal at compile time, so the macro
    // has to expand to a quoted string.
    QTest::newRow("--version") << QStringList{"--version"} << "telvrax " VARDECK_VERSION "\n";
    QTest::newRow("--version with a modem type and --log")
        << QStringList{"--type", "-1", "--log", "--version"} << "telvrax " VARDECK_VERSION "\n";
}

void tst_TelvraxTool::helpAndVersion()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, outputStart);

    // A fresh state folder for each row: the shared one already holds the Vardeck subfolder, so it
    // could never show that the tool wrote nothing.
    QTemporaryDir state;
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("XDG_STATE_HOME"), state.path());
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(m_tool, arguments);
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    QVERIFY2(output.startsWith(outputStart), qPrintable(output));
    QCOMPARE(QString::fromUtf8(process.readAllStandardError()), QString());
    // Tells the rows apart by their expected text: the version begins with "telvrax ", the help
    // with "usage: ". The version must be the entire output, while the help is checked at its
    // start and for one more line.
    if (outputStart.startsWith("telvrax "))
        QCOMPARE(output, outputStart); // one line, for a script to read
    else
        QVERIFY(output.contains("       telvrax --help | --version\n"));
    // No modem was opened: no event line, no modem log.
    QVERIFY(!output.contains("{\"event\""));
    QVERIFY(QDir(state.path()).isEmpty());
}

void tst_TelvraxTool::listenEndsCleanlyOnTerminate()
{
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(m_tool, {"--type", "-1", "listen"});
    QVERIFY(process.waitForStarted());
    QByteArray out;
    // Reading empties the process's buffer, so every poll appends to the text collected so far.
    // The search then also finds a line that arrived in two pieces.
    QTRY_VERIFY_WITH_TIMEOUT((out += process.readAllStandardOutput()).contains("\"state\":2"), 5000);
    // Sends SIGTERM on Unix. The tool has to catch it and leave by itself: a process ended by the
    // signal would count as a crash in the check of the exit status.
    process.terminate();
    QVERIFY(process.waitForFinished(5000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    // Takes what was printed between the last poll and the exit, which is where the closing line
    // is.
    out += process.readAllStandardOutput();
    // The modem was closed, not abandoned.
    QVERIFY2(out.trimmed().endsWith("{\"event\":\"NewStatus\",\"state\":0}"), out.constData());
}

// Rows hold only the command and its own options; the test puts the type, the device and the
// timeout in front.
void tst_TelvraxTool::fakeModemThroughDevice_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QList<Pattern>>("expected");

    QTest::newRow("identify") << QStringList{"identify"}
                              << QList<Pattern>{{{"result", "identify"},
                                                 {"profile", "Telvrax.ini profile"},
                                                 {"manufacturer", "FAKECOM"},
                                                 {"imei", "356938035643809"}}};
    // The row's --type comes after the "--type 0" that the test puts in front, and the later one
    // has to win for the profile to be Huawei's.
    QTest::newRow("identify names the profile of the modem type")
        << QStringList{"identify", "--type", "15"}
        << QList<Pattern>{{{"result", "identify"}, {"profile", "Huawei"}, {"manufacturer", "FAKECOM"}}};
    // The count covers decoded messages only: two are stored, one is readable, so it is 1. The
    // error line for the other is expected after the result.
    QTest::newRow("read-sim: an undecodable message is an error line with its index, and is kept")
        << QStringList{"read-sim", "--delete"}
        << QList<Pattern>{{{"result", "IncomingSms"}, {"body", "fine"}},
                          {{"result", "read-sim"}, {"count", 1}, {"deleted", true}},
                          {{"event", "ModemError"}, {"error", 14010}, {"index", 1}}};
    QTest::newRow("send") << QStringList{"send", "+391234567", "hello"}
                          << QList<Pattern>{{{"result", "send"}, {"reference", 12}}};
    QTest::newRow("listen shows a message arriving")
        << QStringList{"listen", "--seconds", "2"}
        << QList<Pattern>{{{"event", "MessageReceived"}, {"originator", "+391112223"}, {"body", "ping"}}};
}

void tst_TelvraxTool::fakeModemThroughDevice()
{
    QFETCH(QStringList, arguments);
    QFETCH(QList<Pattern>, expected);

    FakeModem fake;
    if (!fake.start())
        QSKIP("fake modem not available");
    fake.setIdentity("FAKECOM", "FM-1", "1.0", "356938035643809");
    fake.setNextReference(12);
    // Arranged before the tool is started, because run() returns only when the tool has ended. The
    // delay lets the message arrive during the two seconds of listening.
    if (QTest::currentDataTag() == QByteArrayLiteral("listen shows a message arriving"))
        fake.deliverStored(FakeModem::deliverPdu("+391112223", "ping"), 1000);
    if (arguments.first() == "read-sim") {
        fake.addSimMessage("0004", 1); // cut short after its first octet
        // Placed behind the damaged message on purpose of the row: reading has to go on past an
        // entry that can't be decoded.
        fake.addSimMessage(FakeModem::deliverPdu("+391112223", "fine"), 1);
    }

    const Run result =
        run(QStringList{"--type", "0", "--device", fake.devicePath(), "--timeout", "5"} + arguments);
    QVERIFY2(result.exitCode == 0, qPrintable(result.stdErr));
    verifyInOrder(result, expected);
    // Of the two messages the readable one was deleted and the damaged one kept, so that its
    // content is not lost.
    if (arguments.first() == "read-sim")
        QCOMPARE(fake.simMessages().size(), 1);
}

// Three ways in which the tool sits waiting. Each would last up to 60 seconds if the loss of the
// modem did not end it.
void tst_TelvraxTool::lostModem_endsAtOnceWithTheReason_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("listen") << QStringList{"listen", "--seconds", "60"};
    QTest::newRow("listening after a command") << QStringList{"identify", "--seconds", "60"};
    QTest::newRow("waiting for a delivery report") << QStringList{"send", "+391234567", "hi", "--report"};
}

void tst_TelvraxTool::lostModem_endsAtOnceWithTheReason()
{
    QFETCH(QStringList, arguments);
    FakeModem fake;
    if (!fake.start())
        QSKIP("fake modem not available");
    // Without this a report could arrive and end the third row normally, before the modem is lost.
    fake.setReportDelivery(FakeModem::ReportDelivery::None);
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(m_tool,
                  QStringList{"--type", "0", "--device", fake.devicePath(), "--timeout", "60"} + arguments);
    QVERIFY(process.waitForStarted());
    QByteArray out;
    QTRY_VERIFY_WITH_TIMEOUT((out += process.readAllStandardOutput()).contains("\"state\":2"), 10000);
    // The ready state is printed before the command runs. The pause gives the tool time to finish
    // the command and reach the wait that the row is about.
    QTest::qWait(200);
    QElapsedTimer clock;
    // Started just before the hang-up, so that only the reaction is measured. Under 5 seconds
    // can't be confused with either of the 60 second limits.
    clock.start();
    fake.hangUp();
    QVERIFY(process.waitForFinished(10000));
    QVERIFY2(clock.elapsed() < 5000, "waited for --seconds or --timeout");
    QCOMPARE(process.exitCode(), 1);
    const QString err = QString::fromUtf8(process.readAllStandardError());
    // The message names the loss and gives the cause in brackets; only one word of the cause is
    // checked.
    QVERIFY2(err.startsWith("error 12105: The connection to the modem was lost. (") &&
                 err.contains("disappeared"),
             qPrintable(err));
    out += process.readAllStandardOutput();
    // The comma belongs to the check: the error object carries more than the number. The same loss
    // is thus reported both on standard error and as an event line.
    QVERIFY2(out.contains("{\"event\":\"ModemError\",\"error\":12105,"), out.constData());
}

void tst_TelvraxTool::listenReconnect_opensTheReturningModemAgain()
{
    QTemporaryDir dir;
    // The tool is given this link instead of the device's own path. A second fake can then take
    // over the same name, as a modem plugged in again does under a stable name.
    const QString name = dir.filePath("usb-FAKECOM-if00");
    // On the heap so that it can be destroyed halfway through the test, before the second fake
    // claims the link.
    auto first = std::make_unique<FakeModem>();
    if (!first->start())
        QSKIP("fake modem not available");
    QVERIFY(first->setLinks({name}));
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(m_tool, {"--type", "0", "--device", name, "--timeout", "5", "listen", "--reconnect",
                           "--seconds", "30"});
    QVERIFY(process.waitForStarted());
    QByteArray out;
    QTRY_VERIFY_WITH_TIMEOUT((out += process.readAllStandardOutput()).contains("\"state\":2"), 10000);

    first->hangUp();
    QTRY_VERIFY_WITH_TIMEOUT((out += process.readAllStandardOutput()).contains("\"state\":0"), 10000);
    first.reset();
    QTest::qWait(400); // unplugged for a moment, as a real device is
    FakeModem second;
    QVERIFY(second.start());
    QVERIFY(second.setLinks({name}));
    // The collected text still holds the first "state 2", so the return shows as a count of 2; a
    // plain search would succeed at once.
    QTRY_VERIFY_WITH_TIMEOUT((out += process.readAllStandardOutput()).count("\"state\":2") == 2, 15000);
    // Sent only after the second ready state, which makes it proof that the reopened modem is
    // really being listened to.
    second.deliverStored(FakeModem::deliverPdu("+391112223", "back"));
    QTRY_VERIFY_WITH_TIMEOUT((out += process.readAllStandardOutput()).contains("\"body\":\"back\""), 10000);
    process.terminate();
    QVERIFY(process.waitForFinished(5000));
    QCOMPARE(process.exitCode(), 0);
    out += process.readAllStandardOutput();

    // Built by hand from the collected output, since run() can't be used for a process that is
    // steered while it runs.
    Run result;
    for (const QByteArray &line : out.split('\n')) {
        if (!line.isEmpty())
            result.objects << QJsonDocument::fromJson(line).object();
    }
    // The whole cycle in order: ready, lost, closed, returned, ready, message, closed. The last
    // closing comes from the terminate above.
    verifyInOrder(result, {{{"event", "NewStatus"}, {"state", 2}},
                           {{"event", "ModemError"}, {"error", 12105}},
                           {{"event", "NewStatus"}, {"state", 0}},
                           {{"event", "DeviceReturned"}, {"device", name}},
                           {{"event", "NewStatus"}, {"state", 2}},
                           {{"event", "MessageReceived"}, {"body", "back"}},
                           {{"event", "NewStatus"}, {"state", 0}}});
    // With --reconnect a lost modem is an event and not a failure: nothing on standard error, and
    // exit code 0.
    QCOMPARE(QString::fromUtf8(process.readAllStandardError()), QString());
}

void tst_TelvraxTool::gatewayCommands_data()
{
    QTest::addColumn<QStringList>("arguments");
    // The password the gateway accepts. The tool sends the one from Telvrax.ini in every row, so a
    // different value here makes the login fail.
    QTest::addColumn<QString>("gatewayPassword");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("stdErrStart");
    QTest::addColumn<QList<Pattern>>("expected");

    const Pattern ready{{"event", "NewStatus"}, {"state", 2}};
    const Pattern closed{{"event", "NewStatus"}, {"state", 0}};
    const QString password = QString::fromLatin1(GatewayPassword);
    QTest::newRow("identify names the gateway and the bind mode")
        << QStringList{"--type", "100", "identify"} << password << 0 << QString()
        << QList<Pattern>{ready,
                          {{"result", "identify"},
                           {"manufacturer", "FakeSMSC"},
                           {"model", "SMPP 3.4 transceiver"},
                           {"systemId", "FakeSMSC"},
                           {"bindMode", "transceiver"}},
                          closed};
    QTest::newRow("send with a receipt")
        << QStringList{"--type", "100", "send", "+391234567", "hello gateway", "--report", "--timeout", "5"}
        << password << 0 << QString()
        << QList<Pattern>{{{"result", "send"}, {"reference", 0}, {"destination", "+391234567"}},
                          {{"event", "StatusReport"},
                           {"reference", 0},
                           {"recipient", "+391234567"},
                           {"deliveryStatus", 0}},
                          closed};
    // The gateway is reached and closed again; it is the command that fails, because this type has
    // no SIM.
    QTest::newRow("no SIM to read") << QStringList{"--type", "100", "read-sim"} << password << 1
                                    << "error 12108: " << QList<Pattern>{closed};
    // The connecting line is the only one asked for, since a refused login never gets to the ready
    // state.
    QTest::newRow("login refused") << QStringList{"--type", "100", "identify"} << "other" << 1
                                   << "error 15003: "
                                   << QList<Pattern>{{{"event", "NewStatus"}, {"state", 1}}};
}

void tst_TelvraxTool::gatewayCommands()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, gatewayPassword);
    QFETCH(int, exitCode);
    QFETCH(QString, stdErrStart);
    QFETCH(QList<Pattern>, expected);

    m_gateway.setLogin(QStringLiteral("vardeck"), gatewayPassword);
    const Run result = run(arguments);
    // Restored straight after the run and before any check: a failing check returns from the test,
    // and the tests after it would then meet a gateway with the wrong password.
    m_gateway.setLogin(QStringLiteral("vardeck"), QString::fromLatin1(GatewayPassword));
    QVERIFY2(result.exitCode == exitCode, qPrintable(result.stdErr));
    QVERIFY2(result.stdErr.startsWith(stdErrStart), qPrintable(result.stdErr));
    // Holds for every row, the refused login above all, where an error text might be tempted to
    // quote what was sent.
    QVERIFY(!result.stdErr.contains(QLatin1String(GatewayPassword)));
    verifyInOrder(result, expected);
}

// Type 100 comes back by itself: unlike the test with a device, no --reconnect is given.
void tst_TelvraxTool::listenReconnectsToTheGateway()
{
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(m_tool, {"--type", "100", "listen", "--seconds", "30", "--timeout", "5"});
    QVERIFY(process.waitForStarted());
    QByteArray out;
    QTRY_VERIFY_WITH_TIMEOUT((out += process.readAllStandardOutput()).contains("\"state\":2"), 5000);
    // Taken before the drop, so that a later higher count can only come from a new connection.
    const int connections = m_gateway.connections();
    m_gateway.dropConnections();
    // Says so, waits its pause, and is back.
    QTRY_VERIFY_WITH_TIMEOUT((out += process.readAllStandardOutput()).contains("\"event\":\"Reconnecting\""),
                             5000);
    // The tool announces a pause of 5 seconds, so the limit of 10 leaves room for the pause and
    // the new login.
    QTRY_VERIFY_WITH_TIMEOUT(m_gateway.connections() > connections, 10000);
    QTRY_VERIFY_WITH_TIMEOUT((out += process.readAllStandardOutput()).count("\"state\":2") == 2, 5000);
    process.terminate();
    QVERIFY(process.waitForFinished(5000));
    QCOMPARE(process.exitCode(), 0);
    out += process.readAllStandardOutput();
    const QList<QByteArray> lines = out.trimmed().split('\n');
    QStringList events;
    for (const QByteArray &line : lines)
        events << QString::fromUtf8(line);
    // The loss says why, as a modem's does; its wording is the socket's.
    QVERIFY2(events.size() > 2 && events.at(2).startsWith(R"({"event":"ModemError","error":12105,)"),
             qPrintable(events.join('\n')));
    // Removed because the rest of that line varies; everything else can then be compared exactly.
    events.removeAt(2);
    // Stricter than verifyInOrder: an extra line, a missing one or a different order of keys
    // fails. The last closing is the answer to the terminate.
    QCOMPARE(events,
             (QStringList{R"({"event":"NewStatus","state":1})", R"({"event":"NewStatus","state":2})",
                          R"({"event":"NewStatus","state":0})", R"({"event":"Reconnecting","inSeconds":5})",
                          R"({"event":"NewStatus","state":1})", R"({"event":"NewStatus","state":2})",
                          R"({"event":"NewStatus","state":0})"}));
}

QTEST_GUILESS_MAIN(tst_TelvraxTool)
#include "tst_telvraxtool.moc"
