#pragma once

#include "ProgramFolders.h"

#include <QChar>
#include <QString>
#include <QStringList>

#include <utility>

// How a journal keeps its records (TxMode, RxMode, IcMode), by the number
// stored in the settings file. A stored number outside the list is kept as
// it is, and no file is written for it.
enum class JournalMode : qint32 {
    Ignore = 0,       // not shown, not written (received messages and calls only)
    Display = 1,      // shown in the report only
    PeriodicFile = 2, // one file a day, named by the day
    FixedFile = 3,    // the one file named in the settings
};

// When a sound plays (AlertMode), by the number stored in the settings file.
enum class SoundAlerts : qint32 {
    Never = 0,
    ReceivedMessages = 1,
    IncomingCalls = 2,
    Always = 3,
};

class SettingsFile;
class SettingsStore;

// The program's configuration: every user setting and the values remembered from the last run, as public
// fields that every part of the program reads and assigns. Load fills them from the settings store (section
// "Settings" of application "Vardeck"); a changed field reaches the store only at the next Save, except
// LastRunOk, which SaveLastRunOk writes at once.
//
// Stored forms: numbers in decimal, booleans as "-1"/"0", CsvSeparator as the decimal code of the character,
// SmsCommandsOrig as its items joined with ",". A stored value that cannot be read (a number outside its
// field's range, a CsvSeparator that is not a number from 0 to 255) makes Load keep the file as it was beside
// it (Vardeck.ini.bak), wipe the whole section, window placement included, and take the defaults; LoadNotice
// names the key and value for the report. A file that cannot be read at all (no permission, a folder in its
// place) gives the defaults too, and then nothing is saved over it for the rest of the run.
//
// Load reads the file once and Save writes it once, whatever its size.
class Settings
{
public:
    Settings(SettingsStore &store, ProgramFolders folders);
    Settings(const Settings &) = delete;
    Settings &operator=(const Settings &) = delete;

    // Set when the object is created.
    const QString AppName; // "Vardeck": the store's application name
    const QString Section; // "Settings"
    QString Language;      // GetResString(100): "en" or "it"; taken again by Load

    // Fields, in declaration order (key = field name unless noted).
    QString Version;      // version that last saved the settings, "" when none
    QString LogPath;      // root + "/Log"; derived at every load, never stored
    QString HelpPath;     // root + "/Doc"; derived, never stored
    QString DataPath;     // root + "/Data"; derived, never stored
    QString ListPath;     // default DataPath + "/List"
    QString TxPath;       // default DataPath + "/Send"
    QString RxPath;       // default DataPath + "/Receive"
    SoundAlerts AlertMode = SoundAlerts::Never; // default Always
    QChar CsvSeparator;                         // default ';'
    JournalMode TxMode = JournalMode::Ignore;   // Display, PeriodicFile or FixedFile (default Display)
    JournalMode RxMode = JournalMode::Ignore;   // default Display
    JournalMode IcMode = JournalMode::Ignore;   // default Display
    QString TxFilename;
    QString RxFilename;
    QString IcFilename;
    qint16 TxFileFreq = 0;  // default 1440; 0 after Load unless TxMode is 2
    qint16 RxFileFreq = 0;  // default 1440; 0 after Load unless RxMode is 2
    qint16 IcFileFreq = 0;  // default 1440; 0 after Load unless IcMode is 2
    bool LastRunOk = false; // changed only through SaveLastRunOk
    qint32 ModemType = 0;   // default -1, the simulator
    qint16 CommPort = 0;    // default 1
    bool ModemLog = false;  // default true
    QString SmscAddr;
    QString IntlPrefix;
    bool AutoDelete = false;
    bool Reconnect = false; // open a lost modem again when its device returns (default true)
    bool DesktopNotifications =
        false; // notify received messages and calls while the window is not active (default true)
    bool SmsCommands = false;
    QStringList SmsCommandsOrig; // default empty: nobody
    qint16 MainTabSheet = 0;     // 0 list send, 1 single send, 2 settings (default 2)
    QString ListFilename;
    QString RecentFilename; // default ListPath + "/recent.csv"
    QString PhonebookFilename;
    bool PhonebookFromSim = false;
    QString PhoneNumber;
    QString MessageText;
    QString MessageTextMulti;
    qint16 MessageClass = 0; // -1 normal, 0 flash (default -1)
    bool AskStatusReport = false;

    // The maker's contacts for the support window, empty by default: a link without its address is not
    // shown. SupportWeb ends with "/"; the profiles page is SupportWeb + Language + "/gsm_modem_config".
    QString SupportMail; // key "SupportMail"
    QString SupportWeb;  // key "SupportWeb"
    QString SupportChat; // key "SupportChat", the chat account name
    // The modem profiles' download page; empty when SupportWeb is.
    QString ProfilesAddress() const;

    // The program-wide help file, set by Load: HelpPath + "/Vardeck_" + Language + ".html". HelpPath is the
    // first of root + "/Doc", the copy beside the program and the installed one that holds that file.
    QString HelpFile;

    // Called once at start, before there is a log or a window; never raises.
    void Load();
    // Why Load did not take the stored settings as they were, as the line the main window reports at start:
    // a value that reset them (7020, or 7021 when the old file could not be kept and is left as it is), or
    // a file that could not be read (7022). Empty when they were taken.
    QString LoadNotice() const;
    // The stored file is left as Load found it for this run (it could not be read, or not be kept before a
    // reset): Save and SaveLastRunOk write nothing, and the store is made read-only for every other writer.
    bool KeepsStoredFile() const;
    // Writes every key at once: raises the store's failure, and then none was written.
    void Save();
    void SaveLastRunOk(bool value);
    // The last-used-values half of Load and Save.
    void LoadRecent();
    void SaveRecent();

    bool IsFirstRun() const;
    qint32 NotifyMode() const;
    bool AlertOnSms() const;
    bool AlertOnIncomingCall() const;
    bool TxOnFile() const;
    bool RxOnFile() const;
    bool IcOnFile() const;
    // True when the whole originator matches one of SmsCommandsOrig: "*" any run of characters, "?" one
    // character, "#" one digit, "[list]" / "[!list]" one character in / not in the list (ranges like "0-9"
    // allowed); every other character matches itself; letter case counts. A malformed pattern (an unclosed
    // "[", a reversed range) matches nothing.
    bool CanSendSmsCommands(const QString &originator) const;

private:
    void MigrateSettings();
    void ClearSettings();
    void loadValues();

    // Raise the error of an unreadable value, remembering its key and text for LoadNotice.
    [[noreturn]] void unreadable(qint32 number, const QString &description, const QString &key,
                                 const QString &text) const;
    // A stored number rounded half to even; out of [low, high] it is unreadable.
    qint32 wholeNumber(double value, qint64 low, qint64 high, const QString &key, const QString &text) const;

    QString readText(const QString &key, const QString &defaultValue) const;
    qint32 readLong(const QString &key, qint32 defaultValue) const;
    qint16 readInteger(const QString &key, qint16 defaultValue) const;
    bool readBool(const QString &key, bool defaultValue) const;
    QChar readChar(const QString &key, QChar defaultValue) const;
    QStringList readList(const QString &key, const QStringList &defaultValue) const;
    void write(const QString &key, const QString &text);
    void write(const QString &key, qint32 value);
    void write(const QString &key, bool value);
    void remove(const QString &key);
    void writeOrRemove(const QString &key, const QString &text);

    SettingsStore &m_store;
    ProgramFolders m_folders;
    // The file Load or Save holds in memory; the reads and writes go to it. Null otherwise: then each goes
    // to the store on its own.
    SettingsFile *m_file = nullptr;
    QString m_loadNotice;
    bool m_keepStoredFile = false;
    mutable std::pair<QString, QString> m_unreadable; // key and text of the last unreadable value
};
