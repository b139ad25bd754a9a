#pragma once

#include "foundation/ErrorRecord.h"

#include <QString>
#include <functional>
#include <memory>

class AppContext;
class ReportEcho;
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
    // Unloads the main window (unless it is unloading already), closes the
    // log and ends the process. In the program it does not return.
    void TerminateApplication();

    // The operating system asks the program to end (SIGTERM, SIGINT): every
    // open dialog closes and no other is shown, then the main window closes
    // without a question; before it exists the request waits for it, and
    // without one the process ends.
    void RequestSystemClose();

    // The platform deciding whether anybody can see a dialog; by default
    // QGuiApplication::platformName() at construction.
    void setPlatformName(const QString &platformName) { m_platformName = platformName; }
    void setErrorOutput(ErrorOutput errorOutput) { m_errorOutput = std::move(errorOutput); }

    frmMain *MainWindow() const { return m_mainWindow.get(); }
    QWidget *Splash() const;
    void UnloadSplash();

    // The process command line as one text: the arguments after the program
    // name, joined with blanks.
    static QString ProcessCommandLine();
    static void endProcessNow(int exitCode);
    static void writeToStandardError(const QString &text);

private:
    // The start-up error handler: true when the entry procedure goes on.
    bool handleStartupError(const ErrorRecord &error);
    bool runStep(const std::function<void()> &step);
    void loadAndShowMainWindow();
    int showErrorDialog(const ErrorRecord &error, bool exitOnAbort);

    AppContext &m_context;
    ProcessEnd m_processEnd;
    std::unique_ptr<frmSplash> m_splash;
    std::unique_ptr<frmMain> m_mainWindow;
    // A headless unattended run copies its report to standard output.
    std::unique_ptr<ReportEcho> m_reportEcho;
    // The current folder when the program started, before the entry
    // procedure moves to the program's folder.
    QString m_startFolder;
    QString m_platformName;
    ErrorOutput m_errorOutput = writeToStandardError;
    int m_exitCode = ExitOk;
    bool m_systemClosePending = false;
    bool m_terminating = false;
};
