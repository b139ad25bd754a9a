#include "QtSoundPlayer.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

namespace {
constexpr int LoadTimeoutMs = 3000;
}

QtSoundPlayer::QtSoundPlayer() = default;

QtSoundPlayer::~QtSoundPlayer() = default;

bool QtSoundPlayer::Load(const QString &file)
{
    m_effect.reset();
    m_file.clear();
    const QFileInfo info(file);
    if (!info.isFile() || !info.isReadable())
        return false;
    // The effect and its decoding wait for the first alert: the sounds are
    // loaded while the program starts, and most runs play few of them.
    m_file = info.absoluteFilePath();
    return true;
}

QSoundEffect *QtSoundPlayer::effect()
{
    if (m_effect || m_file.isEmpty())
        return m_effect.get();
    auto effect = std::make_unique<QSoundEffect>();
    effect->setSource(QUrl::fromLocalFile(m_file));
    effect->setLoopCount(1);
    // Wait for the decoding thread: Qt 6.4's sample cache deadlocks when the
    // process ends while a sound is still being decoded. The files are tiny,
    // so this takes milliseconds; the time limit only guards a stuck decoder.
    QDeadlineTimer deadline(LoadTimeoutMs);
    while (effect->status() == QSoundEffect::Loading && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
    if (effect->status() == QSoundEffect::Error) {
        m_file.clear(); // a file that cannot be decoded stays silent
        return nullptr;
    }
    m_effect = std::move(effect);
    return m_effect.get();
}

void QtSoundPlayer::Play()
{
    QSoundEffect *sound = effect();
    if (!sound)
        return;
    // A new alert while the last one still sounds starts it again rather
    // than being lost.
    sound->stop();
    sound->play();
}

bool QtSoundPlayer::HasOutputDevice()
{
    return !QMediaDevices::audioOutputs().isEmpty();
}
