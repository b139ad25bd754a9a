/*
 * Builds AppContext and ProgramFolders over temporary folders and checks the paths and settings
 * that come out. A context takes the program, configuration and user data folders, in that order,
 * and the tests call Load on its settings before they compare any path. Tests that change
 * permissions, the current folder or the environment put them back before comparing, because a
 * failed QCOMPARE leaves the function at once.
 */
#include "records/AppContext.h"
#include "records/ProgramFolders.h"

#include "foundation/KestalResource.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestAppContext : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void context_keepsEverythingInItsOwnFolders();
    void contexts_shareNoState();
    void root_isBesideTheProgramFolderOrPerUser_data();
    void root_isBesideTheProgramFolderOrPerUser();
    void root_isAbsoluteAndClean();
    void defaultUserDataFolder_followsXdgDataHome();
};

// Qt Test runs this once before the other tests, so all of them work with this one-entry string
// table.
void TestAppContext::initTestCase()
{
    SetStringTable({{100, "en"}});
}

void TestAppContext::context_keepsEverythingInItsOwnFolders()
{
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.path() + "/app/bin"));
    AppContext context({dir.path() + "/app/bin", dir.path() + "/config", dir.path() + "/user"});

    QCOMPARE(context.programFolder(), dir.path() + "/app/bin");
    QCOMPARE(context.dialogs(), nullptr);
    QCOMPARE(context.CommandLineFile(), QString());
    QVERIFY(!context.log().IsOpened());

    Settings &settings = context.settings();
    // The config folder is still empty, which makes this a first run. The root is the parent of
    // app/bin, so Log and Data are expected in app.
    settings.Load();
    QVERIFY(settings.IsFirstRun());
    QCOMPARE(settings.LogPath, dir.path() + "/app/Log");
    QCOMPARE(settings.DataPath, dir.path() + "/app/Data");
    settings.Save();
    QCOMPARE(context.settingsStore().filePath("Vardeck"), dir.path() + "/config/Vardeck/Vardeck.ini");
    QVERIFY(QFile::exists(dir.path() + "/config/Vardeck/Vardeck.ini"));
}

// The first context saves a changed port before the second one loads, so a shared file or shared
// static state would show up as 9 instead of 1 in the second.
void TestAppContext::contexts_shareNoState()
{
    QTemporaryDir first;
    QTemporaryDir second;
    AppContext a({first.path() + "/bin", first.path() + "/config", first.path() + "/user"});
    AppContext b({second.path() + "/bin", second.path() + "/config", second.path() + "/user"});
    a.SetCommandLineFile("list.csv");
    a.settings().Load();
    a.settings().CommPort = 9;
    a.settings().Save();

    b.settings().Load();
    QVERIFY(b.settings().IsFirstRun());
    QCOMPARE(b.settings().CommPort, qint16(1));
    QCOMPARE(b.CommandLineFile(), QString());

    // A third context over the first one's folders gets the 9 from the saved file, which proves
    // that the value was really written.
    AppContext again({first.path() + "/bin", first.path() + "/config", first.path() + "/user"});
    again.settings().Load();
    QCOMPARE(again.settings().CommPort, qint16(9));
}

void TestAppContext::root_isBesideTheProgramFolderOrPerUser_data()
{
    QTest::addColumn<bool>("parentWritable");
    QTest::addColumn<QString>("besideTheProgram"); // a folder made in the parent, "" for none
    QTest::addColumn<bool>("perUser");
    QTest::newRow("copied program: beside its folder") << true << "" << false;
    QTest::newRow("copied program with a share folder of its own") << true << "share/other" << false;
    QTest::newRow("installed program: per-user folder") << false << "share/vardeck" << true;
    QTest::newRow("read-only parent: per-user folder") << false << "" << true;
    // Root may write into /usr, which is still not the place for a log or journals.
    QTest::newRow("installed program in a writable prefix (root): per-user folder")
        << true << "share/vardeck" << true;
}

// Lays out a prefix with a bin folder and compares the root with either the prefix or the user
// folder. With share/vardeck present the user folder is expected even when the prefix is writable.
void TestAppContext::root_isBesideTheProgramFolderOrPerUser()
{
    QFETCH(bool, parentWritable);
    QFETCH(QString, besideTheProgram);
    QFETCH(bool, perUser);
    QTemporaryDir dir;
    const QString prefix = dir.path() + "/prefix";
    QVERIFY(QDir().mkpath(prefix + "/bin"));
    if (!besideTheProgram.isEmpty())
        QVERIFY(QDir().mkpath(prefix + '/' + besideTheProgram));
    // Has to come after the folders are made, since nothing can be created in the prefix once its
    // write permission is gone.
    if (!parentWritable)
        QVERIFY(QFile::setPermissions(prefix, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                                  QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));

    AppContext context({prefix + "/bin", dir.path() + "/config", dir.path() + "/user/Vardeck"});
    context.settings().Load();
    const QString actualRoot = context.programFolders().root();
    // The root was read above, while the prefix was still restricted. Write permission returns
    // before the comparisons so that the temporary folder can be removed even when one fails.
    QFile::setPermissions(prefix, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const QString root = perUser ? dir.path() + "/user/Vardeck" : prefix;
    QCOMPARE(actualRoot, root);
    QCOMPARE(context.settings().LogPath, root + "/Log");
    QCOMPARE(context.settings().HelpPath, root + "/Doc");
    QCOMPARE(context.settings().TxPath, root + "/Data/Send");
}

void TestAppContext::root_isAbsoluteAndClean()
{
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.path() + "/app/bin"));
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    // A relative path is taken from the current folder, so root() is called before that is
    // restored. "app/./bin/../bin" reduces to app/bin, whose parent is app.
    const QString root = ProgramFolders("app/./bin/../bin").root();
    QDir::setCurrent(previous);

    QCOMPARE(root, dir.path() + "/app");
}

void TestAppContext::defaultUserDataFolder_followsXdgDataHome()
{
    QTemporaryDir dir;
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", dir.path().toUtf8());
    const ProgramFolders folders;
    // A null array means that the variable was not set. Putting it back with qputenv would leave
    // it set but empty, so it is removed instead.
    if (saved.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", saved);

    // Asked after the environment is restored, so the folder must have been settled when the
    // object was constructed.
    QCOMPARE(folders.userDataFolder(), dir.path() + "/Vardeck");
    QCOMPARE(folders.programFolder(), QCoreApplication::applicationDirPath());
}

QTEST_GUILESS_MAIN(TestAppContext)
#include "tst_appcontext.moc"
