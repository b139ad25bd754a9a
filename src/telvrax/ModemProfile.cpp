/*
 * Turns a modem type number, or the [Profile] section of an INI file, into a ModemProfile value.
 * forType is the entry: type 0 goes through iniFilePath, fromIni and iniSection, other numbers
 * through the built-in table. Both ways start from the struct's defaults and change what differs,
 * so a missing file, an absent key or a number out of range leaves a default in place and raises
 * nothing. Nothing is cached: a type 0 call reads the file again.
 */
#include "ModemProfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QStandardPaths>
#include <QTextStream>

#include <algorithm>
#include <optional>

namespace {

const QString kIniName = QStringLiteral("Telvrax.ini");

// A missing key arrives here as an empty string, matches neither list and so keeps the fallback,
// as does a misspelt word.
bool parseBool(const QString &value, bool fallback)
{
    const QString v = value.trimmed().toLower();
    if (v == QLatin1String("1") || v == QLatin1String("-1") || v == QLatin1String("true") ||
        v == QLatin1String("yes") || v == QLatin1String("on"))
        return true;
    if (v == QLatin1String("0") || v == QLatin1String("false") || v == QLatin1String("no") ||
        v == QLatin1String("off"))
        return false;
    return fallback;
}

// A number out of range is dropped, not clamped: MinimumSignal=40 leaves the default 5, not 31.
int parseInt(const QString &value, int fallback, int minimum, int maximum)
{
    bool ok = false;
    const int n = value.trimmed().toInt(&ok);
    return ok && n >= minimum && n <= maximum ? n : fallback;
}

ModemProfile nokiaSeries40(const QString &name)
{
    ModemProfile p;
    p.name = name;
    p.resetCommand.clear(); // ATZ drops the data connection of several phones
    p.phonebookUcs2 = true;
    p.routeReports = false; // the phone keeps reports and announces them with +CDSI
    p.commandDelayMs = 50;
    return p;
}

// Builds on the Series 40 profile, so it also has no reset command, the 50 ms command delay and
// stored reports; a change there reaches these phones too.
ModemProfile symbian(const QString &name)
{
    ModemProfile p = nokiaSeries40(name);
    p.storage = QStringLiteral("ME"); // messages live in the phone memory
    return p;
}

// "1st", "2nd", "3rd", "5th": the editions as the modem type list names them.
QString edition(int n)
{
    // The callers pass 1 to 6, so the plain "th" ending is right for whatever reaches the default
    // branch.
    switch (n) {
    case 1:
        return QStringLiteral("1st");
    case 2:
        return QStringLiteral("2nd");
    case 3:
        return QStringLiteral("3rd");
    default:
        return QStringLiteral("%1th").arg(n);
    }
}

// The built-in profile of a modem type of the program's list; none for type
// 0 (its profile is read from Telvrax.ini) and for a type nobody defined.
std::optional<ModemProfile> builtInProfile(int modemType)
{
    // Starts from the struct's defaults; a type that sets just its name, such as 1, 10 or 12,
    // behaves like the generic modem.
    ModemProfile p;
    switch (modemType) {
    case 1:
        p.name = QStringLiteral("Audiotel");
        break;
    case 2:
    case 5:
        // Wavecom modules, also inside Falcom terminals: switch off the
        // +WIND indications they send on their own.
        p.name = modemType == 2 ? QStringLiteral("Wavecom") : QStringLiteral("Falcom");
        p.initCommands = {QStringLiteral("AT+WIND=0")};
        p.characterSet = QStringLiteral("GSM");
        break;
    case 3:
        p.name = QStringLiteral("Nokia (Nokia OS)");
        p.baudRate = 9600;
        p.resetCommand.clear();
        p.commandDelayMs = 100;
        p.routeReports = false;
        p.callerId = false;
        break;
    case 4:
        p.name = QStringLiteral("Siemens");
        p.characterSet = QStringLiteral("GSM");
        p.needsCnma = true;
        p.openDelayMs = 200;
        break;
    case 7:
        p.name = QStringLiteral("Sony Ericsson");
        p.resetCommand.clear();
        p.phonebookUcs2 = true;
        break;
    case 8:
        p.name = QStringLiteral("Motorola");
        p.resetCommand.clear();
        p.characterSet = QStringLiteral("GSM");
        p.commandDelayMs = 50;
        break;
    case 10:
        p.name = QStringLiteral("Digicom");
        break;
    case 12:
        p.name = QStringLiteral("Teltonika");
        break;
    case 15:
        // Huawei sticks report signal and mode changes unasked (^RSSI, ^MODE).
        p.name = QStringLiteral("Huawei");
        p.initCommands = {QStringLiteral("AT^CURC=0")};
        break;
    case 40:
        return nokiaSeries40(QStringLiteral("Nokia Series 40"));
    case 41:
    case 42:
    case 43:
    case 45:
    case 46:
        // The edition is the distance from 40: type 43 gives "Nokia Series 40 (3rd)", type 45
        // "(5th)". The S60 types count from 60 in the same way.
        return nokiaSeries40(QStringLiteral("Nokia Series 40 (%1)").arg(edition(modemType - 40)));
    case 61:
    case 62:
    case 63:
    case 65:
        return symbian(QStringLiteral("Nokia S60 (%1)").arg(edition(modemType - 60)));
    default:
        // An empty optional, not a generic profile, so that hasProfile can tell an undefined type
        // from a defined one; forType then fills in the generic profile.
        return std::nullopt;
    }
    return p;
}

} // namespace

ModemProfile ModemProfile::forType(int modemType, const QString &iniPath)
{
    if (modemType == 0)
        return fromIni(iniPath.isEmpty() ? iniFilePath() : iniPath);
    return builtInProfile(modemType).value_or(ModemProfile());
}

bool ModemProfile::hasProfile(int modemType)
{
    return modemType == 0 || builtInProfile(modemType).has_value();
}

ModemProfile ModemProfile::fromIni(const QString &iniPath)
{
    ModemProfile p;
    p.name = QStringLiteral("Telvrax.ini profile");
    const QMap<QString, QString> s = iniSection(iniPath, QStringLiteral("Profile"));
    // iniSection stores its keys in lower case, so both lookups lower the name too; without that
    // "BaudRate" would not be found. value gives an empty string for an absent key.
    const auto has = [&](const char *key) { return s.contains(QString::fromLatin1(key).toLower()); };
    const auto value = [&](const char *key) { return s.value(QString::fromLatin1(key).toLower()); };

    if (has("Name") && !value("Name").isEmpty())
        p.name = value("Name");
    p.baudRate = parseInt(value("BaudRate"), p.baudRate, 300, 4000000);
    // Once the key is present, a word other than "hardware" switches flow control off.
    if (has("FlowControl"))
        p.hardwareFlowControl =
            value("FlowControl").trimmed().compare(QLatin1String("hardware"), Qt::CaseInsensitive) == 0;
    p.openDelayMs = parseInt(value("OpenDelay"), p.openDelayMs, 0, 60000);
    p.commandDelayMs = parseInt(value("CommandDelay"), p.commandDelayMs, 0, 10000);
    // Presence counts here, not content: an empty "Reset=" clears the command and so turns the
    // reset off, while leaving the key out keeps ATZ.
    if (has("Reset"))
        p.resetCommand = value("Reset").trimmed();
    // Init1, Init2, ... in numeric order, so Init10 follows Init9.
    QList<QPair<int, QString>> inits;
    // The map is ordered by text, which puts init10 before init2, so the numbers are collected
    // first and sorted below. A key whose rest is not a number, such as "Init" alone, is skipped,
    // and so is an empty command.
    for (auto it = s.cbegin(); it != s.cend(); ++it) {
        if (!it.key().startsWith(QLatin1String("init")))
            continue;
        bool ok = false;
        const int n = it.key().mid(4).toInt(&ok);
        if (ok && !it.value().trimmed().isEmpty())
            inits.append({n, it.value().trimmed()});
    }
    std::sort(inits.begin(), inits.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &init : inits)
        p.initCommands << init.second;
    p.verboseErrors = parseBool(value("VerboseErrors"), p.verboseErrors);
    // An empty value is accepted, since it means leaving the phone's own character set.
    if (has("CharacterSet"))
        p.characterSet = value("CharacterSet").trimmed().toUpper();
    p.phonebookUcs2 = parseBool(value("PhonebookUcs2"), p.phonebookUcs2);
    p.needsCnma = parseBool(value("NeedsCnma"), p.needsCnma);
    p.routeMessages = parseBool(value("RouteMessages"), p.routeMessages);
    p.routeReports = parseBool(value("RouteReports"), p.routeReports);
    p.cnmiMode = parseInt(value("CnmiMode"), p.cnmiMode, 0, 3);
    // Unlike the character set, an empty storage name is ignored and the default "SM" stays.
    if (has("Storage") && !value("Storage").trimmed().isEmpty())
        p.storage = value("Storage").trimmed().toUpper();
    p.pduHasSmsc = parseBool(value("PduHasSmsc"), p.pduHasSmsc);
    // An absent or unknown word matches no branch and leaves the default, Auto.
    const QString mode = value("MessageMode").trimmed().toLower();
    if (mode == QLatin1String("pdu"))
        p.messageMode = MessageMode::Pdu;
    else if (mode == QLatin1String("text"))
        p.messageMode = MessageMode::Text;
    else if (mode == QLatin1String("auto"))
        p.messageMode = MessageMode::Auto;
    p.callerId = parseBool(value("CallerId"), p.callerId);
    p.checkRegistration = parseBool(value("CheckRegistration"), p.checkRegistration);
    p.minimumSignal = parseInt(value("MinimumSignal"), p.minimumSignal, 0, 31);
    return p;
}

QString ModemProfile::iniFilePath()
{
    return findIniFile(QCoreApplication::applicationDirPath(), userIniFilePath());
}

// Both places are parameters, so the lookup depends on nothing but its arguments and the disk.
// isFile is false for a directory of that name, which is then passed over.
QString ModemProfile::findIniFile(const QString &programDir, const QString &userIniPath)
{
    // Beside the program first, so a portable copy carries its own profile.
    const QString besideProgram = QDir(programDir).filePath(kIniName);
    if (QFileInfo(besideProgram).isFile())
        return besideProgram;
    return QFileInfo(userIniPath).isFile() ? userIniPath : QString();
}

QString ModemProfile::userIniFilePath()
{
    // GenericConfigLocation honours $XDG_CONFIG_HOME and falls back to ~/.config.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(config).filePath(QStringLiteral("Vardeck/") + kIniName);
}

QMap<QString, QString> ModemProfile::iniSection(const QString &path, const QString &section)
{
    // A plain reader: QSettings would split "AT+CNMI=2,1,0,1,0" into a list.
    QMap<QString, QString> out;
    QFile file(path);
    // An empty path is what iniFilePath gives when no file exists; the empty map returned here
    // makes fromIni keep its defaults.
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return out;
    QTextStream in(&file);
    bool inSection = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        // A ";" or "#" marks a comment just at the start of a line; further on it belongs to the
        // value, as AT commands may contain both.
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            // Judged anew at each header, so a section that appears twice is read as one.
            inSection = line.mid(1, line.size() - 2).trimmed().compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        // The first "=" splits the line: "Init1=AT+CNMI=2,1" gives the key "init1" and the value
        // "AT+CNMI=2,1". A line without "=" or with nothing before it is skipped.
        const qsizetype eq = line.indexOf(u'=');
        if (!inSection || eq <= 0)
            continue;
        // insert replaces, so the last of several equal keys wins.
        out.insert(line.left(eq).trimmed().toLower(), line.mid(eq + 1).trimmed());
    }
    return out;
}
