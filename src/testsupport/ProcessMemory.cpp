/*
 * Takes memory figures from the status text in /proc and CPU time from the process clock.
 */
#include "ProcessMemory.h"

#include <QByteArray>
#include <QFile>

#include <ctime>

namespace {

// The number of kB on the status line that starts with key; 0 when none.
qint64 statusKiB(const QByteArray &key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // Read in one go, because files in /proc report size 0 and a loop on atEnd() could stop at
    // once.
    for (const QByteArray &line : status.readAll().split('\n')) {
        // "VmRSS:   1234 kB" loses its key and padding, and the first word gives 1234.
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

} // namespace

double peakMemoryMiB()
{
    return statusKiB("VmHWM:") / 1024.0;
}

qint64 residentMemoryKiB()
{
    return statusKiB("VmRSS:");
}

void resetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

double processCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}
