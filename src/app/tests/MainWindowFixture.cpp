/*
 * Starts the real main window inside a test and gives the test ways to inspect it. The constructor
 * builds context, module, session and window in that order, each later object taking references to
 * earlier ones, and then runs the load and activation handlers itself. Dialogs and notifications
 * go to the fakes held as members. The lookup methods search the live window on every call and
 * cache nothing, so their results follow its current state.
 */
#include "MainWindowFixture.h"

#include "app/DataFilesFrame.h"
#include "messaging/BatchProgress.h"
#include "messaging/ListSendPage.h"
#include "messaging/SingleSendPage.h"
#include "modemui/ModemConnection.h"
#include "modemui/ModemSettingsPage.h"
#include "records/SMSStruct.h"
#include "records/Settings.h"
#include "telvrax/Modem.h"
#include "telvrax/ModemSimulator.h"
#include "telvrax/tests/FakeModem.h"
#include "windows/ReportList.h"
#include "windows/frmDetail.h"
#include "windows/frmSupport.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTabWidget>

MainWindowFixture::MainWindowFixture(FakeModem *fake, const std::function<void(Settings &)> &prepare,
                                     const QString &root)
{
    const QDir folder(root.isEmpty() ? dir.path() : root);
    folder.mkpath("bin");
    context = std::make_unique<AppContext>(
        AppContext::Folders{folder.filePath("bin"), folder.filePath("config"), folder.filePath("user")});
    // Both fakes are in place before the window exists, so whatever is raised during loading
    // already reaches them.
    context->setDialogs(&dialogs);
    context->setDesktopNotifier(&notifier);
    Settings &settings = context->settings();
    settings.Load();
    settings.SaveLastRunOk(true);
    if (fake)
        settings.ModemType = 2;
    // Runs after the defaults above, so the callback can override the stored last run and the
    // modem type.
    if (prepare)
        prepare(settings);
    module = std::make_unique<MainModule>(*context, [](int) {});
    session = std::make_unique<MainSession>(*context);
    window = std::make_unique<frmMain>(*context, *module, *session);
    window->Form_Load();
    // Form_Load must come first because it creates the modem. The delays, device path and restart
    // pause must be set before Form_Activate, which starts the connection.
    window->session().GetModem()->setSimulatorConfig(SimulatorConfig::withDelays(0));
    if (fake)
        window->session().GetModem()->setDevicePath(fake->devicePath());
    window->session().GetConnection()->setRestartPauseMs(0);
    window->show();
    window->Form_Activate();
}

// Members are destroyed in reverse order of declaration: window, session, module and context go
// before the notifier and dialogs that the context points to, and the temporary folder goes last.
MainWindowFixture::~MainWindowFixture() = default;

ModemSimulator *MainWindowFixture::simulator() const
{
    return window->session().GetModem()->simulator();
}

QTabWidget *MainWindowFixture::tabSheet() const
{
    return window->findChild<QTabWidget *>(QStringLiteral("tabSheet"));
}

ListSendPage *MainWindowFixture::listSendPage() const
{
    return window->findChild<ListSendPage *>();
}

SingleSendPage *MainWindowFixture::singleSendPage() const
{
    return window->findChild<SingleSendPage *>();
}

ModemSettingsPage *MainWindowFixture::modemSettingsPage() const
{
    return window->findChild<ModemSettingsPage *>();
}

DataFilesFrame *MainWindowFixture::dataFilesFrame() const
{
    return window->findChild<DataFilesFrame *>();
}

// Null until the main window has made its detail window, which it does on first need.
frmDetail *MainWindowFixture::detailWindow() const
{
    return window->findChild<frmDetail *>();
}

frmSupport *MainWindowFixture::supportWindow() const
{
    return window->findChild<frmSupport *>();
}

BatchProgress *MainWindowFixture::batchProgress() const
{
    return window->findChild<BatchProgress *>();
}

QAction *MainWindowFixture::action(const QString &name) const
{
    return window->findChild<QAction *>(name);
}

QStringList MainWindowFixture::reportLines() const
{
    QStringList result;
    for (int i = 0; i < window->report()->lineCount(); ++i)
        result << window->report()->lineText(i);
    return result;
}

QStringList MainWindowFixture::lines() const
{
    QStringList result;
    // The time takes 8 characters and the gap 2, so "12:34:56  Sent" becomes "Sent".
    for (const QString &line : reportLines())
        result << line.mid(10); // without "hh:mm:ss  "
    return result;
}

// The match is case-sensitive, lies within a single line and also covers the time.
bool MainWindowFixture::reportHas(const QString &part) const
{
    return !reportLines().filter(part).isEmpty();
}

int MainWindowFixture::lineWithBody(const QString &body, bool prefix) const
{
    for (int i = 0; i < window->report()->lineCount(); ++i) {
        const SMSStructPtr record = window->report()->GetLineMessage(i);
        // Lines without a message record are skipped. Body "Hi" finds "Hi there" only when prefix
        // is true.
        if (record && (prefix ? record->Body().startsWith(body) : record->Body() == body))
            return i;
    }
    return -1;
}

QStringList MainWindowFixture::boxPrompts() const
{
    QStringList prompts;
    for (const ScriptedDialogs::Call &call : dialogs.messageBoxes())
        prompts << call.prompt;
    return prompts;
}

// Touches only the settings passed in and dir, so a prepare callback can call it before the window
// exists.
void MainWindowFixture::prepareForSending(Settings &settings, int page) const
{
    settings.Version = QStringLiteral("2.14.0");
    settings.MainTabSheet = static_cast<qint16>(page);
    settings.IntlPrefix.clear();
    settings.MessageClass = -1;
    settings.RxMode = JournalMode::Display;
    settings.TxMode = JournalMode::FixedFile;
    settings.TxFilename = dir.filePath("tx.csv");
    QDir().mkpath(settings.ListPath);
}

// Blank lines are dropped, so "a", an empty line and "b" give two entries, and an index need not
// equal the line's position in the file.
QStringList readLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QRegularExpression("\r?\n"), Qt::SkipEmptyParts);
}

// Replaces existing contents but does not create missing folders.
QString writeFile(const QString &path, const QByteArray &contents)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size())
        return {};
    return path;
}
