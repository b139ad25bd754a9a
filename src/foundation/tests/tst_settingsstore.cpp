/*
 * Tests SettingsStore and SettingsFile against real INI files in a temporary folder. A typical
 * test plants a file with writeFile or lets the store create it, acts through the store, then
 * compares the value read back as well as the raw bytes on disk, so damage to neighbouring lines
 * shows up. Errors are compared by number through raisedNumber: 5 for a bad name or a missing
 * thing to delete, 75 where the file cannot be read, saved or copied or the store is read-only.
 * The tests share the folder in m_dir, which init() replaces before each run.
 */
#include "foundation/KestalError.h"
#include "foundation/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {
// Serves as both folder name and file name below the store's root, see iniPath().
const QString App = QStringLiteral("Vardeck");
const QString Sec = QStringLiteral("Settings");

// Gives an empty array when the file cannot be opened, so a missing file compares equal to empty
// content. deleteMissing_raises relies on this for its rows without a file.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the folder first, since a test may plant its file before a store has made one. It
// returns nothing because QVERIFY leaves the function with a plain return.
void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Runs `operation` and returns the number of the KestalError it raised, 0 when it raised none.
template <typename Operation> qint32 raisedNumber(Operation operation)
{
    // Other exception types pass through, so an unexpected one is not mistaken for a numbered
    // error.
    try {
        operation();
    } catch (const KestalError &error) {
        return error.number();
    }
    return 0;
}
} // namespace

class TestSettingsStore : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() before each test function and again before each data row, so no row
    // sees the file another one left.
    void init();

    void missingKey_givesDefault();
    void defaultLocation_followsXdgConfigHome();
    void value_roundTripsExactly_data();
    void value_roundTripsExactly();
    void handTypedValue_readsAsTyped_data();
    void handTypedValue_readsAsTyped();
    void write_keepsRestOfHandEditedFile();
    void keyStartingWithU_FEFF_isFoundAgain();
    void deleteKey_removesEveryCaseVariant();
    void deleteSection_keepsOtherSectionsAndTheirComments();
    void deleteMissing_raises_data();
    void deleteMissing_raises();
    void badName_raisesAndWritesNothing_data();
    void badName_raisesAndWritesNothing();
    void failedSave_leavesOldFileIntact_data();
    void failedSave_leavesOldFileIntact();
    void file_changesReachTheFileAtSave();
    void unreadableFile_raisesAndIsNotReplaced_data();
    void unreadableFile_raisesAndIsNotReplaced();
    void backUp_copiesTheFileAsItIs();

private:
    // Assigning a new QTemporaryDir destroys the previous one, which removes its folder from disk.
    // That needs write permission on what is inside, hence the permission resets in the tests that
    // take it away.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString iniPath() const { return m_dir->path() + "/Vardeck/Vardeck.ini"; }
};

void TestSettingsStore::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestSettingsStore::missingKey_givesDefault()
{
    SettingsStore store(m_dir->path());
    QCOMPARE(store.ReadSetting(App, Sec, "CommPort", "1"), QString("1"));
    // This check has to come before the first write, which creates the file.
    QVERIFY(!QFile::exists(iniPath())); // reading creates nothing

    store.WriteSetting(App, Sec, "ModemType", "5");
    // Now the file and the section exist but not this key; the next line asks for an existing key
    // under a section that does not exist. Both must still give the default.
    QCOMPARE(store.ReadSetting(App, Sec, "CommPort", "1"), QString("1"));
    QCOMPARE(store.ReadSetting(App, "Other", "ModemType", "x"), QString("x"));
}

void TestSettingsStore::defaultLocation_followsXdgConfigHome()
{
    // A null array means the variable was not set, so it is unset again below rather than set to
    // an empty text.
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", m_dir->path().toUtf8());
    SettingsStore store;
    // The environment is restored right after this write and before the checks, because a failing
    // QCOMPARE returns at once and would leave later tests with the changed variable. The store
    // must still know its folder after that: filePath() is asked once the old value is back.
    store.WriteSetting(App, Sec, "CommPort", "4");
    if (saved.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", saved);

    QCOMPARE(store.filePath(App), iniPath());
    QCOMPARE(readAll(iniPath()), QByteArray("[Settings]\nCommPort=4\n"));
}

void TestSettingsStore::value_roundTripsExactly_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("storedLine"); // empty: not checked

    // Rows up to the inner quotes hold characters that mean something elsewhere in INI files or in
    // escapes, yet need no quoting here. The line splits at its first equals sign, and backslashes
    // in an unquoted value are plain text, so C:\new does not turn into a line break.
    QTest::newRow("separators stay plain") << "a,b;c=d#e" << QByteArray("Key=a,b;c=d#e");
    QTest::newRow("backslashes stay plain") << R"(C:\new\table\)" << QByteArray(R"(Key=C:\new\table\)");
    QTest::newRow("inner quotes stay plain") << R"(say "hi" now)" << QByteArray(R"(Key=say "hi" now)");
    QTest::newRow("empty") << "" << QByteArray("Key=");
    // A line break would split the entry in two, so the value is put in quotes with the break
    // written as backslash and n. Inside quotes a real backslash is doubled, which keeps the two
    // apart in the next row: the typed \n is stored as \\n and the true break as \n.
    QTest::newRow("line break") << "one\ntwo" << QByteArray(R"(Key="one\ntwo")");
    QTest::newRow("line break and backslash-n text") << "a\\n\nb" << QByteArray(R"(Key="a\\n\nb")");
    QTest::newRow("all the awkward characters") << "x,=;\\\"\r\n\t y" << QByteArray();
    // The expected text is a raw string, so \x00 is four characters in the file. The escape takes
    // two hex digits and no more: the b after \x7f is itself a hex digit and must come back as a
    // letter.
    QTest::newRow("other control characters")
        << QString("a") + QChar(0) + QChar(1) + QChar(0x7f) + "b" << QByteArray(R"(Key="a\x00\x01\x7fb")");
    // Reading drops blanks around an unquoted value, so quotes are what preserves them here.
    QTest::newRow("leading and trailing blanks") << "  padded\t" << QByteArray(R"(Key="  padded\t")");
    // Stored plain, this value would lose its own quotes when read. A lone quote has no partner to
    // close it, so it can stay as it is.
    QTest::newRow("whole value in quotes") << R"("quoted")" << QByteArray(R"(Key="\"quoted\"")");
    QTest::newRow("lone quote") << "\"" << QByteArray("Key=\"");
    QTest::newRow("non-ASCII") << QString::fromUtf8("città € 😀")
                               << QString::fromUtf8("Key=città € 😀").toUtf8();
    QTest::newRow("line separator") << QString("a") + QChar(0x2028) + "b" << QByteArray(R"(Key="a\u2028b")");
}

void TestSettingsStore::value_roundTripsExactly()
{
    QFETCH(QString, value);
    QFETCH(QByteArray, storedLine);

    // Each statement uses a new store, so the second write has to load the file and carry the Key
    // line through unchanged.
    SettingsStore(m_dir->path()).WriteSetting(App, Sec, "Key", value);
    SettingsStore(m_dir->path()).WriteSetting(App, Sec, "After", "z");

    // A fresh store reads the file: the value persisted at once.
    SettingsStore reader(m_dir->path());
    // The default differs from the values in the table, so a lost key cannot pass for a stored
    // empty value.
    QCOMPARE(reader.ReadSetting(App, Sec, "Key", "<default>"), value);
    QCOMPARE(reader.ReadSetting(App, Sec, "After", "<default>"), QString("z"));

    const QList<QByteArray> lines = readAll(iniPath()).split('\n');
    QCOMPARE(lines.size(), 4); // header, two keys, final line break: nothing broke a line
    // Key was written first, so its line directly follows the section header at index 0.
    if (!storedLine.isEmpty())
        QCOMPARE(lines[1], storedLine);
}

void TestSettingsStore::handTypedValue_readsAsTyped_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    // Commas do not make a list, unlike in QSettings' INI format: the text comes back whole,
    // including the blank after the comma in the next row.
    QTest::newRow("list is one text")
        << QByteArray("[Settings]\nSmsCommandsOrig=+39*,+41*\n") << "SmsCommandsOrig"
        << "+39*,+41*";
    QTest::newRow("blank after comma kept")
        << QByteArray("[Settings]\nSmsCommandsOrig=+39*, +41*\n") << "SmsCommandsOrig"
        << "+39*, +41*";
    QTest::newRow("blanks around key and value dropped")
        << QByteArray("[Settings]\n  CommPort \t=  5 \t\n") << "CommPort"
        << "5";
    // A semicolon starts a comment at the beginning of a line or after a section header, but not
    // within a value.
    QTest::newRow("semicolon inside value") << QByteArray("[Settings]\nX=a ;b\n") << "X"
                                            << "a ;b";
    QTest::newRow("backslashes") << QByteArray("[Settings]\nListPath=C:\\new\\table\n") << "ListPath"
                                 << "C:\\new\\table";
    // The file holds "line1\nline2\t\"q\"" with its outer quotes. Those are removed and the
    // escapes become a line break, a tab and two quotes.
    QTest::newRow("quoted value with escapes")
        << QByteArray("[Settings]\nMsg=\"line1\\nline2\\t\\\"q\\\"\"\n") << "Msg"
        << "line1\nline2\t\"q\"";
    QTest::newRow("quoted value keeps blanks") << QByteArray("[Settings]\nMsg = \"  x  \" \n") << "Msg"
                                               << "  x  ";
    QTest::newRow("unknown escapes kept") << QByteArray("[Settings]\nMsg=\"C:\\dir\\x4\\\"\n") << "Msg"
                                          << "C:\\dir\\x4\\";
    QTest::newRow("quote only at start") << QByteArray("[Settings]\nMsg=\"abc\n") << "Msg"
                                         << "\"abc";
    QTest::newRow("empty value is not missing") << QByteArray("[Settings]\nCommPort=\n") << "CommPort"
                                                << "";
    QTest::newRow("key in other letter case") << QByteArray("[Settings]\ncommport=7\n") << "CommPort"
                                              << "7";
    QTest::newRow("section in other letter case") << QByteArray("[SETTINGS]\nCommPort=7\n") << "commPORT"
                                                  << "7";
    QTest::newRow("section header with comment")
        << QByteArray("[Settings] ; main\nCommPort=7\n") << "CommPort"
        << "7";
    QTest::newRow("CRLF line ends") << QByteArray("[Settings]\r\nCommPort=3\r\nX=4\r\n") << "CommPort"
                                    << "3";
    // If the three mark bytes were not skipped, the first line would not be recognised as a header
    // and CommPort would belong to no section.
    QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF[Settings]\nCommPort=3\n") << "CommPort"
                                     << "3";
    // Carriage returns at the end of a line are dropped whatever the other lines use, and however
    // many there are; one in the middle of a value is kept, as the rows below show.
    QTest::newRow("CR LF in a file of LF line ends")
        << QByteArray("[Settings]\nCommPort=3\r\nX=4\n") << "CommPort"
        << "3";
    QTest::newRow("two CRs before the LF") << QByteArray("[Settings]\nCommPort=3\r\r\nX=4\n") << "CommPort"
                                           << "3";
    QTest::newRow("CR inside a value") << QByteArray("[Settings]\r\nMsg=a\rb\r\n") << "Msg"
                                       << "a\rb";
    QTest::newRow("no final line break") << QByteArray("[Settings]\nCommPort=3") << "CommPort"
                                         << "3";
    QTest::newRow("first of duplicates") << QByteArray("[Settings]\nCommPort=3\nCOMMPORT=4\n") << "CommPort"
                                         << "3";
    // Sections whose names differ only in letter case count as one, so the search must go on past
    // [Other] to the second block.
    QTest::newRow("second section of the same name")
        << QByteArray("[Settings]\nA=1\n[Other]\nCommPort=9\n[settings]\nCommPort=3\n") << "CommPort"
        << "3";
    // The remaining rows expect the default: a commented line is no entry, a key above the first
    // header belongs to no section, and other sections are not searched.
    QTest::newRow("commented-out key") << QByteArray("[Settings]\n;CommPort=9\n# CommPort=8\n") << "CommPort"
                                       << "<default>";
    QTest::newRow("key before any section") << QByteArray("CommPort=9\n[Settings]\n") << "CommPort"
                                            << "<default>";
    QTest::newRow("key of another section") << QByteArray("[Other]\nCommPort=9\n") << "CommPort"
                                            << "<default>";
}

void TestSettingsStore::handTypedValue_readsAsTyped()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, key);
    QFETCH(QString, expected);

    writeFile(iniPath(), file);
    QCOMPARE(SettingsStore(m_dir->path()).ReadSetting(App, Sec, key, "<default>"), expected);
    // Writing another key leaves it as it read.
    SettingsStore(m_dir->path()).WriteSetting(App, Sec, "Other.Key", "x");
    // The row without a final line break depends on the writer adding one first; joined to the old
    // line, the value would read 3Other.Key=x. Where the file has no [Settings] yet, the new
    // section must not take over keys that stand elsewhere.
    QCOMPARE(SettingsStore(m_dir->path()).ReadSetting(App, Sec, key, "<default>"), expected);
}

void TestSettingsStore::write_keepsRestOfHandEditedFile()
{
    // The last line holds the byte E9, which is not valid UTF-8 in this place. Decoding and
    // encoding the whole file would replace it, so untouched lines have to be kept as bytes.
    writeFile(iniPath(), "; Vardeck settings, edited by hand\n"
                         "\n"
                         "[Settings]\n"
                         "  commport = 3   ; old port\n"
                         "Main.Left=100\n"
                         "odd line without equals\n"
                         "\n"
                         "; the next one is mine\n"
                         "[Mine]\n"
                         "CommPort=keep\n"
                         "bad utf8=\xE9t\xE9\n");
    SettingsStore store(m_dir->path());
    // Replaces just the value in the existing line: indentation, the spelling commport and the
    // blanks around the equals sign survive. The text "; old port" goes, because it is part of the
    // old value and not a comment.
    store.WriteSetting(App, Sec, "CommPort", "12");
    // A new key goes after the last filled line of its section, ahead of the blank line and the
    // comment that lead in to [Mine].
    store.WriteSetting(App, Sec, "CsvSeparator", "59");

    QCOMPARE(readAll(iniPath()), QByteArray("; Vardeck settings, edited by hand\n"
                                            "\n"
                                            "[Settings]\n"
                                            "  commport = 12\n"
                                            "Main.Left=100\n"
                                            "odd line without equals\n"
                                            "CsvSeparator=59\n"
                                            "\n"
                                            "; the next one is mine\n"
                                            "[Mine]\n"
                                            "CommPort=keep\n"
                                            "bad utf8=\xE9t\xE9\n"));
    QCOMPARE(store.ReadSetting(App, "Mine", "CommPort"), QString("keep"));
}

void TestSettingsStore::keyStartingWithU_FEFF_isFoundAgain()
{
    // Only at the start of the file are those bytes a byte-order mark.
    const QString key = QString(QChar(0xFEFF)) + "Key";
    writeFile(iniPath(), "[Settings]\nA=1\n");
    SettingsStore store(m_dir->path());
    store.WriteSetting(App, Sec, key, "one");
    // The second write must find the line made by the first. If the mark were stripped from the
    // key on reading, the file would end up with two such lines instead of one.
    store.WriteSetting(App, Sec, key, "two");
    QCOMPARE(store.ReadSetting(App, Sec, key), QString("two"));
    QCOMPARE(store.ReadSetting(App, Sec, "Key", "none"), QString("none"));
    QCOMPARE(readAll(iniPath()), QByteArray("[Settings]\nA=1\n\xEF\xBB\xBFKey=two\n"));
}

void TestSettingsStore::deleteKey_removesEveryCaseVariant()
{
    writeFile(iniPath(), "[Settings]\nSetSMSC=1\nA=1\nsetsmsc=0\n[Other]\nSetSmsc=1\n");
    SettingsStore store(m_dir->path());
    // Removing just the first match would bring the later setsmsc=0 to light, and the deleted key
    // would seem to have changed its value instead.
    store.DeleteSetting(App, Sec, "SetSmsc");

    QCOMPARE(store.ReadSetting(App, Sec, "SetSMSC", "gone"), QString("gone"));
    QCOMPARE(readAll(iniPath()), QByteArray("[Settings]\nA=1\n[Other]\nSetSmsc=1\n"));
}

void TestSettingsStore::deleteSection_keepsOtherSectionsAndTheirComments()
{
    // [Settings] appears twice in different letter case, and both blocks must go. The comment
    // about B lies between two of its keys and goes with them, while the blank line and comment
    // directly above [Mine] belong to what follows and stay.
    writeFile(iniPath(),
              "; top\n[Other]\nX=1\n[settings]\nA=1\n; about B\nB=2\n\n; introduces Mine\n[Mine]\nY=2\n"
              "[Settings]\nC=3\n");
    SettingsStore store(m_dir->path());
    store.DeleteSetting(App, Sec);

    QCOMPARE(readAll(iniPath()), QByteArray("; top\n[Other]\nX=1\n\n; introduces Mine\n[Mine]\nY=2\n"));
    // Writing after the deletion has to start the section anew; B must not come back with it.
    store.WriteSetting(App, Sec, "A", "new");
    QCOMPARE(store.ReadSetting(App, Sec, "A"), QString("new"));
    QCOMPARE(store.ReadSetting(App, Sec, "B", "none"), QString("none"));
}

void TestSettingsStore::deleteMissing_raises_data()
{
    QTest::addColumn<QByteArray>("file"); // empty: no file at all
    QTest::addColumn<QString>("key");     // empty: delete the section

    QTest::newRow("key, no file") << QByteArray() << "LongMessages";
    QTest::newRow("key, no such key") << QByteArray("[Settings]\nA=1\n") << "LongMessages";
    // The key exists, but under [Other]: the delete must raise rather than reach into a different
    // section.
    QTest::newRow("key, only in another section")
        << QByteArray("[Other]\nLongMessages=1\n") << "LongMessages";
    QTest::newRow("section, no file") << QByteArray() << "";
    QTest::newRow("section, only others") << QByteArray("[Other]\nA=1\n") << "";
}

void TestSettingsStore::deleteMissing_raises()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, key);
    if (!file.isEmpty())
        writeFile(iniPath(), file);

    SettingsStore store(m_dir->path());
    const qint32 number = raisedNumber([&] {
        if (key.isEmpty())
            store.DeleteSetting(App, Sec);
        else
            store.DeleteSetting(App, Sec, key);
    });
    QCOMPARE(number, 5);
    // Nothing may be written on the way to the error; for the rows without a file both sides are
    // empty.
    QCOMPARE(readAll(iniPath()), file);
}

void TestSettingsStore::badName_raisesAndWritesNothing_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");

    // These names could not be read back as written. Key a=b with value v would make the line
    // a=b=v, which reads as key a with value b=v; [x would look like a header and ;x like a
    // comment.
    QTest::newRow("key with equals") << Sec << "a=b";
    QTest::newRow("empty key") << Sec << "";
    QTest::newRow("key with line break") << Sec << "a\nb";
    QTest::newRow("key looking like a section") << Sec << "[x";
    QTest::newRow("key looking like a comment") << Sec << ";x";
    QTest::newRow("section with closing bracket") << "a]b"
                                                  << "Key";
    QTest::newRow("empty section") << ""
                                   << "Key";
}

void TestSettingsStore::badName_raisesAndWritesNothing()
{
    QFETCH(QString, section);
    QFETCH(QString, key);

    SettingsStore store(m_dir->path());
    QCOMPARE(raisedNumber([&] { store.WriteSetting(App, section, key, "v"); }), 5);
    // Names are checked before anything reaches the disk, so not even an empty file may appear.
    QVERIFY(!QFile::exists(iniPath()));
}

void TestSettingsStore::failedSave_leavesOldFileIntact_data()
{
    QTest::addColumn<bool>("readOnlyFolder");

    // With a file name that long there is no room for the temporary name the new file gets before it is
    // renamed over the old one: the save fails after the new content was written, even for root.
    QTest::newRow("no room for the temporary file") << false;
    QTest::newRow("read-only folder") << true;
}

void TestSettingsStore::failedSave_leavesOldFileIntact()
{
    QFETCH(bool, readOnlyFolder);

    // With .ini added the long name has 254 characters, just below the usual Linux limit of 255
    // for one name. The first save needs to succeed, and does so as long as no longer temporary
    // name is required for it.
    const QString app = readOnlyFolder ? App : QString(250, u'v');
    SettingsStore store(m_dir->path());
    store.WriteSetting(app, Sec, "CommPort", "3");
    const QString folder = QFileInfo(store.filePath(app)).absolutePath();
    const QByteArray before = readAll(store.filePath(app));
    QVERIFY(!before.isEmpty());

    if (readOnlyFolder) {
        // Without write permission on the folder no file can be created or renamed in it, although
        // the settings file itself stays writable.
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        // Root is not held back by the permission bits, so the save would succeed and the row
        // would prove nothing. The permissions are put back before skipping, so that the folder
        // can be removed.
        if (QFileInfo(folder).isWritable()) {
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QSKIP("folder permissions do not bind this user (root)");
        }
    }
    const qint32 number =
        raisedNumber([&] { store.WriteSetting(app, Sec, "CommPort", QString(5000, u'x')); });
    // Comes before the checks, since a failing one returns at once and would leave a folder that
    // cannot be cleaned up.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QCOMPARE(number, 75);
    QCOMPARE(readAll(store.filePath(app)), before);
    // The settings file must be the one entry left. Hidden files are counted too, so a leftover
    // temporary file cannot go unnoticed.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 1);
    QCOMPARE(store.ReadSetting(app, Sec, "CommPort"), QString("3"));
}

void TestSettingsStore::file_changesReachTheFileAtSave()
{
    const QByteArray before("; mine\n[Settings]\nA=1\nB=2\n[Other]\nA=x\n");
    writeFile(iniPath(), before);
    SettingsStore store(m_dir->path());
    // Open() hands out a copy held in memory. Changes to it are visible through its own
    // ReadSetting straight away, while the disk keeps the old bytes until Save().
    SettingsFile file = store.Open(App);
    // Lower-case a finds the line A=1, which keeps its spelling and becomes A=10.
    file.WriteSetting(Sec, "a", "10");
    file.DeleteSetting(Sec, "B");
    file.WriteSetting(Sec, "C", "3");
    QCOMPARE(file.ReadSetting(Sec, "A"), QString("10"));
    QCOMPARE(file.ReadSetting(Sec, "B", "gone"), QString("gone"));
    QCOMPARE(file.ReadSetting("Other", "A"), QString("x"));
    QVERIFY(file.IsChanged());
    QCOMPARE(readAll(iniPath()), before); // nothing written yet

    file.Save();
    QVERIFY(!file.IsChanged());
    QCOMPARE(readAll(iniPath()), QByteArray("; mine\n[Settings]\nA=10\nC=3\n[Other]\nA=x\n"));
    // The object stays usable after Save() and reflects what was saved, so deleting B a second
    // time finds nothing.
    QCOMPARE(raisedNumber([&] { file.DeleteSetting(Sec, "B"); }), 5);

    // A read-only store takes no change; reading goes on.
    store.SetReadOnly(true);
    const QByteArray saved = readAll(iniPath());
    QCOMPARE(raisedNumber([&] { store.WriteSetting(App, Sec, "C", "4"); }), 75);
    QCOMPARE(raisedNumber([&] { store.DeleteSetting(App, Sec); }), 75);
    SettingsFile held = store.Open(App);
    // The change in memory is accepted even though the store is read-only; the refusal comes at
    // Save(), which is where the disk would be touched.
    held.WriteSetting(Sec, "C", "5");
    QCOMPARE(raisedNumber([&] { held.Save(); }), 75);
    QCOMPARE(readAll(iniPath()), saved);
    QCOMPARE(store.ReadSetting(App, Sec, "C"), QString("3"));
    store.SetReadOnly(false);

    // A file only read is not written again: not even into a folder that is gone.
    SettingsFile unchanged = store.Open(App);
    // The content was loaded by Open(), so the folder can be removed afterwards. Save() must then
    // return without an error and without creating the folder again, because nothing was changed.
    QCOMPARE(unchanged.ReadSetting(Sec, "C"), QString("3"));
    QVERIFY(QDir(m_dir->path() + "/Vardeck").removeRecursively());
    unchanged.Save();
    QVERIFY(!QFile::exists(iniPath()));
}

void TestSettingsStore::unreadableFile_raisesAndIsNotReplaced_data()
{
    QTest::addColumn<QString>("kind");
    // In each row something exists at the file's path but cannot be read as a file. Treating that
    // as a missing file would let the next write replace it.
    QTest::newRow("a folder in its place") << "folder";
    QTest::newRow("a FIFO in its place") << "fifo";
    QTest::newRow("no read permission") << "permission";
}

void TestSettingsStore::unreadableFile_raisesAndIsNotReplaced()
{
#ifdef Q_OS_UNIX
    QFETCH(QString, kind);
    QVERIFY(QDir().mkpath(m_dir->path() + "/Vardeck"));
    if (kind == "folder") {
        QVERIFY(QDir().mkpath(iniPath() + "/inside"));
    } else if (kind == "fifo") {
        // Opened for reading, it would wait for a writer for ever.
        QCOMPARE(::mkfifo(QFile::encodeName(iniPath()).constData(), 0600), 0);
    } else {
        writeFile(iniPath(), "[Settings]\nCommPort=3\n");
        // Write permission remains, so a store that took the unreadable file for an empty one
        // could still overwrite it and lose the port.
        QVERIFY(QFile::setPermissions(iniPath(), QFile::WriteOwner));
        if (QFileInfo(iniPath()).isReadable())
            QSKIP("file permissions do not bind this user (root)");
    }
    const QFileInfo before(iniPath());

    SettingsStore store(m_dir->path());
    // All four calls have to read the file first and fail there. The delete therefore gives 75,
    // not the 5 it gives when there is no file at all.
    QCOMPARE(raisedNumber([&] { store.Open(App); }), 75);
    QCOMPARE(raisedNumber([&] { store.ReadSetting(App, Sec, "CommPort"); }), 75);
    QCOMPARE(raisedNumber([&] { store.WriteSetting(App, Sec, "CommPort", "4"); }), 75);
    QCOMPARE(raisedNumber([&] { store.DeleteSetting(App, Sec); }), 75);
    const QFileInfo after(iniPath());
    // The content cannot be read back here, so kind and size show that the entry is the same one.
    QCOMPARE(after.isDir(), before.isDir());
    QCOMPARE(after.isFile(), before.isFile());
    QCOMPARE(after.size(), before.size());
    // No temporary file or backup may be left beside it.
    QCOMPARE(QDir(m_dir->path() + "/Vardeck")
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
             QStringList{"Vardeck.ini"});
    QFile::setPermissions(iniPath(), QFile::ReadOwner | QFile::WriteOwner);
#else
    QSKIP("needs FIFOs and file permissions");
#endif
}

void TestSettingsStore::backUp_copiesTheFileAsItIs()
{
    // A byte-order mark, CRLF line ends, a line without equals and a byte that is not valid UTF-8:
    // parsing and rewriting could alter these, so the backup has to copy bytes.
    const QByteArray content("\xEF\xBB\xBF[Settings]\r\nTxMode=99999999999999\r\nodd\xE9line\r\n");
    writeFile(iniPath(), content);
    writeFile(iniPath() + ".bak", "an older copy, longer than the new one: it must go entirely\n");
    SettingsStore store(m_dir->path());
    QCOMPARE(store.BackUp(App), iniPath() + ".bak");
    QCOMPARE(readAll(iniPath() + ".bak"), content);
    QCOMPARE(readAll(iniPath()), content);

    // No copy where a folder stands in its way; the file stays.
    QVERIFY(QFile::remove(iniPath() + ".bak"));
    // The folder is not empty, so it cannot simply be removed to make room for the copy.
    QVERIFY(QDir().mkpath(iniPath() + ".bak/inside"));
    QCOMPARE(raisedNumber([&] { store.BackUp(App); }), 75);
    QCOMPARE(readAll(iniPath()), content);
    // No copy of a file that is not there.
    QCOMPARE(raisedNumber([&] { SettingsStore(m_dir->path() + "/none").BackUp(App); }), 75);
}

// Runs the tests with a QCoreApplication, so no display is needed. The .moc include after it is
// required because the Q_OBJECT class is defined in a source file, and it must follow the class
// definition.
QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
