#pragma once

#include "foundation/ErrorRecord.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class AppContext;
class QLockFile;
class ReportEcho;
class MainSession;
class frmMain;
class frmSplash;
class QWidget;

// The entry procedure and the program-wide life-cycle operations: it runs
// before any window exists, loads the settings, checks the command line,
// shows the splash window, creates the data folders, opens the log and
// loads the main window.
class MainModule
{
public:
    // Ends the process with an exit code; the program's default does so at
    // once (std::_Exit), tests pass one that only records the call.
    using ProcessEnd = std::function<void(int exitCode)>;
    // Where the call syntax goes besides its box: standard error by default.
    using ErrorOutput = std::function<void(const QString &text)>;

    // The process's exit statuses besides those of the unattended batch
    // (CommandLineBatch::ExitCode: 0 the whole list sent, 1 some messages
    // not sent, 2 the list could not be loaded or the modem could not start).
    enum ExitCode {
        ExitOk = 0,
        // An unattended run ended (the operating system asked) before its
        // batch said how it went: the list was not all sent.
        ExitUnfinishedList = 1,
        ExitInvalidArguments = 64, // EX_USAGE: the call syntax was shown
        ExitStartupFailed = 70,    // an error at start-up ended the program
        ExitAlreadyRunning = 75,   // EX_TEMPFAIL: another Vardeck runs on the same data folder
    };

    explicit MainModule(AppContext &context, ProcessEnd processEnd = endProcessNow);
    ~MainModule();
    MainModule(const MainModule &) = delete;
    MainModule &operator=(const MainModule &) = delete;

    // The entry procedure. True when the main window is up and the program
    // goes on in its event handlers; false when it must end, with exitCode().
    bool Main(const QString &commandLine);
    int exitCode() const { return m_exitCode; }
    // The code the process ends with at TerminateApplication (the unattended
    // batch says how it went; 0 unless set).
    void setExitCode(int exitCode) { m_exitCode = exitCode; }

    // False when the program must stop because the arguments are invalid:
    // the call syntax goes to standard error, and into a box unless nobody
    // can see one (a screenless platform). Sets the context's
    // CommandLineFile, as an absolute path (a relative one is taken from
    // the start folder).
    bool ParseCommandLine(const QString &commandLine);
    // EnsureFolder on LogPath, DataPath, ListPath, TxPath and RxPath, in this
    // order; the first failure is raised.
    void CreateDataFolders();
    // One program per data folder: two would share the journals, the log and
    // the recent numbers, and fight over the modem. Takes the lock file
    // "Vardeck.lock" in DataPath, held until the process ends; a lock left by
    // a process that no longer runs (a crash, SIGKILL) is taken over. False
    // when another running Vardeck holds it, after saying so: a line on
    // standard error, and a box when someone can see one. A folder where no
    // lock can be made guards nothing and is no reason to stop.
    bool TakeInstanceLock();
    // Whether a box can be seen; false on a platform without a screen
    // (offscreen, minimal), where a box would wait for ever. Tests set it.
    void setScreenCheck(std::function<bool()> check) { m_hasScreen = std::move(check); }
    static bool HasScreen();
    // Unloads the main window (unless it is unloading already), closes the
    // log and ends the process. In the program it does not return.
    void TerminateApplication();

    // The operating system asks the program to end (SIGTERM, SIGINT): every
    // open dialog closes and no other is shown, then the main window closes
    // without a question; before it exists the request waits for it, and
    // without one the process ends.
    void RequestSystemClose();

    void setErrorOutput(ErrorOutput errorOutput) { m_errorOutput = std::move(errorOutput); }

    frmMain *MainWindow() const { return m_mainWindow.get(); }
    MainSession *Session() const { return m_session.get(); }
    QWidget *Splash() const;
    void UnloadSplash();

    // The process command line as one text: the arguments after the program
    // name, joined with blanks.
    static QString ProcessCommandLine();
    // What a command line of "--help" (or "-h") or "--version" alone asks
    // for: the text to print on standard output before the program ends
    // with ExitOk, having touched nothing (no window, settings, folders or
    // log). Empty for every other command line, which the entry procedure
    // takes as usual. arguments: those after the program name.
    static QString InformationRequest(const QStringList &arguments);
    static void endProcessNow(int exitCode);
    static void writeToStandardError(const QString &text);

private:
    // The start-up error handler: true when the entry procedure goes on.
    bool handleStartupError(const ErrorRecord &error);
    bool runStep(const std::function<void()> &step);
    // Builds the session and the main window's controls (not loaded).
    void prepareMainWindow();
    void loadAndShowMainWindow();
    int showErrorDialog(const ErrorRecord &error, bool exitOnAbort);

    AppContext &m_context;
    ProcessEnd m_processEnd;
    std::unique_ptr<frmSplash> m_splash;
    // The session outlives its window: the window's last handlers may still use it.
    std::unique_ptr<MainSession> m_session;
    std::unique_ptr<frmMain> m_mainWindow;
    // A headless unattended run copies its report to standard output.
    std::unique_ptr<ReportEcho> m_reportEcho;
    // Built during the splash's pause; they become m_session and
    // m_mainWindow when the window is loaded.
    std::unique_ptr<MainSession> m_preparedSession;
    std::unique_ptr<frmMain> m_preparedWindow;
    // The current folder when the program started, before the entry
    // procedure moves to the program's folder.
    QString m_startFolder;
    ErrorOutput m_errorOutput = writeToStandardError;
    std::unique_ptr<QLockFile> m_instanceLock;
    std::function<bool()> m_hasScreen = HasScreen;
    int m_exitCode = ExitOk;
    bool m_systemClosePending = false;
    bool m_terminating = false;
};
