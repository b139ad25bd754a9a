/*
 * Builds the modem's workflows, connects them to one another and to the pages, and takes them down
 * again. CreateModem has to run first, because Load hands the modem by reference to nearly every
 * object it makes; LoadPhonebookSources and the forwarding methods then use what Load made. At the
 * end CloseModem lets queued work finish and disconnects, and ReleaseModem or the destructor
 * deletes the objects, users before the things they use. Modem events go to the incoming traffic
 * handlers, and requests from the workflows come back through the session, which forwards them or
 * turns them into signals.
 */
#include "MainSession.h"

#include "CommandLineBatch.h"
#include "DataFilesFrame.h"

#include "messaging/AlertSounds.h"
#include "messaging/IncomingNotices.h"
#include "messaging/IncomingTraffic.h"
#include "messaging/ListSendPage.h"
#include "messaging/ListSender.h"
#include "messaging/PhonebookSources.h"
#include "messaging/SingleSendPage.h"
#include "messaging/SmsRemoteControl.h"
#include "messaging/SmsSender.h"
#include "modemui/ModemConnection.h"
#include "modemui/ModemSettingsPage.h"
#include "modemui/NetworkStatusMonitor.h"
#include "modemui/SimOperations.h"
#include "records/AppContext.h"
#include "records/PhonebookEntry.h"
#include "telvrax/Modem.h"

#include "foundation/LockedResource.h"
#include "foundation/ReportSink.h"

#include <QLabel>
#include <QLineEdit>

MainSession::MainSession(AppContext &context, QObject *parent) : QObject(parent), m_context(context)
{}

// The raw pointers are children of this object, but Qt would delete them only in the QObject
// destructor, after the unique_ptr members are gone. The explicit deletes keep the reverse order
// of Load: the batch goes before the list sender it refers to, and that before m_sender. The lock
// is left to Qt, so it outlives all of them.
MainSession::~MainSession()
{
    // The workflows that hold the modem and the pages go first.
    m_remote.reset();
    delete m_incomingNotices;
    delete m_incomingTraffic;
    delete m_commandLineBatch;
    delete m_listSender;
    delete m_phonebookSources;
    m_sender.reset();
    delete m_sim;
    // Does nothing more if the modem was released earlier, as the pointers are null by then.
    ReleaseModem();
}

void MainSession::CreateModem()
{
    m_modem = new Modem(this);
}

// The order of construction follows the references: each workflow takes the earlier ones in its
// constructor, so a block moved up would dereference a pointer that is still null.
void MainSession::Load(ReportSink &report, Pages pages)
{
    m_pages.emplace(pages);
    m_lastError = ErrClone();
    // Made before the workflows because they share this one lock to take turns on the modem.
    m_modemExclusive = new LockedResource(this);
    // The two ranges do not overlap: a reference up to 9999 belongs to a failed send, one from
    // 10000 to a received message.
    m_failedSendRefCounter.Init(1000, 9999, 1, Counter::StartAtMinimum, false);
    m_receivedRefCounter.Init(10000, 32000, 1, Counter::StartAtMinimum, false);
    m_sendState = SendState::Idle;

    DataFilesFrame &files = pages.dataFiles;
    m_connection = new ModemConnection(m_context, *m_modem, *m_modemExclusive, m_lastError, pages.modem,
                                       report, *this, this);
    m_connection->setJournalField(0, {files.lblTxFilename, files.txtTxFilename});
    m_connection->setJournalField(1, {files.lblRxFilename, files.txtRxFilename});
    m_connection->setJournalField(2, {files.lblIcFilename, files.txtIcFilename});
    files.attach(m_context, report, *this);
    m_networkStatus = new NetworkStatusMonitor(*m_modem, *m_modemExclusive, this);
    // A loss the monitor notices takes the same path as an error of the modem itself.
    connect(m_networkStatus, &NetworkStatusMonitor::connectionLost, m_connection,
            &ModemConnection::Modem_ModemError);

    m_sim = new SimOperations(m_context, *m_modem, *m_modemExclusive, *m_connection, pages.modem, report,
                              *this, this);

    m_sender = std::make_unique<SmsSender>(m_context, *m_modem, report, m_lastError, m_failedSendRefCounter);
    pages.single.attach(m_context, *m_modemExclusive, pages.list, report, *this);
    m_phonebookSources =
        new PhonebookSources(m_context, *m_modem, *m_modemExclusive, report, pages.single, this);

    m_listSender = new ListSender(m_context, pages.list, *m_modemExclusive, report, *this, m_lastError,
                                  *m_modem, *m_sender, this);
    m_commandLineBatch = new CommandLineBatch(m_context, *m_modem, *m_modemExclusive, pages.list,
                                              *m_listSender, report, *this, this);
    // Signal to signal: the window connects to the session only and needs no knowledge of the
    // batch.
    connect(m_commandLineBatch, &CommandLineBatch::exitCodeKnown, this, &MainSession::ExitCodeKnown);
    connect(m_commandLineBatch, &CommandLineBatch::closeRequested, this, &MainSession::CloseRequested);

    // Beside the program, or in the installed data folder.
    m_alertSounds = std::make_unique<AlertSounds>(
        m_context.settings(), m_context.log(),
        m_context.programFolders().soundFolder(AlertSounds::fileName(AlertSounds::Sms)));
    m_incomingTraffic =
        new IncomingTraffic(m_context.settings(), m_context.smsCache(), m_context.TxFile(),
                            m_context.RxFile(), m_context.IcFile(), m_context.phonebook(),
                            m_receivedRefCounter, report, *m_alertSounds, m_context.log(), {}, this);
    m_context.handledMessages().Open(m_context.HandledMessagesFile());
    // The IMSI is asked for when the function is called, not here, where the modem need not be
    // connected yet.
    m_incomingTraffic->setHandledMessages(&m_context.handledMessages(), [this] { return m_modem->Imsi(); });
    connect(m_modem, &Modem::StatusReport, m_incomingTraffic, &IncomingTraffic::Modem_StatusReport);
    connect(m_modem, &Modem::MessageReceived, m_incomingTraffic, &IncomingTraffic::Modem_MessageReceived);
    connect(m_modem, &Modem::Ring, m_incomingTraffic, &IncomingTraffic::Modem_Ring);
    // Without a notifier m_incomingNotices stays null, and messages and calls are handled without
    // desktop notices.
    if (DesktopNotifier *notifier = m_context.desktopNotifier()) {
        m_incomingNotices = new IncomingNotices(m_context.settings(), *notifier, this);
        connect(m_incomingTraffic, &IncomingTraffic::messageShown, m_incomingNotices,
                &IncomingNotices::messageShown);
        connect(m_incomingTraffic, &IncomingTraffic::callShown, m_incomingNotices,
                &IncomingNotices::callShown);
    }

    m_remote = std::make_unique<SmsRemoteControl>(m_context.settings(), *m_modem, m_context.phonebook(),
                                                  m_context.log(), report, *this);
    // The check matters during destruction: m_remote is reset before m_incomingTraffic is deleted,
    // so the handler can outlive its target for a moment.
    m_incomingTraffic->setRemoteCommandHandler([this](const SMSStructPtr &record) {
        if (m_remote)
            m_remote->RemoteCommands(record);
    });
}

// Loads quietly, unlike a call of LoadPhonebookSource, where the caller chooses. Needs Load first.
void MainSession::LoadPhonebookSources()
{
    for (qint32 source : {PhonebookEntry::Recent, PhonebookEntry::Sim, PhonebookEntry::MessageList,
                          PhonebookEntry::PhonebookFile})
        m_phonebookSources->LoadPhonebookSource(source, true);
}

// Works at any stage of the start: without a modem there is nothing to do, and the list sender and
// the connection are checked because Load may not have made them.
void MainSession::CloseModem()
{
    if (!m_modem)
        return;
    // Messages a list has on their way to a gateway are recorded (sent or
    // not) while the journals are open.
    if (m_listSender)
        m_listSender->settleOutstanding();
    // What the modem has queued (a reply that came during the unattended
    // countdown) is handled while the journals are still open.
    try {
        m_modem->DeliverPendingEvents();
    } catch (...) {
    }
    // Comes after the delivery, or the queued events would be lost, and before the disconnect, so
    // that closing the connection sets off no more handlers.
    try {
        m_modem->SetEventsEnabled(false);
    } catch (...) {
    }
    try {
        if (m_connection)
            m_connection->Disconnect();
    } catch (...) {
    }
}

// The monitor and the connection hold references to the modem, so they are deleted before it.
// Setting the pointers to null makes a second call harmless and lets GetModemState go on
// answering.
void MainSession::ReleaseModem()
{
    delete m_networkStatus;
    m_networkStatus = nullptr;
    delete m_connection;
    m_connection = nullptr;
    delete m_modem;
    m_modem = nullptr;
}

ModemState MainSession::GetModemState() const
{
    // Before CreateModem and after ReleaseModem the answer is Disconnected, so callers need no
    // check of their own.
    return m_modem ? m_modem->State() : ModemState::Disconnected;
}

void MainSession::RestartModem(bool quiet)
{
    m_connection->RestartModem(quiet);
}

qint32 MainSession::SendSms(const SMSStructPtr &record, bool showModemErrorBox, bool showSendErrorBox)
{
    return m_sender->SendSms(record, showModemErrorBox, showSendErrorBox);
}

void MainSession::LoadPhonebookSource(qint32 source, bool quiet)
{
    m_phonebookSources->LoadPhonebookSource(source, quiet);
}

void MainSession::RefreshControls()
{
    emit ControlsChanged();
}

// If saving raises an error, the controls are not refreshed and the error goes to the caller.
void MainSession::SaveSettings()
{
    m_context.settings().Save();
    RefreshControls();
}

void MainSession::SelectPage(MainPage page)
{
    emit PageRequested(page);
}

void MainSession::PlayCommandAlert()
{
    m_alertSounds->PlayCommandAlert();
}

void MainSession::ReportCallForwarding(const QString &result, const QString &requested, bool quiet)
{
    m_sim->ReportCallForwarding(result, requested, quiet);
}

void MainSession::StoredMessagesListed(const QList<IncomingSms> &messages)
{
    m_incomingTraffic->StoredMessagesListed(messages);
}

void MainSession::StoredMessageRead(const IncomingSms &message)
{
    m_incomingTraffic->StoredMessageRead(message);
}

void MainSession::ApplyFileSettings()
{
    // Runs the page's own save handler, so the file settings are applied just as they are from the
    // page. m_pages is set only by Load.
    m_pages->dataFiles.cmdConfigSave_Click();
}
