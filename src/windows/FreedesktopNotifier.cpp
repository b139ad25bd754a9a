/*
 * Sends a notice over the session bus without waiting for the reply, and falls back to the system
 * tray when the bus or the service fails. Before the first send it asks the service whether bodies
 * may hold markup, which can block for up to 2 s, and keeps the answer. Once that question or a
 * send has failed, m_serviceFailed steers later notices straight to the fallback.
 */
#include "FreedesktopNotifier.h"

#include "foundation/Log.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QSystemTrayIcon>

namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString Interface = QStringLiteral("org.freedesktop.Notifications");
// Long enough for a service that is started on the first call.
constexpr int kCapabilitiesTimeoutMs = 2000;

} // namespace

FreedesktopNotifier::FreedesktopNotifier(Log &log, QObject *parent) : QObject(parent), m_log(log)
{}

FreedesktopNotifier::~FreedesktopNotifier() = default;

bool FreedesktopNotifier::bodyMarkup()
{
    if (!m_bodyMarkup) {
        const QDBusMessage reply = QDBusConnection::sessionBus().call(
            QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("GetCapabilities")),
            QDBus::Block, kCapabilitiesTimeoutMs);
        // m_bodyMarkup stays unset here, so this false does not mean plain text; the caller must
        // look at m_serviceFailed.
        if (reply.type() == QDBusMessage::ErrorMessage) {
            m_serviceFailed = true;
            return false;
        }
        m_bodyMarkup = reply.arguments().value(0).toStringList().contains(QStringLiteral("body-markup"));
    }
    return *m_bodyMarkup;
}

void FreedesktopNotifier::notify(const QString &title, const QString &body)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        fallBack(title, body, QStringLiteral("no session bus"));
        return;
    }
    // The order matters: bodyMarkup() may set m_serviceFailed, which the next test relies on.
    const bool markup = !m_serviceFailed && bodyMarkup();
    if (m_serviceFailed) {
        fallBack(title, body, QStringLiteral("no notification service on the session bus"));
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("desktop-entry"), QStringLiteral("vardeck")},
                            {QStringLiteral("category"), QStringLiteral("im.received")}};
    // The arguments are positional and typed, hence uint for the id and int for the timeout: 0
    // replaces no earlier notice, and -1 leaves the duration to the service. The body is escaped
    // only for a service that reads markup; elsewhere the user would see the escapes.
    call << QApplication::applicationName() << uint(0) << QStringLiteral("vardeck") << title
         << (markup ? body.toHtmlEscaped() : body) << QStringList() << hints << int(-1);
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    // The reply comes after notify() has returned, so title and body are captured by copy for the
    // fallback.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, title, body] {
        watcher->deleteLater();
        if (watcher->isError()) {
            m_serviceFailed = true;
            fallBack(title, body,
                     QStringLiteral("the notification service failed: ") + watcher->error().message());
        }
    });
}

void FreedesktopNotifier::fallBack(const QString &title, const QString &body, const QString &reason)
{
    // Asked anew for each notice, while the log line below is written only once.
    const bool tray = QSystemTrayIcon::isSystemTrayAvailable();
    if (!m_fallbackNoted) {
        m_fallbackNoted = true;
        try {
            m_log.PrintLog(QStringLiteral("Desktop notifications: ") + reason +
                           (tray ? QStringLiteral(", shown by the system tray instead")
                                 : QStringLiteral(", and no system tray: not shown")));
        } catch (...) {
            // A note about a notice: a log that cannot be written loses only this line.
        }
    }
    if (!tray)
        return;
    // Made on first need and left visible, since a tray message needs a shown icon.
    if (!m_tray) {
        m_tray = new QSystemTrayIcon(QApplication::windowIcon(), this);
        m_tray->setToolTip(QApplication::applicationName());
        m_tray->show();
    }
    m_tray->showMessage(title, body, QSystemTrayIcon::Information);
}
