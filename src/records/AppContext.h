#pragma once

#include "HandledMessages.h"
#include "IcJournal.h"
#include "Phonebook.h"
#include "ProgramFolders.h"
#include "RxJournal.h"
#include "SMSCache.h"
#include "Settings.h"
#include "TxJournal.h"

#include "foundation/Log.h"
#include "foundation/SettingsStore.h"

#include <QString>

class DesktopNotifier;
class Dialogs;

// The application-wide objects, owned in one place: main creates one context and hands it out; every test
// creates a fresh one over temporary folders, so no state leaks between tests. Nothing here is a static.
class AppContext
{
public:
    struct Folders
    {
        QString programFolder;  // "" = the folder of the running executable
        QString configFolder;   // base of the settings store; "" = $XDG_CONFIG_HOME
        QString userDataFolder; // root of an installed program; "" = $XDG_DATA_HOME/Vardeck
    };

    explicit AppContext(const Folders &folders = Folders());
    AppContext(const AppContext &) = delete;
    AppContext &operator=(const AppContext &) = delete;

    SettingsStore &settingsStore() { return m_settingsStore; }
    Settings &settings() { return m_settings; }
    Log &log() { return m_log; }
    const ProgramFolders &programFolders() const { return m_programFolders; }
    QString programFolder() const { return m_programFolders.programFolder(); }

    // The three journals, opened while the modem connection is open.
    TxJournal &TxFile() { return m_txFile; }
    RxJournal &RxFile() { return m_rxFile; }
    IcJournal &IcFile() { return m_icFile; }
    SMSCache &smsCache() { return m_smsCache; }
    // The stored messages handed over already; the main window opens its
    // file (HandledMessagesFile) when it loads.
    HandledMessages &handledMessages() { return m_handledMessages; }
    // Beside the journals' folders, in the data folder.
    QString HandledMessagesFile() const { return m_settings.DataPath + QStringLiteral("/handled.txt"); }
    Phonebook &phonebook() { return m_phonebook; }

    // Filled by the widget layer at start; null until then (and in QtCore-only tests).
    Dialogs *dialogs() const { return m_dialogs; }
    void setDialogs(Dialogs *dialogs) { m_dialogs = dialogs; }
    // Likewise: the desktop notifications of received messages and calls;
    // null raises none.
    DesktopNotifier *desktopNotifier() const { return m_desktopNotifier; }
    void setDesktopNotifier(DesktopNotifier *notifier) { m_desktopNotifier = notifier; }

    // The CSV file named on the command line, "" when none: non-empty means an unattended run.
    QString CommandLineFile() const { return m_commandLineFile; }
    void SetCommandLineFile(const QString &file) { m_commandLineFile = file; }

private:
    // Declaration order is construction order: the store and the folders before the settings over them.
    ProgramFolders m_programFolders;
    SettingsStore m_settingsStore;
    Settings m_settings;
    Log m_log;
    // Declared after the log and the settings they use, so they are destroyed before them.
    TxJournal m_txFile;
    RxJournal m_rxFile;
    IcJournal m_icFile;
    SMSCache m_smsCache;
    HandledMessages m_handledMessages;
    Phonebook m_phonebook;
    Dialogs *m_dialogs = nullptr;
    DesktopNotifier *m_desktopNotifier = nullptr;
    QString m_commandLineFile;
};
