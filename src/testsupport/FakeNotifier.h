#pragma once

#include "foundation/DesktopNotifier.h"

#include <QList>
#include <QPair>

// Records every notification instead of raising it: (title, body) in order.
class FakeNotifier : public DesktopNotifier
{
public:
    void notify(const QString &title, const QString &body) override { notices.append({title, body}); }

    QList<QPair<QString, QString>> notices;
};
