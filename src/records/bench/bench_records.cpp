// Times what a large batch costs the records layer: loading a message list
// of many lines (names, per-line texts, placeholders, quoted fields) and
// appending as many sent-message records to a journal, beside the time a
// bare line-by-line read of the same file takes (the floor). Prints the best
// of several runs and the process's peak memory after each phase.
//
//   bench_records [lines] [runs] [load|journal]
//
// (defaults 100000, 5 and both phases; naming a phase runs only that one,
// journal after a single load, so a profiler sees it alone)

#include "records/MessageList.h"
#include "records/ProgramFolders.h"
#include "records/SMSStruct.h"
#include "records/Settings.h"
#include "records/TxJournal.h"

#include "foundation/CSVFile.h"
#include "foundation/SettingsStore.h"
#include "resources/StringTables.h"
#include "testsupport/GeneratedList.h"
#include "testsupport/ProcessMemory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {
// Runs work runs times and returns the fastest run in milliseconds; prepare
// runs before each, untimed.
double bestOf(int runs, const std::function<void()> &work, const std::function<void()> &prepare = {})
{
    double best = 1e300;
    for (int run = 0; run < runs; ++run) {
        if (prepare)
            prepare();
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int lines = args.size() > 1 ? std::max(1, args.at(1).toInt()) : 100000;
    const int runs = args.size() > 2 ? std::max(1, args.at(2).toInt()) : 5;
    const QString phase = args.size() > 3 ? args.at(3) : QString();
    const int loadRuns = phase == QLatin1String("journal") ? 1 : runs;
    InstallStringTables(QLocale(QLocale::English));

    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot create a temporary folder\n");
        return 1;
    }
    const QString listFile = dir.filePath(QStringLiteral("list.csv"));
    if (!writeGeneratedList(listFile, lines)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(listFile));
        return 1;
    }
    const qint64 fileSize = QFileInfo(listFile).size();
    std::printf("message list: %d lines, %.1f MiB; best of %d runs\n", lines, fileSize / 1048576.0, runs);
    const double startMemory = peakMemoryMiB();

    qint64 floorLines = 0;
    const double floorMs = bestOf(runs, [&] {
        QFile in(listFile);
        in.open(QIODevice::ReadOnly);
        floorLines = 0;
        while (!in.atEnd()) {
            in.readLine();
            ++floorLines;
        }
    });
    std::printf("%-32s %9.1f ms  (%lld lines)\n", "bare line-by-line read (floor)", floorMs,
                static_cast<long long>(floorLines));

    // The file's lines cut into fields and nothing kept: what loading costs
    // before any record is made.
    qint64 rows = 0;
    const double csvMs = bestOf(loadRuns, [&] {
        rows = 0;
        CSVFile csv;
        csv.ParseEachView(listFile, u';', true, true, false, 0,
                          [&rows](qint32, const QList<QStringView> *row) { rows += row ? 1 : 0; });
    });
    std::printf("%-32s %9.1f ms  (%lld rows, %.2f x floor)\n", "CSVFile::ParseEachView", csvMs,
                static_cast<long long>(rows), csvMs / floorMs);

    MessageList packed;
    const double packedMs = bestOf(
        loadRuns,
        [&] { packed = MessageList::Load(listFile, u';', QStringLiteral("Default text for <Reference>")); },
        [&] { packed = MessageList(); });
    std::printf("%-32s %9.1f ms  (%lld recipients, %.2f x floor)\n", "MessageList::Load", packedMs,
                static_cast<long long>(packed.size()), packedMs / floorMs);
    packed = MessageList();

    QList<SMSStructPtr> list;
    const double loadMs = bestOf(
        loadRuns,
        [&] { list = LoadMessageList(listFile, u';', QStringLiteral("Default text for <Reference>")); },
        [&] { list.clear(); });
    const double loadMemory = peakMemoryMiB();
    std::printf("%-32s %9.1f ms  (%lld records, %.2f x floor)\n", "LoadMessageList", loadMs,
                static_cast<long long>(list.size()), loadMs / floorMs);

    if (phase == QLatin1String("load"))
        return 0;

    SettingsStore store(dir.filePath(QStringLiteral("config")));
    Settings settings(
        store, ProgramFolders(dir.filePath(QStringLiteral("bin")), dir.filePath(QStringLiteral("user"))));
    settings.CsvSeparator = u';';
    settings.TxMode = JournalMode::FixedFile;
    settings.TxFilename = dir.filePath(QStringLiteral("tx.csv"));
    const double journalMs = bestOf(
        runs,
        [&] {
            TxJournal journal(settings);
            journal.OpenFile();
            qint16 reference = 0;
            for (const SMSStructPtr &record : std::as_const(list)) {
                record->SetMsgRef(reference);
                reference = static_cast<qint16>((reference + 1) % 256);
                journal.WriteRecord(*record);
            }
            journal.CloseFile();
        },
        [&] { QFile::remove(settings.TxFilename); });
    std::printf("%-32s %9.1f ms  (%lld records, %.1f MiB, each line handed to the system)\n",
                "TxJournal.WriteRecord", journalMs, static_cast<long long>(list.size()),
                QFileInfo(settings.TxFilename).size() / 1048576.0);

    std::printf("peak memory: %.1f MiB at start, %.1f MiB after loading, %.1f MiB at the end\n", startMemory,
                loadMemory, peakMemoryMiB());
    return 0;
}
