#include "Modem.h"

#include "AtModemBackend.h"
#include "ModemArguments.h"
#include "ModemProfile.h"
#include "ModemSimulator.h"
#include "SmppModemBackend.h"
#include "TelvraxErrors.h"

#include <QScopeGuard>

Modem::Operation::Operation(Modem *modem) : m_modem(modem)
{
    ++m_modem->m_depth;
}

Modem::Operation::~Operation()
{
    if (--m_modem->m_depth == 0)
        m_modem->scheduleFlush();
}

Modem::Modem(QObject *parent) : QObject(parent)
{
    // Handlers may connect with queued connections and tests spy on the signals.
    qRegisterMetaType<StatusReportInfo>();
    qRegisterMetaType<IncomingSms>();
    qRegisterMetaType<PhoneAddress>();
    qRegisterMetaType<SubmitOutcome>();
    qRegisterMetaType<ModemErrorInfo>();
}

Modem::~Modem()
{
    // What a backend says while it is torn down reaches nobody.
    for (ModemBackend *backend : std::as_const(m_owned))
        disconnect(backend, nullptr, this, nullptr);
    qDeleteAll(m_owned);
}

ModemState Modem::State() const
{
    return m_backend ? static_cast<ModemState>(m_backend->State()) : ModemState::Disconnected;
}

void Modem::SetLogEnabled(bool value)
{
    m_logEnabled = value;
    if (m_backend)
        m_backend->setLogEnabled(value);
}

void Modem::SetDeleteAfterRead(bool value)
{
    m_deleteAfterRead = value;
    if (m_backend)
        m_backend->setDeleteAfterRead(value);
}

void Modem::SetWatchDevice(bool value)
{
    m_watchDevice = value;
    if (m_backend)
        m_backend->setWatchDevice(value);
}

QString Modem::ProfileName() const
{
    return m_backend ? m_backend->ProfileName() : QString();
}

void Modem::SetEventsEnabled(bool value)
{
    m_eventsEnabled = value;
    if (value)
        scheduleFlush();
}

void Modem::DeliverPendingEvents()
{
    flushEvents();
}

void Modem::Open(int modemType, int port, const QString &smsc, int notifyMode, int timeoutSeconds, int flags)
{
    // An empty centre (blanks only included) means the one stored on the SIM.
    if (!smsc.trimmed().isEmpty())
        ModemArguments::requireNumber(smsc, "service centre");
    Operation operation(this);
    ModemBackend *backend = backendFor(modemType);
    // An injected backend comes set up by its owner.
    auto *at = qobject_cast<AtModemBackend *>(backend);
    if (at && !m_injected)
        at->setDevicePath(m_devicePath);
    backend->Open(modemType, port, smsc, notifyMode, timeoutSeconds, flags);
}

void Modem::Close()
{
    if (!m_backend)
        return;
    Operation operation(this);
    m_backend->Close();
}

QString Modem::Manufacturer() const
{
    return m_backend ? m_backend->Manufacturer() : QString();
}

QString Modem::Model() const
{
    return m_backend ? m_backend->Model() : QString();
}

QString Modem::Revision() const
{
    return m_backend ? m_backend->Revision() : QString();
}

QString Modem::Imei() const
{
    return m_backend ? m_backend->Imei() : QString();
}

QString Modem::Imsi() const
{
    return m_backend ? m_backend->Imsi() : QString();
}

qint16 Modem::SendText(const QString &destination, const QString &text, bool statusReport)
{
    ModemArguments::requireNumber(destination, "destination");
    ModemArguments::requireText(text);
    Operation operation(this);
    return connectedBackend().SendText(destination, text, statusReport);
}

qint16 Modem::SendMessage(const OutgoingSms &message)
{
    ModemArguments::requireNumber(message.Destination.Number, "destination");
    ModemArguments::requireText(message.Text);
    Operation operation(this);
    return connectedBackend().SendMessage(message);
}

quint64 Modem::Submit(const OutgoingSms &message)
{
    ModemArguments::requireNumber(message.Destination.Number, "destination");
    ModemArguments::requireText(message.Text);
    Operation operation(this);
    return connectedBackend().Submit(message);
}

int Modem::SubmitWindow() const
{
    return m_backend ? m_backend->SubmitWindow() : 1;
}

int Modem::SimMessageCount()
{
    Operation operation(this);
    return connectedBackend().SimMessageCount();
}

int Modem::SimCapacity()
{
    Operation operation(this);
    return connectedBackend().SimCapacity();
}

QList<IncomingSms> Modem::ReadSimMessages(int which, bool deleteAfterReading)
{
    Operation operation(this);
    return connectedBackend().ReadSimMessages(which, deleteAfterReading);
}

QList<SimPhonebookEntry> Modem::ReadSimPhonebook()
{
    Operation operation(this);
    return connectedBackend().ReadSimPhonebook();
}

QString Modem::CallForwarding(int mode, int callClass, int reason, const QString &number)
{
    // Only a registration uses the number; an empty one there is the
    // backend's InvalidNumber, as before.
    if (!number.isEmpty())
        ModemArguments::requireNumber(number, "forwarding number");
    Operation operation(this);
    return connectedBackend().CallForwarding(mode, callClass, reason, number);
}

int Modem::SignalQuality()
{
    Operation operation(this);
    return connectedBackend().SignalQuality();
}

QString Modem::Operator()
{
    Operation operation(this);
    return connectedBackend().Operator();
}

RegistrationState Modem::Registration()
{
    Operation operation(this);
    return connectedBackend().Registration();
}

bool Modem::HasRadio() const
{
    return m_backend ? m_backend->HasRadio() : true;
}

void Modem::setBackend(ModemBackend *backend)
{
    m_injected = backend;
    m_backend = backend;
    if (backend)
        adopt(backend);
}

ModemSimulator *Modem::simulator() const
{
    return qobject_cast<ModemSimulator *>(m_backend);
}

SmppModemBackend *Modem::gateway() const
{
    return qobject_cast<SmppModemBackend *>(m_backend);
}

void Modem::setSimulatorConfig(const SimulatorConfig &config)
{
    m_simulatorConfig = config;
    if (ModemSimulator *current = simulator())
        current->setConfig(config);
}

void Modem::setDevicePath(const QString &path)
{
    m_devicePath = path;
}

ModemBackend &Modem::connectedBackend()
{
    // Nothing was ever opened: the backends check the state themselves
    // (after waiting for an operation in progress, which may be an Open).
    if (!m_backend)
        TelvraxErrors::raise(TelvraxErrors::NotConnected);
    return *m_backend;
}

Modem::BackendKind Modem::backendKind(int modemType)
{
    if (modemType == -1)
        return BackendKind::Simulator;
    if (modemType == SmppConfig::ModemType)
        return BackendKind::Gateway;
    return BackendKind::AtDriver;
}

bool Modem::IsKnownType(int modemType)
{
    // A backend of its own, or a profile of the AT driver.
    return backendKind(modemType) != BackendKind::AtDriver || ModemProfile::hasProfile(modemType);
}

ModemBackend *Modem::backendFor(int modemType)
{
    if (m_injected)
        return m_injected;
    // One backend of each kind lives as long as this object: the simulator's
    // SIM and its message references survive a reconnection like a real
    // modem's, and a backend left for the other kind is never destroyed
    // while it might still be waiting in an event loop further down the stack.
    ModemBackend *wanted = nullptr;
    switch (backendKind(modemType)) {
    case BackendKind::Simulator:
        if (!m_simulator) {
            m_simulator = m_simulatorConfig ? new ModemSimulator(*m_simulatorConfig) : new ModemSimulator();
            adopt(m_simulator);
        }
        wanted = m_simulator;
        break;
    case BackendKind::Gateway:
        if (!m_gateway) {
            m_gateway = new SmppModemBackend();
            adopt(m_gateway);
        }
        wanted = m_gateway;
        break;
    case BackendKind::AtDriver:
        if (!m_driver) {
            m_driver = new AtModemBackend();
            adopt(m_driver);
        }
        wanted = m_driver;
        break;
    }
    if (m_backend && m_backend != wanted) {
        if (m_backend->State() != 0)
            m_backend->Close();
        m_backend->setLogEnabled(false);
    }
    m_backend = wanted;
    m_backend->setLogEnabled(m_logEnabled);
    m_backend->setDeleteAfterRead(m_deleteAfterRead);
    m_backend->setWatchDevice(m_watchDevice);
    return m_backend;
}

void Modem::adopt(ModemBackend *backend)
{
    m_owned.append(backend);
    backend->setParent(nullptr);
    backend->setLogEnabled(m_logEnabled);
    backend->setDeleteAfterRead(m_deleteAfterRead);
    backend->setWatchDevice(m_watchDevice);
    connect(backend, &ModemBackend::NewStatus, this,
            [this, backend](int state) { enqueueFrom(backend, PendingEvent(state)); });
    connect(backend, &ModemBackend::StatusReport, this,
            [this, backend](const StatusReportInfo &report) { enqueueFrom(backend, PendingEvent(report)); });
    connect(backend, &ModemBackend::MessageReceived, this,
            [this, backend](const IncomingSms &message) { enqueueFrom(backend, PendingEvent(message)); });
    connect(backend, &ModemBackend::Ring, this,
            [this, backend](const PhoneAddress &caller) { enqueueFrom(backend, PendingEvent(caller)); });
    connect(backend, &ModemBackend::SubmitDone, this,
            [this, backend](const SubmitOutcome &outcome) { enqueueFrom(backend, PendingEvent(outcome)); });
    connect(backend, &ModemBackend::ModemError, this,
            [this, backend](const ModemErrorInfo &error) { enqueueFrom(backend, PendingEvent(error)); });
    connect(backend, &ModemBackend::DeviceReturned, this, [this, backend](const QString &device) {
        enqueueFrom(backend, PendingEvent(PendingEvent::Returned, device));
    });
    connect(backend, &ModemBackend::workDone, this, &Modem::scheduleFlush);
}

void Modem::enqueueFrom(const ModemBackend *backend, const PendingEvent &event)
{
    if (backend == m_backend) // else the backend of the other kind, closed
        enqueue(event);
}

void Modem::enqueue(const PendingEvent &event)
{
    m_pending.append(event);
    scheduleFlush();
}

void Modem::scheduleFlush()
{
    if (m_flushScheduled)
        return;
    m_flushScheduled = true;
    QMetaObject::invokeMethod(this, &Modem::flushEvents, Qt::QueuedConnection);
}

void Modem::flushEvents()
{
    m_flushScheduled = false;
    if (m_depth > 0)
        return; // the operation's end schedules the next flush
    // Raised while the backend works in a loop of its own, which is still
    // running: its workDone schedules the next flush (order is kept).
    if (m_backend && m_backend->isWorking())
        return;
    // One handler at a time: a handler that spins an event loop (a message
    // box) gets the next event only after it returned.
    if (m_emitting)
        return;
    m_emitting = true;
    const auto done = qScopeGuard([this] { m_emitting = false; });
    while (m_eventsEnabled && m_depth == 0 && !m_pending.isEmpty() &&
           !(m_backend && m_backend->isWorking())) {
        const PendingEvent event = m_pending.takeFirst();
        switch (event.kind) {
        case PendingEvent::Status:
            emit NewStatus(event.state);
            break;
        case PendingEvent::Report:
            emit StatusReport(event.report);
            break;
        case PendingEvent::Received:
            emit MessageReceived(event.message);
            break;
        case PendingEvent::Call:
            emit Ring(event.caller);
            break;
        case PendingEvent::Submitted:
            emit SubmitDone(event.outcome);
            break;
        case PendingEvent::Error:
            emit ModemError(event.error);
            break;
        case PendingEvent::Returned:
            emit DeviceReturned(event.device);
            break;
        }
    }
}
