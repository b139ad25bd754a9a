#include "MainModule.h"

#include "ReportEcho.h"
#include "MainSession.h"
#include "frmMain.h"
#include "frmSplash.h"

#include "records/AppContext.h"
#include "telvrax/ModemUtil.h"
#include "windows/KestalGUI.h"

#include "foundation/Dialogs.h"
#include "foundation/ErrorDialog.h"
#include "foundation/KestalError.h"
#include "foundation/KestalResource.h"
#include "foundation/KestalUtil.h"
#include "foundation/MPointer.h"
#include "foundation/StandardErrors.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLockFile>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// How long the splash is shown before the start goes on.
constexpr qint64 SplashPauseMs = 300;

// Errors of a folder that cannot be made or opened: the start-up reports
// them and goes on without that folder. Path not found, and on Linux also the
// access error a folder without write permission gives.
bool isFolderError(qint32 number)
{
    return number == StandardError::PathNotFound || number == StandardError::PathFileAccessError;
}

} // namespace

MainModule::MainModule(AppContext &context, ProcessEnd processEnd)
    : m_context(context), m_processEnd(std::move(processEnd)), m_startFolder(QDir::currentPath())
{}

MainModule::~MainModule() = default;

void MainModule::endProcessNow(int exitCode)
{
    std::fflush(nullptr);
    std::_Exit(exitCode);
}

void MainModule::writeToStandardError(const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

QString MainModule::ProcessCommandLine()
{
    return QCoreApplication::arguments().mid(1).join(QLatin1Char(' '));
}

QString MainModule::InformationRequest(const QStringList &arguments)
{
    QStringList given;
    for (const QString &argument : arguments) {
        if (!argument.trimmed().isEmpty())
            given << argument.trimmed();
    }
    if (given.size() != 1)
        return QString();
    if (given.first() == QLatin1String("--version"))
        return ProgramName() + u' ' + ProgramVersion() + u'\n';
    if (given.first() == QLatin1String("--help") || given.first() == QLatin1String("-h")) {
        const QString versionText =
            QStringLiteral("%1.%2").arg(ProgramVersionMajor()).arg(ProgramVersionMinor());
        // The table's line breaks are CR LF; a terminal wants LF.
        return GetResString(7011, ProgramName(), versionText)
            .replace(QLatin1String("\r\n"), QLatin1String("\n"));
    }
    return QString();
}

bool MainModule::Main(const QString &commandLine)
{
    MPointer pointer;
    SetLibResBase(30000);

    if (!runStep([this] { m_context.settings().Load(); }))
        return false;

    bool argumentsValid = true;
    if (!runStep([&] { argumentsValid = ParseCommandLine(commandLine); }))
        return false;
    if (!argumentsValid) {
        m_exitCode = ExitInvalidArguments;
        return false;
    }
    // Until the batch says how it went.
    if (!m_context.CommandLineFile().isEmpty())
        m_exitCode = ExitUnfinishedList;

    // The main window's port list is filled from a scan that runs while the
    // splash is shown: it would otherwise add its time to the start.
    ModemUtil::PrefetchSerialPorts();
    if (!runStep([this] {
            m_splash = std::make_unique<frmSplash>();
            m_splash->Form_Load();
            m_splash->show();
            m_splash->repaint();
            // The main window's controls are built while the splash shows:
            // the pause is spent waiting anyway, and building them is most of
            // what a start costs beyond it. The window is still loaded and
            // shown where the start-up order has it.
            QElapsedTimer shown;
            shown.start();
            prepareMainWindow();
            Sleep(int(std::max<qint64>(0, SplashPauseMs - shown.elapsed())));
        }))
        return false;

    if (!runStep([this] { QDir::setCurrent(m_context.programFolder()); }))
        return false;
    if (!runStep([this] { CreateDataFolders(); }))
        return false;
    // Before the log: a second program must not rotate or write the first one's.
    if (!TakeInstanceLock()) {
        m_exitCode = ExitAlreadyRunning;
        return false;
    }

    Log &log = m_context.log();
    if (!runStep([&] { log.OpenLog(m_context.settings().LogPath, QString()); }))
        return false;
    if (!runStep([&] { log.PrintLog(QStringLiteral("Lang = ") + m_context.settings().Language); }))
        return false;
    const QString trimmed = commandLine.trimmed();
    if (!trimmed.isEmpty() && !runStep([&] { log.PrintLog(QStringLiteral("Cmd = ") + trimmed); }))
        return false;
    if (!runStep([&] { log.PrintLog(); }))
        return false;

    if (!runStep([this] { loadAndShowMainWindow(); }))
        return false;

    if (m_systemClosePending)
        m_mainWindow->RequestSystemClose();
    return true;
}

void MainModule::prepareMainWindow()
{
    m_preparedSession = std::make_unique<MainSession>(m_context);
    m_preparedWindow = std::make_unique<frmMain>(m_context, *this, *m_preparedSession);
}

void MainModule::loadAndShowMainWindow()
{
    if (!m_preparedWindow)
        prepareMainWindow();
    m_session = std::move(m_preparedSession);
    m_mainWindow = std::move(m_preparedWindow);
    if (ReportEcho::IsWanted(m_context.CommandLineFile(), QGuiApplication::platformName()))
        m_reportEcho = std::make_unique<ReportEcho>(*m_mainWindow->report());
    m_mainWindow->Form_Load();
    m_mainWindow->show();
    // Some window managers never activate a new window by themselves; the
    // first activation must not wait for the user's click.
    frmMain *window = m_mainWindow.get();
    QMetaObject::invokeMethod(
        window, [window] { window->Form_Activate(); }, Qt::QueuedConnection);
}

bool MainModule::runStep(const std::function<void()> &step)
{
    try {
        step();
        return true;
    } catch (const KestalError &error) {
        return handleStartupError(error.record());
    } catch (const std::exception &error) {
        return handleStartupError({51, QString(), QString::fromLocal8Bit(error.what()), {}, 0});
    }
}

bool MainModule::handleStartupError(const ErrorRecord &error)
{
    if (isFolderError(error.number)) {
        showErrorDialog(error, false);
        return true;
    }
    UnloadSplash();
    showErrorDialog(error, true);
    m_exitCode = ExitStartupFailed;
    return false;
}

int MainModule::showErrorDialog(const ErrorRecord &error, bool exitOnAbort)
{
    Dialogs *dialogs = m_context.dialogs();
    if (!dialogs)
        return Dialogs::Ok;
    return ShowErrorDialog(*dialogs, m_context.log(), error, Dialogs::OkOnly, exitOnAbort,
                           [this] { TerminateApplication(); });
}

bool MainModule::ParseCommandLine(const QString &commandLine)
{
    const QString line = commandLine.trimmed();
    if (line.isEmpty())
        return true;
    if (line.toLower().contains(QLatin1String(".csv"))) {
        // The entry procedure makes the program's folder the current one: a
        // relative name means the folder the program was started in.
        m_context.SetCommandLineFile(QDir::cleanPath(QDir(m_startFolder).absoluteFilePath(Unquote(line))));
        return true;
    }
    const QString syntax =
        GetResString(7008) + QStringLiteral("\n\n") + ProgramName() + QStringLiteral(" [<filename.csv>]");
    // Also with a box: a program started from a shell is read there.
    m_errorOutput(GetResString(7007) + QLatin1Char('\n') + syntax + QLatin1Char('\n'));
    Dialogs *dialogs = m_context.dialogs();
    if (dialogs && m_hasScreen && m_hasScreen())
        dialogs->messageBox(syntax, Dialogs::Critical + Dialogs::OkOnly, GetResString(7007));
    return false;
}

void MainModule::CreateDataFolders()
{
    const Settings &settings = m_context.settings();
    for (const QString &folder :
         {settings.LogPath, settings.DataPath, settings.ListPath, settings.TxPath, settings.RxPath})
        EnsureFolder(folder);
}

bool MainModule::HasScreen()
{
    return !IsScreenlessPlatform(QGuiApplication::platformName());
}

bool MainModule::TakeInstanceLock()
{
    const QString folder = m_context.settings().DataPath;
    auto lock = std::make_unique<QLockFile>(QDir(folder).filePath(QStringLiteral("Vardeck.lock")));
    // Stale only when its process is gone, however long a run takes.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        m_instanceLock = std::move(lock);
        return true;
    }
    if (lock->error() != QLockFile::LockFailedError)
        return true;
    qint64 pid = 0;
    QString host;
    QString application;
    lock->getLockInfo(&pid, &host, &application);
    UnloadSplash();
    const QString line =
        QStringLiteral("%1: another %1 (process %2) is already running on the data folder <%3>\n")
            .arg(ProgramName())
            .arg(pid)
            .arg(folder);
    std::fputs(line.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    Dialogs *dialogs = m_context.dialogs();
    if (dialogs && m_hasScreen && m_hasScreen())
        dialogs->messageBox(GetResString(7010, folder), Dialogs::Critical + Dialogs::OkOnly,
                            GetResString(7009));
    return false;
}

void MainModule::TerminateApplication()
{
    if (m_terminating)
        return;
    if (m_mainWindow && !m_mainWindow->IsUnloading()) {
        // Its unload handler comes back here with the window unloading.
        m_mainWindow->Unload();
        if (m_terminating)
            return;
    }
    m_terminating = true;
    m_context.log().CloseLog();
    // The process ends at once, without destructors: the next start must not
    // have to prove this one gone.
    if (m_instanceLock)
        m_instanceLock->unlock();
    m_processEnd(m_exitCode);
}

void MainModule::RequestSystemClose()
{
    // First: an open dialog runs a loop of its own that nothing below would
    // end, and the start waits for its answer before the close can come.
    if (Dialogs *dialogs = m_context.dialogs())
        dialogs->closeAll();
    if (m_mainWindow) {
        m_mainWindow->RequestSystemClose();
        return;
    }
    // Still in the entry procedure: the main window takes the request once it
    // exists (an entry procedure that fails ends the process anyway).
    m_systemClosePending = true;
}

QWidget *MainModule::Splash() const
{
    return m_splash.get();
}

void MainModule::UnloadSplash()
{
    if (m_splash) {
        m_splash->close();
        m_splash.reset();
    }
}
