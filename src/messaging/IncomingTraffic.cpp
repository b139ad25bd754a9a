/*
 * Takes what the modem raises and what is read from the SIM through a fixed series of steps: find
 * or build the record, write the open journal, add a report line, play the alert, then tell
 * listeners. Journal and store writes go through writeJournal, so a KestalError there does not
 * stop the steps after it. An optional store of handled messages, asked with the SIM identity and
 * the stored parts, keeps a stored message from being handed over twice.
 */
#include "IncomingTraffic.h"

#include "AlertSounds.h"

#include "foundation/Counter.h"
#include "foundation/KestalError.h"
#include "foundation/KestalResource.h"
#include "foundation/Log.h"
#include "foundation/ReportSink.h"
#include "records/HandledMessages.h"
#include "records/IcJournal.h"
#include "records/Phonebook.h"
#include "records/RxJournal.h"
#include "records/SMSCache.h"
#include "records/Settings.h"
#include "records/StatusText.h"
#include "records/TxJournal.h"
#include "telvrax/IncomingSms.h"
#include "telvrax/PhoneAddress.h"
#include "telvrax/StatusReportInfo.h"

namespace {
constexpr int IdIncomingCall = 7110;
constexpr int IdReceived = 7111;
constexpr int IdDelivery = 7112;
constexpr int IdCommandFailed = 7122;
constexpr int IdHandledAlready = 7132;
constexpr int IdWriteError = 7243;
} // namespace

IncomingTraffic::IncomingTraffic(const Settings &settings, SMSCache &cache, TxJournal &txFile,
                                 RxJournal &rxFile, IcJournal &icFile, const Phonebook &phonebook,
                                 Counter &receivedRefCounter, ReportSink &report, AlertSounds &sounds,
                                 Log &log, RemoteCommandHandler remoteCommands, QObject *parent)
    : QObject(parent), m_settings(settings), m_cache(cache), m_txFile(txFile), m_rxFile(rxFile),
      m_icFile(icFile), m_phonebook(phonebook), m_receivedRefCounter(receivedRefCounter), m_report(report),
      m_sounds(sounds), m_log(log), m_remoteCommands(std::move(remoteCommands))
{}

// A null store switches the check off. The store is not deleted here, so it must stay alive as
// long as it is set. The identity function is called again for each lookup and write, so its
// answer may change during a run.
void IncomingTraffic::setHandledMessages(HandledMessages *store, std::function<QString()> simIdentity)
{
    m_handled = store;
    m_simIdentity = std::move(simIdentity);
}

QString IncomingTraffic::simIdentity() const
{
    // Calling an empty std::function would throw, so a missing one counts as an unknown identity.
    return m_simIdentity ? m_simIdentity() : QString();
}

bool IncomingTraffic::alreadyHandled(const IncomingSms &message) const
{
    return m_handled && m_handled->Contains(simIdentity(), message.StoredParts);
}

void IncomingTraffic::Modem_StatusReport(const StatusReportInfo &report)
{
    // The status has to be set on the record before ReportDelivery runs, which reads it from
    // there. Both branches leave a usable record for the common steps below.
    SMSStructPtr record = m_cache.Item(report.Reference, report.Recipient.Number);
    if (record) {
        record->SetStatus(report.DeliveryStatus);
        record->SetLastUpdate(report.DischargeTime);
    } else {
        record = SMSStruct::GetInstanceFromSR(report);
    }
    if (m_txFile.IsOpen())
        writeJournal([&] { m_txFile.WriteRecord(*record); });
    ReportDelivery(*record);
    m_sounds.PlaySmsAlert();
}

void IncomingTraffic::Modem_MessageReceived(const IncomingSms &message)
{
    // The modem announced again what it keeps on the SIM (after a restart,
    // or for an index it announced before): journalled, reported and obeyed
    // already.
    if (alreadyHandled(message)) {
        m_log.PrintLog(QStringLiteral("Stored message from <%1> handled already: not handed over again")
                           .arg(message.Originator.Number));
        return;
    }
    SMSStructPtr record = SMSStruct::GetInstanceFromMT(message);
    // Done before the record is cached, journalled or passed on, so all of them get the header of
    // the joined text.
    record->SetUDH(WithoutConcatenationElements(record->UDH()));
    // The counter's upper bound of 32000 fits the 16-bit reference, whose largest value is 32767.
    record->SetMsgRef(static_cast<qint16>(m_receivedRefCounter.Inc()));
    record->SetName(m_phonebook.LookupName(record->Originator()));
    if (m_cache.Exists(record->MsgRef())) {
        // The counter stops at its upper bound without wrapping, so a very
        // long run can hand out a reference that is still cached. The message
        // is then kept out of the cache and its line refers to no record,
        // rather than being lost or shadowing the older one.
        m_log.PrintWarning(
            QStringLiteral("Received message not cached: reference %1 is still in use").arg(record->MsgRef()),
            QStringLiteral("Modem_MessageReceived"));
        // Set before the journal and the report line are written, so neither points to the older
        // record that holds the number.
        record->SetMsgRef(SMSStruct::NoReference);
    } else {
        m_cache.Add(record, false);
    }
    if (m_rxFile.IsOpen())
        writeJournal([&] { m_rxFile.WriteRecord(*record); });
    // Remembered before its command runs: a command is carried out at most
    // once, even when the program ends in the middle of it.
    if (m_handled && !message.StoredParts.isEmpty())
        writeJournal([&] { m_handled->Add(simIdentity(), message.StoredParts); });
    ReportReceived(*record);
    m_sounds.PlaySmsAlert();
    // Emitted before the remote command runs, so a command that fails does not hold back the
    // notice.
    emit messageShown(record);
    if (m_remoteCommands) {
        try {
            m_remoteCommands(record);
        } catch (const KestalError &error) {
            // An error must not leave the event handler (Qt cannot carry it).
            m_log.PrintErr(error.record());
            m_report.ReportError(GetResString(IdCommandFailed), error.record(), false, true);
        }
    }
}

void IncomingTraffic::Modem_Ring(const PhoneAddress &caller)
{
    if (m_settings.IcMode == JournalMode::Ignore)
        return;
    // This name serves the journal and the signal; the report line gets its own description of the
    // caller from the phonebook.
    const QString name = m_phonebook.LookupName(caller.Number);
    if (m_icFile.IsOpen())
        writeJournal([&] { m_icFile.WriteRecord(name, caller); });
    ReportIncomingCall(caller);
    m_sounds.PlayRingAlert();
    emit callShown(name, caller.Number);
}

void IncomingTraffic::StoredMessagesListed(const QList<IncomingSms> &messages)
{
    if (!m_handled)
        return;
    QList<QByteArrayList> listed;
    for (const IncomingSms &message : messages)
        listed << message.StoredParts;
    // KeepOnly needs the parts of the complete list in one call. With a partial list, messages
    // still on the SIM would be forgotten and handed over again at the next read.
    writeJournal([&] { m_handled->KeepOnly(simIdentity(), listed); });
}

void IncomingTraffic::StoredMessageRead(const IncomingSms &message)
{
    // A new message takes the same path as one the modem announces, which also enters it in the
    // store.
    if (!alreadyHandled(message)) {
        Modem_MessageReceived(message);
        return;
    }
    // Built for the report line alone: no reference is drawn from the counter, nothing is cached
    // or journalled, and no sound or command follows.
    const SMSStructPtr record = SMSStruct::GetInstanceFromMT(message);
    m_report.ReportAppend(GetResString(IdHandledAlready, m_phonebook.DescribeRecipient(record->Originator()),
                                       record->UserDataString(QStringLiteral(" "))),
                          -1, false);
}

void IncomingTraffic::ReportDelivery(const SMSStruct &record)
{
    // The reference is passed twice, once for the text and once to tie the line to its record. The
    // recipient is the destination here, while a received message shows its originator.
    m_report.ReportAppend(
        GetResString(IdDelivery, record.MsgRef(), m_phonebook.DescribeRecipient(record.Destination()),
                     StatusText(record.Status()), record.UserDataString(QStringLiteral(" "))),
        record.MsgRef(), false);
}

void IncomingTraffic::ReportReceived(const SMSStruct &record)
{
    m_report.ReportAppend(GetResString(IdReceived, m_phonebook.DescribeRecipient(record.Originator()),
                                       record.UserDataString(QStringLiteral(" "))),
                          record.MsgRef(), false);
}

void IncomingTraffic::ReportIncomingCall(const PhoneAddress &caller)
{
    m_report.ReportAppend(GetResString(IdIncomingCall, m_phonebook.DescribeRecipient(caller.Number)), -1,
                          false);
}

// Each character holds one octet, and each element is an identifier, a length and that many octets
// of data. In 00 03 2A 02 01 05 04 0B 84 23 F0 the first element takes 2 + 3 = 5 characters and is
// dropped; the second starts at index 5, takes 6 and is kept.
QString IncomingTraffic::WithoutConcatenationElements(const QString &udh)
{
    QString kept;
    qsizetype i = 0;
    while (i < udh.size()) {
        // An identifier at the very end has no length octet. The input is returned whole, and what
        // was gathered in kept is discarded.
        if (i + 1 >= udh.size())
            return udh;
        const ushort iei = udh.at(i).unicode();
        const qsizetype length = udh.at(i + 1).unicode();
        // With 4 characters and a length of 3 at index 0, 0 + 2 + 3 = 5 exceeds 4, so the data is
        // cut short.
        if (i + 2 + length > udh.size())
            return udh;
        // 00 carries an 8-bit reference and 08 a 16-bit one, each with the total and the number of
        // the part.
        if (iei != 0x00 && iei != 0x08)
            kept += udh.mid(i, 2 + length);
        // An element of length 0 still moves on by 2, so the loop always ends.
        i += 2 + length;
    }
    return kept;
}

void IncomingTraffic::writeJournal(const std::function<void()> &write)
{
    // Only KestalError is held back; any other exception passes to the caller.
    try {
        write();
    } catch (const KestalError &error) {
        m_log.PrintErr(error.record());
        m_report.ReportError(GetResString(IdWriteError), error.record(), false, true);
    }
}
