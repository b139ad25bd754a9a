/*
 * Checks CSVFile from both sides: files made of chosen bytes are parsed and compared entry by
 * entry, and rows written through CSVFile are compared with the raw bytes on disk. Qt Test calls
 * init before each test and before each row of a data-driven one, so every case starts in a fresh
 * temporary folder. A slot ending in _data fills the table for the slot of the same name without
 * that ending. On Linux a file-size limit on the process plays the full disk, and a FIFO and
 * devices play the files that must be refused.
 */
#include "foundation/CSVFile.h"
#include "foundation/KestalError.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#endif

// Reading whole files (line positions, encodings, errors with their line)
// and writing rows (quoting, number and date forms, failures).
class tst_CsvFile : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void parse_keepsOneEntryPerLine();
    void parse_commentsAreRowsUnlessIgnored();
    void parse_maxRowsStopsReading();
    void parse_decodesUserFiles_data();
    void parse_decodesUserFiles();
    void parse_badLineNamesLineAndFile();
    void parse_ignoreErrorsLeavesEmptyEntry();
    void parse_missingFileOrFolder_data();
    void parse_missingFileOrFolder();
    void parse_oddContentReadFaithfully();
    void parse_lineEnds_data();
    void parse_lineEnds();
    void parse_largeUtf16File_data();
    void parse_largeUtf16File();
    void parse_overlongLine_data();
    void parse_overlongLine();
    void parse_refusesWhatIsNotARegularFile_data();
    void parse_refusesWhatIsNotARegularFile();
    void parse_countsBeyondSixteenBits();
    void parseEach_handlerErrorPassesUnchanged();

    void writeRow_fieldForms_data();
    void writeRow_fieldForms();
    void writeRow_appendsAndReplaces();
    void formatDate_data();
    void formatDate();
    void writeRow_roundTripsThroughParse();
    void writeRow_failureReachesCaller();
    void writeRow_failedLineLeavesEarlierLinesIntact_data();
    void writeRow_failedLineLeavesEarlierLinesIntact();
    void writeRow_failedLineKeepsAnotherWritersLines();
    void commitFile_failedReplaceKeepsOldFile();
    void openFile_missingFolder();

private:
    QString write(const QString &name, const QByteArray &bytes);
    QByteArray read(const QString &path);

    // Assigning a new folder in init destroys the previous QTemporaryDir, which removes that
    // folder from disk together with the files in it.
    std::unique_ptr<QTemporaryDir> m_dir;
};

namespace {
// Lets a test spell out the expected entries in place. std::nullopt is a line without fields
// (skipped or bad), which is not the same as a list with one empty string, the result of an empty
// line that is not skipped.
QList<CSVFile::Entry> rows(std::initializer_list<std::optional<QStringList>> list)
{
    return QList<CSVFile::Entry>(list);
}

#ifdef Q_OS_LINUX
// Lets the process write files only up to a size, as a full disk would.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // By default a write past the limit raises SIGXFSZ, which ends the process. With the
        // signal ignored the write call fails instead, and CSVFile can report it. The destructor
        // restores the limit but leaves the signal ignored.
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        // The soft limit alone is lowered. The hard limit stays as it was, so the destructor can
        // raise the soft one again without special rights.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_old); }

private:
    rlimit m_old{};
};
#endif
} // namespace

void tst_CsvFile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// Stops the whole program when the fixture cannot be made. QVERIFY is no choice here, because it
// leaves by a plain return and this function has to return a path.
QString tst_CsvFile::write(const QString &name, const QByteArray &bytes)
{
    const QString path = m_dir->filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write fixture %s", qPrintable(path));
    return path;
}

// Gives a marker text when the file cannot be opened, so that a missing file does not compare
// equal to an expected empty one.
QByteArray tst_CsvFile::read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

void tst_CsvFile::parse_keepsOneEntryPerLine()
{
    // Five lines with mixed line ends, the last with none. The blank line and the comment still
    // take a place in the result, so index + 1 remains the line number in the file.
    const QString path = write("list.csv", "a;b\r\n"
                                           "\r\n"
                                           "# comment\n"
                                           "c;\"d;e\"\n"
                                           "f");
    CSVFile csv;
    QCOMPARE(
        csv.Parse(path, u';', true, true, false),
        rows({QStringList{"a", "b"}, std::nullopt, std::nullopt, QStringList{"c", "d;e"}, QStringList{"f"}}));
    QCOMPARE(csv.Filename(), path);

    // A file of no bytes has no lines at all, whereas a single line end closes one empty line,
    // which gives one empty field when blank lines are kept.
    QVERIFY(csv.Parse(write("empty.csv", ""), u';', true, true, false).isEmpty());
    QCOMPARE(csv.Parse(write("onebreak.csv", "\n"), u';', false, false, false), rows({QStringList{""}}));
}

void tst_CsvFile::parse_commentsAreRowsUnlessIgnored()
{
    // The blank before the last "#" makes that line ordinary text: a comment has "#" as its very
    // first character, and the blank itself stays in the field.
    const QString path = write("c.csv", "#x;y\n\n #not a comment\n");
    CSVFile csv;
    QCOMPARE(csv.Parse(path, u';', false, false, false),
             rows({QStringList{"#x", "y"}, QStringList{""}, QStringList{" #not a comment"}}));
    QCOMPARE(csv.Parse(path, u';', true, true, false),
             rows({std::nullopt, std::nullopt, QStringList{" #not a comment"}}));
}

void tst_CsvFile::parse_maxRowsStopsReading()
{
    // The bad fourth line is never read.
    const QString path = write("m.csv", "1\n#2\n3\n\"4\n5\n");
    CSVFile csv;
    // The ignored comment counts towards the limit of 3 as well, so two rows with fields come
    // back, not three.
    QCOMPARE(csv.Parse(path, u';', true, true, false, 3),
             rows({QStringList{"1"}, std::nullopt, QStringList{"3"}}));
}

void tst_CsvFile::parse_decodesUserFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("firstFields");

    const QStringList names{QString::fromUtf8("Müller"), QString::fromUtf8("€ 5 – “ok”")};
    QTest::newRow("UTF-8 without mark, LF")
        << QByteArray("M\xC3\xBCller;\xE2\x82\xAC 5 \xE2\x80\x93 \xE2\x80\x9Cok\xE2\x80\x9D\n") << names;
    QTest::newRow("UTF-8 with mark, CR LF")
        << QByteArray("\xEF\xBB\xBFM\xC3\xBCller;\xE2\x82\xAC 5 \xE2\x80\x93 \xE2\x80\x9Cok\xE2\x80\x9D\r\n")
        << names;
    QTest::newRow("Windows-1252 with its own 0x80..0x9F characters")
        << QByteArray("M\xFCller;\x80 5 \x96 \x93ok\x94\r\n") << names;
    // Just the first line is compared. The byte that is not valid UTF-8 comes in the second line
    // and must not disturb the line before it.
    QTest::newRow("Windows-1252 after ASCII lines")
        << QByteArray("plain;line\nM\xFCller;x\n") << QStringList{"plain", "line"};
    // The literal has 19 UTF-16 units, 17 for the text and 2 for CR LF, hence 2 * 19 bytes. The
    // cast takes them in the machine's own byte order, which has to be little endian to agree with
    // the mark.
    QTest::newRow("UTF-16 little endian with mark")
        << (QByteArray("\xFF\xFE") +
            QByteArray(reinterpret_cast<const char *>(u"M\u00FCller;\u20AC 5 \u2013 \u201Cok\u201D\r\n"),
                       2 * 19))
        << names;
    // Comments are not ignored in this test, so "#x" comes back as a field. It would begin with
    // U+FEFF if the mark had been left on.
    QTest::newRow("mark alone on the only line") << QByteArray("\xEF\xBB\xBF#x") << QStringList{"#x"};
    // Past the file's mark, U+FEFF is a character like any other.
    QTest::newRow("UTF-16 mark, then U+FEFF as text") << QByteArray("\xFF\xFE\xFF\xFE"
                                                                    "a\0;\0b\0",
                                                                    10)
                                                      << QStringList{QString(QChar(0xFEFF)) + "a", "b"};
}

void tst_CsvFile::parse_decodesUserFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, firstFields);
    CSVFile csv;
    const QList<CSVFile::Entry> entries = csv.Parse(write("enc.csv", bytes), u';', true, false, false);
    QVERIFY(!entries.isEmpty());
    QCOMPARE(entries.first(), CSVFile::Entry(firstFields));
}

void tst_CsvFile::parse_badLineNamesLineAndFile()
{
    const QString path = write("bad.csv", "1;a\n2;b\n# note\n\n5;\"open\n6;f\n");
    CSVFile csv;
    try {
        csv.Parse(path, u';', true, true, false);
        QFAIL("bad line accepted");
    } catch (const KestalError &error) {
        QCOMPARE(error.number(), 321);
        QCOMPARE(error.record().source, QStringLiteral("Vardeck.CSVFile"));
        QCOMPARE(error.description(), "Error at line n.5 of file " + path +
                                          ":\r\nBad CSV format: Incomplete field (check quotes)");
    }
}

void tst_CsvFile::parse_ignoreErrorsLeavesEmptyEntry()
{
    // A quote in the middle of an unquoted field makes the second line bad. With errors ignored it
    // leaves an entry without fields, just as a skipped line does, and the reading goes on with
    // "c".
    const QString path = write("bad.csv", "a\nb\"x\nc\n");
    CSVFile csv;
    QCOMPARE(csv.Parse(path, u';', false, false, true),
             rows({QStringList{"a"}, std::nullopt, QStringList{"c"}}));
}

void tst_CsvFile::parse_missingFileOrFolder_data()
{
    QTest::addColumn<QString>("relativePath");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing file") << "nothing.csv" << 53 << "File not found";
    QTest::newRow("missing folder") << "nofolder/nothing.csv" << 76 << "Path not found";
    // The path names the temporary folder itself. It exists, so neither 53 nor 76 would fit, and
    // the failure is reported as one of access.
    QTest::newRow("a folder, not a file") << "." << 75 << "Path/File access error";
}

void tst_CsvFile::parse_missingFileOrFolder()
{
    QFETCH(QString, relativePath);
    QFETCH(int, number);
    QFETCH(QString, reason);
    const QString path = m_dir->filePath(relativePath);
    CSVFile csv;
    try {
        csv.Parse(path, u';', true, true, false);
        QFAIL("no error");
    } catch (const KestalError &error) {
        QCOMPARE(error.number(), number);
        QCOMPARE(error.description(), "Error reading file " + path + ":\r\n" + reason);
    }
}

void tst_CsvFile::parse_oddContentReadFaithfully()
{
    // The field is 1 MiB long, sixteen times the 64 KiB piece the reader takes at once, yet below
    // the longest line it accepts.
    const QByteArray longText(1024 * 1024, 'x');
    // The explicit length of 6 keeps the zero byte and what follows it; without a length the array
    // would end after the "a".
    QByteArray bytes("a\0b;c\n", 6);
    bytes += "\"" + longText + "\";end\r\n";
    // These three bytes are a mark at the start of a file and nowhere else. On the third line they
    // are the character U+FEFF and stay in the field.
    bytes += "\xEF\xBB\xBFnot a mark here\n";
    // C3 opens a two-byte UTF-8 character, but 28 cannot continue it. The line is therefore read
    // as Windows-1252, where the bytes are "Ã" and "(", while the line before it has still been
    // read as UTF-8.
    bytes += "\xC3\x28;invalid UTF-8 read as Windows-1252\n";
    CSVFile csv;
    const QList<CSVFile::Entry> entries = csv.Parse(write("odd.csv", bytes), u';', true, true, false);
    QCOMPARE(entries.size(), 4);
    QCOMPARE(entries.at(0), CSVFile::Entry(QStringList{QString("a") + QChar(0) + "b", "c"}));
    QCOMPARE(entries.at(1), CSVFile::Entry(QStringList{QString::fromLatin1(longText), "end"}));
    QCOMPARE(entries.at(2)->first(), QString(QChar(0xFEFF)) + "not a mark here");
    QCOMPARE(entries.at(3)->first(), QString::fromUtf8("Ã("));
}

namespace {
QByteArray utf16(const QString &text, bool littleEndian)
{
    // The mark goes first and the units follow in the same byte order: U+00FC becomes FC 00 in
    // little endian and 00 FC in big endian. Shifting instead of casting makes the bytes the same
    // on every machine.
    QByteArray bytes = littleEndian ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
    for (const QChar c : text) {
        const char high = char(c.unicode() >> 8);
        const char low = char(c.unicode() & 0xFF);
        bytes += littleEndian ? low : high;
        bytes += littleEndian ? high : low;
    }
    return bytes;
}
} // namespace

void tst_CsvFile::parse_lineEnds_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("LF") << QByteArray("a\nb\n") << QStringList{"a", "b"};
    QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << QStringList{"a", "b"};
    // An old Mac file: every recipient a line of its own, none inside
    // another's text.
    QTest::newRow("CR alone") << QByteArray("+391111111 Anna hi\r+392222222 Bob\r+393333333")
                              << QStringList{"+391111111 Anna hi", "+392222222 Bob", "+393333333"};
    QTest::newRow("mixed") << QByteArray("a\rb\r\nc\nd") << QStringList{"a", "b", "c", "d"};
    // No byte follows that could tell a lone CR from the first half of a CR LF. The end of the
    // file has to settle it, with one line and no empty one after it.
    QTest::newRow("CR as the last byte") << QByteArray("a\r") << QStringList{"a"};
    QTest::newRow("two CRs end two lines") << QByteArray("a\r\rb") << QStringList{"a", "", "b"};
    // CR LF counts as one line end in that order alone. Reversed, the LF ends "a" and the CR ends
    // an empty line.
    QTest::newRow("LF CR is two line ends") << QByteArray("a\n\rb") << QStringList{"a", "", "b"};
    // The reader takes the file in 64 KiB pieces.
    const QByteArray piece(64 * 1024 - 1, 'x');
    // The piece has 65535 bytes, so the CR is byte 65536, the last of the first read, and the LF
    // opens the second. A reader that forgot the CR in between would report an empty line before
    // "b".
    QTest::newRow("CR LF split between two reads")
        << piece + "\r\nb" << QStringList{QString::fromLatin1(piece), "b"};
    // The same place without the LF: the CR held over from the first read must end the line, and
    // the "b" that follows must not be lost.
    QTest::newRow("CR alone at the end of a read")
        << piece + "\rb" << QStringList{QString::fromLatin1(piece), "b"};
    QTest::newRow("UTF-16, CR alone") << utf16("a\rb\r\nc", true) << QStringList{"a", "b", "c"};
}

void tst_CsvFile::parse_lineEnds()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);
    // None of the lines holds the separator, so each is expected as one field. Blank lines are not
    // ignored here, because the empty ones show how many line ends were counted.
    QList<CSVFile::Entry> expected;
    for (const QString &line : lines)
        expected.append(QStringList{line});
    CSVFile csv;
    QCOMPARE(csv.Parse(write("ends.csv", bytes), u';', false, false, false), expected);
}

void tst_CsvFile::parse_largeUtf16File_data()
{
    QTest::addColumn<bool>("littleEndian");
    QTest::newRow("little endian") << true;
    QTest::newRow("big endian") << false;
}

void tst_CsvFile::parse_largeUtf16File()
{
    QFETCH(bool, littleEndian);
    // Far over one 64 KiB read, lines crossing the reads at odd places.
    QStringList lines;
    QString text;
    for (int i = 0; i < 3000; ++i) {
        // The last field grows from 0 to 96 characters and starts again, so the lines differ in
        // length and their ends keep moving against the limits of the reads.
        lines << QStringLiteral("+39%1;M\u00FCller %2;\u20AC %3")
                     .arg(300000000 + i)
                     .arg(i)
                     .arg(QString(i % 97, u'x'));
        text += lines.last() + (i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r");
    }
    CSVFile csv;
    const QList<CSVFile::Entry> entries =
        csv.Parse(write("u16.csv", utf16(text, littleEndian)), u';', false, false, false);
    // This must come before the loop: a failed QCOMPARE leaves the function, so at(i) is not
    // called past the end of a list that came out too short.
    QCOMPARE(entries.size(), lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i)
        QCOMPARE(entries.at(i)->join(u';'), lines.at(i));
}

void tst_CsvFile::parse_overlongLine_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("badLine"); // 0: read without error

    const QByteArray limit(CSVFile::MaxLineBytes, 'x');
    // The limit applies to the line without its line end: exactly MaxLineBytes characters and then
    // the LF are still accepted.
    QTest::newRow("a line of the longest length") << "1\n" + limit + "\n3\n" << 0;
    QTest::newRow("one byte more") << "1\n" + limit + "x\n3\n" << 2;
    QTest::newRow("one byte more without a line end") << "1\r\n2\r\n" + limit + "x" << 3;
    // Three times the limit without a line end: the error has to come from the length alone, since
    // there is no line end to wait for.
    QTest::newRow("never a line end") << QByteArray(3 * CSVFile::MaxLineBytes, ';') << 1;
    // The limit counts bytes, not characters. Half of it plus one character, at two bytes each, is
    // two bytes too many, although the line has far fewer characters than MaxLineBytes.
    QTest::newRow("UTF-16") << utf16("1\n" + QString(CSVFile::MaxLineBytes / 2 + 1, u'x') + "\n3", true) << 2;
}

void tst_CsvFile::parse_overlongLine()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, badLine);
    const QString path = write("long.csv", bytes);
    CSVFile csv;
    try {
        const QList<CSVFile::Entry> entries = csv.Parse(path, u';', true, true, true);
        QVERIFY2(badLine == 0, "read without an error");
        QCOMPARE(entries.size(), 3);
        // The line is pure ASCII, so its number of characters equals its number of bytes and can
        // be compared with the limit directly.
        QCOMPARE(entries.at(1)->first().size(), CSVFile::MaxLineBytes);
    } catch (const KestalError &error) {
        QVERIFY2(badLine != 0, qPrintable(error.description()));
        // Also with errors ignored: the reading cannot go on past such a line.
        QCOMPARE(error.number(), 321);
        // The limit stands in this text as a plain number, while the rows of the table use the
        // constant. Whoever changes MaxLineBytes has to change the text as well.
        QCOMPARE(error.description(), "Error at line n." + QString::number(badLine) + " of file " + path +
                                          ":\r\nBad CSV format: Line longer than 4194304 bytes");
    }
}

void tst_CsvFile::parse_refusesWhatIsNotARegularFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("link to /dev/zero") << "zero";
    QTest::newRow("character device") << "device";
}

void tst_CsvFile::parse_refusesWhatIsNotARegularFile()
{
#ifdef Q_OS_LINUX
    QFETCH(QString, kind);
    // The path has the name of an ordinary list, so for the FIFO and the link the refusal has to
    // come from what the file is, not from how it is called.
    QString path = m_dir->filePath("list.csv");
    if (kind == "fifo") {
        // Opened for reading, it would wait for a writer for ever.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == "zero") {
        // Reading through the link would never reach an end. The expected message names the link
        // that was asked for, not the device behind it.
        QVERIFY(QFile::link("/dev/zero", path));
    } else {
        // This device would read as an empty file, so without a check of the kind of file the
        // parse would succeed and give no entries.
        path = "/dev/null";
    }
    CSVFile csv;
    try {
        csv.Parse(path, u';', true, true, false);
        QFAIL("read");
    } catch (const KestalError &error) {
        QCOMPARE(error.number(), 75);
        QCOMPARE(error.description(),
                 "Error reading file " + path + ":\r\nPath/File access error (not a regular file)");
    }
#else
    QSKIP("needs FIFOs and /dev/zero");
#endif
}

void tst_CsvFile::parse_countsBeyondSixteenBits()
{
    QByteArray bytes;
    for (int i = 1; i <= 40000; ++i)
        bytes += QByteArray::number(i) + ";x\n";
    bytes += "\"";
    CSVFile csv;
    try {
        csv.Parse(write("big.csv", bytes), u';', true, true, false);
        QFAIL("bad last line accepted");
    } catch (const KestalError &error) {
        QVERIFY2(error.description().startsWith("Error at line n.40001 of file "),
                 qPrintable(error.description()));
    }
    // Without the quote the 40000 good lines remain, and the same file is written again to show
    // that the number of entries passes that size too.
    bytes.chop(1);
    const QList<CSVFile::Entry> entries = csv.Parse(write("big.csv", bytes), u';', true, true, false);
    QCOMPARE(entries.size(), 40000);
    QCOMPARE(entries.last()->first(), QStringLiteral("40000"));
}

void tst_CsvFile::parseEach_handlerErrorPassesUnchanged()
{
    const QString path = write("h.csv", "1\n2\n3\n");
    CSVFile csv;
    QList<qint32> seen;
    try {
        csv.ParseEach(path, u';', true, true, false, 0, [&](qint32 line, const QStringList *) {
            seen.append(line);
            if (line == 2)
                throw KestalError(1001, "S", "D");
        });
        QFAIL("no error");
    } catch (const KestalError &error) {
        QCOMPARE(error.record(), (ErrorRecord{1001, "S", "D", {}, 0}));
    }
    QCOMPARE(seen, (QList<qint32>{1, 2}));
}

void tst_CsvFile::writeRow_fieldForms_data()
{
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<bool>("quoteStrings");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QByteArray>("line");

    // Month, day, hour, minute and second all differ, so a pattern letter that picked the wrong
    // part would show in the text.
    const QDateTime when(QDate(2024, 3, 5), QTime(7, 8, 9));
    QTest::newRow("quoted string with quotes and a number")
        << QVariantList{QStringLiteral("say \"hi\""), 1.5} << true << ";"
        << QByteArray("\"say \"\"hi\"\"\";1.5\r\n");
    QTest::newRow("numbers and dates are never quoted for being numbers")
        << QVariantList{-14042, qint16(-1), qint64(-9000000000), when} << true << ";"
        << QByteArray("-14042;-1;-9000000000;2024/03/05 07:08:09\r\n");
    // The separator forces quotes even with quoteStrings off; without them "Rossi; Anna" would
    // read back as two fields.
    QTest::newRow("unquoted strings unless they hold the separator")
        << QVariantList{QStringLiteral("+391234"), QStringLiteral("Rossi; Anna")} << false << ";"
        << QByteArray("+391234;\"Rossi; Anna\"\r\n");
    // The field gets no quotes around it, but the quote inside is still written twice, so the
    // parser has to halve doubled quotes in unquoted fields too.
    QTest::newRow("quote doubled even without quoting")
        << QVariantList{QStringLiteral("a\"b")} << false << ";" << QByteArray("a\"\"b\r\n");
    QTest::newRow("date holding the separator is quoted")
        << QVariantList{when, 3} << true << "/" << QByteArray("\"2024/03/05 07:08:09\"/3\r\n");
    // With "." as the separator, a bare 2.25 would read back as the fields 2 and 25.
    QTest::newRow("number holding the separator is quoted")
        << QVariantList{2.25, QString()} << true << "." << QByteArray("\"2.25\".\"\"\r\n");
    // An invalid variant and an invalid date leave their fields bare, while an empty string is
    // still a string and gets its pair of quotes.
    QTest::newRow("empty and invalid values")
        << QVariantList{QVariant(), QString(), QDateTime()} << true << ";" << QByteArray(";\"\";\r\n");
    QTest::newRow("booleans and text in UTF-8") << QVariantList{true, QString::fromUtf8("€")} << true << "\t"
                                                << QByteArray("True\t\"\xE2\x82\xAC\"\r\n");
    QTest::newRow("no values") << QVariantList{} << true << ";" << QByteArray("\r\n");
}

void tst_CsvFile::writeRow_fieldForms()
{
    QFETCH(QVariantList, values);
    QFETCH(bool, quoteStrings);
    QFETCH(QString, separator);
    QFETCH(QByteArray, line);
    const QString path = m_dir->filePath("w.csv");
    CSVFile csv;
    // In the date pattern "mm" is the month and "nn" the minutes. The file does not exist yet, so
    // opening it for appending has to create it.
    csv.OpenFile(path, separator.at(0), quoteStrings, "yyyy/mm/dd hh:nn:ss", 1, true);
    QVERIFY(csv.IsOpen());
    csv.WriteRowValues(values);
    // Unbuffered: the line is in the file before the file is closed.
    QCOMPARE(read(path), line);
    csv.CloseFile();
    QVERIFY(!csv.IsOpen());
}

void tst_CsvFile::formatDate_data()
{
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("text");

    const QDateTime morning(QDate(2024, 3, 5), QTime(7, 8, 9));
    QTest::newRow("journal pattern") << morning << "yyyy/mm/dd hh:nn:ss"
                                     << "2024/03/05 07:08:09";
    QTest::newRow("single letters leave out the leading zero") << morning << "d/m/y h:n:s"
                                                               << "5/3/24 7:8:9";
    QTest::newRow("capital letters are the same letters") << morning << "YYYY-MM-DD HH.NN.SS"
                                                          << "2024-03-05 07.08.09";
    QTest::newRow("three year letters give four digits") << morning << "yyy"
                                                         << "2024";
    // There are no names of days or months in these patterns: "dddd" and "mmm" give the same two
    // digits as "dd" and "mm".
    QTest::newRow("runs longer than two give two digits") << morning << "dddd mmm hhh"
                                                          << "05 03 07";
    // Letters that stand for no part of a date, such as "a", "t" and "x", are copied as they are,
    // and so are quotes, which protect nothing in a pattern.
    QTest::newRow("other text kept, letters in it included")
        << morning << QString::fromUtf8("at hh:nn, ÄÖ ä \"x\"") << QString::fromUtf8("at 07:08, ÄÖ ä \"x\"");
    // The short year is the last two digits of the long one: 0987 gives 87.
    QTest::newRow("early year padded to four digits")
        << QDateTime(QDate(987, 12, 31), QTime(23, 59, 58)) << "yyyy yy"
        << "0987 87";
    QTest::newRow("pattern too long for the stack buffer")
        << morning << "yyyy/mm/dd hh:nn:ss, yyyy/mm/dd hh:nn:ss"
        << "2024/03/05 07:08:09, 2024/03/05 07:08:09";
    QTest::newRow("invalid date gives nothing") << QDateTime() << "yyyy"
                                                << "";
}

void tst_CsvFile::formatDate()
{
    QFETCH(QDateTime, when);
    QFETCH(QString, format);
    QFETCH(QString, text);
    QCOMPARE(CSVFile::FormatDate(when, format), text);
}

void tst_CsvFile::writeRow_appendsAndReplaces()
{
    const QString path = write("a.csv", "old\r\n");
    {
        // No CloseFile here: the end of the block destroys the object, and the appended line has
        // to be in the file after that.
        CSVFile csv;
        csv.OpenFile(path, u';', true, "yyyy/mm/dd hh:nn:ss", 1, true);
        csv.WriteRow(QStringLiteral("new"), 1);
    }
    QCOMPARE(read(path), QByteArray("old\r\n\"new\";1\r\n"));

    CSVFile csv;
    // Without append the new content takes the place of the whole file, so neither earlier line
    // may be left after the commit.
    csv.OpenFile(path, u';', false, "yyyy/mm/dd hh:nn:ss", -1, false);
    csv.WriteRow(QStringLiteral("only"));
    QCOMPARE(read(path), QByteArray("old\r\n\"new\";1\r\n")); // replaced only once complete
    csv.CommitFile();
    QVERIFY(!csv.IsOpen());
    QCOMPARE(read(path), QByteArray("only\r\n"));
}

void tst_CsvFile::writeRow_roundTripsThroughParse()
{
    // The fields are those that quoting can spoil: quotes at the start, alone or already doubled,
    // blanks at both ends, an empty text, and each of the three separators used below.
    const QStringList fields{"plain",  "with;separator", "\"quoted\"", "",    " blanks ",  "a\"\"b",
                             "\"",     "\"\"",           "\"\"\"",     "\"x", "tab\there", "comma,here",
                             " \"a\" "};
    const QString path = m_dir->filePath("r.csv");
    for (const QChar separator : {u';', u'\t', u','}) {
        for (bool quote : {true, false}) {
            CSVFile csv;
            csv.OpenFile(path, separator, quote, "yyyy/mm/dd hh:nn:ss", -1, false);
            QVariantList values;
            for (const QString &field : fields)
                values.append(field);
            csv.WriteRowValues(values);
            csv.CommitFile();
            // Each round replaces the file, so it holds a single line. Nothing is ignored in the
            // parse, and one entry with all the fields must come back whether or not strings were
            // quoted.
            QCOMPARE(csv.Parse(path, separator, false, false, false), rows({fields}));
        }
    }
}

void tst_CsvFile::writeRow_failureReachesCaller()
{
    if (!QFile::exists("/dev/full"))
        QSKIP("needs /dev/full");
    CSVFile csv;
    // Opening a device for appending makes Qt try to seek on it.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("seek"));
    // Opening the device works; it is the write that fails, for lack of space. The warning
    // announced above has to appear during this call, because Qt Test fails a test whose expected
    // message never comes.
    csv.OpenFile("/dev/full", u';', true, "yyyy/mm/dd hh:nn:ss", 1, true);
    try {
        csv.WriteRow(QStringLiteral("x"));
        QFAIL("write to a full device succeeded");
    } catch (const KestalError &error) {
        QCOMPARE(error.number(), 61);
        QCOMPARE(error.description(), QStringLiteral("Disk full"));
    }
}

void tst_CsvFile::writeRow_failedLineLeavesEarlierLinesIntact_data()
{
    // The number of bytes by which the file may still grow when the third line is written.
    QTest::addColumn<int>("room");
    // Qt reports a write that got partly through as no error at all, and
    // one that got nowhere as a plain write error: both are a full disk.
    QTest::newRow("part of the line got through") << 3;
    QTest::newRow("nothing got through") << 0;
}

void tst_CsvFile::writeRow_failedLineLeavesEarlierLinesIntact()
{
#ifdef Q_OS_LINUX
    QFETCH(int, room);
    const QString path = write("j.csv", "first\r\n");
    CSVFile csv;
    csv.OpenFile(path, u';', false, "yyyy/mm/dd hh:nn:ss", 1, true);
    csv.WriteRow(QStringLiteral("second"));
    // The outcome is kept in variables and compared after the block, because a failing QCOMPARE
    // prints and would itself run into the limit.
    qint32 number = 0;
    QString description;
    {
        // Room for a part of the next line at most. (Nothing may be printed
        // while the limit holds: it applies to redirected output too.)
        FileSizeLimit limit(read(path).size() + room);
        try {
            csv.WriteRow(QStringLiteral("third line"));
        } catch (const KestalError &error) {
            number = error.number();
            description = error.description();
        }
    }
    QCOMPARE(number, 61);
    QCOMPARE(description, QStringLiteral("Disk full"));
    // With room for 3 bytes, "thi" reaches the file before the write fails. It has to be cut off
    // again, or the next row would carry on in the middle of that line.
    QCOMPARE(read(path), QByteArray("first\r\nsecond\r\n"));
    // The same object must remain usable after the failure and go on right behind the last whole
    // line.
    csv.WriteRow(QStringLiteral("fourth"));
    QCOMPARE(read(path), QByteArray("first\r\nsecond\r\nfourth\r\n"));
#else
    QSKIP("needs a file size limit");
#endif
}

void tst_CsvFile::writeRow_failedLineKeepsAnotherWritersLines()
{
#ifdef Q_OS_LINUX
    // Two journals on one fixed file, each with its own handle.
    const QString path = write("both.csv", "first\r\n");
    CSVFile sent;
    CSVFile received;
    sent.OpenFile(path, u';', false, "yyyy/mm/dd hh:nn:ss", 1, true);
    received.OpenFile(path, u';', false, "yyyy/mm/dd hh:nn:ss", 1, true);
    sent.WriteRow(QStringLiteral("sent 1"));
    received.WriteRow(QStringLiteral("received 1"));
    received.WriteRow(QStringLiteral("received 2"));
    // At this point two lines of the other writer stand behind the last line that "sent" wrote
    // itself.
    const QByteArray before = read(path);
    qint32 number = 0;
    {
        FileSizeLimit limit(before.size() + 3);
        try {
            // Three bytes get through and must be removed. Cutting the file back to where this
            // object's own last line ended would take "received 1" and "received 2" with it, so
            // the place to cut to is the end of the file just before this write.
            sent.WriteRow(QStringLiteral("sent 2"));
        } catch (const KestalError &error) {
            number = error.number();
        }
    }
    QCOMPARE(number, 61); // a file-size limit counts as a full disk
    QCOMPARE(read(path), before);
    // Both objects go on after the failure, and each line lands at the real end of the file, in
    // the order of the calls.
    sent.WriteRow(QStringLiteral("sent 3"));
    received.WriteRow(QStringLiteral("received 3"));
    QCOMPARE(read(path), before + "sent 3\r\nreceived 3\r\n");
#else
    QSKIP("needs a file size limit");
#endif
}

void tst_CsvFile::commitFile_failedReplaceKeepsOldFile()
{
#ifdef Q_OS_LINUX
    const QString path = write("recent.csv", "+391234;Anna\r\n");
    CSVFile csv;
    csv.OpenFile(path, u';', false, "yyyy/mm/dd hh:nn:ss", -1, false);
    qint32 number = 0;
    {
        FileSizeLimit limit(8);
        try {
            // The number alone is longer than the 8 bytes allowed. The error may come from the row
            // or, if the row is still held in a buffer, from the commit, so both calls stand in
            // the try block.
            csv.WriteRow(QStringLiteral("+39111111111"), QStringLiteral("a name long enough to overflow"));
            csv.CommitFile();
        } catch (const KestalError &error) {
            number = error.number();
        }
    }
    QCOMPARE(number, 61);
    // A failed replacement also ends the writing: the object is closed, and what was written so
    // far is given up in favour of the old file.
    QVERIFY(!csv.IsOpen());
    QCOMPARE(read(path), QByteArray("+391234;Anna\r\n"));
#else
    QSKIP("needs a file size limit");
#endif
}

void tst_CsvFile::openFile_missingFolder()
{
    CSVFile csv;
    // Appending and replacing must both report the missing folder as 76. The object stays closed
    // after the first failure, so the second round can use it again.
    for (bool append : {true, false}) {
        try {
            csv.OpenFile(m_dir->filePath("no/such.csv"), u';', true, "yyyy/mm/dd hh:nn:ss", 1, append);
            QFAIL("opened");
        } catch (const KestalError &error) {
            QCOMPARE(error.number(), 76);
        }
        QVERIFY(!csv.IsOpen());
    }
}

// Supplies a main function with a QCoreApplication, so the tests run without a display. The moc
// include after it is needed because the Q_OBJECT class is declared in this source file and not in
// a header.
QTEST_GUILESS_MAIN(tst_CsvFile)
#include "tst_csvfile.moc"
