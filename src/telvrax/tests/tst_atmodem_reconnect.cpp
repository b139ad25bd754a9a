#include "FakeAtSession.h"

#include "foundation/KestalError.h"
#include "telvrax/DeviceWatch.h"
#include "telvrax/Modem.h"
#include "telvrax/TelvraxErrors.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// A modem that goes away and comes back: the lost connection says why, and
// the device is noticed again under the name it had.
class TestAtModemReconnect : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void lostWhileIdle_raisesItsReasonBeforeTheClosedState();
    void lostDuringACall_raisesOnlyToTheCaller();
    void stableName_findsTheEntryLeadingToTheDevice();
    void deviceReturns_data();
    void deviceReturns();
    void failedReopen_waitsForTheDeviceToGoAndComeBack();

private:
    std::unique_ptr<FakeAtSession> m_s;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestAtModemReconnect::init()
{
    m_s = std::make_unique<FakeAtSession>();
    QVERIFY(m_s->start());
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir(m_dir->path()).mkpath("by-id"));
    m_s->backend->setDeviceIdFolder(m_dir->filePath("by-id"));
}

void TestAtModemReconnect::cleanup()
{
    m_s.reset();
    m_dir.reset();
}

void TestAtModemReconnect::lostWhileIdle_raisesItsReasonBeforeTheClosedState()
{
    // Through the facade, as the program and the tool see it.
    Modem modem;
    AtModemBackend *backend = m_s->backend.release();
    modem.setBackend(backend);
    modem.Open(2, 100, QString(), 2, 2, 0);
    QCoreApplication::processEvents();
    QStringList order;
    QList<ModemErrorInfo> errors;
    connect(&modem, &Modem::ModemError, this, [&](const ModemErrorInfo &error) {
        order << "error";
        errors << error;
    });
    connect(&modem, &Modem::NewStatus, this, [&](int state) { order << QString::number(state); });

    m_s->fake.hangUp();

    QTRY_COMPARE(order, (QStringList{"error", "0"}));
    QCOMPARE(telvraxOffset(errors.first().Error.number), int(TelvraxErrors::ConnectionLost));
    QCOMPARE(errors.first().Index, -1);
    // The reason names the port, and what the system said about it.
    QVERIFY2(errors.first().Error.description.contains("COM100 disappeared"),
             qPrintable(errors.first().Error.description));
    QCOMPARE(modem.State(), ModemState::Disconnected);
}

void TestAtModemReconnect::lostDuringACall_raisesOnlyToTheCaller()
{
    m_s->open();
    QSignalSpy errors(m_s->backend.get(), &ModemBackend::ModemError);
    m_s->fake.script("AT\\+CMGL=4", {"@delay 50", "@hangup"});
    QVERIFY_THROWS_EXCEPTION(KestalError, m_s->backend->ReadSimMessages(0, false));
    QCOMPARE(m_s->backend->State(), 0);
    QCoreApplication::processEvents();
    QCOMPARE(errors.count(), 0); // the caller reports it, once
}

void TestAtModemReconnect::stableName_findsTheEntryLeadingToTheDevice()
{
    const QString node = m_dir->filePath("ttyUSB0");
    const QString other = m_dir->filePath("ttyUSB1");
    const QString byId = m_dir->filePath("by-id/usb-FAKECOM_FM-100-if00-port0");
    QVERIFY(m_s->fake.setLinks({node}));
    QVERIFY(QFile::link(m_s->fake.devicePath(), byId));
    QFile file(other);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(QFile::link(other, m_dir->filePath("by-id/usb-OTHER-if00-port0")));

    QCOMPARE(DeviceWatch::stableName(node, m_dir->filePath("by-id")), byId);
    QCOMPARE(DeviceWatch::stableName(byId, m_dir->filePath("by-id")), byId); // already stable
    QCOMPARE(DeviceWatch::stableName(m_dir->filePath("ttyUSB9"), m_dir->filePath("by-id")), QString());
    QCOMPARE(DeviceWatch::stableName(node, m_dir->filePath("no-such-folder")), QString());
}

void TestAtModemReconnect::deviceReturns_data()
{
    QTest::addColumn<QString>("comesBackAs");
    QTest::addColumn<bool>("watch");

    QTest::newRow("on the same path") << "same" << true;
    QTest::newRow("as another node with the same stable name") << "renumbered" << true;
    QTest::newRow("watch off: nothing is said") << "same" << false;
}

void TestAtModemReconnect::deviceReturns()
{
    QFETCH(QString, comesBackAs);
    QFETCH(bool, watch);
    const QString node = m_dir->filePath("ttyUSB0");
    const QString stable = m_dir->filePath("by-id/usb-FAKECOM_FM-100-if00-port0");
    QVERIFY(m_s->fake.setLinks({node, stable}));
    m_s->backend->setDevicePath(node);
    m_s->backend->setWatchDevice(watch);
    m_s->open();
    QSignalSpy returned(m_s->backend.get(), &ModemBackend::DeviceReturned);

    m_s->fake.hangUp();
    QTRY_COMPARE(m_s->backend->State(), 0);
    QVERIFY(!QFileInfo::exists(node));
    // A failed start while it is away does not end the watch.
    QVERIFY_THROWS_EXCEPTION(KestalError, m_s->open());

    FakeModem second;
    QVERIFY(second.start());
    second.setIdentity("FAKECOM", "FM-200", "2.0", "356938035643817");
    QVERIFY(second.setLinks({comesBackAs == "same" ? node : m_dir->filePath("ttyUSB1"), stable}));

    if (!watch) {
        QTest::qWait(400); // well past the watch's settling time
        QCOMPARE(returned.count(), 0);
        return;
    }
    QTRY_COMPARE(returned.count(), 1);
    QCOMPARE(returned.first().first().toString(), stable);
    // Opened again the way it was first: the port's path, or, when that is
    // gone, the stable name that led to it.
    m_s->open();
    QCOMPARE(m_s->backend->State(), 2);
    QCOMPARE(m_s->backend->Model(), QString("FM-200"));
    QVERIFY(second.commandCount("AT") >= 1);
    QTest::qWait(200);
    QCOMPARE(returned.count(), 1); // once per return
}

void TestAtModemReconnect::failedReopen_waitsForTheDeviceToGoAndComeBack()
{
    const QString node = m_dir->filePath("ttyUSB0");
    QVERIFY(m_s->fake.setLinks({node}));
    m_s->backend->setDevicePath(node);
    m_s->backend->setWatchDevice(true);
    m_s->open();
    QSignalSpy returned(m_s->backend.get(), &ModemBackend::DeviceReturned);
    m_s->fake.hangUp();
    QTRY_COMPARE(m_s->backend->State(), 0);

    auto second = std::make_unique<FakeModem>();
    QVERIFY(second->start());
    second->script("AT.*", {"@silence"}); // there, but not answering
    QVERIFY(second->setLinks({node}));
    QTRY_COMPARE(returned.count(), 1);
    QVERIFY_THROWS_EXCEPTION(KestalError, m_s->open(2, QString(), 1));
    // Still present and still failing: not announced again and again.
    QTest::qWait(900);
    QCOMPARE(returned.count(), 1);

    second.reset();
    QTest::qWait(100); // unplugged for a moment, as a real device is
    FakeModem third;
    QVERIFY(third.start());
    QVERIFY(third.setLinks({node}));
    QTRY_COMPARE(returned.count(), 2);
    m_s->open();
    QCOMPARE(m_s->backend->State(), 2);
}

QTEST_GUILESS_MAIN(TestAtModemReconnect)
#include "tst_atmodem_reconnect.moc"
