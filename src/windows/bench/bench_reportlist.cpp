// Appends many lines to a shown report, every tenth one provisional (the
// next one replaces it, as a send's result replaces its "Sending..." line),
// letting events run now and then as modem events do; then scrolls through
// the whole list. Prints the time of each and the memory the report grew by.
//
//   bench_reportlist [lines (100000)]

#include "windows/ReportList.h"

#include "foundation/Log.h"
#include "records/SMSCache.h"
#include "testsupport/ProcessMemory.h"
#include "testsupport/ScriptedDialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QAbstractItemView>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int lines = args.size() > 1 ? std::max(args.at(1).toInt(), 1000) : 100000;

    // The report's own cost: the log stays closed (its writes are timed by
    // its own tests).
    Log log;
    ScriptedDialogs dialogs;
    SMSCache cache;
    ReportList report(log, dialogs, cache, [] { return false; });
    report.resize(600, 400);
    report.show();
    QCoreApplication::processEvents();
    const qint64 memoryBefore = residentMemoryKiB();

    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < lines; ++i) {
        report.ReportAppend(QStringLiteral("SMS received from <+391234567>: line %1").arg(i), -1,
                            i % 10 == 0);
        if (i % 1000 == 0)
            QCoreApplication::processEvents();
    }
    while (report.listView()->model()->rowCount() != report.lineCount())
        QCoreApplication::processEvents();
    const qint64 appendMs = timer.elapsed();

    timer.restart();
    QScrollBar *bar = report.listView()->verticalScrollBar();
    for (int step = 0; step <= 20; ++step) {
        bar->setValue(bar->maximum() * step / 20);
        report.listView()->viewport()->repaint();
    }
    const qint64 scrollMs = timer.elapsed();

    // One line at a time, each one shown: its update and its paint.
    constexpr int Singles = 200;
    const double cpuBefore = processCpuMs();
    for (int i = 0; i < Singles; ++i) {
        report.ReportAppend(QStringLiteral("SMS received from <+391234567>: single %1").arg(i), -1, false);
        while (report.listView()->model()->rowCount() != report.lineCount())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::processEvents(); // the paint
    }
    const double singleCpuMs = (processCpuMs() - cpuBefore) / Singles;
    const qint64 memoryGrown = residentMemoryKiB() - memoryBefore;

    std::printf("appends             %d (every tenth provisional), %d lines kept\n", lines,
                report.lineCount());
    std::printf("appending           %lld ms (%.2f us each)\n", static_cast<long long>(appendMs),
                appendMs * 1000.0 / lines);
    std::printf("scrolling           %lld ms (21 positions through the list, each painted)\n",
                static_cast<long long>(scrollMs));
    std::printf("one append, shown   %.3f ms CPU each at %d lines\n", singleCpuMs, report.lineCount());
    std::printf("memory grown        %.1f MiB, %.0f bytes per line kept\n", memoryGrown / 1024.0,
                memoryGrown * 1024.0 / report.lineCount());
    return 0;
}
