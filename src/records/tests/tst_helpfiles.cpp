/*
 * Places files in temporary folders and checks which folder ProgramFolders picks for a manual or a
 * sound, and that loaded settings name the same manual. The data functions list the files present
 * and the expected folder; the tests create those files before they ask. The last tests work on
 * the real build folder, from VARDECK_BIN_DIR, and on an installation made from it, so they need a
 * finished build with its manuals in place.
 */
#include "records/AppContext.h"
#include "records/ProgramFolders.h"

#include "resources/StringTables.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// Where the program finds its user manual (the folder beside its root, a copy
// beside the program itself, or the installed copy) and its alert sounds
// (beside the program, or the installed copy).
class TestHelpFiles : public QObject
{
    Q_OBJECT

private slots:
    // The tests expect the settings to name Vardeck_en.html, so the English strings are installed
    // whatever the language of the machine.
    void initTestCase() { InstallStringTables(QLocale(QLocale::English)); }
    void helpFolder_data();
    void helpFolder();
    void soundFolder_data();
    void soundFolder();
    void builtProgram_findsTheManualBesideItsRoot();
    void copiedBinFolder_findsTheCopyBesideTheProgram();
    void install_putsDesktopEntryIconAndBothManualsInPlace_data();
    void install_putsDesktopEntryIconAndBothManualsInPlace();
};

namespace {

// Makes the parent folders too, so the path "Doc/Vardeck_en.html/index.html" creates a folder with
// the manual's name. The content does not matter, and sound files get the same text.
void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<html></html>");
}

QString buildFolder()
{
    // cleanPath resolves the "..", turning "build/bin/.." into "build". The paths are compared as
    // text, so the short form is needed.
    return QDir::cleanPath(QStringLiteral(VARDECK_BIN_DIR "/.."));
}

} // namespace

void TestHelpFiles::helpFolder_data()
{
    QTest::addColumn<QStringList>("filesPresent"); // relative to the fixture; the program lives in app/bin
    QTest::addColumn<QString>("expected");

    // With no manual to find, the answer is still a usable path, the root's Doc, even though that
    // folder does not exist.
    QTest::newRow("none anywhere: the root's Doc as specified") << QStringList() << "app/Doc";
    QTest::newRow("root's Doc wins over the copy beside the program")
        << QStringList{"app/Doc/Vardeck_en.html", "app/bin/Doc/Vardeck_en.html"} << "app/Doc";
    // An installed program's root is the user's data folder, whose Doc wins over the installed copy.
    QTest::newRow("installed: the per-user root's Doc wins over the installed copy")
        << QStringList{"user/Doc/Vardeck_en.html", "app/Doc/Vardeck_en.html",
                       "app/share/vardeck/Doc/Vardeck_en.html"}
        << "user/Doc";
    QTest::newRow("copy beside the program") << QStringList{"app/bin/Doc/Vardeck_en.html"} << "app/bin/Doc";
    // The installed data folder makes user the root. Neither user/Doc nor app/bin/Doc exists, so
    // the search ends at the installed copy.
    QTest::newRow("installed copy") << QStringList{"app/share/vardeck/Doc/Vardeck_en.html"}
                                    << "app/share/vardeck/Doc";
    QTest::newRow("the other language at the root does not count")
        << QStringList{"app/Doc/Vardeck_it.html", "app/share/vardeck/Doc/Vardeck_en.html"}
        << "app/share/vardeck/Doc";
    QTest::newRow("a folder named like the file does not count")
        << QStringList{"app/Doc/Vardeck_en.html/index.html", "app/bin/Doc/Vardeck_en.html"} << "app/bin/Doc";
}

void TestHelpFiles::helpFolder()
{
    QFETCH(QStringList, filesPresent);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    // Made separately because a row may list no files, and the program folder has to exist in
    // every case.
    QVERIFY(QDir().mkpath(dir.filePath("app/bin")));
    for (const QString &file : filesPresent)
        touch(dir.filePath(file));

    const ProgramFolders folders(dir.filePath("app/bin"), dir.filePath("user"));
    QCOMPARE(folders.helpFolder("Vardeck_en.html"), dir.filePath(expected));

    // Settings take the same folder for the help file of their language.
    AppContext context({dir.filePath("app/bin"), dir.filePath("config"), dir.filePath("user")});
    context.settings().Load();
    QCOMPARE(context.settings().HelpPath, dir.filePath(expected));
    // The file name is added even when no manual exists: the first row expects
    // app/Doc/Vardeck_en.html.
    QCOMPARE(context.settings().HelpFile, dir.filePath(expected) + "/Vardeck_en.html");
}

void TestHelpFiles::soundFolder_data()
{
    QTest::addColumn<QStringList>("filesPresent"); // relative to the fixture; the program lives in app/bin
    QTest::addColumn<QString>("expected");

    // Unlike the manual, a sound that is not found falls back to the program's own folder, not to
    // a folder at the root.
    QTest::newRow("none anywhere: the program's folder") << QStringList() << "app/bin";
    QTest::newRow("beside the program (the build, a copied bin folder)")
        << QStringList{"app/bin/sms.wav", "app/share/vardeck/sounds/sms.wav"} << "app/bin";
    QTest::newRow("installed copy") << QStringList{"app/share/vardeck/sounds/sms.wav"}
                                    << "app/share/vardeck/sounds";
    // The file asked for decides, not the folder: ring.wav in the sounds folder does not help a
    // search for sms.wav.
    QTest::newRow("another sound installed does not count")
        << QStringList{"app/share/vardeck/sounds/ring.wav"} << "app/bin";
    QTest::newRow("at the root does not count") << QStringList{"app/sms.wav"} << "app/bin";
}

void TestHelpFiles::soundFolder()
{
    QFETCH(QStringList, filesPresent);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath("app/bin")));
    for (const QString &file : filesPresent)
        touch(dir.filePath(file));
    const ProgramFolders folders(dir.filePath("app/bin"), dir.filePath("user"));
    QCOMPARE(folders.soundFolder("sms.wav"), dir.filePath(expected));
}

void TestHelpFiles::builtProgram_findsTheManualBesideItsRoot()
{
    // The build copies the manual to build/Doc, so build/bin/vardeck finds it as an installed copy would.
    const ProgramFolders folders(QStringLiteral(VARDECK_BIN_DIR), QDir::tempPath() + "/no-such-user-folder");
    for (const QString &language : {QStringLiteral("en"), QStringLiteral("it")}) {
        const QString file = "Vardeck_" + language + ".html";
        QCOMPARE(folders.helpFolder(file), buildFolder() + "/Doc");
        // helpFolder names the root's Doc even when no manual is there, so the comparison above
        // proves little without this check that the file exists.
        QVERIFY2(QFileInfo(buildFolder() + "/Doc/" + file).isFile(), qPrintable(file));
        // The copy beside the program is needed as well, as
        // copiedBinFolder_findsTheCopyBesideTheProgram copies its files from there.
        QVERIFY2(QFileInfo(QStringLiteral(VARDECK_BIN_DIR "/Doc/") + file).isFile(), qPrintable(file));
    }
}

void TestHelpFiles::copiedBinFolder_findsTheCopyBesideTheProgram()
{
    QTemporaryDir dir;
    const QString bin = dir.filePath("elsewhere/bin");
    // QFile::copy does not create folders, so Doc has to be there first. The root, elsewhere, gets
    // no Doc of its own, which leaves the copy in bin as the one to find.
    QVERIFY(QDir().mkpath(bin + "/Doc"));
    for (const QString &language : {QStringLiteral("en"), QStringLiteral("it")}) {
        const QString file = "/Doc/Vardeck_" + language + ".html";
        QVERIFY(QFile::copy(QStringLiteral(VARDECK_BIN_DIR) + file, bin + file));
    }

    AppContext context({bin, dir.filePath("config"), dir.filePath("user")});
    context.settings().Load();
    QCOMPARE(context.settings().HelpFile, bin + "/Doc/Vardeck_en.html");
}

void TestHelpFiles::install_putsDesktopEntryIconAndBothManualsInPlace_data()
{
    QTest::addColumn<bool>("prefixWritable");
    // Either way the installed data folder marks an installed program, whose root is the user's data folder.
    QTest::newRow("writable prefix (as root)") << true;
    QTest::newRow("read-only prefix") << false;
}

void TestHelpFiles::install_putsDesktopEntryIconAndBothManualsInPlace()
{
    QFETCH(bool, prefixWritable);

    const QString cmake = QStandardPaths::findExecutable("cmake");
    if (cmake.isEmpty())
        QSKIP("cmake is not on the PATH");
    QTemporaryDir dir;
    const QString prefix = dir.filePath("prefix");
    QProcess install;
    // Installs only the desktop component from the existing build folder. The prefix keeps
    // everything inside the temporary folder.
    install.start(cmake, {"--install", buildFolder(), "--prefix", prefix, "--component", "desktop"});
    // Waits up to 20 seconds; the result is also false when cmake could not be started.
    QVERIFY(install.waitForFinished(20000));
    QVERIFY2(install.exitCode() == 0, install.readAllStandardError().constData());

    for (const char *file :
         {"share/applications/vardeck.desktop", "share/icons/hicolor/scalable/apps/vardeck.svg",
          "share/vardeck/Doc/Vardeck_en.html", "share/vardeck/Doc/Vardeck_it.html"})
        QVERIFY2(QFileInfo(prefix + '/' + file).isFile(), file);
    QFile entry(prefix + "/share/applications/vardeck.desktop");
    QVERIFY(entry.open(QIODevice::ReadOnly));
    const QByteArray text = entry.readAll();
    // The newlines on both sides make each entry match a whole line, so extra text before or after
    // it fails the test.
    QVERIFY(text.contains("\nExec=vardeck %f\n"));
    QVERIFY(text.contains("\nMimeType=text/csv;\n"));
    QVERIFY(text.contains("\nIcon=vardeck\n"));

    // The test makes the program folder itself, and does so before the prefix may become
    // read-only.
    QVERIFY(QDir().mkpath(prefix + "/bin"));
    if (!prefixWritable)
        QVERIFY(QFile::setPermissions(prefix, QFile::ReadOwner | QFile::ExeOwner));
    AppContext context({prefix + "/bin", dir.filePath("config"), dir.filePath("user")});
    context.settings().Load();
    const QString root = context.programFolders().root();
    // Lets the temporary folder be removed even when a comparison below fails.
    QFile::setPermissions(prefix, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QCOMPARE(root, dir.filePath("user"));
    // The root is the user folder, but it holds no Doc and neither does prefix/bin, so the manual
    // comes from the installed copy.
    QCOMPARE(context.settings().HelpFile, prefix + "/share/vardeck/Doc/Vardeck_en.html");
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestHelpFiles)
#include "tst_helpfiles.moc"
