/*
 * Runs the main window from start to shutdown, joining the pages, the report and the menus to the
 * session that owns the modem work. The constructor builds the controls, Form_Load creates the
 * modem and the objects that depend on it, and the first activation restores the layout and
 * connects or shows the welcome text. Initialising() covers the time between, and a system close
 * arriving then is kept for later. Closing goes through closeEvent, which may ask the user, and
 * then Form_Unload, which saves the state; m_unloading marks that the window is past the point of
 * return.
 */
#include "frmMain.h"

#include "CommandLineBatch.h"
#include "DataFilesFrame.h"
#include "MainModule.h"
#include "MainSession.h"
#include "MainWindowPlacement.h"
#include "frmAbout.h"

#include "messaging/AlertSounds.h"
#include "messaging/BatchProgress.h"
#include "messaging/IncomingNotices.h"
#include "messaging/ListSendPage.h"
#include "messaging/ListSender.h"
#include "messaging/PhonebookSources.h"
#include "messaging/SingleSendPage.h"
#include "modemui/ModemConnection.h"
#include "modemui/ModemSettingsPage.h"
#include "modemui/NetworkStatusBar.h"
#include "records/AppContext.h"
#include "telvrax/Modem.h"
#include "telvrax/TelvraxErrors.h"
#include "telvrax/TelvraxLog.h"
#include "windows/AppImages.h"
#include "windows/KestalGUI.h"
#include "windows/PaintPacer.h"
#include "windows/ReportList.h"
#include "windows/frmDetail.h"
#include "windows/frmSupport.h"

#include "foundation/Dialogs.h"
#include "foundation/KestalError.h"
#include "foundation/KestalResource.h"
#include "foundation/KestalUtil.h"
#include "foundation/LockedResource.h"
#include "foundation/MPointer.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

namespace {
// How often the window paints while a list goes out: a message is done every
// 50 ms or so, and four paints a second still read as live.
constexpr int BatchPaintIntervalMs = 250;
} // namespace

// The order of the three builders matters: the menus take an action and a menu from the report,
// and the string table stores pointers to controls and actions, so both must exist before it is
// filled.
frmMain::frmMain(AppContext &context, MainModule &module, MainSession &session, QWidget *parent)
    : QMainWindow(parent), m_context(context), m_module(module), m_session(session)
{
    setObjectName(QStringLiteral("frmMain"));
    buildControls();
    buildMenus();
    buildResStringTable();
    connect(&m_session, &MainSession::ControlsChanged, this, &frmMain::RefreshControls);
    // The cast relies on the values of MainPage matching the order in which buildControls adds the
    // tabs.
    connect(&m_session, &MainSession::PageRequested, this,
            [this](MainPage page) { SelectPage(static_cast<int>(page)); });
    connect(&m_session, &MainSession::ExitCodeKnown, this, [this](int code) { m_module.setExitCode(code); });
    connect(&m_session, &MainSession::CloseRequested, this, &frmMain::Unload);
}

frmMain::~frmMain()
{
    // Hidden while this window is still whole: the focus leaving its
    // controls sets off their handlers, which call back into it.
    m_unloading = true;
    hide();
}

void frmMain::buildControls()
{
    m_tabSheet = new QTabWidget;
    m_tabSheet->setObjectName(QStringLiteral("tabSheet"));
    m_listPage = new ListSendPage;
    m_singlePage = new SingleSendPage;
    m_modemPage = new ModemSettingsPage(m_context);
    m_dataFiles = new DataFilesFrame;
    m_modemPage->addDataFilesFrame(m_dataFiles);
    // The tab order is fixed by use: 0 is the list page, 1 the single message page, 2 the modem
    // page. SelectPage, FocusCurrentPage, RefreshControls and the stored MainTabSheet all count on
    // these numbers.
    m_tabSheet->addTab(m_listPage, QString());
    m_tabSheet->addTab(m_singlePage, QString());
    m_tabSheet->addTab(m_modemPage, QString());
    m_tabSheet->setDocumentMode(false);
    // Hidden labels at the positions of the table's marker entries.
    for (int i = 0; i < 6; ++i) {
        auto *dummy = new QLabel(this);
        dummy->hide();
        m_lblDummy << dummy;
    }

    // The last argument is a function so that the report asks for the command line file when it
    // needs the answer, not once at construction.
    m_report = new ReportList(m_context.log(), *m_context.dialogs(), m_context.smsCache(),
                              [this] { return !m_context.CommandLineFile().isEmpty(); });
    m_report->setObjectName(QStringLiteral("frameReport"));
    connect(m_report, &ReportList::helpRequested, this, &frmMain::mnuHelpContents_Click);

    auto *central = new QWidget;
    auto *layout = new QVBoxLayout(central);
    layout->addWidget(m_tabSheet);
    layout->addWidget(m_report, 1);
    setCentralWidget(central);
    // While the window is being taken down a tab change must not reach tabSheet_Click, which would
    // overwrite the stored page.
    connect(m_tabSheet, &QTabWidget::currentChanged, this, [this] {
        if (!m_unloading)
            tabSheet_Click();
    });

    // The status bar shows the date and the time, and the modem's network
    // while it is connected (added at load, when the session has it).
    m_statusDate = new QLabel;
    m_statusTime = new QLabel;
    statusBar()->setObjectName(QStringLiteral("sbStatusBar"));
    m_networkStatus = new NetworkStatusBar;
    m_networkStatus->setObjectName(QStringLiteral("networkStatus"));
    statusBar()->addPermanentWidget(m_networkStatus);
    statusBar()->addPermanentWidget(m_statusDate);
    statusBar()->addPermanentWidget(m_statusTime);
    m_clock = new QTimer(this);
    m_clock->setInterval(1000);
    connect(m_clock, &QTimer::timeout, this, &frmMain::updateClock);
    // Filled once by hand, or the two labels would stay blank until the first timeout a second
    // later.
    updateClock();
    m_clock->start();
}

void frmMain::buildMenus()
{
    // Actions start without text, which the string table supplies. The name is also the key in
    // m_actions, and a lookup with a misspelt name returns a null pointer that most callers here
    // use unchecked.
    auto addAction = [this](QMenu *menu, const char *name, auto handler) {
        QAction *action = menu->addAction(QString());
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, handler);
        m_actions.insert(action->objectName(), action);
        return action;
    };
    // Menus are later found by position in m_menus: 0 file, 1 view, 2 support, 3 help. A new menu
    // made through this helper in between would shift the indexes used in buildResStringTable.
    auto addMenu = [this](const char *name) {
        QMenu *menu = menuBar()->addMenu(QString());
        menu->setObjectName(QString::fromLatin1(name));
        m_menus << menu;
        return menu;
    };

    QMenu *file = addMenu("mnuFile");
    // The page is selected even when the session has no phonebook sources yet; the file choice is
    // then left out.
    addAction(file, "mnuFilePhonebook", [this] {
        SelectPage(1);
        if (PhonebookSources *sources = m_session.GetPhonebookSources())
            sources->cmdSelPhonebookFilename_Click();
    });
    addAction(file, "mnuFileList", [this] {
        SelectPage(0);
        if (ListSender *sender = m_session.GetListSender())
            sender->cmdSelListFilename_Click();
    });
    file->addSeparator();
    QAction *exit = addAction(file, "mnuFileExit", [this] { Unload(); });
    exit->setIcon(AppImage(QStringLiteral("exit")));

    QMenu *view = addMenu("mnuView");
    addAction(view, "mnuViewSend", [this] { SelectPage(1); });
    addAction(view, "mnuViewList", [this] { SelectPage(0); });
    addAction(view, "mnuViewConfig", [this] { SelectPage(2); });
    view->addSeparator();
    view->addAction(m_report->viewMessageDetailAction());

    // Added directly and not through addMenu, so it stands between View and Support on the bar but
    // takes no place in m_menus. The report supplies its texts.
    menuBar()->addMenu(m_report->reportMenu());

    QMenu *support = addMenu("mnuSupport");
    addAction(support, "mnuSupportShow", &frmMain::cmdSupport_Click);
    // m_support stays null until Form_Load has created the modem, so these handlers test it when
    // triggered, not when connected.
    addAction(support, "mnuSupportRequest", [this] {
        if (m_support)
            m_support->cmdSupportRequest_Click();
    });
    addAction(support, "mnuSupportDownloadProfile", [this] {
        if (m_support)
            m_support->cmdDownloadProfile_Click();
    });
    support->addSeparator();
    addAction(support, "mnuSupportShowLogFile", [this] {
        if (m_support)
            m_support->cmdOpenLogFile_Click();
    });
    addAction(support, "mnuSupportShowLogFolder", [this] {
        if (m_support)
            m_support->cmdOpenLogFolder_Click();
    });
    // The mail and profile items follow what the support window can do now.
    connect(support, &QMenu::aboutToShow, this, [this] {
        m_actions.value(QStringLiteral("mnuSupportRequest"))
            ->setEnabled(m_support && m_support->CanContactSupport());
        m_actions.value(QStringLiteral("mnuSupportDownloadProfile"))
            ->setEnabled(m_support && m_support->CanDownloadProfile());
    });

    QMenu *help = addMenu("mnuHelp");
    QAction *contents = addAction(help, "mnuHelpContents", &frmMain::mnuHelpContents_Click);
    contents->setShortcut(QKeySequence(Qt::Key_F1));
    // Application scope lets F1 work while another window of the program has the focus.
    contents->setShortcutContext(Qt::ApplicationShortcut);
    contents->setIcon(AppImage(QStringLiteral("help")));
    addAction(help, "mnuHelpAbout", &frmMain::mnuHelpAbout_Click);
}

// Pairs each control with its offset in the string resources. Form_Load adds the base 1000, so the
// modem page with offset 3 takes its text from 1003 and the file menu with 910 from 1910. The
// table holds raw pointers and must be rebuilt if a control in it is replaced.
void frmMain::buildResStringTable()
{
    const ListSendPage *list = m_listPage;
    const SingleSendPage *single = m_singlePage;
    const ModemSettingsPage *modem = m_modemPage;
    const DataFilesFrame *files = m_dataFiles;
    // Offsets from base 1000: the tab indexes of the control inventory.
    m_resStrings = {
        {m_tabSheet, 1},
        {m_lblDummy.at(0), 2},
        {m_modemPage, 3},
        {modem->lblModemType, 4},
        {modem->cmbModemType, 5},
        {modem->cmdHelpModemType, 6},
        {modem->lblCommPort, 7},
        {modem->cmbModemPort, 8},
        {modem->cmdHelpModemPort, 9},
        {modem->lblModemStatus, 10},
        {modem->chkAutoDelete, 11},
        {modem->chkSmsCommands, 12},
        {modem->lbIntlPrefix, 13},
        {modem->txtIntlPrefix, 14},
        {modem->lblAlertMode, 15},
        {modem->cmbAlertMode, 16},
        {modem->cmdConnect, 17},
        {modem->cmdReadMessages, 18},
        {modem->cmdSMSC, 19},
        {modem->cmdCallForward, 20},
        {modem->cmdSupport, 21},
        {m_dataFiles, 22},
        {files->lblTxMode, 23},
        {files->cmbTxMode, 24},
        {files->lblTxFilename, 25},
        {files->txtTxFilename, 26},
        {files->cmdSelTxFilename, 27},
        {files->lblRxMode, 28},
        {files->cmbRxMode, 29},
        {files->lblRxFilename, 30},
        {files->txtRxFilename, 31},
        {files->cmdSelRxFilename, 32},
        {files->lblIcMode, 33},
        {files->cmbIcMode, 34},
        {files->lblIcFilename, 35},
        {files->txtIcFilename, 36},
        {files->cmdSelIcFilename, 37},
        {files->lblCsvSeparator, 38},
        {files->cmbCsvSeparator, 39},
        {files->cmdConfigSave, 40},
        {m_singlePage, 43},
        {single->Label1, 44},
        {single->cmbDest, 45},
        {single->cmdSelPhonebookFilename, 46},
        {single->chkLoadPhonebookFromSim, 47},
        {single->Label2, 48},
        {single->txtBody, 49},
        {single->lblBodyLen, 50},
        {single->chkFlashSMS, 51},
        {single->chkStatusReport, 52},
        {single->cmdSend, 53},
        {single->lblTip, 54},
        {m_lblDummy.at(1), 55},
        {m_listPage, 56},
        {list->lblFilename, 57},
        {list->cmbDestList, 58},
        {list->cmdSelListFilename, 59},
        {list->Label5, 60},
        {list->txtBody, 61},
        {list->lblBodyLen, 62},
        {list->chkFlashSMS, 63},
        {list->chkStatusReport, 64},
        {list->cmdSendList, 65},
        {list->lblTip, 66},
        {m_lblDummy.at(2), 67},
        // Menus: their numbers.
        {m_menus.at(0), 910},
        {m_actions.value("mnuFilePhonebook"), 911},
        {m_actions.value("mnuFileList"), 912},
        {m_actions.value("mnuFileExit"), 913},
        {m_menus.at(1), 920},
        {m_actions.value("mnuViewSend"), 921},
        {m_actions.value("mnuViewList"), 922},
        {m_actions.value("mnuViewConfig"), 923},
        {m_menus.at(2), 940},
        {m_actions.value("mnuSupportShow"), 941},
        {m_actions.value("mnuSupportRequest"), 942},
        {m_actions.value("mnuSupportDownloadProfile"), 943},
        {m_actions.value("mnuSupportShowLogFile"), 944},
        {m_actions.value("mnuSupportShowLogFolder"), 945},
        {m_menus.at(3), 950},
        {m_actions.value("mnuHelpContents"), 951},
        {m_actions.value("mnuHelpAbout"), 952},
    };
    // The report's toolbar, its tab and its menu (numbers 70-75, 924, 930-935).
    m_resStrings << m_report->resStringEntries();
}

void frmMain::updateClock()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale locale;
    m_statusDate->setText(locale.toString(now.date(), QLocale::ShortFormat));
    m_statusTime->setText(locale.toString(now.time(), QLocale::ShortFormat));
}

// Does the part of the start that needs the session. Initialising is set first and cleared at the
// end of the first activation, so that RequestSystemClose postpones a close that comes in between.
// The texts are applied before the modem is created, because creating it can fail and show a
// message.
void frmMain::Form_Load()
{
    m_session.SetInitialising(true);
    setWindowTitle(ProgramName() + QLatin1Char(' ') + QString::number(ProgramVersionMajor()) +
                   QLatin1Char('.') + QString::number(ProgramVersionMinor()));
    ApplyResStrings(this, 1000, m_resStrings);

    // On failure createModem has already ended the application, and nothing below may run: it
    // would use session objects that Load has not prepared.
    if (!createModem())
        return;
    m_modemPage->FillPortList();
    // Has to come before the rest, which dereferences the list sender and the network status
    // without a check.
    m_session.Load(*m_report, {*m_listPage, *m_singlePage, *m_modemPage, *m_dataFiles});

    // The detail window is made when the report first shows a message in
    // it: most runs never open it, and every start would pay for it.
    ReportList::DetailWindowHooks firstUse;
    // Only this hook is set; it serves until showInDetailWindow attaches the real window.
    firstUse.showMessage = [this](const SMSStructPtr &record) { showInDetailWindow(record); };
    m_report->setDetailWindowHooks(firstUse);
    connect(m_report, &ReportList::replyRequested, this,
            [this](const SMSStructPtr &record) { ReplyToMessage(record, false); });
    connect(m_report, &ReportList::forwardRequested, this,
            [this](const SMSStructPtr &record) { ReplyToMessage(record, true); });

    m_support = new frmSupport(m_context, this);
    // Loaded before its abilities are asked for a few lines below, to give the two menu items
    // their first state.
    m_support->Form_Load();
    connect(m_support, &frmSupport::ModemDataWanted, this, &frmMain::updateSupportData);
    connect(m_modemPage->cmdSupport, &QPushButton::clicked, this, &frmMain::cmdSupport_Click);
    m_modemPage->cmdSupport->setEnabled(true);
    m_actions.value(QStringLiteral("mnuSupportRequest"))->setEnabled(m_support->CanContactSupport());
    m_actions.value(QStringLiteral("mnuSupportDownloadProfile"))->setEnabled(m_support->CanDownloadProfile());

    m_batchProgress = new BatchProgress;
    m_batchProgress->setObjectName(QStringLiteral("batchProgress"));
    m_batchProgress->follow(*m_session.GetListSender());
    statusBar()->addWidget(m_batchProgress);
    // A batch changes the report and the progress label after every message;
    // painting them a few times a second shows the same and costs far less.
    m_batchPaint = new PaintPacer(this, BatchPaintIntervalMs, this);
    connect(m_session.GetListSender(), &ListSender::passStarted, this, [this] {
        m_batchPaint->start();
        m_report->setViewSyncLatest(BatchPaintIntervalMs);
    });
    // Undoes what passStarted set up, the interval 0 ending the report's paced view. Without it
    // the window would keep painting at the batch's slow rate after the list is done.
    connect(m_session.GetListSender(), &ListSender::batchEnded, this, [this] {
        m_report->setViewSyncLatest(0);
        m_batchPaint->stop();
    });
    m_networkStatus->follow(*m_session.GetNetworkStatus());
    if (IncomingNotices *notices = m_session.GetIncomingNotices())
        notices->setWindow(this);
}

void frmMain::showInDetailWindow(const SMSStructPtr &record)
{
    // Called from the report's first-use hook, which attach replaces: from
    // here on nothing of that hook is used.
    if (!m_detail) {
        m_detail = new frmDetail(m_context.settingsStore(), this);
        // Later messages reach the window through the hooks attach sets, but the record that
        // caused this call came through the old one and is shown by the line below.
        m_detail->attach(*m_report);
    }
    m_detail->showRecord(record);
}

// Returns false when the modem could not be created, after reporting the error and ending the
// application. Errors other than KestalError pass through to the caller.
bool frmMain::createModem()
{
    try {
        m_session.CreateModem();
        return true;
    } catch (const KestalError &error) {
        // The load error handler: without a modem object the program cannot run.
        if (error.number() != TelvraxErrors::StartupCancelled)
            m_report->ShowMsgBox(QStringLiteral("Fatal error at startup:\nError #") +
                                     QString::number(error.number()) + QStringLiteral(": ") +
                                     error.description(),
                                 Dialogs::Critical + Dialogs::OkOnly);
        // Set before terminating, so that a close event from here on is accepted at once.
        // Otherwise it would go through Form_Unload and save a state that was never loaded.
        m_unloading = true;
        m_module.UnloadSplash();
        m_module.TerminateApplication();
        return false;
    }
}

// Answers the support window's request for data. Without a modem the three identity fields stay
// empty, but the log path is still given, as the log can be wanted just when the modem is missing.
void frmMain::updateSupportData()
{
    const Modem *modem = m_session.GetModem();
    frmSupport::ModemData data;
    if (modem)
        data = {modem->Manufacturer(), modem->Model(), modem->Imei()};
    // The component's own log path, so the window points where the component writes.
    data.logPath = TelvraxLog::defaultPath();
    m_support->SetModemData(data);
}

void frmMain::Form_Activate()
{
    // Only the first activation does anything; later ones, and one arriving
    // while events run inside this handler, return at once.
    if (!m_session.Initialising() || m_activating)
        return;
    // Handling events and connecting below can deliver another activation before Initialising is
    // cleared, and this flag turns it away.
    m_activating = true;

    InitialiseLayout();
    // The settings could not be taken as stored: said once, before anything else of this run.
    if (const QString notice = m_context.settings().LoadNotice(); !notice.isEmpty())
        m_report->ReportAppend(notice);
    // A new window is exposed by the window system after it is shown: until
    // then a repaint paints nothing, and the window would first be painted
    // somewhere in the modem's start. Its exposure paints it.
    const bool exposed = windowHandle() && windowHandle()->isExposed();
    // User input is held back, since a click handled now would reach a window that is only partly
    // started.
    if (!exposed)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // Paints by hand in three cases: the window was already exposed, it has no native handle, or
    // it is still not exposed after the events. In the remaining case the exposure came during
    // processEvents and has painted it already.
    if (exposed || !windowHandle() || !windowHandle()->isExposed())
        repaint();
    // The main window has just been painted and may cover the splash, which should stay in front
    // until the connection attempt is over.
    if (QWidget *splash = m_module.Splash()) {
        splash->raise();
        splash->repaint();
    }
    m_session.GetAlertSounds()->LoadAlertSounds();

    // A command line file forces a connection even if the last run failed, because nobody may be
    // there to press Connect. Otherwise a run that was not good leads to the welcome text, on the
    // modem page that InitialiseLayout chose.
    if (!m_context.CommandLineFile().isEmpty() || m_context.settings().LastRunOk) {
        m_session.GetConnection()->ConnectAtStart();
    } else {
        // No connection starts on this branch, so the controls are brought to their state here.
        RefreshControls();
        ShowWelcome();
    }

    m_module.UnloadSplash();
    raise();
    activateWindow();
    FocusCurrentPage();

    // Cleared before DoEvents, so that a system close handled there goes ahead at once and a
    // further activation returns at the top of this method.
    m_session.SetInitialising(false);
    m_activating = false;
    DoEvents();

    if (!m_context.settings().IsFirstRun())
        m_session.LoadPhonebookSources();

    // Outside the first-run condition: an unattended run must end even on
    // a machine that never ran the program.
    if (!m_context.CommandLineFile().isEmpty() && !m_systemClosePending)
        m_session.GetCommandLineBatch()->RunCommandLineBatch();

    // Carries out the close that RequestSystemClose put off. The zero timer lets this handler
    // return first, so the window is not closed from inside its own activation.
    if (m_systemClosePending)
        QTimer::singleShot(0, this, &frmMain::RequestSystemClose);
}

// Copies the stored settings into the window and its pages. It runs once, at the first activation,
// and before the connection, so the pages show the stored values while the modem starts.
void frmMain::InitialiseLayout()
{
    Settings &settings = m_context.settings();
    MainWindowPlacement::Restore(*this, settings, m_context.settingsStore());

    // After a run that was not good the modem page is opened whatever was stored, because
    // RefreshControls disables tabs 0 and 1 in that state.
    if (!settings.LastRunOk)
        settings.MainTabSheet = 2;
    m_tabSheet->setCurrentIndex(settings.MainTabSheet);
    // Called directly because setCurrentIndex emits nothing when the index does not change. It
    // also writes back the page really shown: a stored index of 7 is ignored by the tab widget and
    // replaced here by the current one.
    tabSheet_Click();

    m_modemPage->LoadConfigPage();
    m_dataFiles->showSettings(settings);

    m_listPage->cmbDestList->setEditText(settings.ListFilename);
    m_listPage->txtBody->setPlainText(settings.MessageTextMulti);
    // Message class 0 is the flash message; another value leaves the box clear.
    m_listPage->chkFlashSMS->setChecked(settings.MessageClass == 0);
    m_listPage->chkStatusReport->setChecked(settings.AskStatusReport);
    m_singlePage->chkLoadPhonebookFromSim->setChecked(settings.PhonebookFromSim);
    // Both pages' boxes stay equal.
    m_singlePage->chkFlashSMS->setChecked(settings.MessageClass == 0);
    m_singlePage->chkStatusReport->setChecked(settings.AskStatusReport);
    m_singlePage->txtBody->setPlainText(settings.MessageText);
    FocusCurrentPage();
}

void frmMain::tabSheet_Click()
{
    m_context.settings().MainTabSheet = static_cast<qint16>(m_tabSheet->currentIndex());
}

void frmMain::SelectPage(int index)
{
    // A real change of page emits currentChanged, which stores the new index through
    // tabSheet_Click; selecting the current page again does nothing.
    m_tabSheet->setCurrentIndex(index);
}

void frmMain::FocusCurrentPage()
{
    switch (m_tabSheet->currentIndex()) {
    case 0:
        FocusControl(m_listPage->cmbDestList);
        break;
    case 1:
        FocusControl(m_singlePage->cmbDest);
        break;
    case 2:
        FocusControl(m_modemPage->cmbModemType);
        break;
    // Reached when the tab widget has no current page and returns -1.
    default:
        break;
    }
}

// Enables controls from three facts: the modem is ready, nothing holds it exclusively, and the
// last run was good. The session calls this through ControlsChanged, so a new control that depends
// on the modem belongs here and not in the handler that changes the state.
void frmMain::RefreshControls()
{
    const bool ready = m_session.GetModemState() == ModemState::Ready;
    // A session without the exclusive lock object counts as free.
    const bool free = !m_session.ModemExclusive() || m_session.ModemExclusive()->IsFree();
    const bool ok = m_context.settings().LastRunOk;

    for (const char *name : {"mnuFileList", "mnuViewSend", "mnuViewList"})
        m_actions.value(QString::fromLatin1(name))->setEnabled(ready && free && ok);
    // Choosing a phonebook file does not need a ready modem, unlike the three items above.
    m_actions.value(QStringLiteral("mnuFilePhonebook"))->setEnabled(free && ok);
    m_tabSheet->setTabEnabled(0, ok);
    m_tabSheet->setTabEnabled(1, ok);
    for (QWidget *control : std::initializer_list<QWidget *>{
             m_singlePage->cmdSend, m_singlePage->cmdSelPhonebookFilename,
             m_singlePage->chkLoadPhonebookFromSim, m_listPage->cmdSelListFilename,
             m_modemPage->cmdCallForward, m_modemPage->cmdReadMessages})
        control->setEnabled(ready && free);
    // This button ignores the lock: with a ready modem that is held, cmdSend is disabled and
    // cmdSendList stays enabled.
    m_listPage->cmdSendList->setEnabled(ready);
    // These must not wait for a ready modem, or cmdConnect would be disabled exactly when it is
    // needed to get one.
    for (QWidget *control : std::initializer_list<QWidget *>{m_modemPage->cmdSMSC, m_dataFiles->cmdConfigSave,
                                                             m_modemPage->cmdConnect})
        control->setEnabled(free);
}

void frmMain::ShowWelcome()
{
    // Both line endings are accepted, and empty parts are kept, so blank lines in the text show as
    // blank lines in the report.
    const QStringList lines = GetResString(7002).split(QRegularExpression(QStringLiteral("\r\n|\n")));
    for (const QString &line : lines)
        m_report->AddLine(line);
}

void frmMain::mnuHelpContents_Click()
{
    QUrl url = QUrl::fromLocalFile(m_context.settings().HelpFile);
    url.setFragment(QStringLiteral("10000"));
    // The menu text serves as the title for a failure, without the ampersand that marks its
    // shortcut letter.
    OpenOnDesktop(url.toString(), m_context.dialogs(), &m_context.log(),
                  m_actions.value(QStringLiteral("mnuHelpContents"))->text().remove(QLatin1Char('&')));
}

void frmMain::mnuHelpAbout_Click()
{
    // Lives on the stack, as exec returns only when the dialog is closed. Its texts and its
    // reporting are set before that.
    frmAbout about(this);
    about.attach(m_context.dialogs(), &m_context.log());
    about.Form_Load();
    about.exec();
}

void frmMain::cmdSupport_Click()
{
    if (!m_support)
        return;
    // An error text left from an earlier opening would otherwise appear with this one.
    m_support->SetErrorMsg(QString());
    // Current data even where no window manager activates the window.
    m_support->Form_Update();
    m_support->show();
    m_support->raise();
    m_support->activateWindow();
}

// Fills the single message page from a received or sent record; a null record changes nothing. The
// body is taken over in both cases. A reply gets the sender as recipient and puts the focus in the
// text, while a forward leaves the recipient empty and puts the focus there.
void frmMain::ReplyToMessage(const SMSStructPtr &record, bool forward)
{
    if (!record)
        return;
    SelectPage(1);
    m_singlePage->cmbDest->setEditText(
        forward ? QString() : m_context.phonebook().DescribeRecipient(record->Originator()));
    m_singlePage->txtBody->setPlainText(record->Body());
    FocusControl(forward ? static_cast<QWidget *>(m_singlePage->cmbDest) : m_singlePage->txtBody);
}

void frmMain::Unload()
{
    // Set explicitly, so that a reason left from an earlier request cannot suppress the question
    // in closeEvent.
    m_closeReason = CloseReason::UserOrProgram;
    close();
}

// Has three outcomes: ignored when the window is already unloading, remembered during the start,
// and otherwise a close without a question. Form_Activate repeats a remembered request once the
// start is over.
void frmMain::RequestSystemClose()
{
    if (m_unloading)
        return;
    if (m_session.Initialising()) {
        m_systemClosePending = true;
        return;
    }
    m_systemClosePending = false;
    // Stays set even if Qt drops the close because another is being handled; closeEvent looks at
    // it again after its question.
    m_closeReason = CloseReason::OperatingSystem;
    close();
}

bool frmMain::event(QEvent *event)
{
    // The base class handles the activation first, and its result is returned whatever
    // Form_Activate does.
    const bool result = QMainWindow::event(event);
    if (event->type() == QEvent::WindowActivate)
        Form_Activate();
    return result;
}

void frmMain::closeEvent(QCloseEvent *event)
{
    // The unload has run or the start has failed, so there is nothing left to ask or save.
    if (m_unloading) {
        event->accept();
        return;
    }
    const bool bySystem = m_closeReason == CloseReason::OperatingSystem || (qApp && qApp->isSavingSession());
    // Reset before the question, so that OperatingSystem found afterwards can only have been set
    // while it was open. For example, a user closes during a send, the system asks for a close,
    // and the user answers No: the reason is OperatingSystem again and the window closes.
    m_closeReason = CloseReason::UserOrProgram;
    if (!bySystem && m_session.GetSendState() != SendState::Idle) {
        const int answer = m_report->ShowMsgBox(GetResString(7004), Dialogs::YesNo + Dialogs::Exclamation,
                                                GetResString(7003));
        // The operating system's close during the question (Qt drops a close
        // while one is being handled) ends the program whatever the answer.
        if (answer == Dialogs::No && m_closeReason != CloseReason::OperatingSystem) {
            event->ignore();
            return;
        }
    }
    event->accept();
    Form_Unload();
}

// Shuts the program down in a fixed order: modem closed, other windows closed, state saved, modem
// released, application ended. The windows come before the state because the detail window stores
// its placement on closing, and the release comes after it because SaveState still uses the
// session.
void frmMain::Form_Unload()
{
    // Each step runs even when the one before failed: the state must be
    // saved whatever happened.
    m_unloading = true;
    m_clock->stop();
    m_session.CloseModem();
    try {
        UnloadAllWindows();
    } catch (...) {
    }
    try {
        SaveState();
    } catch (...) {
    }
    m_session.ReleaseModem();
    m_module.TerminateApplication();
}

// Saves the recent numbers, the window placement and then the settings.
void frmMain::SaveState()
{
    {
        MPointer pointer;
        // Caught here and not left to Form_Unload, so that a failure with the recent numbers does
        // not lose the placement and settings saved below.
        try {
            m_session.GetPhonebookSources()->SaveRecentNumbers();
        } catch (const KestalError &error) {
            m_context.log().PrintErr(error.record());
            m_report->ReportError(GetResString(7139), error.record(), true, true);
        }
    }
    // Works on the same settings object that the next line saves, so the order must stay.
    MainWindowPlacement::Save(*this, m_context.settings(), m_context.settingsStore());
    m_session.SaveSettings();
}

void frmMain::UnloadAllWindows()
{
    // The detail window stores its placement, which the settings save after this keeps.
    if (m_detail)
        m_detail->Unload();
    if (m_support)
        m_support->close();
    // The newest window first; this window is left to its own unload.
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (qsizetype i = windows.size() - 1; i >= 0; --i) {
        // Hidden and modal windows and open menus are left alone.
        QWidget *window = windows.at(i);
        if (window != this && window->isVisible() && !window->isModal() && !window->inherits("QMenu"))
            window->close();
    }
    m_module.UnloadSplash();
}
