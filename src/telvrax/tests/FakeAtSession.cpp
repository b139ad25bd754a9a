/*
 * Joins a modem backend to a fake modem's terminal. start has to succeed before open, because it
 * gives the backend its device path and the shortened ring and watch timings.
 */
#include "FakeAtSession.h"

#include "telvrax/TelvraxErrors.h"

FakeAtSession::FakeAtSession() : backend(std::make_unique<AtModemBackend>())
{}

bool FakeAtSession::start()
{
    if (!fake.start())
        return false;
    backend->setDevicePath(fake.devicePath());
    backend->setRingTimings(500, 200);
    backend->setWatchTimings(20, 100, 600);
    return true;
}

void FakeAtSession::open(int notifyMode, const QString &smsc, int timeoutSeconds)
{
    backend->Open(2, 100, smsc, notifyMode, timeoutSeconds, 0);
}

int telvraxOffset(qint32 number)
{
    return TelvraxErrors::offsetOf(number);
}
