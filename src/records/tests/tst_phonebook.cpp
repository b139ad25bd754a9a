/*
 * Exercises the in-memory phonebook: adding entries by source, loading and saving CSV files,
 * looking names up by number and splitting recipient text. QtTest calls init() before each test
 * function and data row, so settings and files made through the fixture belong to that one run. A
 * typical case writes a file or changes a setting, builds a Phonebook on the fixture's settings,
 * drives it and compares Entries() as an ordered list that includes the source of each entry.
 * Functions ending in _data supply rows that the function of the same name fetches by column name.
 * The expected error texts are English, which initTestCase() arranges once.
 */
#include "RecordsFixture.h"

#include "records/Phonebook.h"

#include "foundation/KestalError.h"
#include "foundation/Log.h"
#include "resources/StringTables.h"

#include <QTest>

// Sources are plain numbers in these cases: 1 is filled through the SIM reader, 2 from
// PhonebookFilename, 3 from ListFilename and 4 from RecentFilename.
class tst_Phonebook : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void addOrUpdate_firstSourceOwnsTheNumber();
    void sources_recentNumberTakesNameFromLaterFile();
    void loadFile_readsNumbersAndNames();
    void loadFile_badLineStopsKeepingEarlierEntries_data();
    void loadFile_badLineStopsKeepingEarlierEntries();
    void loadFile_missingFileOrFolder_data();
    void loadFile_missingFileOrFolder();
    void loadFile_failureIsLogged();
    void loadFile_largeFileKeepsFirstOwner();
    void reloadSource_followsTheSettings();
    void reloadSource_simReplacesOnlySimEntries();
    void saveSource_writesOneSourceAndReadsBack();
    void saveSource_failureNamesTheFile();
    void lookupName_matchesWithInternationalPrefix_data();
    void lookupName_matchesWithInternationalPrefix();
    void lookupName_firstEntryInOrder_data();
    void lookupName_firstEntryInOrder();
    void lookupName_followsChanges();
    void describeAndBoxItems();
    void parseRecipient_data();
    void parseRecipient();

private:
    // Replaced by init() for each row, which destroys the previous fixture, so no reference to its
    // settings may be kept from one row to the next.
    std::unique_ptr<RecordsFixture> m_fixture;
};

void tst_Phonebook::initTestCase()
{
    // Must come before the first load that fails, because the error descriptions are compared with
    // English literals.
    InstallStringTables(QLocale(QLocale::English));
}

void tst_Phonebook::init()
{
    m_fixture = std::make_unique<RecordsFixture>();
}

// The text of the number is the key, and the source that adds it first stays its owner. The calls
// return true when a new entry is made and false for a known number, even if that call changed the
// name.
void tst_Phonebook::addOrUpdate_firstSourceOwnsTheNumber()
{
    Phonebook phonebook(m_fixture->settings());
    QVERIFY(phonebook.AddOrUpdatePhonebookEntry(4, "", "+391234567"));
    QVERIFY(phonebook.AddOrUpdatePhonebookEntry(2, "Bob", "+392222222"));
    // Source 2 names a number that source 4 added without a name: no entry is added, hence false,
    // but the name is taken over and the source stays 4.
    QVERIFY(!phonebook.AddOrUpdatePhonebookEntry(2, "Anna", "+391234567"));
    QVERIFY(!phonebook.AddOrUpdatePhonebookEntry(1, "", "+391234567"));   // an empty name changes nothing
    QVERIFY(phonebook.AddOrUpdatePhonebookEntry(1, "Anna", "391234567")); // not the same text
    QCOMPARE(phonebook.Entries(),
             (QList<PhonebookEntry>{
                 {"Anna", "+391234567", 4}, {"Bob", "+392222222", 2}, {"Anna", "391234567", 1}}));
    // Removal goes by owner. The first entry got its name from source 2 but belongs to source 4,
    // so it stays, and the entry of source 1 moves up from index 2 to index 1.
    phonebook.RemovePhonebookSource(2);
    QCOMPARE(phonebook.Entries().size(), 2);
    QCOMPARE(phonebook.Entries().at(1).Source, 1);
}

void tst_Phonebook::sources_recentNumberTakesNameFromLaterFile()
{
    Settings &settings = m_fixture->settings();
    settings.RecentFilename = m_fixture->writeFile("recent.csv", "+391234567;\r\n");
    settings.PhonebookFilename = m_fixture->writeFile("book.csv", "+391234567;Anna\r\n+392222222;Bob\r\n");
    Phonebook phonebook(settings);
    // The order of the two loads matters: the recent file makes the nameless entry first, and the
    // phonebook file then names it and adds just its second line as source 2.
    phonebook.ReloadSource(4);
    phonebook.ReloadSource(2);
    QCOMPARE(phonebook.Entries(),
             (QList<PhonebookEntry>{{"Anna", "+391234567", 4}, {"Bob", "+392222222", 2}}));
    // Reloading the phonebook file leaves the recent entry alone.
    phonebook.ReloadSource(2);
    QCOMPARE(phonebook.Entries(),
             (QList<PhonebookEntry>{{"Anna", "+391234567", 4}, {"Bob", "+392222222", 2}}));
}

void tst_Phonebook::loadFile_readsNumbersAndNames()
{
    const QString file = m_fixture->writeFile("book.csv", "# my contacts\n"
                                                          "\n"
                                                          "+391234567;\"Rossi; Anna\";a text;more\n"
                                                          "00441234567\n"
                                                          "1234;" +
                                                              QByteArray(30, 'n') + "\n");
    Phonebook phonebook(m_fixture->settings());
    // A last argument of 0 sets no limit on the lines read. The rows also show that fields after
    // the second are ignored and that a line without a separator gives an empty name.
    phonebook.LoadPhonebookFile(file, u';', 2, 0);
    QCOMPARE(phonebook.Entries(),
             (QList<PhonebookEntry>{
                 {"Rossi; Anna", "+391234567", 2}, {"", "00441234567", 2}, {QString(30, u'n'), "1234", 2}}));

    Phonebook firstLines(m_fixture->settings());
    // The limit counts lines of the file, not entries: the comment and the empty line use up two
    // of the four, which leaves two numbers.
    firstLines.LoadPhonebookFile(file, u';', 3, 4);
    QCOMPARE(firstLines.Entries().size(), 2);
}

void tst_Phonebook::loadFile_badLineStopsKeepingEarlierEntries_data()
{
    QTest::addColumn<QByteArray>("badLine");
    QTest::addColumn<int>("number");
    // Just the end of the message; the test puts the file name and the line number in front of it.
    QTest::addColumn<QString>("detail");

    QTest::newRow("empty number") << QByteArray(";Anna") << 1002 << "Field <TelNum> is empty.";
    QTest::newRow("letters for a number")
        << QByteArray("abcd;Anna") << 1002 << "Field <TelNum> contains an invalid value.";
    // The blank is not trimmed away, so it makes the whole number invalid.
    QTest::newRow("number with a blank")
        << QByteArray(" +391234567;Anna") << 1002 << "Field <TelNum> contains an invalid value.";
    // After the plus sign come 2 + 10 + 9 = 21 digits, one more than the limit.
    QTest::newRow("number of 21 digits") << QByteArray("+391234567890123456789;Anna") << 1002
                                         << "Field <TelNum> contains a number too long (max 20 digits).";
    QTest::newRow("name of 31 characters")
        << QByteArray("+391234567;") + QByteArray(31, 'n') << 1002
        << "Field <Reference> contains a value too long (max 30 characters).";
}

// A bad line ends the load with an exception, but the load is not undone: entries from earlier
// lines stay, so a caller that catches the error holds a partly loaded source.
void tst_Phonebook::loadFile_badLineStopsKeepingEarlierEntries()
{
    QFETCH(QByteArray, badLine);
    QFETCH(int, number);
    QFETCH(QString, detail);
    const QString file = m_fixture->writeFile("book.csv", "+391111111;First\r\n# comment\r\n\r\n" + badLine +
                                                              "\r\n+392222222;After\r\n");
    Phonebook phonebook(m_fixture->settings());
    try {
        phonebook.LoadPhonebookFile(file, u';', 2, 0);
        QFAIL("bad line accepted");
    } catch (const KestalError &error) {
        QCOMPARE(error.number(), number);
        QCOMPARE(error.description(),
                 "File <" + file + ">\r\nhas incomplete or invalid data at line 4: \r\n\r\n- " + detail);
    }
    QCOMPARE(phonebook.Entries(), (QList<PhonebookEntry>{{"First", "+391111111", 2}}));
}

void tst_Phonebook::loadFile_missingFileOrFolder_data()
{
    QTest::addColumn<QString>("relativePath");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("textStart");
    QTest::newRow("missing file") << "none.csv" << 53 << "File not found: <";
    // The folder itself does not exist, which is reported with a number and text of its own, apart
    // from a missing file in an existing folder.
    QTest::newRow("missing folder") << "gone/none.csv" << 76 << "Path not found: <";
}

void tst_Phonebook::loadFile_missingFileOrFolder()
{
    QFETCH(QString, relativePath);
    QFETCH(int, number);
    QFETCH(QString, textStart);
    const QString file = m_fixture->path(relativePath);
    Phonebook phonebook(m_fixture->settings());
    try {
        phonebook.LoadPhonebookFile(file, u';', 2, 0);
        QFAIL("no error");
    } catch (const KestalError &error) {
        QCOMPARE(error.number(), number);
        QCOMPARE(error.description(), textStart + file + ">");
    }
}

void tst_Phonebook::loadFile_failureIsLogged()
{
    // The quote is not closed before the line ends, so the failure comes from the CSV reader and
    // not from the checks on the number and name.
    const QString file = m_fixture->writeFile("book.csv", "+391111111;\"open\n");
    Log log([] { return QDateTime(QDate(2024, 3, 5), QTime(10, 0)); });
    log.OpenLog(m_fixture->path(""));
    // The log is declared before the phonebook that gets its address, so it is destroyed after it.
    Phonebook phonebook(m_fixture->settings(), &log);
    try {
        phonebook.LoadPhonebookFile(file, u';', 2, 0);
        QFAIL("no error");
    } catch (const KestalError &error) {
        // A CSV error keeps its number and is described as a read error.
        QCOMPARE(error.number(), 321);
        QCOMPARE(error.description(), "Error reading file <" + file +
                                          ">: \r\n\r\n- Error at line n.1 of file " + file +
                                          ":\r\nBad CSV format: Incomplete field (check quotes)");
    }
    // The name is asked for while the log is open and the file is read after closing, so the check
    // does not depend on when the log flushes its text.
    const QString logFile = log.Filename();
    log.CloseLog();
    const QByteArray logged = RecordsFixture::readFile(logFile);
    QVERIFY2(logged.contains("Incomplete field (check quotes)"), logged.constData());
}

void tst_Phonebook::loadFile_largeFileKeepsFirstOwner()
{
    // Far beyond 16-bit line numbers, with every number given twice: the
    // second half only renames the entries the first half created.
    QByteArray first, second;
    // Two halves of 50000 lines make 100000, past 65535, the largest unsigned 16-bit number.
    const int count = 50000;
    for (int i = 0; i < count; ++i) {
        const QByteArray number = "+39" + QByteArray::number(300000000 + i);
        first += number + ";\n";
        second += number + ";Name " + QByteArray::number(i) + "\n";
    }
    Phonebook phonebook(m_fixture->settings());
    // This is the number of the loop's i = 7, as 300000000 + 7 ends in 07. Added before the load,
    // it keeps index 0 and source 4.
    phonebook.AddOrUpdatePhonebookEntry(4, "Recent", "+39300000007");
    phonebook.LoadPhonebookFile(m_fixture->writeFile("big.csv", first + second), u';', 2, 0);
    QCOMPARE(phonebook.Entries().size(), count); // the recent entry owns one of the numbers
    // The first half offers this number with an empty name, which changes nothing; the second half
    // replaces the name "Recent" with "Name 7".
    QCOMPARE(phonebook.Entries().at(0), (PhonebookEntry{"Name 7", "+39300000007", 4}));
    QCOMPARE(phonebook.Entries().last(), (PhonebookEntry{"Name 49999", "+39300049999", 2}));
    phonebook.RemovePhonebookSource(2);
    QCOMPARE(phonebook.Entries().size(), 1);
    // A removed number must count as new again, while the surviving one must still be known. Any
    // index kept beside the list therefore has to be brought up to date by the removal.
    QVERIFY(phonebook.AddOrUpdatePhonebookEntry(2, "", "+39300000008"));
    QVERIFY(!phonebook.AddOrUpdatePhonebookEntry(2, "Again", "+39300000007"));
    QCOMPARE(phonebook.LookupName("+39300000007"), QStringLiteral("Again"));
}

// Settings are looked at when a call is made, so changes made after the Phonebook was built take
// effect.
void tst_Phonebook::reloadSource_followsTheSettings()
{
    Settings &settings = m_fixture->settings();
    Phonebook phonebook(settings);
    QVERIFY(!phonebook.SourceConfigured(2));
    QVERIFY(!phonebook.SourceConfigured(3));
    settings.RecentFilename = m_fixture->path("recent.csv");
    QVERIFY(!phonebook.SourceConfigured(4)); // not there yet
    // Reloading a source whose file does not exist yet is no error and leaves the list empty,
    // whereas LoadPhonebookFile() throws for a missing file.
    phonebook.ReloadSource(4);
    QVERIFY(phonebook.Entries().isEmpty());

    QByteArray list;
    for (int i = 1; i <= 600; ++i)
        list += "+39" + QByteArray::number(1000000 + i) + ";Name " + QByteArray::number(i) + ";Text\n";
    settings.ListFilename = m_fixture->writeFile("list.csv", list);
    phonebook.ReloadSource(3);
    QCOMPARE(phonebook.Entries().size(), 500); // the first 500 lines of a message list
    QCOMPARE(phonebook.Entries().last().Name, QStringLiteral("Name 500"));
}

void tst_Phonebook::reloadSource_simReplacesOnlySimEntries()
{
    Settings &settings = m_fixture->settings();
    Phonebook phonebook(settings);
    phonebook.AddOrUpdatePhonebookEntry(4, "", "+391111111");
    phonebook.AddOrUpdatePhonebookEntry(1, "Old SIM", "+399999999");
    // Counting the calls tells a reader that was not asked from one whose answer was ignored.
    int reads = 0;
    const auto readSim = [&reads] {
        ++reads;
        return QList<SimPhonebookEntry>{{"Anna", "+391111111"}, {"Bob", "+392222222"}};
    };
    phonebook.ReloadSource(1, readSim);
    QCOMPARE(reads, 0); // PhonebookFromSim is off
    settings.PhonebookFromSim = true;
    phonebook.ReloadSource(1, readSim);
    // The old entry of source 1 is gone because the new SIM list lacks it. The number owned by
    // source 4 just takes its name from the SIM, so one entry is added for source 1.
    QCOMPARE(phonebook.Entries(),
             (QList<PhonebookEntry>{{"Anna", "+391111111", 4}, {"Bob", "+392222222", 1}}));
}

void tst_Phonebook::saveSource_writesOneSourceAndReadsBack()
{
    Settings &settings = m_fixture->settings();
    // The file already has contents, which the save must replace and not append to.
    settings.RecentFilename = m_fixture->writeFile("recent.csv", "old contents\r\n");
    Phonebook phonebook(settings);
    phonebook.AddOrUpdatePhonebookEntry(4, "Rossi; Anna", "+391111111");
    phonebook.AddOrUpdatePhonebookEntry(2, "From file", "+392222222");
    phonebook.AddOrUpdatePhonebookEntry(4, "", "+393333333");
    phonebook.AddOrUpdatePhonebookEntry(4, QString::fromUtf8("Zoë \"Z\""), "+394444444");
    phonebook.SaveRecent();
    // The name with the separator is put in quotes. Quotes inside the last name are doubled
    // without quotes around the field, and the reload below relies on the reader undoing that.
    QCOMPARE(RecordsFixture::readFile(settings.RecentFilename),
             QByteArray("+391111111;\"Rossi; Anna\"\r\n+393333333;\r\n+394444444;Zo\xC3\xAB \"\"Z\"\"\r\n"));

    Phonebook reloaded(settings);
    reloaded.ReloadSource(4);
    QCOMPARE(reloaded.Entries(), (QList<PhonebookEntry>{{"Rossi; Anna", "+391111111", 4},
                                                        {"", "+393333333", 4},
                                                        {QString::fromUtf8("Zoë \"Z\""), "+394444444", 4}}));
}

void tst_Phonebook::saveSource_failureNamesTheFile()
{
    Phonebook phonebook(m_fixture->settings());
    phonebook.AddOrUpdatePhonebookEntry(4, "", "+391111111");
    const QString file = m_fixture->path("gone/recent.csv");
    try {
        phonebook.SavePhonebookSource(file, u';', 4);
        QFAIL("no error");
    } catch (const KestalError &error) {
        QCOMPARE(error.number(), 76);
        // When saving fails, the path stands in the outer text and the reason is bare; a failed
        // load of the same kind puts the path into the reason.
        QCOMPARE(error.description(), "Error writing file <" + file + ">: \r\n\r\n- Path not found");
    }
}

// The prefix works in one direction: a number asked for with it also finds an entry stored without
// it, but a number asked for without it is not completed.
void tst_Phonebook::lookupName_matchesWithInternationalPrefix_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<QString>("name");

    QTest::newRow("exact number") << ""
                                  << "+391234567"
                                  << "+391234567"
                                  << "Anna";
    QTest::newRow("stored without prefix") << "+39"
                                           << "3331234567"
                                           << "+393331234567"
                                           << "Anna";
    // A plus sign followed by the stored digits would equal the number asked for, so the empty
    // result shows that a prefix of plus alone is not applied.
    QTest::newRow("prefix of plus alone adds nothing") << "+"
                                                       << "3331234567"
                                                       << "+3331234567"
                                                       << "";
    QTest::newRow("asked without prefix is not completed") << "+39"
                                                           << "+393331234567"
                                                           << "3331234567"
                                                           << "";
    QTest::newRow("unknown number") << "+39"
                                    << "+391234567"
                                    << "+391234568"
                                    << "";
}

void tst_Phonebook::lookupName_matchesWithInternationalPrefix()
{
    QFETCH(QString, prefix);
    QFETCH(QString, stored);
    QFETCH(QString, asked);
    QFETCH(QString, name);
    m_fixture->settings().IntlPrefix = prefix;
    Phonebook phonebook(m_fixture->settings());
    phonebook.AddOrUpdatePhonebookEntry(2, "Anna", stored);
    QCOMPARE(phonebook.LookupName(asked), name);
}

// An exact match and a match through the prefix have equal rank, so the entry added first wins.
void tst_Phonebook::lookupName_firstEntryInOrder_data()
{
    // Entries as "name=number", in the order they are added; prefix "+39".
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<QString>("name");

    QTest::newRow("unprefixed before exact")
        << QStringList{"Anna=3331234567", "Bruno=+393331234567"} << "+393331234567"
        << "Anna";
    QTest::newRow("exact before unprefixed")
        << QStringList{"Bruno=+393331234567", "Anna=3331234567"} << "+393331234567"
        << "Bruno";
    // A first match without a name still ends the search; the named entry after it is not used.
    QTest::newRow("first match has no name")
        << QStringList{"=3331234567", "Bruno=+393331234567"} << "+393331234567"
        << "";
    QTest::newRow("unprefixed asked as stored")
        << QStringList{"Anna=3331234567", "Bruno=+393331234567"} << "3331234567"
        << "Anna";
    QTest::newRow("among many") << QStringList{"A=+391", "B=3332", "C=+393333", "D=3334"} << "+393334"
                                << "D";
}

void tst_Phonebook::lookupName_firstEntryInOrder()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, asked);
    QFETCH(QString, name);
    m_fixture->settings().IntlPrefix = "+39";
    Phonebook phonebook(m_fixture->settings());
    // section() cuts at the first equals sign, so "=3331234567" gives an empty name. With one
    // source for all entries, the order of adding decides alone.
    for (const QString &entry : entries)
        phonebook.AddOrUpdatePhonebookEntry(2, entry.section('=', 0, 0), entry.section('=', 1));
    QCOMPARE(phonebook.LookupName(asked), name);
}

void tst_Phonebook::lookupName_followsChanges()
{
    // Lookups in between: what an earlier lookup saw must not stay.
    m_fixture->settings().IntlPrefix = "+39";
    Phonebook phonebook(m_fixture->settings());
    phonebook.AddOrUpdatePhonebookEntry(2, "Anna", "3331234567");
    QCOMPARE(phonebook.LookupName("+393331234567"), QStringLiteral("Anna"));
    // Asks for a number before it is added, so that a remembered miss would show up after the next
    // step.
    QCOMPARE(phonebook.LookupName("+393337654321"), QString());

    phonebook.AddOrUpdatePhonebookEntry(4, "Bruno", "3337654321");
    QCOMPARE(phonebook.LookupName("+393337654321"), QStringLiteral("Bruno"));
    phonebook.AddOrUpdatePhonebookEntry(4, "Carla", "+393331234567"); // later than Anna's
    QCOMPARE(phonebook.LookupName("+393331234567"), QStringLiteral("Anna"));
    phonebook.AddOrUpdatePhonebookEntry(2, "Anna Maria", "3331234567");
    QCOMPARE(phonebook.LookupName("+393331234567"), QStringLiteral("Anna Maria"));

    // The setting changes without any call to the phonebook, so the lookup itself has to notice
    // it. With "+41" the stored 3337654321 is found as +413337654321 and no longer under "+39".
    m_fixture->settings().IntlPrefix = "+41";
    QCOMPARE(phonebook.LookupName("+393337654321"), QString());
    QCOMPARE(phonebook.LookupName("+413337654321"), QStringLiteral("Bruno"));
    // The first entry no longer completes to this number, which leaves the exact match that was
    // added later.
    QCOMPARE(phonebook.LookupName("+393331234567"), QStringLiteral("Carla"));

    phonebook.RemovePhonebookSource(4);
    QCOMPARE(phonebook.LookupName("+413337654321"), QString());
    QCOMPARE(phonebook.LookupName("+393331234567"), QString());
    QCOMPARE(phonebook.LookupName("+413331234567"), QStringLiteral("Anna Maria"));
}

// Name and number are joined with a comma and a blank. Where the name is empty or the number
// unknown, the number stands alone with no comma before it.
void tst_Phonebook::describeAndBoxItems()
{
    Phonebook phonebook(m_fixture->settings());
    phonebook.AddOrUpdatePhonebookEntry(2, "Anna", "+391111111");
    phonebook.AddOrUpdatePhonebookEntry(4, "", "+392222222");
    QCOMPARE(phonebook.DescribeRecipient("+391111111"), QStringLiteral("Anna, +391111111"));
    QCOMPARE(phonebook.DescribeRecipient("+392222222"), QStringLiteral("+392222222"));
    QCOMPARE(phonebook.DescribeRecipient("+393333333"), QStringLiteral("+393333333"));
    QCOMPARE(phonebook.RecipientBoxItems(), (QStringList{"Anna, +391111111", "+392222222"}));
}

// In these rows text that ends in a digit is split at its first comma, if it has one; other text
// becomes the number as a whole, with an empty name.
void tst_Phonebook::parseRecipient_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("number");

    QTest::newRow("name and number") << "Anna Rossi, +391234567"
                                     << "Anna Rossi"
                                     << "+391234567";
    QTest::newRow("number alone") << "  +391234567 "
                                  << ""
                                  << "+391234567";
    QTest::newRow("two commas split at the first") << "Rossi, Anna, 1234"
                                                   << "Rossi"
                                                   << "Anna, 1234";
    QTest::newRow("comma but no final digit") << "Rossi, Anna"
                                              << ""
                                              << "Rossi, Anna";
    QTest::newRow("digit before the comma only") << "1234,"
                                                 << ""
                                                 << "1234,";
    QTest::newRow("empty name") << ",1234"
                                << ""
                                << "1234";
}

void tst_Phonebook::parseRecipient()
{
    QFETCH(QString, text);
    QFETCH(QString, name);
    QFETCH(QString, number);
    const PhonebookEntry entry = ParseRecipient(text);
    QCOMPARE(entry.Name, name);
    QCOMPARE(entry.Number, number);
}

// Supplies main() with a QCoreApplication, so no display is needed. The moc file is included below
// because the class with Q_OBJECT is declared in a .cpp file.
QTEST_GUILESS_MAIN(tst_Phonebook)
#include "tst_phonebook.moc"
