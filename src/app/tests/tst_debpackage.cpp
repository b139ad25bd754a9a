// The Debian package as a user gets it: built with cpack from this build,
// its contents and control data read with dpkg-deb, checked with lintian,
// groff and appstreamcli where they are installed, then unpacked with
// dpkg-deb -x into a temporary root whose programs are run headless with a
// home folder of their own. The unpacked tree stays writable (as /usr is for
// root): an installed program must write nothing into it all the same.

#include "ProgramFiles.h"

#include "records/ProgramFolders.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Both paths are fixed at compile time from VARDECK_BIN_DIR, so the tests look at the build they
// were compiled in. BuildDir is the parent of the bin folder, where CPackConfig.cmake is expected.
const QString SourceBinDir = QStringLiteral(VARDECK_BIN_DIR);
const QString BuildDir = QStringLiteral(VARDECK_BIN_DIR "/..");

// exitCode stays -1 unless the program ended by itself, so a single check for 0 also rules out a
// crash and a timeout.
struct Result
{
    int exitCode = -1;
    QString out;
    QString err;
};

// A user's plain environment: no XDG folders named, so the defaults below home hold; no display. The
// sanitizers' options of a sanitized build go along.
QProcessEnvironment userEnvironment(const QString &home)
{
    // Starts empty instead of copying the system environment, so an XDG folder or display set in
    // the tester's shell cannot reach the program and move its files out of home.
    QProcessEnvironment env;
    env.insert("PATH", qEnvironmentVariable("PATH"));
    env.insert("HOME", home);
    env.insert("LANG", "C.UTF-8");
    // Copied only when set, so an unset option does not arrive as an empty one.
    for (const char *name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        if (qEnvironmentVariableIsSet(name))
            env.insert(name, qEnvironmentVariable(name));
    }
    return env;
}

// Runs a program to its end and keeps its two output channels apart, which lets callers demand an
// empty standard error. Without an env argument the program inherits the test's own environment;
// tests of installed programs pass userEnvironment() instead.
Result runTool(const QString &program, const QStringList &arguments,
               const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment(),
               const QString &workingFolder = QString(), int timeoutMs = 120000)
{
    QProcess process;
    process.setProcessEnvironment(env);
    if (!workingFolder.isEmpty())
        process.setWorkingDirectory(workingFolder);
    process.start(program, arguments);
    Result result;
    // waitForFinished() is also false when the program could not be started, so that case returns
    // here too, with exitCode -1 and empty out.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        // The killed process must be gone before the QProcess is destroyed at the return.
        process.waitForFinished();
        result.err = program + QStringLiteral(": timed out");
        return result;
    }
    // After a crash exitCode() means nothing, so -1 stands in for it.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// Every file and folder below root, with its size and modification time.
QStringList snapshot(const QString &root)
{
    QStringList entries;
    // Hidden brings in dot files and System brings in broken links and sockets, so stray files of
    // those kinds show up as well. Links to folders are listed but not followed.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // A folder gets -1 because its size depends on the file system. Its modification time
        // still counts: it changes when an entry is added or removed, so even a file created and
        // deleted again leaves a trace.
        entries << QStringLiteral("%1 %2 %3")
                       .arg(QDir(root).relativeFilePath(info.filePath()))
                       .arg(info.isDir() ? -1 : info.size())
                       .arg(info.lastModified().toMSecsSinceEpoch());
    }
    // The iterator promises no order, and two snapshots are compared element by element.
    entries.sort();
    return entries;
}

bool isElfExecutable(const QString &path)
{
    // The literal is split because a hex escape takes every hex digit that follows: in one piece,
    // the E of ELF would become part of the escape.
    static const QByteArray magic("\x7f"
                                  "ELF");
    QFile file(path);
    // An executable script fails on the four magic bytes, and a file shorter than that reads short
    // and compares unequal.
    return QFileInfo(path).isExecutable() && file.open(QIODevice::ReadOnly) && file.read(4) == magic;
}

} // namespace

// QtTest calls initTestCase() once before the other slots, which then read the package file, its
// listing and the unpacked tree it left in the members. If it fails or skips, none of them runs.
// Each slot ending in _data supplies the rows for the test of the same name.
class TestDebPackage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void contents_everyFileInItsPlace_data();
    void contents_everyFileInItsPlace();
    void contents_binHoldsProgramsOnly();
    void contents_everyFileOfTheBuiltBinFolderIsPackaged();
    void control_dependsOnTheQtLibrariesItLinks();
    void lintian_findsNoErrorOrWarning();
    void manPages_formatWithoutWarnings_data();
    void manPages_formatWithoutWarnings();
    void metainfo_validAndNamedAfterItsId();

    void installed_versionAndHelp_data();
    void installed_versionAndHelp();
    void installed_findsItsManualSoundsAndTheUsersTelvraxIni();
    void installed_unattendedListWritesOnlyIntoTheUsersFolders();

private:
    QString m_debFile;
    QString m_root;         // the package unpacked
    QStringList m_contents; // "mode owner path" of each entry, path without the leading "."
    // Holds the cpack output, the unpacked root and the tests' scratch files, and removes them all
    // when the test object goes.
    QTemporaryDir m_dir;
};

void TestDebPackage::initTestCase()
{
    const QString cpack = QStringLiteral(VARDECK_CPACK_COMMAND);
    // cpack is checked as a file at a configured path, while the Debian tools are looked up in
    // PATH.
    if (!QFileInfo(cpack).isExecutable() || QStandardPaths::findExecutable("dpkg-deb").isEmpty() ||
        QStandardPaths::findExecutable("dpkg-shlibdeps").isEmpty())
        QSKIP("cpack, dpkg-deb and dpkg-shlibdeps (dpkg-dev) are needed to build the package");
    QVERIFY(m_dir.isValid());

    const QString out = m_dir.filePath("out");
    // The output folder and the working folder both lie in the temporary folder, so packaging
    // leaves its files there and not in the build tree.
    const Result built = runTool(cpack, {"--config", BuildDir + "/CPackConfig.cmake", "-G", "DEB", "-B", out},
                                 QProcessEnvironment::systemEnvironment(), m_dir.path());
    QVERIFY2(built.exitCode == 0, qPrintable(built.out + built.err));
    const QStringList debs = QDir(out).entryList({"*.deb"}, QDir::Files);
    // Exactly one package, which also makes the first() below valid.
    QCOMPARE(debs.size(), 1);
    m_debFile = out + '/' + debs.first();
    QVERIFY2(
        QRegularExpression("^vardeck_" VARDECK_VERSION "_[a-z0-9]+\\.deb$").match(debs.first()).hasMatch(),
        qPrintable(debs.first()));

    const Result listing = runTool("dpkg-deb", {"--contents", m_debFile});
    QCOMPARE(listing.exitCode, 0);
    for (const QString &line : listing.out.split('\n', Qt::SkipEmptyParts)) {
        // drwxr-xr-x root/root         0 2026-12-18 21:48 ./usr/bin/
        const QStringList fields = line.split(' ', Qt::SkipEmptyParts);
        QVERIFY2(fields.size() >= 6, qPrintable(line));
        // Field 5 follows mode, owner, size, date and time. "./usr/bin/" becomes "/usr/bin/" and
        // then "/usr/bin", giving the entry "drwxr-xr-x root/root /usr/bin". The top entry "./"
        // becomes "/" and keeps its slash because of the size check.
        QString path = fields.at(5).mid(1);
        if (path.size() > 1 && path.endsWith('/'))
            path.chop(1);
        m_contents << fields.at(0) + ' ' + fields.at(1) + ' ' + path;
    }

    // Files unpacked by an ordinary user belong to that user, so ownership is judged from the
    // listing and the unpacked tree serves for contents and for running.
    m_root = m_dir.filePath("root");
    const Result unpacked = runTool("dpkg-deb", {"-x", m_debFile, m_root});
    QVERIFY2(unpacked.exitCode == 0, qPrintable(unpacked.err));
}

void TestDebPackage::contents_everyFileInItsPlace_data()
{
    QTest::addColumn<QString>("path");
    // Written as dpkg-deb prints it, with the file type first: the leading "-" means a link or
    // folder of the same name does not match.
    QTest::addColumn<QString>("mode");

    QTest::newRow("the program") << "/usr/bin/vardeck"
                                 << "-rwxr-xr-x";
    QTest::newRow("the modem tool") << "/usr/bin/telvrax"
                                    << "-rwxr-xr-x";
    QTest::newRow("desktop entry") << "/usr/share/applications/vardeck.desktop"
                                   << "-rw-r--r--";
    QTest::newRow("icon") << "/usr/share/icons/hicolor/scalable/apps/vardeck.svg"
                          << "-rw-r--r--";
    QTest::newRow("metainfo") << "/usr/share/metainfo/example.kestal.vardeck.metainfo.xml"
                              << "-rw-r--r--";
    QTest::newRow("English manual") << "/usr/share/vardeck/Doc/Vardeck_en.html"
                                    << "-rw-r--r--";
    QTest::newRow("Italian manual") << "/usr/share/vardeck/Doc/Vardeck_it.html"
                                    << "-rw-r--r--";
    for (const char *sound : {"sms.wav", "ring.wav", "cmd.wav"})
        QTest::newRow(sound) << QStringLiteral("/usr/share/vardeck/sounds/") + sound << "-rw-r--r--";
    QTest::newRow("man page of vardeck") << "/usr/share/man/man1/vardeck.1.gz"
                                         << "-rw-r--r--";
    QTest::newRow("man page of telvrax") << "/usr/share/man/man1/telvrax.1.gz"
                                         << "-rw-r--r--";
    QTest::newRow("copyright") << "/usr/share/doc/vardeck/copyright"
                               << "-rw-r--r--";
    QTest::newRow("changelog") << "/usr/share/doc/vardeck/changelog.gz"
                               << "-rw-r--r--";
}

void TestDebPackage::contents_everyFileInItsPlace()
{
    QFETCH(QString, path);
    QFETCH(QString, mode);
    // Compares the whole entry, for example "-rwxr-xr-x root/root /usr/bin/vardeck", so a wrong
    // mode, owner or path each fails the row.
    QVERIFY2(m_contents.contains(mode + " root/root " + path), qPrintable(m_contents.join('\n')));
}

void TestDebPackage::contents_binHoldsProgramsOnly()
{
    // Nothing outside /usr, nothing in /usr/local, and in /usr/bin only executables.
    for (const QString &entry : std::as_const(m_contents)) {
        // Sections count from 0, so this takes everything after mode and owner.
        const QString path = entry.section(' ', 2);
        QVERIFY2(path == "/" || path == "/usr" || path.startsWith("/usr/bin") ||
                     path.startsWith("/usr/share"),
                 qPrintable(entry));
        QVERIFY2(entry.section(' ', 1, 1) == "root/root", qPrintable(entry));
    }
    const QStringList inBin = QDir(m_root + "/usr/bin").entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // entryList() sorts by name, so the expected list must stay in alphabetical order. A new
    // program has to be added here.
    QCOMPARE(inBin, (QStringList{"telvrax", "vardeck"}));
    for (const QString &name : inBin)
        QVERIFY2(isElfExecutable(m_root + "/usr/bin/" + name), qPrintable(name));
    // Stripped: a program with its debugging data would be many times larger.
    QVERIFY(QFileInfo(m_root + "/usr/bin/vardeck").size() < QFileInfo(SourceBinDir + "/vardeck").size());
}

void TestDebPackage::contents_everyFileOfTheBuiltBinFolderIsPackaged()
{
    // What the build puts beside the program is part of it: a file that joins bin/ without an install rule
    // would be missing from every installed program.
    QDirIterator it(SourceBinDir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString relative = QDir(SourceBinDir).relativeFilePath(it.next());
        // Stays empty for a file that fits none of the kinds below, which the next check reports
        // by name. "Doc/Vardeck_en.html" maps to "/usr/share/vardeck/Doc/Vardeck_en.html" and
        // "ring.wav" to "/usr/share/vardeck/sounds/ring.wav".
        QString packaged;
        if (isElfExecutable(it.filePath()))
            packaged = "/usr/bin/" + relative;
        else if (relative.startsWith("Doc/"))
            packaged = "/usr/share/vardeck/" + relative;
        else if (relative.endsWith(".wav"))
            packaged = "/usr/share/vardeck/sounds/" + relative;
        QVERIFY2(!packaged.isEmpty(), qPrintable(relative + " has no place in the package"));
        QVERIFY2(QFileInfo(m_root + packaged).isFile(), qPrintable(packaged));
    }
}

void TestDebPackage::control_dependsOnTheQtLibrariesItLinks()
{
    // Asked for several fields, dpkg-deb prints each as "Name: value". The newline in the checks
    // below ends the value, so a Version with a revision such as "-1" appended would fail.
    const Result fields = runTool("dpkg-deb", {"--field", m_debFile, "Package", "Version", "Depends"});
    QCOMPARE(fields.exitCode, 0);
    QVERIFY2(fields.out.contains("Package: vardeck\n"), qPrintable(fields.out));
    QVERIFY2(fields.out.contains("Version: " VARDECK_VERSION "\n"), qPrintable(fields.out));
    // A substring is enough, so a package name with a suffix, such as libqt6core6t64, also
    // satisfies the check.
    for (const char *library : {"libqt6core6", "libqt6gui6", "libqt6widgets6", "libqt6serialport6",
                                "libqt6network6", "libqt6multimedia6", "libc6"})
        QVERIFY2(fields.out.contains(QLatin1String(library)), library);

    // The changelog's latest entry is this version (a version change needs an entry of its own).
    const Result changelog = runTool("gzip", {"-dc", m_root + "/usr/share/doc/vardeck/changelog.gz"});
    QCOMPARE(changelog.exitCode, 0);
    QVERIFY2(changelog.out.startsWith("vardeck (" VARDECK_VERSION ") "), qPrintable(changelog.out));
}

void TestDebPackage::lintian_findsNoErrorOrWarning()
{
    if (QStandardPaths::findExecutable("lintian").isEmpty())
        QSKIP("lintian is not installed");
    // The exit code reflects errors and warnings only; the empty output demanded below also fails
    // on any other tag lintian prints.
    const Result checked = runTool("lintian", {"--fail-on", "error,warning", m_debFile});
    // As root lintian says so on standard error, which is no finding.
    QVERIFY2(checked.exitCode == 0 && checked.out.isEmpty(), qPrintable(checked.out + checked.err));
}

void TestDebPackage::manPages_formatWithoutWarnings_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("name");
    QTest::newRow("vardeck") << "vardeck.1.gz"
                             << "vardeck - send and receive SMS through a GSM modem or phone";
    QTest::newRow("telvrax") << "telvrax.1.gz"
                             << "telvrax - drive a GSM modem or phone from the command line";
}

void TestDebPackage::manPages_formatWithoutWarnings()
{
    QFETCH(QString, page);
    QFETCH(QString, name);
    if (QStandardPaths::findExecutable("groff").isEmpty())
        QSKIP("groff is not installed");
    const Result text = runTool("gzip", {"-dc", m_root + "/usr/share/man/man1/" + page});
    QCOMPARE(text.exitCode, 0);
    // Any "@" counts as a leftover placeholder, so the man pages cannot contain one in their text,
    // not even in a mail address.
    QVERIFY2(!text.out.contains('@'), "every placeholder filled in");
    // Written beside the unpacked root, not into it, and named after the page so the two rows keep
    // separate files.
    const QString roff = m_dir.filePath(page + ".roff");
    QVERIFY(writeText(roff, text.out));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LANG", "C.UTF-8");
    // -ww turns on all warnings. groff can warn and still exit with 0, so standard error must be
    // empty too.
    const Result formatted = runTool("groff", {"-man", "-Tutf8", "-ww", roff}, env);
    QCOMPARE(formatted.exitCode, 0);
    QCOMPARE(formatted.err, QString());
    // The text a reader meets, with the version of this build in its footer.
    QString plain = formatted.out;
    // Terminal output may overstrike: a bold v comes as v, backspace, v, and dropping each
    // character followed by a backspace leaves one v. In this C++ string \b is the backspace
    // character itself, not the word boundary of regular expressions.
    plain.remove(QRegularExpression(".\b"));
    // The utf8 device may print a hyphen as U+2010 and a minus as U+2212, while the expected names
    // use the ASCII "-".
    plain.replace(QChar(0x2010), '-').replace(QChar(0x2212), '-');
    QVERIFY2(plain.contains(name), qPrintable(plain.left(400)));
    QVERIFY2(plain.contains("Vardeck " VARDECK_VERSION), qPrintable(plain.right(200)));
}

void TestDebPackage::metainfo_validAndNamedAfterItsId()
{
    const QString file = m_root + "/usr/share/metainfo/example.kestal.vardeck.metainfo.xml";
    const QString text = readText(file);
    QVERIFY(text.contains("<id>example.kestal.vardeck</id>"));
    // It launches the desktop entry the package installs.
    QVERIFY(text.contains("<launchable type=\"desktop-id\">vardeck.desktop</launchable>"));
    QVERIFY(QFileInfo(m_root + "/usr/share/applications/vardeck.desktop").isFile());
    QVERIFY(text.contains("<release version=\"" VARDECK_VERSION "\""));
    // Placed after the text checks, so those still run where appstreamcli is missing.
    if (QStandardPaths::findExecutable("appstreamcli").isEmpty())
        QSKIP("appstreamcli is not installed");
    // --no-net keeps the result independent of a network connection.
    const Result validated = runTool("appstreamcli", {"validate", "--no-net", file});
    QVERIFY2(validated.exitCode == 0, qPrintable(validated.out + validated.err));
}

void TestDebPackage::installed_versionAndHelp_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("outputStart");
    QTest::newRow("vardeck --version") << "vardeck"
                                       << "--version"
                                       << "Vardeck " VARDECK_VERSION "\n";
    // The version is written out here instead of taken from VARDECK_VERSION, so this row is edited
    // by hand when the help text changes.
    QTest::newRow("vardeck --help") << "vardeck"
                                    << "--help"
                                    << "Vardeck 2.14: sends and receives SMS";
    QTest::newRow("telvrax --version") << "telvrax"
                                       << "--version"
                                       << "telvrax " VARDECK_VERSION "\n";
    QTest::newRow("telvrax --help") << "telvrax"
                                    << "--help"
                                    << "usage: telvrax ports\n";
}

void TestDebPackage::installed_versionAndHelp()
{
    QFETCH(QString, program);
    QFETCH(QString, argument);
    QFETCH(QString, outputStart);

    QTemporaryDir home;
    const Result result = runTool(m_root + "/usr/bin/" + program, {argument}, userEnvironment(home.path()));
    QCOMPARE(result.exitCode, 0);
    // Only the start is compared, since help goes on after its first line. The version rows end in
    // a newline, so nothing may follow the number on that line.
    QVERIFY2(result.out.startsWith(outputStart), qPrintable(result.out));
    QCOMPARE(result.err, QString());
    QVERIFY(QDir(home.path()).isEmpty());
}

void TestDebPackage::installed_findsItsManualSoundsAndTheUsersTelvraxIni()
{
    QTemporaryDir home;
    // The class is asked directly, within the test process, with the unpacked bin folder and a
    // user data folder. It must take root() from the user's folder but manuals and sounds from the
    // package's share folder.
    const ProgramFolders folders(m_root + "/usr/bin", home.filePath(".local/share/Vardeck"));
    QVERIFY(folders.isInstalled());
    QCOMPARE(folders.root(), home.filePath(".local/share/Vardeck"));
    QCOMPARE(folders.helpFolder("Vardeck_it.html"), m_root + "/usr/share/vardeck/Doc");
    QCOMPARE(folders.soundFolder("ring.wav"), m_root + "/usr/share/vardeck/sounds");

    // The installed tool reads the user's Telvrax.ini (nothing can stand beside it in /usr/bin).
    QVERIFY(writeText(home.filePath(".config/Vardeck/Telvrax.ini"), "[Ports]\nCOM57=/dev/null\n"));
    const Result ports = runTool(m_root + "/usr/bin/telvrax", {"ports"}, userEnvironment(home.path()));
    QCOMPARE(ports.exitCode, 0);
    // The ini line COM57=/dev/null must come back as port 57 with that device. A substring match
    // lets other ports appear in the output.
    QVERIFY2(
        ports.out.contains("{\"result\":\"port\",\"port\":57,\"name\":\"COM57\",\"device\":\"/dev/null\"}"),
        qPrintable(ports.out + ports.err));
}

void TestDebPackage::installed_unattendedListWritesOnlyIntoTheUsersFolders()
{
    QTemporaryDir home;
    const QString h = home.path();
    QVERIFY(writeText(h + "/.config/Vardeck/Telvrax.ini",
                      "[Simulator]\nConnectDelayMs=5\nSendDelayMs=5\nCommandDelayMs=5\nReportDelayMs=50\n"
                      "ReplyDelayMs=100\n"));
    QVERIFY(writeText(h + "/.config/Vardeck/Vardeck.ini",
                      "[Settings]\nVersion=2.14.0\nModemType=-1\nTxMode=2\n"));
    // Each row is number, name and text; the first must appear in the output below as SMS(0) to
    // Anna with "hello one".
    QVERIFY(writeText(h + "/lists/friends.csv", "+391234567;Anna;hello one\n+391234568;Bruno;hello two\n"));
    const QString runtime = h + "/runtime";
    QVERIFY(QDir().mkpath(runtime));
    // A runtime folder is meant to be accessible to its owner alone, and Qt warns about one with
    // wider permissions.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QStringList rootBefore = snapshot(m_root);
    // m_root lies inside m_dir, so this covers it again together with the package file and the
    // cpack output. The home is a separate temporary folder, so what the programs may write there
    // does not show.
    const QStringList outsideHomeBefore = snapshot(m_dir.path());

    QProcessEnvironment env = userEnvironment(h);
    env.insert("XDG_RUNTIME_DIR", runtime);
    const Result tool = runTool(m_root + "/usr/bin/telvrax", {"--type", "-1", "--log", "identify"}, env);
    QVERIFY2(tool.exitCode == 0, qPrintable(tool.err));
    // The list is named relative to the working folder; the last check expects the settings to
    // hold its full path.
    const Result run = runTool(m_root + "/usr/bin/vardeck", {"friends.csv"}, env, h + "/lists", 60000);
    QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
    QVERIFY2(run.out.contains("  SMS(0) sent to <Anna, +391234567>: OK   (\"hello one\")\n") &&
                 run.out.contains("  SMS(1) sent to <Bruno, +391234568>: OK   (\"hello two\")\n"),
             qPrintable(run.out));

    // Times are part of the snapshot, so rewriting a file with the same contents fails as well.
    QCOMPARE(snapshot(m_root), rootBefore);
    QCOMPARE(snapshot(m_dir.path()), outsideHomeBefore);
    const QString data = h + "/.local/share/Vardeck";
    // The log ends its lines with \r\n, and including that in the match makes sure the path stops
    // at /usr/bin.
    QVERIFY2(readText(data + "/Log/Vardeck.log").contains("  App path = " + m_root + "/usr/bin\r\n"),
             qPrintable(readText(data + "/Log/Vardeck.log").left(600)));
    const QStringList journals = QDir(data + "/Data/Send").entryList({"tx_*.csv"}, QDir::Files);
    QCOMPARE(journals.size(), 1);
    // One "hello " for each of the two messages, so a message missing from the journal or entered
    // twice changes the count.
    QCOMPARE(readText(data + "/Data/Send/" + journals.first()).count("hello "), 2);
    QVERIFY(QFileInfo(data + "/Data/List/recent.csv").isFile());
    QVERIFY(QFileInfo(h + "/.local/state/Vardeck/Telvrax.log").isFile());
    QVERIFY(
        readText(h + "/.config/Vardeck/Vardeck.ini").contains("ListFilename=" + h + "/lists/friends.csv"));
}

// Sets up a QCoreApplication, so the test itself needs no display either.
QTEST_GUILESS_MAIN(TestDebPackage)
#include "tst_debpackage.moc"
