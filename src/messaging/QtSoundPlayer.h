#pragma once

#include "SoundPlayer.h"

#include <QString>

#include <memory>

class QSoundEffect;

// A SoundPlayer over QSoundEffect (uncompressed WAV files). Load only checks
// the file; the effect is made and the file decoded at the first Play.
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
    // The loaded effect, made on first use; nullptr when there is nothing to play.
    QSoundEffect *effect();

    QString m_file;
    std::unique_ptr<QSoundEffect> m_effect;
};
