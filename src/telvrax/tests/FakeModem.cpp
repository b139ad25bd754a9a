#include "FakeModem.h"

// Placeholder while the fake modem is written.
struct FakeModem::State
{
};
FakeModem::FakeModem() : d(std::make_unique<State>())
{}
FakeModem::~FakeModem() = default;
bool FakeModem::start()
{
    return false;
}
QString FakeModem::errorString() const
{
    return QStringLiteral("not implemented yet");
}
QString FakeModem::devicePath() const
{
    return {};
}
bool FakeModem::isRunning() const
{
    return false;
}
void FakeModem::script(const QString &, const QStringList &)
{}
void FakeModem::scriptOnce(const QString &, const QStringList &)
{}
void FakeModem::clearScripts()
{}
void FakeModem::inject(const QStringList &, int)
{}
void FakeModem::injectRaw(const QByteArray &, int)
{}
void FakeModem::injectDuring(const QString &, const QStringList &)
{}
void FakeModem::hangUp()
{}
bool FakeModem::loadTranscript(const QString &, QString *)
{
    return false;
}
QStringList FakeModem::commands() const
{
    return {};
}
int FakeModem::commandCount(const QString &) const
{
    return 0;
}
void FakeModem::clearCommands()
{}
QStringList FakeModem::submittedPdus() const
{
    return {};
}
void FakeModem::setEcho(bool)
{}
void FakeModem::setIdentity(const QString &, const QString &, const QString &, const QString &)
{}
void FakeModem::setPinState(PinState)
{}
void FakeModem::setRegistration(int)
{}
void FakeModem::setSignal(int)
{}
void FakeModem::setNextReference(int)
{}
void FakeModem::setReportDelivery(ReportDelivery, int)
{}
void FakeModem::setReportStatus(int)
{}
void FakeModem::setSimCapacity(int)
{}
void FakeModem::setStorageUnreadable(bool)
{}
int FakeModem::addSimMessage(const QString &, int)
{
    return 0;
}
QMap<int, QString> FakeModem::simMessages() const
{
    return {};
}
void FakeModem::addPhonebookEntry(const QString &, const QString &)
{}
void FakeModem::setForwardingNumber(const QString &)
{}
QString FakeModem::forwardingNumber() const
{
    return {};
}
void FakeModem::setServiceCentre(const QString &)
{}
QString FakeModem::serviceCentre() const
{
    return {};
}
void FakeModem::deliverStored(const QString &, int)
{}
void FakeModem::deliverRouted(const QString &, int)
{}
void FakeModem::ring(const QString &, int, int, bool)
{}
QString FakeModem::deliverPdu(const QString &, const QString &, int, int, int)
{
    return {};
}
