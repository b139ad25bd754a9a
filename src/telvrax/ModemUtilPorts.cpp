#include "ModemUtil.h"
#include "PortMap.h"

#include <QStringList>

#include <future>
#include <mutex>
#include <optional>

namespace {
// A scan started ahead by PrefetchSerialPorts, taken by the next SerialPorts.
std::mutex prefetchMutex;
std::optional<std::future<QStringList>> prefetched;
} // namespace

// Kept apart from the rest of ModemUtil: these members ask the machine (and
// Telvrax.ini) rather than computing.
QList<int> ModemUtil::SerialPorts()
{
    std::optional<std::future<QStringList>> scan;
    {
        const std::lock_guard<std::mutex> lock(prefetchMutex);
        scan.swap(prefetched);
    }
    const PortMap map = PortMap::fromFoundIni();
    return scan ? map.number(scan->get()) : map.ports();
}

void ModemUtil::PrefetchSerialPorts()
{
    const std::lock_guard<std::mutex> lock(prefetchMutex);
    if (!prefetched)
        prefetched.emplace(std::async(std::launch::async, &PortMap::presentDevices));
}
