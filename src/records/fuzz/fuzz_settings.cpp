// libFuzzer entry point for the settings file: any bytes as Vardeck.ini.
// Invariants:
// - a value written reads back exactly, and the write changes no other key
//   (every section and key name the file holds, and the program's keys, read
//   the same before and after);
// - Settings::Load never raises, and what Save writes loads back as the same
//   settings.
// The last line of the input, when it has "=", gives the key and value to
// write (section "Settings" unless the key names one: "Section/Key").
#include <foundation/KestalError.h>
#include <foundation/SettingsStore.h>
#include <records/ProgramFolders.h>
#include <records/Settings.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

// Aborting ends the process, so libFuzzer reports the current input as a crash and keeps it.
// Unlike assert, this also works in builds that define NDEBUG.
void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

const QString App = QStringLiteral("Vardeck");

// Made on the first call and shared by all inputs of the process, so files outlive a single input.
// The entry point has to rewrite or remove them before it relies on their content.
QTemporaryDir &folder()
{
    static QTemporaryDir dir;
    return dir;
}

// Every section and key name the file seems to hold (a rough scan: names
// that are not valid only raise, which the probe skips), and the program's own.
QList<std::pair<QString, QString>> probes(const QByteArray &bytes)
{
    QStringList sections{QStringLiteral("Settings")};
    QStringList keys{
        QStringLiteral("Version"),   QStringLiteral("CommPort"),    QStringLiteral("CsvSeparator"),
        QStringLiteral("TxMode"),    QStringLiteral("Main.Left"),   QStringLiteral("SmsCommandsOrig"),
        QStringLiteral("LastRunOk"), QStringLiteral("MessageText"), QStringLiteral("ListPath")};
    // Keys are not tied to the section they stand in: the result pairs each section with each key.
    // One extra section and one extra key give 2 x 10 = 20 pairs. Many pairs name nothing in the
    // file, and those must still be missing after the write.
    for (const QString &raw : QString::fromUtf8(bytes).split(u'\n')) {
        const QString line = raw.trimmed();
        // For "[abc] x" the bracket closes at index 4, so three characters from index 1 give
        // "abc"; text after it is ignored.
        if (line.startsWith(u'[') && line.contains(u']'))
            sections << line.mid(1, line.indexOf(u']') - 1).trimmed();
        else if (line.contains(u'='))
            keys << line.left(line.indexOf(u'=')).trimmed();
    }
    QList<std::pair<QString, QString>> result;
    for (const QString &section : sections)
        for (const QString &key : keys)
            result.append({section, key});
    return result;
}

// Keeps three outcomes apart: a value, a missing key and a refused name (nullopt). The marker
// starts with a control character so that a missing key does not look like an empty value.
std::optional<QString> read(const SettingsStore &store, const QString &section, const QString &key)
{
    try {
        return store.ReadSetting(App, section, key, QStringLiteral("\x01missing"));
    } catch (const KestalError &) {
        return std::nullopt;
    }
}

void writeOne(SettingsStore &store, const QByteArray &bytes)
{
    // The text after the last newline, or the whole input without one. Input that ends in a
    // newline gives an empty line here and writes nothing.
    const QString last = QString::fromUtf8(bytes).section(u'\n', -1);
    const qsizetype equals = last.indexOf(u'=');
    // Covers both no "=" (-1) and an empty key (0).
    if (equals <= 0)
        return;
    QString section = QStringLiteral("Settings");
    QString key = last.left(equals);
    // Only the first "=" and the first slash divide the line: "A/B/C=x=y" writes "x=y" to key
    // "B/C" of section "A".
    if (const qsizetype slash = key.indexOf(u'/'); slash >= 0) {
        section = key.left(slash);
        key = key.mid(slash + 1);
    }
    const QString value = last.mid(equals + 1);

    const QList<std::pair<QString, QString>> others = probes(bytes);
    // Read before the write and kept at the same index as the pair in others, which is how the
    // loop below finds the old value.
    QList<std::optional<QString>> before;
    for (const auto &[s, k] : others)
        before.append(read(store, s, k));
    try {
        store.WriteSetting(App, section, key, value);
    } catch (const KestalError &) {
        return; // a name the store refuses
    }
    check(store.ReadSetting(App, section, key) == value, "a written value reads back");
    for (qsizetype i = 0; i < others.size(); ++i) {
        const auto &[s, k] = others.at(i);
        // The written key may be among the probes in another case; it was meant to change, so it
        // is left out of the comparison.
        if (s.compare(section, Qt::CaseInsensitive) == 0 && k.compare(key, Qt::CaseInsensitive) == 0)
            continue;
        const std::optional<QString> after = read(store, s, k);
        // Names the pair and both values first, because the check below stops the process with a
        // fixed text. A probe that raised both before and after compares equal.
        if (after != before.at(i))
            std::fprintf(stderr, "[%s] %s: <%s> became <%s> after writing [%s] %s\n", qPrintable(s),
                         qPrintable(k), qPrintable(before.at(i).value_or(QStringLiteral("(error)"))),
                         qPrintable(after.value_or(QStringLiteral("(error)"))), qPrintable(section),
                         qPrintable(key));
        check(after == before.at(i), "a write changes no other key");
    }
}

QStringList fields(const Settings &s)
{
    // Everything becomes text so that two settings compare with one ==. The size after the joined
    // commands tells an empty list from a list of one empty string: both join to nothing, but end
    // in 0 and 1.
    return {s.ListPath,
            s.TxPath,
            s.RxPath,
            QString::number(qint32(s.AlertMode)),
            QString(s.CsvSeparator),
            QString::number(qint32(s.TxMode)),
            QString::number(qint32(s.RxMode)),
            QString::number(qint32(s.IcMode)),
            s.TxFilename,
            s.RxFilename,
            s.IcFilename,
            QString::number(s.TxFileFreq),
            QString::number(s.RxFileFreq),
            QString::number(s.IcFileFreq),
            QString::number(s.LastRunOk),
            QString::number(s.ModemType),
            QString::number(s.CommPort),
            QString::number(s.ModemLog),
            s.SmscAddr,
            s.IntlPrefix,
            QString::number(s.AutoDelete),
            QString::number(s.SmsCommands),
            s.SmsCommandsOrig.join(u'\x1F') + QString::number(s.SmsCommandsOrig.size()),
            QString::number(s.MainTabSheet),
            s.ListFilename,
            s.RecentFilename,
            s.PhonebookFilename,
            QString::number(s.PhonebookFromSim),
            s.PhoneNumber,
            s.MessageText,
            s.MessageTextMulti,
            QString::number(s.MessageClass),
            QString::number(s.AskStatusReport),
            s.SupportMail,
            s.SupportWeb,
            s.SupportChat};
}

void loadAndSave(SettingsStore &store)
{
    const ProgramFolders folders(folder().filePath(QStringLiteral("bin")),
                                 folder().filePath(QStringLiteral("user")));
    Settings first(store, folders);
    // Catches every type, not just KestalError, since nothing at all may leave Load, whatever the
    // bytes.
    try {
        first.Load();
    } catch (...) {
        check(false, "Load never raises");
    }
    try {
        // Save may refuse with a KestalError, and then there is nothing to load back. Another
        // exception type is not caught and ends the run as a crash.
        first.Save();
    } catch (const KestalError &) {
        return;
    }
    // A new object, so that its values come from its own Load and not from what first still holds.
    Settings second(store, folders);
    second.Load();
    check(second.LoadNotice().isEmpty(), "what Save wrote loads without a reset");
    check(fields(first) == fields(second), "what Save wrote loads back the same");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    SettingsStore store(folder().filePath(QStringLiteral("config")));
    const QString path = store.filePath(App);
    QDir().mkpath(QFileInfo(path).absolutePath());
    // A backup left by an earlier input must not play a part in this one.
    QFile::remove(path + QStringLiteral(".bak"));
    // Puts the raw input back as the settings file. A failed write aborts, since the checks would
    // otherwise run on other bytes than the input.
    const auto reset = [&] {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            std::abort();
    };
    reset();
    writeOne(store, bytes);
    // writeOne may have changed the file, and loading has to start from the bytes as given.
    reset();
    loadAndSave(store);
    return 0;
}
