/*
 * Checks how the program's settings are read from an ini file, corrected and written back. Each
 * row gets its own temporary folder and store from init(); most tests then write the file by hand,
 * load a Settings over it and compare its fields, the file, or both. The store outlasts the
 * Settings objects made in a row, so loading a second one shows what the next start of the program
 * would find. Three kinds of trouble are kept apart: a value that cannot be read resets the
 * section after a copy is made, a file that cannot be read or copied is left alone for the whole
 * run, and a store that cannot write throws.
 */
#include "records/Settings.h"

#include "foundation/KestalError.h"
#include "foundation/KestalResource.h"
#include "foundation/SettingsStore.h"
#include "resources/StringTables.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {
const QString App = QStringLiteral("Vardeck");
const QString Sec = QStringLiteral("Settings");
// Tells an absent key from one stored with an empty text. As a value in a data row it means that
// the key is left out of the file.
const QString Missing = QStringLiteral("<missing>");

using KeyValues = QList<std::pair<QString, QString>>;

// The key=value lines of the file's [Settings] section, in file order.
KeyValues settingsLines(const QString &path)
{
    // Reads the raw file and not the store, so that the order and spelling of the lines can be
    // compared as well.
    QFile file(path);
    // A file that cannot be opened gives the same empty list as a section without lines, so
    // comparing with an empty list does not prove that the file exists.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    KeyValues result;
    bool inSettings = false;
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        // Each header sets the flag anew, so a second [Settings] section would be collected too.
        // The match is exact in letter case, and a CR at the end of the line would break it. A
        // value keeps any further equals signs, as the cut is at the first one.
        if (line.startsWith(u'['))
            inSettings = line == u"[Settings]";
        else if (inSettings && line.contains(u'='))
            result.append({line.section(u'=', 0, 0), line.section(u'=', 1)});
    }
    return result;
}

// Lets a data row name a field by its key. The fields differ in width, and qint64 holds each of
// them. A name that is not in the table gives an empty std::function, and calling that throws, so
// a row for another field needs an entry here first.
qint64 numberField(const Settings &s, const QString &name)
{
    static const QHash<QString, std::function<qint64(const Settings &)>> fields = {
        {"AlertMode", [](const Settings &s) { return qint32(s.AlertMode); }},
        {"CommPort", [](const Settings &s) { return s.CommPort; }},
        {"ModemType", [](const Settings &s) { return s.ModemType; }},
        {"MessageClass", [](const Settings &s) { return s.MessageClass; }},
        {"MainTabSheet", [](const Settings &s) { return s.MainTabSheet; }},
        {"TxFileFreq", [](const Settings &s) { return s.TxFileFreq; }},
        {"RxFileFreq", [](const Settings &s) { return s.RxFileFreq; }},
        {"IcFileFreq", [](const Settings &s) { return s.IcFileFreq; }},
    };
    return fields.value(name)(s);
}
} // namespace

class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void emptyStore_loadsDefaultsAndIsFirstRun_data();
    void emptyStore_loadsDefaultsAndIsFirstRun();
    void save_writesVersionAndEveryKeyInOrder();
    void saveLastRunOk_writesOnlyThatKeyAtOnce();
    void unreadableValue_resetsWholeSection_data();
    void unreadableValue_resetsWholeSection();
    void unreadableValue_withoutRoomForTheCopy_leavesTheFile();
    void unreadableFile_defaultsAndNothingSaved_data();
    void unreadableFile_defaultsAndNothingSaved();
    void numberReading_data();
    void numberReading();
    void fileFreq_zeroUnlessDailyFile_data();
    void fileFreq_zeroUnlessDailyFile();
    void migration_data();
    void migration();
    void csvSeparator_data();
    void csvSeparator();
    void booleans_data();
    void booleans();
    void smsCommandsOrig_data();
    void smsCommandsOrig();
    void notifyMode_data();
    void notifyMode();
    void alertAndJournalChoices_data();
    void alertAndJournalChoices();
    void handEditedFile_keysInAnyCaseKeepTheirSpelling();
    void awkwardTexts_roundTrip();
    void failingStore_reachesCaller();

private:
    QString iniPath() const { return m_store->filePath(App); }
    void writeIni(const QByteArray &content);
    // ReadSetting() hands back its last argument when the key is absent.
    QString stored(const QString &key) const { return m_store->ReadSetting(App, Sec, key, Missing); }
    // A Settings over the test's store, loaded.
    std::unique_ptr<Settings> loaded();

    // Declared before the store, so that at the end the store is destroyed first and its folder
    // after it.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SettingsStore> m_store;
    QString m_root;
};

void TestSettings::init()
{
    // Entry 100 holds the language code. Setting this small table before each row also replaces
    // the English tables that some tests install, so a test that compares message texts must
    // install them again itself.
    SetStringTable({{100, "en"}});
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_root = m_dir->path() + "/root";
    // The program folder handed to ProgramFolders is root/bin, and the default paths are expected
    // beside it, such as root/Data and root/Log.
    QVERIFY(QDir().mkpath(m_root + "/bin"));
    // The config folder is not created here: the store makes it when it first writes, and
    // failingStore_reachesCaller() puts a file in its place.
    m_store = std::make_unique<SettingsStore>(m_dir->path() + "/config");
}

void TestSettings::writeIni(const QByteArray &content)
{
    // The store may not have written yet, so its folder can be missing. A failed QVERIFY leaves
    // just this helper, not the test that called it.
    QVERIFY(QDir().mkpath(QFileInfo(iniPath()).absolutePath()));
    QFile file(iniPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

std::unique_ptr<Settings> TestSettings::loaded()
{
    auto settings =
        std::make_unique<Settings>(*m_store, ProgramFolders(m_root + "/bin", m_dir->path() + "/user"));
    // A separate step: the constructor already sets names and language, but stored values and
    // their defaults arrive with Load().
    settings->Load();
    return settings;
}

void TestSettings::emptyStore_loadsDefaultsAndIsFirstRun_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << "en";
    QTest::newRow("Italian") << "it";
}

void TestSettings::emptyStore_loadsDefaultsAndIsFirstRun()
{
    QFETCH(QString, language);
    SetStringTable({{100, language}});

    // Built here and not through loaded(), because the state between the constructor and Load() is
    // checked too.
    Settings settings(*m_store, ProgramFolders(m_root + "/bin", m_dir->path() + "/user"));
    QCOMPARE(settings.AppName, QString("Vardeck"));
    QCOMPARE(settings.Section, QString("Settings"));
    QCOMPARE(settings.Language, language);
    QVERIFY(settings.SmsCommandsOrig.isEmpty()); // nothing until Load
    settings.Load();

    // With no version stored, the run counts as the first one. migration() ties the two together
    // for other files.
    QVERIFY(settings.IsFirstRun());
    QCOMPARE(settings.Version, QString());
    QCOMPARE(settings.LogPath, m_root + "/Log");
    QCOMPARE(settings.HelpPath, m_root + "/Doc");
    QCOMPARE(settings.DataPath, m_root + "/Data");
    QCOMPARE(settings.ListPath, m_root + "/Data/List");
    QCOMPARE(settings.TxPath, m_root + "/Data/Send");
    QCOMPARE(settings.RxPath, m_root + "/Data/Receive");
    QCOMPARE(settings.HelpFile, m_root + "/Doc/Vardeck_" + language + ".html");
    // Beside an empty store each field takes its default. Later tests build on these values: a
    // field that is back at its default shows that a reset took place.
    QCOMPARE(settings.AlertMode, SoundAlerts::Always);
    QCOMPARE(settings.CsvSeparator, QChar(u';'));
    QCOMPARE(settings.TxMode, JournalMode::Display);
    QCOMPARE(settings.RxMode, JournalMode::Display);
    QCOMPARE(settings.IcMode, JournalMode::Display);
    QCOMPARE(settings.TxFilename, QString());
    QCOMPARE(settings.RxFilename, QString());
    QCOMPARE(settings.IcFilename, QString());
    QCOMPARE(settings.TxFileFreq, qint16(0)); // 1440 stored beside a journal that is not in daily mode
    QCOMPARE(settings.RxFileFreq, qint16(0));
    QCOMPARE(settings.IcFileFreq, qint16(0));
    QCOMPARE(settings.LastRunOk, false);
    QCOMPARE(settings.ModemType, -1);
    QCOMPARE(settings.CommPort, qint16(1));
    QCOMPARE(settings.ModemLog, true);
    QCOMPARE(settings.SmscAddr, QString());
    QCOMPARE(settings.IntlPrefix, QString());
    QCOMPARE(settings.AutoDelete, false);
    QCOMPARE(settings.Reconnect, true);
    QCOMPARE(settings.DesktopNotifications, true);
    QCOMPARE(settings.SmsCommands, false);
    QCOMPARE(settings.SmsCommandsOrig, QStringList()); // nobody may command until the user says who
    QCOMPARE(settings.MainTabSheet, qint16(2));
    QCOMPARE(settings.ListFilename, QString());
    QCOMPARE(settings.RecentFilename, m_root + "/Data/List/recent.csv");
    QCOMPARE(settings.PhonebookFilename, QString());
    QCOMPARE(settings.PhonebookFromSim, false);
    QCOMPARE(settings.PhoneNumber, QString());
    QCOMPARE(settings.MessageText, QString());
    QCOMPARE(settings.MessageTextMulti, QString());
    QCOMPARE(settings.MessageClass, qint16(-1));
    QCOMPARE(settings.AskStatusReport, false);
    QVERIFY(!QFile::exists(iniPath())); // loading writes nothing
}

void TestSettings::save_writesVersionAndEveryKeyInOrder()
{
    auto settings = loaded();
    // Ends the first-run state of this object at once, without another Load().
    settings->Save();
    QVERIFY(!settings->IsFirstRun());

    const QString data = m_root + "/Data";
    // Booleans are stored as -1 and 0, choices as their numbers and the separator as its character
    // code, 59 for the semicolon. The version written is that of the program, though the one
    // loaded was empty. LastRunOk is missing because Save() does not write it.
    const KeyValues expected = {
        {"Version", "2.14.0"},
        {"ListPath", data + "/List"},
        {"TxPath", data + "/Send"},
        {"RxPath", data + "/Receive"},
        {"AlertMode", "3"},
        {"CsvSeparator", "59"},
        {"TxMode", "1"},
        {"TxFilename", ""},
        {"TxFileFreq", "0"},
        {"RxMode", "1"},
        {"RxFilename", ""},
        {"RxFileFreq", "0"},
        {"IcMode", "1"},
        {"IcFilename", ""},
        {"IcFileFreq", "0"},
        {"ModemType", "-1"},
        {"CommPort", "1"},
        {"ModemLog", "-1"},
        {"SmscAddr", ""},
        {"IntlPrefix", ""},
        {"AutoDelete", "0"},
        {"Reconnect", "-1"},
        {"DesktopNotifications", "-1"},
        {"SmsCommands", "0"},
        {"SmsCommandsOrig", ""},
        {"MainTabSheet", "2"},
        {"ListFilename", ""},
        {"RecentFilename", data + "/List/recent.csv"},
        {"PhonebookFilename", ""},
        {"PhonebookFromSim", "0"},
        {"PhoneNumber", ""},
        {"MessageText", ""},
        {"MessageTextMulti", ""},
        {"MessageClass", "-1"},
        {"AskStatusReport", "0"},
    };
    QCOMPARE(settingsLines(iniPath()), expected);

    // The next run reads back what was saved and is no first run.
    auto next = loaded();
    QVERIFY(!next->IsFirstRun());
    QCOMPARE(next->Version, QString("2.14.0"));
    QCOMPARE(next->ModemLog, true);
    QCOMPARE(next->ListPath, data + "/List");
    // Saving what was just loaded must give the same lines again, so no value may change on its
    // way through a load and a save.
    next->Save();
    QCOMPARE(settingsLines(iniPath()), expected);
}

void TestSettings::saveLastRunOk_writesOnlyThatKeyAtOnce()
{
    auto settings = loaded();
    // An unsaved change to another field: if SaveLastRunOk() wrote more than its own key,
    // CommPort=9 would turn up in the file.
    settings->CommPort = 9;
    settings->SaveLastRunOk(true);
    QCOMPARE(settingsLines(iniPath()), (KeyValues{{"LastRunOk", "-1"}}));
    QVERIFY(settings->LastRunOk);

    settings->Save(); // Save leaves LastRunOk alone
    QCOMPARE(stored("LastRunOk"), QString("-1"));
    QVERIFY(loaded()->LastRunOk);
    settings->SaveLastRunOk(false);
    QCOMPARE(stored("LastRunOk"), QString("0"));
}

// Two kinds of value count as unreadable: a number outside the range of its field, and for
// CsvSeparator also a text that is not a number throughout. For other number fields such a text is
// read as described at numberReading_data().
void TestSettings::unreadableValue_resetsWholeSection_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");

    QTest::newRow("CommPort 70000") << "CommPort"
                                    << "70000";
    // Halfway values round to the even neighbour, so this becomes 32768, one above the 16-bit
    // maximum. The range is thus judged after rounding: 32767.4 gives 32767 and is accepted in
    // numberReading_data().
    QTest::newRow("CommPort just above 16 bits after rounding") << "CommPort"
                                                                << "32767.5";
    QTest::newRow("MessageClass below 16 bits") << "MessageClass"
                                                << "-32769";
    QTest::newRow("AlertMode above 32 bits") << "AlertMode"
                                             << "2147483648";
    QTest::newRow("ModemType huge exponent") << "ModemType"
                                             << "1e400";
    // AlertMode reads this same text as 0, but a separator must be a real code, so here it causes
    // a reset. The same goes for the empty text and for a number with text after it.
    QTest::newRow("CsvSeparator abc") << "CsvSeparator"
                                      << "abc";
    QTest::newRow("CsvSeparator empty") << "CsvSeparator"
                                        << "";
    QTest::newRow("CsvSeparator with trailing text") << "CsvSeparator"
                                                     << "59x";
    QTest::newRow("CsvSeparator 256") << "CsvSeparator"
                                      << "256";
    QTest::newRow("CsvSeparator -1") << "CsvSeparator"
                                     << "-1";
    // A value that just recalls the last state of the window counts as much as the others and
    // resets the whole section too.
    QTest::newRow("last-used value MainTabSheet") << "MainTabSheet"
                                                  << "40000";
}

void TestSettings::unreadableValue_resetsWholeSection()
{
    QFETCH(QString, key);
    QFETCH(QString, text);
    // Readable values and window placement before and after the bad one.
    QString file = "[Settings]\nVersion=2.14.0\nMain.Left=100\n";
    // The readable line for the key under test is left out, so that the file holds this key once,
    // with the bad value.
    for (const QString other : {"ModemType=5", "CommPort=3", "CsvSeparator=44"}) {
        if (!other.startsWith(key + "="))
            file += other + "\n";
    }
    // Main.Left and Detail.Top are no fields of Settings but share its section, so a reset takes
    // them too. The [Other] section must come through untouched.
    file += key + "=" + text + "\nDetail.Top=2000\nMessageText=hello\n[Other]\nKeep=me\n";
    writeIni(file.toUtf8());
    // Replaces the small table from init(), as the notice is compared with its full English text.
    InstallStringTables(QLocale(QLocale::English));

    auto settings = loaded();

    // The file held readable values for other keys, yet those are back at their defaults as well:
    // a reset takes all or nothing, so stored values and defaults are not mixed.
    QCOMPARE(settings->ModemType, -1);
    QCOMPARE(settings->CommPort, qint16(1));
    QCOMPARE(settings->CsvSeparator, QChar(u';'));
    QCOMPARE(settings->MainTabSheet, qint16(2));
    QCOMPARE(settings->MessageText, QString());
    QCOMPARE(settings->ListPath, m_root + "/Data/List");
    QVERIFY(!settings->IsFirstRun());                // answers as the stored version said
    QCOMPARE(settingsLines(iniPath()), KeyValues()); // window placement went too
    QCOMPARE(m_store->ReadSetting(App, "Other", "Keep"), QString("me"));
    // The file as it was is kept, and the reason is there to report.
    QFile backup(iniPath() + ".bak");
    QVERIFY(backup.open(QIODevice::ReadOnly));
    // The copy must hold the bytes from before the reset, the bad value and the window placement
    // included, so it has to be made before the section is cleared.
    QCOMPARE(backup.readAll(), file.toUtf8());
    QCOMPARE(settings->LoadNotice(),
             "Setting <" + key + "> has an unreadable value <" + text +
                 ">: all settings were reset to their defaults. The previous settings "
                 "file is kept as <" +
                 iniPath() + ".bak>.");
    // The old contents live on in the copy, so the file itself may be written again, as the save
    // of CommPort shows.
    QVERIFY(!settings->KeepsStoredFile());
    settings->CommPort = 7;
    settings->Save();
    QCOMPARE(stored("CommPort"), QString("7"));
}

void TestSettings::unreadableValue_withoutRoomForTheCopy_leavesTheFile()
{
    // 1e308 still fits a double but lies far outside 32 bits. TxMode=3 is readable and would give
    // FixedFile if fields were taken over one by one.
    const QByteArray file = "[Settings]\nVersion=2.14.0\nTxMode=3\nTxFilename=/j.csv\nModemType=1e308\n";
    writeIni(file);
    // A folder with something in it occupies the name of the copy, so the copy cannot be made.
    // Unlike file permissions, this also stops a test run by root.
    QVERIFY(QDir().mkpath(iniPath() + ".bak/in the way"));
    InstallStringTables(QLocale(QLocale::English));

    auto settings = loaded();
    QCOMPARE(settings->TxMode, JournalMode::Display); // the defaults, as for a reset
    QCOMPARE(settings->ModemType, -1);
    // Without a copy, a reset would lose the user's settings, so the file is kept as it is and
    // this run works on defaults.
    QVERIFY(settings->KeepsStoredFile());
    QVERIFY2(
        settings->LoadNotice().startsWith(
            "Setting <ModemType> has an unreadable value <1e308>: the program runs on default settings and "
            "will not save them, as the previous settings file could not be kept as <" +
            iniPath() + ".bak> (Cannot save the settings file <"),
        qPrintable(settings->LoadNotice()));
    // Both calls return without an error and without writing. Calling the store directly, as
    // below, throws instead.
    settings->Save();
    settings->SaveLastRunOk(true);
    // Nobody else writes over it either (the window placement goes through the same store).
    QVERIFY(m_store->IsReadOnly());
    QVERIFY_THROWS_EXCEPTION(KestalError, m_store->WriteSetting(App, Sec, "Main.Left", "100"));
    QFile stored(iniPath());
    QVERIFY(stored.open(QIODevice::ReadOnly));
    QCOMPARE(stored.readAll(), file);

    // Once the way is clear, the next start resets as usual.
    QVERIFY(QDir(iniPath() + ".bak").removeRecursively());
    // Loads over the same store, so Load() must also lift the read-only state that the earlier
    // load had set; otherwise the reset could not be written.
    settings = loaded();
    QVERIFY(!settings->KeepsStoredFile());
    QVERIFY(!m_store->IsReadOnly());
    QCOMPARE(settingsLines(iniPath()), KeyValues());
}

void TestSettings::unreadableFile_defaultsAndNothingSaved_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a folder in its place") << "folder";
    // A normal open of a FIFO for reading waits until somebody writes to it, which nobody does
    // here, so a load that tried it would hang and not fail.
    QTest::newRow("a FIFO in its place") << "fifo";
    QTest::newRow("no read permission") << "permission";
}

void TestSettings::unreadableFile_defaultsAndNothingSaved()
{
#ifdef Q_OS_UNIX
    QFETCH(QString, kind);
    QVERIFY(QDir().mkpath(QFileInfo(iniPath()).absolutePath()));
    if (kind == "folder") {
        QVERIFY(QDir().mkpath(iniPath()));
    } else if (kind == "fifo") {
        QCOMPARE(::mkfifo(QFile::encodeName(iniPath()).constData(), 0600), 0);
    } else {
        writeIni("[Settings]\nVersion=2.14.0\nCommPort=3\n");
        // The owner may still write, so a save that did not care about the failed load could
        // overwrite contents that nobody has read.
        QVERIFY(QFile::setPermissions(iniPath(), QFile::WriteOwner));
        // Permissions do not hold back root, so the test looks at their effect and skips the row
        // if the file can be read after all.
        if (QFileInfo(iniPath()).isReadable())
            QSKIP("file permissions do not bind this user (root)");
    }
    InstallStringTables(QLocale(QLocale::English));

    auto settings = loaded();
    QCOMPARE(settings->CommPort, qint16(1));
    // No version could be read, so this counts as a first run, unlike a reset after a bad value,
    // where the stored version had been seen.
    QVERIFY(settings->IsFirstRun());
    QVERIFY(settings->KeepsStoredFile());
    QVERIFY2(settings->LoadNotice().startsWith(
                 "The settings could not be read (Cannot read the settings file <" + iniPath() + ">: "),
             qPrintable(settings->LoadNotice()));
    QVERIFY2(
        settings->LoadNotice().endsWith("): the program runs on default settings and will not save them."),
        qPrintable(settings->LoadNotice()));
    settings->Save();
    settings->SaveLastRunOk(true);
    QVERIFY(!settings->IsFirstRun()); // saved as far as this run knows
    QVERIFY(m_store->IsReadOnly());
    // For the FIFO both answers are false, so the two comparisons show that no row ended with a
    // new regular file in the old one's place.
    const QFileInfo after(iniPath());
    QCOMPARE(after.isDir(), kind == "folder");
    QCOMPARE(after.isFile(), kind == "permission");
    // Gives read access back so that the contents can be compared below.
    QFile::setPermissions(iniPath(), QFile::ReadOwner | QFile::WriteOwner);
    if (kind == "permission") {
        QFile file(iniPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("[Settings]\nVersion=2.14.0\nCommPort=3\n"));
    }
#else
    QSKIP("needs FIFOs and file permissions");
#endif
}

// The reading is lenient: halves round to the even neighbour, blanks around the number are
// ignored, text after a leading number is dropped, and a text without a number gives 0. None of
// this causes a reset as long as the result fits the field.
void TestSettings::numberReading_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("expected");

    QTest::newRow("2.5 rounds down to even") << "AlertMode"
                                             << "2.5" << qint64(2);
    QTest::newRow("3.5 rounds up to even") << "AlertMode"
                                           << "3.5" << qint64(4);
    QTest::newRow("-2.5 rounds to -2") << "AlertMode"
                                       << "-2.5" << qint64(-2);
    QTest::newRow("2.51 rounds up") << "AlertMode"
                                    << "2.51" << qint64(3);
    QTest::newRow("abc reads as 0") << "AlertMode"
                                    << "abc" << qint64(0);
    // AlertMode defaults to 3, so 0 shows that the default is for an absent key and not for one
    // that is present but empty.
    QTest::newRow("empty text reads as 0, not the default") << "AlertMode"
                                                            << "" << qint64(0);
    QTest::newRow("number at the start") << "ModemType"
                                         << "12abc" << qint64(12);
    QTest::newRow("blanks around") << "ModemType"
                                   << "  7 " << qint64(7);
    QTest::newRow("negative") << "ModemType"
                              << "-1" << qint64(-1);
    QTest::newRow("32-bit maximum") << "ModemType"
                                    << "2147483647" << qint64(2147483647);
    QTest::newRow("32-bit minimum") << "ModemType"
                                    << "-2147483648" << qint64(-2147483648LL);
    QTest::newRow("16-bit maximum") << "CommPort"
                                    << "32767" << qint64(32767);
    QTest::newRow("16-bit maximum after rounding") << "CommPort"
                                                   << "32767.4" << qint64(32767);
    QTest::newRow("16-bit minimum") << "MessageClass"
                                    << "-32768" << qint64(-32768);
    QTest::newRow("recent value") << "MainTabSheet"
                                  << "1" << qint64(1);
}

void TestSettings::numberReading()
{
    QFETCH(QString, key);
    QFETCH(QString, text);
    QFETCH(qint64, expected);
    // ModemLog is true by default. Stored as 0, it would turn back to true in a reset, which the
    // last comparison would reveal.
    writeIni("[Settings]\nVersion=2.14.0\nModemLog=0\n" + (key + "=" + text).toUtf8() + "\n");

    auto settings = loaded();
    QCOMPARE(numberField(*settings, key), expected);
    QCOMPARE(settings->ModemLog, false); // read, not reset
}

// The stored frequency counts in PeriodicFile mode alone; in the other modes it is read as 0
// whatever the file says.
void TestSettings::fileFreq_zeroUnlessDailyFile_data()
{
    QTest::addColumn<QString>("journal");
    QTest::addColumn<JournalMode>("mode");
    QTest::addColumn<qint64>("expected");

    QTest::newRow("Tx fixed file") << "Tx" << JournalMode::FixedFile << qint64(0);
    QTest::newRow("Tx daily file") << "Tx" << JournalMode::PeriodicFile << qint64(1440);
    QTest::newRow("Rx display only") << "Rx" << JournalMode::Display << qint64(0);
    QTest::newRow("Rx daily file") << "Rx" << JournalMode::PeriodicFile << qint64(1440);
    QTest::newRow("Ic ignored") << "Ic" << JournalMode::Ignore << qint64(0);
    QTest::newRow("Ic daily file") << "Ic" << JournalMode::PeriodicFile << qint64(1440);
}

void TestSettings::fileFreq_zeroUnlessDailyFile()
{
    QFETCH(QString, journal);
    QFETCH(JournalMode, mode);
    QFETCH(qint64, expected);
    // The first arg() fills in both places of %1. For "Tx" in PeriodicFile mode the lines are
    // TxMode=2 and TxFileFreq=1440.
    writeIni(
        QString("[Settings]\nVersion=2.14.0\n%1Mode=%2\n%1FileFreq=1440\n").arg(journal).arg(qint32(mode)).toUtf8());

    auto settings = loaded();
    QCOMPARE(numberField(*settings, journal + "FileFreq"), expected);
    // Saving writes the corrected value, so a 1440 stored beside another mode is gone from the
    // file afterwards and does not return if the mode is changed later.
    settings->Save();
    QCOMPARE(stored(journal + "FileFreq"), QString::number(expected));
}

void TestSettings::migration_data()
{
    QTest::addColumn<QString>("version"); // "" for no stored version
    QTest::addColumn<QString>("setSmsc"); // "" for no such key
    QTest::addColumn<QStringList>("remaining");
    QTest::addColumn<QString>("messageTextMulti");
    QTest::addColumn<QString>("smscAddr");

    // The lists name the keys that must still be in the file. Each group loses its own keys and no
    // others: branch2 drops LongMessages and DefaultBody, branch3 the two paths and branch4
    // SetSMSC. The steps do not add up, so a file from 1.9 keeps its old paths.
    const QStringList old = {"LongMessages", "DefaultBody", "SendPath", "ReceivePath", "SetSMSC"};
    const QStringList branch2 = {"SendPath", "ReceivePath", "SetSMSC"};
    const QStringList branch3 = {"LongMessages", "DefaultBody", "SetSMSC"};
    const QStringList branch4 = {"LongMessages", "DefaultBody", "SendPath", "ReceivePath"};
    const QString body = "Hello list";
    const QString number = "+391234567";

    // Without a version the stored values are not trusted to mean the same, so even SmscAddr, kept
    // in most other rows, is lost.
    QTest::newRow("no version: everything wiped") << ""
                                                  << "1" << QStringList() << ""
                                                  << "";
    QTest::newRow("1.9: DefaultBody moves") << "1.9"
                                            << "1" << branch2 << body << number;
    QTest::newRow("2.1.4: DefaultBody moves") << "2.1.4"
                                              << "1" << branch2 << body << number;
    QTest::newRow("2.10.0: DefaultBody moves") << "2.10.0"
                                               << "1" << branch2 << body << number;
    QTest::newRow("2.13.0: DefaultBody moves") << "2.13.0"
                                               << "0" << branch2 << body << number;
    QTest::newRow("2.13.1: DefaultBody moves") << "2.13.1"
                                               << "1" << branch2 << body << number;
    QTest::newRow("2.14.0: old paths go") << "2.14.0"
                                          << "0" << branch3 << "" << number;
    QTest::newRow("2.15: old paths go") << "2.15"
                                        << "1" << branch3 << "" << number;
    QTest::newRow("2.2.0: old paths go") << "2.2.0"
                                         << "0" << branch3 << "" << number;
    // SetSMSC is a switch for SmscAddr: when it is off, the stored number is cleared before the
    // switch itself is removed from the file.
    QTest::newRow("2.2.1: SetSMSC 0 clears the number") << "2.2.1"
                                                        << "0" << branch4 << ""
                                                        << "";
    QTest::newRow("2.3.0: SetSMSC 0 clears the number") << "2.3.0"
                                                        << "0" << branch4 << ""
                                                        << "";
    QTest::newRow("2.5.0: SetSMSC 1 keeps the number") << "2.5.0"
                                                       << "1" << branch4 << "" << number;
    QTest::newRow("2.5.0: SetSMSC True keeps the number") << "2.5.0"
                                                          << "True" << branch4 << "" << number;
    // An absent switch counts as off, so the number is cleared here too.
    QTest::newRow("2.5.0: no SetSMSC clears the number") << "2.5.0"
                                                         << "" << branch4 << ""
                                                         << "";
    QTest::newRow("2.6.9: SetSMSC 0 clears the number") << "2.6.9"
                                                        << "0" << branch4 << ""
                                                        << "";
    QTest::newRow("2.7.0: nothing changes") << "2.7.0"
                                            << "0" << old << "" << number;
    QTest::newRow("2.9.9: nothing changes") << "2.9.9"
                                            << "0" << old << "" << number;
    QTest::newRow("3.0: nothing changes") << "3.0"
                                          << "0" << old << "" << number;
}

void TestSettings::migration()
{
    QFETCH(QString, version);
    QFETCH(QString, setSmsc);
    QFETCH(QStringList, remaining);
    QFETCH(QString, messageTextMulti);
    QFETCH(QString, smscAddr);

    QString file = "[Settings]\n";
    if (!version.isEmpty())
        file += "Version=" + version + "\n";
    file += "LongMessages=-1\nDefaultBody=Hello list\nSendPath=/old/send\nReceivePath=/old/receive\n";
    if (!setSmsc.isEmpty())
        file += "SetSMSC=" + setSmsc + "\n";
    file += "SmscAddr=+391234567\n";
    writeIni(file.toUtf8());

    auto settings = loaded();

    QStringList present;
    // Goes through the keys in the same order as the expected lists, so the two can be compared
    // directly.
    for (const QString key : {"LongMessages", "DefaultBody", "SendPath", "ReceivePath", "SetSMSC"}) {
        if (stored(key) != Missing)
            present.append(key);
    }
    // The expected lists assume a file that had SetSMSC; a row that did not write it cannot find
    // it again.
    if (setSmsc.isEmpty())
        remaining.removeAll("SetSMSC");
    QCOMPARE(present, remaining);
    QCOMPARE(settings->MessageTextMulti, messageTextMulti);
    // Looks in the file as well, before any Save(): the change is already written by Load().
    QCOMPARE(stored("MessageTextMulti"), messageTextMulti.isEmpty() ? Missing : messageTextMulti);
    QCOMPARE(settings->SmscAddr, smscAddr);
    QCOMPARE(settings->IsFirstRun(), version.isEmpty());
    QCOMPARE(settings->Version, version); // Save, not Load, updates it
}

void TestSettings::csvSeparator_data()
{
    QTest::addColumn<QString>("text"); // Missing for no key
    QTest::addColumn<QChar>("expected");
    QTest::addColumn<QString>("savedAs");

    QTest::newRow("9 is the tab") << "9" << QChar(u'\t') << "9";
    QTest::newRow("59 is the semicolon") << "59" << QChar(u';') << "59";
    QTest::newRow("blanks around the number") << " 44 " << QChar(u',') << "44";
    // The code is rounded before use, 43.6 to 44, the comma, and the rounded number is what a save
    // writes.
    QTest::newRow("rounded to a whole code") << "43.6" << QChar(u',') << "44";
    QTest::newRow("255 is the last code") << "255" << QChar(0xFF) << "255";
    QTest::newRow("missing gives the default") << Missing << QChar(u';') << "59";
}

void TestSettings::csvSeparator()
{
    QFETCH(QString, text);
    QFETCH(QChar, expected);
    QFETCH(QString, savedAs);
    // CommPort defaults to 1, so the 4 read back later proves that no reset took place, even in
    // the row where the separator is missing.
    writeIni("[Settings]\nVersion=2.14.0\nCommPort=4\n" +
             (text == Missing ? QByteArray() : ("CsvSeparator=" + text + "\n").toUtf8()));

    auto settings = loaded();
    QCOMPARE(settings->CsvSeparator, expected);
    QCOMPARE(settings->CommPort, qint16(4)); // no reset
    settings->Save();
    QCOMPARE(stored("CsvSeparator"), savedAs);
}

// A number other than 0 means true, even with text after it. Of the words, "True" and the Italian
// "vero" in either letter case do so; the empty text and the other words tried here mean false.
void TestSettings::booleans_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expected");

    QTest::newRow("1") << "1" << true;
    QTest::newRow("-1") << "-1" << true;
    QTest::newRow("True") << "True" << true;
    QTest::newRow("vero") << "vero" << true;
    QTest::newRow("VERO") << "VERO" << true;
    QTest::newRow("leading number 2x") << "2x" << true;
    QTest::newRow("0") << "0" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("false") << "false" << false;
    QTest::newRow("no") << "no" << false;
}

void TestSettings::booleans()
{
    QFETCH(QString, text);
    QFETCH(bool, expected);
    // AutoDelete is false by default and the other two are true, so a default used in place of the
    // text would show in one of them whichever result is expected.
    writeIni(("[Settings]\nVersion=2.14.0\nAutoDelete=" + text + "\nModemLog=" + text +
              "\nDesktopNotifications=" + text + "\n")
                 .toUtf8());

    auto settings = loaded();
    QCOMPARE(settings->AutoDelete, expected);
    QCOMPARE(settings->ModemLog, expected); // default true does not leak in
    QCOMPARE(settings->DesktopNotifications, expected);
    // However the value was spelled when read, a save brings it to -1 or 0.
    settings->Save();
    QCOMPARE(stored("AutoDelete"), QString(expected ? "-1" : "0"));
    QCOMPARE(stored("DesktopNotifications"), QString(expected ? "-1" : "0"));
}

// The setting is a list of patterns with commas between them. An originator is allowed if one
// pattern covers it from first to last character, with letter case counting. A star stands for any
// run of characters, # for one digit, ? for one character and brackets for one character of a set,
// or outside it after an exclamation mark.
void TestSettings::smsCommandsOrig_data()
{
    QTest::addColumn<QString>("stored"); // Missing for no key
    QTest::addColumn<QString>("originator");
    QTest::addColumn<bool>("allowed");

    QTest::newRow("list: first pattern") << "+39*,+41*"
                                         << "+390000000001" << true;
    QTest::newRow("list: second pattern") << "+39*,+41*"
                                          << "+41790000001" << true;
    QTest::newRow("list: neither") << "+39*,+41*"
                                   << "+440000000001" << false;
    QTest::newRow("blank after comma: first still works") << "+39*, +41*"
                                                          << "+390000000001" << true;
    // The blank becomes part of the second pattern, which then asks for an originator that starts
    // with a blank.
    QTest::newRow("blank after comma spoils the second") << "+39*, +41*"
                                                         << "+41790000001" << false;
    QTest::newRow("empty list lets nobody in") << ""
                                               << "+390000000001" << false;
    QTest::newRow("default lets nobody in") << Missing << "+440000000001" << false;
    // An absent key must give no pattern at all. A list with one empty pattern would match this
    // empty originator and let it in.
    QTest::newRow("default refuses even an empty originator") << Missing << "" << false;
    QTest::newRow("star kept from an earlier run lets anyone in") << "*"
                                                                  << "+440000000001" << true;
    QTest::newRow("whole originator, not a prefix") << "+39"
                                                    << "+390" << false;
    QTest::newRow("whole originator, not a suffix") << "39*"
                                                    << "+39123" << false;
    QTest::newRow("# is one digit") << "+39###"
                                    << "+39123" << true;
    QTest::newRow("# is not a letter") << "+39###"
                                       << "+3912a" << false;
    QTest::newRow("# is exactly one") << "+39###"
                                      << "+391234" << false;
    QTest::newRow("? is one character") << "+3?1"
                                        << "+3x1" << true;
    QTest::newRow("? is not none") << "+3?1"
                                   << "+31" << false;
    QTest::newRow("* may be empty") << "+39*1"
                                    << "+391" << true;
    // The first star takes "+3" and its 1 follows. If the second star stopped at "2", the next 1
    // would leave a character over, so it has to grow to "21" before the last 1 ends the text.
    QTest::newRow("* backtracks") << "*1*1"
                                  << "+31211" << true;
    QTest::newRow("* backtracks and fails") << "*1*2"
                                            << "+31211" << false;
    QTest::newRow("range") << "+3[0-5]*"
                           << "+35000" << true;
    QTest::newRow("outside range") << "+3[0-5]*"
                                   << "+39000" << false;
    QTest::newRow("negated range") << "+3[!0-5]*"
                                   << "+39000" << true;
    QTest::newRow("negated range excludes") << "+3[!0-5]*"
                                            << "+35000" << false;
    QTest::newRow("list of characters") << "[+0]39*"
                                        << "039111" << true;
    QTest::newRow("dash at the end is itself") << "[a-]"
                                               << "-" << true;
    QTest::newRow("special characters in a list are themselves") << "[*?#]"
                                                                 << "#" << true;
    // Brackets with nothing in them use up no character, so this pattern equals "+39".
    QTest::newRow("empty list stands for nothing") << "+3[]9"
                                                   << "+39" << true;
    QTest::newRow("letter case counts") << "Bank*"
                                        << "BANK" << false;
    QTest::newRow("letter case matches") << "Bank*"
                                         << "BankInfo" << true;
    QTest::newRow("dot is a plain character") << "+39.*"
                                              << "+39x1" << false;
    QTest::newRow("dot matches a dot") << "+39.*"
                                       << "+39.5" << true;
    QTest::newRow("regex syntax is plain text") << "(a|b)\\d+"
                                                << "a" << false;
    // Parentheses, bar, backslash and plus match themselves, so a matcher that turned patterns
    // into regular expressions would have to escape them.
    QTest::newRow("regex syntax matches itself") << "(a|b)\\d+"
                                                 << "(a|b)\\d+" << true;
    // A pattern that is not well formed refuses and does not fall back to a looser reading.
    QTest::newRow("unclosed bracket matches nothing") << "+3[0-9*"
                                                      << "+35" << false;
    QTest::newRow("reversed range matches nothing") << "+3[9-0]"
                                                    << "+35" << false;
    // A bad pattern is passed over without an error, and the rest of the list is still tried.
    QTest::newRow("a bad pattern does not stop the next") << "+3[9-0],+35"
                                                          << "+35" << true;
}

void TestSettings::smsCommandsOrig()
{
    // QFETCH names the variable after its column, so inside this function it hides the member
    // function stored().
    QFETCH(QString, stored);
    QFETCH(QString, originator);
    QFETCH(bool, allowed);
    writeIni("[Settings]\nVersion=2.14.0\n" +
             (stored == Missing ? QByteArray() : ("SmsCommandsOrig=" + stored + "\n").toUtf8()));

    QCOMPARE(loaded()->CanSendSmsCommands(originator), allowed);
}

// The result is 2 for every mode but Ignore, whatever is asked about reports. With messages
// ignored it is 1 if status reports are wanted and 0 if not.
void TestSettings::notifyMode_data()
{
    QTest::addColumn<JournalMode>("rxMode");
    QTest::addColumn<bool>("askStatusReport");
    QTest::addColumn<int>("expected");

    QTest::newRow("ignored, no reports") << JournalMode::Ignore << false << 0;
    QTest::newRow("ignored, reports") << JournalMode::Ignore << true << 1;
    QTest::newRow("display only") << JournalMode::Display << false << 2;
    QTest::newRow("daily file, reports") << JournalMode::PeriodicFile << true << 2;
    QTest::newRow("fixed file") << JournalMode::FixedFile << false << 2;
}

void TestSettings::notifyMode()
{
    QFETCH(JournalMode, rxMode);
    QFETCH(bool, askStatusReport);
    QFETCH(int, expected);

    // The fields are set by hand and Load() is left out, because the result depends on these two
    // values and not on the file.
    Settings settings(*m_store, ProgramFolders(m_root + "/bin"));
    settings.RxMode = rxMode;
    settings.AskStatusReport = askStatusReport;
    QCOMPARE(settings.NotifyMode(), expected);
}

void TestSettings::alertAndJournalChoices_data()
{
    // Each row gives both settings the same stored number.
    QTest::addColumn<SoundAlerts>("alertMode");
    QTest::addColumn<JournalMode>("journalMode");
    QTest::addColumn<bool>("onSms");
    QTest::addColumn<bool>("onCall");
    QTest::addColumn<bool>("onFile");

    // The alert numbers add up: 1 is for messages, 2 for calls and 3 for both. The journal numbers
    // are a plain choice, where 2 and 3 write to a file and 0 and 1 do not.
    QTest::newRow("0") << SoundAlerts::Never << JournalMode::Ignore << false << false << false;
    QTest::newRow("1") << SoundAlerts::ReceivedMessages << JournalMode::Display << true << false << false;
    QTest::newRow("2") << SoundAlerts::IncomingCalls << JournalMode::PeriodicFile << false << true << true;
    QTest::newRow("3") << SoundAlerts::Always << JournalMode::FixedFile << true << true << true;
}

void TestSettings::alertAndJournalChoices()
{
    QFETCH(SoundAlerts, alertMode);
    QFETCH(JournalMode, journalMode);
    QFETCH(bool, onSms);
    QFETCH(bool, onCall);
    QFETCH(bool, onFile);

    Settings settings(*m_store, ProgramFolders(m_root + "/bin"));
    settings.AlertMode = alertMode;
    settings.TxMode = settings.RxMode = settings.IcMode = journalMode;
    QCOMPARE(settings.AlertOnSms(), onSms);
    QCOMPARE(settings.AlertOnIncomingCall(), onCall);
    QCOMPARE(settings.TxOnFile(), onFile);
    QCOMPARE(settings.RxOnFile(), onFile);
    QCOMPARE(settings.IcOnFile(), onFile);
}

void TestSettings::handEditedFile_keysInAnyCaseKeepTheirSpelling()
{
    // The section appears twice, in different letter case and with another one between. CommPort
    // is found in the first part and IntlPrefix in the second, so both parts must be read as one
    // section and keys found in any case.
    writeIni("; written by hand\n"
             "[settings]\n"
             "VERSION = 2.14.0\n"
             "  commport=7  \n"
             "\n"
             "; my own port list\n"
             "[Ports]\n"
             "COM7=/dev/ttyUSB0\n"
             "[Settings]\n"
             "IntlPrefix =  +39\n"
             "SMSCOMMANDSORIG=+39*,+41*\n");

    auto settings = loaded();
    QVERIFY(!settings->IsFirstRun());
    QCOMPARE(settings->CommPort, qint16(7));
    QCOMPARE(settings->IntlPrefix, QString("+39"));
    QCOMPARE(settings->SmsCommandsOrig, (QStringList{"+39*", "+41*"}));

    settings->Save();
    QFile file(iniPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // Saving edits the file in place: comments, the other section, the indent and the blanks
    // around an equals sign stay, and just the blanks after the port number are gone. New keys
    // must not break up these lines.
    QVERIFY(text.startsWith("; written by hand\n[settings]\nVERSION = 2.14.0\n  commport=7\n"));
    QVERIFY(text.contains("\n; my own port list\n[Ports]\nCOM7=/dev/ttyUSB0\n[Settings]\nIntlPrefix =  +39\n"
                          "SMSCOMMANDSORIG=+39*,+41*\n"));
    // Counts in any letter case, because a save that looked for its own spelling alone would add a
    // second line for the same key.
    QCOMPARE(text.count("commport=", Qt::CaseInsensitive), 1);
    QCOMPARE(text.count("SmsCommandsOrig=", Qt::CaseInsensitive), 1);
}

void TestSettings::awkwardTexts_roundTrip()
{
    // Holds what an ini line cannot carry as it is: quotes, a line break, a semicolon and blanks
    // at the end. The backslashes before "temp" and "new" would come back as a tab and a line
    // break if they were not escaped on writing.
    const QString text = "Dear \"friend\",\nprice=10; path C:\\temp\\new  ";
    // The leading blank and the empty pattern must survive, so the list cannot be trimmed or have
    // empty parts dropped when it is joined and split again.
    const QStringList patterns = {"+39*", " +41*", "", "[!0]*"};
    {
        // This object ends with the block, so what the second one shows can have come from the
        // store alone.
        auto settings = loaded();
        settings->MessageText = text;
        settings->MessageTextMulti = "  [1], [2]\r\n\t";
        settings->SmsCommandsOrig = patterns;
        settings->Save();
    }
    auto settings = loaded();
    QCOMPARE(settings->MessageText, text);
    QCOMPARE(settings->MessageTextMulti, QString("  [1], [2]\r\n\t"));
    QCOMPARE(settings->SmsCommandsOrig, patterns);
}

void TestSettings::failingStore_reachesCaller()
{
    // A file where the store's folder should be: nothing can be written there.
    QFile blocker(m_dir->path() + "/config");
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    // For a load this is the same as having no file yet: the defaults apply and nothing is
    // reported. The trouble shows when something is written.
    auto settings = loaded();
    QCOMPARE(settings->CommPort, qint16(1));
    // Here the error reaches the caller. After a file that could not be read, by contrast, the
    // same call returns quietly without writing.
    QVERIFY_THROWS_EXCEPTION(KestalError, settings->Save());
    QVERIFY_THROWS_EXCEPTION(KestalError, settings->SaveLastRunOk(true));
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
