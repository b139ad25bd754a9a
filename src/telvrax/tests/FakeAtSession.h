#pragma once

#include "FakeModem.h"

#include "telvrax/AtModemBackend.h"

#include <memory>

// A FakeModem with an AtModemBackend pointed at it, for the driver tests.
// Time-outs are short so failure paths stay fast; ring tracking and the
// watch for a lost device are sped up.
struct FakeAtSession
{
    FakeAtSession();

    FakeModem fake;
    std::unique_ptr<AtModemBackend> backend;

    bool start();
    // Open with modem type 2 on the fake; raises what Open raises.
    void open(int notifyMode = 2, const QString &smsc = QString(), int timeoutSeconds = 2);
};

// The custom offset (12104) of a KestalError's number, -1 for others.
int telvraxOffset(qint32 number);
