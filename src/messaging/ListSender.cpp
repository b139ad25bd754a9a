#include "ListSender.h"

#include "ListSendPage.h"
#include "SmsSender.h"

#include "records/AppContext.h"
#include "records/MessageList.h"
#include "records/PhonebookEntry.h"
#include "records/SessionServices.h"
#include "telvrax/ErrorClassifier.h"
#include "telvrax/Modem.h"
#include "telvrax/TelvraxErrors.h"
#include "windows/KestalGUI.h"

#include "foundation/Dialogs.h"
#include "foundation/ErrClone.h"
#include "foundation/KestalError.h"
#include "foundation/KestalResource.h"
#include "foundation/KestalUtil.h"
#include "foundation/LockedResource.h"
#include "foundation/Locker.h"
#include "foundation/Log.h"
#include "foundation/MPointer.h"
#include "foundation/ReportSink.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace {

// A line without a text while no default text was given.
constexpr qint32 MissingTextError = 49901;
constexpr int CommandLineMaximumPass = 2;
constexpr int InteractiveMaximumPass = 9999;
// How long a closing program waits for the outcomes of messages on their way
// (as long as the gateway's own close waits for its answers).
constexpr int SettleMs = 2000;

// A log on a full disk must not turn a reported failure into an escaping one.
void logQuietly(Log &log, const ErrorRecord &error)
{
    try {
        log.PrintErr(error);
    } catch (const KestalError &) {
    }
}

} // namespace

ListSender::ListSender(AppContext &context, ListSendPage &page, LockedResource &modemExclusive,
                       ReportSink &report, SessionServices &session, ErrClone &lastError, Modem &modem,
                       SmsSender &sender, QObject *parent)
    : QObject(parent), m_context(context), m_page(page), m_modemExclusive(modemExclusive), m_report(report),
      m_session(session), m_lastError(lastError), m_modem(modem), m_sender(sender)
{
    connect(&m_modem, &Modem::SubmitDone, this, &ListSender::onSubmitDone);
    connect(m_page.cmdSendList, &QPushButton::clicked, this, &ListSender::cmdSendList_Click);
    connect(m_page.cmdSelListFilename, &QToolButton::clicked, this, &ListSender::cmdSelListFilename_Click);
    connect(m_page.cmbDestList, &QComboBox::editTextChanged, this, &ListSender::cmbDestList_Change);
    connect(m_page.cmbDestList, &QComboBox::activated, this, &ListSender::cmbDestList_Change);
    connect(m_page.cmbDestList->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        // Only when the focus really leaves the box, as a validate event does.
        if (!m_page.cmbDestList->hasFocus())
            cmbDestList_Validate();
    });
}

bool ListSender::commandLineMode() const
{
    return m_session.GetSendState() == SendState::CommandLineBatch;
}

QString ListSender::countsText() const
{
    return GetResString(m_ok + m_failed == 1 ? 7825 : 7313, m_ok + m_failed, m_total);
}

void ListSender::cmdSendList_Click()
{
    // While a batch runs the button is its stop button. Asked before the file
    // check, so that a list box emptied meanwhile cannot keep it from stopping;
    // a single send running (state 1) is not a batch and has nothing to stop.
    if (m_running) {
        // The platform's box, not ShowMsgBox: a person clicked, so a person answers.
        Dialogs *dialogs = m_context.dialogs();
        const int answer = dialogs
                               ? dialogs->messageBox(countsText() + QLatin1Char('\n') + GetResString(7271),
                                                     Dialogs::YesNo + Dialogs::Question, ProgramName())
                               : Dialogs::No;
        if (answer == Dialogs::Yes)
            m_interrupt = true;
        FocusControl(m_page.txtBody);
        return;
    }
    if (!ValidateListSend())
        return;
    {
        Locker locker;
        if (!locker.TryTake(m_modemExclusive, m_page.cmdSendList))
            return;
        m_session.SetSendState(SendState::ListSend);
        BatchSend(m_context.settings().ListFilename);
        m_session.SetSendState(SendState::Idle);
    }
    FocusControl(m_page.txtBody);
}

bool ListSender::ValidateListSend()
{
    if (!m_page.cmbDestList->currentText().isEmpty())
        return true;
    m_report.ShowMsgBox(GetResString(7223), Dialogs::Exclamation);
    FocusControl(m_page.cmbDestList);
    return false;
}

void ListSender::cmbDestList_Change()
{
    m_context.settings().ListFilename = m_page.cmbDestList->currentText();
}

bool ListSender::cmbDestList_Validate()
{
    // Unattended, nobody could answer the box: the load reports a bad file.
    if (!m_context.CommandLineFile().isEmpty() || !m_context.dialogs())
        return true;
    return CheckFileField(*m_context.dialogs(), m_page.cmbDestList, false);
}

void ListSender::cmdSelListFilename_Click()
{
    Locker locker;
    if (!locker.TryTake(m_modemExclusive, m_page.cmdSelListFilename))
        return;
    Settings &settings = m_context.settings();
    QString initial = m_page.cmbDestList->currentText();
    if (initial.contains(QLatin1Char('*')))
        initial = settings.ListFilename;
    if (initial.contains(QLatin1Char('*')))
        initial = QStringLiteral("*.csv");
    Dialogs::FileRequest request;
    request.title = GetResString(7211);
    request.folder = settings.ListPath;
    request.fileName = initial;
    request.filter = GetResString(7806) + QStringLiteral(";;") + GetResString(7807);
    const QString chosen = m_context.dialogs()->fileDialog(request);
    if (chosen.isEmpty())
        return;
    const QString path = NormalizePath(chosen);
    settings.ListFilename = path;
    m_page.cmbDestList->setEditText(path);
}

bool ListSender::BatchSend(const QString &file)
{
    Settings &settings = m_context.settings();
    const bool unattended = commandLineMode();
    MPointer pointer;
    MessageList list;
    const int maximumPass = unattended ? CommandLineMaximumPass : InteractiveMaximumPass;

    // Loading: every failure stops the batch before anything is sent.
    try {
        const QString defaultText = unattended ? QString() : m_page.txtBody->toPlainText();
        // The box's change handling stores its text; an unattended run clears
        // the box for itself but leaves the user's stored text alone.
        const QString storedText = settings.MessageTextMulti;
        m_page.txtBody->setPlainText(defaultText);
        if (unattended)
            settings.MessageTextMulti = storedText;
        m_page.RememberListFile(file);

        m_report.ReportAppend(GetResString(7301, file), -1, false);
        // A long list lets the window handle its events while it loads.
        list = MessageList::Load(file, settings.CsvSeparator, defaultText, nullptr, [] { DoEvents(); });
        m_total = static_cast<int>(list.size());
        m_ok = 0;
        m_failed = 0;
        m_pass = 0;
        const QString text =
            m_total > 0 ? GetResString(m_total == 1 ? 7821 : 7303, m_total) : GetResString(7302);
        m_report.ReportAppend(text, -1, false);
        if (!unattended) {
            if (m_total == 0) {
                m_report.ShowMsgBox(text, Dialogs::Exclamation);
                m_outcome = Outcome::Empty;
                return true;
            }
            if (m_report.ShowMsgBox(text + QLatin1Char('\n') + GetResString(7304),
                                    Dialogs::OkCancel + Dialogs::Question) != Dialogs::Ok) {
                m_report.ReportAppend(GetResString(7306), -1, false);
                m_outcome = Outcome::Cancelled;
                return false;
            }
        }
    } catch (const KestalError &error) {
        logQuietly(m_context.log(), error.record());
        ErrorRecord record = error.record();
        if (record.number == MissingTextError) {
            FocusControl(m_page.txtBody);
            record.description = GetResString(7222);
            m_report.ReportError(GetResString(7248), record, true, false);
        } else {
            m_report.ReportError(GetResString(7241), record, true, false);
        }
        m_outcome = Outcome::NotLoaded;
        return false;
    }

    m_running = true;
    m_closing = false;
    try {
        // The list's names for the numbers in the report.
        m_session.LoadPhonebookSource(PhonebookEntry::MessageList, true);
        pointer.SetPointer(MousePointer::ArrowHourglass);
        m_page.SetStopMode(true);
        runPasses(list, maximumPass);
    } catch (const KestalError &error) {
        // Messages on their way are recorded before the restart closes the
        // journals; the batch counts nothing more.
        while (!m_onTheirWay.isEmpty())
            waitForOutcomes();
        m_finished.clear();
        m_session.SetSendState(SendState::Idle);
        m_interrupt = false;
        m_running = false;
        m_page.SetStopMode(false);
        logQuietly(m_context.log(), error.record());
        m_report.ReportError(GetResString(7314), error.record(), true, false);
        m_session.RestartModem(true);
        m_outcome = Outcome::Aborted;
        emit batchEnded();
        return true;
    }
    finish();
    return true;
}

void ListSender::runPasses(MessageList &list, int maximumPass)
{
    const bool unattended = commandLineMode();
    for (m_pass = 0;; ++m_pass) {
        m_report.ReportAppend(m_pass == 0 ? GetResString(m_total == 1 ? 7822 : 7305, m_total)
                                          : GetResString(m_total == 1 ? 7824 : 7312, m_total),
                              -1, false);
        emit passStarted(m_pass, m_total);
        const int window = m_modem.SubmitWindow();
        if (!(window > 1 ? sendWindowed(list, window) : sendOneByOne(list)))
            return;

        const QString text =
            m_failed > 0 ? GetResString(7309, m_ok, m_failed) : GetResString(m_ok == 1 ? 7823 : 7310, m_ok);
        m_report.ReportAppend(text, -1, false);
        if (m_failed == 0 || m_pass >= maximumPass) {
            if (!unattended)
                m_report.ShowMsgBox(text, Dialogs::Information);
            m_outcome =
                m_failed > 0 ? Outcome::SomeFailed : (list.isEmpty() ? Outcome::Empty : Outcome::AllSent);
            return;
        }
        if (!unattended && m_report.ShowMsgBox(text + QLatin1Char('\n') + GetResString(7311),
                                               Dialogs::YesNo + Dialogs::Question) != Dialogs::Yes) {
            m_outcome = Outcome::SomeFailed;
            return;
        }
        m_total = m_failed;
        m_ok = 0;
        m_failed = 0;
    }
}

bool ListSender::sendOneByOne(MessageList &list)
{
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list.isReleased(i))
            continue; // sent in an earlier pass
        const SMSStructPtr record = list.at(i);
        if (m_pass > 0) {
            if (record->ModemResult() == 0)
                continue; // sent in an earlier pass
            // The number as loaded: the send core put the prefix in front
            // of the record's own, and must not put it there twice.
            record->SetDestination(list.destination(i));
        }
        qint32 errorNumber = 0;
        try {
            errorNumber = m_session.SendSms(record, false, false);
        } catch (const KestalError &error) {
            // Sent or not, the message is not on record (typically its
            // journal line: a full disk). Sending on would send messages
            // nobody could tell were sent, and a run of the list again
            // would send them twice; a modem restart cures nothing here.
            ++(record->ModemResult() == 0 ? m_ok : m_failed);
            emit messageDone(m_ok, m_failed, m_total);
            stopUnrecorded(error.record());
            return false;
        }
        if (errorNumber == 0) {
            ++m_ok;
            list.release(i); // the cache and the report keep what they need of it
        } else {
            ++m_failed;
            if (!ErrorClassifier::IsMessageError(errorNumber))
                handleModemFailure();
        }
        emit messageDone(m_ok, m_failed, m_total);
        DoEvents();
        // Clicks are handled during the pause too, not only at DoEvents: the
        // send state makes the send button ask to stop, and the modem lock,
        // held for the whole batch, refuses every other send.
        if (m_pauseMs > 0)
            Sleep(m_pauseMs, true);
        if (m_interrupt) {
            m_report.ReportAppend(GetResString(7308, m_ok, m_failed), -1, false);
            m_outcome = Outcome::Interrupted;
            return false;
        }
    }
    return true;
}

bool ListSender::sendWindowed(MessageList &list, int window)
{
    qsizetype next = 0;
    // The next record this pass sends, null when none is left.
    const auto nextRecord = [&]() -> SMSStructPtr {
        while (next < list.size()) {
            const qsizetype i = next++;
            const SMSStructPtr record = list.at(i);
            if (m_pass > 0) {
                if (record->ModemResult() == 0)
                    continue; // sent in an earlier pass
                // The number as loaded, as in a pass one by one.
                record->SetDestination(list.destination(i));
            }
            return record;
        }
        return {};
    };
    std::optional<ErrorRecord> unrecorded;
    for (;;) {
        while (!m_finished.isEmpty()) {
            const Finished done = m_finished.takeFirst();
            count(done, unrecorded);
            // A message not on record stops the list, which no restart
            // cures; a closing program restarts nothing.
            if (unrecorded || m_closing || done.errorNumber == 0 ||
                ErrorClassifier::IsMessageError(done.errorNumber))
                continue;
            // A modem failure: the messages on their way end first (a
            // restart would close the journals under their outcomes), and
            // those that failed with it ask nothing more.
            while (!m_onTheirWay.isEmpty())
                waitForOutcomes();
            while (!m_finished.isEmpty())
                count(m_finished.takeFirst(), unrecorded);
            if (!unrecorded && !m_closing) {
                m_lastError.Clone(done.lastError); // the question names this failure
                handleModemFailure();
            }
        }
        if (!unrecorded && !m_interrupt && !m_closing) {
            while (m_onTheirWay.size() < window && m_finished.isEmpty()) {
                const SMSStructPtr record = nextRecord();
                if (!record)
                    break;
                handOver(record);
            }
            if (!m_finished.isEmpty())
                continue; // refused at once: counted before anything more goes
        }
        // Nothing on its way: every message of the pass is done, or it stops.
        if (m_onTheirWay.isEmpty())
            break;
        waitForOutcomes();
    }
    if (unrecorded) {
        stopUnrecorded(*unrecorded);
        return false;
    }
    if (m_interrupt || m_closing) {
        m_report.ReportAppend(GetResString(7308, m_ok, m_failed), -1, false);
        m_outcome = Outcome::Interrupted;
        return false;
    }
    return true;
}

void ListSender::handOver(const SMSStructPtr &record)
{
    std::optional<ErrorRecord> failure;
    try {
        const quint64 ticket = m_modem.Submit(m_sender.BeginSend(record));
        m_onTheirWay.insert(ticket, record);
        return;
    } catch (const KestalError &error) {
        failure = error.record();
    }
    complete(record, -1, failure);
}

void ListSender::onSubmitDone(const SubmitOutcome &outcome)
{
    const SMSStructPtr record = m_onTheirWay.take(outcome.Ticket);
    if (!record)
        return; // not one of this batch's, or recorded as not sent already
    // Recorded now, not when the pass gets to count it: its delivery report
    // may be the next event, and it must find the record in the cache.
    complete(record, outcome.Reference, outcome.isSent() ? std::nullopt : std::optional(outcome.Error));
}

void ListSender::complete(const SMSStructPtr &record, qint16 reference,
                          const std::optional<ErrorRecord> &error)
{
    Finished done;
    try {
        done.errorNumber = m_sender.CompleteSend(record, reference, error, false, false);
    } catch (const KestalError &failure) {
        done.errorNumber = record->ModemResult();
        done.unrecorded = failure.record();
    }
    done.lastError = m_lastError;
    m_finished.append(done);
}

void ListSender::count(const Finished &done, std::optional<ErrorRecord> &unrecorded)
{
    ++(done.errorNumber == 0 ? m_ok : m_failed);
    // The first message not on record stops the list; the reason named is its.
    if (done.unrecorded && !unrecorded)
        unrecorded = done.unrecorded;
    emit messageDone(m_ok, m_failed, m_total);
}

void ListSender::waitForOutcomes()
{
    // Also the stop button's click and every other event, as the pause
    // after a message lets them run on a modem.
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void ListSender::settleOutstanding()
{
    if (m_onTheirWay.isEmpty())
        return;
    m_closing = true; // nothing more is handed over, nothing restarted
    const QDeadlineTimer deadline(SettleMs);
    QTimer wake;
    wake.setSingleShot(true);
    while (!m_onTheirWay.isEmpty() && !deadline.hasExpired()) {
        wake.start(int(std::max<qint64>(1, deadline.remainingTime())));
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::ExcludeUserInputEvents);
    }
    // The modem closes next, and its later outcomes reach nobody: what had
    // none yet is recorded as not sent, in the order it was handed over.
    QList<quint64> tickets = m_onTheirWay.keys();
    std::sort(tickets.begin(), tickets.end());
    for (const quint64 ticket : std::as_const(tickets))
        complete(m_onTheirWay.take(ticket), -1,
                 TelvraxErrors::makeError(TelvraxErrors::GatewayNoAnswer,
                                          QStringLiteral("no answer before the program closed"))
                     .record());
}

void ListSender::stopUnrecorded(const ErrorRecord &error)
{
    logQuietly(m_context.log(), error);
    // Unattended, the box would only repeat the line in the report.
    m_report.ReportError(GetResString(7315, m_ok, m_failed, m_total - m_ok - m_failed), error, true,
                         commandLineMode());
    m_outcome = Outcome::Unrecorded;
}

void ListSender::handleModemFailure()
{
    if (commandLineMode()) {
        m_interrupt = false;
        m_session.RestartModem(true);
        // A modem that did not come back would fail every further message,
        // each after another restart with its waits: nobody is there to wait.
        if (m_session.GetModemState() != ModemState::Ready)
            m_interrupt = true;
        return;
    }
    const QString prompt = m_lastError.Description() + QStringLiteral("\n\n") + countsText() +
                           QLatin1Char('\n') + GetResString(7271);
    if (m_report.ShowMsgBox(prompt, Dialogs::YesNo + Dialogs::Exclamation, GetResString(7307)) ==
        Dialogs::Yes) {
        m_interrupt = true;
        m_session.RestartModem(true);
    }
}

void ListSender::finish()
{
    m_session.SetSendState(SendState::Idle);
    m_interrupt = false;
    m_running = false;
    m_page.SetStopMode(false);
    emit batchEnded();
}
