/*
 * Checks that CSVRow::Parse splits one line into fields and reports bad quoting as a KestalError.
 * Two tables pair hand-written lines with the fields or the error they must give. A third test
 * generates lines from small alphabets and compares Parse with a reference that drives CSVField
 * one character at a time, so the row parser cannot drift from the rules of the field. Results and
 * errors both become strings there, so one comparison covers either outcome.
 */
#include "foundation/CSVField.h"
#include "foundation/CSVRow.h"
#include "foundation/KestalError.h"

#include <QTest>

// The single-line CSV grammar, character by character. Q in the row names
// stands for a double quote.
class tst_CsvRow : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the private slots as tests, but a slot ending in _data only fills the table for
    // the slot named without that suffix. Renaming one of a pair breaks the link.
    void parse_data();
    void parse();
    void malformed_data();
    void malformed();
    void agreesWithFieldFedCharByChar_data();
    void agreesWithFieldFedCharByChar();
};

namespace {
// The row as the grammar defines it: every character of the line and one
// separator more fed to a fresh CSVField per field. Errors come back as
// "source: description".
QString fedCharByChar(const QString &line, QChar separator)
{
    QStringList row;
    CSVField field;
    bool completed = false;
    try {
        // The added separator ends the last field, so the end of the line needs no special case:
        // "a;" is fed as "a;;" and gives "a" and "". An empty line still feeds one character and
        // gives one empty field.
        for (const QChar c : line + separator) {
            completed = field.Add(c, separator);
            if (completed) {
                row << field.Content();
                field = CSVField();
            }
        }
    } catch (const KestalError &error) {
        return error.record().source + ": " + error.description();
    }
    // False here means that the added separator was taken as text inside open quotes. No Add call
    // threw, so the error is worded here and must match the one CSVRow throws.
    return completed ? row.join(u'|') : QStringLiteral("Vardeck.CSVRow: Incomplete field (check quotes)");
}

// Gives Parse the same string form as fedCharByChar; the two must change together. Neither
// generated alphabet contains the joining bar, so it cannot be mistaken for field text.
QString parsed(const QString &line, QChar separator)
{
    try {
        return CSVRow::Parse(line, separator).join(u'|');
    } catch (const KestalError &error) {
        return error.record().source + ": " + error.description();
    }
}
} // namespace

void tst_CsvRow::parse_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QStringList>("fields");

    const QString sc = QStringLiteral(";");
    QTest::newRow("plain fields") << "a;b;c" << sc << QStringList{"a", "b", "c"};
    QTest::newRow("empty middle field") << "a;;c" << sc << QStringList{"a", "", "c"};
    QTest::newRow("empty line gives one empty field") << "" << sc << QStringList{""};
    QTest::newRow("trailing separator gives a final empty field") << "a;" << sc << QStringList{"a", ""};
    QTest::newRow("separator inside quotes is text") << "\"a;b\";c" << sc << QStringList{"a;b", "c"};
    QTest::newRow("doubled quote inside quotes") << "\"a\"\"b\";c" << sc << QStringList{"a\"b", "c"};
    QTest::newRow("doubled quote unquoted") << "a\"\"b;c" << sc << QStringList{"a\"b", "c"};
    // At the start of a field two quotes open and close it; within unquoted text, as in the row
    // above, they stand for one quote.
    QTest::newRow("QQ is an empty quoted field") << "\"\";x" << sc << QStringList{"", "x"};
    QTest::newRow("QQ as last field") << "x;\"\"" << sc << QStringList{"x", ""};
    QTest::newRow("blanks after closing quote ignored") << "\"ab\"  ;c" << sc << QStringList{"ab", "c"};
    QTest::newRow("tab after closing quote ignored") << "\"ab\"\t;c" << sc << QStringList{"ab", "c"};
    QTest::newRow("blanks inside unquoted field kept") << " a b ;c" << sc << QStringList{" a b ", "c"};
    QTest::newRow("quoted field ending the line") << "a;\"b c\"" << sc << QStringList{"a", "b c"};
    // The first quote opens the field, each of the two pairs gives one literal quote, and the last
    // one closes it.
    QTest::newRow("quoted text starting with a doubled quote")
        << "\"\"\"hi\"\" there\"" << sc << QStringList{"\"hi\" there"};
    QTest::newRow("comma separator leaves semicolons as text") << "a;b,c"
                                                               << "," << QStringList{"a;b", "c"};
    QTest::newRow("tab separator") << "+391234\tAnna\tHi; there"
                                   << "\t" << QStringList{"+391234", "Anna", "Hi; there"};
    // A TAB that is the separator is no blank after a closing quote.
    QTest::newRow("tab separator after quoted fields") << "\"+391234\"\t\"Anna\"\t\"Hi\tthere\""
                                                       << "\t" << QStringList{"+391234", "Anna", "Hi\tthere"};
    QTest::newRow("tab separator after a blank after a closing quote") << "\"a\" \tb"
                                                                       << "\t" << QStringList{"a", "b"};
    QTest::newRow("tab separator after an empty quoted field") << "\"\"\tx"
                                                               << "\t" << QStringList{"", "x"};
    // After the a, two quotes give one literal quote and the third closes the field, so the tab
    // separates.
    QTest::newRow("tab separator after a doubled quote closing the field") << "\"a\"\"\"\tb"
                                                                           << "\t" << QStringList{"a\"", "b"};
    QTest::newRow("quotes only: one quote") << "\"\"\"\";x" << sc << QStringList{"\"", "x"};
    QTest::newRow("quotes only: two quotes, last field")
        << "x;\"\"\"\"\"\"" << sc << QStringList{"x", "\"\""};
    // Joined from pieces because a plain C string would be cut off at the NUL.
    QTest::newRow("NUL character is ordinary text")
        << QString("a") + QChar(0) + "b;c" << sc << QStringList{QString("a") + QChar(0) + "b", "c"};
    QTest::newRow("non-ASCII text") << "Zoë;€ 5" << sc << QStringList{"Zoë", "€ 5"};
}

void tst_CsvRow::parse()
{
    QFETCH(QString, line);
    QFETCH(QString, separator);
    QFETCH(QStringList, fields);
    QCOMPARE(CSVRow::Parse(line, separator.at(0)), fields);
}

void tst_CsvRow::malformed_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("description");

    // The message names the separator, so it fits only while malformed() parses with a semicolon.
    const QString separatorExpected = QStringLiteral("Separator expected after closed quotes (';')");
    QTest::newRow("text after closing quote") << "\"ab\"x;c"
                                              << "Vardeck.CSVField" << separatorExpected;
    QTest::newRow("blank then text after closing quote") << "\"ab\" x;c"
                                                         << "Vardeck.CSVField" << separatorExpected;
    // The leading blank makes the field unquoted, so the quote before ab is a stray one followed
    // by text.
    QTest::newRow("blank before opening quote") << " \"ab\";c"
                                                << "Vardeck.CSVField" << separatorExpected;
    // The character after a lone quote in unquoted text selects the error: a separator gives this
    // one, a letter as in the next row gives the other.
    QTest::newRow("stray quote before separator")
        << "ab\";c"
        << "Vardeck.CSVField" << QStringLiteral("Unexpected quotation mark");
    QTest::newRow("stray quote inside unquoted text") << "ab\"c;d"
                                                      << "Vardeck.CSVField" << separatorExpected;
    QTest::newRow("unterminated quote")
        << "\"ab;c"
        << "Vardeck.CSVRow" << QStringLiteral("Incomplete field (check quotes)");
    // The last two quotes are one literal quote, so the field is still open when the line ends.
    QTest::newRow("unterminated quote ending in a doubled quote")
        << "\"ab\"\""
        << "Vardeck.CSVRow" << QStringLiteral("Incomplete field (check quotes)");
}

void tst_CsvRow::malformed()
{
    QFETCH(QString, line);
    QFETCH(QString, source);
    QFETCH(QString, description);
    try {
        const QStringList row = CSVRow::Parse(line, u';');
        QFAIL(qPrintable("accepted as " + row.join(u'|')));
    } catch (const KestalError &error) {
        QCOMPARE(error.number(), 1002);
        QCOMPARE(error.record().source, source);
        QCOMPARE(error.description(), description);
    }
}

void tst_CsvRow::agreesWithFieldFedCharByChar_data()
{
    QTest::addColumn<QString>("alphabet");
    QTest::addColumn<int>("maxLength");

    // Every line up to the length over characters that matter to the
    // grammar, so the bulk paths of CSVRow meet every state of CSVField.
    QTest::newRow("quotes, separators, blanks") << QStringLiteral("a\";, ") << 6;
    QTest::newRow("tabs and the other separator") << QStringLiteral("\"\t;,b") << 5;
}

void tst_CsvRow::agreesWithFieldFedCharByChar()
{
    QFETCH(QString, alphabet);
    QFETCH(int, maxLength);
    QList<QString> lines{QString()};
    // The list is also the work queue and grows during the loop, hence the index and the size read
    // afresh on each pass. Shorter lines come first, so the first failure reported is among the
    // shortest.
    for (qsizetype from = 0; from < lines.size(); ++from) {
        // A copy, since appending below may reallocate the list and leave a reference dangling.
        const QString line = lines.at(from);
        for (const QChar separator : {QChar(u';'), QChar(u','), QChar(u'\t')}) {
            const QString expected = fedCharByChar(line, separator);
            if (parsed(line, separator) != expected)
                QFAIL(qPrintable(QStringLiteral("line [%1] separator [%2]: [%3] instead of [%4]")
                                     .arg(line, separator, parsed(line, separator), expected)));
        }
        if (line.size() < maxLength) {
            for (const QChar c : alphabet)
                lines << line + c;
        }
    }
}

QTEST_GUILESS_MAIN(tst_CsvRow)
#include "tst_csvrow.moc"
