// The list send as a user runs it: the real main window with its session,
// offscreen, connected to the simulator with every delay at zero, sends a
// generated list from the Multi SMS page. Prints the CPU time per message
// (the pause after each message is wall time and costs next to nothing) for
// the first and the last thousand messages, the memory the batch grew by per
// message, and how long a click waits before the window gets it: idle, and
// while the batch runs.
//
//   bench_window_batch [messages (10000)] [pause ms (50)] [clicks (200)]

#include "MainWindowFixture.h"
#include "QueuedInput.h"

#include "messaging/ListSendPage.h"
#include "messaging/ListSender.h"
#include "records/SMSCache.h"
#include "records/Settings.h"
#include "resources/StringTables.h"
#include "windows/ReportList.h"

#include "foundation/KestalResource.h"
#include "testsupport/ProcessMemory.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdio>

namespace {

QString writeList(const QString &path, int messages)
{
    QByteArray text;
    for (int i = 0; i < messages; ++i) {
        const QByteArray n = QByteArray::number(i);
        text += "+39" + QByteArray::number(320000000 + i) + ";Customer " + n +
                ";Hello <Reference>, your code is " + n + "\n";
    }
    return writeFile(path, text);
}

// Clicks on the status bar as the window system hands them over: queued,
// waiting for the event loop to take input. Records how long each press
// waited until the application delivered it.
class ClickProbe : public QObject
{
public:
    explicit ClickProbe(QWidget *target) : m_target(target) { qApp->installEventFilter(this); }

    void click()
    {
        if (m_pending)
            return; // the previous one is still waiting: it is the one measured
        m_pending = true;
        m_sent.start();
        QueuedInput::click(m_target);
    }
    QList<double> takeWaits() { return std::exchange(m_waits, {}); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (m_pending && event->type() == QEvent::MouseButtonPress && watched->isWindowType()) {
            m_waits << m_sent.nsecsElapsed() / 1e6;
            m_pending = false;
        }
        return false;
    }

private:
    QWidget *m_target;
    QElapsedTimer m_sent;
    bool m_pending = false;
    QList<double> m_waits;
};

void printWaits(const char *label, QList<double> waits)
{
    if (waits.isEmpty()) {
        std::printf("%-20sno clicks delivered\n", label);
        return;
    }
    std::sort(waits.begin(), waits.end());
    std::printf("%-20smedian %.1f ms, 90%% %.1f ms, worst %.1f ms (%lld clicks)\n", label,
                waits.at(waits.size() / 2), waits.at(waits.size() * 9 / 10), waits.last(),
                static_cast<long long>(waits.size()));
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int messages = args.size() > 1 ? std::max(args.at(1).toInt(), 2000) : 10000;
    const int pauseMs = args.size() > 2 ? std::max(args.at(2).toInt(), 0) : 50;
    const int clicks = args.size() > 3 ? std::max(args.at(3).toInt(), 0) : 200;
    InstallStringTables(QLocale(QLocale::English));
    SetLibResBase(30000);

    MainWindowFixture fixture(nullptr, [&](Settings &settings) {
        // As the fixture's sending setup, but the journal of sent messages
        // daily in the data folder, as a user has it.
        fixture.prepareForSending(settings, 0);
        settings.TxMode = JournalMode::PeriodicFile;
    });
    frmMain &window = *fixture.window;
    window.resize(900, 700);
    ListSendPage *page = fixture.listSendPage();
    ListSender *sender = window.session().GetListSender();
    sender->setPauseMs(pauseMs);
    QCoreApplication::processEvents();

    ClickProbe probe(window.statusBar());
    QTimer clicker;
    clicker.setInterval(37); // out of step with the pause
    QObject::connect(&clicker, &QTimer::timeout, &probe, &ClickProbe::click);
    // Clicks on the idle window first: the floor.
    if (QueuedInput::isAvailable()) {
        clicker.start();
        QElapsedTimer idle;
        idle.start();
        while (idle.elapsed() < 37 * (clicks / 2 + 1))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        clicker.stop();
    }

    // The batch: CPU and memory at each message done.
    page->txtBody->setPlainText(QStringLiteral("Hello"));
    QList<double> cpuAt;
    QList<qint64> memoryAt;
    cpuAt.reserve(messages);
    const QMetaObject::Connection measuring = QObject::connect(sender, &ListSender::messageDone, [&] {
        cpuAt << processCpuMs();
        if (cpuAt.size() == 1000 || cpuAt.size() == messages)
            memoryAt << residentMemoryKiB();
    });
    QElapsedTimer wall;
    page->cmbDestList->setEditText(writeList(fixture.dir.filePath("list.csv"), messages));
    wall.start();
    page->cmdSendList->click();
    const double wallMs = wall.elapsed();
    QObject::disconnect(measuring);

    // A second, shorter batch with clicks all through it.
    const QList<double> idleWaits = probe.takeWaits();
    QList<double> batchWaits;
    if (QueuedInput::isAvailable() && clicks > 0) {
        page->cmbDestList->setEditText(
            writeList(fixture.dir.filePath("clicks.csv"), clicks * 37 / (pauseMs + 2) + 10));
        clicker.start();
        page->cmdSendList->click();
        clicker.stop();
        batchWaits = probe.takeWaits();
    }

    const int done = static_cast<int>(cpuAt.size());
    if (done != messages || sender->failedCount() != 0 || memoryAt.size() != 2) {
        std::fprintf(stderr, "batch did not run through: %d of %d done, %d failed\n", done, messages,
                     sender->failedCount());
        return 1;
    }
    const double first = cpuAt.at(1000) - cpuAt.at(0);
    const double last = cpuAt.last() - cpuAt.at(done - 1001);
    const double all = cpuAt.last() - cpuAt.first();
    std::printf("messages            %d (pause after each %d ms), wall %.1f s\n", done, pauseMs,
                wallMs / 1000);
    std::printf("CPU per message     %.3f ms\n", all / (done - 1));
    std::printf("first 1000          %.3f ms each\n", first / 1000);
    std::printf("last 1000           %.3f ms each (%.2f x the first)\n", last / 1000, last / first);
    std::printf("memory grown        %.0f bytes per message after the first 1000 (%.1f MiB in all)\n",
                (memoryAt.at(1) - memoryAt.at(0)) * 1024.0 / (done - 1000),
                (memoryAt.at(1) - memoryAt.at(0)) / 1024.0);
    std::printf("report lines        %d, cache %d records\n", window.report()->lineCount(),
                fixture.context->smsCache().Count());
    if (QueuedInput::isAvailable()) {
        printWaits("click, idle", idleWaits);
        printWaits("click, in the batch", batchWaits);
    } else {
        std::printf("clicks              not measured (built without Qt's private GUI headers)\n");
    }
    std::printf("peak memory         %.1f MiB\n", peakMemoryMiB());
    return 0;
}
