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

QtSoundPlayer::QtSoundPlayer() : m_effect(std::make_unique<QSoundEffect>())
{}

QtSoundPlayer::~QtSoundPlayer() = default;

bool QtSoundPlayer::Load(const QString &file)
{
    const QFileInfo info(file);
    if (!info.isFile() || !info.isReadable())
        return false;
    m_effect->setSource(QUrl::fromLocalFile(info.absoluteFilePath()));
    m_effect->setLoopCount(1);
    // Wait for the decoding thread: Qt 6.4's sample cache deadlocks when the
    // process ends while a sound is still being decoded. The files are tiny,
    // so this takes milliseconds; the time limit only guards a stuck decoder.
    QDeadlineTimer deadline(LoadTimeoutMs);
    while (m_effect->status() == QSoundEffect::Loading && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
    return m_effect->status() != QSoundEffect::Error;
}

void QtSoundPlayer::Play()
{
    if (m_effect->source().isEmpty())
        return;
    // A new alert while the last one still sounds starts it again rather
    // than being lost.
    m_effect->stop();
    m_effect->play();
}

bool QtSoundPlayer::HasOutputDevice()
{
    return !QMediaDevices::audioOutputs().isEmpty();
}
