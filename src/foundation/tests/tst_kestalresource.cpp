/*
 * Checks how numbered texts are looked up in a replaceable string table, and how two text helpers
 * behave alone: one turns typed escapes into control characters, the other fills [n] placeholders
 * with values. The table and the library base are shared by the whole process, so init() loads a
 * known set before each test row and a test may change them freely. Lookup tests go through the
 * table, while the unescape and fillPlaceholders tests hand their text straight to the helpers.
 */
#include "foundation/KestalResource.h"

#include <QTest>

class TstKestalResource : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void lookup_fillsPlaceholdersAfterEscapes_data();
    void lookup_fillsPlaceholdersAfterEscapes();
    void lookup_missingEntryGivesEmptyText();
    void lookup_valuesOfAnyPrintableKind_data();
    void lookup_valuesOfAnyPrintableKind();
    void libraryLookup_addsLibResBase();
    void setStringTable_replacesPreviousTable();

    void unescape_data();
    void unescape();
    void fillPlaceholders_data();
    void fillPlaceholders();
};

void TstKestalResource::init()
{
    // libraryLookup_addsLibResBase() sets the base to 0, so it is put back here for whichever test
    // follows.
    SetLibResBase(30000);
    // A doubled backslash in these literals is one backslash in the text, so 7004 holds the two
    // characters backslash and n, not a line break. 7500 is present but empty, to be told apart
    // from a number without an entry.
    SetStringTable({
        {100, QStringLiteral("en")},
        {7101, QStringLiteral("Modem status: [1]")},
        {7182, QStringLiteral("[1]")},
        {7004, QStringLiteral("A send operation is in progress.\\nWould you like to exit?")},
        {7006, QStringLiteral("Application shutdown in [1] seconds...")},
        {7103, QStringLiteral("Modem status: [1] ([2] [3] - [4])")},
        {7500, QString()},
        {7600, QStringLiteral("[1]\\t[2]")},
        {30101, QStringLiteral("Field <[1]> is required")},
    });
}

void TstKestalResource::lookup_fillsPlaceholdersAfterEscapes_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("expected");

    QTest::newRow("one value fills [1]") << 7101 << QStringList{"READY"} << "Modem status: READY";
    QTest::newRow("entry that is only [1] gives the value unchanged")
        << 7182 << QStringList{"Retrying modem initialization..."} << "Retrying modem initialization...";
    QTest::newRow("escape becomes CR LF")
        << 7004 << QStringList{} << "A send operation is in progress.\r\nWould you like to exit?";
    QTest::newRow("placeholders without values stay")
        << 7103 << QStringList{"READY", "Acme"} << "Modem status: READY (Acme [3] - [4])";
    QTest::newRow("no values leaves placeholders") << 7101 << QStringList{} << "Modem status: [1]";
    // Escapes are applied to the entry before the values go in: 7600 first becomes [1], a real
    // tab, [2], and the backslash-n inside the value then stays two characters.
    QTest::newRow("value typed with backslash-n keeps it") << 7600 << QStringList{"a\\nb", "c"} << "a\\nb\tc";
    // Values go in by rising number, and each pass sees the text left by the one before: [1] gives
    // "[2]!", tab, "[2]", then [2] turns both into x.
    QTest::newRow("value containing a later placeholder is filled in turn")
        << 7600 << QStringList{"[2]!", "x"} << "x!\tx";
    QTest::newRow("empty entry stays empty with values") << 7500 << QStringList{"x"} << "";
}

void TstKestalResource::lookup_fillsPlaceholdersAfterEscapes()
{
    QFETCH(int, id);
    QFETCH(QStringList, values);
    QFETCH(QString, expected);

    QString result;
    // GetResString takes its values as separate arguments, so the list has to be spread out here.
    // The default branch passes two values; a row with three would lose the last.
    switch (values.size()) {
    case 0:
        result = GetResString(id);
        break;
    case 1:
        result = GetResString(id, values.at(0));
        break;
    default:
        result = GetResString(id, values.at(0), values.at(1));
        break;
    }
    QCOMPARE(result, expected);
}

void TstKestalResource::lookup_missingEntryGivesEmptyText()
{
    // QString equality treats null and empty as the same, so these lines show just that no text
    // comes back. The optional from FindResString() separates the two cases.
    QCOMPARE(GetResString(4242), QString());
    QCOMPARE(GetResString(4242, "READY"), QString());
    QCOMPARE(GetResString(-1), QString());
    // Missing and empty differ for callers that fill controls.
    QVERIFY(!FindResString(4242).has_value());
    QCOMPARE(FindResString(7500), std::optional<QString>(QString()));
    QCOMPARE(FindResString(7004), std::optional<QString>(QStringLiteral(
                                      "A send operation is in progress.\r\nWould you like to exit?")));
}

enum class Sample { Third = 3 };

void TstKestalResource::lookup_valuesOfAnyPrintableKind_data()
{
    // The lookups run here and not in the test function: a column has one fixed type, while each
    // row must pass its argument with its own C++ type.
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("expected");

    QTest::newRow("int") << GetResString(7006, 10) << "Application shutdown in 10 seconds...";
    QTest::newRow("negative 16-bit reference") << GetResString(7182, qint16(-32768)) << "-32768";
    // 5000000000 does not fit in 32 bits, and 4000000000 in the next row exceeds the signed
    // maximum 2147483647, so narrowing or a signed reading would change the digits.
    QTest::newRow("64-bit") << GetResString(7182, qint64(5000000000)) << "5000000000";
    QTest::newRow("unsigned") << GetResString(7182, 4000000000u) << "4000000000";
    QTest::newRow("double without group separators") << GetResString(7182, 12345.5) << "12345.5";
    QTest::newRow("whole double") << GetResString(7182, 3.0) << "3";
    QTest::newRow("QChar") << GetResString(7182, QChar(u'é')) << "é";
    QTest::newRow("char") << GetResString(7182, 'x') << "x";
    QTest::newRow("UTF-16 character") << GetResString(7182, u'\u00e8') << "\u00e8";
    // quint8 is an unsigned char, yet it must print as a number, unlike the plain char 'x' above.
    QTest::newRow("byte-sized number") << GetResString(7182, quint8(200)) << "200";
    QTest::newRow("C string") << GetResString(7182, "text") << "text";
    QTest::newRow("bool") << GetResString(7182, true) << "True";
    QTest::newRow("enum") << GetResString(7182, Sample::Third) << "3";
    QTest::newRow("QVariant int") << GetResString(7182, QVariant(7)) << "7";
    QTest::newRow("mixed kinds") << GetResString(7600, 1, QStringLiteral("two")) << "1\ttwo";
}

void TstKestalResource::lookup_valuesOfAnyPrintableKind()
{
    QFETCH(QString, result);
    QFETCH(QString, expected);
    QCOMPARE(result, expected);
}

void TstKestalResource::libraryLookup_addsLibResBase()
{
    // 101 plus the base 30000 gives entry 30101. With base 0 the number is used as it stands.
    QCOMPARE(GetLibResString(101, "Number"), QStringLiteral("Field <Number> is required"));
    SetLibResBase(0);
    QCOMPARE(GetLibResString(7101, "READY"), QStringLiteral("Modem status: READY"));
}

void TstKestalResource::setStringTable_replacesPreviousTable()
{
    // The new table takes the place of the old one instead of merging with it, so 7101, loaded by
    // init(), is gone.
    SetStringTable({{100, QStringLiteral("it")}});
    QCOMPARE(GetResString(100), QStringLiteral("it"));
    QCOMPARE(GetResString(7101), QString());
}

void TstKestalResource::unescape_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("line break") << "a\\nb"
                                << "a\r\nb";
    QTest::newRow("tab") << "a\\tb"
                         << "a\tb";
    QTest::newRow("several") << "\\n\\nx\\t"
                             << "\r\n\r\nx\t";
    QTest::newRow("capital letters are not escapes") << "a\\Nb\\T"
                                                     << "a\\Nb\\T";
    // A backslash before another letter, or with nothing after it, comes through unchanged.
    QTest::newRow("lone backslash") << "C:\\data\\"
                                    << "C:\\data\\";
    QTest::newRow("real line break untouched") << "a\nb"
                                               << "a\nb";
}

void TstKestalResource::unescape()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(UnescapeText(text), expected);
}

void TstKestalResource::fillPlaceholders_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<QString>("expected");

    QTest::newRow("version caption") << "Version [1]" << QVariantList{"2.14"} << "Version 2.14";
    QTest::newRow("every occurrence") << "[1]-[1]" << QVariantList{"a"} << "a-a";
    QTest::newRow("order of values") << "[2] then [1]" << QVariantList{"first", "second"}
                                     << "second then first";
    // The closing bracket is part of the match, so [10] gives the tenth value j and not "a0]".
    QTest::newRow("[1] does not touch [10]")
        << "[1] [10]" << QVariantList{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"} << "a j";
    QTest::newRow("numbers") << "[1] of [2]" << QVariantList{3, 7} << "3 of 7";
    QTest::newRow("escapes are not applied") << "[1]" << QVariantList{"\\t"} << "\\t";
    QTest::newRow("no values") << "[1]" << QVariantList{} << "[1]";
}

void TstKestalResource::fillPlaceholders()
{
    QFETCH(QString, text);
    QFETCH(QVariantList, values);
    QFETCH(QString, expected);
    QCOMPARE(FillPlaceholders(text, values), expected);
}

QTEST_GUILESS_MAIN(TstKestalResource)
#include "tst_kestalresource.moc"
