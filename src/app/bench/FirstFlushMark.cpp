// Preloaded into a program by bench_coldstart: writes one line, the window's
// object name and the CLOCK_MONOTONIC time in nanoseconds, to the file named
// by VARDECK_BENCH_FLUSH_LOG the first time each window's content reaches
// the screen (QBackingStore::flush, which the widgets call through the
// dynamic linker), then flushes as Qt would. Benchmarks only.

#include <QBackingStore>
#include <QRegion>
#include <QSet>
#include <QWindow>

#include <dlfcn.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

void QBackingStore::flush(const QRegion &region, QWindow *window, const QPoint &offset)
{
    using Flush = void (*)(QBackingStore *, const QRegion &, QWindow *, const QPoint &);
    static const auto real = reinterpret_cast<Flush>(
        dlvsym(RTLD_NEXT, "_ZN13QBackingStore5flushERK7QRegionP7QWindowRK6QPoint", "Qt_6"));
    static QSet<QWindow *> seen;
    real(this, region, window, offset);

    QWindow *target = window ? window : this->window();
    if (!target || seen.contains(target))
        return;
    seen.insert(target);
    const char *path = std::getenv("VARDECK_BENCH_FLUSH_LOG");
    if (!path)
        return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    char line[256];
    const int size = std::snprintf(line, sizeof line, "%s %lld\n", qPrintable(target->objectName()),
                                   static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT, 0600);
    if (fd < 0)
        return;
    if (size > 0) [[maybe_unused]]
        const auto written = write(fd, line, static_cast<size_t>(size));
    close(fd);
}
