#include "ProgramFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>
#include <unistd.h>

namespace {

const QString SourceBinDir = QStringLiteral(VARDECK_BIN_DIR);
constexpr int RunTimeout = 20000;

} // namespace

// The real program from a copied bin folder: it connects to the simulator on
// its own, and the operating system's close request ends it cleanly.
class TestMainRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(QFileInfo(SourceBinDir + "/vardeck").isExecutable(), "build the vardeck target first");
    }
    void connectsThenEndsOnSigterm();
};

void TestMainRun::connectsThenEndsOnSigterm()
{
    QTemporaryDir dir;
    const QString root = dir.path();
    QVERIFY(copyFolder(SourceBinDir, root + "/bin"));
    // Beside the program: the component finds it there first.
    QVERIFY(writeText(root + "/bin/Telvrax.ini", "[Simulator]\nConnectDelayMs=0\nSendDelayMs=0\n"
                                                 "CommandDelayMs=0\nReportDelayMs=0\nReplyDelayMs=0\n"));
    const QString settingsFile = root + "/config/Vardeck/Vardeck.ini";
    QVERIFY(writeText(settingsFile, "[Settings]\nVersion=2.14.0\nModemType=-1\nCommPort=1\nLastRunOk=-1\n"
                                    "TxMode=3\nTxFilename=" +
                                        root + "/sent.csv\n"));

    QProcess process;
    process.setProcessEnvironment(programEnvironment(root));
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(root + "/bin/vardeck");
    QVERIFY(process.waitForStarted());

    const QString logFile = root + "/Log/Vardeck.log";
    QTRY_VERIFY_WITH_TIMEOUT(readText(logFile).contains("Modem status: READY (Telvrax") ||
                                 process.state() == QProcess::NotRunning,
                             RunTimeout);
    QCOMPARE(process.state(), QProcess::Running);
    QVERIFY(readText(logFile).contains("Message sending stored to file <" + root + "/sent.csv>"));
    QVERIFY(::kill(pid_t(process.processId()), SIGTERM) == 0);
    QVERIFY(process.waitForFinished(RunTimeout));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);

    const QString log = readText(logFile);
    QVERIFY2(log.endsWith("  GOODBYE!\r\n"), qPrintable(log.right(200)));
    QVERIFY2(!log.contains("ERROR"), qPrintable(log));
    QVERIFY(readText(root + "/dialogs.log").isEmpty()); // nobody was asked anything
    const QString settings = readText(settingsFile);
    QVERIFY2(settings.contains("LastRunOk=-1"), qPrintable(settings));
    QVERIFY(settings.contains("Version=2.14.0"));
}

QTEST_MAIN(TestMainRun)
#include "tst_mainrun.moc"
