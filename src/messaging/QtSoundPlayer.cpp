#include "QtSoundPlayer.h"

#include <QAudioDevice>
#include <QFileInfo>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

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
    return true;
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
