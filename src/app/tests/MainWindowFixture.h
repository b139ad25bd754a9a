#pragma once

#include "app/MainModule.h"
#include "app/MainSession.h"
#include "app/frmMain.h"
#include "records/AppContext.h"

#include "testsupport/FakeNotifier.h"
#include "testsupport/ScriptedDialogs.h"

#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

class BatchProgress;
class DataFilesFrame;
class FakeModem;
class ListSendPage;
class ModemSettingsPage;
class ModemSimulator;
class QAction;
class QTabWidget;
class SingleSendPage;
class frmDetail;
class frmSupport;

// The main window over temporary folders, loaded and activated as the entry
// procedure does. The last run is stored as successful, so the window
// connects by itself: to a simulator without delays, or through the AT
// driver to fake when one is given. prepare runs on the loaded settings
// before the window is made (SaveLastRunOk(false) there opens it unconnected).
// root: the folders of an earlier fixture, for the program started again over
// its settings and data; "" uses dir.
struct MainWindowFixture
{
    explicit MainWindowFixture(FakeModem *fake = nullptr, const std::function<void(Settings &)> &prepare = {},
                               const QString &root = QString());
    ~MainWindowFixture();

    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    FakeNotifier notifier;
    std::unique_ptr<AppContext> context;
    std::unique_ptr<MainModule> module;
    // The session outlives its window, as in the program.
    std::unique_ptr<MainSession> session;
    std::unique_ptr<frmMain> window;

    ModemSimulator *simulator() const;
    // The window's parts, found as a user finds them: by their type or name.
    QTabWidget *tabSheet() const;
    ListSendPage *listSendPage() const;
    SingleSendPage *singleSendPage() const;
    ModemSettingsPage *modemSettingsPage() const;
    DataFilesFrame *dataFilesFrame() const;
    frmDetail *detailWindow() const;
    frmSupport *supportWindow() const;
    BatchProgress *batchProgress() const;
    QAction *action(const QString &name) const;
    // Report lines as shown, with their "hh:mm:ss  " time.
    QStringList reportLines() const;
    // Report lines without the time.
    QStringList lines() const;
    bool reportHas(const QString &part) const;
    // The first report line whose message has that text (or starts with it); -1 when none.
    int lineWithBody(const QString &body, bool prefix = false) const;
    // Prompts of the message boxes shown so far.
    QStringList boxPrompts() const;

    // For a prepare function: past the first run, opening on page, plain
    // messages without a country code, received ones shown, sent ones in the
    // fixed journal tx.csv of dir.
    void prepareForSending(Settings &settings, int page) const;
};

// The file's lines (CR LF or LF); empty when it cannot be read.
QStringList readLines(const QString &path);
// Writes the bytes to path and returns path; empty when it cannot be written.
QString writeFile(const QString &path, const QByteArray &contents);
