/*
 * Builds a context over a temporary folder in a fixed order: dialogs and command line first, then
 * the settings, whose LogPath decides where the log opens.
 */
#include "ContextFixture.h"

#include <QDir>
#include <QFileInfo>

ContextFixture::ContextFixture(const QString &commandLineFile)
{
    QDir(dir.path()).mkpath("bin");
    context = std::make_unique<AppContext>(
        AppContext::Folders{dir.filePath("bin"), dir.filePath("config"), dir.filePath("user")});
    context->setDialogs(&dialogs);
    if (!commandLineFile.isEmpty())
        context->SetCommandLineFile(QFileInfo(commandLineFile).isRelative() ? dir.filePath(commandLineFile)
                                                                            : commandLineFile);
    context->settings().Load();
    QDir().mkpath(context->settings().LogPath);
    context->log().OpenLog(context->settings().LogPath);
}

// Members are destroyed in reverse order: the context goes first, while its dialogs and folder
// still exist.
ContextFixture::~ContextFixture() = default;
