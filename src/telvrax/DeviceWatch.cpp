/*
 * Polls a list of paths on a timer until one of them has been present long enough, then emits
 * returned() and goes quiet until the next start(). start() resets what poll() keeps between
 * ticks: whether an absence was seen, and since when a path has been present. stableName() uses
 * none of this state; it looks for the folder entry that resolves to the same file as a given
 * path.
 */
#include "DeviceWatch.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>

DeviceWatch::DeviceWatch(QObject *parent) : QObject(parent), m_timer(new QTimer(this))
{
    m_timer->setInterval(250);
    connect(m_timer, &QTimer::timeout, this, &DeviceWatch::poll);
}

QString DeviceWatch::stableName(const QString &path, const QString &idFolder)
{
    if (path.isEmpty() || idFolder.isEmpty())
        return {};
    const QFileInfo info(path);
    const QDir folder(idFolder);
    if (QFileInfo(info.absolutePath()).canonicalFilePath() == QFileInfo(idFolder).canonicalFilePath())
        return path;
    const QString target = info.canonicalFilePath();
    if (target.isEmpty())
        return {};
    for (const QFileInfo &entry : folder.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        if (entry.canonicalFilePath() == target)
            return entry.absoluteFilePath();
    }
    return {};
}

void DeviceWatch::start(const QStringList &paths, bool requireAbsence)
{
    m_requireAbsence = requireAbsence;
    m_paths = paths;
    m_paths.removeAll(QString());
    m_paths.removeDuplicates();
    m_seenAbsent = false;
    m_presentSince.invalidate();
    m_started.start();
    if (m_paths.isEmpty())
        m_timer->stop();
    else
        m_timer->start();
}

void DeviceWatch::stop()
{
    m_timer->stop();
}

bool DeviceWatch::isActive() const
{
    return m_timer->isActive();
}

void DeviceWatch::setTimings(int pollMs, int settleMs, int presentAllAlongMs)
{
    m_timer->setInterval(pollMs);
    m_settleMs = settleMs;
    m_presentAllAlongMs = presentAllAlongMs;
}

void DeviceWatch::poll()
{
    QString found;
    for (const QString &path : std::as_const(m_paths)) {
        // exists() follows a symbolic link: a stable name left dangling is absent.
        if (QFileInfo::exists(path)) {
            found = path;
            break;
        }
    }
    if (found.isEmpty()) {
        m_seenAbsent = true;
        m_presentSince.invalidate();
        return;
    }
    // Starts at the first poll that finds a path; any poll that finds none invalidates it, so a
    // flickering device begins its settling time again.
    if (!m_presentSince.isValid())
        m_presentSince.start();
    // Without an absence the wait counts from start(), not from the first sighting.
    const bool back = m_seenAbsent ? m_presentSince.elapsed() >= m_settleMs
                                   : !m_requireAbsence && m_started.elapsed() >= m_presentAllAlongMs;
    if (!back)
        return;
    // Stopped before the signal, so a directly connected slot may call start() and keep its new
    // watch running.
    m_timer->stop();
    emit returned(found);
}
