/*
 * Keeps one player per alert in a small array that LoadAlertSounds fills and the three Play
 * methods use. An empty slot is the sign for silence: before loading, without an output device or
 * after a failed load, play() passes over it, so callers need no check of their own.
 */
#include "AlertSounds.h"

#include "QtSoundPlayer.h"

#include "foundation/Log.h"
#include "records/Settings.h"

namespace {
const QString Source = QStringLiteral("AlertSounds");
}

AlertSounds::AlertSounds(const Settings &settings, Log &log, const QString &soundFolder, Backend backend)
    : m_settings(settings), m_log(log), m_soundFolder(soundFolder)
{
    setBackend(std::move(backend));
}

void AlertSounds::setBackend(Backend backend)
{
    // An empty member gets its Qt Multimedia default, so later code can call both functions
    // untested, and a backend may supply just one of them. Players already loaded stay in use.
    m_backend = std::move(backend);
    if (!m_backend.hasOutputDevice)
        m_backend.hasOutputDevice = &QtSoundPlayer::HasOutputDevice;
    if (!m_backend.createPlayer)
        m_backend.createPlayer = [] { return std::make_unique<QtSoundPlayer>(); };
}

AlertSounds::~AlertSounds() = default;

QString AlertSounds::fileName(Alert alert)
{
    switch (alert) {
    case Sms:
        return QStringLiteral("sms.wav");
    case Ring:
        return QStringLiteral("ring.wav");
    case Command:
        return QStringLiteral("cmd.wav");
    }
    return QString();
}

QString AlertSounds::soundFile(Alert alert) const
{
    return m_soundFolder + u'/' + fileName(alert);
}

void AlertSounds::LoadAlertSounds()
{
    // Dropped before the device is asked for, so a reload after the device has gone ends in
    // silence and not with the earlier players.
    for (auto &player : m_players)
        player.reset();
    if (!m_backend.hasOutputDevice()) {
        // Said once per run: every alert would otherwise repeat it.
        if (!m_noDeviceNoted)
            m_log.PrintWarning(QStringLiteral("No sound device found: the alert sounds stay silent"), Source);
        m_noDeviceNoted = true;
        return;
    }
    for (Alert alert : {Sms, Ring, Command}) {
        auto player = m_backend.createPlayer();
        // The enum value is the array index. A player whose Load fails is destroyed at the end of
        // the pass, and its slot stays null from the reset above.
        if (player && player->Load(soundFile(alert)))
            m_players[alert] = std::move(player);
        else
            m_log.PrintWarning(QStringLiteral("Alert sound not found, that alert stays silent: ") +
                                   soundFile(alert),
                               Source);
    }
}

void AlertSounds::PlaySmsAlert()
{
    if (m_settings.AlertOnSms())
        play(Sms);
}

void AlertSounds::PlayRingAlert()
{
    if (m_settings.AlertOnIncomingCall())
        play(Ring);
}

void AlertSounds::PlayCommandAlert()
{
    play(Command);
}

void AlertSounds::play(Alert alert)
{
    if (m_players[alert])
        m_players[alert]->Play();
}
