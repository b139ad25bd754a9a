#pragma once

#include <QWidget>

class NetworkStatusMonitor;
class QLabel;

// The status bar's view of the modem's network: the signal as bars and the
// operator with the registration ("vodafone IT, home"); hidden while there
// is nothing to show (disconnected, not read yet). The gateway shows its
// address without bars.
class NetworkStatusBar : public QWidget
{
    Q_OBJECT
public:
    explicit NetworkStatusBar(QWidget *parent = nullptr);

    void follow(const NetworkStatusMonitor &monitor);

    QLabel *lblSignal = nullptr;
    QLabel *lblNetwork = nullptr;

private:
    void showReading();

    const NetworkStatusMonitor *m_monitor = nullptr;
};
