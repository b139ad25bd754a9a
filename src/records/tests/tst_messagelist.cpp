/*
 * Checks how a CSV list of recipients becomes message records and how the placeholders in their
 * texts are expanded. The load tests hand a file to LoadMessageList(), which returns the records
 * at once; the packed tests use MessageList, where at() hands out a record and release() lets it
 * go. Bad input has to throw a KestalError, checked by its number and English text. The expander
 * is tested without a file, on chosen rows and then against stepByStep(), a plain version of the
 * same rules.
 */
#include "RecordsFixture.h"

#include "records/MessageList.h"
#include "records/MessageTextExpander.h"

#include "foundation/KestalError.h"
#include "resources/StringTables.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTest>
#include <QTimer>

class tst_MessageList : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void load_buildsOneRecordPerRecipient();
    void load_badInput_data();
    void load_badInput();
    void load_longestFieldsAndOldMacLineEnds();
    void load_missingFile();
    void load_listBeyondSixteenBitLineNumbers();
    void packed_keepsEveryCharacter_data();
    void packed_keepsEveryCharacter();
    void packed_recordIsTheSameUntilReleased();
    void packed_placeholdersTakeTheTimeOfTheLoad();
    void packed_longListHandsOverBetweenLines();
    void expand_data();
    void expand();
    void expand_agreesWithStepByStepReplacement();

private:
    std::unique_ptr<RecordsFixture> m_fixture;
};

namespace {
const QDateTime Now(QDate(2024, 3, 5), QTime(14, 30, 15));

// Built with the system locale because the expander's output follows the machine; a fixed text
// would match only on some.
QString shortDate()
{
    return QLocale::system().toString(Now.date(), QLocale::ShortFormat);
}

QString shortTime()
{
    return QLocale::system().toString(Now.time(), QLocale::ShortFormat);
}
} // namespace

void tst_MessageList::initTestCase()
{
    InstallStringTables(QLocale(QLocale::English));
}

void tst_MessageList::init()
{
    m_fixture = std::make_unique<RecordsFixture>();
}

// Fields are number, reference and text. The comment and the blank line give no record, a line
// without its own text takes the default one, quotes protect a separator inside the text, and a
// fourth field is dropped.
void tst_MessageList::load_buildsOneRecordPerRecipient()
{
    const QString file =
        m_fixture->writeFile("list.csv", "# customers\r\n"
                                         "+391111111\r\n"
                                         "+392222222;Anna\r\n"
                                         "\r\n"
                                         "+393333333;Bob;Dear <nomecognome>,<Return>see you\r\n"
                                         "+394444444;;\"Own; text\";ignored\r\n");
    const QList<SMSStructPtr> list = LoadMessageList(file, u';', "Hello <Reference>!");
    QCOMPARE(list.size(), 4);
    QStringList destinations, names, bodies;
    for (const SMSStructPtr &record : list) {
        destinations << record->Destination();
        names << record->Name();
        bodies << record->Body();
        QCOMPARE(record->MsgType(), 0);
        QCOMPARE(record->MsgRef(), qint16(-1));
    }
    QCOMPARE(destinations, (QStringList{"+391111111", "+392222222", "+393333333", "+394444444"}));
    QCOMPARE(names, (QStringList{"", "Anna", "Bob", ""}));
    // An empty reference still replaces the placeholder.
    QCOMPARE(bodies, (QStringList{"Hello !", "Hello Anna!", "Dear Bob,\nsee you", "Own; text"}));
}

// Rows give the file, the default text and the KestalError expected. Line numbers start at 1 and
// count comments and blank lines, so they match what an editor shows.
void tst_MessageList::load_badInput_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("defaultText");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("description"); // FILE stands for the file's path

    const QString atLine =
        QStringLiteral("File <FILE>\r\nhas incomplete or invalid data at line %1: \r\n\r\n- %2");
    QTest::newRow("empty number") << QByteArray("+391111111\n;Anna\n") << "x" << 1001
                                  << atLine.arg(2).arg("Field <TelNum> is empty.");
    QTest::newRow("letters for a number") << QByteArray("abcd;Anna\n") << "x" << 1002
                                          << atLine.arg(1).arg("Field <TelNum> contains an invalid value.");
    QTest::newRow("comment and blank line count")
        << QByteArray("# list\n\n12a4;Anna\n") << "x" << 1002
        << atLine.arg(3).arg("Field <TelNum> contains an invalid value.");
    QTest::newRow("reference of 31 characters")
        << QByteArray("+391111111;") + QByteArray(31, 'r') + "\n"
        << "x" << 1002
        << atLine.arg(1).arg("Field <Reference> contains a value too long (max 30 characters).");
    QTest::newRow("missing text found after all lines")
        << QByteArray("+391111111;Anna\n+392222222;Bob;Hi\n") << "" << 49901
        << QStringLiteral(
               "Error reading file <FILE>: \r\n\r\n- Field <MessageText> contains an invalid value.");
    QTest::newRow("bad line after a missing text wins")
        << QByteArray("+391111111\n+392222222;Bob;Hi\n123\n") << "" << 1002
        << atLine.arg(3).arg("Field <TelNum> contains an invalid value.");
    // The limit counts digits and not the plus sign: 21 digits are refused here and in the next
    // row, while load_longestFieldsAndOldMacLineEnds() accepts 20 with and without it.
    QTest::newRow("number of 21 digits")
        << QByteArray("+391111111;Anna\n+123456789012345678901;Bob\n") << "x" << 1002
        << atLine.arg(2).arg("Field <TelNum> contains a number too long (max 20 digits).");
    QTest::newRow("number of 21 digits without a plus")
        << QByteArray("123456789012345678901\n") << "x" << 1002
        << atLine.arg(1).arg("Field <TelNum> contains a number too long (max 20 digits).");
    // 255 parts of 153 GSM characters, or of 67 UCS2 characters.
    QTest::newRow("GSM text of 256 parts")
        << QByteArray("+391111111;Anna;ok\n+392222222;Bob;") + QByteArray(255 * 153 + 1, 'a') + "\n"
        << "x" << 1002
        << atLine.arg(2).arg(
               "Field <MessageText> contains a text too long to be sent (max 255 message parts).");
    // The character is not in the GSM alphabet, so the text needs UCS2: 255 * 67 = 17085
    // characters still fit and the one added starts part 256.
    QTest::newRow("UCS2 text of 256 parts")
        << QByteArray("+391111111;;") + QString(255 * 67 + 1, QChar(0x4E2D)).toUtf8() + "\n"
        << "x" << 1002
        << atLine.arg(1).arg(
               "Field <MessageText> contains a text too long to be sent (max 255 message parts).");
    QTest::newRow("default text too long, at the first line taking it")
        << QByteArray("+391111111;Anna;ok\n+392222222;Bob\n") << QString(255 * 153 + 1, u'a') << 1002
        << atLine.arg(2).arg(
               "Field <MessageText> contains a text too long to be sent (max 255 message parts).");
    // 39014 letters plus a euro sign counted twice make 39016, one over the limit of 39015.
    // Counted as one character, the sign would let the text fit.
    QTest::newRow("placeholder making the text too long (the euro sign takes two GSM characters)")
        << QByteArray("+391111111;Anna;") + QByteArray(255 * 153 - 1, 'a') + "<Euro>\n"
        << "x" << 1002
        << atLine.arg(1).arg(
               "Field <MessageText> contains a text too long to be sent (max 255 message parts).");
    // The error of the CSV reader is wrapped in the loader's own text, so the path appears twice
    // and both marks have to be replaced.
    QTest::newRow("bad CSV") << QByteArray("+391111111;\"Anna\n") << "x" << 321
                             << QStringLiteral(
                                    "Error reading file <FILE>: \r\n\r\n- Error at line n.1 of file "
                                    "FILE:\r\nBad CSV format: Incomplete field (check quotes)");
}

void tst_MessageList::load_badInput()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, defaultText);
    QFETCH(int, number);
    QFETCH(QString, description);
    const QString file = m_fixture->writeFile("list.csv", contents);
    try {
        const QList<SMSStructPtr> list = LoadMessageList(file, u';', defaultText);
        QFAIL(qPrintable(QString("accepted %1 records").arg(list.size())));
    } catch (const KestalError &error) {
        QCOMPARE(error.number(), number);
        QCOMPARE(error.description(), QString(description).replace("FILE", file));
    }
}

void tst_MessageList::load_longestFieldsAndOldMacLineEnds()
{
    // The longest number and texts that can be sent, in a file whose lines
    // end in CR alone: each recipient gets its own line and text.
    const QByteArray gsm(255 * 153, 'a');
    const QString ucs2(255 * 67, QChar(0x4E2D));
    const QString file = m_fixture->writeFile("mac.csv", "+12345678901234567890;Anna;" + gsm + "\r" +
                                                             "12345678901234567890;Bob;" + ucs2.toUtf8() +
                                                             "\r+393333333;Carla;short\r");
    const QList<SMSStructPtr> list = LoadMessageList(file, u';', QString());
    QCOMPARE(list.size(), 3);
    QCOMPARE(list.at(0)->Destination(), QStringLiteral("+12345678901234567890"));
    QCOMPARE(list.at(0)->Body(), QString::fromLatin1(gsm));
    QCOMPARE(list.at(1)->Destination(), QStringLiteral("12345678901234567890"));
    QCOMPARE(list.at(1)->Body(), ucs2);
    QCOMPARE(list.at(2)->Name(), QStringLiteral("Carla"));
    QCOMPARE(list.at(2)->Body(), QStringLiteral("short"));
}

void tst_MessageList::load_missingFile()
{
    const QString file = m_fixture->path("none.csv");
    try {
        LoadMessageList(file, u';', "x");
        QFAIL("no error");
    } catch (const KestalError &error) {
        QCOMPARE(error.number(), 53);
        QCOMPARE(error.description(), "File not found: <" + file + ">");
    }
}

void tst_MessageList::load_listBeyondSixteenBitLineNumbers()
{
    QByteArray contents;
    const int lines = 100000;
    for (int i = 1; i <= lines; ++i)
        contents += "+39" + QByteArray::number(300000000 + i) + ";Name " + QByteArray::number(i) + "\r\n";
    const QString file = m_fixture->writeFile("big.csv", contents);
    const QList<SMSStructPtr> list = LoadMessageList(file, u';', "Hi <Reference>");
    QCOMPARE(list.size(), lines);
    QCOMPARE(list.last()->Body(), QStringLiteral("Hi Name 100000"));

    m_fixture->writeFile("big.csv", contents + "bad\r\n");
    try {
        LoadMessageList(file, u';', "x");
        QFAIL("no error");
    } catch (const KestalError &error) {
        QVERIFY2(error.description().contains("at line 100001: "), qPrintable(error.description()));
    }
}

// The rows lie on both sides of what Windows-1252 can store in one byte per character. Whatever
// way a line is stored, name and text must come back unchanged.
void tst_MessageList::packed_keepsEveryCharacter_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");

    QTest::newRow("plain ASCII") << "Anna"
                                 << "See you at 5";
    QTest::newRow("euro sign and typographic quotes (one byte each)")
        << "Anna" << QString::fromUtf8("\u201cSaldi\u201d a 5 \u20ac \u2013 solo oggi\u2026");
    QTest::newRow("accented letters") << QString::fromUtf8("Nicol\u00f2") << QString::fromUtf8("citt\u00e0");
    QTest::newRow("control character Windows-1252 leaves unassigned")
        << "Anna" << QString(QChar(0x81)) + "x" + QChar(0x9D);
    // Windows-1252 stores the euro sign as byte 0x80. If U+0080 were stored as that same byte,
    // both characters would come back as euro signs; having them side by side shows a mix-up.
    QTest::newRow("control character Windows-1252 gives to the euro sign")
        << "Anna" << QString(QChar(0x80)) + QString::fromUtf8("\u20ac");
    // Name and text differ in what they need, so a choice made by looking at the text alone would
    // lose the name.
    QTest::newRow("Greek name, ASCII text") << QString::fromUtf8("\u0391\u03bd\u03bd\u03b1") << "Hello";
    QTest::newRow("emoji (a surrogate pair)") << "Anna" << QString::fromUtf8("ciao \U0001F600!");
}

void tst_MessageList::packed_keepsEveryCharacter()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    // Lines of plain text around the one tested: each keeps its own packing.
    const QString file = m_fixture->writeFile(
        "list.csv",
        ("+391111111;Bob;before\n+392222222;" + name + ";" + text + "\n+393333333;Carla;after\n").toUtf8());
    MessageList list = MessageList::Load(file, u';', QString());
    QCOMPARE(list.size(), 3);
    // The list is asked directly first, before at() is called for this line, so both ways of
    // reading it are covered.
    QCOMPARE(list.destination(1), QStringLiteral("+392222222"));
    QCOMPARE(list.name(1), name);
    QCOMPARE(list.body(1), text);
    const SMSStructPtr record = list.at(1);
    QCOMPARE(record->Name(), name);
    QCOMPARE(record->Body(), text);
    QCOMPARE(list.at(0)->Body(), QStringLiteral("before"));
    QCOMPARE(list.at(2)->Name(), QStringLiteral("Carla"));
    QCOMPARE(list.at(2)->Body(), QStringLiteral("after"));
}

// at() has to return one and the same record until it is released, since the result of a failed
// send is kept in it. After release() the next at() gives a fresh record with the same text and no
// modem result.
void tst_MessageList::packed_recordIsTheSameUntilReleased()
{
    const QString file = m_fixture->writeFile("list.csv", "+391111111;Anna\n+392222222;Bob;Own\n");
    MessageList list = MessageList::Load(file, u';', "Hi <Reference>");
    const SMSStructPtr first = list.at(0);
    first->SetModemResult(12345); // a failed send, to be retried
    QCOMPARE(list.at(0), first);
    QCOMPARE(list.at(0)->ModemResult(), 12345);
    QVERIFY(!list.isReleased(0));

    list.release(0);
    QVERIFY(list.isReleased(0));
    QVERIFY(!list.isReleased(1));
    const SMSStructPtr again = list.at(0);
    // first is still held here, so its memory cannot be reused and a different address proves a
    // new record.
    QVERIFY(again != first);
    QCOMPARE(again->ModemResult(), 0);
    QCOMPARE(again->Body(), QStringLiteral("Hi Anna"));
    QCOMPARE(first->Body(), QStringLiteral("Hi Anna")); // what the cache and the report hold stays whole
    QCOMPARE(list.at(1)->Body(), QStringLiteral("Own"));
}

void tst_MessageList::packed_placeholdersTakeTheTimeOfTheLoad()
{
    // The records are made when they are sent, later: their texts still
    // say the date and time the list was loaded, which is their time stamp.
    const QString file = m_fixture->writeFile(
        "list.csv", "+391111111;Anna;<Date> <Time>\n+392222222;Bob\n+393333333;;x<cr>y\n");
    // A default text typed in the page may hold CR LF.
    MessageList list = MessageList::Load(file, u';', "<Ora> <Reference>\r\nbye");
    const QList<SMSStructPtr> records = list.records();
    // The expected texts are built from the record's own time stamp and not from the current time,
    // so a minute that turns during the test does no harm.
    const QDateTime loaded = records.at(0)->Timestamp();
    const QLocale locale = QLocale::system();
    QCOMPARE(records.at(0)->Body(), locale.toString(loaded.date(), QLocale::ShortFormat) + " " +
                                        locale.toString(loaded.time(), QLocale::ShortFormat));
    QCOMPARE(list.at(1)->Timestamp(), loaded);
    // <Ora> gives the same time as <Time>, and the CR LF typed in the default text becomes a
    // single line feed.
    QCOMPARE(list.at(1)->Body(), locale.toString(loaded.time(), QLocale::ShortFormat) + " Bob\nbye");
    QCOMPARE(list.at(2)->Body(), QStringLiteral("x\ny"));
}

void tst_MessageList::packed_longListHandsOverBetweenLines()
{
    // A list long enough to take a while: an event posted before it loads is
    // handled while it loads when the caller lets events run between lines.
    const int lines = 3 * MessageList::LinesBetweenCalls;
    QByteArray contents;
    for (int i = 1; i <= lines; ++i)
        contents += "+39" + QByteArray::number(300000000 + i) + ";Name " + QByteArray::number(i) + "\n";
    const QString file = m_fixture->writeFile("big.csv", contents);
    bool handled = false;
    // No event loop runs in this test, so the timer can fire only inside processEvents(), called
    // from the function passed to Load().
    QTimer::singleShot(0, [&handled] { handled = true; });
    bool handledBeforeTheEnd = false;
    MessageList list = MessageList::Load(file, u';', "Hi <Reference>", nullptr, [&] {
        QCoreApplication::processEvents();
        // Noted from inside the callback, so the flag becomes true only if the event was handled
        // before Load() returned.
        handledBeforeTheEnd = handledBeforeTheEnd || handled;
    });
    QVERIFY(handledBeforeTheEnd);
    QCOMPARE(list.size(), lines);
    QCOMPARE(list.body(lines - 1), QStringLiteral("Hi Name %1").arg(lines));
}

// hasReference is a column of its own because no reference and an empty one differ: the first
// leaves the placeholder as it is, the second removes it.
void tst_MessageList::expand_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("hasReference");
    QTest::addColumn<QString>("reference");
    QTest::addColumn<QString>("expected");

    QTest::newRow("no reference leaves reference placeholders")
        << "<Reference> <NomeCognome><Euro>" << false << ""
        << QString::fromUtf8("<Reference> <NomeCognome>€");
    QTest::newRow("reference in any letter case") << "<REFERENCE>/<nomecognome>" << true << "Anna"
                                                  << "Anna/Anna";
    QTest::newRow("line breaks") << "a\r\nb<return>c<cr>d" << false << ""
                                 << "a\nb\nc\nd";
    QTest::newRow("date and time, English and Italian")
        << "<date> <Time> <Data> <ORA>" << false << ""
        << shortDate() + " " + shortTime() + " " + shortDate() + " " + shortTime();
    QTest::newRow("blanks inside brackets are not a placeholder") << "< Date > <Euro >" << false << ""
                                                                  << "< Date > <Euro >";
    // The reference goes in first, giving Hi <Date><Reference>. The later date step replaces the
    // <Date> in it, but the step for <Reference> is over, so the inserted one stays.
    QTest::newRow("reference holding a placeholder gets it replaced")
        << "Hi <Reference>" << true << "<Date><Reference>"
        << "Hi " + shortDate() + "<Reference>";
    // <NomeCognome> is replaced after the step for <Euro>, so a <Euro> that comes in with it stays
    // as text.
    QTest::newRow("Italian reference inserts are not expanded again by earlier steps")
        << "<NomeCognome>" << true << "<Euro>"
        << "<Euro>";
    QTest::newRow("lone CR stays") << "a\rb" << false << ""
                                   << "a\rb";
}

void tst_MessageList::expand()
{
    QFETCH(QString, text);
    QFETCH(bool, hasReference);
    QFETCH(QString, reference);
    QFETCH(QString, expected);
    const MessageTextExpander expander(Now);
    QCOMPARE(expander.Expand(text, hasReference ? std::optional<QString>(reference) : std::nullopt),
             expected);
}

namespace {
// The expansion as its definition reads: one plain replacement after the
// other, each over what the one before left.
QString stepByStep(QString text, const std::optional<QString> &reference)
{
    // Changes text in place, so each step also sees what the steps before it inserted. The order
    // of the calls below is therefore part of the definition, and MessageTextExpander has to give
    // the same result.
    const auto step = [&text](const char *placeholder, const QString &value) {
        text.replace(QLatin1String(placeholder), value, Qt::CaseInsensitive);
    };
    // Comes first and is not repeated, so a CR LF that arises later stays: a CR followed by <CR>
    // ends as CR LF.
    text.replace("\r\n", "\n");
    if (reference)
        step("<Reference>", *reference);
    step("<Date>", shortDate());
    step("<Time>", shortTime());
    step("<Return>", "\n");
    step("<CR>", "\n");
    step("<Euro>", QString::fromUtf8("€"));
    // Later than <Date> and <Euro> but before <Data> and <Ora>: a reference holding <Data> still
    // gets the date, while one holding <Date> keeps it as text when inserted here.
    if (reference)
        step("<NomeCognome>", *reference);
    step("<Data>", shortDate());
    step("<Ora>", shortTime());
    return text;
}
} // namespace

void tst_MessageList::expand_agreesWithStepByStepReplacement()
{
    // Pieces that, joined, give placeholders, near misses, and placeholders
    // that only appear once an earlier step has joined the text around them.
    const QStringList pieces{"<",    ">",     "Da",   "te>", "<Date>", "<dAtA>",        "<REFERENCE>",
                             "<cr>", "<Ret",  "urn>", "\r",  "\n",     "<NomeCognome>", "<Euro>",
                             "x",    "<Ora>", "<Time"};
    // Some references are halves of a placeholder. With <Da as the reference, the text
    // <REFERENCE>te> becomes <Date> in the first step and the date in the next.
    const QList<std::optional<QString>> references{std::nullopt,   QString(),      QString("<Date>"),
                                                   QString("te>"), QString("<Da"), QString("<Euro><cr>")};
    const MessageTextExpander expander(Now);
    QStringList texts{QString()};
    // The list grows while it is walked, hence an index instead of an iterator and a copy of the
    // text instead of a reference, which appending could leave dangling.
    for (qsizetype from = 0; from < texts.size(); ++from) {
        const QString text = texts.at(from);
        for (const std::optional<QString> &reference : references) {
            const QString expected = stepByStep(text, reference);
            const QString got = expander.Expand(text, reference);
            if (got != expected)
                QFAIL(qPrintable(QStringLiteral("[%1] with reference [%2]: [%3] instead of [%4]")
                                     .arg(text, reference.value_or("(none)"), got, expected)));
        }
        // Positions 0 to 306 hold the texts of up to two pieces (1 + 17 + 289), and each of them
        // gets 17 longer ones. This ends at three pieces: 5220 texts, each tried with six
        // references.
        if (from < 1 + pieces.size() + pieces.size() * pieces.size()) {
            for (const QString &piece : pieces)
                texts << text + piece;
        }
    }
}

// The application object made here is what lets packed_longListHandsOverBetweenLines() process
// events.
QTEST_GUILESS_MAIN(tst_MessageList)
#include "tst_messagelist.moc"
