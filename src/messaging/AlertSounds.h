#pragma once

#include "SoundPlayer.h"

#include <QString>

#include <array>
#include <functional>
#include <memory>

class Log;
class Settings;

// The three alert sounds of the main window: MMSms ("sms.wav", a delivery
// report or a message arrived, when AlertOnSms), MMRing ("ring.wav", a call
// rings, when AlertOnIncomingCall) and MMCommand ("cmd.wav", an SMS command
// was handled, always). The files are taken from the folder given: the
// program's, or an installed program's data folder. On a
// machine without a sound device nothing plays and the log says so once; a
// missing file is noted once in the log and its alert stays silent.
// AlertMode is read at every alert, so a change applies at once.
class AlertSounds
{
public:
    enum Alert { Sms = 0, Ring = 1, Command = 2 };

    // How sounds are made; the defaults use Qt Multimedia.
    struct Backend
    {
        std::function<bool()> hasOutputDevice;
        std::function<std::unique_ptr<SoundPlayer>()> createPlayer;
    };

    AlertSounds(const Settings &settings, Log &log, const QString &soundFolder, Backend backend = {});
    ~AlertSounds();
    AlertSounds(const AlertSounds &) = delete;
    AlertSounds &operator=(const AlertSounds &) = delete;

    // Changes how sounds are made (a window test's counting players);
    // applies from the next LoadAlertSounds.
    void setBackend(Backend backend);

    // Loads each player with its file from the folder given. Called once,
    // at the main window's first activation; a second call loads again.
    void LoadAlertSounds();
    void PlaySmsAlert();
    void PlayRingAlert();
    void PlayCommandAlert();

    // The folder given + "/" + the alert's file name.
    QString soundFile(Alert alert) const;
    static QString fileName(Alert alert);

private:
    void play(Alert alert);

    const Settings &m_settings;
    Log &m_log;
    QString m_soundFolder;
    Backend m_backend;
    std::array<std::unique_ptr<SoundPlayer>, 3> m_players;
    bool m_noDeviceNoted = false;
};
