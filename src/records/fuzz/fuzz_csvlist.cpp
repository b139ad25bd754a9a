// libFuzzer entry point for the CSV reader and writer and the list loaders.
// The first byte chooses the separator (";", "," or TAB) and whether strings
// are quoted when written; the rest is the file. Invariants:
// - the reader gives one entry per line of the file, LF, CR LF and a lone CR
//   each ending a line, whether the lines parse or not;
// - a row written and read back is unchanged (the row: the input's lines as
//   fields, without their line breaks, since a row never spans lines);
// - the message-list and phonebook loaders give a result or a KestalError.
#include <foundation/CSVFile.h>
#include <foundation/KestalError.h>
#include <records/MessageList.h>
#include <records/Phonebook.h>
#include <records/ProgramFolders.h>
#include <records/Settings.h>

#include <foundation/SettingsStore.h>

#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

QTemporaryDir &folder()
{
    static QTemporaryDir dir;
    return dir;
}

QString writeFile(const char *name, const QByteArray &bytes)
{
    const QString path = folder().filePath(QString::fromLatin1(name));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
    return path;
}

// Lines by counting line ends, one character at a time.
template <typename Text> qsizetype countLines(const Text &text, qsizetype from)
{
    qsizetype lines = 0;
    qsizetype lineStart = from;
    for (qsizetype i = from; i < text.size(); ++i) {
        if (text[i] == '\n' || text[i] == '\r') {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            ++lines;
            lineStart = i + 1;
        }
    }
    return lines + (lineStart < text.size() ? 1 : 0);
}

qsizetype expectedLines(const QByteArray &bytes)
{
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE
                                                            : QStringConverter::Utf16BE);
        const QString text = decoder.decode(QByteArrayView(bytes).sliced(2));
        return countLines(text, 0);
    }
    return countLines(bytes, bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0);
}

void readWhole(const QString &path, QChar separator, qsizetype lines)
{
    CSVFile csv;
    for (const bool skip : {false, true}) {
        check(csv.Parse(path, separator, skip, skip, true).size() == lines, "one entry per line");
        try {
            check(csv.Parse(path, separator, skip, skip, false).size() == lines, "one entry per line");
        } catch (const KestalError &) {
        }
    }
}

void roundTrip(const QByteArray &bytes, QChar separator, bool quoteStrings)
{
    QStringList fields = QString::fromUtf8(bytes).split(u'\n');
    for (QString &field : fields)
        field.remove(u'\r');
    QVariantList values;
    for (const QString &field : fields)
        values.append(field);
    const QString path = folder().filePath(QStringLiteral("written.csv"));
    CSVFile csv;
    csv.OpenFile(path, separator, quoteStrings, QStringLiteral("yyyy/mm/dd hh:nn:ss"), -1, false);
    // A first row, so the row under test does not start the file (where a
    // leading U+FEFF would be taken for a byte-order mark).
    csv.WriteRow(QStringLiteral("first"));
    csv.WriteRowValues(values);
    csv.CommitFile();
    const QList<CSVFile::Entry> entries = csv.Parse(path, separator, false, false, false);
    check(entries.size() == 2, "two rows written, two read");
    check(entries.at(1) && *entries.at(1) == fields, "a row written reads back unchanged");
}

void loadLists(const QString &path, QChar separator)
{
    static SettingsStore store(folder().filePath(QStringLiteral("config")));
    static Settings settings(store, ProgramFolders(folder().filePath(QStringLiteral("bin")),
                                                   folder().filePath(QStringLiteral("user"))));
    try {
        LoadMessageList(path, separator, QStringLiteral("default <Reference>"));
    } catch (const KestalError &) {
    }
    try {
        LoadMessageList(path, separator, QString());
    } catch (const KestalError &) {
    }
    Phonebook phonebook(settings);
    try {
        phonebook.LoadPhonebookFile(path, separator, 2, 0);
    } catch (const KestalError &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    static const QChar separators[] = {u';', u',', u'\t'};
    const QChar separator = separators[data[0] % 3];
    const bool quoteStrings = (data[0] & 0x80) != 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    const QString path = writeFile("list.csv", bytes);
    readWhole(path, separator, expectedLines(bytes));
    loadLists(path, separator);
    roundTrip(bytes, separator, quoteStrings);
    return 0;
}
