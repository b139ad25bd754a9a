/*
 * Exercises port numbering and profile reading on ini files written into a temporary directory
 * that is new for each test row. XDG_CONFIG_HOME points into that directory meanwhile, which keeps
 * the user's own configuration out of the results. Some tests hand the path of the written file
 * straight to PortMap or ModemProfile; others write it at the per-user location and let the code
 * find it, and these skip when another ini file takes precedence. One test goes all the way and
 * opens a mapped port on a fake modem.
 */
#include "FakeAtSession.h"

#include "telvrax/ModemProfile.h"
#include "telvrax/ModemUtil.h"
#include "telvrax/PortMap.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Port numbers and devices, Telvrax.ini's [Ports] and [Profile] sections,
// and where the file is looked for.
class TestPortMap : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds init and cleanup by name and calls them around each test function, once per
    // data row, so no row sees files left by another.
    void init();
    void cleanup();

    void scheme_data();
    void scheme();
    void ports_mappingsOverrideTheScheme();
    void ports_listMachineDevicesAndMappings();
    void serialPorts_includesMappedPorts();
    void open_mappedPortReachesItsDevice();
    void iniLookup_data();
    void iniLookup();
    void userIniPath_followsXdgConfigHome();
    void profile_readFromIni();
    void profile_badValuesKeepDefaults();
    void profile_typeZeroWithoutIniIsGeneric();
    void profile_namesFollowTheTypeList_data();
    void profile_namesFollowTheTypeList();

private:
    QString writeIni(const QString &relativePath, const QByteArray &text);
    std::unique_ptr<QTemporaryDir> m_dir;
    // Value of XDG_CONFIG_HOME before the test. Empty stands for both unset and set to nothing,
    // and cleanup unsets the variable in either case.
    QByteArray m_savedXdg;
};

void TestPortMap::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_savedXdg = qgetenv("XDG_CONFIG_HOME");
    // Only the variable is set here; the config folder itself does not exist until writeIni
    // creates it.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir->filePath("config")));
}

void TestPortMap::cleanup()
{
    if (m_savedXdg.isEmpty())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", m_savedXdg);
    // Destroying the QTemporaryDir deletes the directory with everything the test wrote.
    m_dir.reset();
}

// Writes the text to a path relative to the temporary directory and returns the full path, or an
// empty string if the file cannot be opened. An earlier file of that name is replaced. The QFile
// closes on return, so the content is on disk before the caller reads it.
QString TestPortMap::writeIni(const QString &relativePath, const QByteArray &text)
{
    const QString path = m_dir->filePath(relativePath);
    // QFile does not create missing folders, and paths such as config/Vardeck/Telvrax.ini need
    // two.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(text);
    return path;
}

// Each family here has its own hundred, to which the device index is added: ttyUSB12 is 100 + 12 =
// 112 and ttyACM3 is 200 + 3 = 203. ttyS is shifted by one instead, so that ttyS0 becomes 1.
void TestPortMap::scheme_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<int>("port");

    QTest::newRow("first on-board port is COM1") << "/dev/ttyS0" << 1;
    QTest::newRow("last ttyS of its hundred") << "/dev/ttyS98" << 99;
    QTest::newRow("USB adapter") << "/dev/ttyUSB0" << 100;
    QTest::newRow("USB adapter 12") << "/dev/ttyUSB12" << 112;
    QTest::newRow("CDC-ACM phone") << "/dev/ttyACM3" << 203;
    QTest::newRow("Bluetooth") << "/dev/rfcomm0" << 300;
    QTest::newRow("ARM board UART") << "/dev/ttyAMA1" << 401;
    // Outside the scheme: no number, and no number leads there.
    QTest::newRow("ttyS99 would collide with ttyUSB0") << "/dev/ttyS99" << -1;
    QTest::newRow("pseudo-terminal") << "/dev/pts/3" << -1;
    QTest::newRow("family without index") << "/dev/ttyUSB" << -1;
    QTest::newRow("not under /dev") << "/tmp/ttyUSB0" << -1;
}

void TestPortMap::scheme()
{
    QFETCH(QString, device);
    QFETCH(int, port);
    QCOMPARE(PortMap::portForDevice(device), port);
    // A numbered device must also come back unchanged from its number. For -1 there is nothing to
    // convert back.
    if (port >= 0)
        QCOMPARE(PortMap::deviceForPort(port), device);
}

// The ini text mixes accepted and ignored lines. The COM prefix may be in either case or absent,
// and blanks around the equals sign are dropped. A key without a number, an empty value and a COM
// line in another section yield no mapping.
void TestPortMap::ports_mappingsOverrideTheScheme()
{
    const QString ini = writeIni("Telvrax.ini", "; comment\n"
                                                "[Ports]\n"
                                                "COM50=/dev/pts/7\n"
                                                "com101 = /dev/serial/by-id/usb-HUAWEI_E173-if00\n"
                                                "7=/dev/ttyUSB3\n"
                                                "COMx=/dev/null\n"
                                                "COM8=\n"
                                                "[Profile]\n"
                                                "COM60=/dev/not-a-port-line\n");
    const PortMap map(ini);
    // The keys are expected in ascending order, not in the order of the file.
    QCOMPARE(map.mappings().keys(), QList<int>({7, 50, 101}));
    QCOMPARE(map.devicePath(50), QString("/dev/pts/7"));
    QCOMPARE(map.devicePath(101), QString("/dev/serial/by-id/usb-HUAWEI_E173-if00"));
    // By the scheme 7 would be /dev/ttyS6, so this shows the mapping winning.
    QCOMPARE(map.devicePath(7), QString("/dev/ttyUSB3"));
    QCOMPARE(map.devicePath(102), QString("/dev/ttyUSB2")); // the scheme still applies
    QCOMPARE(map.devicePath(8), QString("/dev/ttyS7"));     // an empty mapping is none
    // A number with neither a mapping nor a place in the scheme gives an empty path.
    QCOMPARE(map.devicePath(5000), QString());
    QCOMPARE(PortMap(QString()).mappings().size(), 0);
}

void TestPortMap::ports_listMachineDevicesAndMappings()
{
    const PortMap map(writeIni("Telvrax.ini", "[Ports]\nCOM50=/dev/pts/7\nCOM100=/dev/ttyUSB0\n"));
    const QStringList devices{"/dev/ttyUSB1", "/dev/ttyS0", "/dev/pts/4", "/dev/ttyUSB1", "/dev/ttyUSB0"};
    // ttyS0 gives 1, ttyUSB0 gives 100 and ttyUSB1 gives 101 although listed twice. pts/4 has no
    // number and drops out. 50 comes from its mapping alone, and 100, both present and mapped,
    // appears once.
    QCOMPARE(map.number(devices), QList<int>({1, 50, 100, 101}));
}

void TestPortMap::serialPorts_includesMappedPorts()
{
    // SerialPorts takes no path, so the file has to lie where the lookup finds it.
    writeIni("config/Vardeck/Telvrax.ini", "[Ports]\nCOM77=/dev/pts/99\nCOM5=/dev/ttyS4\n");
    if (ModemProfile::iniFilePath() != m_dir->filePath("config/Vardeck/Telvrax.ini"))
        QSKIP("a Telvrax.ini beside the test program takes precedence");
    const QList<int> ports = ModemUtil::SerialPorts();
    // The machine's own ports are unknown, so only the mapped ones are looked for, not an exact
    // list.
    QVERIFY(ports.contains(77));
    QVERIFY(ports.contains(5));
    QVERIFY(std::is_sorted(ports.begin(), ports.end()));
    // Equal sizes of set and list mean no duplicates. COM5 repeats what the scheme says of ttyS4,
    // so on a machine with that port the number comes from two sources.
    QCOMPARE(QSet<int>(ports.begin(), ports.end()).size(), ports.size());
}

void TestPortMap::open_mappedPortReachesItsDevice()
{
    FakeModem fake;
    QVERIFY(fake.start());
    // Written after start, so that the line names the device of the running fake.
    writeIni("config/Vardeck/Telvrax.ini", "[Ports]\nCOM50=" + fake.devicePath().toLatin1() + "\n");
    if (ModemProfile::iniFilePath() != m_dir->filePath("config/Vardeck/Telvrax.ini"))
        QSKIP("a Telvrax.ini beside the test program takes precedence");
    // Declared after the fake, so the backend is destroyed first, while its device still exists.
    AtModemBackend backend;
    backend.Open(2, 50, QString(), 2, 2, 0);
    QCOMPARE(backend.State(), 2);
    // AT+CMGF=0 selects PDU mode. Finding it among the fake's commands shows that port 50 led to
    // the mapped device.
    QVERIFY(fake.commands().contains("AT+CMGF=0"));
}

void TestPortMap::iniLookup_data()
{
    QTest::addColumn<bool>("besideProgram");
    QTest::addColumn<bool>("inUserConfig");
    QTest::addColumn<QString>("expected");

    QTest::newRow("beside the program wins") << true << true << "program/Telvrax.ini";
    QTest::newRow("user config when none beside") << false << true << "user/Telvrax.ini";
    QTest::newRow("neither") << false << false << "";
}

void TestPortMap::iniLookup()
{
    QFETCH(bool, besideProgram);
    QFETCH(bool, inUserConfig);
    QFETCH(QString, expected);
    QDir().mkpath(m_dir->filePath("program"));
    if (besideProgram)
        writeIni("program/Telvrax.ini", "[Ports]\n");
    if (inUserConfig)
        writeIni("user/Telvrax.ini", "[Ports]\n");
    // A folder of that name is no file.
    QDir().mkpath(m_dir->filePath("user2/Telvrax.ini"));

    // Without a user file the second path names the folder created above, so a check for mere
    // existence would wrongly find something.
    const QString found = ModemProfile::findIniFile(
        m_dir->filePath("program"), m_dir->filePath(inUserConfig ? "user/Telvrax.ini" : "user2/Telvrax.ini"));
    // The empty expectation is handled apart because filePath of an empty name returns the
    // temporary directory itself.
    QCOMPARE(found, expected.isEmpty() ? QString() : m_dir->filePath(expected));
}

// Covers both bases: XDG_CONFIG_HOME as set by init, then .config under HOME once that variable is
// gone.
void TestPortMap::userIniPath_followsXdgConfigHome()
{
    QCOMPARE(ModemProfile::userIniFilePath(), m_dir->filePath("config/Vardeck/Telvrax.ini"));
    const QByteArray home = qgetenv("HOME");
    qunsetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(m_dir->path()));
    const QString fallback = ModemProfile::userIniFilePath();
    // HOME is restored before the comparison, since a failing QCOMPARE returns at once and would
    // leave it changed for later tests. XDG_CONFIG_HOME is left to cleanup.
    qputenv("HOME", home);
    QCOMPARE(fallback, m_dir->filePath(".config/Vardeck/Telvrax.ini"));
}

// Section and key names match in any case. BaudRate=1200 stands under [Ports] and must not leak
// into the profile, which expects 9600. Switches are written in several ways: yes, 1, true and -1
// turn one on; no, off and 0 turn it off.
void TestPortMap::profile_readFromIni()
{
    const QString ini = writeIni("Telvrax.ini", "[Ports]\nBaudRate=1200\n"
                                                "[profile]\n"
                                                "Name=My old phone\n"
                                                "baudrate = 9600\n"
                                                "FlowControl=hardware\n"
                                                "OpenDelay=500\n"
                                                "CommandDelay=20\n"
                                                "Reset=\n"
                                                "Init10=AT+TEN\n"
                                                "Init2=AT+CSCS=\"GSM\"\n"
                                                "Init1=AT+CNMI=2,1,0,2,0\n"
                                                "VerboseErrors=yes\n"
                                                "CharacterSet=ira\n"
                                                "PhonebookUcs2=1\n"
                                                "NeedsCnma=true\n"
                                                "RouteMessages=-1\n"
                                                "RouteReports=0\n"
                                                "CnmiMode=1\n"
                                                "Storage=me\n"
                                                "PduHasSmsc=no\n"
                                                "CallerId=off\n"
                                                "CheckRegistration=0\n"
                                                "MinimumSignal=8\n"
                                                "MessageMode=Text\n");
    // Type 0 takes the profile from the ini file. The Init lines come back by number, 1, 2, 10,
    // although the file lists 10 first; sorting them as text would put 10 before 2.
    const ModemProfile p = ModemProfile::forType(0, ini);
    QCOMPARE(p.name, QString("My old phone"));
    QCOMPARE(p.baudRate, 9600);
    QVERIFY(p.hardwareFlowControl);
    QCOMPARE(p.openDelayMs, 500);
    QCOMPARE(p.commandDelayMs, 20);
    // An empty Reset counts as a value and gives an empty command, whereas an empty Storage keeps
    // its default, as profile_badValuesKeepDefaults shows.
    QCOMPARE(p.resetCommand, QString());
    // Commas and quotes kept; Init10 after Init2.
    QCOMPARE(p.initCommands, QStringList({"AT+CNMI=2,1,0,2,0", "AT+CSCS=\"GSM\"", "AT+TEN"}));
    QVERIFY(p.verboseErrors);
    // Written as ira in the file; character set and storage names are turned to upper case.
    QCOMPARE(p.characterSet, QString("IRA"));
    QVERIFY(p.phonebookUcs2);
    QVERIFY(p.needsCnma);
    QVERIFY(p.routeMessages);
    QVERIFY(!p.routeReports);
    QCOMPARE(p.cnmiMode, 1);
    QCOMPARE(p.storage, QString("ME"));
    QVERIFY(!p.pduHasSmsc);
    QVERIFY(!p.callerId);
    QVERIFY(!p.checkRegistration);
    QCOMPARE(p.minimumSignal, 8);
    QCOMPARE(p.messageMode, ModemProfile::MessageMode::Text);
}

// Each unusable value must leave its own field at the default: words for numbers, a negative
// delay, numbers out of range, an unknown switch word, an empty storage.
void TestPortMap::profile_badValuesKeepDefaults()
{
    const QString ini = writeIni("Telvrax.ini", "[Profile]\n"
                                                "BaudRate=fast\n"
                                                "OpenDelay=-5\n"
                                                "NeedsCnma=perhaps\n"
                                                "CnmiMode=9\n"
                                                "MinimumSignal=40\n"
                                                "Storage=\n"
                                                "InitX=AT+IGNORED\n"
                                                "MessageMode=sometimes\n");
    const ModemProfile p = ModemProfile::fromIni(ini);
    // Comparing with a default-constructed profile keeps the test valid when a default changes.
    const ModemProfile defaults;
    QCOMPARE(p.baudRate, defaults.baudRate);
    QCOMPARE(p.openDelayMs, defaults.openDelayMs);
    QCOMPARE(p.needsCnma, defaults.needsCnma);
    QCOMPARE(p.cnmiMode, defaults.cnmiMode);
    QCOMPARE(p.minimumSignal, defaults.minimumSignal);
    QCOMPARE(p.storage, defaults.storage);
    // InitX has no number after Init, so its command is not taken.
    QVERIFY(p.initCommands.isEmpty());
    QCOMPARE(p.messageMode, ModemProfile::MessageMode::Auto);
}

// For the Nokia families the edition is added to the family number: 46 is Series 40, 6th edition,
// and 63 is S60, 3rd. An unlisted number falls back to the generic name.
void TestPortMap::profile_namesFollowTheTypeList_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("name");
    QTest::newRow("Huawei") << 15 << "Huawei";
    QTest::newRow("Series 40, 1st edition") << 41 << "Nokia Series 40 (1st)";
    QTest::newRow("Series 40, 2nd edition") << 42 << "Nokia Series 40 (2nd)";
    QTest::newRow("Series 40, 6th edition") << 46 << "Nokia Series 40 (6th)";
    QTest::newRow("S60, 3rd edition") << 63 << "Nokia S60 (3rd)";
    QTest::newRow("a number outside the list") << 99 << "Generic GSM modem";
}

void TestPortMap::profile_namesFollowTheTypeList()
{
    QFETCH(int, type);
    QFETCH(QString, name);
    QCOMPARE(ModemProfile::forType(type).name, name);
}

void TestPortMap::profile_typeZeroWithoutIniIsGeneric()
{
    // The file is never written, so type 0 has nothing to read and must fall back to the built-in
    // defaults.
    const ModemProfile p = ModemProfile::forType(0, m_dir->filePath("missing.ini"));
    const ModemProfile defaults;
    QCOMPARE(p.baudRate, defaults.baudRate);
    QCOMPARE(p.resetCommand, defaults.resetCommand);
    QCOMPARE(p.initCommands, defaults.initCommands);
}

// Creates a QCoreApplication without any GUI, so the tests run with no display.
QTEST_GUILESS_MAIN(TestPortMap)
#include "tst_portmap.moc"
