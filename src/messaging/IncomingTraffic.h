#pragma once

#include "records/SMSStruct.h"

#include <QObject>

#include <functional>

class AlertSounds;
class Counter;
class HandledMessages;
class IcJournal;
class Log;
class Phonebook;
class ReportSink;
class RxJournal;
class Settings;
class SMSCache;
class TxJournal;
struct IncomingSms;
struct PhoneAddress;
struct StatusReportInfo;

// The incoming traffic of the modem: delivery reports, received messages and
// voice calls. Each handler does the whole job: builds or updates the record,
// keeps it in the cache, journals it, writes its report line and plays the
// alert; a received message is then handed to the remote-command handling.
// The handlers take no modem lock: they run whenever the modem raises its
// events, also while a send is in progress. A failure inside a handler (a
// journal that cannot be written) is logged and reported without a message
// box, and the rest of the handling still runs, so no message is lost.
class IncomingTraffic : public QObject
{
    Q_OBJECT
public:
    // Receives every received record, command or not, after it was cached,
    // journalled and reported.
    using RemoteCommandHandler = std::function<void(const SMSStructPtr &record)>;

    // receivedRefCounter gives the local references of received messages
    // (the main window's ReceivedRefCounter, 10000..32000 without wrap).
    IncomingTraffic(const Settings &settings, SMSCache &cache, TxJournal &txFile, RxJournal &rxFile,
                    IcJournal &icFile, const Phonebook &phonebook, Counter &receivedRefCounter,
                    ReportSink &report, AlertSounds &sounds, Log &log,
                    RemoteCommandHandler remoteCommands = {}, QObject *parent = nullptr);

    void setRemoteCommandHandler(RemoteCommandHandler handler) { m_remoteCommands = std::move(handler); }
    // The stored messages handed over already, and the identity of the SIM
    // in the modem (its IMSI, "" unknown): a message stored on the SIM is
    // handed over once, however often the modem hands it on. Without a store
    // every message is handed over.
    void setHandledMessages(HandledMessages *store, std::function<QString()> simIdentity);

    // Report lines (not provisional): 7112 with the record's reference, 7111
    // with the record's reference, 7110 without reference.
    void ReportDelivery(const SMSStruct &record);
    void ReportReceived(const SMSStruct &record);
    void ReportIncomingCall(const PhoneAddress &caller);

    // The user data header of a message whose parts were joined, without the
    // concatenation elements (3GPP TS 23.040 IEI 00 and 08): they describe one
    // part, not the whole text. Other elements stay; a malformed header is
    // returned unchanged.
    static QString WithoutConcatenationElements(const QString &udh);

    // "Read SMS": the complete list of the messages stored on the SIM, then
    // each of them. The store forgets what is no longer on the SIM; a message
    // handed over already gets its line 7132 only, the others are handed over
    // as received messages.
    void StoredMessagesListed(const QList<IncomingSms> &messages);
    void StoredMessageRead(const IncomingSms &message);

public slots:
    // A delivery report: updates the cached sent record with that reference
    // and recipient number (status and discharge time), or journals and shows
    // a record rebuilt from the report alone, which is not cached.
    void Modem_StatusReport(const StatusReportInfo &report);
    // A received message (also each message read from the SIM): the next
    // local reference, the sender's phonebook name, cache, journal, report,
    // alert, remote commands.
    void Modem_MessageReceived(const IncomingSms &message);
    // A voice call; nothing at all when calls are ignored (IcMode 0).
    void Modem_Ring(const PhoneAddress &caller);

signals:
    // A received message or a call has been reported (the desktop
    // notification follows them).
    void messageShown(const SMSStructPtr &record);
    void callShown(const QString &name, const QString &number);

private:
    // Runs a journal write; a failure is logged and reported, not passed on.
    void writeJournal(const std::function<void()> &write);
    bool alreadyHandled(const IncomingSms &message) const;
    QString simIdentity() const;

    const Settings &m_settings;
    SMSCache &m_cache;
    TxJournal &m_txFile;
    RxJournal &m_rxFile;
    IcJournal &m_icFile;
    const Phonebook &m_phonebook;
    Counter &m_receivedRefCounter;
    ReportSink &m_report;
    AlertSounds &m_sounds;
    Log &m_log;
    RemoteCommandHandler m_remoteCommands;
    HandledMessages *m_handled = nullptr;
    std::function<QString()> m_simIdentity;
};
