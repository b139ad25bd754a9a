/*
 * Runs the built program as a process of its own, from a copy of its bin folder under a temporary
 * root, so that its settings, log and journals all land there. A test writes the ini files, starts
 * the program and polls its log or output for a known text; then it sends SIGTERM and checks the
 * exit status and the files left behind. The polls also stop when the process dies, so each is
 * followed by a check that it is still running. The refused second copy is the exception: it has
 * to end without a signal.
 */
#include "ProgramFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The macro must expand to a string literal, set by the build, that names the folder holding the
// built program.
const QString SourceBinDir = QStringLiteral(VARDECK_BIN_DIR);
// In milliseconds, so twenty seconds. It is the upper limit of a single wait, not a delay: the
// polls go on as soon as their condition holds.
constexpr int RunTimeout = 20000;

} // namespace

// The real program from a copied bin folder: it connects to the simulator on
// its own, and the operating system's close request ends it cleanly; settings
// it cannot take as stored are reported once and not lost.
class TestMainRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Qt Test skips all the test functions when initTestCase fails, so a program that was not
        // built gives this one message instead of a timeout in every row.
        QVERIFY2(QFileInfo(SourceBinDir + "/vardeck").isExecutable(), "build the vardeck target first");
    }
    void connectsThenEndsOnSigterm();
    void settingsNotTakenAsStored_reportedOnceAndKept_data();
    void settingsNotTakenAsStored_reportedOnceAndKept();
    void sigtermEndsEveryState_data();
    void sigtermEndsEveryState();
    void secondProgramOnTheSameFolders_refused();
};

void TestMainRun::connectsThenEndsOnSigterm()
{
    QTemporaryDir dir;
    const QString root = dir.path();
    // The copy must come before the ini file below, which is written into it. The program puts its
    // Log folder beside bin, so running it in place would write into the build tree.
    QVERIFY(copyFolder(SourceBinDir, root + "/bin"));
    // Beside the program: the component finds it there first.
    QVERIFY(writeText(root + "/bin/Telvrax.ini", "[Simulator]\nConnectDelayMs=0\nSendDelayMs=0\n"
                                                 "CommandDelayMs=0\nReportDelayMs=0\nReplyDelayMs=0\n"));
    const QString settingsFile = root + "/config/Vardeck/Vardeck.ini";
    // TxMode=3 with a file name makes the program journal to that file, which the log line checked
    // further down confirms. ModemType=-1 selects the simulator.
    QVERIFY(writeText(settingsFile, "[Settings]\nVersion=2.14.0\nModemType=-1\nCommPort=1\nLastRunOk=-1\n"
                                    "TxMode=3\nTxFilename=" +
                                        root + "/sent.csv\n"));

    QProcess process;
    process.setProcessEnvironment(programEnvironment(root));
    // The program's standard error appears in the test's own output, where it helps to explain a
    // failed start.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(root + "/bin/vardeck");
    QVERIFY(process.waitForStarted());

    const QString logFile = root + "/Log/Vardeck.log";
    // The second condition ends the wait at once if the program dies; otherwise a crash at the
    // start would cost the full timeout.
    QTRY_VERIFY_WITH_TIMEOUT(readText(logFile).contains("Modem status: READY (Telvrax") ||
                                 process.state() == QProcess::NotRunning,
                             RunTimeout);
    // Also guards the kill below: for a process that has ended, processId() is 0, and kill with 0
    // would signal the test's own process group.
    QCOMPARE(process.state(), QProcess::Running);
    QVERIFY(readText(logFile).contains("Message sending stored to file <" + root + "/sent.csv>"));
    QVERIFY(::kill(pid_t(process.processId()), SIGTERM) == 0);
    QVERIFY(process.waitForFinished(RunTimeout));
    // A process killed by the signal's default action counts as CrashExit, so NormalExit shows
    // that the program caught SIGTERM and returned by itself.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);

    // Read only after the process has finished, so the lines of the shutdown are included.
    const QString log = readText(logFile);
    QVERIFY2(log.endsWith("  GOODBYE!\r\n"), qPrintable(log.right(200)));
    // The whole log is printed on failure, since the temporary folder is gone afterwards.
    QVERIFY2(!log.contains("ERROR"), qPrintable(log));
    QVERIFY(readText(root + "/dialogs.log").isEmpty()); // nobody was asked anything
    const QString settings = readText(settingsFile);
    QVERIFY2(settings.contains("LastRunOk=-1"), qPrintable(settings));
    QVERIFY(settings.contains("Version=2.14.0"));
}

void TestMainRun::sigtermEndsEveryState_data()
{
    // What the run is given, and when it is sent SIGTERM: once the text is
    // in its standard error, standard output or log.
    QTest::addColumn<QString>("platform");
    // False removes the hook from the environment, so the box stays open and the signal arrives
    // while the program waits in it.
    QTest::addColumn<bool>("dialogsAnswered"); // by the automation hook; else a box waits for a person
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("list"); // null: no list; "!": the argument "-x"
    QTest::addColumn<QString>("stream");
    QTest::addColumn<QString>("waitFor");
    // The expected status tells the states apart: 64 is kept from the refused arguments, 0 is an
    // ordinary end, and 1 marks a batch that did not send its whole list.
    QTest::addColumn<int>("exitCode");

    const QString simulator = "ModemType=-1\nCommPort=1\n";
    QString many;
    // The second arg() fills both places marked %2: the first line is "+39333100000;Name 0;text
    // 0", the last "+39333100299;Name 299;text 299". Three hundred lines keep the batch busy long
    // enough for the signal to meet it at work.
    for (int i = 0; i < 300; ++i)
        many += QString("+39333%1;Name %2;text %2\n").arg(100000 + i).arg(i);

    // The refusal has already settled on 64. The signal only closes the box and must not turn that
    // into 0.
    QTest::newRow("call-syntax box on a display, before any window")
        << "vnc:port=0" << false << simulator << "!"
        << "stderr"
        << "Call syntax:" << 64;
    // Port 50 is mapped by the test to a device path that does not exist, so the modem fails on
    // any machine, whatever hardware it has.
    QTest::newRow("box of a failed modem start, in the first activation")
        << "offscreen" << false << "ModemType=15\nCommPort=50\nLastRunOk=-1\n"
        << QString() << "log"
        << "Modem status: ERROR=12100" << 0;
    QTest::newRow("unattended, while it starts: the list was not sent")
        << "offscreen" << true << simulator << many << "log"
        << "Cmd = " << 1;
    // Waiting for the fourth message puts the signal after some sends and well before the end of
    // the list, so the journal has both finished lines and a place where it could be cut.
    QTest::newRow("unattended, in the middle of the list")
        << "offscreen" << true << simulator << many << "stdout"
        << "SMS(4) sent to" << 1;
    // Only a run on a screen counts down.
    QTest::newRow("unattended, in the countdown: the batch's own status")
        << "vnc:port=0" << true << simulator << "+39333100001;Anna;one\n+000222;Bruno;two\n"
        << "log"
        << "Application shutdown in 9 seconds" << 1;
}

void TestMainRun::sigtermEndsEveryState()
{
    QFETCH(QString, platform);
    QFETCH(bool, dialogsAnswered);
    QFETCH(QString, settings);
    QFETCH(QString, list);
    QFETCH(QString, stream);
    QFETCH(QString, waitFor);
    QFETCH(int, exitCode);

    QTemporaryDir dir;
    const QString root = dir.path();
    QVERIFY(copyFolder(SourceBinDir, root + "/bin"));
    // The simulator's delays are all zero, so the time a row takes is the program's own. The port
    // entry matters only to the row that uses port 50.
    QVERIFY(writeText(root + "/bin/Telvrax.ini", "[Simulator]\nConnectDelayMs=0\nSendDelayMs=0\n"
                                                 "CommandDelayMs=0\nReportDelayMs=0\nReplyDelayMs=0\n"
                                                 "[Ports]\nCOM50=" +
                                                     root + "/no-such-tty\n"));
    const QString settingsFile = root + "/config/Vardeck/Vardeck.ini";
    const QString journalFile = root + "/sent.csv";
    // The row's settings are spliced in between two others, so each must end with a line break, or
    // TxMode would be glued to its last value.
    QVERIFY(writeText(settingsFile, "[Settings]\nVersion=2.14.0\n" + settings +
                                        "TxMode=3\nTxFilename=" + journalFile + "\n"));
    QStringList arguments;
    // Tested before isNull(), since the marker is itself a non-null string. Only a null list means
    // no argument; an empty one would still be written and passed.
    if (list == "!") {
        arguments << "-x";
    } else if (!list.isNull()) {
        QVERIFY(writeText(root + "/list.csv", list));
        arguments << root + "/list.csv";
    }

    QProcessEnvironment env = programEnvironment(root);
    // insert() replaces a value already present, so the row's platform wins over one set by
    // programEnvironment.
    env.insert("QT_QPA_PLATFORM", platform);
    if (!dialogsAnswered)
        env.remove("VARDECK_DIALOG_LOG");
    // The error channel is not forwarded here, because one row searches it for its text.
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(root + "/bin/vardeck", arguments);
    QVERIFY(process.waitForStarted());

    // Each read empties the pipe, so the pieces are collected. A text split over two reads is
    // found once both parts are in.
    QByteArray out;
    QByteArray err;
    const QString logFile = root + "/Log/Vardeck.log";
    // Has a side effect at each call: it moves the output that has arrived into the two buffers,
    // whichever stream the row watches. Calling it again is harmless, because the search covers
    // all the text gathered so far.
    const auto seen = [&] {
        out += process.readAllStandardOutput();
        err += process.readAllStandardError();
        const QString text = stream == "stdout"   ? QString::fromUtf8(out)
                             : stream == "stderr" ? QString::fromLocal8Bit(err)
                                                  : readText(logFile);
        return text.contains(waitFor);
    };
    QTRY_VERIFY_WITH_TIMEOUT(seen() || process.state() == QProcess::NotRunning, RunTimeout);
    QCOMPARE(process.state(), QProcess::Running);
    QVERIFY(::kill(pid_t(process.processId()), SIGTERM) == 0);
    QVERIFY(process.waitForFinished(RunTimeout));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // The status has to survive the signal: a batch that was cut short must not report success to
    // whoever started it.
    QCOMPARE(process.exitCode(), exitCode);
    if (list == "!")
        return; // it ended before the log and the settings

    // The whole shutdown ran: the log's last line, the settings saved, and
    // every journal line whole, each sent message on record.
    const QString log = readText(logFile);
    QVERIFY2(log.endsWith("  GOODBYE!\r\n"), qPrintable(log.right(300)));
    // The test's own settings do not contain this key, so finding it proves that the program saved
    // the file during the shutdown.
    QVERIFY(readText(settingsFile).contains("MainTabSheet="));
    const QString journal = readText(journalFile);
    // Empty is allowed, since some rows are stopped before anything is sent. Otherwise the file
    // must end with a full line break, which a record cut in the middle would not have.
    QVERIFY(journal.isEmpty() || journal.endsWith("\r\n"));
    // Collects what was printed after the last poll; without it, messages sent just before the end
    // would go uncounted.
    out += process.readAllStandardOutput();
    // Counts only successes: "SMS(4) sent to <...>: OK" matches, the same line with another result
    // does not.
    const qsizetype reportedSent =
        QString::fromUtf8(out).count(QRegularExpression("SMS\\(\\d+\\) sent to <[^>]*>: OK"));
    // At least as many, not equally many: a message may be on record whose output line was not
    // printed before the end. The reverse, reported as sent but not recorded, is the loss this
    // test looks for.
    QVERIFY2(journal.count("\"MO\";0;") >= reportedSent, qPrintable(journal));
}

void TestMainRun::settingsNotTakenAsStored_reportedOnceAndKept_data()
{
    QTest::addColumn<QString>("kind");
    // The folder is not known when the rows are built, so the test puts its path in place of ROOT
    // before it searches the log.
    QTest::addColumn<QString>("line"); // the report line, ROOT for the temporary folder

    const QString unreadable = QStringLiteral(
        "The settings could not be read (Cannot read the settings file <ROOT/config/Vardeck/Vardeck.ini>: "
        "not a regular file): the program runs on default settings and will not save them.");
    QTest::newRow("a folder in its place") << "folder" << unreadable;
    QTest::newRow("a FIFO in its place") << "fifo" << unreadable;
    QTest::newRow("an unreadable value")
        << "value"
        << "Setting <TxMode> has an unreadable value <99999999999999>: all settings were reset to their "
           "defaults. The previous settings file is kept as <ROOT/config/Vardeck/Vardeck.ini.bak>.";
}

void TestMainRun::settingsNotTakenAsStored_reportedOnceAndKept()
{
    QFETCH(QString, kind);
    QFETCH(QString, line);
    QTemporaryDir dir;
    const QString root = dir.path();
    // Must happen before the first search, or the wait would look for a path that is never logged.
    line.replace("ROOT", root);
    QVERIFY(copyFolder(SourceBinDir, root + "/bin"));
    const QString settingsFile = root + "/config/Vardeck/Vardeck.ini";
    // TxMode has fourteen digits, more than a 32-bit integer can hold. The value +39* is readable
    // and differs from the default, so its disappearance later shows that the reset covers all
    // settings, not only the bad one.
    const QString stored = "[Settings]\nVersion=2.14.0\nTxMode=99999999999999\nSmsCommandsOrig=+39*\n";
    QVERIFY(QDir().mkpath(root + "/config/Vardeck"));
    // The folder gets something inside, so it cannot simply be removed as an empty one. Opening a
    // FIFO for reading blocks until a writer comes, and here none does: a program that opened it
    // without checking its kind first would hang, and the wait for the report would time out.
    if (kind == "folder")
        QVERIFY(QDir().mkpath(settingsFile + "/inside"));
    else if (kind == "fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(settingsFile).constData(), 0600), 0);
    else
        QVERIFY(writeText(settingsFile, stored));

    // No simulator settings are written in this test: it waits for the report line and not for a
    // modem that is ready.
    QProcess process;
    process.setProcessEnvironment(programEnvironment(root));
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(root + "/bin/vardeck");
    QVERIFY(process.waitForStarted());
    const QString logFile = root + "/Log/Vardeck.log";
    QTRY_VERIFY_WITH_TIMEOUT(readText(logFile).contains(line) || process.state() == QProcess::NotRunning,
                             RunTimeout);
    QCOMPARE(process.state(), QProcess::Running);
    QVERIFY(::kill(pid_t(process.processId()), SIGTERM) == 0);
    QVERIFY(process.waitForFinished(RunTimeout));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);

    const QString log = readText(logFile);
    // Counted over the whole run, so neither the shutdown nor its save may repeat the report.
    QCOMPARE(log.count(line), 1);
    QVERIFY2(log.endsWith("  GOODBYE!\r\n"), qPrintable(log.right(200)));
    QVERIFY(readText(root + "/dialogs.log").isEmpty());
    const QFileInfo after(settingsFile);
    if (kind == "folder") {
        // Whatever stood in the place of the settings file must still be there, since the program
        // promised not to save.
        QVERIFY(after.isDir());
    } else if (kind == "fifo") {
        // Neither a file nor a folder, and yet existing: the FIFO was not replaced by a saved
        // settings file.
        QVERIFY(!after.isFile() && !after.isDir() && after.exists());
    } else {
        // The old file beside it as it was; the settings saved at the end are the defaults.
        QCOMPARE(readText(settingsFile + ".bak"), stored);
        // The line break belongs to the search: without it, TxMode=10 would match as well.
        const QString saved = readText(settingsFile);
        QVERIFY2(saved.contains("TxMode=1\n") && !saved.contains("+39*"), qPrintable(saved));
    }
    // The complete listing shows that no temporary file stays behind. Hidden brings in names with
    // a leading dot, and System is needed for the FIFO, which QDir would otherwise leave out. The
    // entries come sorted by name, so the .bak file is second.
    QCOMPARE(QDir(root + "/config/Vardeck")
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
             kind == "value" ? QStringList({"Vardeck.ini", "Vardeck.ini.bak"}) : QStringList{"Vardeck.ini"});
}

void TestMainRun::secondProgramOnTheSameFolders_refused()
{
    QTemporaryDir dir;
    const QString root = dir.path();
    QVERIFY(copyFolder(SourceBinDir, root + "/bin"));
    QVERIFY(writeText(root + "/bin/Telvrax.ini", "[Simulator]\nConnectDelayMs=0\nSendDelayMs=0\n"
                                                 "CommandDelayMs=0\nReportDelayMs=0\nReplyDelayMs=0\n"));
    QVERIFY(writeText(root + "/config/Vardeck/Vardeck.ini",
                      "[Settings]\nVersion=2.14.0\nModemType=-1\nCommPort=1\nLastRunOk=-1\n"));
    const QString logFile = root + "/Log/Vardeck.log";

    QProcess first;
    first.setProcessEnvironment(programEnvironment(root));
    first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    first.start(root + "/bin/vardeck");
    QVERIFY(first.waitForStarted());
    // The first program must hold the folder before the second starts; READY in its log shows that
    // it is past that point.
    QTRY_VERIFY_WITH_TIMEOUT(readText(logFile).contains("Modem status: READY (Telvrax") ||
                                 first.state() == QProcess::NotRunning,
                             RunTimeout);
    QCOMPARE(first.state(), QProcess::Running);
    // The idle program is expected to log nothing from here on, so any difference later comes from
    // the second one.
    const QString firstLog = readText(logFile);

    // Started again from the same folder, headless: refused at once, with a
    // line on standard error and its own exit status; no box waits.
    QProcess second;
    second.setProcessEnvironment(programEnvironment(root));
    second.start(root + "/bin/vardeck");
    // No signal is sent to this one: ending within the limit is itself the proof that it waits for
    // nobody.
    QVERIFY(second.waitForFinished(RunTimeout));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    // Differs from the 64 of wrong arguments, so a script can tell a busy folder from a bad call.
    QCOMPARE(second.exitCode(), 75);
    const QString error = QString::fromLocal8Bit(second.readAllStandardError());
    // The message has to name the process that holds the folder, so the number is compared with
    // the one QProcess knows for the first program.
    QVERIFY2(
        error.contains(QStringLiteral("Vardeck: another Vardeck (process %1) is already running on the data "
                                      "folder <%2/Data>")
                           .arg(first.processId())
                           .arg(root)),
        qPrintable(error));
    QVERIFY(second.readAllStandardOutput().isEmpty());
    QVERIFY(readText(root + "/dialogs.log").isEmpty());
    QCOMPARE(first.state(), QProcess::Running);
    // Comparing the full text catches both a line added by the second program and a log that was
    // started anew.
    QCOMPARE(readText(logFile), firstLog); // neither rotated nor written to

    QVERIFY(::kill(pid_t(first.processId()), SIGTERM) == 0);
    QVERIFY(first.waitForFinished(RunTimeout));
    QCOMPARE(first.exitCode(), 0);

    // The folder is free again once the first has ended.
    QProcess third;
    third.setProcessEnvironment(programEnvironment(root));
    third.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    third.start(root + "/bin/vardeck");
    QVERIFY(third.waitForStarted());
    // The log is continued from run to run, so the first program's READY line is still in it. A
    // plain contains() would be true at once; only the count of two shows that the third program
    // got ready.
    QTRY_VERIFY_WITH_TIMEOUT(readText(logFile).count("Modem status: READY (Telvrax") == 2 ||
                                 third.state() == QProcess::NotRunning,
                             RunTimeout);
    QCOMPARE(third.state(), QProcess::Running);
    QVERIFY(::kill(pid_t(third.processId()), SIGTERM) == 0);
    QVERIFY(third.waitForFinished(RunTimeout));
    // A clean end here shows that neither the refusal nor the first shutdown left anything behind
    // that hinders a later run.
    QCOMPARE(third.exitCode(), 0);
}

QTEST_MAIN(TestMainRun)
#include "tst_mainrun.moc"
