#pragma once

#include "SoundPlayer.h"

#include <memory>

class QSoundEffect;

// A SoundPlayer over QSoundEffect (uncompressed WAV files).
class QtSoundPlayer : public SoundPlayer
{
public:
    QtSoundPlayer();
    ~QtSoundPlayer() override;

    bool Load(const QString &file) override;
    void Play() override;

    // Whether the machine has an audio output at all.
    static bool HasOutputDevice();

private:
    std::unique_ptr<QSoundEffect> m_effect;
};
