/*
 * Loads and plays append bare file names to the caller's PlayLog, which must outlive the backend
 * and its players.
 */
#include "CountingSoundPlayer.h"

#include <QFileInfo>

bool CountingSoundPlayer::Load(const QString &file)
{
    if (!QFileInfo::exists(file))
        return false;
    // A failed load leaves the earlier name and the log untouched.
    m_name = QFileInfo(file).fileName();
    m_log.loaded << m_name;
    return true;
}

void CountingSoundPlayer::Play()
{
    m_log.played << m_name;
}

AlertSounds::Backend countingBackend(PlayLog &log, bool hasDevice)
{
    return {[hasDevice] { return hasDevice; },
            [&log] {
                ++log.created;
                return std::make_unique<CountingSoundPlayer>(log);
            }};
}
