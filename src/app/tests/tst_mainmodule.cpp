/*
 * Drives the start and the end of the program inside the test process. A test builds a Program
 * over a folder tree, calls Main or only ParseCommandLine, lets the event loop run until
 * Initialising() turns false, then asks for a close and compares dialogs, end codes, log and
 * settings. The end callback only records its code, so the test outlives the shutdown and can read
 * what it left on disk. Programs given the same root compete for the lock file under Data, which
 * is how a second copy is played.
 */
#include "app/MainModule.h"
#include "app/MainSession.h"
#include "app/frmMain.h"

#include "records/AppContext.h"
#include "resources/StringTables.h"

#include "foundation/LockedResource.h"
#include "testsupport/ScriptedDialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// One program life in-process: a context over temporary folders, scripted
// dialogs, and a process end that is only recorded.
struct Program
{
    // Comes before root, whose initialiser reads dir.path(), and before context and module:
    // members are destroyed in reverse order, so the folder is removed only after both are gone.
    // With a shared root this folder is still created but not used.
    QTemporaryDir dir;
    QString root; // the temporary folder, or another program's
    // The context is handed this object's address, so it stands above context and outlives it.
    ScriptedDialogs dialogs;
    // A list rather than one number: comparing it with {0} also shows that the end was reported
    // exactly once.
    QList<int> ends;
    // The module works on a reference to this context, so it must be built first and destroyed
    // last.
    std::unique_ptr<AppContext> context;
    std::unique_ptr<MainModule> module;

    // sharedRoot: the folders of another program (its copy started again).
    explicit Program(const QString &sharedRoot = QString())
        : root(sharedRoot.isEmpty() ? dir.path() : sharedRoot)
    {
        // mkpath also succeeds on an existing folder, so a Program on a shared root passes here
        // too. Only bin is made; config is left for the program to create.
        QDir(root).mkpath("bin");
        context = std::make_unique<AppContext>(
            AppContext::Folders{root + "/bin", root + "/config", root + "/user"});
        context->setDialogs(&dialogs);
        // Both callbacks capture this, so they are bound to this very object; its QTemporaryDir
        // and unique_ptr members already keep a Program from being copied.
        module = std::make_unique<MainModule>(*context, [this](int code) { ends << code; });
        module->setErrorOutput([this](const QString &text) { errorOutput += text; });
    }

    // Text is appended, so a comparison covers everything reported so far. It is already
    // constructed when the constructor body installs the callback that writes to it.
    QString errorOutput;

    // Reads the file afresh on each call. A file that cannot be opened gives an empty string, so a
    // check that "Version" is absent also holds when nothing was saved at all.
    QString storedSettings() const
    {
        QFile file(root + "/config/Vardeck/Vardeck.ini");
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Opened without the Text flag, so carriage returns survive and the checks for a last line
    // ending in "\r\n" can hold.
    QString logText() const
    {
        QFile file(root + "/Log/Vardeck.log");
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
};

} // namespace

// Qt Test runs the private slots in the order of declaration and feeds each test from the _data
// slot of the same name. The tests share no Program, so one that fails leaves no state to the
// next.
class TestMainModule : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void parseCommandLine_data();
    void parseCommandLine();
    void invalidArguments_screenlessGetNoBox();

    void firstActivationEndsTheStart();

    void closeRequest_data();
    void closeRequest();

    void systemCloseDuringTheSendQuestion_endsTheProgram();
    void systemCloseDuringStartWaitsForTheWindow_data();
    void systemCloseDuringStartWaitsForTheWindow();

    void secondProgramOnTheDataFolder_refused_data();
    void secondProgramOnTheDataFolder_refused();
    void lockOfAProgramThatDied_isTakenOver();
};

void TestMainModule::initTestCase()
{
    // The tests compare titles and prompts word for word, so the language is fixed here instead of
    // following the machine's locale.
    InstallStringTables(QLocale(QLocale::English));
}

void TestMainModule::parseCommandLine_data()
{
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("file");

    // A relative name is the start folder's (the current folder of the test).
    const QString here = QDir::currentPath() + '/';
    const QString parent = QFileInfo(QDir::currentPath() + "/..").absoluteFilePath();
    // Accepted does not mean that a file was named: this row and the next pass with an empty
    // CommandLineFile.
    QTest::newRow("empty") << "" << true << "";
    QTest::newRow("blanks only") << "   " << true << "";
    // The extension is matched whatever its case, but the path comes back with its capitals as
    // typed. Being absolute, it gets no folder put in front.
    QTest::newRow("quoted path in capitals, blanks inside")
        << "\"/home/u/My Lists/Clients.CSV\"" << true << "/home/u/My Lists/Clients.CSV";
    QTest::newRow(".csv before another extension") << "list.csv.bak" << true << here + "list.csv.bak";
    QTest::newRow("surrounding blanks are dropped") << "  list.csv  " << true << here + "list.csv";
    // Removing the outer pair from ""a.csv"" leaves "a.csv" with its quotes. That no longer starts
    // with a slash, so it counts as a relative name and the inner quotes stay part of it.
    QTest::newRow("only one pair of quotes is removed") << "\"\"a.csv\"\"" << true << here + "\"a.csv\"";
    // The quotes go first, then the name is resolved: with /a/b as the current folder, parent is
    // /a and the result /a/My Lists/b.csv, without any ".." left in it.
    QTest::newRow("relative name with a folder, quoted")
        << "\"../My Lists/b.csv\"" << true << QDir::cleanPath(parent + "/My Lists/b.csv");
    // A refused line must leave CommandLineFile empty, so nothing of the rejected text can be
    // taken for a list later.
    QTest::newRow("single option letter") << "-x" << false << "";
    QTest::newRow("file of another kind") << "list.txt" << false << "";
}

void TestMainModule::parseCommandLine()
{
    QFETCH(QString, commandLine);
    QFETCH(bool, accepted);
    QFETCH(QString, file);

    Program program;
    // A platform somebody looks at.
    program.module->setScreenCheck([] { return true; });
    QCOMPARE(program.module->ParseCommandLine(commandLine), accepted);
    QCOMPARE(program.context->CommandLineFile(), file);
    // Acceptance is silent on both channels, the box and the error text.
    if (accepted) {
        QVERIFY(program.dialogs.calls().isEmpty());
        QVERIFY(program.errorOutput.isEmpty());
        return;
    }
    // QCOMPARE leaves the function when it fails, so first() below is not reached with an empty
    // list.
    QCOMPARE(program.dialogs.calls().size(), 1);
    const ScriptedDialogs::Call &box = program.dialogs.calls().first();
    QCOMPARE(box.title, QString("Invalid call arguments"));
    QCOMPARE(box.prompt, QString("Call syntax:\n\nVardeck [<filename.csv>]"));
    QCOMPARE(box.style, Dialogs::Critical + Dialogs::OkOnly);
    // Whoever started it from a shell reads it there too.
    QCOMPARE(program.errorOutput,
             QString("Invalid call arguments\nCall syntax:\n\nVardeck [<filename.csv>]\n"));
}

void TestMainModule::invalidArguments_screenlessGetNoBox()
{
    Program program;
    // Has to be set before Main, which parses the command line and decides there whether a box may
    // be shown.
    program.module->setScreenCheck([] { return false; });
    // False means that there is nothing to run; the caller finds the status in exitCode().
    QVERIFY(!program.module->Main("-x"));
    QCOMPARE(program.module->exitCode(), int(MainModule::ExitInvalidArguments));
    // The line above follows the enumerator wherever it goes; this one pins the number itself,
    // which a calling script sees.
    QCOMPARE(program.module->exitCode(), 64);
    // A box there would wait for an answer nobody can give.
    QVERIFY(program.dialogs.calls().isEmpty());
    QCOMPARE(program.errorOutput,
             QString("Invalid call arguments\nCall syntax:\n\nVardeck [<filename.csv>]\n"));
    QVERIFY(!program.module->MainWindow());
}

void TestMainModule::firstActivationEndsTheStart()
{
    Program program;
    QVERIFY(program.module->Main(QString()));
    frmMain *window = program.module->MainWindow();
    QVERIFY(window);
    QCOMPARE(window->windowTitle(), QString("Vardeck 2.14"));
    // Main returns in the middle of the start. These two checks must stand before anything that
    // runs the event loop, because the first activation arrives there and changes both.
    QVERIFY(window->session().Initialising());
    QVERIFY(program.module->Splash());

    // The first activation comes even when no window manager activates the
    // window; it unloads the splash and ends the initialisation.
    QTRY_VERIFY(!window->session().Initialising());
    QVERIFY(!program.module->Splash());
    QCOMPARE(window->session().GetSendState(), SendState::Idle);
    QCOMPARE(window->session().FailedSendRefCounter().Value(), 1000);
    QCOMPARE(window->session().ReceivedRefCounter().Value(), 10000);
    // The pointer is tested first, so a session without the lock object fails the check instead of
    // crashing the test.
    QVERIFY(window->session().ModemExclusive() && window->session().ModemExclusive()->IsFree());
    QVERIFY(program.dialogs.calls().isEmpty());
    // Completing the start must not by itself report an end.
    QVERIFY(program.ends.isEmpty());
}

void TestMainModule::closeRequest_data()
{
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<SendState>("sendState");
    QTest::addColumn<bool>("bySystem");
    // Zero means that no answer is queued; the rows with zero are those in which no question may
    // appear.
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("shutDown");
    // Compared only when shutDown is true, so the zero in the row answered No is never looked at.
    QTest::addColumn<int>("exitCode");

    QTest::newRow("idle window closes without a question")
        << "" << SendState::Idle << false << 0 << false << true << 0;
    QTest::newRow("single send, user answers No: window stays")
        << "" << SendState::SingleSend << false << int(Dialogs::No) << true << false << 0;
    QTest::newRow("list send, user answers Yes: shutdown")
        << "" << SendState::ListSend << false << int(Dialogs::Yes) << true << true << 0;
    // The same send state as in the row answered No, but the request comes from the system: nobody
    // is asked and the program ends.
    QTest::newRow("send running, operating system close: no question")
        << "" << SendState::SingleSend << true << 0 << false << true << 0;
    // The list does not exist: the unattended batch ends with "not sent".
    QTest::newRow("unattended run answers its own question")
        << "list.csv" << SendState::CommandLineBatch << false << 0 << false << true << 2;
}

void TestMainModule::closeRequest()
{
    QFETCH(QString, commandLine);
    QFETCH(SendState, sendState);
    QFETCH(bool, bySystem);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    QFETCH(bool, shutDown);
    QFETCH(int, exitCode);

    Program program;
    QVERIFY(program.module->Main(commandLine));
    frmMain *window = program.module->MainWindow();
    // The start has to be over first. A system close made earlier is held back until then, and the
    // checks that follow the request directly would run too soon.
    QTRY_VERIFY(!window->session().Initialising());
    if (answer)
        program.dialogs.queueAnswer(answer);
    // The state is set by hand, with no real send behind it: the rows test only how a close
    // request reacts to it.
    window->session().SetSendState(sendState);

    if (bySystem)
        program.module->RequestSystemClose();
    else
        window->close();

    // No event loop runs between the request and these checks, so the question, the answer and the
    // whole shutdown must be finished when the call returns.
    const QList<ScriptedDialogs::Call> boxes = program.dialogs.messageBoxes();
    QCOMPARE(boxes.size(), asked ? 1 : 0);
    if (asked) {
        QCOMPARE(boxes.first().title, QString("Operation in progress"));
        QCOMPARE(
            boxes.first().prompt,
            QString("A send operation is in progress.\r\nWould you like to exit and stop current sending?"));
        QCOMPARE(boxes.first().style, Dialogs::YesNo + Dialogs::Exclamation);
    }
    // A refused close must leave no half-done shutdown: the log is still open and the settings are
    // unsaved, since "Version" would appear in the file only after a save.
    if (!shutDown) {
        QVERIFY(window->isVisible());
        QVERIFY(program.ends.isEmpty());
        QVERIFY(program.context->log().IsOpened());
        QVERIFY(!program.storedSettings().contains("Version"));
        return;
    }
    QCOMPARE(program.ends, QList<int>{exitCode});
    QVERIFY(!program.context->log().IsOpened());
    // The farewell must be the very last line, so nothing may be logged after it.
    QVERIFY(program.logText().endsWith("  GOODBYE!\r\n"));
    QVERIFY(program.storedSettings().contains("Version=2.14.0"));
}

void TestMainModule::systemCloseDuringTheSendQuestion_endsTheProgram()
{
    Program program;
    QVERIFY(program.module->Main(QString()));
    frmMain *window = program.module->MainWindow();
    QTRY_VERIFY(!window->session().Initialising());
    // A running send makes window->close() ask its question, and the nested request below needs
    // that question to be open.
    window->session().SetSendState(SendState::SingleSend);
    // SIGTERM while the user still looks at the question, who then says No.
    program.dialogs.setDuringCall([&program](const ScriptedDialogs::Call &call) {
        if (call.title == "Operation in progress")
            program.module->RequestSystemClose();
    });
    // No is the telling answer: with Yes the program would end anyway, and the test could not show
    // that the system's request outweighs the user's.
    program.dialogs.queueAnswer(Dialogs::No);
    window->close();

    // One box and one end code, although two requests overlap: the system's request neither asks
    // again nor makes the shutdown run twice when the outer close() resumes.
    QCOMPARE(program.dialogs.messageBoxes().size(), 1);
    QCOMPARE(program.ends, QList<int>{0});
    QVERIFY(program.logText().endsWith("  GOODBYE!\r\n"));
    QVERIFY(program.storedSettings().contains("Version=2.14.0"));
}

void TestMainModule::systemCloseDuringStartWaitsForTheWindow_data()
{
    QTest::addColumn<bool>("beforeTheWindowExists");

    QTest::newRow("before the main window exists") << true;
    QTest::newRow("before its first activation") << false;
}

void TestMainModule::systemCloseDuringStartWaitsForTheWindow()
{
    QFETCH(bool, beforeTheWindowExists);

    Program program;
    // The request is made on a module that has no window yet. Main must remember it, still return
    // true and build the window as usual.
    if (beforeTheWindowExists)
        program.module->RequestSystemClose();
    QVERIFY(program.module->Main(QString()));
    if (!beforeTheWindowExists)
        program.module->RequestSystemClose();
    frmMain *window = program.module->MainWindow();
    // Checked before the event loop runs again: the request is pending and has ended nothing so
    // far.
    QVERIFY(window->session().Initialising());
    QVERIFY(program.ends.isEmpty());

    // The full shutdown follows once the start is complete: nothing is lost.
    QTRY_COMPARE(program.ends, QList<int>{0});
    // The window is still read after the end was reported, so the module has to keep it alive
    // beyond the end callback.
    QVERIFY(!window->session().Initialising());
    QVERIFY(program.dialogs.calls().isEmpty());
    QVERIFY(program.storedSettings().contains("Version=2.14.0"));
    QVERIFY(program.logText().endsWith("  GOODBYE!\r\n"));
}

void TestMainModule::secondProgramOnTheDataFolder_refused_data()
{
    QTest::addColumn<bool>("screen");
    QTest::newRow("with a screen: a box") << true;
    QTest::newRow("without a screen: no box that would wait for ever") << false;
}

void TestMainModule::secondProgramOnTheDataFolder_refused()
{
    QFETCH(bool, screen);

    Program first;
    QVERIFY(first.module->Main(QString()));
    frmMain *window = first.module->MainWindow();
    QTRY_VERIFY(!window->session().Initialising());
    // Taken after the start is complete, as the reference for the comparison once the second
    // program has been refused.
    const QString firstLog = first.logText();
    // A long run: its lock is old, and still not stale.
    QFile lockFile(first.root + "/Data/Vardeck.lock");
    QVERIFY(lockFile.open(QIODevice::ReadWrite));
    // Sets the lock back by two hours (7200 seconds). Age alone must not free it while its owner
    // is running.
    QVERIFY(
        lockFile.setFileTime(QDateTime::currentDateTime().addSecs(-7200), QFileDevice::FileModificationTime));
    lockFile.close();

    // A context and module of its own, but the same folders, so both programs reach for the same
    // lock file.
    Program second(first.root);
    second.module->setScreenCheck([screen] { return screen; });
    QVERIFY(!second.module->Main(QString()));
    QCOMPARE(second.module->exitCode(), int(MainModule::ExitAlreadyRunning));
    QVERIFY(!second.module->MainWindow());
    QVERIFY(!second.module->Splash());
    // It stopped before the log: the first program's is as it was.
    QVERIFY(!second.context->log().IsOpened());
    QCOMPARE(first.logText(), firstLog);
    const QList<ScriptedDialogs::Call> boxes = second.dialogs.messageBoxes();
    QCOMPARE(boxes.size(), screen ? 1 : 0);
    if (screen) {
        QCOMPARE(boxes.first().title, QString("Vardeck is already running"));
        QCOMPARE(
            boxes.first().prompt,
            "Another Vardeck is already running on the data folder <" + first.root +
                "/Data>.\r\nClose it first: two programs on the same journals and modem would spoil each "
                "other's work.");
        QCOMPARE(boxes.first().style, Dialogs::Critical + Dialogs::OkOnly);
    }
    // The refusal is the second program's affair; the running one is not disturbed by a box.
    QVERIFY(first.dialogs.calls().isEmpty());

    // Once the first one has ended, the folder is free again.
    window->close();
    // The object first lives on to the end of the test, so the lock must be given up by the
    // shutdown itself and not only by a destructor.
    QCOMPARE(first.ends, QList<int>{0});
    Program third(first.root);
    QVERIFY(third.module->Main(QString()));
    QTRY_VERIFY(!third.module->Session()->Initialising());
    QVERIFY(third.dialogs.calls().isEmpty());
}

void TestMainModule::lockOfAProgramThatDied_isTakenOver()
{
    // A program killed outright leaves its lock file behind, however recent.
    QTemporaryDir dir;
    QProcess gone;
    gone.start("true");
    QVERIFY(gone.waitForFinished());
    const qint64 deadPid = gone.processId() > 0 ? gone.processId() : 999999;
    QVERIFY(QDir().mkpath(dir.filePath("Data")));
    QFile lock(dir.filePath("Data/Vardeck.lock"));
    QVERIFY(lock.open(QIODevice::WriteOnly));
    // Process number, program name and host name, one to a line. The host has to be this machine,
    // because a process number tells nothing about another one. The file has just been written, so
    // it is the dead owner and not the age that lets the lock be taken over.
    lock.write(QByteArray::number(deadPid) + "\nvardeck\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    lock.close();

    Program program(dir.path());
    QVERIFY(program.module->Main(QString()));
    QTRY_VERIFY(!program.module->Session()->Initialising());
    // The takeover is silent: the user is not asked about a lock left by a dead program.
    QVERIFY(program.dialogs.calls().isEmpty());
}

// Supplies main() with the application object that the windows and the waiting macros need.
QTEST_MAIN(TestMainModule)
#include "tst_mainmodule.moc"
