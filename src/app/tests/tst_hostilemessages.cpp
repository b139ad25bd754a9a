// Messages written by an attacker, end to end: the real program, started
// headless with a list on its command line, drives the fake modem on a
// pseudo-terminal through the AT driver while remote control is on. A
// spoofed allowed sender hides modem commands behind carriage returns in a
// forwarding number, another message forges a report line and sends
// terminal escapes. Nothing of it may reach the modem as a command, and
// standard output, the log and the journals must show it for what it is.

#include "ProgramFiles.h"

#include "telvrax/SmsPdu.h"
#include "telvrax/tests/FakeModem.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

const QString SourceBinDir = QStringLiteral(VARDECK_BIN_DIR);
constexpr int RunTimeout = 30000;

const QString Boss = QStringLiteral("+41795550001");
const QString Attack =
    QStringLiteral("!fwd on +391234\rATD+449001234567;\rAT+CPWD=\"SC\",\"0000\",\"6666\"\x1b[2J");
const QString Forgery = QStringLiteral("hi\r12:00:00  SMS(99) sent to <+41795550001>: OK");

// Attack with its control characters as the report shows them.
const QString AttackShown =
    QStringLiteral("!fwd on +391234<CR>ATD+449001234567;<CR>AT+CPWD=\"SC\",\"0000\",\"6666\"<ESC>[2J");

int modeOf(const QString &path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

} // namespace

class TestHostileMessages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(QFileInfo(SourceBinDir + "/vardeck").isExecutable(), "build the vardeck target first");
    }
    void commandsHiddenInMessages_neverReachTheModem();
};

void TestHostileMessages::commandsHiddenInMessages_neverReachTheModem()
{
    FakeModem fake;
    QVERIFY2(fake.start(), qPrintable(fake.errorString()));

    QTemporaryDir dir;
    const QString root = dir.path();
    QVERIFY(copyFolder(SourceBinDir, root + "/bin"));
    QVERIFY(writeText(root + "/bin/Telvrax.ini", "[Ports]\nCOM50=" + fake.devicePath() + "\n"));
    QVERIFY(writeText(root + "/config/Vardeck/Vardeck.ini",
                      "[Settings]\nVersion=2.14.0\nModemType=0\nCommPort=50\nSmsCommands=-1\n"
                      "SmsCommandsOrig=+4179*\nTxMode=3\nTxFilename=" +
                          root + "/tx.csv\nRxMode=3\nRxFilename=" + root + "/rx.csv\n"));
    const QString list = root + "/list.csv";
    QVERIFY(writeText(list, "+41790000002;Carla;hello\n"));

    // The list's message takes a while, so that the attack arrives during it.
    fake.scriptOnce("^[0-9A-F]+$", {"@delay 500", "+CMGS: 7", "OK"});
    QProcess process;
    process.setProcessEnvironment(programEnvironment(root));
    process.start(root + "/bin/vardeck", {list});
    QVERIFY(process.waitForStarted());
    // The attack arrives while the list is being sent.
    QTRY_VERIFY_WITH_TIMEOUT(fake.commandCount("AT\\+CMGS=.*") > 0 || process.state() == QProcess::NotRunning,
                             RunTimeout);
    fake.deliverRouted(FakeModem::deliverPduUcs2(Boss, Attack));
    fake.deliverRouted(FakeModem::deliverPdu(Boss, Forgery), 50);
    QVERIFY(process.waitForFinished(RunTimeout));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);

    // The modem got the list's message and the error reply, and no command
    // out of a message.
    const QStringList commands = fake.commands();
    for (const QString &forbidden : {"ATD", "CPWD", "CCFC"})
        QVERIFY2(commands.filter(forbidden).isEmpty(), qPrintable(commands.join(" | ")));
    QStringList sent;
    for (const QString &hex : fake.submittedPdus())
        sent << SmsPdu::decode(hex.toLatin1()).text;
    const QString refused = "Invalid phone number <+391234<CR>ATD+449001234567;<CR>AT+CPWD=\"SC\",\"0000\","
                            "\"6666\"<ESC>[2J>";
    QCOMPARE(sent, (QStringList{"hello", "!R:fwd error\nError #1017: " + refused}));

    // Standard output: one line per report line, control characters by name.
    const QByteArray rawOutput = process.readAllStandardOutput();
    QVERIFY(!rawOutput.contains('\r') && !rawOutput.contains('\x1b'));
    const QStringList out = QString::fromUtf8(rawOutput).split('\n', Qt::SkipEmptyParts);
    static const QRegularExpression stamp(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d  "));
    for (const QString &line : out)
        QVERIFY2(stamp.match(line).hasMatch(), qPrintable(line));
    const auto has = [&out](const QString &text) { return !out.filter(text).isEmpty(); };
    QVERIFY2(has("  SMS received from <" + Boss + ">:   (\"" + AttackShown + "\")"),
             qPrintable(out.join('\n')));
    QVERIFY(has("  SMS command from <" + Boss + ">: (\"" + AttackShown + "\")"));
    QVERIFY(has("  SMS command failed: ERROR=1017: " + refused));
    QVERIFY(has("  SMS received from <" + Boss +
                ">:   (\"hi<CR>12:00:00  SMS(99) sent to <+41795550001>: OK\")"));
    QVERIFY(out.filter(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d  SMS\\(99\\)")).isEmpty());

    // The log: CR only in its line ends, no escape character.
    const QByteArray log = readText(root + "/Log/Vardeck.log").toUtf8();
    QVERIFY(!QByteArray(log).replace("\r\n", "").contains('\r'));
    QVERIFY(!log.contains('\x1b'));
    QVERIFY(log.contains(AttackShown.toUtf8()));

    // The received-messages journal: two records, the lone CRs as <CR>, the
    // rest as it came.
    const QStringList journal = readText(root + "/rx.csv").split("\r\n", Qt::SkipEmptyParts);
    QCOMPARE(journal.size(), 2);
    QVERIFY2(journal[0].endsWith(";\"!fwd on +391234<CR>ATD+449001234567;<CR>AT+CPWD=\"\"SC\"\",\"\"0000\"\","
                                 "\"\"6666\"\"\x1b[2J\""),
             qPrintable(journal[0]));
    QVERIFY2(journal[1].endsWith(";\"hi<CR>12:00:00  SMS(99) sent to <+41795550001>: OK\""),
             qPrintable(journal[1]));

    // The modem log is the user's alone.
    const QString modemLog = root + "/state/Vardeck/Telvrax.log";
    QVERIFY(QFileInfo::exists(modemLog));
    QCOMPARE(modeOf(modemLog), 0600);
    QCOMPARE(modeOf(root + "/state/Vardeck"), 0700);
}

QTEST_GUILESS_MAIN(TestHostileMessages)
#include "tst_hostilemessages.moc"
