#include "frmMain.h"

#include "MainModule.h"

#include "records/AppContext.h"

#include "foundation/Dialogs.h"
#include "foundation/KestalError.h"
#include "foundation/KestalResource.h"
#include "foundation/KestalUtil.h"
#include "foundation/LockedResource.h"

#include <QApplication>
#include <QCloseEvent>
#include <QTimer>

frmMain::frmMain(AppContext &context, MainModule &module, QWidget *parent)
    : QMainWindow(parent), m_context(context), m_module(module)
{
    setObjectName(QStringLiteral("frmMain"));
}

frmMain::~frmMain() = default;

void frmMain::Form_Load()
{
    m_initialising = true;
    setWindowTitle(ProgramName() + QLatin1Char(' ') + QString::number(ProgramVersionMajor()) +
                   QLatin1Char('.') + QString::number(ProgramVersionMinor()));
    ApplyResStrings(this, 1000, m_resStrings);
    m_lastError = ErrClone();

    m_modemExclusive = new LockedResource(this);
    m_failedSendRefCounter.Init(1000, 9999, 1, Counter::StartAtMinimum, false);
    m_receivedRefCounter.Init(10000, 32000, 1, Counter::StartAtMinimum, false);
    m_sendState = 0;
}

void frmMain::Form_Activate()
{
    // Only the first activation does anything; later ones, and one arriving
    // while events run inside this handler, return at once.
    if (!m_initialising || m_activating)
        return;
    m_activating = true;

    repaint();
    if (QWidget *splash = m_module.Splash()) {
        splash->raise();
        splash->repaint();
    }

    m_module.UnloadSplash();
    raise();
    activateWindow();

    m_initialising = false;
    m_activating = false;
    DoEvents();

    if (m_systemClosePending)
        QTimer::singleShot(0, this, &frmMain::RequestSystemClose);
}

void frmMain::Unload()
{
    m_closeReason = CloseReason::UserOrProgram;
    close();
}

void frmMain::RequestSystemClose()
{
    if (m_unloading)
        return;
    if (m_initialising) {
        m_systemClosePending = true;
        return;
    }
    m_systemClosePending = false;
    m_closeReason = CloseReason::OperatingSystem;
    close();
}

bool frmMain::event(QEvent *event)
{
    const bool result = QMainWindow::event(event);
    if (event->type() == QEvent::WindowActivate)
        Form_Activate();
    return result;
}

void frmMain::closeEvent(QCloseEvent *event)
{
    if (m_unloading) {
        event->accept();
        return;
    }
    const bool bySystem = m_closeReason == CloseReason::OperatingSystem || (qApp && qApp->isSavingSession());
    m_closeReason = CloseReason::UserOrProgram;
    if (!bySystem && m_sendState != 0) {
        const int answer =
            askUser(GetResString(7004), Dialogs::YesNo + Dialogs::Exclamation, GetResString(7003));
        if (answer == Dialogs::No) {
            event->ignore();
            return;
        }
    }
    event->accept();
    Form_Unload();
}

void frmMain::Form_Unload()
{
    // Each step runs even when the one before failed: the state must be
    // saved whatever happened. The modem's events go off and the modem is
    // disconnected first, once the window owns one.
    m_unloading = true;
    try {
        UnloadAllWindows();
    } catch (...) {
    }
    try {
        SaveState();
    } catch (...) {
    }
    m_module.TerminateApplication();
}

void frmMain::SaveState()
{
    m_context.settings().Save();
}

void frmMain::UnloadAllWindows()
{
    // The newest window first; this window is left to its own unload.
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (qsizetype i = windows.size() - 1; i >= 0; --i) {
        QWidget *window = windows.at(i);
        if (window != this && window->isVisible() && !window->isModal() && !window->inherits("QMenu"))
            window->close();
    }
    m_module.UnloadSplash();
}

int frmMain::askUser(const QString &prompt, int style, const QString &title)
{
    // An unattended run answers its own questions with the default button.
    if (!m_context.CommandLineFile().isEmpty())
        return DefaultButtonResult(style);
    Dialogs *dialogs = m_context.dialogs();
    return dialogs ? dialogs->messageBox(prompt, style, title) : DefaultButtonResult(style);
}
