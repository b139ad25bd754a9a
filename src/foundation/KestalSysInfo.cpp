/*
 * Puts together a one-line description of the operating system. On Linux, GetOSDescription reads
 * an os-release file and hands its text, the kernel release and the CPU architecture to
 * DescribeLinux; on other platforms it takes Qt's product name and adds the word size.
 * DescribeWindows queries nothing itself: it works through the values its caller supplies, first
 * by platform, then by major and minor version, and appends build number and service pack last.
 */
#include "KestalSysInfo.h"

#include <QFile>
#include <QStringList>
#include <QSysInfo>

namespace {
const QString UnknownOs = QStringLiteral("Unknown OS");

bool suiteBit(const WindowsVersionValues &v, quint16 bit)
{
    return (v.suiteMask & bit) != 0;
}

QString windows9xName(const WindowsVersionValues &v)
{
    // Windows 95 has three bands: exactly 950, 951 to 1080, and above 1080, so build 1000 gives
    // "Windows 95 SP1". A build below the lowest band, or a minor version other than 0, 10 and 90,
    // ends at "Unknown OS".
    const quint32 build = v.buildNumber;
    if (v.minorVersion == 0) {
        if (build == 950)
            return QStringLiteral("Windows 95");
        if (build > 950 && build <= 1080)
            return QStringLiteral("Windows 95 SP1");
        if (build > 1080)
            return QStringLiteral("Windows 95 OSR2");
    } else if (v.minorVersion == 10) {
        if (build == 1998)
            return QStringLiteral("Windows 98");
        // Both limits are exclusive: 2182 still counts as SP1, 2183 is already SE.
        if (build > 1998 && build < 2183)
            return QStringLiteral("Windows 98 SP1");
        if (build >= 2183)
            return QStringLiteral("Windows 98 SE");
    } else if (v.minorVersion == 90) {
        return QStringLiteral("Windows ME");
    }
    return UnknownOs;
}

QString windows2003Edition(const WindowsVersionValues &v)
{
    // Several suite bits can be set at once, so the order of the tests decides: a mask of 0x82
    // holds both 0x80 and 0x02 and is named Datacenter.
    switch (v.processorArchitecture) {
    case 6:
        if (suiteBit(v, 0x80))
            return QStringLiteral("Datacenter Edition for Itanium-based Systems");
        if (suiteBit(v, 0x02))
            return QStringLiteral("Enterprise Edition for Itanium-based Systems");
        return QString();
    case 9:
        if (suiteBit(v, 0x80))
            return QStringLiteral("Datacenter x64 Edition");
        if (suiteBit(v, 0x02))
            return QStringLiteral("Enterprise x64 Edition");
        return QStringLiteral("Standard x64 Edition");
    default:
        if (suiteBit(v, 0x4000))
            return QStringLiteral("Compute Cluster Edition");
        if (suiteBit(v, 0x80))
            return QStringLiteral("Datacenter Edition");
        if (suiteBit(v, 0x02))
            return QStringLiteral("Enterprise Edition");
        if (suiteBit(v, 0x400))
            return QStringLiteral("Web Edition");
        return QStringLiteral("Standard Edition");
    }
}

QString productText(quint32 product)
{
    switch (product) {
    case 1:
        return QStringLiteral("Ultimate Edition");
    case 2:
        return QStringLiteral("Home Basic Edition");
    case 3:
        return QStringLiteral("Home Premium Edition");
    case 4:
    case 10:
        return QStringLiteral("Enterprise Edition");
    case 6:
        return QStringLiteral("Business Edition");
    case 7:
        return QStringLiteral("Standard Edition");
    case 8:
        return QStringLiteral("Datacenter Edition");
    case 9:
        return QStringLiteral("Small Business Server");
    case 11:
        return QStringLiteral("Starter Edition");
    case 12:
        return QStringLiteral("Datacenter Edition (core installation)");
    case 13:
        return QStringLiteral("Standard Edition (core installation)");
    case 14:
        return QStringLiteral("Enterprise Edition (core installation)");
    case 15:
        return QStringLiteral("Enterprise Edition for Itanium-based Systems");
    case 17:
        return QStringLiteral("Web Server Edition");
    case 18:
        return QStringLiteral("Cluster Server Edition");
    case 25:
        return QStringLiteral("Small Business Server Premium Edition");
    // A number outside the list adds no edition text to the caller's name.
    default:
        return QString();
    }
}

// The name of an NT 5 or 6 system; false when a query failed, which ends the
// description at the name settled so far.
bool windowsNtName(const WindowsVersionValues &v, QString &name)
{
    // Nothing has been written to name yet, so the description ends as the "Unknown OS" that the
    // caller put there.
    if (!v.extendedQueryOk)
        return false;
    const bool workstation = v.productType == 1;

    if (v.majorVersion == 5) {
        if (v.minorVersion == 0) {
            if (workstation)
                name = QStringLiteral("Windows 2000 Professional");
            else if (suiteBit(v, 0x80))
                name = QStringLiteral("Windows 2000 Datacenter Server");
            else if (suiteBit(v, 0x02))
                name = QStringLiteral("Windows 2000 Advanced Server");
            else
                name = QStringLiteral("Windows 2000 Server");
        } else if (v.minorVersion == 1) {
            // The system flags come before the suite bit, so a Media Center system that also has
            // 0x200 set is not named Home Edition.
            if (v.mediaCenter)
                name = QStringLiteral("Windows XP Media Center Edition");
            else if (v.starter)
                name = QStringLiteral("Windows XP Starter Edition");
            else if (v.tabletPc)
                name = QStringLiteral("Windows XP Tablet PC Edition");
            else if (suiteBit(v, 0x200))
                name = QStringLiteral("Windows XP Home Edition");
            else
                name = QStringLiteral("Windows XP Professional");
        } else if (v.minorVersion == 2) {
            if (!v.emulationQueryOk)
                return false;
            // The R2 flag wins over the tests after it. With architecture 9, suite bit 0x02 and a
            // product type other than 1, the result is "Windows Server 2003 R2, Enterprise x64
            // Edition".
            if (v.serverR2)
                name = QStringLiteral("Windows Server 2003 R2, ");
            else if (v.suiteMask == 0x2000)
                name = QStringLiteral("Windows Storage Server 2003");
            else if (v.processorArchitecture == 9 && workstation)
                name = QStringLiteral("Windows XP Professional x64 Edition");
            else
                name = QStringLiteral("Windows Server 2003, ");
            if (!workstation)
                name += windows2003Edition(v);
        }
        // A 5.x minor version without a branch also arrives here: name is unchanged, and the
        // caller still appends the build to "Unknown OS".
        return true;
    }

    // Major version 6.
    if (v.minorVersion == 0)
        name = workstation ? QStringLiteral("Windows Vista ") : QStringLiteral("Windows Server 2008 ");
    else if (v.minorVersion == 1)
        name = workstation ? QStringLiteral("Windows 7 ") : QStringLiteral("Windows Server 2008 R2 ");
    else
        return true; // an unknown release: no edition or word size glued to "Unknown OS"
    if (!v.productInfoAvailable)
        return false;
    name += productText(v.productNumber);
    // The edition is already part of name at this point, so a failed query for a Windows 7
    // workstation with product 1 leaves "Windows 7 Ultimate Edition", without word size or build.
    if (!v.emulationQueryOk)
        return false;
    // Other architectures, such as 6, get no word size.
    if (v.processorArchitecture == 9)
        name += QStringLiteral(", 64-bit");
    else if (v.processorArchitecture == 0)
        name += QStringLiteral(", 32-bit");
    return true;
}

QString osReleaseValue(const QString &raw)
{
    QString value = raw.trimmed();
    // Quotes come off only as a matching pair. The length test keeps a lone quote character, which
    // is its own first and last character, from counting as a pair.
    if (value.size() >= 2 && (value.startsWith(QLatin1Char('"')) || value.startsWith(QLatin1Char('\''))) &&
        value.endsWith(value.at(0))) {
        const bool doubleQuoted = value.startsWith(QLatin1Char('"'));
        value = value.mid(1, value.size() - 2);
        if (doubleQuoted) {
            QString unescaped;
            for (qsizetype i = 0; i < value.size(); ++i) {
                if (value.at(i) == QLatin1Char('\\') && i + 1 < value.size())
                    ++i;
                unescaped.append(value.at(i));
            }
            value = unescaped;
        }
    }
    return value;
}

QString linuxDistributionName(const QString &osReleaseText)
{
    QString prettyName;
    QString name;
    QString version;
    const QStringList lines = osReleaseText.split(QLatin1Char('\n'));
    // When a key occurs twice, the later line wins.
    for (const QString &line : lines) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype equals = trimmed.indexOf(QLatin1Char('='));
        // Skips lines without "=" and lines that start with it, since those have no key.
        if (equals <= 0)
            continue;
        const QString key = trimmed.left(equals).trimmed();
        const QString value = osReleaseValue(trimmed.mid(equals + 1));
        if (key == QLatin1String("PRETTY_NAME"))
            prettyName = value;
        else if (key == QLatin1String("NAME"))
            name = value;
        else if (key == QLatin1String("VERSION"))
            version = value;
    }
    // An empty value counts as missing here, so PRETTY_NAME="" falls back to the other keys:
    // NAME=Foo with VERSION=1 gives "Foo 1", and NAME=Foo alone gives "Foo".
    if (!prettyName.isEmpty())
        return prettyName;
    if (!name.isEmpty())
        return version.isEmpty() ? name : name + QLatin1Char(' ') + version;
    return QStringLiteral("Linux");
}

QString readSmallTextFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // The read stops at 64 KiB, which bounds the memory used whatever the path holds. A file that
    // cannot be opened gives the same empty text as an empty one, and the caller then tries its
    // next path.
    return QString::fromUtf8(file.read(64 * 1024));
}
} // namespace

QString DescribeWindows(const WindowsVersionValues &v)
{
    if (!v.versionQueryOk)
        return UnknownOs;

    QString name = UnknownOs;
    switch (v.platformId) {
    case 0:
        name = QStringLiteral("Windows 3.1");
        break;
    case 1:
        name = windows9xName(v);
        break;
    case 2:
        // windowsNtName runs for major versions 5 and 6 only, and its false return leaves at once,
        // before the build is added. Any other major version not named here keeps "Unknown OS" but
        // still gets its build and service pack.
        if (v.majorVersion == 3)
            name = QStringLiteral("Windows NT 3.x");
        else if (v.majorVersion == 4)
            name = QStringLiteral("Windows NT 4.x");
        else if ((v.majorVersion == 5 || v.majorVersion == 6) && !windowsNtName(v, name))
            return name;
        break;
    case 3:
        name = QStringLiteral("Windows CE");
        break;
    default:
        break;
    }

    QStringList details;
    details.append(QStringLiteral("Build ") + QString::number(v.buildNumber));
    // Without this cut, NUL characters would land in the returned line, and a field that begins
    // with NUL would not count as empty.
    const qsizetype nul = v.servicePack.indexOf(QChar(0));
    const QString servicePack = nul >= 0 ? v.servicePack.left(nul) : v.servicePack;
    if (!servicePack.isEmpty())
        details.append(servicePack);
    // For example, "Windows NT 4.x", build 1381 and "Service Pack 6" give "Windows NT 4.x (Build
    // 1381, Service Pack 6)".
    return name + QStringLiteral(" (") + details.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QString WordSizeText(const QString &architecture)
{
    const QString arch = architecture.trimmed().toLower();
    if (arch.isEmpty() || arch == QLatin1String("unknown"))
        return QString();
    // "x86_64" and "arm64" match by their digits; s390x is a 64-bit machine whose name lacks them.
    // Any other known name, such as "i386", counts as 32-bit.
    if (arch.contains(QLatin1String("64")) || arch == QLatin1String("s390x"))
        return QStringLiteral("64-bit");
    return QStringLiteral("32-bit");
}

QString DescribeLinux(const QString &osReleaseText, const QString &kernelRelease, const QString &architecture)
{
    QString description = linuxDistributionName(osReleaseText);
    const QString wordSize = WordSizeText(architecture);
    if (!wordSize.isEmpty())
        description += QStringLiteral(", ") + wordSize;
    if (!kernelRelease.trimmed().isEmpty())
        description += QStringLiteral(" (Linux ") + kernelRelease.trimmed() + QLatin1Char(')');
    return description;
}

QString GetOSDescription()
{
    try {
#if defined(Q_OS_LINUX)
        QString osRelease = readSmallTextFile(QStringLiteral("/etc/os-release"));
        // The second path is the fallback location. If both give nothing, the distribution name
        // becomes "Linux", while word size and kernel release are still added.
        if (osRelease.isEmpty())
            osRelease = readSmallTextFile(QStringLiteral("/usr/lib/os-release"));
        return DescribeLinux(osRelease, QSysInfo::kernelVersion(), QSysInfo::currentCpuArchitecture());
#else
        // Only Linux is described from its own sources; elsewhere Qt's
        // product name stands in for the platform queries.
        QString description = QSysInfo::prettyProductName();
        // Qt reports "unknown" when it cannot tell the product, so that word is treated like an
        // empty name.
        if (description.isEmpty() || description == QLatin1String("unknown"))
            return UnknownOs;
        const QString wordSize = WordSizeText(QSysInfo::currentCpuArchitecture());
        if (!wordSize.isEmpty())
            description += QStringLiteral(", ") + wordSize;
        return description;
#endif
    } catch (...) {
        return UnknownOs;
    }
}
