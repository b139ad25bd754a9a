// Starts the real program offscreen again and again in a temporary folder
// (its own copy of the program, settings, log and data) and times, from the
// start of the process, the moment its main window first reaches the screen;
// the same for a minimal Qt Widgets program built beside it. The program
// shows its splash for 300 ms before the main window on purpose: the figure
// that counts is the time beyond it. Two starts: the first run ever (welcome
// text, no connection) and after a run that connected (it connects to the
// simulator by itself).
//
//   bench_coldstart [runs (10)]

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>

namespace {

constexpr double SplashMs = 300;

qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<qint64>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// The time of the first flush of the window named windowName, as the
// preloaded mark wrote it, or nothing yet.
std::optional<qint64> flushTime(const QString &log, const QByteArray &windowName)
{
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 2 && parts.at(0) == windowName)
            return parts.at(1).toLongLong();
    }
    return std::nullopt;
}

// Milliseconds from the start of program to its main window's first flush;
// a negative number when it did not show one within 20 s.
double timeToWindow(const QString &program, const QStringList &arguments, const QString &folder)
{
    const QString log = folder + QStringLiteral("/flush.log");
    QFile::remove(log);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(VARDECK_FLUSH_MARK));
    environment.insert(QStringLiteral("VARDECK_BENCH_FLUSH_LOG"), log);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), folder + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), folder + QStringLiteral("/state"));
    environment.insert(QStringLiteral("VARDECK_DIALOG_LOG"), folder + QStringLiteral("/dialogs.log"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    const qint64 start = monotonicNs();
    process.start(program, arguments);
    std::optional<qint64> shown;
    while (!shown && monotonicNs() - start < 20000000000LL && process.state() != QProcess::NotRunning) {
        QThread::usleep(500);
        shown = flushTime(log, "frmMainWindow");
    }
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
    }
    return shown ? (*shown - start) / 1e6 : -1;
}

struct Figures
{
    double best = 1e300;
    double median = 0;
};

Figures measure(int runs, const std::function<double()> &start)
{
    QList<double> times;
    for (int run = 0; run < runs; ++run) {
        const double ms = start();
        if (ms < 0) {
            std::fprintf(stderr, "no main window shown\n");
            std::exit(1);
        }
        times << ms;
    }
    std::sort(times.begin(), times.end());
    return {times.first(), times.at(times.size() / 2)};
}

bool copyFile(const QString &from, const QString &to)
{
    QFile::remove(to);
    return QFile::copy(from, to) && QFile::setPermissions(to, QFile::permissions(from));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int runs = args.size() > 1 ? std::max(args.at(1).toInt(), 1) : 10;

    QTemporaryDir dir;
    // The program's own copy: its log and data go beside it, in the temporary folder.
    const QString bin = dir.filePath(QStringLiteral("bin"));
    QDir().mkpath(bin);
    const QString program = bin + QStringLiteral("/vardeck");
    const QString built = QStringLiteral(VARDECK_PROGRAM);
    bool copied = copyFile(built, program);
    for (const char *sound : {"sms.wav", "ring.wav", "cmd.wav"})
        copied = copied && copyFile(QFileInfo(built).absolutePath() + u'/' + QLatin1String(sound),
                                    bin + u'/' + QLatin1String(sound));
    if (!copied) {
        std::fprintf(stderr, "cannot copy the program into %s\n", qPrintable(bin));
        return 1;
    }
    const QString settingsFile = dir.filePath(QStringLiteral("config/Vardeck/Vardeck.ini"));

    const Figures minimal =
        measure(runs, [&] { return timeToWindow(QStringLiteral(VARDECK_MINIMAL_WINDOW), {}, dir.path()); });
    const Figures firstRun = measure(runs, [&] {
        QDir(dir.filePath(QStringLiteral("config"))).removeRecursively();
        return timeToWindow(program, {}, dir.path());
    });
    const Figures connecting = measure(runs, [&] {
        QDir().mkpath(QFileInfo(settingsFile).absolutePath());
        QFile ini(settingsFile);
        ini.open(QIODevice::WriteOnly);
        ini.write("[Settings]\nVersion=2.14.0\nLastRunOk=-1\nModemType=-1\n");
        ini.close();
        return timeToWindow(program, {}, dir.path());
    });

    std::printf("cold start to the first shown main window, %d runs (best / median, ms)\n", runs);
    std::printf("%-40s %7.1f / %7.1f\n", "minimal Qt Widgets program", minimal.best, minimal.median);
    const auto row = [&](const char *name, const Figures &figures) {
        std::printf("%-40s %7.1f / %7.1f   beyond the splash %6.1f / %6.1f  (%.2f x minimal)\n", name,
                    figures.best, figures.median, figures.best - SplashMs, figures.median - SplashMs,
                    (figures.median - SplashMs) / minimal.median);
    };
    row("vardeck, first run", firstRun);
    row("vardeck, connecting to the simulator", connecting);
    return 0;
}
