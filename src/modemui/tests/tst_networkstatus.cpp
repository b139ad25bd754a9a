// The modem's network in the status bar: read after the connection is ready,
// cleared when it ends, never while another action holds the modem, and the
// texts each reading shows.

#include "ConnectionFixture.h"

#include "modemui/NetworkStatusBar.h"
#include "modemui/NetworkStatusMonitor.h"
#include "resources/StringTables.h"
#include "telvrax/ModemSimulator.h"

#include <QLabel>
#include <QTest>
#include <QTimer>

using Reading = NetworkStatusMonitor::Reading;
// Lets a Reading travel through the QVariant-based data table: texts_data declares a column of
// this type and texts fetches it back by value.
Q_DECLARE_METATYPE(Reading)

namespace {

// Builds a reading as it would stand after a successful query: known is set to true here, while a
// default Reading stands for nothing read. Radio defaults to true, so only the gateway row has to
// pass false.
Reading reading(int signal, const QString &name, RegistrationState registration, bool radio = true)
{
    Reading r;
    r.known = true;
    r.radio = radio;
    r.signalQuality = signal;
    r.operatorName = name;
    r.registration = registration;
    return r;
}

// The connection over the simulator with a monitor and its status bar.
struct NetworkFixture : ConnectionFixture
{
    // The order matters: the simulator port is chosen first, then the monitor is built over the
    // modem and the lock, and the bar follows the monitor last, once there is one to follow.
    NetworkFixture()
    {
        useSimulatorPort(1);
        monitor = std::make_unique<NetworkStatusMonitor>(modem, lock);
        // A short retry lets a skipped reading be tried several times within the 30 ms wait used
        // by the lock test.
        monitor->setRetryMs(5);
        bar = new NetworkStatusBar(&statusBar);
        bar->follow(*monitor);
    }
    // Changes three values in a copy of the simulator's configuration and puts the whole copy
    // back, so its other settings stay. The bar does not change at once: the monitor sees the new
    // values only at its next reading. Registration is the raw number; in these tests 5 ends up as
    // roaming and 2 as searching.
    void setNetwork(int signal, const QString &name, int registration)
    {
        SimulatorConfig config = modem.simulator()->config();
        config.signalQuality = signal;
        config.operatorName = name;
        config.registration = registration;
        modem.setSimulatorConfig(config);
    }

    std::unique_ptr<NetworkStatusMonitor> monitor;
    QWidget statusBar; // never shown: the bar's own visibility is what counts
    // Owned by statusBar as its Qt parent, so it must not be deleted here. Members are destroyed
    // in reverse order, which removes the widget and this bar before the monitor that the bar
    // follows.
    NetworkStatusBar *bar = nullptr;
};

} // namespace

class tst_NetworkStatus : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { InstallStringTables(QLocale(QLocale::English)); }
    void shownAfterConnect_clearedAfterDisconnect();
    void readingSkippedWhileTheLockIsHeld_goesOnceFree();
    void readingSkippedDuringAnOperation();
    void readAgainOnTheInterval();
    void texts_data();
    void texts();
};

void tst_NetworkStatus::shownAfterConnect_clearedAfterDisconnect()
{
    NetworkFixture f;
    // isHidden reads the widget's own flag. isVisible would be false throughout, because the
    // parent is never shown.
    QVERIFY(f.bar->isHidden());
    f.connection->Connect(true);
    QTRY_VERIFY(f.monitor->reading().known);
    QCOMPARE(f.bar->lblNetwork->text(), QStringLiteral("Test PLMN 1-1, home"));
    // The texts in this file follow dBm = -113 + 2 * quality, so -77 dBm corresponds to a quality
    // of 18: -113 + 36.
    QCOMPARE(f.bar->lblSignal->toolTip(), QStringLiteral("Signal: -77 dBm (3 of 4 bars)"));
    QCOMPARE(f.bar->lblSignal->accessibleName(), QStringLiteral("Signal: -77 dBm (3 of 4 bars)"));
    QVERIFY(!f.bar->isHidden());
    QVERIFY(!f.bar->lblSignal->isHidden());
    QVERIFY(!f.bar->lblSignal->pixmap().isNull());

    f.connection->Disconnect();
    QTRY_VERIFY(!f.monitor->reading().known);
    QVERIFY(f.bar->isHidden());
    QCOMPARE(f.bar->lblNetwork->text(), QString());
    // Nothing is read on a closed modem.
    QVERIFY(!f.monitor->refresh());
}

void tst_NetworkStatus::readingSkippedWhileTheLockIsHeld_goesOnceFree()
{
    NetworkFixture f;
    f.connection->Connect(true);
    QTRY_VERIFY(f.monitor->reading().known);
    // Changed only after the first reading has arrived, so the old name is what must remain on
    // show while the lock is held.
    f.setNetwork(25, QStringLiteral("Vodafone DE"), 5);

    QObject sendButton;
    QVERIFY(f.lock.TryTake(&sendButton));
    QVERIFY(!f.monitor->refresh());
    // The holder keeps the lock and the shown values stay.
    QCOMPARE(f.lock.Owner(), &sendButton);
    QCOMPARE(f.monitor->reading().operatorName, QStringLiteral("Test PLMN 1-1"));
    // Tried again while held: still skipped.
    QTest::qWait(30);
    QCOMPARE(f.monitor->reading().operatorName, QStringLiteral("Test PLMN 1-1"));
    QCOMPARE(f.lock.Owner(), &sendButton);

    // No refresh is called after the release: the new values have to come from the monitor's own
    // next try.
    QVERIFY(f.lock.Release(&sendButton));
    QTRY_COMPARE(f.bar->lblNetwork->text(), QStringLiteral("Vodafone DE, roaming"));
    QCOMPARE(f.monitor->reading().signalQuality, 25);
    // The reading must not keep the lock once its values are in, or later actions would find it
    // taken.
    QVERIFY(f.lock.IsFree());
}

void tst_NetworkStatus::readingSkippedDuringAnOperation()
{
    NetworkFixture f;
    f.connection->Connect(true);
    QTRY_VERIFY(f.monitor->reading().known);
    f.setNetwork(5, QStringLiteral("TIM"), 1);

    // A reading due while a send runs (its local event loop) does not go.
    std::optional<bool> readDuringSend;
    // A zero timer fires only when an event loop runs, so this refresh happens inside SendText and
    // not before it. The optional tells "never ran" (empty) from "ran and was refused" (false);
    // both are checked below. The test takes no lock itself.
    QTimer::singleShot(0, f.monitor.get(), [&] { readDuringSend = f.monitor->refresh(); });
    const qint16 reference = f.modem.SendText(QStringLiteral("+393471234567"), QStringLiteral("x"), false);
    QVERIFY(reference >= 0);
    QVERIFY(readDuringSend.has_value());
    QVERIFY(!*readDuringSend);
    // It goes right after.
    QTRY_COMPARE(f.monitor->reading().operatorName, QStringLiteral("TIM"));
}

void tst_NetworkStatus::readAgainOnTheInterval()
{
    NetworkFixture f;
    // Set before connecting. After the first reading the test neither calls refresh nor
    // reconnects, so the second one can come only from this interval.
    f.monitor->setIntervalMs(20);
    f.connection->Connect(true);
    QTRY_VERIFY(f.monitor->reading().known);
    f.setNetwork(99, QString(), 2);
    QTRY_COMPARE(f.bar->lblNetwork->text(), QStringLiteral("Searching for a network..."));
    QCOMPARE(f.bar->lblSignal->toolTip(), QStringLiteral("Signal: unknown"));
}

void tst_NetworkStatus::texts_data()
{
    QTest::addColumn<Reading>("reading");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("signal");

    // A default Reading gives two empty texts, the same state the bar returns to after a
    // disconnect.
    QTest::newRow("nothing read") << Reading() << ""
                                  << "";
    QTest::newRow("home") << reading(21, "vodafone IT", RegistrationState::Home) << "vodafone IT, home"
                          << "Signal: -71 dBm (4 of 4 bars)";
    QTest::newRow("roaming") << reading(9, "Orange F", RegistrationState::Roaming) << "Orange F, roaming"
                             << "Signal: -95 dBm (1 of 4 bars)";
    // Without an operator name the registration alone supplies the text, instead of a leading
    // comma as in ", home".
    QTest::newRow("home without a name") << reading(12, "", RegistrationState::Home) << "Home network"
                                         << "Signal: -89 dBm (2 of 4 bars)";
    QTest::newRow("roaming without a name") << reading(0, "", RegistrationState::Roaming) << "Roaming"
                                            << "Signal: -113 dBm (0 of 4 bars)";
    // A quality of 99 means no value, so it must not go through the formula, which would give -113
    // + 198 = 85 dBm.
    QTest::newRow("not registered, signal unknown")
        << reading(99, "", RegistrationState::NotRegistered) << "No network"
        << "Signal: unknown";
    QTest::newRow("searching") << reading(99, "", RegistrationState::Searching)
                               << "Searching for a network..."
                               << "Signal: unknown";
    QTest::newRow("denied") << reading(15, "", RegistrationState::Denied) << "Network registration denied"
                            << "Signal: -83 dBm (3 of 4 bars)";
    QTest::newRow("unknown") << reading(15, "", RegistrationState::Unknown) << "Network status unknown"
                             << "Signal: -83 dBm (3 of 4 bars)";
    // With radio false the name is shown after "SMS gateway", Home adds no ", home", and the
    // signal text is empty instead of "Signal: unknown".
    QTest::newRow("SMS gateway: no bars")
        << reading(99, "smsc.example.net:2775", RegistrationState::Home, false)
        << "SMS gateway smsc.example.net:2775"
        << "";
}

void tst_NetworkStatus::texts()
{
    QFETCH(Reading, reading);
    QFETCH(QString, status);
    QFETCH(QString, signal);
    // Both text functions are static and depend only on the reading passed in, so no modem or
    // connection is set up.
    QCOMPARE(NetworkStatusMonitor::statusText(reading), status);
    QCOMPARE(NetworkStatusMonitor::signalText(reading), signal);
}

QTEST_MAIN(tst_NetworkStatus)
#include "tst_networkstatus.moc"
