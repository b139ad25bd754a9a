/*
 * Fills the shared phonebook from its sources (SIM, phonebook file, recent numbers and others) and
 * keeps the recipient box of the single-send page in step with it. Both page handlers store the
 * choice in the settings first and then run the common load, which reads those settings to decide
 * whether there is anything to do. A load ends by rebuilding the box; a failed one is logged and
 * reported instead. Recent numbers also go back to their file, but a flag left by their last load
 * blocks this if that load failed.
 */
#include "PhonebookSources.h"

#include "SingleSendPage.h"

#include "records/AppContext.h"
#include "records/DataFileError.h"
#include "records/Journal.h"
#include "telvrax/Modem.h"

#include "foundation/CSVFile.h"
#include "foundation/Dialogs.h"
#include "foundation/KestalError.h"
#include "foundation/KestalResource.h"
#include "foundation/Locker.h"
#include "foundation/MPointer.h"
#include "foundation/PhoneNumberCheck.h"
#include "foundation/ReportSink.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QSignalBlocker>
#include <QToolButton>

namespace {

// What the phonebook loader accepts of a line: a phone number of at most 20
// digits and a name of at most 30 characters.
bool loadsBack(const PhonebookEntry &entry)
{
    using namespace DataFileError;
    // Both limits are inclusive: a name of exactly MaxNameLength still passes, one character more
    // does not.
    return IsPhoneNumber(entry.Number) && NumberDigits(entry.Number) <= MaxNumberDigits &&
           entry.Name.size() <= MaxNameLength;
}

} // namespace

PhonebookSources::PhonebookSources(AppContext &context, Modem &modem, LockedResource &modemExclusive,
                                   ReportSink &report, SingleSendPage &page, QObject *parent)
    : QObject(parent), m_context(context), m_modem(modem), m_modemExclusive(modemExclusive), m_report(report),
      m_page(page)
{
    connect(m_page.cmdSelPhonebookFilename, &QToolButton::clicked, this,
            &PhonebookSources::cmdSelPhonebookFilename_Click);
    // Qt emits clicked for a user's click but not for setChecked, so unticking the box from code
    // starts no SIM load.
    connect(m_page.chkLoadPhonebookFromSim, &QCheckBox::clicked, this,
            &PhonebookSources::chkLoadPhonebookFromSim_Click);
}

void PhonebookSources::LoadPhonebookSource(qint32 source, bool quiet)
{
    MPointer pointer;
    const Settings &settings = m_context.settings();
    Phonebook &phonebook = m_context.phonebook();
    try {
        switch (source) {
        case PhonebookEntry::Sim: {
            // Leaving by break still refreshes the recipient box below, whereas the return after a
            // refused lock skips it.
            if (!settings.PhonebookFromSim || m_modem.State() != ModemState::Ready)
                break;
            m_report.ReportAppend(GetResString(7136), -1, true);
            Locker locker;
            if (!locker.TryTake(m_modemExclusive, m_page.chkLoadPhonebookFromSim))
                return;
            phonebook.ReloadSource(source, [this] { return m_modem.ReadSimPhonebook(); });
            m_report.ReportAppend(GetResString(7137), -1, false);
            break;
        }
        case PhonebookEntry::PhonebookFile:
            if (settings.PhonebookFilename.isEmpty())
                break;
            if (!quiet)
                m_report.ReportAppend(GetResString(7136), -1, true);
            phonebook.ReloadSource(source);
            if (!quiet)
                m_report.ReportAppend(GetResString(7137), -1, false);
            break;
        case PhonebookEntry::Recent:
            // Cleared before each attempt, so a later successful load allows saving again. The
            // rethrow hands the error to the outer handler, which logs and reports it like that of
            // any other source.
            m_recentLoadFailed = false;
            try {
                phonebook.ReloadSource(source);
            } catch (const KestalError &) {
                m_recentLoadFailed = true;
                throw;
            }
            break;
        default:
            phonebook.ReloadSource(source);
            break;
        }
        RefreshRecipientBox();
    } catch (const KestalError &error) {
        m_context.log().PrintErr(error.record());
        // The error stops here, so callers cannot tell a failed load from a good one. The box
        // keeps its former items, as the refresh was skipped.
        m_report.ReportError(GetResString(7138), error.record(), true, quiet);
    }
}

void PhonebookSources::RefreshRecipientBox()
{
    QComboBox *box = m_page.cmbDest;
    const QString text = m_context.settings().PhoneNumber;
    {
        // Filling the box must not store its passing texts as the last recipient.
        const QSignalBlocker blocker(box);
        box->clear();
        box->addItems(m_context.phonebook().RecipientBoxItems());
        // Adding items to an empty combo box selects the first one. The selection is dropped
        // before the text is set, because changing the index would overwrite the text.
        box->setCurrentIndex(-1);
        box->setEditText(text);
    }
    // Called by hand because the blocker held back the box's own signals; it must run after the
    // box has its final text.
    m_page.cmbDest_Change();
}

void PhonebookSources::SaveRecentNumbers() const
{
    const Settings &settings = m_context.settings();
    const QString file = settings.RecentFilename;
    if (m_recentLoadFailed) {
        // Only the entries before its bad line were read: writing those would
        // lose the rest (a changed separator fails the whole file).
        m_context.log().PrintWarning(QStringLiteral("Recent numbers not saved: <") + file +
                                     QStringLiteral("> is kept as it is, it failed to load"));
        return;
    }
    try {
        CSVFile csv;
        csv.OpenFile(file, settings.CsvSeparator, false, Journal::DateFormat(), -1, false);
        for (const PhonebookEntry &entry : m_context.phonebook().Entries()) {
            if (entry.Source != PhonebookEntry::Recent)
                continue;
            // An entry the loader would refuse is left out with a warning: written, it would fail
            // the next load, and that would in turn block every save after it.
            if (loadsBack(entry))
                csv.WriteRow(entry.Number, entry.Name);
            else
                m_context.log().PrintWarning(QStringLiteral("Recent number not saved: ") + entry.Number);
        }
        csv.CommitFile();
    } catch (const KestalError &error) {
        m_context.log().PrintErr(error.record());
        ErrorRecord rewritten = error.record();
        rewritten.description =
            GetResString(7244, file) + QStringLiteral("\r\n\r\n- ") + rewritten.description;
        // Unlike a load, a failed save reaches the caller, with the error number kept and the
        // file's message put before the cause.
        throw KestalError(rewritten);
    }
}

void PhonebookSources::cmdSelPhonebookFilename_Click()
{
    Locker locker;
    if (!locker.TryTake(m_modemExclusive, m_page.cmdSelPhonebookFilename))
        return;
    Settings &settings = m_context.settings();
    Dialogs::FileRequest request;
    request.title = GetResString(7210);
    request.folder = settings.ListPath;
    request.fileName =
        settings.PhonebookFilename.isEmpty() || settings.PhonebookFilename.contains(QLatin1Char('*'))
            ? QStringLiteral("*.csv")
            : settings.PhonebookFilename;
    request.filter = GetResString(7806) + QStringLiteral(";;") + GetResString(7807);
    const QString chosen = m_context.dialogs()->fileDialog(request);
    if (chosen.isEmpty())
        return;
    settings.PhonebookFilename = QFileInfo(chosen).absoluteFilePath();
    settings.PhonebookFromSim = false;
    {
        const QSignalBlocker blocker(m_page.chkLoadPhonebookFromSim);
        m_page.chkLoadPhonebookFromSim->setChecked(false);
    }
    // The modem lock is still held here. That works because the file branch does not take it; only
    // the SIM branch does.
    LoadPhonebookSource(PhonebookEntry::PhonebookFile, false);
}

void PhonebookSources::chkLoadPhonebookFromSim_Click()
{
    // Stored before the load, since the SIM branch tests this setting: when unchecked, the call
    // only refreshes the box.
    m_context.settings().PhonebookFromSim = m_page.chkLoadPhonebookFromSim->isChecked();
    // Unchecking keeps the entries already read from the SIM.
    LoadPhonebookSource(PhonebookEntry::Sim, false);
}
