#include "ListSender.h"

#include "ListSendPage.h"

#include "records/AppContext.h"
#include "records/MessageList.h"
#include "records/PhonebookEntry.h"
#include "records/SessionServices.h"
#include "telvrax/ErrorClassifier.h"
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
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

namespace {

// A line without a text while no default text was given.
constexpr qint32 MissingTextError = 49901;
constexpr int CommandLineMaximumPass = 2;
constexpr int InteractiveMaximumPass = 9999;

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
                       ReportSink &report, SessionServices &session, ErrClone &lastError, QObject *parent)
    : QObject(parent), m_context(context), m_page(page), m_modemExclusive(modemExclusive), m_report(report),
      m_session(session), m_lastError(lastError)
{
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
    return GetResString(7313, m_ok + m_failed, m_total);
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
    request.filter = QStringLiteral("Comma Separated Values (*.csv);;Tab Separated Values (*.tsv)");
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
    QList<SMSStructPtr> list;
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
        list = LoadMessageList(file, settings.CsvSeparator, defaultText);
        m_total = static_cast<int>(list.size());
        m_ok = 0;
        m_failed = 0;
        m_pass = 0;
        const QString text = m_total > 0 ? GetResString(7303, m_total) : GetResString(7302);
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

    // Each record's number as loaded: the send core puts the prefix in front
    // of the record's own, and a retry must not put it there twice.
    QList<QString> destinations;
    destinations.reserve(list.size());
    for (const SMSStructPtr &record : std::as_const(list))
        destinations << record->Destination();

    m_running = true;
    try {
        // The list's names for the numbers in the report.
        m_session.LoadPhonebookSource(PhonebookEntry::MessageList, true);
        pointer.SetPointer(MousePointer::ArrowHourglass);
        m_page.SetStopMode(true);
        runPasses(list, destinations, maximumPass);
    } catch (const KestalError &error) {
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

void ListSender::runPasses(QList<SMSStructPtr> &list, const QList<QString> &destinations, int maximumPass)
{
    const bool unattended = commandLineMode();
    for (m_pass = 0;; ++m_pass) {
        m_report.ReportAppend(m_pass == 0 ? GetResString(7305, m_total) : GetResString(7312, m_total), -1,
                              false);
        emit passStarted(m_pass, m_total);
        for (qsizetype i = 0; i < list.size(); ++i) {
            const SMSStructPtr &record = list.at(i);
            if (m_pass > 0) {
                if (record->ModemResult() == 0)
                    continue; // sent in an earlier pass
                record->SetDestination(destinations.at(i));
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
                return;
            }
            if (errorNumber == 0) {
                ++m_ok;
            } else {
                ++m_failed;
                if (!ErrorClassifier::IsMessageError(errorNumber))
                    handleModemFailure();
            }
            emit messageDone(m_ok, m_failed, m_total);
            DoEvents();
            // Clicks are handled during the pause too, not only at DoEvents:
            // the send state makes the send button ask to stop, and the modem
            // lock, held for the whole batch, refuses every other send.
            if (m_pauseMs > 0)
                Sleep(m_pauseMs, true);
            if (m_interrupt) {
                m_report.ReportAppend(GetResString(7308, m_ok, m_failed), -1, false);
                m_outcome = Outcome::Interrupted;
                return;
            }
        }

        const QString text = m_failed > 0 ? GetResString(7309, m_ok, m_failed) : GetResString(7310, m_ok);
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
