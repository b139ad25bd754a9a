#pragma once

#include "FakeAtSession.h"

#include <QObject>
#include <QString>

#include <memory>

// The number the driver tests send to and receive from.
inline const QString kFriend = QStringLiteral("+393471234567");

// The base of a driver test class: every test function gets a fresh
// FakeAtSession (m_s) on a started fake modem, ended after it.
class AtDriverTest : public QObject
{
    Q_OBJECT

protected:
    std::unique_ptr<FakeAtSession> m_s;

private slots:
    void init();
    void cleanup();
};
