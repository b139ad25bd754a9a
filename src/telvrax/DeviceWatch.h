#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>

class QTimer;

// Watches for a serial device that went away (a USB modem reset or pulled
// out, a Bluetooth link dropped) to be there again, by polling its paths.
// A path that was missing counts as back once it has been present for a
// settling time (udev sets the device's group a moment after it appears);
// a path that never went missing (a link whose node stays) counts as back
// after a longer wait.
class DeviceWatch : public QObject
{
    Q_OBJECT
public:
    explicit DeviceWatch(QObject *parent = nullptr);

    // Where udev keeps the stable names of serial devices.
    static QString defaultIdFolder() { return QStringLiteral("/dev/serial/by-id"); }
    // The entry of idFolder that leads to the same device as path, "" when
    // there is none; path itself when it already lies in idFolder.
    static QString stableName(const QString &path, const QString &idFolder = defaultIdFolder());

    // Starts watching the paths, tried in their order; a watch running is
    // replaced. returned() is emitted once, with the path found.
    // requireAbsence: only a path that goes missing and comes back counts
    // (after an attempt to open it failed, so a failing device is not
    // reported back over and over).
    void start(const QStringList &paths, bool requireAbsence = false);
    void stop();
    bool isActive() const;
    QStringList paths() const { return m_paths; }

    void setTimings(int pollMs, int settleMs, int presentAllAlongMs);

Q_SIGNALS:
    void returned(const QString &path);

private:
    void poll();

    QTimer *m_timer;
    QStringList m_paths;
    QElapsedTimer m_started;
    QElapsedTimer m_presentSince;
    bool m_seenAbsent = false;
    bool m_requireAbsence = false;
    int m_settleMs = 1000;
    int m_presentAllAlongMs = 5000;
};
