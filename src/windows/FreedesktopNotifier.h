#pragma once

#include "foundation/DesktopNotifier.h"

#include <QObject>

#include <optional>

class Log;
class QSystemTrayIcon;

// Notifications through the desktop's notification service
// (org.freedesktop.Notifications.Notify on the session bus, as freedesktop.org
// defines it), sent without waiting for its answer. Where
// there is no session bus or the service answers with an error, a message of
// a system-tray icon is shown instead, or nothing when there is no tray
// either; the log says so once.
class FreedesktopNotifier : public QObject, public DesktopNotifier
{
    Q_OBJECT
public:
    explicit FreedesktopNotifier(Log &log, QObject *parent = nullptr);
    ~FreedesktopNotifier() override;

    void notify(const QString &title, const QString &body) override;

private:
    // Whether the service takes markup in a body (its capability
    // "body-markup"): the text is then escaped, so it is shown as sent.
    bool bodyMarkup();
    void fallBack(const QString &title, const QString &body, const QString &reason);

    Log &m_log;
    std::optional<bool> m_bodyMarkup;
    bool m_serviceFailed = false;
    bool m_fallbackNoted = false;
    QSystemTrayIcon *m_tray = nullptr;
};
