#include "AtModemBackend.h"

#include "foundation/KestalError.h"

// Placeholder while the driver is written: every operation fails cleanly.
AtModemBackend::AtModemBackend(QObject *parent) : ModemBackend(parent)
{}

AtModemBackend::~AtModemBackend() = default;

void AtModemBackend::Open(int, int, const QString &, int, int, int)
{
    raiseError(0x80040000 + 12100, QStringLiteral("Telvrax"), QStringLiteral("AT driver not available yet"));
}

void AtModemBackend::Close()
{}
qint16 AtModemBackend::SendText(const QString &, const QString &, bool)
{
    requireReady();
    return 0;
}
qint16 AtModemBackend::SendMessage(const OutgoingSms &)
{
    requireReady();
    return 0;
}
int AtModemBackend::SimMessageCount()
{
    requireReady();
    return 0;
}
int AtModemBackend::SimCapacity()
{
    requireReady();
    return 0;
}
QList<IncomingSms> AtModemBackend::ReadSimMessages(int, bool)
{
    requireReady();
    return {};
}
QList<SimPhonebookEntry> AtModemBackend::ReadSimPhonebook()
{
    requireReady();
    return {};
}
QString AtModemBackend::CallForwarding(int, int, int, const QString &)
{
    requireReady();
    return {};
}
void AtModemBackend::setLogEnabled(bool value)
{
    m_logEnabled = value;
}
void AtModemBackend::setProfileOverride(const ModemProfile &profile)
{
    m_profile = profile;
    m_profileOverridden = true;
}
void AtModemBackend::setRingTimings(int, int)
{}

void AtModemBackend::requireReady() const
{
    raiseError(0x80040000 + 12100, QStringLiteral("Telvrax"), QStringLiteral("AT driver not available yet"));
}
