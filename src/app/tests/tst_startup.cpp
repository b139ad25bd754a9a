// End-to-end tests of the real program: each test copies the built bin
// folder into a temporary folder (so the Log and Data folders are made
// there), runs it on the offscreen platform with its own settings and data
// folders, and reads what it leaves behind. Dialogs are answered through the
// program's automation hook (VARDECK_DIALOG_LOG) and recorded in a file.

#include "ProgramFiles.h"

#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace {

// The macro must expand to a plain string literal, because QStringLiteral puts a prefix in front
// of it. The folder is only read: runs work on copies of it, and the install test takes its parent
// as the build folder.
const QString SourceBinDir = QStringLiteral(VARDECK_BIN_DIR);

// The [Settings] section of the store, keys in lower case.
QMap<QString, QString> readSettings(const QString &iniPath)
{
    QMap<QString, QString> values;
    bool inSection = false;
    for (const QString &raw : readText(iniPath).split('\n')) {
        const QString line = raw.trimmed();
        if (line.startsWith('[')) {
            // Each section header sets the flag anew, so keys of another section are passed over
            // even when they follow [Settings].
            inSection = line.compare("[Settings]", Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        // An index of -1 (no equals sign) or 0 (no key) is dropped. The split is at the first
        // equals sign, so a value may hold others: "CommPort=1" gives "commport" and "1", "A=b=c"
        // gives "a" and "b=c". A repeated key keeps its last value.
        if (inSection && eq > 0)
            values.insert(line.left(eq).trimmed().toLower(), line.mid(eq + 1).trimmed());
    }
    return values;
}

// One run of the program from a bin folder inside a temporary folder.
class ProgramRun
{
public:
    // With the default "bin" the program lies in root/bin and its Log and Data folders come out in
    // root. A deeper subpath moves them along with the bin folder, and the caller then has to name
    // the log folder with setLogFolder.
    explicit ProgramRun(const QString &binSubPath = QStringLiteral("bin"))
    {
        m_root = m_dir.path();
        m_binDir = m_root + '/' + binSubPath;
        // The result is kept instead of checked here, as a constructor cannot end the test;
        // isReady reports it.
        m_copied = copyFolder(SourceBinDir, m_binDir);
        m_program = m_binDir + "/vardeck";
        setLanguage("C.UTF-8");
    }

    // To be checked before a run is started: start itself does not look whether the folder, the
    // copy or the executable is there.
    bool isReady() const { return m_dir.isValid() && m_copied && QFileInfo(m_program).isExecutable(); }
    QString root() const { return m_root; }
    QString binDir() const { return m_binDir; }
    QString configFile() const { return m_root + "/config/Vardeck/Vardeck.ini"; }
    QString dataHome() const { return m_root + "/xdgdata"; }
    QString dialogLog() const { return m_root + "/dialogs.log"; }
    QString logFile() const
    {
        // The fallback fits only a program sitting directly in root/bin. isStarted reads this file
        // too, so a wrong folder shows up as a start that never completes.
        return m_logFolder.isEmpty() ? m_root + "/Log/Vardeck.log" : m_logFolder + "/Vardeck.log";
    }

    // Counts for start only; startOnPlatform runs the copy in the bin folder whatever is set here.
    void setProgram(const QString &program) { m_program = program; }
    void setLogFolder(const QString &folder) { m_logFolder = folder; }
    void setLanguage(const QString &lang) { m_lang = lang; }

    void writeSettings(const QString &text)
    {
        // Opening a file for writing does not create its folders, so they are made first.
        QDir().mkpath(QFileInfo(configFile()).path());
        QFile file(configFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }

    void start(const QStringList &arguments = {})
    {
        // QProcess hands the environment over when it starts, so the language has to be set before
        // this call.
        m_process.setProcessEnvironment(programEnvironment(m_root, m_lang));
        // The program's error output goes straight to that of the test, where it helps to explain
        // a failure; it can't be read back from the process afterwards.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(m_program, arguments);
    }

    QProcess &process() { return m_process; }

    // The log holds its header and the entry procedure's lines: the program
    // is past its start.
    bool isStarted() const { return readText(logFile()).count("\r\n") >= 8; }

    // Call it only while the process runs: processId is 0 otherwise, and kill with 0 signals the
    // whole process group of the test.
    bool sendSignal(int signalNumber) { return ::kill(pid_t(m_process.processId()), signalNumber) == 0; }

    QStringList logLines() const
    {
        // A closing line end leaves an empty piece: "a\r\nb\r\n" splits into "a", "b" and "". Just
        // that one is removed, so the number of lines stays exact for verifyWholeLog.
        QStringList lines = readText(logFile()).split("\r\n");
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

    QStringList dialogLines() const
    {
        // Lines end in a bare line feed here, unlike those of the log. An empty text splits into
        // one empty string, which is removed too, so no dialogs means an empty list.
        QStringList lines = readText(dialogLog()).split('\n');
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

private:
    // Members are destroyed in reverse order: the process, declared last, is ended before this
    // folder and the files the program uses are removed.
    QTemporaryDir m_dir;
    QString m_root;
    QString m_binDir;
    QString m_program;
    QString m_logFolder;
    QString m_lang;
    bool m_copied = false;
    QProcess m_process;
};

// The log of a run that started and was ended, line by line, to the
// character; times are patterns, and the date may be yesterday's when the
// run crossed midnight.
void verifyWholeLog(QStringList lines, const QString &appPath, const QString &language)
{
    // The stamp ends in two blanks, and even an empty log line carries it.
    const QString time = QStringLiteral("\\d\\d:\\d\\d:\\d\\d  ");
    // Whether the alert sounds can play depends on the machine: their warning
    // (and the blank line that closes it) may stand anywhere after the start.
    const QRegularExpression soundWarning(
        QRegularExpression::anchoredPattern(time + "\\[ ! \\] WARNING from AlertSounds: .*"));
    // Going from the end keeps the indexes still to be visited valid after a removal. Two lines go
    // at a time, the warning and the blank one after it, or just one when the warning is the last
    // line.
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        if (soundWarning.match(lines.at(i)).hasMatch())
            lines.remove(i, i + 1 < lines.size() ? 2 : 1);
    }
    const QString rule = QString(70, '/');
    // The dots of a date can't occur, but the slashes and digits are escaped all the same; the bar
    // between the two dates needs the parentheses put around them below, or it would split the
    // whole pattern in two. Today's date is read after the run, hence yesterday as the other
    // choice.
    const QString dates = QRegularExpression::escape(QDate::currentDate().toString("dd/MM/yyyy")) + '|' +
                          QRegularExpression::escape(QDate::currentDate().addDays(-1).toString("dd/MM/yyyy"));
    // Paths are escaped because their dots and other signs would act as pattern syntax. The order
    // is that of the log, and languageFollowsTheLocale counts on the Lang line being the seventh.
    const QStringList patterns{
        time + rule,
        time + "Vardeck  2\\.14\\.0  (" + dates + ")",
        time + rule,
        time + "OS version = \\S.*",
        time + "App path = " + QRegularExpression::escape(appPath),
        time + "Temp = " + QRegularExpression::escape(QDir::tempPath()),
        time + "Lang = " + language,
        time,
        time,
        time + "GOODBYE!",
    };
    // The sizes are compared first, so that the loop can index both lists alike; on failure the
    // whole log is shown.
    QVERIFY2(lines.size() == patterns.size(), qPrintable(lines.join('\n')));
    for (int i = 0; i < patterns.size(); ++i) {
        // Anchoring makes the pattern cover the line from end to end, so extra text before or
        // after it fails.
        const QRegularExpression pattern(QRegularExpression::anchoredPattern(patterns[i]));
        if (!pattern.match(lines[i]).hasMatch())
            QFAIL(qPrintable(
                QString("log line %1 \"%2\" does not match \"%3\"").arg(i + 1).arg(lines[i], patterns[i])));
    }
}

// Written as the program spells them; the test lowers them before the lookup, since readSettings
// stores lower-case keys. Only their presence is checked, not their values.
const QStringList SavedKeys{
    "Version",          "ListPath",        "TxPath",
    "RxPath",           "AlertMode",       "CsvSeparator",
    "TxMode",           "TxFilename",      "TxFileFreq",
    "RxMode",           "RxFilename",      "RxFileFreq",
    "IcMode",           "IcFilename",      "IcFileFreq",
    "ModemType",        "CommPort",        "ModemLog",
    "SmscAddr",         "IntlPrefix",      "AutoDelete",
    "SmsCommands",      "SmsCommandsOrig", "MainTabSheet",
    "ListFilename",     "RecentFilename",  "PhonebookFilename",
    "PhonebookFromSim", "PhoneNumber",     "MessageText",
    "MessageTextMulti", "MessageClass",    "AskStatusReport",
};

// In milliseconds, for the start and again for the exit.
constexpr int StartTimeout = 15000;

// Starts the copied program on the named platform, or with no display and no
// platform named when platform is empty.
void startOnPlatform(ProgramRun &run, QProcessEnvironment env, const QString &platform,
                     const QStringList &arguments)
{
    // All three go first, so that neither the given environment nor the desktop of whoever runs
    // the tests decides the platform.
    env.remove("QT_QPA_PLATFORM");
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    if (!platform.isEmpty())
        env.insert("QT_QPA_PLATFORM", platform);
    run.process().setProcessEnvironment(env);
    // Standard output and standard error are read apart by the callers. ProgramRun::start is not
    // used here because it would set its own environment again and forward standard error.
    run.process().setProcessChannelMode(QProcess::SeparateChannels);
    run.process().start(run.binDir() + "/vardeck", arguments);
}

} // namespace

// Qt Test runs the private slots, initTestCase first, and repeats a test for each row of the slot
// named like it with _data added. runAndEnd stands outside the slots, so it is not taken for a
// test.
class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void startAndSystemClose_data();
    void startAndSystemClose();
    void unreadableSettingResetsTheSection();
    void invalidCommandLineEndsBeforeAnyWindowOrLog_data();
    void invalidCommandLineEndsBeforeAnyWindowOrLog();
    void helpAndVersion_printAndTouchNothing_data();
    void helpAndVersion_printAndTouchNothing();
    void languageFollowsTheLocale_data();
    void languageFollowsTheLocale();
    void dataFolderThatCannotBeCreated();
    void installedProgramKeepsItsFoldersPerUser();

private:
    // Starts, waits for the start, ends with signalNumber, waits for the exit.
    void runAndEnd(ProgramRun &run, int signalNumber = SIGTERM, const QStringList &arguments = {});
};

// A failure here keeps the other tests from running, which saves a row of misleading errors when
// the program has not been built.
void TestStartup::initTestCase()
{
    QVERIFY2(QFileInfo(SourceBinDir + "/vardeck").isExecutable(), "build the vardeck target first");
}

// A check that fails in here marks the test as failed but returns from this function only.
void TestStartup::runAndEnd(ProgramRun &run, int signalNumber, const QStringList &arguments)
{
    run.start(arguments);
    QVERIFY(run.process().waitForStarted());
    // The wait also ends when the process dies, so that an early crash is reported at once instead
    // of after the full timeout. The next line tells the two cases apart.
    QTRY_VERIFY_WITH_TIMEOUT(run.isStarted() || run.process().state() == QProcess::NotRunning, StartTimeout);
    QCOMPARE(run.process().state(), QProcess::Running);
    QVERIFY(run.sendSignal(signalNumber));
    QVERIFY(run.process().waitForFinished(StartTimeout));
    // A signal left to its default action would give CrashExit; NormalExit with code 0 shows that
    // the program took the signal and shut down by itself.
    QCOMPARE(run.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.process().exitCode(), 0);
}

void TestStartup::startAndSystemClose_data()
{
    QTest::addColumn<QString>("binSubPath");
    QTest::addColumn<int>("signalNumber");

    QTest::newRow("SIGTERM, bin folder in a temporary folder") << "bin" << int(SIGTERM);
    QTest::newRow("SIGINT, bin folder copied under blanks and accents")
        << "Program Files/Vàrdeck copy/bin" << int(SIGINT);
}

void TestStartup::startAndSystemClose()
{
    QFETCH(QString, binSubPath);
    QFETCH(int, signalNumber);

    ProgramRun run(binSubPath);
    QVERIFY(run.isReady());
    // For the second row the log lies in "Program Files/Vàrdeck copy/Log" under the root, not in
    // root/Log, so the default of logFile would miss it.
    run.setLogFolder(QFileInfo(run.binDir() + "/../Log").absoluteFilePath());
    runAndEnd(run, signalNumber);

    // The canonical path has symbolic links resolved, as the path in the log must have; the
    // temporary folder may itself be reached through a link.
    verifyWholeLog(run.logLines(), QFileInfo(run.binDir()).canonicalFilePath(), "en");
    QVERIFY(run.dialogLines().isEmpty());

    // The data folders sit beside the bin folder.
    const QString root = QFileInfo(run.binDir() + "/..").absoluteFilePath();
    for (const char *folder : {"Data/List", "Data/Send", "Data/Receive"})
        QVERIFY2(QFileInfo(root + "/" + folder).isDir(), folder);

    // The shutdown saved the settings: the version and every key Save writes.
    const QMap<QString, QString> settings = readSettings(run.configFile());
    QCOMPARE(settings.value("version"), QString("2.14.0"));
    for (const QString &key : SavedKeys)
        QVERIFY2(settings.contains(key.toLower()), qPrintable(key));
    QVERIFY(!settings.contains("lastrunok"));
    // No settings file was written before this run, so the port and the list path are the
    // program's own defaults.
    QCOMPARE(settings.value("commport"), QString("1"));
    QCOMPARE(settings.value("listpath"), QFileInfo(root + "/Data/List").absoluteFilePath());
}

void TestStartup::unreadableSettingResetsTheSection()
{
    ProgramRun run;
    QVERIFY(run.isReady());
    // Version is the current one, so what happens to the other values does not come from migrating
    // an older file.
    run.writeSettings("[Settings]\nVersion=2.14.0\nCommPort=70000\nModemType=7\nMainLeft=1200\n"
                      "MessageText=kept?\n");
    runAndEnd(run);

    const QMap<QString, QString> settings = readSettings(run.configFile());
    QCOMPARE(settings.value("commport"), QString("1"));
    QCOMPARE(settings.value("modemtype"), QString("-1"));
    // An empty string is also what value returns for a missing key, so this shows that the old
    // text is gone, not that the key is there.
    QCOMPARE(settings.value("messagetext"), QString());
    // The section is given up as a whole: MainLeft had a plain number and still does not come
    // back.
    QVERIFY(!settings.contains("mainleft"));
    QCOMPARE(settings.value("version"), QString("2.14.0"));
    QVERIFY(run.dialogLines().isEmpty());
}

void TestStartup::invalidCommandLineEndsBeforeAnyWindowOrLog_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("platform"); // "": no display, no platform named
    QTest::addColumn<bool>("box");

    QTest::newRow("single option letter, offscreen") << QStringList{"-x"} << "offscreen" << false;
    QTest::newRow("file name without .csv, offscreen") << QStringList{"numbers.txt"} << "offscreen" << false;
    QTest::newRow("no display at all") << QStringList{"-x"} << "" << false;
    // --help counts only as the sole argument; with another one beside it the call is invalid and
    // ends with 64 instead of 0.
    QTest::newRow("--help with a second argument") << QStringList{"--help", "now"} << "offscreen" << false;
    QTest::newRow("an unknown option") << QStringList{"--verbose"} << "offscreen" << false;
    // A screen somebody may look at (a VNC server on a free port).
    QTest::newRow("on a display: the box as well") << QStringList{"-x"} << "vnc:port=0" << true;
}

void TestStartup::invalidCommandLineEndsBeforeAnyWindowOrLog()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, platform);
    QFETCH(bool, box);

    ProgramRun run;
    QVERIFY(run.isReady());
    startOnPlatform(run, programEnvironment(run.root()), platform, arguments);
    QVERIFY(run.process().waitForFinished(StartTimeout));
    QCOMPARE(run.process().exitStatus(), QProcess::NormalExit);
    // Distinct from every status of a run that started.
    QCOMPARE(run.process().exitCode(), 64);

    const QString syntax = "Invalid call arguments\nCall syntax:\n\nVardeck [<filename.csv>]\n";
    // Looks for the text anywhere in the output, as the platform libraries may write lines of
    // their own to standard error.
    QVERIFY2(QString::fromLocal8Bit(run.process().readAllStandardError()).contains(syntax),
             "the call syntax on standard error");
    // One record per dialog, its fields parted by tabs. Line breaks of the text are recorded as a
    // backslash and an n, hence the doubled backslashes. Off a display the list must be empty.
    QCOMPARE(run.dialogLines(),
             box ? QStringList{"messageBox\tstyle=16\ttitle=Invalid call arguments\t"
                               "text=Call syntax:\\n\\nVardeck [<filename.csv>]\tbuttons=OK\tanswer=1"}
                 : QStringList());
    QVERIFY(!QFileInfo::exists(run.root() + "/Log"));
    QVERIFY(!QFileInfo::exists(run.root() + "/Data"));
    // The log could be made beside the bin folder or in the user's data folder, so both places are
    // checked.
    QVERIFY(!QFileInfo::exists(run.dataHome() + "/Vardeck/Log"));
    QVERIFY(!QFileInfo::exists(run.configFile()));
}

void TestStartup::helpAndVersion_printAndTouchNothing_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("platform"); // "": no display, no platform named
    QTest::addColumn<QString>("outputStart");

    // The final line feed makes the comparison cover the whole first line.
    const QString english = "Vardeck 2.14: sends and receives SMS through a GSM modem or phone,\n";
    QTest::newRow("--help") << QStringList{"--help"} << "C.UTF-8"
                            << "offscreen" << english;
    QTest::newRow("-h without a display") << QStringList{"-h"} << "C.UTF-8"
                                          << "" << english;
    QTest::newRow("--help in Italian")
        << QStringList{"--help"} << "it_IT.UTF-8"
        << "offscreen"
        << "Vardeck 2.14: invia e riceve SMS tramite un modem GSM o un telefono,\n";
    // On a screen somebody may look at, still no box and no window.
    QTest::newRow("--help on a display") << QStringList{"--help"} << "C.UTF-8"
                                         << "vnc:port=0" << english;
    QTest::newRow("--version") << QStringList{"--version"} << "C.UTF-8"
                               << "offscreen"
                               << "Vardeck 2.14.0\n";
    // Blanks around the option are ignored, and the empty second argument does not make the call
    // invalid as "now" does after --help.
    QTest::newRow("--version without a display, blanks around") << QStringList{" --version ", ""} << "C.UTF-8"
                                                                << ""
                                                                << "Vardeck 2.14.0\n";
}

void TestStartup::helpAndVersion_printAndTouchNothing()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, lang);
    QFETCH(QString, platform);
    QFETCH(QString, outputStart);

    ProgramRun run;
    QVERIFY(run.isReady());
    // A settings file of an older version, which a start would migrate and save.
    run.writeSettings("[Settings]\nVersion=2.13.0\nDefaultBody=old text\n");
    // Read back through readText, so that the comparison at the end sets two texts read the same
    // way against each other.
    const QString settingsBefore = readText(run.configFile());
    startOnPlatform(run, programEnvironment(run.root(), lang), platform, arguments);
    QVERIFY(run.process().waitForFinished(StartTimeout));
    QCOMPARE(run.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.process().exitCode(), 0);

    const QString output = QString::fromUtf8(run.process().readAllStandardOutput());
    QVERIFY2(output.startsWith(outputStart), qPrintable(output));
    // The version output is short enough to compare whole. Help starts with "Vardeck 2.14:" and so
    // takes the other branch, where a line on the file name, one on exit code 64 and plain line
    // feeds are looked for.
    if (outputStart.startsWith("Vardeck 2.14.0"))
        QCOMPARE(output, outputStart);
    else
        QVERIFY2(output.contains("\n  Vardeck <filename.csv>   ") && output.contains("\n  64  ") &&
                     !output.contains('\r') && output.endsWith('\n'),
                 qPrintable(output));
    QCOMPARE(QString::fromUtf8(run.process().readAllStandardError()), QString());
    QVERIFY(run.dialogLines().isEmpty());
    QVERIFY(!QFileInfo::exists(run.root() + "/Log"));
    QVERIFY(!QFileInfo::exists(run.root() + "/Data"));
    // The whole data home must be absent here, not just the program's folder in it.
    QVERIFY(!QFileInfo::exists(run.dataHome()));
    QCOMPARE(readText(run.configFile()), settingsBefore);
}

void TestStartup::languageFollowsTheLocale_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("code");

    QTest::newRow("Italian") << "it_IT.UTF-8"
                             << "it";
    // The language part alone decides: the country differs from the row above, the result does
    // not.
    QTest::newRow("Italian of Switzerland") << "it_CH.UTF-8"
                                            << "it";
    QTest::newRow("German falls back to English") << "de_DE.UTF-8"
                                                  << "en";
}

void TestStartup::languageFollowsTheLocale()
{
    QFETCH(QString, lang);
    QFETCH(QString, code);

    ProgramRun run;
    QVERIFY(run.isReady());
    run.setLanguage(lang);
    runAndEnd(run);

    const QStringList lines = run.logLines();
    QVERIFY(lines.size() > 6);
    QVERIFY2(lines[6].endsWith("  Lang = " + code), qPrintable(lines[6]));
}

void TestStartup::dataFolderThatCannotBeCreated()
{
    ProgramRun run;
    QVERIFY(run.isReady());
    // A regular file where the list folder's parent should be.
    const QString blocker = run.root() + "/blocker";
    {
        // Opening for writing creates an empty file, and the end of the block closes it before the
        // program starts. No folder can then be made at that path or below it.
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    run.writeSettings("[Settings]\nVersion=2.14.0\nListPath=" + blocker + "/List\n");
    runAndEnd(run);

    // One error dialog naming the folder that could not be made (the list
    // folder's parent), then the start went on.
    const QStringList dialogs = run.dialogLines();
    QCOMPARE(dialogs.size(), 1);
    QVERIFY2(dialogs[0].startsWith("messageBox\tstyle=48\ttitle="), qPrintable(dialogs[0]));
    // The text after the colon is the reason, which may differ between systems, so it is left
    // unchecked.
    QVERIFY2(dialogs[0].contains("\ttext=Error creating directory <" + blocker + ">: "),
             qPrintable(dialogs[0]));
    QVERIFY(dialogs[0].endsWith("\tbuttons=OK\tanswer=1"));

    const QStringList lines = run.logLines();
    // Ten lines are those of a plain run; more are allowed, since this run has an error to report.
    QVERIFY(lines.size() >= 10);
    QVERIFY(lines.last().endsWith("  GOODBYE!"));
    QCOMPARE(readSettings(run.configFile()).value("version"), QString("2.14.0"));
}

void TestStartup::installedProgramKeepsItsFoldersPerUser()
{
    const QString cmake = QStandardPaths::findExecutable("cmake");
    // A machine without cmake skips this test instead of failing it.
    if (cmake.isEmpty())
        QSKIP("cmake is needed to install the program");

    ProgramRun run;
    QVERIFY(run.isReady());
    const QString prefix = run.root() + "/prefix";
    QProcess install;
    // Both outputs are merged, so that the failure message below can show everything cmake said.
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(cmake,
                  {"--install", QFileInfo(SourceBinDir + "/..").absoluteFilePath(), "--prefix", prefix});
    QVERIFY(install.waitForFinished(60000));
    QVERIFY2(install.exitCode() == 0, install.readAll().constData());
    const QString installed = prefix + "/bin/vardeck";
    QVERIFY(QFileInfo(installed).isExecutable());

    // The prefix, the installed program's parent, is not ours to fill.
    struct RestorePermissions
    {
        QString path;
        QFile::Permissions permissions;
        // A destructor does this because a failed check leaves the function early. It is declared
        // after run and so destroyed before it: the prefix is writable again when the temporary
        // folder is deleted.
        ~RestorePermissions() { QFile::setPermissions(path, permissions); }
    } restore{prefix, QFile::permissions(prefix)};
    // Reading and entering stay allowed, so the program can be run from there, while the write
    // permission is taken from everybody.
    QVERIFY(QFile::setPermissions(prefix, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                              QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
    run.setProgram(installed);
    // Must be set before runAndEnd, which waits for lines in this very log.
    run.setLogFolder(run.dataHome() + "/Vardeck/Log");
    runAndEnd(run);

    QVERIFY(!QFileInfo::exists(prefix + "/Log"));
    QVERIFY(!QFileInfo::exists(prefix + "/Data"));
    // The path in the log is that of the installed program, not of the copy in the bin folder,
    // which shows which of the two ran.
    verifyWholeLog(run.logLines(), QFileInfo(prefix + "/bin").canonicalFilePath(), "en");
    QVERIFY(QFileInfo(run.dataHome() + "/Vardeck/Data/List").isDir());
}

// The include after this line brings in the code moc generates, needed here because the Q_OBJECT
// class is declared in a source file and not in a header.
QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
