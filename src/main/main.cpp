#include "app/MainModule.h"
#include "app/SystemCloseSignals.h"

#include "records/AppContext.h"
#include "resources/StringTables.h"
#include "windows/GuiHooks.h"
#include "windows/QtDialogs.h"

#include "foundation/KestalError.h"
#include "foundation/KestalUtil.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(ProgramName());
    QCoreApplication::setApplicationVersion(ProgramVersion());
    // At once, so an early SIGTERM waits for the event loop instead of
    // killing the program; the request is acted on when the module exists.
    SystemCloseSignals closeSignals;

    InstallStringTables(QLocale::system());
    InstallGuiHooks();

    AppContext context;
    QtDialogs dialogs;
    // The help file is known only after the settings are loaded. A help file
    // that cannot be opened must not close the message box it was asked from,
    // so the failure goes to the log only.
    dialogs.setHelpHandler([&context] {
        try {
            ShellOpen(context.settings().HelpFile);
        } catch (const KestalError &error) {
            context.log().PrintErr(error.record());
        }
    });
    context.setDialogs(&dialogs);

    MainModule module(context);
    QObject::connect(&closeSignals, &SystemCloseSignals::closeRequested, &app,
                     [&module](int) { module.RequestSystemClose(); });

    if (!module.Main(MainModule::ProcessCommandLine()))
        return module.exitCode();
    return app.exec();
}
