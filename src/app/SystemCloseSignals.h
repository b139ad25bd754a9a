#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM and SIGINT into a Qt signal on the user-interface thread, so
// the operating system's request to end the program runs the normal
// shutdown. The handler only writes one byte into a socket pair (safe inside
// a signal handler); a QSocketNotifier reads it in the event loop.
// One instance per process; the default actions come back when it is destroyed.
class SystemCloseSignals : public QObject
{
    Q_OBJECT
public:
    explicit SystemCloseSignals(QObject *parent = nullptr);
    ~SystemCloseSignals() override;

    bool isInstalled() const { return m_notifier != nullptr; }

signals:
    void closeRequested(int signalNumber);

private:
    void readPending();

    QSocketNotifier *m_notifier = nullptr;
};
