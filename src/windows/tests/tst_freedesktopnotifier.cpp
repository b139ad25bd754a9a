// The notifier against a notification service of its own on a private
// session bus (a dbus-daemon started for the test): what Notify carries, the
// body escaped only for a service that takes markup, and the single log line
// where there is no service.

#include "windows/FreedesktopNotifier.h"

#include "foundation/Log.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

namespace {

// The arguments of one Notify call that the tests look at; the replaced id, the actions and the
// timeout are dropped.
struct Call
{
    QString appName, icon, summary, body;
    QVariantMap hints;
};

// org.freedesktop.Notifications as a server would offer it; lives in a
// thread of its own, so the notifier's blocking calls get their answers.
class NotificationService : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    explicit NotificationService(bool markup) : m_markup(markup) {}

    // Returns a copy made under the lock, because the test thread reads while the service thread
    // may be appending.
    QList<Call> calls() const
    {
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }

public slots:
    // The notifier can learn from "body-markup" whether the body will be parsed as markup; this
    // one word is the whole difference between the two kinds of service under test.
    QStringList GetCapabilities()
    {
        return m_markup ? QStringList{"body", "body-markup"} : QStringList{"body"};
    }
    // The parameter types and their order form the D-Bus signature the method is exported with, so
    // the unused ones have to stay, though unnamed.
    uint Notify(const QString &appName, uint, const QString &icon, const QString &summary,
                const QString &body, const QStringList &, const QVariantMap &hints, int)
    {
        QMutexLocker lock(&m_mutex);
        m_calls.append({appName, icon, summary, body, hints});
        // The count after appending serves as the notification id: 1 for the first call, 2 for the
        // second, and so not 0.
        return uint(m_calls.size());
    }

private:
    bool m_markup;
    mutable QMutex m_mutex;
    QList<Call> m_calls;
};

} // namespace

// The slots run in the order they are declared. noService_oneLogLine has to come before notify,
// which puts a service on the bus and writes through the same log.
class tst_FreedesktopNotifier : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void noService_oneLogLine();
    void notify_data();
    void notify();

private:
    // Registers a service on the bus from a thread of its own.
    NotificationService *startService(bool markup);
    void stopService();
    QStringList logLines() const;

    QProcess m_daemon;
    QString m_address;
    QTemporaryDir m_dir;
    Log m_log;
    QThread m_serviceThread;
    NotificationService *m_service = nullptr;
};

void tst_FreedesktopNotifier::initTestCase()
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty())
        QSKIP("no dbus-daemon on this machine");
    // With --nofork the daemon stays this QProcess's own child, so cleanupTestCase can end it;
    // --print-address makes it write its address to standard output, where it is read below.
    m_daemon.start(daemon, {"--session", "--nofork", "--print-address"});
    QVERIFY(m_daemon.waitForStarted());
    QVERIFY(m_daemon.waitForReadyRead(5000));
    m_address = QString::fromLatin1(m_daemon.readLine()).trimmed();
    QVERIFY(!m_address.isEmpty());
    // Before the first use of the session bus in this process.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toLatin1());
    // Makes the process-wide session connection now, while the variable points to the private bus;
    // later users of sessionBus get this same connection.
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    QVERIFY(m_dir.isValid());
    m_log.OpenLog(m_dir.path());
}

// The service goes first, while the bus it is connected to is still running.
void tst_FreedesktopNotifier::cleanupTestCase()
{
    stopService();
    m_daemon.kill();
    m_daemon.waitForFinished();
}

// Replaces any service of an earlier row. Returns null when the object or the name could not be
// registered; m_service is still set then, so the next stopService cleans up.
NotificationService *tst_FreedesktopNotifier::startService(bool markup)
{
    stopService();
    m_service = new NotificationService(markup);
    // Has to happen before the call below: the functor runs in the thread its context object lives
    // in, and a blocking queued call to the caller's own thread would deadlock.
    m_service->moveToThread(&m_serviceThread);
    m_serviceThread.start();
    bool registered = false;
    QMetaObject::invokeMethod(
        m_service,
        [this, &registered] {
            // A named connection separate from the session bus one, so the notifier and the
            // service are two peers that talk through the daemon.
            QDBusConnection bus = QDBusConnection::connectToBus(m_address, QStringLiteral("service"));
            // The object is exported before the name is taken, so whoever sees the name on the bus
            // finds the object already there.
            registered = bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), m_service,
                                            QDBusConnection::ExportAllSlots) &&
                         bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
        },
        Qt::BlockingQueuedConnection);
    return registered ? m_service : nullptr;
}

void tst_FreedesktopNotifier::stopService()
{
    if (!m_service)
        return;
    QMetaObject::invokeMethod(
        m_service,
        [this] {
            // Runs in the service's own thread, so no Notify call can be in progress there while
            // the connection is dropped and the object deleted.
            QDBusConnection::disconnectFromBus(QStringLiteral("service"));
            delete m_service;
        },
        Qt::BlockingQueuedConnection);
    m_service = nullptr;
    // Only after the blocking call: a thread whose event loop has ended would never run it. wait
    // makes the thread ready to be started again.
    m_serviceThread.quit();
    m_serviceThread.wait();
}

// Reads the whole file anew each time; a file that cannot be opened gives an empty list, which
// fails the count in the caller.
QStringList tst_FreedesktopNotifier::logLines() const
{
    QFile file(m_log.Filename());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n');
}

void tst_FreedesktopNotifier::noService_oneLogLine()
{
    FreedesktopNotifier notifier(m_log);
    notifier.notify(QStringLiteral("SMS from Anna"), QStringLiteral("Hello"));
    // The second notification meets the same missing service; it must not add another line to the
    // log.
    notifier.notify(QStringLiteral("SMS from Anna"), QStringLiteral("Again"));
    const QStringList notes = logLines().filter(QStringLiteral("Desktop notifications: "));
    QCOMPARE(notes.size(), 1);
    // Offscreen there is no system tray either.
    QVERIFY2(notes.first().contains(QStringLiteral("no notification service")), qPrintable(notes.first()));
    QVERIFY2(notes.first().contains(QStringLiteral("not shown")), qPrintable(notes.first()));
}

// Both rows send the same body, so the difference in what arrives can come only from the markup
// capability.
void tst_FreedesktopNotifier::notify_data()
{
    QTest::addColumn<bool>("markup");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("sent");

    QTest::newRow("plain text service: as written") << false << "5 < 6 & <b>"
                                                    << "5 < 6 & <b>";
    QTest::newRow("markup service: escaped, shown as written") << true << "5 < 6 & <b>"
                                                               << "5 &lt; 6 &amp; &lt;b&gt;";
}

void tst_FreedesktopNotifier::notify()
{
    QFETCH(bool, markup);
    QFETCH(QString, body);
    QFETCH(QString, sent);
    NotificationService *service = startService(markup);
    QVERIFY(service);

    FreedesktopNotifier notifier(m_log);
    notifier.notify(QStringLiteral("SMS from Anna"), body);
    // Polls instead of comparing once, since the call is recorded in another thread and may arrive
    // after notify has returned.
    QTRY_COMPARE(service->calls().size(), 1);
    const Call call = service->calls().first();
    QCOMPARE(call.appName, QApplication::applicationName());
    QCOMPARE(call.icon, QStringLiteral("vardeck"));
    QCOMPARE(call.summary, QStringLiteral("SMS from Anna"));
    QCOMPARE(call.body, sent);
    QCOMPARE(call.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("vardeck"));
}

// Makes a QApplication, not just a core application. The moc output is included below because the
// Q_OBJECT classes are defined in this source file.
QTEST_MAIN(tst_FreedesktopNotifier)
#include "tst_freedesktopnotifier.moc"
