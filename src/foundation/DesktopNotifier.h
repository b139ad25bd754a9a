#pragma once

#include <QString>

// Raises a notification on the desktop (outside the program's windows): a
// title and a body of plain text. The program's one is the freedesktop
// notification service; tests give a fake that records what was raised.
class DesktopNotifier
{
public:
    virtual ~DesktopNotifier() = default;
    virtual void notify(const QString &title, const QString &body) = 0;
};
