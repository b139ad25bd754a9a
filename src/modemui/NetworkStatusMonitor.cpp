/*
 * Reads the modem's network data at intervals while the modem is Ready, and words a reading for
 * display. Modem_NewStatus starts and stops the two timers, both of which lead to refresh. That
 * method takes the modem lock if it is free, stores the result in m_reading and emits changed;
 * otherwise the single-shot timer tries again. The text functions work on the reading passed to
 * them alone.
 */
#include "NetworkStatusMonitor.h"

#include "telvrax/Modem.h"
#include "telvrax/ModemUtil.h"
#include "telvrax/TelvraxErrors.h"

#include "foundation/KestalError.h"
#include "foundation/KestalResource.h"
#include "foundation/LockedResource.h"
#include "foundation/Locker.h"

#include <QTimer>

NetworkStatusMonitor::NetworkStatusMonitor(Modem &modem, LockedResource &modemExclusive, QObject *parent)
    : QObject(parent), m_modem(modem), m_modemExclusive(modemExclusive)
{
    m_interval = new QTimer(this);
    m_interval->setInterval(30000);
    connect(m_interval, &QTimer::timeout, this, &NetworkStatusMonitor::refresh);
    m_retry = new QTimer(this);
    m_retry->setSingleShot(true);
    connect(m_retry, &QTimer::timeout, this, &NetworkStatusMonitor::refresh);
    connect(&m_modem, &Modem::NewStatus, this, &NetworkStatusMonitor::Modem_NewStatus);
    // A reading skipped for the lock goes as soon as the lock is free again.
    connect(&m_modemExclusive, &LockedResource::Free, this, [this] {
        if (m_retry->isActive())
            m_retry->start(0);
    });
}

void NetworkStatusMonitor::setIntervalMs(int ms)
{
    m_interval->setInterval(ms);
}

void NetworkStatusMonitor::Modem_NewStatus(int state)
{
    if (static_cast<ModemState>(state) == ModemState::Ready) {
        // After the start has done its own work: it may still be running.
        m_interval->start();
        m_retry->start(0);
    } else {
        m_interval->stop();
        m_retry->stop();
        clear();
    }
}

// True means a full reading was stored. Not Ready, a busy modem or lock, and an error all give
// false, but just the busy case plans another try here.
bool NetworkStatusMonitor::refresh()
{
    if (m_modem.State() != ModemState::Ready)
        return false;
    Locker locker;
    if (m_modem.isBusy() || !locker.TryTake(m_modemExclusive, this)) {
        tryAgainSoon();
        return false;
    }
    m_retry->stop();
    // known is set last, so an error in one of the calls leaves it false and the partly filled
    // reading counts as none.
    Reading reading;
    try {
        reading.radio = m_modem.HasRadio();
        reading.signalQuality = m_modem.SignalQuality();
        reading.operatorName = m_modem.Operator();
        reading.registration = m_modem.Registration();
        reading.known = true;
    } catch (const KestalError &error) {
        // Not a user action: nothing is shown but the loss of the connection,
        // which goes where an idle loss goes.
        if (TelvraxErrors::offsetOf(error.number()) == TelvraxErrors::ConnectionLost) {
            // The old reading goes first, so that a receiver of connectionLost no longer finds it.
            m_reading = Reading();
            emit changed();
            emit connectionLost(ModemErrorInfo{error.record(), -1});
            return false;
        }
    }
    m_reading = reading;
    emit changed();
    return reading.known;
}

void NetworkStatusMonitor::tryAgainSoon()
{
    // A wait already running is not started anew, so repeated skips cannot push the next try
    // further away.
    if (!m_retry->isActive())
        m_retry->start(m_retryMs);
}

// Silent when there was no known reading, so a run of state changes without one causes no redraws.
void NetworkStatusMonitor::clear()
{
    if (!m_reading.known)
        return;
    m_reading = Reading();
    emit changed();
}

// Without radio the text is built from the operator name alone. Home and roaming have a second
// string for an empty name, and an unknown registration ends at 7646.
QString NetworkStatusMonitor::statusText(const Reading &reading)
{
    if (!reading.known)
        return {};
    if (!reading.radio)
        return GetResString(7649, reading.operatorName);
    switch (reading.registration) {
    case RegistrationState::Home:
        return reading.operatorName.isEmpty() ? GetResString(7650) : GetResString(7641, reading.operatorName);
    case RegistrationState::Roaming:
        return reading.operatorName.isEmpty() ? GetResString(7651) : GetResString(7642, reading.operatorName);
    case RegistrationState::NotRegistered:
        return GetResString(7643);
    case RegistrationState::Searching:
        return GetResString(7644);
    case RegistrationState::Denied:
        return GetResString(7645);
    case RegistrationState::Unknown:
        break;
    }
    return GetResString(7646);
}

QString NetworkStatusMonitor::signalText(const Reading &reading)
{
    if (!reading.known || !reading.radio)
        return {};
    const int bars = ModemUtil::SignalBars(reading.signalQuality);
    // A negative count means the strength is unknown, so no dBm figure is given.
    if (bars < 0)
        return GetResString(7648);
    return GetResString(7647, ModemUtil::SignalDbm(reading.signalQuality), bars);
}
