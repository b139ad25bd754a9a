/*
 * Builds the connection tests' objects in the order they depend on each other and shortens the
 * waits, so that retries and restarts take milliseconds.
 */
#include "ConnectionFixture.h"

ConnectionFixture::ConnectionFixture(const QString &commandLineFile) : ContextFixture(commandLineFile)
{
    modem.setSimulatorConfig(SimulatorConfig::withDelays(1));
    session.modemState = [this] { return modem.State(); };

    page = std::make_unique<ModemSettingsPage>(*context);
    connection =
        std::make_unique<ModemConnection>(*context, modem, lock, lastError, *page, fakeReport, session);
    connection->setRetryWaitMs(1);
    connection->setRestartPauseMs(1);
}

ConnectionFixture::~ConnectionFixture() = default;

void ConnectionFixture::useSimulatorPort(int port)
{
    // The port also picks the simulated outcome, for example 12002 for no answer.
    context->settings().ModemType = -1;
    context->settings().CommPort = static_cast<qint16>(port);
}
