#pragma once

#include "records/SMSStruct.h"

#include <QObject>
#include <QPointer>
#include <QString>

class DesktopNotifier;
class QWidget;
class Settings;

// Desktop notifications of the incoming traffic: a received message (its
// sender's name or number, the first line of its text) or a call (the
// caller's name or number), raised only while the program's window is not
// the active one and the DesktopNotifications setting is on. Without a
// window nothing is raised (and a run without a screen has no notifier).
class IncomingNotices : public QObject
{
    Q_OBJECT
public:
    IncomingNotices(const Settings &settings, DesktopNotifier &notifier, QObject *parent = nullptr);

    void setWindow(QWidget *window) { m_window = window; }

    void messageShown(const SMSStructPtr &record);
    void callShown(const QString &name, const QString &number);

    // The title and body of each notification.
    static QString messageTitle(const SMSStruct &record);
    static QString messageBody(const SMSStruct &record);
    static QString callTitle(const QString &name, const QString &number);

private:
    bool wanted() const;

    const Settings &m_settings;
    DesktopNotifier &m_notifier;
    QPointer<QWidget> m_window;
};
