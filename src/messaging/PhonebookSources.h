#pragma once

#include <QObject>

class AppContext;
class LockedResource;
class Modem;
class ReportSink;
class SingleSendPage;

// The phonebook as the main window shows it: loading each source into the
// phonebook and the recipient box, the phonebook file button, the SIM
// phonebook box, and the recent-numbers file written at shutdown.
class PhonebookSources : public QObject
{
    Q_OBJECT
public:
    PhonebookSources(AppContext &context, Modem &modem, LockedResource &modemExclusive, ReportSink &report,
                     SingleSendPage &page, QObject *parent = nullptr);

    // Reloads source (1 SIM, 2 phonebook file, 3 message list, 4 recent
    // numbers) as the settings say, then refreshes the recipient box. A
    // failure is reported (7138), with a message box unless quiet.
    void LoadPhonebookSource(qint32 source, bool quiet);
    // The recipient box: the PhoneNumber setting as its text, one item per
    // phonebook entry.
    void RefreshRecipientBox();
    // Writes the recent numbers to RecentFilename, leaving out any entry the
    // phonebook loader would reject (a name over 30 characters, a text that
    // is no phone number, more than 20 digits), so one bad entry cannot make
    // the next start drop the entries after it. Raises with 7244 when the file
    // cannot be written. A file that failed to load is left as it is (a log
    // line says so): it holds more than the phonebook took from it.
    void SaveRecentNumbers() const;

    void cmdSelPhonebookFilename_Click();
    void chkLoadPhonebookFromSim_Click();

private:
    AppContext &m_context;
    Modem &m_modem;
    LockedResource &m_modemExclusive;
    ReportSink &m_report;
    SingleSendPage &m_page;
    bool m_recentLoadFailed = false; // the last load of the recent numbers failed
};
