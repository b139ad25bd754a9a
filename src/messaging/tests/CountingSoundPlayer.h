#pragma once

#include "messaging/AlertSounds.h"
#include "messaging/SoundPlayer.h"

#include <QString>
#include <QStringList>

// What the alerts asked of their players, by file name.
struct PlayLog
{
    QStringList loaded;
    QStringList played;
    int created = 0;
};

// A player that only counts; a file "loads" when it exists.
class CountingSoundPlayer : public SoundPlayer
{
public:
    explicit CountingSoundPlayer(PlayLog &log) : m_log(log) {}
    bool Load(const QString &file) override;
    void Play() override;

private:
    PlayLog &m_log;
    QString m_name;
};

// Alerts over counting players, on a machine with or without a sound device.
AlertSounds::Backend countingBackend(PlayLog &log, bool hasDevice = true);
