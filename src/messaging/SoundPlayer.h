#pragma once

#include <QString>

// What an alert needs of a sound player: load a file, play it once. The
// alerts use QtSoundPlayer; tests put a counting player in its place, so they
// never depend on a sound device.
class SoundPlayer
{
public:
    virtual ~SoundPlayer() = default;
    // False when the file cannot be played (missing, unreadable).
    virtual bool Load(const QString &file) = 0;
    // Plays the loaded file once from its start, without waiting for it.
    virtual void Play() = 0;
};
