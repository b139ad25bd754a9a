// Times what a large settings file costs: Settings::Load and Settings::Save
// over a Vardeck.ini that holds, besides its [Settings] section, a section
// the program never asks for filled to the given size (a hand-edited or
// runaway file). Prints the best of several runs of each.
//
//   bench_settings [megabytes] [runs]
//
// (defaults 20 and 3)

#include "records/ProgramFolders.h"
#include "records/Settings.h"

#include "foundation/KestalResource.h"
#include "foundation/SettingsStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>

namespace {
double bestSeconds(int runs, const std::function<void()> &run)
{
    double best = std::numeric_limits<double>::max();
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        best = std::min(best, timer.nsecsElapsed() / 1e9);
    }
    return best;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const qint64 megabytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 20;
    const int runs = argc > 2 ? QByteArray(argv[2]).toInt() : 3;
    SetStringTable({{100, "en"}});

    QTemporaryDir dir;
    SettingsStore store(dir.filePath("config"));
    QDir().mkpath(dir.filePath("config/Vardeck"));
    QDir().mkpath(dir.filePath("root/bin"));
    QByteArray content = "[Settings]\nVersion=2.14.0\nModemType=-1\nCommPort=3\nTxMode=3\nMain.Left=100\n"
                         "[Notes]\n";
    for (qint64 i = 0; content.size() < megabytes * 1024 * 1024; ++i)
        content += "Note" + QByteArray::number(i) + "=a line of a settings file nobody reads\n";
    QFile file(store.filePath(QStringLiteral("Vardeck")));
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return 1;
    file.close();

    Settings settings(store, ProgramFolders(dir.filePath("root/bin"), dir.filePath("user")));
    const double load = bestSeconds(runs, [&] { settings.Load(); });
    const double save = bestSeconds(runs, [&] { settings.Save(); });
    std::printf("settings file %.1f MiB: Load %.3f s, Save %.3f s (best of %d)\n", content.size() / 1048576.0,
                load, save, runs);
    return 0;
}
