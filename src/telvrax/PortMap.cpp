/*
 * Translates between port numbers and serial device paths. The constructor reads the mappings from
 * the ini file once, and devicePath asks them before the fixed scheme. For the list of ports,
 * presentDevices gathers paths and number turns them into port numbers, merged with the mapped
 * ones.
 */
#include "PortMap.h"

#include "ModemProfile.h"

#include <QDir>
#include <QRegularExpression>
#include <QSerialPortInfo>

#include <algorithm>

namespace {

struct Family
{
    const char *prefix;
    int base;
};

// ttyS counts from 1, like the COM ports of a PC's on-board serial ports.
constexpr Family kFamilies[] = {
    {"ttyS", 1}, {"ttyUSB", 100}, {"ttyACM", 200}, {"rfcomm", 300}, {"ttyAMA", 400},
};
// An index of 99 would make ttyS99 port 100, which is already ttyUSB0.
constexpr int kMaxIndex = 98; // keeps every family inside its hundred

} // namespace

PortMap::PortMap(const QString &iniPath)
{
    // The pattern takes lower-case "com" only, so it relies on iniSection giving keys in lower
    // case. If both "50" and "com50" are present, the latter wins, as it sorts later in the map.
    static const QRegularExpression keyRe(QStringLiteral("^(?:com)?(\\d{1,5})$"));
    const QMap<QString, QString> section = ModemProfile::iniSection(iniPath, QStringLiteral("Ports"));
    for (auto it = section.cbegin(); it != section.cend(); ++it) {
        const auto m = keyRe.match(it.key());
        if (m.hasMatch() && !it.value().isEmpty())
            m_mappings.insert(m.captured(1).toInt(), it.value());
    }
}

PortMap PortMap::fromFoundIni()
{
    return PortMap(ModemProfile::iniFilePath());
}

QString PortMap::devicePath(int port) const
{
    const auto it = m_mappings.constFind(port);
    return it != m_mappings.cend() ? *it : deviceForPort(port);
}

int PortMap::portForDevice(const QString &devicePath)
{
    static const QRegularExpression re(QStringLiteral("^/dev/(ttyS|ttyUSB|ttyACM|rfcomm|ttyAMA)(\\d{1,2})$"));
    const auto m = re.match(devicePath);
    if (!m.hasMatch())
        return -1;
    const int index = m.captured(2).toInt();
    if (index > kMaxIndex)
        return -1;
    for (const Family &f : kFamilies) {
        if (m.captured(1) == QLatin1String(f.prefix))
            return f.base + index;
    }
    return -1;
}

QString PortMap::deviceForPort(int port)
{
    for (const Family &f : kFamilies) {
        // Port 103 is -197 for ttyACM but 3 for ttyUSB, giving /dev/ttyUSB3. Port 199 fits no
        // family and yields an empty string.
        const int index = port - f.base;
        if (index >= 0 && index <= kMaxIndex)
            return QStringLiteral("/dev/%1%2").arg(QLatin1String(f.prefix)).arg(index);
    }
    return {};
}

QList<int> PortMap::number(const QStringList &devicePaths) const
{
    // Mapped numbers are listed even when their device is absent.
    QList<int> out = m_mappings.keys();
    for (const QString &path : devicePaths) {
        const int port = portForDevice(path);
        if (port >= 0)
            out << port;
    }
    // Sorting must come first, since std::unique drops only adjacent repeats. Repeats are normal:
    // presentDevices can report one node twice.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

QList<int> PortMap::ports() const
{
    return number(presentDevices());
}

QStringList PortMap::presentDevices()
{
    QStringList out;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        out << info.systemLocation();
    // Bluetooth and some USB devices appear late or without a driver name
    // that QSerialPortInfo accepts; their nodes are enough to offer them.
    const QStringList nodes =
        QDir(QStringLiteral("/dev"))
            .entryList({QStringLiteral("ttyUSB*"), QStringLiteral("ttyACM*"), QStringLiteral("rfcomm*")},
                       QDir::System | QDir::Files);
    for (const QString &node : nodes)
        out << QStringLiteral("/dev/") + node;
    return out;
}
