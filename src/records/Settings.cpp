#include "Settings.h"

#include "foundation/KestalError.h"
#include "foundation/KestalResource.h"
#include "foundation/KestalUtil.h"
#include "foundation/SettingsFile.h"
#include "foundation/SettingsStore.h"

#include <QList>

#include <cmath>
#include <limits>
#include <optional>
#include <utility>

namespace {

constexpr qint32 ErrOverflow = 6;
constexpr qint32 ErrTypeMismatch = 13;

QString errorSource()
{
    return QStringLiteral("Settings");
}

// One element of an originator pattern. Each kind but AnyRun stands for exactly one character.
struct PatternToken
{
    enum class Kind { Literal, AnyOne, Digit, Set, AnyRun };
    Kind kind = Kind::Literal;
    QChar literal;
    QList<std::pair<QChar, QChar>> ranges; // Set: inclusive ranges, a single character as (c, c)
    bool negated = false;

    bool matches(QChar c) const
    {
        switch (kind) {
        case Kind::Literal:
            return c == literal;
        case Kind::AnyOne:
            return true;
        case Kind::Digit:
            return c >= u'0' && c <= u'9';
        case Kind::Set:
            for (const auto &[low, high] : ranges) {
                if (c >= low && c <= high)
                    return !negated;
            }
            return negated;
        case Kind::AnyRun:
            break;
        }
        return false;
    }
};

// The pattern as tokens, or nothing when it is malformed. Parsed by hand: the patterns are user text, and a
// regular expression built from them would give their other characters a meaning they must not have.
std::optional<QList<PatternToken>> parsePattern(const QString &pattern)
{
    using Kind = PatternToken::Kind;
    QList<PatternToken> tokens;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        PatternToken token;
        if (c == u'*') {
            if (!tokens.isEmpty() && tokens.last().kind == Kind::AnyRun)
                continue;
            token.kind = Kind::AnyRun;
        } else if (c == u'?') {
            token.kind = Kind::AnyOne;
        } else if (c == u'#') {
            token.kind = Kind::Digit;
        } else if (c == u'[') {
            const qsizetype close = pattern.indexOf(u']', i + 1);
            if (close < 0)
                return std::nullopt;
            QStringView list = QStringView(pattern).mid(i + 1, close - i - 1);
            i = close;
            if (list.isEmpty())
                continue; // "[]" stands for no character at all
            token.kind = Kind::Set;
            if (list.size() > 1 && list.front() == u'!') {
                token.negated = true;
                list = list.mid(1);
            }
            for (qsizetype j = 0; j < list.size(); ++j) {
                // A "-" first or last in the list is itself.
                if (j + 2 < list.size() && list[j + 1] == u'-') {
                    if (list[j] > list[j + 2])
                        return std::nullopt;
                    token.ranges.append({list[j], list[j + 2]});
                    j += 2;
                } else {
                    token.ranges.append({list[j], list[j]});
                }
            }
        } else {
            token.literal = c;
        }
        tokens.append(token);
    }
    return tokens;
}

bool matchesWhole(const QString &text, const QList<PatternToken> &tokens)
{
    using Kind = PatternToken::Kind;
    // Greedy scan that returns to the last "*" on a mismatch; enough because every other token takes
    // exactly one character.
    qsizetype t = 0;
    qsizetype p = 0;
    qsizetype starToken = -1;
    qsizetype starText = 0;
    while (t < text.size()) {
        if (p < tokens.size() && tokens[p].kind == Kind::AnyRun) {
            starToken = p++;
            starText = t;
        } else if (p < tokens.size() && tokens[p].matches(text[t])) {
            ++p;
            ++t;
        } else if (starToken >= 0) {
            p = starToken + 1;
            t = ++starText;
        } else {
            return false;
        }
    }
    while (p < tokens.size() && tokens[p].kind == Kind::AnyRun)
        ++p;
    return p == tokens.size();
}

// Points the reads and writes of Settings at one file in memory for a scope.
class HeldFile
{
public:
    HeldFile(SettingsFile *&holder, SettingsFile &file) : m_holder(holder) { m_holder = &file; }
    ~HeldFile() { m_holder = nullptr; }
    HeldFile(const HeldFile &) = delete;
    HeldFile &operator=(const HeldFile &) = delete;

private:
    SettingsFile *&m_holder;
};

template <typename Operation> void ignoringFailure(Operation operation)
{
    try {
        operation();
    } catch (const KestalError &) {
    }
}

} // namespace

Settings::Settings(SettingsStore &store, ProgramFolders folders)
    : AppName(ProgramName()), Section(QStringLiteral("Settings")), Language(GetResString(100)),
      m_store(store), m_folders(std::move(folders))
{}

void Settings::Load()
{
    // The string table may have been installed after this object was made.
    Language = GetResString(100);
    m_loadNotice.clear();
    m_keepStoredFile = false;
    m_unreadable = {};
    m_store.SetReadOnly(false);

    // The file is read once: every key, the migration and a wipe work on the copy in memory, which is
    // written back at the end when it changed.
    std::optional<SettingsFile> file;
    try {
        file.emplace(m_store.Open(AppName));
    } catch (const KestalError &error) {
        // No settings to take (no permission, a folder in its place): the run takes the defaults and
        // leaves the file as it is, saving nothing over it.
        m_keepStoredFile = true;
        m_loadNotice = GetResString(7022, error.description());
        file.emplace(QString());
    }
    const HeldFile held(m_file, *file);

    Version = readText(QStringLiteral("Version"), QString());
    MigrateSettings();
    try {
        loadValues();
        LoadRecent();
    } catch (const KestalError &) {
        // An unreadable value: wipe the section (window placement included) and take every default.
        // Version keeps what was read above, so IsFirstRun answers as the stored version says. The file
        // as it was is kept beside it first; when that copy cannot be made the file is not wiped and this
        // run saves nothing.
        const auto [key, value] = m_unreadable;
        const QString backup = m_store.filePath(AppName) + QStringLiteral(".bak");
        try {
            m_store.BackUp(AppName);
            m_loadNotice = GetResString(7020, key, value, backup);
        } catch (const KestalError &error) {
            m_keepStoredFile = true;
            m_loadNotice = GetResString(7021, key, value, backup, error.description());
        }
        ClearSettings();
        loadValues();
        LoadRecent();
    }
    if (m_keepStoredFile)
        m_store.SetReadOnly(true); // nothing of this run, window placement included, goes over the file
    else
        ignoringFailure([&] { file->Save(); });
}

QString Settings::ProfilesAddress() const
{
    if (SupportWeb.isEmpty())
        return QString();
    return SupportWeb + Language + QStringLiteral("/gsm_modem_config");
}

QString Settings::LoadNotice() const
{
    return m_loadNotice;
}

bool Settings::KeepsStoredFile() const
{
    return m_keepStoredFile;
}

void Settings::loadValues()
{
    const QString root = m_folders.root();
    LogPath = root + QStringLiteral("/Log");
    HelpPath = m_folders.helpFolder(ProgramName() + u'_' + Language + QStringLiteral(".html"));
    DataPath = root + QStringLiteral("/Data");
    ListPath = readText(QStringLiteral("ListPath"), DataPath + QStringLiteral("/List"));
    TxPath = readText(QStringLiteral("TxPath"), DataPath + QStringLiteral("/Send"));
    RxPath = readText(QStringLiteral("RxPath"), DataPath + QStringLiteral("/Receive"));
    HelpFile = HelpPath + u'/' + ProgramName() + u'_' + Language + QStringLiteral(".html");

    AlertMode = static_cast<SoundAlerts>(readLong(QStringLiteral("AlertMode"), 3));
    CsvSeparator = readChar(QStringLiteral("CsvSeparator"), u';');
    TxMode = static_cast<JournalMode>(readLong(QStringLiteral("TxMode"), 1));
    TxFilename = readText(QStringLiteral("TxFilename"), QString());
    TxFileFreq = readInteger(QStringLiteral("TxFileFreq"), 1440);
    if (TxMode != JournalMode::PeriodicFile)
        TxFileFreq = 0;
    RxMode = static_cast<JournalMode>(readLong(QStringLiteral("RxMode"), 1));
    RxFilename = readText(QStringLiteral("RxFilename"), QString());
    RxFileFreq = readInteger(QStringLiteral("RxFileFreq"), 1440);
    if (RxMode != JournalMode::PeriodicFile)
        RxFileFreq = 0;
    IcMode = static_cast<JournalMode>(readLong(QStringLiteral("IcMode"), 1));
    IcFilename = readText(QStringLiteral("IcFilename"), QString());
    IcFileFreq = readInteger(QStringLiteral("IcFileFreq"), 1440);
    if (IcMode != JournalMode::PeriodicFile)
        IcFileFreq = 0;
    LastRunOk = readBool(QStringLiteral("LastRunOk"), false);
    ModemType = readLong(QStringLiteral("ModemType"), -1);
    CommPort = readInteger(QStringLiteral("CommPort"), 1);
    ModemLog = readBool(QStringLiteral("ModemLog"), true);
    SmscAddr = readText(QStringLiteral("SmscAddr"), QString());
    IntlPrefix = readText(QStringLiteral("IntlPrefix"), QString());
    AutoDelete = readBool(QStringLiteral("AutoDelete"), false);
    Reconnect = readBool(QStringLiteral("Reconnect"), true);
    DesktopNotifications = readBool(QStringLiteral("DesktopNotifications"), true);
    SmsCommands = readBool(QStringLiteral("SmsCommands"), false);
    // Empty by default: remote control can divert the user's calls, so nobody may command the program until
    // the user names who may. A list stored by an earlier run is read as it is.
    SmsCommandsOrig = readList(QStringLiteral("SmsCommandsOrig"), {});
    SupportMail = readText(QStringLiteral("SupportMail"), QString());
    SupportWeb = readText(QStringLiteral("SupportWeb"), QString());
    SupportChat = readText(QStringLiteral("SupportChat"), QString());
}

void Settings::LoadRecent()
{
    MainTabSheet = readInteger(QStringLiteral("MainTabSheet"), 2);
    ListFilename = readText(QStringLiteral("ListFilename"), QString());
    RecentFilename = readText(QStringLiteral("RecentFilename"), ListPath + QStringLiteral("/recent.csv"));
    PhonebookFilename = readText(QStringLiteral("PhonebookFilename"), QString());
    PhonebookFromSim = readBool(QStringLiteral("PhonebookFromSim"), false);
    PhoneNumber = readText(QStringLiteral("PhoneNumber"), QString());
    MessageText = readText(QStringLiteral("MessageText"), QString());
    MessageTextMulti = readText(QStringLiteral("MessageTextMulti"), QString());
    MessageClass = readInteger(QStringLiteral("MessageClass"), -1);
    AskStatusReport = readBool(QStringLiteral("AskStatusReport"), false);
}

void Settings::Save()
{
    Version = ProgramVersion();
    if (m_keepStoredFile)
        return; // reported at start: this run leaves the stored file as it found it
    // Every key into one copy of the file, written once: all of them or, when that fails, none.
    SettingsFile file = m_store.Open(AppName);
    const HeldFile held(m_file, file);
    write(QStringLiteral("Version"), Version);
    write(QStringLiteral("ListPath"), ListPath);
    write(QStringLiteral("TxPath"), TxPath);
    write(QStringLiteral("RxPath"), RxPath);
    write(QStringLiteral("AlertMode"), qint32(AlertMode));
    write(QStringLiteral("CsvSeparator"), QString::number(CsvSeparator.unicode()));
    write(QStringLiteral("TxMode"), qint32(TxMode));
    write(QStringLiteral("TxFilename"), TxFilename);
    write(QStringLiteral("TxFileFreq"), qint32(TxFileFreq));
    write(QStringLiteral("RxMode"), qint32(RxMode));
    write(QStringLiteral("RxFilename"), RxFilename);
    write(QStringLiteral("RxFileFreq"), qint32(RxFileFreq));
    write(QStringLiteral("IcMode"), qint32(IcMode));
    write(QStringLiteral("IcFilename"), IcFilename);
    write(QStringLiteral("IcFileFreq"), qint32(IcFileFreq));
    write(QStringLiteral("ModemType"), ModemType);
    write(QStringLiteral("CommPort"), qint32(CommPort));
    write(QStringLiteral("ModemLog"), ModemLog);
    write(QStringLiteral("SmscAddr"), SmscAddr);
    write(QStringLiteral("IntlPrefix"), IntlPrefix);
    write(QStringLiteral("AutoDelete"), AutoDelete);
    write(QStringLiteral("Reconnect"), Reconnect);
    write(QStringLiteral("DesktopNotifications"), DesktopNotifications);
    write(QStringLiteral("SmsCommands"), SmsCommands);
    write(QStringLiteral("SmsCommandsOrig"), SmsCommandsOrig.join(u','));
    // The support contacts have no control: an empty one is stored as no key at all.
    writeOrRemove(QStringLiteral("SupportMail"), SupportMail);
    writeOrRemove(QStringLiteral("SupportWeb"), SupportWeb);
    writeOrRemove(QStringLiteral("SupportChat"), SupportChat);
    SaveRecent();
    file.Save();
}

void Settings::SaveRecent()
{
    write(QStringLiteral("MainTabSheet"), qint32(MainTabSheet));
    write(QStringLiteral("ListFilename"), ListFilename);
    write(QStringLiteral("RecentFilename"), RecentFilename);
    write(QStringLiteral("PhonebookFilename"), PhonebookFilename);
    write(QStringLiteral("PhonebookFromSim"), PhonebookFromSim);
    write(QStringLiteral("PhoneNumber"), PhoneNumber);
    write(QStringLiteral("MessageText"), MessageText);
    write(QStringLiteral("MessageTextMulti"), MessageTextMulti);
    write(QStringLiteral("MessageClass"), qint32(MessageClass));
    write(QStringLiteral("AskStatusReport"), AskStatusReport);
}

void Settings::SaveLastRunOk(bool value)
{
    LastRunOk = value;
    if (!m_keepStoredFile)
        write(QStringLiteral("LastRunOk"), value);
}

void Settings::MigrateSettings()
{
    // Ordinal comparisons of the texts, as older versions did them: "2.14.0" < "2.2.1" < "2.7.0".
    if (Version.isEmpty()) {
        ClearSettings();
    } else if (Version < u"2.14.0") {
        ignoringFailure([&] { remove(QStringLiteral("LongMessages")); });
        ignoringFailure([&] { MessageTextMulti = readText(QStringLiteral("DefaultBody"), QString()); });
        ignoringFailure([&] { write(QStringLiteral("MessageTextMulti"), MessageTextMulti); });
        ignoringFailure([&] { remove(QStringLiteral("DefaultBody")); });
    } else if (Version < u"2.2.1") {
        ignoringFailure([&] { remove(QStringLiteral("SendPath")); });
        ignoringFailure([&] { remove(QStringLiteral("ReceivePath")); });
    } else if (Version < u"2.7.0") {
        bool setSmsc = false;
        ignoringFailure(
            [&] { setSmsc = ParseBool(readText(QStringLiteral("SetSMSC"), QStringLiteral("0"))); });
        ignoringFailure([&] { remove(QStringLiteral("SetSmsc")); });
        if (!setSmsc)
            ignoringFailure([&] { write(QStringLiteral("SmscAddr"), QString()); });
    }
}

void Settings::ClearSettings()
{
    ignoringFailure([&] {
        if (m_file)
            m_file->DeleteSetting(Section);
        else
            m_store.DeleteSetting(AppName, Section);
    });
}

bool Settings::IsFirstRun() const
{
    return Version.isEmpty();
}

qint32 Settings::NotifyMode() const
{
    if (RxMode != JournalMode::Ignore)
        return 2;
    return AskStatusReport ? 1 : 0;
}

bool Settings::AlertOnSms() const
{
    return AlertMode == SoundAlerts::ReceivedMessages || AlertMode == SoundAlerts::Always;
}

bool Settings::AlertOnIncomingCall() const
{
    return AlertMode == SoundAlerts::IncomingCalls || AlertMode == SoundAlerts::Always;
}

bool Settings::TxOnFile() const
{
    return TxMode == JournalMode::PeriodicFile || TxMode == JournalMode::FixedFile;
}

bool Settings::RxOnFile() const
{
    return RxMode == JournalMode::PeriodicFile || RxMode == JournalMode::FixedFile;
}

bool Settings::IcOnFile() const
{
    return IcMode == JournalMode::PeriodicFile || IcMode == JournalMode::FixedFile;
}

bool Settings::CanSendSmsCommands(const QString &originator) const
{
    for (const QString &pattern : SmsCommandsOrig) {
        const auto tokens = parsePattern(pattern);
        if (tokens && matchesWhole(originator, *tokens))
            return true;
    }
    return false;
}

QString Settings::readText(const QString &key, const QString &defaultValue) const
{
    if (m_file)
        return m_file->ReadSetting(Section, key, defaultValue);
    return m_store.ReadSetting(AppName, Section, key, defaultValue);
}

void Settings::unreadable(qint32 number, const QString &description, const QString &key,
                          const QString &text) const
{
    m_unreadable = {key, text};
    raiseError(number, errorSource(), description);
}

qint32 Settings::wholeNumber(double value, qint64 low, qint64 high, const QString &key,
                             const QString &text) const
{
    // nearbyint rounds in the default mode, to nearest with halves to the even neighbour.
    const double rounded = std::nearbyint(value);
    if (!std::isfinite(rounded) || rounded < double(low) || rounded > double(high))
        unreadable(ErrOverflow, QStringLiteral("Setting %1 out of range: <%2>").arg(key, text), key, text);
    return qint32(rounded);
}

qint32 Settings::readLong(const QString &key, qint32 defaultValue) const
{
    const QString text = readText(key, QString::number(defaultValue));
    return wholeNumber(Val(text), std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max(), key,
                       text);
}

qint16 Settings::readInteger(const QString &key, qint16 defaultValue) const
{
    const QString text = readText(key, QString::number(defaultValue));
    return qint16(wholeNumber(Val(text), std::numeric_limits<qint16>::min(),
                              std::numeric_limits<qint16>::max(), key, text));
}

bool Settings::readBool(const QString &key, bool defaultValue) const
{
    return ParseBool(readText(key, defaultValue ? QStringLiteral("-1") : QStringLiteral("0")));
}

QChar Settings::readChar(const QString &key, QChar defaultValue) const
{
    // The whole text must be a number (unlike the other numbers, which take what starts the text).
    const QString text = readText(key, QString::number(defaultValue.unicode()));
    bool ok = false;
    const double code = text.trimmed().toDouble(&ok);
    if (!ok)
        unreadable(ErrTypeMismatch, QStringLiteral("Setting %1 is not a number: <%2>").arg(key, text), key,
                   text);
    return QChar(char16_t(wholeNumber(code, 0, 255, key, text)));
}

QStringList Settings::readList(const QString &key, const QStringList &defaultValue) const
{
    const QString text = readText(key, defaultValue.join(u','));
    // Every piece exactly as stored, blanks and empty pieces included; an empty text is an empty list.
    return text.isEmpty() ? QStringList() : text.split(u',');
}

void Settings::write(const QString &key, const QString &text)
{
    if (m_file)
        m_file->WriteSetting(Section, key, text);
    else
        m_store.WriteSetting(AppName, Section, key, text);
}

void Settings::remove(const QString &key)
{
    if (m_file)
        m_file->DeleteSetting(Section, key);
    else
        m_store.DeleteSetting(AppName, Section, key);
}

void Settings::writeOrRemove(const QString &key, const QString &text)
{
    if (!text.isEmpty())
        write(key, text);
    else if (!readText(key, QString()).isEmpty())
        remove(key);
}

void Settings::write(const QString &key, qint32 value)
{
    write(key, QString::number(value));
}

void Settings::write(const QString &key, bool value)
{
    write(key, value ? QStringLiteral("-1") : QStringLiteral("0"));
}
