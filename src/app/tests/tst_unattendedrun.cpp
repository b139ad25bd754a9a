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

#include <csignal>
#include <sys/resource.h>

namespace {

const QString SourceBinDir = QStringLiteral(VARDECK_BIN_DIR);
constexpr int RunTimeout = 25000;

struct RunOptions
{
    // The sent-messages journal (its fixed file); "" for root/sent.csv.
    QString journal;
    // Whole lines the journal holds before the run.
    QByteArray journalBefore;
    // A file-size limit of the program's process (0: none), as a full
    // disk: writes past it fail with EFBIG.
    qint64 fileSizeLimit = 0;
    // The list is named by its name alone, from the folder it is in,
    // and a list of the same name stands beside the program.
    bool relativeName = false;
    // From the end of a send to the simulator's "R:" reply.
    int replyDelayMs = 100;
};

// One unattended run from a copy of the bin folder, with its own settings,
// a fast simulator and the list given (null: no list file at all).
struct Run
{
    QTemporaryDir dir;
    QProcess process;
    QString list;
    QString journalFile;

    void start(const QString &listText, const RunOptions &options = {})
    {
        const QString root = dir.path();
        QVERIFY(copyFolder(SourceBinDir, root + "/bin"));
        writeText(root + "/config/Vardeck/Telvrax.ini",
                  "[Simulator]\nConnectDelayMs=5\nSendDelayMs=5\nCommandDelayMs=5\nReportDelayMs=50\n"
                  "ReplyDelayMs=" +
                      QString::number(options.replyDelayMs) + "\n");
        journalFile = options.journal.isEmpty() ? root + "/sent.csv" : options.journal;
        writeText(root + "/config/Vardeck/Vardeck.ini",
                  "[Settings]\nVersion=2.14.0\nModemType=-1\nCommPort=1\n"
                  "TxMode=3\nTxFilename=" +
                      journalFile + "\nRxMode=3\nRxFilename=" + root +
                      "/received.csv\nMessageTextMulti=keep me\n");
        if (!options.journalBefore.isEmpty()) {
            QFile file(journalFile);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(options.journalBefore) > 0);
        }
        list = root + (options.relativeName ? "/lists/my list.csv" : "/my list.csv");
        if (!listText.isNull())
            writeText(list, listText);
        process.setProcessEnvironment(programEnvironment(root));
        process.setProcessChannelMode(QProcess::SeparateChannels);
        if (options.fileSizeLimit > 0) {
            const rlim_t limit = rlim_t(options.fileSizeLimit);
            process.setChildProcessModifier([limit] {
                ::signal(SIGXFSZ, SIG_IGN);
                const rlimit bytes{limit, limit};
                ::setrlimit(RLIMIT_FSIZE, &bytes);
            });
        }
        if (options.relativeName) {
            writeText(root + "/bin/my list.csv", "+39333999999;Decoy;not this one\n");
            process.setWorkingDirectory(root + "/lists");
            process.start(root + "/bin/vardeck", {"\"my list.csv\""});
            return;
        }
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
    QString journal() const { return readText(journalFile); }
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
    void fullDisk_stopsTheListAfterTheMessageItFailed();
    void relativeListName_isTheStartFolders();
};

void TestUnattendedRun::fourRunsSideBySide()
{
    Run allSent;
    Run noText;
    Run failing;
    Run missing;
    // The replies come while the list is being sent: without a screen the
    // program does not count down, it closes a moment after the list is done.
    RunOptions replies;
    replies.replyDelayMs = 0;
    allSent.start("# customers\n+39333100001;Anna;hello <Reference>\n\n+39333100003;Carla;three\n", replies);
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
    // No screen, nobody to watch a countdown: the shutdown line follows the batch.
    QCOMPARE(out.filter("Application shutdown in").size(), 0);
    QCOMPARE(out.last(), QString("Application shutdown..."));
    QCOMPARE(allSent.journal().count("+39333100001"), 1);
    QCOMPARE(allSent.journal().count("+39333100003"), 1);
    // They are handled before it exits.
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
    QCOMPARE(out.filter("Retry sending 1 message...").size(), 2);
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

void TestUnattendedRun::fullDisk_stopsTheListAfterTheMessageItFailed()
{
    if (!QFile::exists("/dev/full"))
        QSKIP("needs /dev/full");
    const QString list = "+39333100001;Anna;one\n+39333100002;Bruno;two\n+39333100003;Carla;three\n"
                         "+39333100004;Dino;four\n";
    // A journal with no room at all, and one with room for two more lines.
    Run noRoom;
    noRoom.start(list, {"/dev/full", {}, 0, false});
    QByteArray before;
    while (before.size() < 60000)
        before += "2024/01/01 10:00:00;2024/01/01 10:00:00;\"MO\";0;7;\"+39333000000\";\"Old\";0;\"old\"\r\n";
    Run twoLines;
    twoLines.start(list, {{}, before, before.size() + 200, false});
    for (Run *run : {&noRoom, &twoLines}) {
        QVERIFY(run->process.waitForFinished(RunTimeout));
        QCOMPARE(run->process.exitStatus(), QProcess::NormalExit);
        // Some messages were not sent.
        QCOMPARE(run->process.exitCode(), 1);
        QVERIFY(run->dialogs().isEmpty());
    }

    // The message the journal refused went out and says so; the list
    // stopped right after it, with one line naming the file, the reason and
    // the counts; the modem was never restarted.
    const QList<std::tuple<Run *, QString, QString>> expected{
        {&noRoom, "Anna, +39333100001", "1 messages OK and 0 failed, 3 not sent"},
        {&twoLines, "Carla, +39333100003", "3 messages OK and 0 failed, 1 not sent"},
    };
    for (const auto &[run, recipient, counts] : expected) {
        const QStringList out = run->output();
        const QString stop = "Message sending stopped (" + counts + "): ERROR=61: Error writing file <" +
                             run->journalFile + ">: Disk full";
        const qsizetype at = out.indexOf(stop);
        QVERIFY2(at > 0, qPrintable(out.join('\n')));
        QVERIFY2(out.at(at - 1).contains(" sent to <" + recipient + ">: OK"), qPrintable(out.at(at - 1)));
        QCOMPARE(out.filter("Disk full").size(), 1);
        QVERIFY(out.filter("Sending SMS to").size() == out.filter(" sent to <").size());
        QCOMPARE(out.filter("Modem status: READY").size(), 1); // the start's only
        QVERIFY(out.filter("Modem status: Disconnected").isEmpty());
        QVERIFY(out.filter("Message sending completed").isEmpty());
        QCOMPARE(out.last(), QString("Application shutdown..."));
    }

    // The lines before are untouched, the two that fitted are whole, and
    // the part of the third that got in is gone.
    const QString journal = twoLines.journal();
    QVERIFY(journal.startsWith(QString::fromUtf8(before)));
    const QStringList added = journal.mid(before.size()).split("\r\n");
    QCOMPARE(added.size(), 3);
    QVERIFY2(added.at(0).contains("\"+39333100001\";\"Anna\";7;\"one\""), qPrintable(added.at(0)));
    QVERIFY2(added.at(1).contains("\"+39333100002\";\"Bruno\";7;\"two\""), qPrintable(added.at(1)));
    QCOMPARE(added.at(2), QString());
}

void TestUnattendedRun::relativeListName_isTheStartFolders()
{
    Run run;
    run.start("+39333100001;Anna;from the start folder\n", {{}, {}, 0, true});
    QVERIFY(run.process.waitForFinished(RunTimeout));
    QCOMPARE(run.process.exitCode(), 0);
    const QString journal = run.journal();
    QCOMPARE(journal.count("from the start folder"), 1);
    QVERIFY(!journal.contains("Decoy"));
    QVERIFY2(run.settings().contains("ListFilename=" + run.list), qPrintable(run.settings()));
    QVERIFY(run.logText().contains("Cmd = \"my list.csv\""));
}

QTEST_GUILESS_MAIN(TestUnattendedRun)
#include "tst_unattendedrun.moc"
