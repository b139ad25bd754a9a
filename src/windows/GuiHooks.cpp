/*
 * Connects the foundation's mouse-pointer and shell-open requests to Qt. Pointer codes become Qt
 * cursor shapes shown through the application's override cursor, and the last code set is
 * remembered so that the getter hook can hand it back. Open requests are resolved to a URL, local
 * targets are checked for existence, and what passes goes to the desktop services.
 */
#include "GuiHooks.h"

#include "KestalGUI.h"

#include "foundation/KestalUtil.h"
#include "foundation/MPointer.h"

#include <QCursor>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QUrl>

namespace {

Qt::CursorShape shapeOf(int code)
{
    switch (code) {
    case MousePointer::Cross:
        return Qt::CrossCursor;
    case MousePointer::IBeam:
        return Qt::IBeamCursor;
    case MousePointer::SizeAll:
    case MousePointer::SizeAllArrows:
        return Qt::SizeAllCursor;
    case MousePointer::SizeNESW:
        return Qt::SizeBDiagCursor;
    case MousePointer::SizeNS:
        return Qt::SizeVerCursor;
    case MousePointer::SizeNWSE:
        return Qt::SizeFDiagCursor;
    case MousePointer::SizeWE:
        return Qt::SizeHorCursor;
    case MousePointer::UpArrow:
        return Qt::UpArrowCursor;
    case MousePointer::Hourglass:
        return Qt::WaitCursor;
    case MousePointer::NoDrop:
        return Qt::ForbiddenCursor;
    case MousePointer::ArrowHourglass:
        return Qt::BusyCursor;
    case MousePointer::ArrowQuestion:
        return Qt::WhatsThisCursor;
    default:
        return Qt::ArrowCursor;
    }
}

// The code the foundation last asked for. The override cursor stack is kept
// at most one deep, so MPointer's own save-and-restore decides what shows.
int g_currentCode = MousePointer::Default;

// The old override is removed before a new one is pushed: going from Hourglass to Cross leaves one
// entry, and Default afterwards leaves none.
void applyPointer(int code)
{
    g_currentCode = code;
    if (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
    if (code != MousePointer::Default)
        QGuiApplication::setOverrideCursor(QCursor(shapeOf(code)));
}

} // namespace

void InstallGuiHooks()
{
    InstallMousePointerHooks({[] { return g_currentCode; }, applyPointer});
    InstallShellOpenHook([](const QString &target, const QString &folder, QObject *) {
        const QUrl url = DesktopUrl(target, folder);
        // A local path that does not exist is refused here, so the answer does not depend on what
        // the desktop makes of it.
        if (!url.isValid() || (url.isLocalFile() && !QFileInfo::exists(url.toLocalFile())))
            return false;
        return QDesktopServices::openUrl(url);
    });
}
