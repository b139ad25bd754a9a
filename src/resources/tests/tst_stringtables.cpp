/*
 * Checks the two compiled-in string tables and the code that parses, chooses and installs them.
 * The tables are loaded once into a shared member; the content tests then compare them with fixed
 * ID lists and quoted texts, and compare Italian with English for placeholders, pieces, list
 * numbers, access keys and escapes. The parser tests use small inline inputs instead. The binary
 * has a second role: started with a marker variable set, it installs the tables for the system
 * locale, prints the language code and exits, which lets the last test try several environments.
 */
#include "resources/StringTables.h"

#include "foundation/KestalResource.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTextStream>
#include <QtTest>

#include <algorithm>

namespace {
// Set in the environment of a child run of this binary: it installs the
// tables from the system locale and prints entry 100 instead of testing.
constexpr char ChildModeVariable[] = "TST_STRINGTABLES_PRINT_LANGUAGE";

using Table = QHash<int, QString>;

// Every ID the tables must hold, in both languages, and nothing else.
constexpr char ListedIds[] =
    "100-103, 105, 108-109, 299, 301-304, 307, 399-407, 499-501, 503-504, 506, 508, 510, 513, 515, 518, "
    "998-999, 1001-1007, 1009-1025, 1027-1030, 1032-1035, 1037-1040, 1043-1044, 1046-1048, 1051-1057, "
    "1059-1060, 1063-1067, 1070-1073, 1075, 1080-1081, 1898-1899, 1910-1913, 1920-1924, 1930-1935, "
    "1940-1945, 1950-1952, 1998-2000, 2002-2003, 2006, 2008, 2100, 2103, 2106, 2108, 6998-7011, 7020-7022, "
    "7100-7107, "
    "7110-7119, 7120-7125, 7130-7141, 7151-7153, 7160-7163, 7170-7173, 7180-7186, "
    "7191-7192, 7200-7202, 7210-7211, 7220-7231, 7240-7253, 7270-7273, 7300-7315, 7400-7407, "
    "7410-7412, 7420-7427, 7430-7432, 7500-7502, 7641-7654, 29999-30000, 30100-30105, 30110-30111, "
    "7800-7807, 7810-7811, 7820-7825, 7830, 7840-7841";

// Range markers, which only structure the table.
constexpr char MarkerIds[] =
    "299, 399, 499, 998-999, 1002, 1055, 1067, 1898-1899, 1998-1999, 6998-7000, 7100, "
    "7200, 7240, 7270, 7300, 7400, 7500, 29999-30000, 30100";

// Italian texts given as they are, whose form differs from the English one:
// 7182 and 7183 are a bare "[1]" in English but full sentences in Italian,
// and the Italian 7183 leaves the component's own description out.
const QSet<int> ItalianOwnForm{7182, 7183};

// Expands "100-103, 105" to 100, 101, 102, 103, 105. A single number is both first and last bound,
// so it needs no case of its own. The result keeps the order of the text, which matters to callers
// that compare whole lists.
QList<int> expandIds(const char *ranges)
{
    QList<int> ids;
    for (const QString &part : QString::fromLatin1(ranges).split(QLatin1Char(','))) {
        const QStringList bounds = part.trimmed().split(QLatin1Char('-'));
        const int first = bounds.first().toInt();
        const int last = bounds.last().toInt();
        for (int id = first; id <= last; ++id)
            ids.append(id);
    }
    return ids;
}

// QHash has no fixed order, so the keys are sorted to make fault lists read the same on each run.
QList<int> sortedKeys(const QHash<int, QString> &table)
{
    QList<int> keys = table.keys();
    std::sort(keys.begin(), keys.end());
    return keys;
}

// Gives the distinct placeholders in sorted order. "[2] of [1], [2]" yields [1] and [2], so a
// translation may move or repeat them without being reported, but may not drop or add one.
QStringList placeholders(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(R"(\[\d+\])"));
    QStringList found;
    for (const QRegularExpressionMatch &match : pattern.globalMatch(text))
        found.append(match.captured());
    found.sort();
    found.removeDuplicates();
    return found;
}

// Collects the character after each backslash, in order: a text with \n and then \t gives "nt".
// Stepping over that character keeps a doubled backslash from being read as the start of a second
// escape. A backslash at the very end has nothing after it and is not seen here, so callers that
// care must test for it.
QString escapes(const QString &text)
{
    QString found;
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('\\'))
            found.append(text.at(++i));
    }
    return found;
}

// Letters marked as access keys ("&&" is a plain ampersand).
QString accessKeys(const QString &piece)
{
    // "&File" gives "f", while "A&&B" gives nothing. Keys are lowered so that F and f count as the
    // same key.
    QString keys;
    for (qsizetype i = 0; i + 1 < piece.size(); ++i) {
        if (piece.at(i) != QLatin1Char('&'))
            continue;
        if (piece.at(i + 1) != QLatin1Char('&'))
            keys.append(piece.at(i + 1).toLower());
        // Skips the character after the mark, so the second half of "&&" is not taken for a new
        // mark.
        ++i;
    }
    return keys;
}

// The item numbers of a fixed list ("-1.No modem|1.Audiotel"), or nothing
// when the entry is not a list.
QStringList listNumbers(const QString &text)
{
    static const QRegularExpression item(QStringLiteral(R"(^(-?\d+)\..*)"));
    const QStringList pieces = text.split(QLatin1Char('|'));
    // A text without a bar cannot be a list, even if it starts with a number and a dot.
    if (pieces.size() < 2)
        return {};
    QStringList numbers;
    for (const QString &piece : pieces) {
        const QRegularExpressionMatch match = item.match(piece);
        // One piece without a number disqualifies the whole entry. In "|Load phonebook from file"
        // the empty first piece does so.
        if (!match.hasMatch())
            return {};
        // Order and repeats are kept, because the modem types are not in numeric order and hold
        // number 40 twice.
        numbers.append(match.captured(1));
    }
    return numbers;
}

QString describe(const QStringList &faults)
{
    return faults.join(QStringLiteral("; "));
}
} // namespace

// Qt Test calls initTestCase first and then the other slots in the order declared here. A slot
// ending in _data is not a test; it supplies the rows for the slot it is named after.
class TstStringTables : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void tablesParseWithoutProblems_data();
    void tablesParseWithoutProblems();
    void tablesHoldExactlyTheListedIds_data();
    void tablesHoldExactlyTheListedIds();
    void markersStandAtTheirIds_data();
    void markersStandAtTheirIds();
    void quotedTextsAreKeptExactly_data();
    void quotedTextsAreKeptExactly();

    void italianKeepsPlaceholders();
    void italianKeepsPieces();
    void italianKeepsListNumbers();
    void italianKeepsAccessKeys();
    void italianKeepsEscapes();
    void backslashesAreKnownEscapes_data();
    void backslashesAreKnownEscapes();
    void menuAccessKeysAreDistinct_data();
    void menuAccessKeysAreDistinct();

    void parseStringTable_data();
    void parseStringTable();
    void loadStringTableRefusesUnknownLanguages_data();
    void loadStringTableRefusesUnknownLanguages();
    void selectLanguage_data();
    void selectLanguage();
    void installFeedsTheLookup_data();
    void installFeedsTheLookup();
    void systemLocaleFollowsEnvironment_data();
    void systemLocaleFollowsEnvironment();

private:
    // Maps a language code to its table. It is filled by initTestCase and only read afterwards, so
    // the tests do not depend on each other through it.
    QHash<QString, QHash<int, QString>> m_tables;
};

void TstStringTables::initTestCase()
{
    for (const QString &language : {QStringLiteral("en"), QStringLiteral("it")}) {
        m_tables.insert(language, LoadStringTable(language));
        // An empty table would let the comparisons between languages pass with nothing to compare.
        // A failure in this slot makes Qt Test skip the tests that follow.
        QVERIFY2(!m_tables.value(language).isEmpty(), qPrintable(language));
    }
}

void TstStringTables::tablesParseWithoutProblems_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << "en";
    QTest::newRow("Italian") << "it";
}

void TstStringTables::tablesParseWithoutProblems()
{
    QFETCH(QString, language);
    // The file is parsed again here because LoadStringTable logs problems and hands back just the
    // entries. Opening it relies on initTestCase, whose call to LoadStringTable has already
    // registered the resources.
    QFile file(QStringLiteral(":/strings/%1.txt").arg(language));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QStringList faults;
    // The loop binds to a member of the returned temporary, which keeps the whole parse result
    // alive until the loop ends.
    for (const StringTableProblem &problem : ParseStringTable(file.readAll()).problems)
        faults.append(QStringLiteral("line %1: %2").arg(problem.line).arg(problem.message));
    QVERIFY2(faults.isEmpty(), qPrintable(describe(faults)));
}

void TstStringTables::tablesHoldExactlyTheListedIds_data()
{
    // Columns and rows go to the data of the test now being prepared, so calling another data slot
    // gives this test the same two languages.
    tablesParseWithoutProblems_data();
}

void TstStringTables::tablesHoldExactlyTheListedIds()
{
    QFETCH(QString, language);
    const QList<int> expected = expandIds(ListedIds);
    const QList<int> actual = sortedKeys(m_tables.value(language));
    QStringList faults;
    // Both directions are checked, since an equal count could hide one missing and one extra ID.
    // Membership is all that counts, so ListedIds may be out of order, as it is where 7800 follows
    // 30111.
    for (const int id : expected) {
        if (!actual.contains(id))
            faults.append(QStringLiteral("missing %1").arg(id));
    }
    for (const int id : actual) {
        if (!expected.contains(id))
            faults.append(QStringLiteral("unexpected %1").arg(id));
    }
    QVERIFY2(faults.isEmpty(), qPrintable(describe(faults)));
}

void TstStringTables::markersStandAtTheirIds_data()
{
    tablesParseWithoutProblems_data();
}

void TstStringTables::markersStandAtTheirIds()
{
    QFETCH(QString, language);
    const QHash<int, QString> &table = m_tables[language];
    QList<int> markers;
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        // A marker is recognised by its text alone, so an ordinary entry that began with "##"
        // would turn up here as an extra ID.
        if (it.value().startsWith(QLatin1String("##")))
            markers.append(it.key());
    }
    std::sort(markers.begin(), markers.end());
    // Whole lists are compared, so MarkerIds has to stay in ascending order to match the sorted
    // keys.
    QCOMPARE(markers, expandIds(MarkerIds));
    QCOMPARE(table.value(299), QStringLiteral("####################"));
    QCOMPARE(table.value(999), QStringLiteral("## frmMain"));
    QCOMPARE(table.value(7000), QStringLiteral("##:::::::::::::::::::::::::"));
}

void TstStringTables::quotedTextsAreKeptExactly_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("text");

    QTest::newRow("English language code") << "en" << 100 << "en";
    QTest::newRow("Italian language code") << "it" << 100 << "it";
    QTest::newRow("modem status") << "en" << 7101 << "Modem status: [1]";
    // Raw string literals keep \n as a backslash and a letter, which is how the table stores it.
    // An ordinary literal would hold real line feeds and never match.
    QTest::newRow("welcome text")
        << "en" << 7002
        << R"(\nWELCOME!  TO SEND YOUR FIRST SMS:\n\n  1.  Select Modem type and Port\n  2.  Click on [Connect]\n)"
           R"(  3.  Wait until your modem is READY...\n  4.   ... Now you can start sending SMS from the [Send SMS] )"
           R"(section.\n\nPlease click on [?] of [Support] for further help.\n)";
    QTest::newRow("shutdown countdown") << "en" << 7006 << "Application shutdown in [1] seconds...";
    QTest::newRow("invalid call arguments") << "en" << 7007 << "Invalid call arguments";
    QTest::newRow("call syntax") << "en" << 7008 << "Call syntax:";
    // The number before each dot must survive exactly, as must the order; both rows for number 40
    // are wanted.
    QTest::newRow("English modem types")
        << "en" << 1005
        << "-1.No modem (use simulator)|100.SMS gateway (SMPP "
           "3.4)|1.Audiotel|10.Digicom|5.Falcom|15.Huawei|8.Motorola|"
           "3.Nokia old phones (Nokia OS)|40.Nokia Series 40 (dp1.0)|40.Nokia Series 40 (dp2.0)|"
           "41.Nokia Series 40 (1st)|42.Nokia Series 40 (2nd)|43.Nokia Series 40 (3rd)|45.Nokia Series 40 "
           "(5th)|"
           "46.Nokia Series 40 (6th)|61.Nokia or Symbian S60 (1st)|62.Nokia or Symbian S60 (2nd)|"
           "63.Nokia or Symbian S60 (3rd)|65.Nokia or Symbian S60 (5th)|4.Siemens|7.Sony "
           "Ericsson|12.Teltonika|"
           "2.Wavecom|0.Others... (profile from Telvrax.ini)";
    QTest::newRow("Italian modem types")
        << "it" << 1005
        << "-1.No modem (usa il simulatore)|100.Gateway SMS (SMPP "
           "3.4)|1.Audiotel|10.Digicom|5.Falcom|15.Huawei|8.Motorola|"
           "3.Nokia old phones (Nokia OS)|40.Nokia Series 40 (dp1.0)|40.Nokia Series 40 (dp2.0)|"
           "41.Nokia Series 40 (1st)|42.Nokia Series 40 (2nd)|43.Nokia Series 40 (3rd)|45.Nokia Series 40 "
           "(5th)|"
           "46.Nokia Series 40 (6th)|61.Nokia or Symbian S60 (1st)|62.Nokia or Symbian S60 (2nd)|"
           "63.Nokia or Symbian S60 (3rd)|65.Nokia or Symbian S60 (5th)|4.Siemens|7.Sony "
           "Ericsson|12.Teltonika|"
           "2.Wavecom|0.Altro... (profilo da Telvrax.ini)";
    // The runs of blanks inside the pieces are part of the text, so they must not be tidied here
    // or in the table file.
    QTest::newRow("separator list with its blanks")
        << "en" << 1039 << "59.;   (semicolon)|44.,   (comma)|9.>  (tab)";
    // The leading bar leaves the first piece empty and puts the text in the second.
    QTest::newRow("tooltip-only button") << "en" << 1046 << "|Load phonebook from file";
    QTest::newRow("English communication failure is the bare description") << "en" << 7182 << "[1]";
    QTest::newRow("Italian communication failure")
        << "it" << 7182
        << R"(Problemi di comunicazione col modem:\ncontrollare configurazione, collegamento e accensione del )"
           R"(modem.\n\nDettaglio errore:\n[1])";
    QTest::newRow("Italian modem held by another program")
        << "it" << 7183
        << R"(Il modem risulta gia' connesso ad altra applicazione.\nChiudere l'applicazione esterna e riprovare.)";
    QTest::newRow("Italian delivery line") << "it" << 7112 << R"x(Consegna SMS([1]) a <[2]>: [3]   ("[4]"))x";
    QTest::newRow("received line") << "en" << 7111 << R"x(SMS received from <[1]>:   ("[2]"))x";
    // This caption and the prefix below end in blanks that an editor set to strip line ends would
    // remove from the table; these rows would then fail.
    QTest::newRow("trailing blank of a caption") << "en" << 2000 << "Received from: [1] ";
    QTest::newRow("trailing blanks of a prefix") << "en" << 7201 << "WARNING:   ";
    QTest::newRow("support mail body")
        << "en" << 7502
        << R"(Vardeck support request from:\n\nCompany :\nName, Surname :\nCity, Country :\nPhone number :\n\n)"
           R"(GSM modem/phone model : [1]\nGSM modem/phone IMEI : [2]\n\nPlease describe your problem or )"
           R"(question:\n...\n\n\nTo get better support, please attach the Telvrax.log file zipped (if )"
           R"(possible).\nWe'll reply as soon as possible.\n\n)";
    QTest::newRow("Italian international number")
        << "it" << 30105
        << "Inserire un numero telefonico in formato internazionale "
           "(es. +39...).";
}

void TstStringTables::quotedTextsAreKeptExactly()
{
    QFETCH(QString, language);
    QFETCH(int, id);
    QFETCH(QString, text);
    // A missing ID reads as an empty string, so it fails here against the quoted text.
    QCOMPARE(m_tables[language].value(id), text);
}

void TstStringTables::italianKeepsPlaceholders()
{
    // initTestCase has put both languages in the map, so neither lookup inserts. That matters: an
    // insertion by the second could move the entries and leave the first reference dangling.
    const QHash<int, QString> &english = m_tables["en"];
    const QHash<int, QString> &italian = m_tables["it"];
    QStringList faults;
    for (const int id : sortedKeys(english)) {
        // The exempt IDs differ from English on purpose. Comparing 7182 would still succeed now,
        // and the check after the loop covers its placeholder.
        if (ItalianOwnForm.contains(id))
            continue;
        if (placeholders(english.value(id)) != placeholders(italian.value(id)))
            faults.append(QString::number(id));
    }
    // Faults are gathered first and reported together, so one run names all the IDs to correct
    // instead of stopping at the first.
    QVERIFY2(faults.isEmpty(), qPrintable(describe(faults)));
    // The one Italian text with a placeholder English lacks would lose it.
    QCOMPARE(placeholders(italian.value(7182)), QStringList{QStringLiteral("[1]")});
}

void TstStringTables::italianKeepsPieces()
{
    const QHash<int, QString> &english = m_tables["en"];
    const QHash<int, QString> &italian = m_tables["it"];
    QStringList faults;
    for (const int id : sortedKeys(english)) {
        // Equal bar counts mean equal piece counts. The IDs in ItalianOwnForm are not exempt here,
        // nor for access keys, because their freedom covers wording and escapes but not the split
        // into pieces.
        if (english.value(id).count(QLatin1Char('|')) != italian.value(id).count(QLatin1Char('|')))
            faults.append(QString::number(id));
    }
    QVERIFY2(faults.isEmpty(), qPrintable(describe(faults)));
}

void TstStringTables::italianKeepsListNumbers()
{
    const QHash<int, QString> &english = m_tables["en"];
    const QHash<int, QString> &italian = m_tables["it"];
    QStringList faults;
    // Counting the lists guards the test itself: if listNumbers stopped recognising them, the loop
    // would skip each entry and find no faults. Adding or removing a list in the English table
    // means changing the expected count.
    int lists = 0;
    for (const int id : sortedKeys(english)) {
        const QStringList numbers = listNumbers(english.value(id));
        if (numbers.isEmpty())
            continue;
        ++lists;
        if (listNumbers(italian.value(id)) != numbers)
            faults.append(QString::number(id));
    }
    QVERIFY2(faults.isEmpty(), qPrintable(describe(faults)));
    // Modem types, alert modes, the three journal modes and the separators.
    QCOMPARE(lists, 6);
}

void TstStringTables::italianKeepsAccessKeys()
{
    const QHash<int, QString> &english = m_tables["en"];
    const QHash<int, QString> &italian = m_tables["it"];
    QStringList faults;
    for (const int id : sortedKeys(english)) {
        const QStringList englishPieces = english.value(id).split(QLatin1Char('|'));
        const QStringList italianPieces = italian.value(id).split(QLatin1Char('|'));
        // The shorter list sets the limit, so an uneven pair does not run past its end;
        // italianKeepsPieces reports the difference.
        for (qsizetype piece = 0; piece < std::min(englishPieces.size(), italianPieces.size()); ++piece) {
            const qsizetype englishKeys = accessKeys(englishPieces.at(piece)).size();
            const qsizetype italianKeys = accessKeys(italianPieces.at(piece)).size();
            // The letter may differ between languages, but its presence may not. "&File|Open"
            // against "&Archivio|Apri" passes with one key and none in each, while two marks in
            // one piece are a fault even when both languages have them.
            if (englishKeys > 1 || italianKeys > 1 || englishKeys != italianKeys)
                faults.append(QStringLiteral("%1 piece %2").arg(id).arg(piece + 1));
        }
    }
    QVERIFY2(faults.isEmpty(), qPrintable(describe(faults)));
}

void TstStringTables::italianKeepsEscapes()
{
    const QHash<int, QString> &english = m_tables["en"];
    const QHash<int, QString> &italian = m_tables["it"];
    QStringList faults;
    for (const int id : sortedKeys(english)) {
        // Unlike placeholders, escapes are compared as a sequence, so a translation must keep the
        // same line breaks and tabs in the same order.
        if (!ItalianOwnForm.contains(id) && escapes(english.value(id)) != escapes(italian.value(id)))
            faults.append(QString::number(id));
    }
    QVERIFY2(faults.isEmpty(), qPrintable(describe(faults)));
}

void TstStringTables::backslashesAreKnownEscapes_data()
{
    tablesParseWithoutProblems_data();
}

void TstStringTables::backslashesAreKnownEscapes()
{
    // A backslash before anything but n or t would reach the user unchanged.
    QFETCH(QString, language);
    const QHash<int, QString> &table = m_tables[language];
    QStringList faults;
    for (const int id : sortedKeys(table)) {
        const QString found = escapes(table.value(id));
        // A text without escapes gives an empty string, for which all_of is true, so such entries
        // pass.
        const bool known = std::all_of(found.cbegin(), found.cend(), [](QChar c) {
            return c == QLatin1Char('n') || c == QLatin1Char('t');
        });
        // The end of the text is tested separately, because escapes stops before a final
        // backslash.
        if (!known || table.value(id).endsWith(QLatin1Char('\\')))
            faults.append(QString::number(id));
    }
    QVERIFY2(faults.isEmpty(), qPrintable(describe(faults)));
}

void TstStringTables::menuAccessKeysAreDistinct_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QList<int>>("ids");
    // Each group holds entries shown side by side, where a repeated key would be ambiguous. The
    // same key may appear in two groups, since the test looks at one group at a time.
    const QList<std::pair<const char *, QList<int>>> menus{
        {"menu bar", {1910, 1920, 1930, 1940, 1950}}, {"File", {1911, 1912, 1913}},
        {"View", {1921, 1922, 1923, 1924}},           {"Report", {1931, 1932, 1933, 1934, 1935}},
        {"Support", {1941, 1942, 1943, 1944, 1945}},  {"Help", {1951, 1952}},
    };
    for (const QString &language : {QStringLiteral("en"), QStringLiteral("it")}) {
        // Six groups in two languages give twelve rows, with names such as "it File".
        for (const auto &[name, ids] : menus)
            QTest::addRow("%s %s", qPrintable(language), name) << language << ids;
    }
}

void TstStringTables::menuAccessKeysAreDistinct()
{
    QFETCH(QString, language);
    QFETCH(QList<int>, ids);
    QString seen;
    for (const int id : ids) {
        const QString key = accessKeys(m_tables[language].value(id));
        // This has to come before the search: an empty key is contained in every string and would
        // be reported as a repeat instead of as missing.
        QVERIFY2(key.size() == 1, qPrintable(QStringLiteral("%1 has no single access key").arg(id)));
        QVERIFY2(!seen.contains(key), qPrintable(QStringLiteral("%1 repeats the key %2").arg(id).arg(key)));
        seen.append(key);
    }
}

void TstStringTables::parseStringTable_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<Table>("entries");
    QTest::addColumn<QList<int>>("problemLines");

    // The parser does not trim, so blanks before the line end are kept as text.
    QTest::newRow("trailing blanks belong to the text")
        << QByteArray("7201\tWARNING:   \n") << Table{{7201, "WARNING:   "}} << QList<int>{};
    // The doubled backslashes in the source stand for one each in the input, so the parser sees a
    // backslash and a letter and must leave both.
    QTest::newRow("escapes stay two characters")
        << QByteArray("7004\ta\\nb\\tc\n") << Table{{7004, "a\\nb\\tc"}} << QList<int>{};
    // The third line holds a TAB, yet it is skipped without a problem because the blank test runs
    // before the search for a TAB.
    QTest::newRow("comments and blank lines are skipped")
        << QByteArray("; note\n\n  \t\n100\ten\n") << Table{{100, "en"}} << QList<int>{};
    QTest::newRow("CRLF line ends") << QByteArray("100\ten\r\n101\tVardeck\r\n")
                                    << Table{{100, "en"}, {101, "Vardeck"}} << QList<int>{};
    QTest::newRow("no line break after the last entry")
        << QByteArray("100\ten") << Table{{100, "en"}} << QList<int>{};
    // The literal is split after the mark because a hex escape takes in all hex digits that
    // follow; joined, "\xBF100" would be read as one number.
    QTest::newRow("byte order mark before the first line") << QByteArray("\xEF\xBB\xBF"
                                                                         "100\ten\n")
                                                           << Table{{100, "en"}} << QList<int>{};
    // An empty text is a valid entry, not a problem, as long as the TAB is there.
    QTest::newRow("empty text") << QByteArray("7182\t\n") << Table{{7182, ""}} << QList<int>{};
    QTest::newRow("non-ASCII text") << QByteArray("7250\tIl campo <[1]> \xC3\xA8 vuoto.\n")
                                    << Table{{7250, QStringLiteral("Il campo <[1]> \u00E8 vuoto.")}}
                                    << QList<int>{};
    QTest::newRow("blank instead of TAB")
        << QByteArray("100 en\n101\tVardeck\n") << Table{{101, "Vardeck"}} << QList<int>{1};
    // The ID is a one followed by two capital letters O, not zeros.
    QTest::newRow("letters in the ID") << QByteArray("1OO\ten\n") << Table{} << QList<int>{1};
    QTest::newRow("blank before the ID") << QByteArray(" 100\ten\n") << Table{} << QList<int>{1};
    QTest::newRow("negative ID") << QByteArray("-1\tx\n") << Table{} << QList<int>{1};
    // Both IDs have five digits, so the length check lets them through and the limit of 65535
    // decides.
    QTest::newRow("ID beyond 16 bits")
        << QByteArray("65536\tx\n65535\ty\n") << Table{{65535, "y"}} << QList<int>{1};
    // The first TAB ends the ID, so the second falls inside the text and the line is refused
    // whole, not cut short.
    QTest::newRow("raw TAB inside the text") << QByteArray("100\ten\tit\n") << Table{} << QList<int>{1};
    QTest::newRow("raw carriage return inside the text")
        << QByteArray("100\ta\rb\n") << Table{} << QList<int>{1};
    // 0xC3 opens a two-byte character, but 0x28 cannot continue it.
    QTest::newRow("invalid UTF-8") << QByteArray("100\t\xC3\x28\n101\tok\n") << Table{{101, "ok"}}
                                   << QList<int>{1};
    QTest::newRow("duplicate ID keeps the first")
        << QByteArray("100\ten\n100\tit\n") << Table{{100, "en"}} << QList<int>{2};
    // Both skipped lines count, so the reported 3 is the number an editor shows.
    QTest::newRow("line numbers count comments and blank lines")
        << QByteArray("; note\n\nbad line\n100\ten\n") << Table{{100, "en"}} << QList<int>{3};
}

void TstStringTables::parseStringTable()
{
    QFETCH(QByteArray, input);
    // The alias is needed here: the comma in QHash<int, QString> would split the macro's argument
    // in two.
    QFETCH(Table, entries);
    QFETCH(QList<int>, problemLines);

    const ParsedStringTable parsed = ParseStringTable(input);
    QCOMPARE(parsed.entries, entries);
    QList<int> lines;
    for (const StringTableProblem &problem : parsed.problems) {
        // Just the presence of a message is required, so its wording can change without touching
        // the rows.
        QVERIFY(!problem.message.isEmpty());
        lines.append(problem.line);
    }
    // Problems are listed in the order of the input, which this comparison of whole lists also
    // checks.
    QCOMPARE(lines, problemLines);
}

void TstStringTables::loadStringTableRefusesUnknownLanguages_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("empty code") << "";
    QTest::newRow("German") << "de";
    // Pasted into the resource path, this code could lead back to the English table. The check on
    // the two known codes must refuse it before a path is built.
    QTest::newRow("path into the resources") << "../strings/en";
}

void TstStringTables::loadStringTableRefusesUnknownLanguages()
{
    QFETCH(QString, language);
    QVERIFY(LoadStringTable(language).isEmpty());
}

void TstStringTables::selectLanguage_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("language");
    QTest::newRow("Italian in Italy") << "it_IT"
                                      << "it";
    // Only the language part of the locale counts, so Switzerland gets Italian as Italy does.
    QTest::newRow("Italian in Switzerland") << "it_CH"
                                            << "it";
    QTest::newRow("English in the United States") << "en_US"
                                                  << "en";
    QTest::newRow("German falls back to English") << "de_DE"
                                                  << "en";
    // The C locale is not English to QLocale; it gets "en" because all that is not Italian does.
    QTest::newRow("C locale falls back to English") << "C"
                                                    << "en";
}

void TstStringTables::selectLanguage()
{
    QFETCH(QString, locale);
    QFETCH(QString, language);
    QCOMPARE(SelectLanguage(QLocale(locale)), language);
}

void TstStringTables::installFeedsTheLookup_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("status");
    QTest::newRow("Italian") << "it_IT"
                             << "Stato del modem: READY";
    QTest::newRow("French gets English") << "fr_FR"
                                         << "Modem status: READY";
}

void TstStringTables::installFeedsTheLookup()
{
    QFETCH(QString, locale);
    QFETCH(QString, status);
    InstallStringTables(QLocale(locale));
    // Entry 7101 ends in [1], which the lookup replaces with READY. One comparison thus covers the
    // choice of language, the installed table and the placeholder.
    QCOMPARE(GetResString(7101, QStringLiteral("READY")), status);
    // The active table outlives this test, so it is emptied to keep one row's language from
    // reaching the next.
    SetStringTable({});
}

void TstStringTables::systemLocaleFollowsEnvironment_data()
{
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QString>("language");
    QTest::newRow("LANG Italian") << QStringList{"LANG=it_IT.UTF-8"} << "it";
    QTest::newRow("LANG Swiss Italian") << QStringList{"LANG=it_CH.UTF-8"} << "it";
    QTest::newRow("LANG English") << QStringList{"LANG=en_GB.UTF-8"} << "en";
    QTest::newRow("nothing set") << QStringList{} << "en";
    // LC_ALL outranks LANG, so the Italian setting must lose.
    QTest::newRow("LC_ALL overrides an Italian LANG")
        << QStringList{"LANG=it_IT.UTF-8", "LC_ALL=C.UTF-8"} << "en";
    // LC_MESSAGES alone switches the texts, although LANG still says English.
    QTest::newRow("LC_MESSAGES Italian")
        << QStringList{"LANG=en_US.UTF-8", "LC_MESSAGES=it_IT.UTF-8"} << "it";
}

void TstStringTables::systemLocaleFollowsEnvironment()
{
    // The system locale is read once per process, so each case runs in a
    // child process of this test binary.
    QFETCH(QStringList, environment);
    QFETCH(QString, language);

    QProcessEnvironment childEnvironment = QProcessEnvironment::systemEnvironment();
    // The child inherits the rest of the environment, which it may need to start, but not the
    // locale settings of whoever runs the tests. Otherwise a row such as "nothing set" would
    // depend on the machine.
    for (const char *name : {"LANG", "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LC_NUMERIC"})
        childEnvironment.remove(QString::fromLatin1(name));
    // Each assignment is cut at its first equals sign: "LANG=it_IT.UTF-8" gives the name LANG and
    // the value it_IT.UTF-8.
    for (const QString &assignment : environment)
        childEnvironment.insert(assignment.section(QLatin1Char('='), 0, 0),
                                assignment.section(QLatin1Char('='), 1));
    // The child checks only that the variable is set, so the value has no meaning.
    childEnvironment.insert(QString::fromLatin1(ChildModeVariable), QStringLiteral("1"));

    QProcess child;
    child.setProcessEnvironment(childEnvironment);
    child.start(QCoreApplication::applicationFilePath(), {});
    // The wait also fails when the child could not be started, and its limit of ten seconds keeps
    // a hung child from blocking the run.
    QVERIFY(child.waitForFinished(10000));
    QCOMPARE(child.exitCode(), 0);
    // The output must be the bare code, so the child may print nothing else on standard output,
    // not even a line break.
    QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()), language);
}

// Written out instead of using a QTEST macro, because the child role must be settled before the
// tests start.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // This must stay ahead of qExec. A child that ran the tests would reach
    // systemLocaleFollowsEnvironment and start children of its own without end.
    if (qEnvironmentVariableIsSet(ChildModeVariable)) {
        InstallStringTables();
        // Entry 100 holds the language code itself, so printing it tells which table was
        // installed. The temporary stream is flushed when the statement ends, before the process
        // returns.
        QTextStream(stdout) << GetResString(100);
        return 0;
    }
    TstStringTables test;
    // The QTEST main macros do this step themselves; a main written by hand has to include it so
    // that Qt Test knows the source directory.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_stringtables.moc"
