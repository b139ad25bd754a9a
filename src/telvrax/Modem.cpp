#include "Modem.h"

#include "AtModemBackend.h"
#include "ModemSimulator.h"
#include "TelvraxErrors.h"

#include <QThread>
#include <QTimer>

Modem::Operation::Operation(Modem *modem) : m_modem(modem)
{
    ++m_modem->m_depth;
}

Modem::Operation::~Operation()
{
    if (--m_modem->m_depth == 0)
        m_modem->scheduleFlush();
}

Modem::Modem(QObject *parent) : QObject(parent), m_retryTimer(new QTimer(this))
{
    // Handlers may connect with queued connections and tests spy on the signals.
    qRegisterMetaType<StatusReportInfo>();
    qRegisterMetaType<IncomingSms>();
    qRegisterMetaType<PhoneAddress>();
    m_retryTimer->setSingleShot(true);
    m_retryTimer->setInterval(10);
    connect(m_retryTimer, &QTimer::timeout, this, &Modem::scheduleFlush);
}

Modem::~Modem()
{
    // What a backend says while it is torn down reaches nobody.
    if (m_backend)
        disconnect(m_backend, nullptr, this, nullptr);
    qDeleteAll(m_retired);
    delete m_backend;
}

int Modem::State() const
{
    return m_backend ? m_backend->State() : 0;
}

void Modem::setLogEnabled(bool value)
{
    m_logEnabled = value;
    if (m_backend)
        m_backend->setLogEnabled(value);
}

void Modem::setDeleteAfterRead(bool value)
{
    m_deleteAfterRead = value;
    if (m_backend)
        m_backend->setDeleteAfterRead(value);
}

void Modem::setEventsEnabled(bool value)
{
    m_eventsEnabled = value;
    if (value)
        scheduleFlush();
}

void Modem::Open(int modemType, int port, const QString &smsc, int notifyMode, int timeoutSeconds, int flags)
{
    Operation operation(this);
    ModemBackend *backend = backendFor(modemType);
    // An injected backend comes set up by its owner.
    auto *at = qobject_cast<AtModemBackend *>(backend);
    if (at && !m_fixedBackend)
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

qint16 Modem::SendText(const QString &destination, const QString &text, bool statusReport)
{
    Operation operation(this);
    return connectedBackend().SendText(destination, text, statusReport);
}

qint16 Modem::SendMessage(const OutgoingSms &message)
{
    Operation operation(this);
    return connectedBackend().SendMessage(message);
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

QString Modem::CallForwarding(int mode, int reason, int callClass, const QString &number)
{
    Operation operation(this);
    return connectedBackend().CallForwarding(mode, reason, callClass, number);
}

void Modem::setBackend(ModemBackend *backend)
{
    if (m_backend)
        retire(m_backend);
    m_backend = nullptr;
    m_fixedBackend = backend != nullptr;
    if (backend)
        adopt(backend);
}

ModemSimulator *Modem::simulator() const
{
    return qobject_cast<ModemSimulator *>(m_backend);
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

ModemBackend *Modem::backendFor(int modemType)
{
    if (m_fixedBackend)
        return m_backend;
    const bool wantSimulator = modemType == -1;
    // The same kind of backend is kept, so the simulator's SIM and its
    // message references survive a reconnection like a real modem's.
    if (m_backend && (qobject_cast<ModemSimulator *>(m_backend) != nullptr) == wantSimulator)
        return m_backend;
    if (m_backend) {
        if (m_backend->State() != 0)
            m_backend->Close();
        retire(m_backend);
        m_backend = nullptr;
    }
    if (wantSimulator)
        adopt(m_simulatorConfig ? new ModemSimulator(*m_simulatorConfig) : new ModemSimulator());
    else
        adopt(new AtModemBackend());
    return m_backend;
}

void Modem::adopt(ModemBackend *backend)
{
    m_backend = backend;
    backend->setParent(nullptr);
    backend->setLogEnabled(m_logEnabled);
    backend->setDeleteAfterRead(m_deleteAfterRead);
    connect(backend, &ModemBackend::NewStatus, this, [this](int state) {
        PendingEvent event;
        event.kind = PendingEvent::Status;
        event.state = state;
        enqueue(event);
    });
    connect(backend, &ModemBackend::StatusReport, this, [this](const StatusReportInfo &report) {
        PendingEvent event;
        event.kind = PendingEvent::Report;
        event.report = report;
        enqueue(event);
    });
    connect(backend, &ModemBackend::MessageReceived, this, [this](const IncomingSms &message) {
        PendingEvent event;
        event.kind = PendingEvent::Received;
        event.message = message;
        enqueue(event);
    });
    connect(backend, &ModemBackend::Ring, this, [this](const PhoneAddress &caller) {
        PendingEvent event;
        event.kind = PendingEvent::Call;
        event.caller = caller;
        enqueue(event);
    });
}

void Modem::retire(ModemBackend *backend)
{
    disconnect(backend, nullptr, this, nullptr);
    // The backend may be further down the stack in its own event loop (a call
    // made from inside an operation); it goes once every operation has left.
    if (m_depth > 0)
        m_retired.append(backend);
    else
        delete backend;
}

void Modem::enqueue(const PendingEvent &event)
{
    m_pending.append(event);
    m_pending.last().loopLevel = QThread::currentThread()->loopLevel();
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
    qDeleteAll(m_retired);
    m_retired.clear();
    // One handler at a time: a handler that spins an event loop (a message
    // box) gets the next event only after it returned.
    if (m_emitting)
        return;
    m_emitting = true;
    const int level = QThread::currentThread()->loopLevel();
    while (m_eventsEnabled && m_depth == 0 && !m_pending.isEmpty()) {
        // Arrived while the backend worked in a loop of its own, which is
        // still running: wait until it has returned (order is kept).
        if (m_pending.first().loopLevel < level) {
            m_retryTimer->start();
            break;
        }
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
        }
    }
    m_emitting = false;
}
