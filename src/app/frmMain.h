#pragma once

#include "windows/ResStrings.h"

#include "records/SMSStruct.h"

#include <QMainWindow>

class AppContext;
class BatchProgress;
class DataFilesFrame;
class ListSendPage;
class MainModule;
class MainSession;
class NetworkStatusBar;
class ModemSettingsPage;
class PaintPacer;
class QAction;
class QLabel;
class QMenu;
class QTabWidget;
class QTimer;
class ReportList;
class SingleSendPage;
class frmDetail;
class frmSupport;

// The main window: a frame around the three pages (list send, single send,
// settings), the report with its toolbar, the menus and the status bar. It
// shows a MainSession, which owns the modem, the modem lock, the reference
// counters, the send state and the workflows; its load, first-activation,
// close-request and unload handlers carry the program's life cycle. What the
// pages do lives in their own classes.
class frmMain : public QMainWindow
{
    Q_OBJECT
public:
    // Why the window is closing: the user's close command and the program's
    // own close are asked about during a send; the operating system is not.
    enum class CloseReason { UserOrProgram, OperatingSystem };

    frmMain(AppContext &context, MainModule &module, MainSession &session, QWidget *parent = nullptr);
    ~frmMain() override;

    // The load handler. Raises nothing: a modem that cannot be created ends
    // the process after the fatal start-up message.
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

    void InitialiseLayout();
    void RefreshControls();
    // Part of the shutdown: the recent numbers, the window placement and the settings.
    void SaveState();
    // Unloads every other open window of the program.
    void UnloadAllWindows();
    void FocusCurrentPage();
    void ShowWelcome();
    // Selects a page of tabSheet; the page-change handling follows.
    void SelectPage(int index);
    void tabSheet_Click();
    void mnuHelpContents_Click();
    void mnuHelpAbout_Click();
    void cmdSupport_Click();
    // The report's reply and forward: the single-send page takes the record's
    // sender (reply) or nothing (forward) and its text.
    void ReplyToMessage(const SMSStructPtr &record, bool forward);

    MainSession &session() const { return m_session; }
    // The report, which a headless unattended run copies to standard output.
    // The window's other parts are found as children by their type or name.
    ReportList *report() const { return m_report; }

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildControls();
    void buildMenus();
    void buildResStringTable();
    // False when the modem could not be made: the program ends.
    bool createModem();
    // Makes the detail window the first time it is needed, then shows record in it.
    void showInDetailWindow(const SMSStructPtr &record);
    void updateSupportData();
    // The unload handler: the shutdown sequence, ignoring every error.
    void Form_Unload();
    void updateClock();

    AppContext &m_context;
    MainModule &m_module;
    MainSession &m_session;
    ResStringTable m_resStrings; // every control's offset from base 1000, every menu item's number

    QTabWidget *m_tabSheet = nullptr;
    ListSendPage *m_listPage = nullptr;
    SingleSendPage *m_singlePage = nullptr;
    ModemSettingsPage *m_modemPage = nullptr;
    DataFilesFrame *m_dataFiles = nullptr;
    ReportList *m_report = nullptr;
    NetworkStatusBar *m_networkStatus = nullptr;
    QLabel *m_statusDate = nullptr;
    QLabel *m_statusTime = nullptr;
    QTimer *m_clock = nullptr;
    QList<QLabel *> m_lblDummy;
    QHash<QString, QAction *> m_actions;
    QList<QMenu *> m_menus;

    bool m_activating = false;
    bool m_unloading = false;
    bool m_systemClosePending = false;
    CloseReason m_closeReason = CloseReason::UserOrProgram;

    frmDetail *m_detail = nullptr;
    frmSupport *m_support = nullptr;
    BatchProgress *m_batchProgress = nullptr;
    PaintPacer *m_batchPaint = nullptr; // paces the window's paints while a batch runs
};
