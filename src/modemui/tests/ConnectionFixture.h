#pragma once

#include "modemui/ModemConnection.h"
#include "modemui/ModemSettingsPage.h"
#include "records/AppContext.h"
#include "telvrax/Modem.h"

#include "foundation/ErrClone.h"
#include "foundation/LockedResource.h"
#include "testsupport/ContextFixture.h"
#include "testsupport/FakeReport.h"
#include "testsupport/FakeSession.h"

#include <memory>

// The modem connection over a fast simulator (1 ms steps, waits of 1 ms), its
// settings page and the program's objects in a temporary folder, the report
// and the session fakes that record what the window would do. The session's
// modem state is the modem's; the tests that build on it add their own
// pieces (the SIM operations, the data-file frame) and hooks.
struct ConnectionFixture : ContextFixture
{
    explicit ConnectionFixture(const QString &commandLineFile = QString());
    ~ConnectionFixture() override;

    Modem modem;
    LockedResource lock;
    ErrClone lastError;
    FakeReport fakeReport;
    FakeSession session;
    std::unique_ptr<ModemSettingsPage> page;
    std::unique_ptr<ModemConnection> connection;

    // The settings' modem as the simulator on that port.
    void useSimulatorPort(int port);
};
