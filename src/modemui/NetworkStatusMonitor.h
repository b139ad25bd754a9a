#pragma once

#include "telvrax/ModemErrorInfo.h"
#include "telvrax/RegistrationState.h"

#include <QObject>
#include <QString>

class LockedResource;
class Modem;
class QTimer;

// Keeps what the modem says of its network (signal, operator, registration)
// while it is connected, for the status bar: read after the connection is
// ready and then every interval, always between operations. A reading takes
// the modem lock only when it is free and is skipped otherwise (a send or a
// list send holds it), so it never delays one; a skipped reading is tried
// again shortly. Cleared when the connection ends.
class NetworkStatusMonitor : public QObject
{
    Q_OBJECT
public:
    struct Reading
    {
        bool known = false; // false: nothing to show (not connected, not read yet)
        bool radio = true;  // false for the SMS gateway
        int signalQuality = 99;
        QString operatorName;
        RegistrationState registration = RegistrationState::Unknown;
    };

    NetworkStatusMonitor(Modem &modem, LockedResource &modemExclusive, QObject *parent = nullptr);

    // Reads the three values now; false (nothing read) when the modem is not
    // ready, the lock is held or an operation of the modem is running.
    bool refresh();
    void clear();
    const Reading &reading() const { return m_reading; }

    // The status bar's text ("vodafone IT, home", "No network", "SMS gateway
    // host:port") and the signal's ("Signal: -77 dBm (3 of 4 bars)"); empty
    // when there is nothing to show.
    static QString statusText(const Reading &reading);
    static QString signalText(const Reading &reading);

    // The time between two readings (30 s) and before a skipped one is tried
    // again (1 s); tests shorten them.
    void setIntervalMs(int ms);
    void setRetryMs(int ms) { m_retryMs = ms; }

    // The modem's state event (its number).
    void Modem_NewStatus(int state);

signals:
    void changed();
    // The connection was lost while a reading ran: the modem raised the loss
    // to the reading instead of announcing it, so it is handed on here.
    void connectionLost(const ModemErrorInfo &error);

private:
    void tryAgainSoon();

    Modem &m_modem;
    LockedResource &m_modemExclusive;
    QTimer *m_interval = nullptr;
    QTimer *m_retry = nullptr;
    int m_retryMs = 1000;
    Reading m_reading;
};
