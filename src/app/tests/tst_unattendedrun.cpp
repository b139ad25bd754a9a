// The unattended batch end to end: the real program, started headless with a
// list file on its command line, connects the simulator, sends, counts down
// and exits by itself. The runs start together (each counts down for ten
// seconds) and are checked one by one: exit status, the report lines on
// standard output, the journal, the log and the settings left behind.

#include "ProgramFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

const QString SourceBinDir = QStringLiteral(VARDECK_BIN_DIR);
constexpr int RunTimeout = 25000;

// One unattended run from a copy of the bin folder, with its own settings,
// a fast simulator and the list given (null: no list file at all).
struct Run
{
    QTemporaryDir dir;
    QProcess process;
    QString list;

    void start(const QString &listText)
    {
        const QString root = dir.path();
        QVERIFY(copyFolder(SourceBinDir, root + "/bin"));
        writeText(root + "/config/Vardeck/Telvrax.ini",
                  "[Simulator]\nConnectDelayMs=5\nSendDelayMs=5\nCommandDelayMs=5\nReportDelayMs=50\n"
                  "ReplyDelayMs=1500\n"); // the replies come during the countdown
        writeText(root + "/config/Vardeck/Vardeck.ini",
                  "[Settings]\nVersion=2.14.0\nModemType=-1\nCommPort=1\n"
                  "TxMode=3\nTxFilename=" +
                      root + "/sent.csv\nRxMode=3\nRxFilename=" + root + "/received.csv\nMessageTextMulti=keep me\n");
        list = root + "/my list.csv";
        if (!listText.isNull())
            writeText(list, listText);
        process.setProcessEnvironment(programEnvironment(root));
        process.setProcessChannelMode(QProcess::SeparateChannels);
        // One argument holding the quoted name, as a shell passes "\"my list.csv\"".
        process.start(root + "/bin/vardeck", {'"' + list + '"'});
    }

    // Standard output so far, kept across reads.
    QString rawOutput()
    {
        m_output += process.readAllStandardOutput();
        return QString::fromUtf8(m_output);
    }
    QStringList output()
    {
        QStringList lines;
        for (const QString &line : rawOutput().split('\n'))
            if (!line.isEmpty())
                lines << line.mid(10); // without the time stamp
        return lines;
    }
    QString logText() const { return readText(dir.path() + "/Log/Vardeck.log"); }
    QString journal() const { return readText(dir.path() + "/sent.csv"); }
    QString received() const { return readText(dir.path() + "/received.csv"); }
    QString settings() const { return readText(dir.path() + "/config/Vardeck/Vardeck.ini"); }
    QString dialogs() const { return readText(dir.path() + "/dialogs.log"); }

private:
    QByteArray m_output;
};

} // namespace

class TestUnattendedRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(QFileInfo(SourceBinDir + "/vardeck").isExecutable(), "build the vardeck target first");
    }
    void fourRunsSideBySide();
};

void TestUnattendedRun::fourRunsSideBySide()
{
    Run allSent;
    Run noText;
    Run failing;
    Run missing;
    allSent.start("# customers\n+39333100001;Anna;hello <Reference>\n\n+39333100003;Carla;three\n");
    noText.start("+39333100001;Anna;one\n+39333100002;Bruno\n");
    failing.start("+39333100001;Anna;one\n+000222;Bruno;two\n");
    missing.start(QString());
    const QList<Run *> runs{&allSent, &noText, &failing, &missing};
    for (Run *run : runs)
        QVERIFY(run->process.waitForStarted());
    for (Run *run : runs) {
        QVERIFY(run->process.waitForFinished(RunTimeout));
        QCOMPARE(run->process.exitStatus(), QProcess::NormalExit);
        QVERIFY(run->dialogs().isEmpty()); // every question answered in the report
    }

    // Every message sent: exit 0, each once, in the journal and the report.
    QCOMPARE(allSent.process.exitCode(), 0);
    QStringList out = allSent.output();
    QVERIFY2(out.contains("Message sending completed (2 messages OK)."), qPrintable(out.join('\n')));
    QCOMPARE(out.filter(QRegularExpression(
                            "^SMS\\(\\d+\\) sent to <Anna, \\+39333100001>: OK   \\(\"hello Anna\"\\)$"))
                 .size(),
             1);
    // The countdown, every step of it, then the shutdown line.
    QCOMPARE(out.filter("Application shutdown in").size(), 10);
    QCOMPARE(out.last(), QString("Application shutdown..."));
    QCOMPARE(allSent.journal().count("+39333100001"), 1);
    QCOMPARE(allSent.journal().count("+39333100003"), 1);
    // The replies, which come while the program counts down, are handled before it exits.
    QCOMPARE(allSent.received().count("\"R:hello Anna\""), 1);
    QCOMPARE(allSent.received().count("\"R:three\""), 1);
    QCOMPARE(out.filter("SMS received from <Anna, +39333100001>:   (\"R:hello Anna\")").size(), 1);
    QVERIFY2(allSent.settings().contains("ListFilename=" + allSent.list), qPrintable(allSent.settings()));

    // A line without a text: the stored default text is not used, nothing is
    // sent, exit 2; the stored text is still there afterwards.
    QCOMPARE(noText.process.exitCode(), 2);
    out = noText.output();
    QVERIFY2(out.contains("Missing data: ERROR=49901: Insert message text to be sent to recipients having no "
                          "message specified on file."),
             qPrintable(out.join('\n')));
    QVERIFY(noText.journal().isEmpty());
    QVERIFY2(noText.settings().contains("MessageTextMulti=keep me"), qPrintable(noText.settings()));

    // One number rejected every time: three passes over it, exit 1.
    QCOMPARE(failing.process.exitCode(), 1);
    out = failing.output();
    QCOMPARE(out.filter("Sending SMS to <Bruno, +000222>: ERROR=14042").size(), 3);
    QCOMPARE(out.filter("Retry sending 1 messages...").size(), 2);
    QCOMPARE(failing.journal().count("+39333100001"), 1);
    QCOMPARE(failing.journal().count("+000222"), 3);
    const QString log = failing.logText();
    QVERIFY(log.contains("Cmd = \"" + failing.list + '"'));
    QVERIFY(log.contains("Message sending completed (0 messages OK and 1 failed)."));
    QVERIFY(log.contains("Application shutdown..."));

    // No list at all: exit 2, and still the countdown and the exit.
    QCOMPARE(missing.process.exitCode(), 2);
    out = missing.output();
    QVERIFY(out.contains("Error reading file: ERROR=53: File not found: <" + missing.list + ">"));
    QCOMPARE(out.last(), QString("Application shutdown..."));
}

QTEST_GUILESS_MAIN(TestUnattendedRun)
#include "tst_unattendedrun.moc"
