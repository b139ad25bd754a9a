#pragma once

#include "windows/ResStrings.h"

#include "foundation/Counter.h"
#include "foundation/ErrClone.h"

#include <QMainWindow>

class AppContext;
class LockedResource;
class MainModule;

// The main window: owner of the modem lock, the reference counters and the
// send state; its load, first-activation, close-request and unload handlers
// carry the program's life cycle.
class frmMain : public QMainWindow
{
    Q_OBJECT
public:
    // Why the window is closing: the user's close command and the program's
    // own close are asked about during a send; the operating system is not.
    enum class CloseReason { UserOrProgram, OperatingSystem };

    frmMain(AppContext &context, MainModule &module, QWidget *parent = nullptr);
    ~frmMain() override;

    // The load handler.
    void Form_Load();
    // The activation handler; does its work once, on the first activation.
    void Form_Activate();

    // Closes the window as the program itself asks (File, Exit does the same).
    void Unload();
    // The operating system's close request (SIGTERM, SIGINT, session end): no
    // question, the full shutdown. Arriving before the first activation is
    // over, it waits for it, so a half-started window is never torn down.
    void RequestSystemClose();
    bool IsUnloading() const { return m_unloading; }

    // Part of the shutdown: writes the state worth keeping (the settings).
    void SaveState();
    // Unloads every other open window of the program.
    void UnloadAllWindows();

    bool Initialising() const { return m_initialising; }
    qint32 SendState() const { return m_sendState; }
    void SetSendState(qint32 state) { m_sendState = state; }
    ErrClone &LastError() { return m_lastError; }
    LockedResource *ModemExclusive() const { return m_modemExclusive; }
    Counter &FailedSendRefCounter() { return m_failedSendRefCounter; }
    Counter &ReceivedRefCounter() { return m_receivedRefCounter; }
    const ResStringTable &resStrings() const { return m_resStrings; }

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // The unload handler: the shutdown sequence, ignoring every error.
    void Form_Unload();
    int askUser(const QString &prompt, int style, const QString &title);

    AppContext &m_context;
    MainModule &m_module;
    ResStringTable m_resStrings; // every control's offset from base 1000, every menu item's number

    bool m_initialising = true;
    bool m_activating = false;
    bool m_unloading = false;
    bool m_systemClosePending = false;
    CloseReason m_closeReason = CloseReason::UserOrProgram;

    ErrClone m_lastError;
    LockedResource *m_modemExclusive = nullptr;
    Counter m_failedSendRefCounter;
    Counter m_receivedRefCounter;
    qint32 m_sendState = 0; // 0 idle, 1 single send, 2 list send, 3 command-line batch
};
