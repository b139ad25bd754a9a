// The [Smpp] section of Telvrax.ini as a user writes it: keys in any case,
// values that cannot be used, and what makes the section unusable.

#include <telvrax/SmppConfig.h>
#include <telvrax/TelvraxErrors.h>

#include <foundation/KestalError.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Checks how SmppConfig is read from an ini file, validated and turned into the values a
// connection needs. QtTest calls a _data slot first and then the slot of the same name once per
// row, so a new case is mostly a new row. The reading cases go through read(), which puts the text
// on disk; the others fill a SmppConfig in memory.
class tst_SmppConfig : public QObject
{
    Q_OBJECT

private slots:
    void fromIni_data();
    void fromIni();
    void validate_data();
    void validate();
    void source_data();
    void source();
    void hostAndPort();

private:
    SmppConfig read(const QByteArray &ini);
    QTemporaryDir m_dir;
};

// Rewrites the same file on each call, so a row never sees what an earlier one wrote. If the file
// cannot be opened, the caller gets a default SmppConfig.
SmppConfig tst_SmppConfig::read(const QByteArray &ini)
{
    const QString path = m_dir.filePath(QStringLiteral("Telvrax.ini"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    file.write(ini);
    // fromIni() gets only the path, so what QFile still buffers has to reach the disk before it
    // reads.
    file.close();
    return SmppConfig::fromIni(path);
}

void tst_SmppConfig::fromIni_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<SmppConfig>("expected");

    SmppConfig defaults;
    QTest::newRow("no section") << QByteArray("[Profile]\nName=x\n") << defaults;

    SmppConfig full;
    full.host = QStringLiteral("smsc.example.net");
    full.port = 3700;
    full.systemId = QStringLiteral("acme");
    full.password = QStringLiteral("p;a=ss");
    full.systemType = QStringLiteral("VMA");
    full.sourceAddress = QStringLiteral("Acme");
    full.window = 25;
    full.maxPerSecond = 80;
    full.enquireLinkSeconds = 0;
    full.tls = true;
    // The password shows that a semicolon starts no comment and that only the first = splits the
    // line. Host under [Other] must not replace the one read before it.
    QTest::newRow("every key, any case")
        << QByteArray("[smpp]\nHOST = smsc.example.net\nport=3700\nSystemID=acme\nPassword=p;a=ss\n"
                      "SystemType=VMA\nSourceAddress=Acme\nWindow=25\nMaxPerSecond=80\nEnquireLinkSeconds=0\n"
                      "Tls=yes\n[Other]\nHost=not this one\n")
        << full;

    SmppConfig kept = defaults;
    kept.host = QStringLiteral("h");
    // A bad value falls back alone, so the good Host beside it still counts. 70000 is above 65535,
    // the highest port; 0 is refused for Window although EnquireLinkSeconds accepts it.
    QTest::newRow("values that cannot be used keep the defaults")
        << QByteArray("[Smpp]\nHost=h\nPort=70000\nWindow=0\nMaxPerSecond=-1\nEnquireLinkSeconds=often\n"
                      "Tls=maybe\n")
        << kept;
}

void tst_SmppConfig::fromIni()
{
    QFETCH(QByteArray, ini);
    QFETCH(SmppConfig, expected);
    QCOMPARE(read(ini), expected);
}

void tst_SmppConfig::validate_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("problem"); // empty: usable
    QTest::newRow("complete") << ""
                              << ""
                              << "";
    QTest::newRow("no host") << "Host"
                             << ""
                             << "Host";
    QTest::newRow("no system id") << "SystemId"
                                  << ""
                                  << "SystemId";
    // The closing NUL counts towards the size of these SMPP fields: system_id has 16 octets, so 15
    // characters fit and these 16 do not. By the same count a password holds 8 characters and a
    // system type 12.
    QTest::newRow("system id of 16") << "SystemId"
                                     << "abcdefghijklmnop"
                                     << "SystemId";
    QTest::newRow("password of 9") << "Password"
                                   << "123456789"
                                   << "Password";
    QTest::newRow("password of 8") << "Password"
                                   << "12345678"
                                   << "";
    QTest::newRow("empty password") << "Password"
                                    << ""
                                    << "";
    QTest::newRow("system type of 13") << "SystemType"
                                       << "abcdefghijklm"
                                       << "SystemType";
    QTest::newRow("sender: number") << "SourceAddress"
                                    << "+393350000001"
                                    << "";
    // A sender name may have 11 characters: Vardeck2026 is 7 + 4 and passes, VardeckShop1 is 12
    // and does not.
    QTest::newRow("sender: 11 letters and digits") << "SourceAddress"
                                                   << "Vardeck2026"
                                                   << "";
    QTest::newRow("sender: 12 letters") << "SourceAddress"
                                        << "VardeckShop1"
                                        << "SourceAddress";
    QTest::newRow("sender: a blank") << "SourceAddress"
                                     << "My Shop"
                                     << "SourceAddress";
    QTest::newRow("sender: plus and letters") << "SourceAddress"
                                              << "+Shop"
                                              << "SourceAddress";
}

void tst_SmppConfig::validate()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, problem);
    // Starts from settings that pass, so a refusal comes from the one replaced below. A key that
    // matches no name leaves this base as it is.
    SmppConfig config;
    config.host = QStringLiteral("127.0.0.1");
    config.systemId = QStringLiteral("vardeck");
    config.password = QStringLiteral("secret");
    if (key == QLatin1String("Host"))
        config.host = value;
    else if (key == QLatin1String("SystemId"))
        config.systemId = value;
    else if (key == QLatin1String("Password"))
        config.password = value;
    else if (key == QLatin1String("SystemType"))
        config.systemType = value;
    else if (key == QLatin1String("SourceAddress"))
        config.sourceAddress = value;
    try {
        config.validate();
        QVERIFY2(problem.isEmpty(), "accepted");
    } catch (const KestalError &error) {
        QCOMPARE(TelvraxErrors::offsetOf(error.number()), int(TelvraxErrors::GatewayNotConfigured));
        // Any string contains the empty one, so contains() alone would let a usable row be refused
        // unnoticed; the isEmpty() check catches that.
        QVERIFY2(!problem.isEmpty() && error.description().contains(problem),
                 qPrintable(error.description()));
        // The description may say that the password is wrong but must not quote it.
        if (key == QLatin1String("Password"))
            QVERIFY(!error.description().contains(value));
    }
}

void tst_SmppConfig::source_data()
{
    QTest::addColumn<QString>("sourceAddress");
    QTest::addColumn<int>("ton");
    QTest::addColumn<int>("npi");
    QTest::addColumn<QByteArray>("address");
    QTest::newRow("none") << "" << 0 << 0 << QByteArray();
    // The leading plus makes the number international (TON 1, NPI 1) and is dropped from the
    // address. Bare digits keep NPI 1 but leave TON at 0, unknown.
    QTest::newRow("international") << "+41791234567" << 1 << 1 << QByteArray("41791234567");
    QTest::newRow("digits only") << "12345" << 0 << 1 << QByteArray("12345");
    QTest::newRow("name") << "Shop24" << 5 << 0 << QByteArray("Shop24");
    // The letters decide, not the first character: 24Shop goes out as TON 5, NPI 0, just like
    // Shop24.
    QTest::newRow("digits first, still a name") << "24Shop" << 5 << 0 << QByteArray("24Shop");
}

void tst_SmppConfig::source()
{
    QFETCH(QString, sourceAddress);
    SmppConfig config;
    config.sourceAddress = sourceAddress;
    const SmppConfig::Source source = config.source();
    QTEST(int(source.ton), "ton");
    QTEST(int(source.npi), "npi");
    QTEST(source.address, "address");
}

void tst_SmppConfig::hostAndPort()
{
    SmppConfig config;
    config.host = QStringLiteral("smsc.example.net");
    QCOMPARE(config.hostAndPort(), QStringLiteral("smsc.example.net:2775"));
    config.host = QStringLiteral("2001:db8::5");
    config.port = 3000;
    // An IPv6 address has colons of its own; without the brackets nobody could tell where the port
    // starts.
    QCOMPARE(config.hostAndPort(), QStringLiteral("[2001:db8::5]:3000"));
    config.password = QStringLiteral("hidden42");
    QVERIFY(!config.describe().contains(QLatin1String("hidden42")));
}

// The class is defined in a .cpp file, so its moc output has to be included after it, or the
// meta-object that Q_OBJECT declares would have no definition.
QTEST_GUILESS_MAIN(tst_SmppConfig)
#include "tst_smppconfig.moc"
