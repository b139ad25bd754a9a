/*
 * Checks the functions that turn raw system facts into a one-line description of the operating
 * system. The Windows side receives its version values as a plain struct, so its rows run on any
 * platform; small builders fill that struct, and a helper alters single fields of a copy. The
 * _data slots supply inputs with the exact expected text, and Qt Test runs the slot of the
 * matching name once per row. The last test asks about the machine it runs on instead, so it can
 * check only the form of the answer.
 */
#include "foundation/KestalSysInfo.h"

#include <QFile>
#include <QSysInfo>
#include <QTest>

// Lets QVariant carry the struct, which addColumn and QFETCH need for the "values" column. The
// macro has to stand outside any namespace and before the first such use.
Q_DECLARE_METATYPE(WindowsVersionValues)

namespace {
// Fields not set here keep the starting values of WindowsVersionValues. The platform id matters
// because version 4.0 occurs under both: nt(4, 0, ...) must give Windows NT 4.x, win9x(0, ...)
// Windows 95.
WindowsVersionValues nt(quint32 major, quint32 minor, quint32 build, const QString &servicePack = QString())
{
    WindowsVersionValues v;
    v.platformId = 2;
    v.majorVersion = major;
    v.minorVersion = minor;
    v.buildNumber = build;
    v.servicePack = servicePack;
    return v;
}

WindowsVersionValues win9x(quint32 minor, quint32 build)
{
    WindowsVersionValues v;
    v.platformId = 1;
    v.majorVersion = 4;
    v.minorVersion = minor;
    v.buildNumber = build;
    return v;
}

// Takes the struct by value, so a row can alter a shared base such as xp without changing it for
// later rows.
template <typename Change> WindowsVersionValues with(WindowsVersionValues v, Change change)
{
    change(v);
    return v;
}
} // namespace

class TstSysInfo : public QObject
{
    Q_OBJECT

private slots:
    void windowsDescription_data();
    void windowsDescription();
    void linuxDescription_data();
    void linuxDescription();
    void wordSize_data();
    void wordSize();
    void runningSystem_isDescribed();
};

void TstSysInfo::windowsDescription_data()
{
    QTest::addColumn<WindowsVersionValues>("values");
    QTest::addColumn<QString>("expected");

    const auto xp = nt(5, 1, 2600, "Service Pack 3");
    QTest::newRow("XP Professional with service pack")
        << xp << "Windows XP Professional (Build 2600, Service Pack 3)";
    QTest::newRow("XP without service pack has no trailing separator")
        << nt(5, 1, 2600) << "Windows XP Professional (Build 2600)";
    // Both marks are set here. The mask 0x200 alone yields Home Edition, as the next row shows, so
    // the flag must take precedence over the mask.
    QTest::newRow("XP media center flag wins over home suite") << with(xp, [](auto &v) {
        v.mediaCenter = true;
        v.suiteMask = 0x200;
    }) << "Windows XP Media Center Edition (Build 2600, Service Pack 3)";
    QTest::newRow("XP home") << with(nt(5, 1, 2600), [](auto &v) { v.suiteMask = 0x200; })
                             << "Windows XP Home Edition (Build 2600)";
    // The explicit length 20 keeps the NUL inside the string: 15 characters including the blank,
    // the NUL, then 4 of junk. The text is cut at the NUL but not trimmed, hence the blank before
    // the closing parenthesis.
    QTest::newRow("service pack cut at NUL, blanks kept")
        << nt(5, 1, 2600, QString::fromLatin1("Service Pack 2 \0junk", 20))
        << "Windows XP Professional (Build 2600, Service Pack 2 )";

    QTest::newRow("7 Ultimate 64-bit") << with(nt(6, 1, 7601, "Service Pack 1"), [](auto &v) {
        v.productType = 1;
        v.productNumber = 1;
        v.processorArchitecture = 9;
    }) << "Windows 7 Ultimate Edition, 64-bit (Build 7601, Service Pack 1)";
    QTest::newRow("Vista with unknown product keeps its blank") << with(nt(6, 0, 6000), [](auto &v) {
        v.productType = 1;
        v.productNumber = 0;
    }) << "Windows Vista , 32-bit (Build 6000)";
    // Product type 3 makes 6.1 a Server 2008 R2, where type 1 gives Windows 7. Architecture 6 adds
    // neither "32-bit" nor "64-bit".
    QTest::newRow("Server 2008 R2 datacenter on Itanium has no word size")
        << with(nt(6, 1, 7600),
                [](auto &v) {
                    v.productType = 3;
                    v.productNumber = 8;
                    v.processorArchitecture = 6;
                })
        << "Windows Server 2008 R2 Datacenter Edition (Build 7600)";
    // Carries the same product fields as the Windows 7 Ultimate row, yet an unlisted version drops
    // edition and word size and keeps only the build.
    QTest::newRow("later NT 6 release stays unknown") << with(nt(6, 2, 9200), [](auto &v) {
        v.productType = 1;
        v.productNumber = 1;
        v.processorArchitecture = 9;
    }) << "Unknown OS (Build 9200)";

    // Version 5.2 belongs to two systems: product type 1 with architecture 9 is XP x64, while type
    // 3 in the rows below is Server 2003.
    QTest::newRow("XP x64 gets no edition") << with(nt(5, 2, 3790), [](auto &v) {
        v.productType = 1;
        v.processorArchitecture = 9;
    }) << "Windows XP Professional x64 Edition (Build 3790)";
    QTest::newRow("Server 2003 standard") << with(nt(5, 2, 3790), [](auto &v) {
        v.productType = 3;
        v.processorArchitecture = 0;
    }) << "Windows Server 2003, Standard Edition (Build 3790)";
    QTest::newRow("Server 2003 R2 enterprise x64") << with(nt(5, 2, 3790), [](auto &v) {
        v.productType = 3;
        v.processorArchitecture = 9;
        v.serverR2 = true;
        v.suiteMask = 0x02;
    }) << "Windows Server 2003 R2, Enterprise x64 Edition (Build 3790)";
    QTest::newRow("storage server needs the whole mask") << with(nt(5, 2, 3790), [](auto &v) {
        v.productType = 3;
        v.suiteMask = 0x2000;
    }) << "Windows Storage Server 2003Standard Edition (Build 3790)";
    // The storage mask is compared as a whole. 0x2002 contains 0x2000 but is not equal to it, so
    // the remaining 0x02 decides and gives Enterprise Edition.
    QTest::newRow("storage bit among others is not storage server") << with(nt(5, 2, 3790), [](auto &v) {
        v.productType = 3;
        v.suiteMask = 0x2002;
    }) << "Windows Server 2003, Enterprise Edition (Build 3790)";
    QTest::newRow("Server 2003 on Itanium without edition bits") << with(nt(5, 2, 3790), [](auto &v) {
        v.productType = 3;
        v.processorArchitecture = 6;
    }) << "Windows Server 2003,  (Build 3790)";
    QTest::newRow("2000 datacenter") << with(nt(5, 0, 2195), [](auto &v) {
        v.productType = 3;
        v.suiteMask = 0x82;
    }) << "Windows 2000 Datacenter Server (Build 2195)";

    QTest::newRow("95 exact build") << win9x(0, 950) << "Windows 95 (Build 950)";
    // Builds are split by ranges whose upper ends are included: 1080 is still SP1 and 1081 already
    // OSR2. Windows 98 has the same kind of edge between 2182 and 2183.
    QTest::newRow("95 SP1 upper bound") << win9x(0, 1080) << "Windows 95 SP1 (Build 1080)";
    QTest::newRow("95 OSR2") << win9x(0, 1081) << "Windows 95 OSR2 (Build 1081)";
    QTest::newRow("95 with a smaller build is unknown") << win9x(0, 900) << "Unknown OS (Build 900)";
    QTest::newRow("98 SP1 upper bound") << win9x(10, 2182) << "Windows 98 SP1 (Build 2182)";
    QTest::newRow("98 SE") << win9x(10, 2183) << "Windows 98 SE (Build 2183)";
    QTest::newRow("ME") << win9x(90, 3000) << "Windows ME (Build 3000)";
    QTest::newRow("NT 4") << nt(4, 0, 1381, "Service Pack 6")
                          << "Windows NT 4.x (Build 1381, Service Pack 6)";

    // A failing query ends the description at once, without the build part. The first two queries
    // come before any name is settled, so even valid XP values give "Unknown OS".
    QTest::newRow("failing first query")
        << with(xp, [](auto &v) { v.versionQueryOk = false; }) << "Unknown OS";
    QTest::newRow("failing extended query ends with the name so far")
        << with(xp, [](auto &v) { v.extendedQueryOk = false; }) << "Unknown OS";
    QTest::newRow("missing product query keeps the settled name") << with(nt(6, 1, 7601), [](auto &v) {
        v.productType = 1;
        v.productInfoAvailable = false;
    }) << "Windows 7 ";
    // The emulation query comes after the edition and before the word size and build, so the
    // edition survives its failure and the later parts do not.
    QTest::newRow("failing emulation query after the edition") << with(nt(6, 1, 7601), [](auto &v) {
        v.productType = 1;
        v.productNumber = 3;
        v.emulationQueryOk = false;
    }) << "Windows 7 Home Premium Edition";
}

void TstSysInfo::windowsDescription()
{
    QFETCH(WindowsVersionValues, values);
    QFETCH(QString, expected);
    QCOMPARE(DescribeWindows(values), expected);
}

void TstSysInfo::linuxDescription_data()
{
    QTest::addColumn<QString>("osRelease");
    QTest::addColumn<QString>("kernel");
    QTest::addColumn<QString>("architecture");
    QTest::addColumn<QString>("expected");

    const QString debian = "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\n"
                           "VERSION_ID=\"12\"\nVERSION=\"12 (bookworm)\"\nID=debian\n";
    QTest::newRow("Debian on x86_64") << debian << "6.1.0-18-amd64"
                                      << "x86_64"
                                      << "Debian GNU/Linux 12 (bookworm), 64-bit (Linux 6.1.0-18-amd64)";
    QTest::newRow("32-bit machine") << debian << "6.1.0-18-686"
                                    << "i386"
                                    << "Debian GNU/Linux 12 (bookworm), 32-bit (Linux 6.1.0-18-686)";
    // Covers three rules of the format at once: the # line is skipped, a bare value and a
    // single-quoted one are both accepted, and NAME and VERSION are joined by one blank.
    QTest::newRow("name and version without pretty name")
        << "# comment\nNAME=Fedora\nVERSION='39 (Workstation Edition)'\n"
        << "6.5.6"
        << "arm64"
        << "Fedora 39 (Workstation Edition), 64-bit (Linux 6.5.6)";
    QTest::newRow("escaped quote inside the value") << "PRETTY_NAME=\"My \\\"Own\\\" Linux\"\n"
                                                    << "5.10"
                                                    << "x86_64"
                                                    << "My \"Own\" Linux, 64-bit (Linux 5.10)";
    QTest::newRow("no os-release") << ""
                                   << "6.1.0"
                                   << "x86_64"
                                   << "Linux, 64-bit (Linux 6.1.0)";
    // An empty kernel or architecture takes its punctuation with it, so no stray comma or empty
    // parentheses remain.
    QTest::newRow("nothing known but the distribution") << debian << ""
                                                        << ""
                                                        << "Debian GNU/Linux 12 (bookworm)";
    // Without trimming, the carriage returns and the blanks around key and value would end up in
    // the description or hide the key.
    QTest::newRow("CRLF lines and blanks around the key") << " NAME = Alpine Linux \r\nVERSION=3.19\r\n"
                                                          << "6.6"
                                                          << "x86_64"
                                                          << "Alpine Linux 3.19, 64-bit (Linux 6.6)";
}

void TstSysInfo::linuxDescription()
{
    QFETCH(QString, osRelease);
    QFETCH(QString, kernel);
    QFETCH(QString, architecture);
    QFETCH(QString, expected);
    QCOMPARE(DescribeLinux(osRelease, kernel, architecture), expected);
}

void TstSysInfo::wordSize_data()
{
    QTest::addColumn<QString>("architecture");
    QTest::addColumn<QString>("expected");

    QTest::newRow("x86_64") << "x86_64"
                            << "64-bit";
    QTest::newRow("arm64") << "arm64"
                           << "64-bit";
    // This name holds no "64", so looking for that number in the text would not be enough.
    QTest::newRow("s390x") << "s390x"
                           << "64-bit";
    QTest::newRow("riscv64") << "riscv64"
                             << "64-bit";
    QTest::newRow("i386") << "i386"
                          << "32-bit";
    QTest::newRow("arm") << "arm"
                         << "32-bit";
    // An unrecognised machine gives empty text rather than a guess.
    QTest::newRow("unknown") << "unknown"
                             << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TstSysInfo::wordSize()
{
    QFETCH(QString, architecture);
    QFETCH(QString, expected);
    QCOMPARE(WordSizeText(architecture), expected);
}

void TstSysInfo::runningSystem_isDescribed()
{
    const QString description = GetOSDescription();
    QVERIFY(!description.isEmpty());
    QVERIFY(!description.contains(QLatin1Char('\n')));
#if defined(Q_OS_LINUX)
    QVERIFY2(description.endsWith(" (Linux " + QSysInfo::kernelVersion() + ")"), qPrintable(description));
    // "Linux," is how the text starts when no distribution name is found, as in the "no
    // os-release" row.
    if (QFile::exists("/etc/os-release"))
        QVERIFY2(!description.startsWith("Linux,"), qPrintable(description)); // the distribution was named
#endif
}

// Supplies main() with a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TstSysInfo)
#include "tst_sysinfo.moc"
