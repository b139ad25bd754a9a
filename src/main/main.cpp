#include "app/MainModule.h"
#include "app/SystemCloseSignals.h"

#include "records/AppContext.h"
#include "resources/StringTables.h"
#include "windows/GuiHooks.h"
#include "windows/AppImages.h"
#include "windows/FreedesktopNotifier.h"
#include "windows/KestalGUI.h"
#include "windows/QtDialogs.h"

#include "foundation/KestalError.h"
#include "foundation/KestalUtil.h"

#include <QApplication>

#include <cstdio>

namespace {

// With arguments but no display (cron, a remote shell), the default platform
// would end the program before it could act on them: an unattended run then
// goes headless (its report on standard output) and a wrong call prints its
// syntax on standard error. Without arguments Qt's own message says why the
// window cannot open.
void useOffscreenWithoutDisplay(int argc, char *argv[])
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    bool hasArguments = false;
    for (int i = 1; i < argc; ++i)
        hasArguments = hasArguments || !QByteArray(argv[i]).trimmed().isEmpty();
    if (hasArguments && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") &&
        qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#else
    Q_UNUSED(argc);
    Q_UNUSED(argv);
#endif
}

} // namespace

int main(int argc, char *argv[])
{
    // Before any window system is asked for: --help and --version work on a
    // machine without a display, and touch nothing.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    InstallStringTables(QLocale::system());
    const QString information = MainModule::InformationRequest(arguments);
    if (!information.isEmpty()) {
        std::fputs(information.toLocal8Bit().constData(), stdout);
        return std::fflush(stdout) == 0 ? MainModule::ExitOk : MainModule::ExitStartupFailed;
    }

    useOffscreenWithoutDisplay(argc, argv);
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(ProgramName());
    QCoreApplication::setApplicationVersion(ProgramVersion());
    // Every window, the splash and About show it; the desktop file name ties
    // the windows to the installed entry (and its icon) in the taskbar.
    QApplication::setWindowIcon(ProgramIcon());
    QGuiApplication::setDesktopFileName(QStringLiteral("vardeck"));
    // At once, so an early SIGTERM waits for the event loop instead of
    // killing the program; the request is acted on when the module exists.
    SystemCloseSignals closeSignals;

    InstallGuiHooks();

    AppContext context;
    QtDialogs dialogs;
    // The help file is known only after the settings are loaded. A help file
    // that cannot be opened says so in a box of its own, over the box it was
    // asked from, which stays open.
    dialogs.setHelpHandler([&context, &dialogs] {
        OpenOnDesktop(context.settings().HelpFile, &dialogs, &context.log(), QString());
    });
    context.setDialogs(&dialogs);
    // Without a screen (offscreen, minimal: a headless run) there is no
    // desktop to notify and, often, no session bus to ask.
    FreedesktopNotifier notifier(context.log());
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal"))
        context.setDesktopNotifier(&notifier);

    MainModule module(context);
    QObject::connect(&closeSignals, &SystemCloseSignals::closeRequested, &app,
                     [&module](int) { module.RequestSystemClose(); });

    if (!module.Main(MainModule::ProcessCommandLine()))
        return module.exitCode();
    return app.exec();
}
