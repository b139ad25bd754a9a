/*
 * Opens, closes and restarts the modem and keeps the status label, the connect button, the report
 * and the three journals in step with it. A start goes through Connect, which opens the modem,
 * leaves the verdict on a failure to handleConnectError and then opens the journals. Later changes
 * come in through the modem's signals. Both paths share m_lastState, the state last shown, so that
 * a state line is not written twice. Connect, Disconnect and RestartModem take no lock themselves;
 * the click, the first start and the device's return try for m_modemExclusive before calling them.
 */
#include "ModemConnection.h"

#include "ModemSettingsPage.h"

#include "records/AppContext.h"
#include "records/SessionServices.h"
#include "telvrax/Modem.h"
#include "telvrax/TelvraxErrors.h"
#include "windows/AppImages.h"
#include "windows/KestalGUI.h"

#include "foundation/CustomErr_static.h"
#include "foundation/Dialogs.h"
#include "foundation/ErrClone.h"
#include "foundation/KestalError.h"
#include "foundation/KestalResource.h"
#include "foundation/KestalUtil.h"
#include "foundation/LockedResource.h"
#include "foundation/Locker.h"
#include "foundation/MPointer.h"
#include "foundation/ReportSink.h"

#include <QComboBox>
#include <QLabel>
#include <QTimer>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The custom offset of a number, or -1 when it is not a component error.
qint32 customOffset(qint32 number)
{
    // The -1 lets callers compare the result with the TelvraxErrors offsets directly;
    // Modem_ModemError also reads n >= 0 as "this is a component error".
    return IsCustomError(number) ? CustomErrorOffset(number) : -1;
}

// The range test depends on the numeric order of the TelvraxErrors constants: a code added between
// PortNotFound and UnexpectedAnswer counts as a communication error and so becomes retryable too.
bool isCommunicationError(qint32 n)
{
    // A gateway out of reach or not answering is what a silent modem is to
    // the user: the same message, and an unattended start tries again.
    return n == TelvraxErrors::NoAnswer ||
           (n >= TelvraxErrors::PortNotFound && n <= TelvraxErrors::UnexpectedAnswer) ||
           n == TelvraxErrors::GatewayUnreachable || n == TelvraxErrors::GatewayNoAnswer;
}

QString boolWord(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

// An unlisted mode gives an empty word, so the log line then shows "Notify=" with nothing after
// it.
QString notifyWord(qint32 mode)
{
    switch (mode) {
    case 0:
        return QStringLiteral("None");
    case 1:
        return QStringLiteral("SR");
    case 2:
        return QStringLiteral("SR+MO");
    default:
        return QString();
    }
}

QString journalModeWord(JournalMode mode)
{
    switch (mode) {
    case JournalMode::Ignore:
        return QStringLiteral("Ignore");
    case JournalMode::Display:
        return QStringLiteral("Display");
    case JournalMode::PeriodicFile:
        return QStringLiteral("Periodic file");
    case JournalMode::FixedFile:
        return QStringLiteral("Fixed file");
    }
    return QString(); // a stored number outside the list
}

} // namespace

QString PlainCaption(const QString &text)
{
    // Works on a copy because remove() changes the string in place. "&Received..." becomes
    // "Received", fit to be quoted inside a message.
    return QString(text).remove(QLatin1Char('&')).remove(QStringLiteral("..."));
}

ModemConnection::ModemConnection(AppContext &context, Modem &modem, LockedResource &modemExclusive,
                                 ErrClone &lastError, ModemSettingsPage &page, ReportSink &report,
                                 SessionServices &session, QObject *parent)
    : QObject(parent), m_context(context), m_modem(modem), m_modemExclusive(modemExclusive),
      m_lastError(lastError), m_page(page), m_report(report), m_session(session)
{
    connect(&m_modem, &Modem::NewStatus, this, &ModemConnection::Modem_NewStatus);
    connect(&m_modem, &Modem::ModemError, this, &ModemConnection::Modem_ModemError);
    connect(&m_modem, &Modem::DeviceReturned, this, &ModemConnection::Modem_DeviceReturned);
    connect(&m_modemExclusive, &LockedResource::Busy, this, &ModemConnection::ModemExclusive_Busy);
    connect(&m_modemExclusive, &LockedResource::Free, this, &ModemConnection::ModemExclusive_Free);
    connect(m_page.cmdConnect, &QPushButton::clicked, this, &ModemConnection::cmdConnect_Click);
    // The slots above act only on later events, so the button is set once from the state the modem
    // is in now.
    UpdateConnectButton(m_modem.State());
}

void ModemConnection::ConnectAtStart()
{
    Locker locker;
    // Nothing else holds the modem yet at the first activation.
    locker.TryTake(m_modemExclusive, m_page.cmdConnect);
    // Not quiet, so the first start logs the settings and lists the journal modes in the report.
    Connect(false);
}

// Shows the start before the modem itself has changed state. UpdateStatusText cannot do this, as
// it reads m_modem.State(). The early return keeps the line from being written twice for one
// start.
void ModemConnection::showStartingUp()
{
    if (m_lastState == ModemState::StartingUp)
        return;
    m_lastState = ModemState::StartingUp;
    const QString line = GetResString(7101, StateName(m_lastState));
    m_page.lblModemStatus->setText(line);
    m_report.ReportAppend(line, -1, false);
    // repaint() draws at once, whereas an update() would wait for the event loop, which does not
    // run while Open blocks.
    if (QWidget *window = m_page.window())
        window->repaint();
}

// Tries to open the modem, up to three times in all. Success and Outcome::Resume leave the loop
// and open the journals; Outcome::Retry goes round again; Outcome::Stop returns with the journals
// unopened. quiet leaves out the settings log and the service list only: a failed start is still
// reported with a message box.
void ModemConnection::Connect(bool quiet)
{
    MPointer busy;
    Settings &settings = m_context.settings();
    if (!quiet) {
        LogModemSettings();
        LogFileSettings();
    }

    int retries = 0;
    for (;;) {
        bool connected = false;
        try {
            // Inside the loop, so the list appears again in the report for each retry.
            if (!quiet)
                reportStartupServices();
            m_modem.SetLogEnabled(settings.ModemLog);
            m_modem.SetEventsEnabled(true);
            m_modem.SetDeleteAfterRead(settings.AutoDelete);
            // Watched always: the Reconnect setting is read when the device is
            // back, so its checkbox counts at once, either way.
            m_modem.SetWatchDevice(true);
            // The component's own "connecting" event comes only after Open
            // returns; a silent modem takes seconds to give up. The button and
            // the status show the start now.
            UpdateConnectButton(ModemState::StartingUp);
            showStartingUp();
            m_modem.Open(settings.ModemType, settings.CommPort, settings.SmscAddr, settings.NotifyMode(), 60,
                         0);
            settings.SaveLastRunOk(true);
            connected = true;

            // A failure from here on comes after the start (connected): the
            // handler lets only the SIM counters failing pass as harmless.
            if (m_modem.SimMessageCount() == m_modem.SimCapacity()) {
                const QString text = GetResString(7192);
                m_report.ReportAppend(GetResString(7201) + text, -1, false);
                m_report.ShowMsgBox(text, Dialogs::Information, QString());
            }
        } catch (const std::exception &error) {
            const Outcome outcome = handleConnectError(recordOf(error), connected, retries);
            if (outcome == Outcome::Stop)
                return;
            if (outcome == Outcome::Retry)
                continue;
        }
        break;
    }
    openJournals();
}

// Decides how Connect goes on after an exception. The record is passed by value: the log gets the
// original description, while the text reworded below goes to the report and, through
// ReportModemError, replaces the one in m_lastError.
ModemConnection::Outcome ModemConnection::handleConnectError(ErrorRecord error, bool connected, int &retries)
{
    Settings &settings = m_context.settings();
    settings.SaveLastRunOk(false);
    m_lastError.Clone(error);
    m_context.log().PrintErr(error);

    const qint32 n = customOffset(error.number);
    // PortInUse is tested before the communication range, so its own wording wins wherever its
    // number lies.
    if (n == TelvraxErrors::PortInUse)
        error.description = GetResString(7183, error.description);
    else if (isCommunicationError(n))
        error.description = GetResString(7182, error.description);
    else if (n == TelvraxErrors::PoorSignal)
        error.description = GetResString(7191, error.description);

    // Undoes the two marks of failure made above, the cleared LastRunOk and the stored error,
    // because the modem is open and usable. The same code before Open has returned is an ordinary
    // failure, hence the test of connected.
    if (connected && n == TelvraxErrors::SimCountersUnreadable) {
        m_lastError = ErrClone();
        settings.SaveLastRunOk(true);
        return Outcome::Resume;
    }

    if (!m_modem.Manufacturer().isEmpty())
        m_report.ReportAppend(GetResString(7104, m_modem.Manufacturer(), m_modem.Model(), m_modem.Revision()),
                              -1, false);
    ReportModemError(error, GetResString(7180), true, false, false);
    // Taking over the modem's own state also ends the StartingUp that showStartingUp had noted, so
    // the next try can write its line again.
    if (!connected) {
        // That report wrote the state the failed start left; the label follows it.
        m_lastState = m_modem.State();
        m_page.lblModemStatus->setText(GetResString(7101, StateName(m_lastState)));
    }

    const bool retryable =
        isCommunicationError(n) || n == TelvraxErrors::SimNotReady || n == TelvraxErrors::NotRegistered;
    // Only a run with a command line file tries again. With a modem that stays silent, retries
    // goes from 0 to 1 and from 1 to 2, and the third failure falls through to Stop. Errors
    // outside the retryable set stop at the first failure.
    if (!m_context.CommandLineFile().isEmpty() && retries < 2 && retryable) {
        ++retries;
        DoEvents();
        m_report.ReportAppend(GetResString(7181), -1, false);
        Sleep(m_retryWaitMs);
        // Cleared so that a retry that succeeds leaves no error behind from the failed one.
        m_lastError = ErrClone();
        return Outcome::Retry;
    }
    m_session.SelectPage(MainPage::Settings);
    return Outcome::Stop;
}

void ModemConnection::reportStartupServices()
{
    const Settings &settings = m_context.settings();
    const QString bullet = QStringLiteral("  - ");
    m_report.ReportAppend(GetResString(7140), -1, false);
    // The text number is a base plus the numeric value of the mode: a TxMode of value 2 takes
    // 7152, the same RxMode 7162 and IcMode 7172. The values of JournalMode and the resource
    // numbers must therefore be changed together.
    m_report.ReportAppend(bullet + GetResString(7150 + qint32(settings.TxMode), settings.TxFilename), -1,
                          false);
    m_report.ReportAppend(bullet + GetResString(7160 + qint32(settings.RxMode), settings.RxFilename), -1,
                          false);
    m_report.ReportAppend(bullet + GetResString(7170 + qint32(settings.IcMode), settings.IcFilename), -1,
                          false);
}

void ModemConnection::openJournals()
{
    const Settings &settings = m_context.settings();
    // The order has to match m_journalFields, since one index picks from both: index 1 is the
    // RxFile journal here and must be its label and box there.
    const std::array<std::pair<bool, Journal *>, 3> journals{{{settings.TxOnFile(), &m_context.TxFile()},
                                                              {settings.RxOnFile(), &m_context.RxFile()},
                                                              {settings.IcOnFile(), &m_context.IcFile()}}};
    for (size_t i = 0; i < journals.size(); ++i) {
        if (!journals[i].first)
            continue;
        const JournalField &field = m_journalFields.at(i);
        try {
            journals[i].second->OpenFile();
        } catch (const std::exception &error) {
            // The connection stays open; this journal and those after it stay closed.
            m_context.log().PrintErr(recordOf(error));
            // A journal field without a label gives an empty caption in the message.
            const QString caption = field.label ? PlainCaption(field.label->text()) : QString();
            m_report.ShowMsgBox(GetResString(7229, caption), Dialogs::Exclamation, QString());
            m_session.SelectPage(MainPage::Settings);
            FocusControl(field.box);
            return;
        }
    }
}

// Each step swallows its own exceptions, so a modem that fails to close still gets its journals
// closed, and one journal failing does not keep the others open.
void ModemConnection::Disconnect()
{
    MPointer busy;
    try {
        m_modem.Close();
    } catch (...) {
    }
    // All three are closed without asking the mode settings, which cmdConnect_Click may have saved
    // anew since the files were opened.
    for (Journal *journal :
         {static_cast<Journal *>(&m_context.TxFile()), static_cast<Journal *>(&m_context.RxFile()),
          static_cast<Journal *>(&m_context.IcFile())}) {
        try {
            journal->CloseFile();
        } catch (...) {
        }
    }
}

// Closes, pauses and starts again with the settings as they are now. A failed start is handled as
// in any other call of Connect, message box and retries included, even when quiet.
void ModemConnection::RestartModem(bool quiet)
{
    Disconnect();
    // The component's "closed" event may wait for an event loop, and the one
    // of the pause may be too short to run it: show the closed state now, so
    // that the start that follows writes its state line.
    if (m_modem.EventsEnabled())
        Modem_NewStatus(static_cast<int>(m_modem.State()));
    Sleep(m_restartPauseMs);
    Connect(quiet);
}

// Writes the error line, shows the box unless quiet, then writes the modem's present state. The
// box shows the description if describe is set, otherwise context; detailed adds its prefix only
// to the description. A component error is shown by its offset, others by their full number.
void ModemConnection::ReportModemError(const ErrorRecord &error, const QString &context, bool describe,
                                       bool detailed, bool quiet)
{
    m_lastError.Clone(error);
    const qint32 code = IsCustomError(error.number) ? CustomErrorOffset(error.number) : error.number;
    QString prefix;
    if (detailed)
        prefix = QStringLiteral("Error #") + QString::number(code) + QStringLiteral(" from ") + error.source +
                 QStringLiteral(": \n\n");
    m_report.ReportAppend(GetResString(7101, QStringLiteral("ERROR=") + QString::number(code) +
                                                 QStringLiteral(": ") + error.description),
                          -1, false);
    if (!quiet)
        m_report.ShowMsgBox(describe ? prefix + error.description : context, Dialogs::Exclamation, QString());
    // This line goes to the report only. The label and m_lastState stay as they were, and a caller
    // that needs them to follow must set them, as handleConnectError does.
    m_report.ReportAppend(GetResString(7101, StateName(m_modem.State())), -1, false);
}

QString ModemConnection::StateName(ModemState state)
{
    switch (state) {
    case ModemState::Disconnected:
        return QStringLiteral("Disconnected");
    case ModemState::StartingUp:
        return QStringLiteral("STARTUP...");
    case ModemState::Ready:
        return QStringLiteral("READY");
    }
    return QString();
}

// The numeric value of the state picks both the icon key and the text: state 1 gives "connecting"
// and text 7106. The order of ModemState, the keys and the texts from 7105 must agree. A value
// outside 0 to 2 leaves the button unchanged.
void ModemConnection::UpdateConnectButton(ModemState state)
{
    static const char *const keys[] = {"disconnected", "connecting", "connected"};
    const int index = static_cast<int>(state);
    if (index < 0 || index > 2)
        return;
    m_page.cmdConnect->setText(GetResString(7105 + index));
    m_page.cmdConnect->setIcon(AppImage(QString::fromLatin1(keys[index])));
}

// Reads the state once and returns that same value, so what the caller keeps in m_lastState is
// what was written, even if the modem changes in between. When ready, the report line also carries
// the revision, which the label leaves out.
ModemState ModemConnection::UpdateStatusText()
{
    const ModemState state = m_modem.State();
    QString label;
    QString report;
    if (state == ModemState::Ready) {
        const QString manufacturer = ProperCaseIfLower(m_modem.Manufacturer());
        label = GetResString(7102, StateName(state), manufacturer, m_modem.Model());
        report = GetResString(7103, StateName(state), manufacturer, m_modem.Model(), m_modem.Revision());
    } else {
        label = report = GetResString(7101, StateName(state));
    }
    m_page.lblModemStatus->setText(label);
    m_report.ReportAppend(report, -1, false);
    if (QWidget *window = m_page.window())
        window->repaint();
    return state;
}

void ModemConnection::Modem_NewStatus(int state)
{
    // The button follows the state carried by the event, unlike the status line below.
    UpdateConnectButton(static_cast<ModemState>(state));
    // The component holds its progress events until Open returns, so an event
    // may be stale (the "connecting" one arrives when the modem is already
    // ready, or already closed after a failed start, whose state line the
    // error report wrote): the status line follows the state the modem is in
    // now, written only when that differs from the one last shown.
    if (m_modem.State() != m_lastState)
        m_lastState = UpdateStatusText();
    m_session.RefreshControls();
}

// Chooses the report line for an error the modem raises by itself; no branch opens a message box.
// Only a lost connection is kept in m_lastError.
void ModemConnection::Modem_ModemError(const ModemErrorInfo &info)
{
    const ErrorRecord &error = info.Error;
    const qint32 n = customOffset(error.number);
    // An error from elsewhere has n at -1 and is reported under its full number.
    const qint32 code = n >= 0 ? n : error.number;
    if (n == TelvraxErrors::ConnectionLost) {
        m_lastError.Clone(error);
        // An unreadable message is named by its index when it has one: index 5 gives text 7186
        // with "5", while a negative index falls through to the general ERROR= line.
        m_report.ReportAppend(GetResString(7184, error.description), -1, false);
    } else if (n == TelvraxErrors::InvalidPdu && info.Index >= 0) {
        m_report.ReportAppend(GetResString(7186, QString::number(info.Index), error.description), -1, false);
    } else if (n == TelvraxErrors::MemoryFull) {
        m_report.ReportAppend(GetResString(7201) + error.description, -1, false);
    } else {
        m_report.ReportAppend(GetResString(7101, QStringLiteral("ERROR=") + QString::number(code) +
                                                     QStringLiteral(": ") + error.description),
                              -1, false);
    }
}

// Reconnects after the device is back. The retry timer below calls it again, so both conditions
// are tested afresh each time: if the user has connected or switched Reconnect off meanwhile, the
// retries end here.
void ModemConnection::Modem_DeviceReturned(const QString &device)
{
    if (!m_context.settings().Reconnect || m_modem.State() != ModemState::Disconnected)
        return;
    Locker locker;
    // The timer is tied to this object and is dropped if the object is destroyed first. The lambda
    // keeps its own copy of device, since the reference would not last until the timer fires.
    if (!locker.TryTake(m_modemExclusive, m_page.cmdConnect)) {
        // A send or a SIM reading is running (its own failure may restart
        // the modem first): try again once it is done.
        QTimer::singleShot(m_reconnectRetryMs, this, [this, device] { Modem_DeviceReturned(device); });
        return;
    }
    MPointer busy;
    m_report.ReportAppend(GetResString(7185, device), -1, false);
    RestartModem(true);
}

void ModemConnection::ModemExclusive_Busy(QObject *)
{
    // Taking and freeing the modem both lead to the same refresh; the object passed with the
    // signal is not used.
    m_session.RefreshControls();
}

void ModemConnection::ModemExclusive_Free()
{
    m_session.RefreshControls();
}

void ModemConnection::cmdConnect_Click()
{
    Locker locker;
    // While the modem is held elsewhere a click does nothing at all, not even save the settings.
    if (!locker.TryTake(m_modemExclusive, m_page.cmdConnect))
        return;
    MPointer busy;
    // Must come before Connect, which reads the stored settings and not the controls of the page.
    m_session.SaveSettings();
    // Any state other than Disconnected closes the modem, a start still under way included.
    if (m_modem.State() == ModemState::Disconnected)
        Connect(false);
    else
        Disconnect();
}

void ModemConnection::LogModemSettings()
{
    const Settings &settings = m_context.settings();
    const QComboBox *types = m_page.cmbModemType;
    // The number logged comes from the settings but this text from the combo box, so the two agree
    // only while the page shows what is stored. With nothing selected the brackets stay empty.
    const QString typeText = types->currentIndex() >= 0 ? types->currentText() : QString();
    m_context.log().PrintLog(QStringLiteral("Modem settings:") + QStringLiteral(" ModemType=") +
                             QString::number(settings.ModemType) + QLatin1Char('(') + typeText +
                             QLatin1Char(')') + QStringLiteral(", Port=") +
                             QString::number(settings.CommPort) + QStringLiteral(", Log=") +
                             boolWord(settings.ModemLog) + QStringLiteral(", Smsc=") + settings.SmscAddr +
                             QStringLiteral(", Notify=") + notifyWord(settings.NotifyMode()) +
                             QStringLiteral(", AskStatusReport=") + boolWord(settings.AskStatusReport));
}

void ModemConnection::LogFileSettings()
{
    const Settings &settings = m_context.settings();
    // The separator is put in quotes so that a space or a tab can be made out in the log.
    m_context.log().PrintLog(QStringLiteral("File settings:") + QStringLiteral(" CsvSeparator=\"") +
                             QString(settings.CsvSeparator) + QStringLiteral("\", TxMode=") +
                             journalModeWord(settings.TxMode) + QStringLiteral(", RxMode=") +
                             journalModeWord(settings.RxMode) + QStringLiteral(", IcMode=") +
                             journalModeWord(settings.IcMode));
}
