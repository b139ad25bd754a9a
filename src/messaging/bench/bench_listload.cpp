// Loads a generated message list the way the "Multi SMS" page does it: the
// page's button state, the report lines, the list send's loading, the
// confirmation box (answered Cancel, so nothing is sent), all on the window's
// thread in a program with its windows. Beside it, in the same process, a
// bare QFile::readLine loop over the same file (the floor). Prints the best of
// several runs, the peak memory the first load added against the file's size,
// and how long the window's thread went without handling an event while a
// list loaded (a timer asks every 5 ms).
//
//   bench_listload [lines (100000)] [runs (5)]

#include "messaging/ListSendPage.h"
#include "messaging/ListSender.h"
#include "messaging/SmsSender.h"
#include "records/AppContext.h"
#include "resources/StringTables.h"
#include "telvrax/Modem.h"
#include "windows/ReportList.h"

#include "foundation/Counter.h"
#include "foundation/Dialogs.h"
#include "foundation/ErrClone.h"
#include "foundation/LockedResource.h"
#include "testsupport/FakeSession.h"
#include "testsupport/GeneratedList.h"
#include "testsupport/ProcessMemory.h"
#include "testsupport/ScriptedDialogs.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int lines = args.size() > 1 ? std::max(args.at(1).toInt(), 1) : 100000;
    const int runs = args.size() > 2 ? std::max(args.at(2).toInt(), 1) : 5;
    InstallStringTables(QLocale(QLocale::English));

    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    dialogs.setDefaultAnswer(Dialogs::Cancel); // the confirmation: load, then send nothing
    AppContext context(
        AppContext::Folders{dir.filePath("bin"), dir.filePath("config"), dir.filePath("user")});
    context.setDialogs(&dialogs);
    context.settings().Load();
    QDir().mkpath(context.settings().LogPath);
    context.log().OpenLog(context.settings().LogPath);
    const QString listFile = dir.filePath("list.csv");
    if (!writeGeneratedList(listFile, lines)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(listFile));
        return 1;
    }
    const qint64 fileSize = QFileInfo(listFile).size();

    LockedResource lock;
    ErrClone lastError;
    ReportList report(context.log(), dialogs, context.smsCache(), [] { return false; });
    report.resize(600, 400);
    report.show();
    ListSendPage page;
    page.txtBody->setPlainText(QStringLiteral("Default text for <Reference>"));
    page.show();
    // Nothing is sent: the modem stays closed.
    Modem modem;
    Counter failedRefs;
    failedRefs.Init(1000, 9999, 1, Counter::StartAtMinimum, false);
    SmsSender sender(context, modem, report, lastError, failedRefs);
    FakeSession session;
    session.sendState = SendState::ListSend;
    ListSender list(context, page, lock, report, session, lastError, modem, sender);
    QCoreApplication::processEvents();

    std::printf("message list: %d lines, %.1f MiB; best of %d runs\n", lines, fileSize / 1048576.0, runs);

    double floorMs = 1e300;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        QFile in(listFile);
        in.open(QIODevice::ReadOnly);
        while (!in.atEnd())
            in.readLine();
        floorMs = std::min(floorMs, timer.nsecsElapsed() / 1e6);
    }
    std::printf("%-34s %9.1f ms\n", "bare QFile::readLine (floor)", floorMs);

    // The window's thread: a timer that should fire every 5 ms.
    QElapsedTimer sinceTick;
    qint64 longestGapNs = 0;
    int ticks = 0;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestGapNs = std::max(longestGapNs, sinceTick.nsecsElapsed());
        sinceTick.restart();
        ++ticks;
    });

    double loadMs = 1e300;
    double peakGrowthMiB = 0;
    double longestGapMs = 0;
    int ticksInLoad = 0;
    for (int run = 0; run < runs; ++run) {
        resetPeakMemory();
        const double before = residentMemoryKiB() / 1024.0;
        ticks = 0;
        longestGapNs = 0;
        ticker.start();
        sinceTick.start();
        QElapsedTimer timer;
        timer.start();
        list.BatchSend(listFile);
        const double ms = timer.nsecsElapsed() / 1e6;
        longestGapNs = std::max(longestGapNs, sinceTick.nsecsElapsed());
        ticker.stop();
        if (list.outcome() != ListSender::Outcome::Cancelled || list.totalCount() != lines - 1) {
            std::fprintf(stderr, "the list did not load: %d records\n", list.totalCount());
            return 1;
        }
        loadMs = std::min(loadMs, ms);
        peakGrowthMiB = std::max(peakGrowthMiB, peakMemoryMiB() - before);
        longestGapMs = std::max(longestGapMs, longestGapNs / 1e6);
        ticksInLoad = std::max(ticksInLoad, ticks);
    }
    std::printf("%-34s %9.1f ms  (%d records, %.2f x floor)\n", "list send's load", loadMs, list.totalCount(),
                loadMs / floorMs);
    std::printf("%-34s %9.1f MiB (%.2f x the file)\n", "peak memory added by a load", peakGrowthMiB,
                peakGrowthMiB * 1048576.0 / fileSize);
    std::printf("%-34s %9.1f ms  (timer ticks handled during a load: %d)\n", "longest time without events",
                longestGapMs, ticksInLoad);
    return 0;
}
