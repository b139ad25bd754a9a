// The component's log holds whole messages and the modem's conversation: it
// is the user's alone, another user cannot redirect it, and no password of a
// command reaches it.

#include "FakeAtSession.h"

#include "telvrax/Modem.h"
#include "telvrax/SimulatorConfig.h"
#include "telvrax/TelvraxLog.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

QByteArray readAll(const QString &path)
{
    // A file that can't be opened reads as empty, so a check for expected text fails when the log
    // is missing, while a check that text is absent would pass. Tests that look for absence
    // therefore look for presence first.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Permission bits only, without the file type. lstat describes the name itself, so a symbolic link
// reports its own mode rather than its target's. A missing path gives -1, which no mode in these
// tests equals.
int modeOf(const QString &path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

// XDG_STATE_HOME pointed at a temporary folder for the life of the object.
struct StateHome
{
    // The folder member exists before this body runs, so its path can be used here. Declare the
    // object before any log, so that the variable is already set whenever the log works out its
    // path.
    StateHome()
    {
        m_saved = qgetenv("XDG_STATE_HOME");
        m_hadValue = qEnvironmentVariableIsSet("XDG_STATE_HOME");
        qputenv("XDG_STATE_HOME", QFile::encodeName(dir.path()));
    }
    // This body runs before the members are destroyed: the variable is back to its old state
    // before the folder is deleted. Unset and set are restored separately, since putting back an
    // unset variable as an empty one would leave it set.
    ~StateHome()
    {
        if (m_hadValue)
            qputenv("XDG_STATE_HOME", m_saved);
        else
            qunsetenv("XDG_STATE_HOME");
    }
    // The log adds its own subfolder. Only the temporary folder above it exists at first, so a
    // test that needs an older file or a link there must make the subfolder itself.
    QString logPath() const { return dir.filePath("Vardeck/Telvrax.log"); }

    QTemporaryDir dir;

private:
    QByteArray m_saved;
    bool m_hadValue = false;
};

} // namespace

class tst_TelvraxLog : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs each slot ending in _data with the test of the same name and runs that test
    // once for every row.
    void defaultPath_isPerUser_data();
    void defaultPath_isPerUser();
    void createdForTheUserAlone();
    void olderLogReadableByOthersIsNarrowed();
    void plantedSymlinkIsNotFollowed();
    void folderOthersMayWriteIsRefused();
    void passwordsNeverWritten_data();
    void passwordsNeverWritten();
    void driverWithPinInitCommand_logHasNoPin();
    void testRun_userFoldersAndTheLogStayInTheBuildTree_data();
    void testRun_userFoldersAndTheLogStayInTheBuildTree();
};

void tst_TelvraxLog::defaultPath_isPerUser_data()
{
    QTest::addColumn<QByteArray>("stateHome"); // "-": unset
    QTest::addColumn<QString>("expected");
    QTest::newRow("XDG_STATE_HOME") << QByteArray("/home/u/state") << "/home/u/state/Vardeck/Telvrax.log";
    QTest::newRow("unset: ~/.local/state") << QByteArray("-") << "~/.local/state/Vardeck/Telvrax.log";
    QTest::newRow("relative value ignored") << QByteArray("state") << "~/.local/state/Vardeck/Telvrax.log";
}

void tst_TelvraxLog::defaultPath_isPerUser()
{
    QFETCH(QByteArray, stateHome);
    QFETCH(QString, expected);
    // Used here only to put the variable back at the end; its temporary folder is replaced by the
    // row's value at once.
    StateHome guard;
    if (stateHome == "-")
        qunsetenv("XDG_STATE_HOME");
    else
        qputenv("XDG_STATE_HOME", stateHome);
    // The home folder is known only at run time, so the rows write it as "~". The first row has
    // none and stays as it is.
    expected.replace("~", QDir::homePath());
    QCOMPARE(TelvraxLog::defaultPath(), expected);
    QVERIFY(!TelvraxLog::defaultPath().startsWith(QDir::tempPath() + '/'));
}

void tst_TelvraxLog::createdForTheUserAlone()
{
    StateHome home;
    TelvraxLog log;
    QCOMPARE(log.path(), home.logPath());
    log.setEnabled(true);
    log.sent("AT+CMGS=23");
    log.setEnabled(false);
    QVERIFY(readAll(home.logPath()).contains(">> AT+CMGS=23\n"));
    QCOMPARE(modeOf(home.logPath()), 0600);
    // The subfolder did not exist before, so this mode is the one the log gave it.
    QCOMPARE(modeOf(QFileInfo(home.logPath()).path()), 0700);
}

void tst_TelvraxLog::olderLogReadableByOthersIsNarrowed()
{
    StateHome home;
    QVERIFY(QDir().mkpath(QFileInfo(home.logPath()).path()));
    QFile old(home.logPath());
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("earlier\n");
    old.close();
    // Set explicitly after writing, because the mode of a newly created file depends on the umask
    // of whoever runs the test.
    QVERIFY(::chmod(QFile::encodeName(home.logPath()).constData(), 0644) == 0);

    TelvraxLog log;
    log.setEnabled(true);
    log.note("later");
    log.setEnabled(false);
    QCOMPARE(modeOf(home.logPath()), 0600);
    const QByteArray text = readAll(home.logPath());
    // The old line must still come first: an existing log is narrowed and added to, neither
    // emptied nor replaced.
    QVERIFY2(text.startsWith("earlier\n") && text.contains("-- later\n"), text.constData());
}

void tst_TelvraxLog::plantedSymlinkIsNotFollowed()
{
    // Someone links the log's name to a file of theirs choosing.
    StateHome home;
    QTemporaryDir elsewhere;
    const QString victim = elsewhere.filePath("victim.txt");
    QFile file(victim);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("untouched\n");
    file.close();
    QVERIFY(QDir().mkpath(QFileInfo(home.logPath()).path()));
    QVERIFY(QFile::link(victim, home.logPath()));

    TelvraxLog log;
    log.setEnabled(true); // refused: the log is not written, nothing fails
    log.sent("AT+CMGS=23");
    log.note("secret message text");
    log.setEnabled(false);
    QCOMPARE(readAll(victim), QByteArray("untouched\n"));
    // The link must also survive. Removing it and writing a new file in its place would leave the
    // victim untouched too, but fail here.
    QVERIFY(QFileInfo(home.logPath()).isSymLink());
}

void tst_TelvraxLog::folderOthersMayWriteIsRefused()
{
    // A log asked for in a folder anyone may write to (a shared temporary
    // folder) would be open to the same trick: not written.
    QTemporaryDir shared;
    // QTemporaryDir makes its folder for the owner alone, so it has to be opened up to stand for a
    // shared one.
    QVERIFY(::chmod(QFile::encodeName(shared.path()).constData(), 0777) == 0);
    const QString path = shared.filePath("Telvrax.log");
    TelvraxLog log(path);
    log.setEnabled(true);
    log.note("message text");
    log.setEnabled(false);
    QVERIFY(!QFileInfo::exists(path));
}

void tst_TelvraxLog::passwordsNeverWritten_data()
{
    // The kind picks the log's method, and with it the marker: ">>" for sent, "<<" for received,
    // "--" for a note.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("logged");

    QTest::newRow("PIN sent") << "sent" << QByteArray("AT+CPIN=1234") << QByteArray(">> AT+CPIN=***");
    // One mask replaces the whole argument list, so even the number of passwords is not shown. The
    // command name keeps the case it was given in.
    QTest::newRow("PIN and new PIN, quoted, lower case")
        << "sent" << QByteArray("at+cpin=\"12345678\",\"4321\"") << QByteArray(">> at+cpin=***");
    QTest::newRow("PIN echoed by the modem")
        << "received" << QByteArray("AT+CPIN=\"1234\"") << QByteArray("<< AT+CPIN=***");
    QTest::newRow("password change") << "sent" << QByteArray("AT+CPWD=\"SC\",\"0000\",\"6666\"")
                                     << QByteArray(">> AT+CPWD=***");
    QTest::newRow("facility lock") << "sent" << QByteArray("AT+CLCK=\"SC\",1,\"0000\"")
                                   << QByteArray(">> AT+CLCK=***");
    // In running text the mask ends at the blank: "AT+CPIN=1234 refused" becomes "AT+CPIN=***
    // refused" and the rest of the note stays.
    QTest::newRow("a note quoting the command") << "note" << QByteArray("AT+CPIN=1234 refused, going on")
                                                << QByteArray("-- AT+CPIN=*** refused, going on");
    QTest::newRow("PIN state query and answer kept")
        << "received" << QByteArray("+CPIN: SIM PIN") << QByteArray("<< +CPIN: SIM PIN");
}

void tst_TelvraxLog::passwordsNeverWritten()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, logged);
    StateHome home;
    TelvraxLog log;
    log.setEnabled(true);
    if (kind == "sent")
        log.sent(line);
    else if (kind == "received")
        log.received(line);
    else
        log.note(QString::fromLatin1(line));
    log.setEnabled(false);
    const QByteArray text = readAll(home.logPath());
    // The blank before and the newline after pin the entry to the end of its line, so nothing can
    // follow the mask. This also proves that something was logged, without which the search below
    // would pass on an empty file.
    QVERIFY2(text.contains(' ' + logged + '\n'), text.constData());
    // "1234" also covers the row with "12345678", which contains it.
    for (const QByteArray secret : {"1234", "0000", "6666", "4321"})
        QVERIFY2(!text.contains(secret), text.constData());
}

void tst_TelvraxLog::driverWithPinInitCommand_logHasNoPin()
{
    // Users put the PIN among a profile's start-up commands; the modem echoes.
    StateHome home;
    FakeAtSession s;
    QVERIFY(s.start());
    ModemProfile profile;
    profile.initCommands = QStringList{QStringLiteral("AT+CPIN=9876")};
    s.backend->setProfileOverride(profile);
    // The script takes a pattern, hence the escaped plus; the check on the received commands below
    // uses the plain text.
    s.fake.script("AT\\+CPIN=9876", {"OK"});
    // Switched on before the session opens, because the start-up commands are sent while opening.
    s.backend->setLogEnabled(true);
    s.open();
    s.backend->setLogEnabled(false);
    QVERIFY(s.fake.commands().contains("AT+CPIN=9876")); // the modem got it
    const QByteArray text = readAll(home.logPath());
    QVERIFY2(text.contains(">> AT+CPIN=***\n"), text.constData());
    QVERIFY2(!text.contains("9876"), text.constData());
}

void tst_TelvraxLog::testRun_userFoldersAndTheLogStayInTheBuildTree_data()
{
    QTest::addColumn<QString>("variable");
    for (const char *variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                                 "TMPDIR"})
        QTest::newRow(variable) << QString::fromLatin1(variable);
}

void tst_TelvraxLog::testRun_userFoldersAndTheLogStayInTheBuildTree()
{
    // The suite gives every test a home, XDG folders and a temporary folder
    // of its own in the build tree; run by hand, the user's own count.
    const QString testHome = qEnvironmentVariable("VARDECK_TEST_HOME");
    if (testHome.isEmpty())
        QSKIP("not run by the test suite (ctest)");
    const QString buildTree = QDir(QStringLiteral(VARDECK_BIN_DIR "/..")).canonicalPath();
    // The slash keeps a sibling out: with a build tree /b/build, the folder /b/build-old/home
    // would otherwise count as inside it.
    QVERIFY2(QDir(testHome).canonicalPath().startsWith(buildTree + u'/'), qPrintable(testHome));
    QFETCH(QString, variable);
    const QString folder = qEnvironmentVariable(qPrintable(variable));
    QVERIFY2(QFileInfo(folder).isDir() && QDir(folder).canonicalPath().startsWith(QDir(testHome).canonicalPath()),
             qPrintable(variable + '=' + folder));
    // What Qt takes from them follows.
    for (const QString &location : {QDir::tempPath(), QDir::homePath(),
                                    QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
                                    QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
                                    QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)})
        QVERIFY2(location.startsWith(testHome), qPrintable(location));

    // The component's log, on as in the program, lands in the test's folder.
    Modem modem;
    modem.setSimulatorConfig(SimulatorConfig::withDelays(0));
    // Enabled before opening, so that the simulated session leaves something in the log to
    // measure.
    modem.SetLogEnabled(true);
    modem.Open(-1, 1, QString(), 2);
    modem.Close();
    modem.SetLogEnabled(false);
    const QString log = TelvraxLog::defaultPath();
    QVERIFY2(log.startsWith(testHome + QStringLiteral("/state/")), qPrintable(log));
    // The size is 0 for a missing file as well as for an empty one, so this one check covers both.
    QVERIFY2(QFileInfo(log).size() > 0, qPrintable(log));
}

QTEST_GUILESS_MAIN(tst_TelvraxLog)
#include "tst_telvraxlog.moc"
