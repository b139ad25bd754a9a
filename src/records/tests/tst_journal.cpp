/*
 * Checks byte for byte what the Tx, Rx and Ic journals write, and when they open, change or refuse
 * a file. The file tests first fill the fixture's Settings, then build journals on them, open
 * them, write records and read the files back. Time comes from m_now through clock(), so a test
 * passes midnight by an assignment; init() renews time and fixture before each test. The last
 * tests leave m_now aside and run Journal::SystemClock() and the default clock under a TZ set for
 * their duration.
 */
#include "RecordsFixture.h"

#include "records/IcJournal.h"
#include "records/RxJournal.h"
#include "records/SMSStruct.h"
#include "records/TxJournal.h"

#include "resources/StringTables.h"

#include "foundation/KestalError.h"
#include "telvrax/PhoneAddress.h"
#include "telvrax/StatusReportInfo.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

class tst_Journal : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { InstallStringTables(QLocale(QLocale::English)); }
    void init();

    void layouts_matchFixturesByteForByte();
    void displayModes_writeNoFile_data();
    void displayModes_writeNoFile();
    void dailyMode_namesTodaysFileInItsFolder();
    void dailyMode_firstRecordAfterMidnightStartsNewFile();
    void dailyMode_settingsPageAskingTodaysNameDoesNotDelayTheChange();
    void separator_quotesOnlyWhatHoldsIt_data();
    void separator_quotesOnlyWhatHoldsIt();
    void openFile_missingFolderReachesCaller();
    void writeRecord_failureReachesCaller();
    void escapeLineBreaks_data();
    void escapeLineBreaks();
    void systemClock_followsChangesOfOffset_data();
    void systemClock_followsChangesOfOffset();
    void systemClock_isTheDefault();

private:
    QDateTime m_now;
    // The function holds this and reads m_now at each call. A journal built earlier therefore sees
    // a time assigned later, which the midnight tests depend on.
    Journal::Clock clock()
    {
        return [this] { return m_now; };
    }
    std::unique_ptr<RecordsFixture> m_fixture;
};

namespace {
const QDateTime WriteTime(QDate(2024, 3, 5), QTime(14, 30, 15));

QByteArray expected(const QString &name)
{
    return RecordsFixture::readFile(QStringLiteral(VARDECK_TEST_DATA_DIR) + u'/' + name);
}

// Only the time of day varies; the date is the one of WriteTime. Message type, modem result and
// report fields keep the values SMSStruct starts with, so a caller sets only what its line is
// about.
SMSStructPtr sent(qint16 reference, const QString &destination, const QString &name, const QString &body,
                  const QTime &time)
{
    auto record = SMSStructPtr::create();
    record->SetMsgRef(reference);
    record->SetDestination(destination);
    record->SetName(name);
    record->SetBody(body);
    record->SetTimestamp(QDateTime(QDate(2024, 3, 5), time));
    return record;
}
} // namespace

void tst_Journal::init()
{
    m_fixture = std::make_unique<RecordsFixture>();
    m_now = WriteTime;
}

// The files are compared whole with the stored ones, so the order of the writes is part of the
// expectation: a record added here needs its line at the same position in the stored file.
void tst_Journal::layouts_matchFixturesByteForByte()
{
    Settings &settings = m_fixture->settings();
    settings.TxMode = settings.RxMode = settings.IcMode = JournalMode::FixedFile;
    settings.TxFilename = m_fixture->path("tx.csv");
    settings.RxFilename = m_fixture->path("rx.csv");
    settings.IcFilename = m_fixture->path("ic.csv");
    TxJournal tx(settings, clock());
    RxJournal rx(settings, clock());
    IcJournal ic(settings, clock());
    tx.OpenFile();
    rx.OpenFile();
    ic.OpenFile();
    QVERIFY(tx.IsOpen() && rx.IsOpen() && ic.IsOpen());
    QCOMPARE(tx.Filename(), settings.TxFilename);

    // Sent without a report request; the body's line breaks and quotes.
    tx.WriteRecord(
        *sent(17, "+391234567", "Anna \"Nan\" Rossi", "Hi\r\nthere; see you\n", QTime(14, 30, 10)));
    // A modem component error is written as its offset, reference 0.
    auto failed = sent(1000, "3331234567", "", "x", QTime(14, 30, 11));
    // The literal is above the largest qint32, so the cast makes it negative: 0x800436DA becomes
    // -2147207462.
    failed->SetModemResult(qint32(0x800436DA));
    tx.WriteRecord(*failed);
    // Any other error keeps its number and the local reference.
    auto otherFailure = sent(1001, "+391234567", "Anna", "y", QTime(14, 30, 12));
    otherFailure->SetModemResult(57);
    tx.WriteRecord(*otherFailure);
    // Report requested: still a sent line while the status is unknown...
    auto reported = sent(18, "+391234567", "Anna", "Body", QTime(14, 30, 13));
    reported->SetStatusReportRequest(true);
    tx.WriteRecord(*reported);
    // ...and a 9-field report line once the report arrived.
    reported->SetStatus(SMSStruct::Ok);
    reported->SetLastUpdate(QDateTime(QDate(2024, 3, 5), QTime(14, 31)));
    tx.WriteRecord(*reported);
    // A report no cached message matches: 6 fields.
    StatusReportInfo report;
    report.Reference = 42;
    report.Recipient.Number = "+447700900123";
    report.SubmitTime = QDateTime(QDate(2024, 3, 5), QTime(14, 0));
    report.DischargeTime = QDateTime(QDate(2024, 3, 5), QTime(14, 32));
    report.DeliveryStatus = StatusReportInfo::Expired;
    tx.WriteRecord(*SMSStruct::GetInstanceFromSR(report));

    auto text = SMSStructPtr::create();
    text->SetMsgType(SMSStruct::ReceivedMessage);
    text->SetOriginator("+391111111");
    text->SetName("Bob");
    text->SetTimestamp(QDateTime(QDate(2024, 3, 5), QTime(9, 5, 1)));
    text->SetBody("Line1\nLine2 \"q\"");
    // The length is given because the second byte is zero; without it the string would end after
    // the first byte.
    text->SetUDH(QString::fromLatin1("\x05\x00\x03\x01\x02\x01", 6)); // not journalled for text
    rx.WriteRecord(*text);
    auto binary = SMSStructPtr::create();
    binary->SetMsgType(SMSStruct::ReceivedMessage);
    binary->SetOriginator("+392222222");
    binary->SetTimestamp(QDateTime(QDate(2024, 3, 5), QTime(9, 6, 2)));
    binary->SetBodyEncoding(8);
    binary->SetUDH(QString::fromLatin1("\x06\x05", 2));
    binary->SetBody("A");
    rx.WriteRecord(*binary);

    ic.WriteRecord("Bob", PhoneAddress{"+391111111"});
    ic.WriteRecord("", PhoneAddress{"+393333333"});

    // Every record is in the file while the journals are still open.
    QCOMPARE(RecordsFixture::readFile(settings.TxFilename), expected("journal_tx.csv"));
    QCOMPARE(RecordsFixture::readFile(settings.RxFilename), expected("journal_rx.csv"));
    QCOMPARE(RecordsFixture::readFile(settings.IcFilename), expected("journal_ic.csv"));

    // Reopening appends; nothing written before is rewritten.
    tx.CloseFile();
    QVERIFY(!tx.IsOpen());
    tx.OpenFile();
    tx.WriteRecord(*SMSStruct::GetInstanceFromSR(report));
    // Six Tx records were written, one line each, so index 5 is the last one, the unmatched
    // report. split() removes the line feed but not a CR before it, so only the line feed is put
    // back. A Tx record added above shifts this index.
    const QByteArray lastLine = expected("journal_tx.csv").split('\n').at(5) + '\n';
    QCOMPARE(RecordsFixture::readFile(settings.TxFilename), expected("journal_tx.csv") + lastLine);
}

void tst_Journal::displayModes_writeNoFile_data()
{
    QTest::addColumn<JournalMode>("mode");
    QTest::newRow("ignore") << JournalMode::Ignore;
    QTest::newRow("display only") << JournalMode::Display;
}

void tst_Journal::displayModes_writeNoFile()
{
    QFETCH(JournalMode, mode);
    Settings &settings = m_fixture->settings();
    settings.TxMode = settings.RxMode = settings.IcMode = mode;
    settings.TxFilename = settings.RxFilename = settings.IcFilename = m_fixture->path("fixed.csv");
    settings.TxPath = settings.RxPath = m_fixture->path("");
    TxJournal tx(settings, clock());
    RxJournal rx(settings, clock());
    IcJournal ic(settings, clock());
    for (Journal *journal : std::initializer_list<Journal *>{&tx, &rx, &ic}) {
        journal->OpenFile();
        QVERIFY(!journal->IsOpen());
    }
    // In daily mode OpenFile() stores the name it made in the settings. Here the fixed name has to
    // survive.
    QCOMPARE(settings.TxFilename, m_fixture->path("fixed.csv"));
    QVERIFY(QDir(m_fixture->path("")).entryList(QDir::Files).isEmpty());
}

void tst_Journal::dailyMode_namesTodaysFileInItsFolder()
{
    Settings &settings = m_fixture->settings();
    QVERIFY(QDir().mkpath(m_fixture->path("Send")) && QDir().mkpath(m_fixture->path("Receive")));
    settings.TxMode = settings.RxMode = settings.IcMode = JournalMode::PeriodicFile;
    settings.TxPath = m_fixture->path("Send");
    settings.RxPath = m_fixture->path("Receive");
    TxJournal tx(settings, clock());
    RxJournal rx(settings, clock());
    IcJournal ic(settings, clock());
    tx.OpenFile();
    rx.OpenFile();
    ic.OpenFile();
    QCOMPARE(settings.TxFilename, m_fixture->path("Send/tx_2024.03.05.csv"));
    QCOMPARE(settings.RxFilename, m_fixture->path("Receive/rx_2024.03.05.csv"));
    // No folder is set for the Ic journal: it shares RxPath and differs only in the prefix of the
    // file name.
    QCOMPARE(settings.IcFilename, m_fixture->path("Receive/ic_2024.03.05.csv"));
    QCOMPARE(tx.Filename(), settings.TxFilename);
    QVERIFY(QFile::exists(settings.IcFilename));
}

void tst_Journal::dailyMode_firstRecordAfterMidnightStartsNewFile()
{
    Settings &settings = m_fixture->settings();
    settings.IcMode = JournalMode::PeriodicFile;
    settings.RxPath = m_fixture->path("");
    IcJournal ic(settings, clock());
    m_now = QDateTime(QDate(2024, 3, 5), QTime(23, 59, 59));
    ic.OpenFile();
    ic.WriteRecord("", PhoneAddress{"+391111111"});
    // OpenFile() is not called again, so WriteRecord() itself has to notice the new date before it
    // writes. The two records are one second apart, yet each must be alone in the file of its day.
    m_now = QDateTime(QDate(2024, 3, 6), QTime(0, 0, 0));
    ic.WriteRecord("", PhoneAddress{"+392222222"});

    QCOMPARE(RecordsFixture::readFile(m_fixture->path("ic_2024.03.05.csv")),
             QByteArray("2024/03/05 23:59:59;\"IC\";\"+391111111\";\"\"\r\n"));
    QCOMPARE(RecordsFixture::readFile(m_fixture->path("ic_2024.03.06.csv")),
             QByteArray("2024/03/06 00:00:00;\"IC\";\"+392222222\";\"\"\r\n"));
    QCOMPARE(settings.IcFilename, m_fixture->path("ic_2024.03.06.csv"));
    QCOMPARE(ic.Filename(), settings.IcFilename);
}

// Asking for today's name must stay a pure question. If it made the new name the current one, the
// next write would see no change of day and go to the file of 5 March, still open.
void tst_Journal::dailyMode_settingsPageAskingTodaysNameDoesNotDelayTheChange()
{
    Settings &settings = m_fixture->settings();
    settings.RxMode = JournalMode::PeriodicFile;
    settings.RxPath = m_fixture->path("");
    RxJournal rx(settings, clock());
    rx.OpenFile();
    m_now = m_now.addDays(1);
    QCOMPARE(rx.TodayFilename(), m_fixture->path("rx_2024.03.06.csv")); // as the settings page shows it
    SMSStruct received;
    received.SetMsgType(SMSStruct::ReceivedMessage);
    rx.WriteRecord(received);
    QCOMPARE(RecordsFixture::readFile(m_fixture->path("rx_2024.03.05.csv")), QByteArray());
    QVERIFY(
        RecordsFixture::readFile(m_fixture->path("rx_2024.03.06.csv")).startsWith("2024/03/06 14:30:15;"));
}

// The three text fields are quoted in all rows; the date is quoted only when it holds the
// separator. 2024/03/05 14:30:15 contains slashes and a blank but no semicolon, comma or tab,
// hence the two rows with a quoted date.
void tst_Journal::separator_quotesOnlyWhatHoldsIt_data()
{
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("semicolon") << ";"
                               << QByteArray("2024/03/05 14:30:15;\"IC\";\"+39 1\";\"Rossi; Anna\"\r\n");
    QTest::newRow("comma") << "," << QByteArray("2024/03/05 14:30:15,\"IC\",\"+39 1\",\"Rossi; Anna\"\r\n");
    QTest::newRow("tab") << "\t" << QByteArray("2024/03/05 14:30:15\t\"IC\"\t\"+39 1\"\t\"Rossi; Anna\"\r\n");
    QTest::newRow("slash quotes the date")
        << "/" << QByteArray("\"2024/03/05 14:30:15\"/\"IC\"/\"+39 1\"/\"Rossi; Anna\"\r\n");
    QTest::newRow("blank quotes the date")
        << " " << QByteArray("\"2024/03/05 14:30:15\" \"IC\" \"+39 1\" \"Rossi; Anna\"\r\n");
}

void tst_Journal::separator_quotesOnlyWhatHoldsIt()
{
    QFETCH(QString, separator);
    QFETCH(QByteArray, line);
    Settings &settings = m_fixture->settings();
    settings.CsvSeparator = separator.at(0);
    settings.IcMode = JournalMode::FixedFile;
    settings.IcFilename = m_fixture->path("ic.csv");
    IcJournal ic(settings, clock());
    ic.OpenFile();
    ic.WriteRecord("Rossi; Anna", PhoneAddress{"+39 1"});
    QCOMPARE(RecordsFixture::readFile(settings.IcFilename), line);
}

// An error on opening must reach the caller as a KestalError and leave the journal closed. QFAIL
// leaves the function, so the catch block deals only with what OpenFile() threw.
void tst_Journal::openFile_missingFolderReachesCaller()
{
    Settings &settings = m_fixture->settings();
    settings.TxMode = JournalMode::PeriodicFile;
    settings.TxPath = m_fixture->path("Deleted");
    TxJournal tx(settings, clock());
    try {
        tx.OpenFile();
        QFAIL("opened in a missing folder");
    } catch (const KestalError &error) {
        QCOMPARE(error.number(), 76);
    }
    QVERIFY(!tx.IsOpen());
}

// /dev/full can be opened, but writing to it fails with no space left. The error must come from
// WriteRecord() itself: were the record kept in a buffer until closing, the call would return and
// QFAIL would run.
void tst_Journal::writeRecord_failureReachesCaller()
{
    if (!QFile::exists("/dev/full"))
        QSKIP("needs /dev/full");
    Settings &settings = m_fixture->settings();
    settings.TxMode = JournalMode::FixedFile;
    settings.TxFilename = "/dev/full";
    TxJournal tx(settings, clock());
    // Must come before OpenFile(). It keeps the expected warning out of the log and also fails the
    // test if no warning matching seek appears.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("seek"));
    tx.OpenFile();
    try {
        tx.WriteRecord(SMSStruct());
        QFAIL("write to a full device succeeded");
    } catch (const KestalError &error) {
        QCOMPARE(error.number(), 61);
        // Which file failed, when several journals are open.
        QCOMPARE(error.description(), QStringLiteral("Error writing file </dev/full>: Disk full"));
    }
}

void tst_Journal::escapeLineBreaks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("escaped");
    QTest::newRow("CR LF") << "a\r\nb"
                           << "a<CR>b";
    QTest::newRow("LF") << "a\nb"
                        << "a<CR>b";
    // A reader takes a lone CR for a line end: a received text could forge a record.
    QTest::newRow("lone CR escaped too") << "a\r2024/01/01 00:00:00;\"MO\"b"
                                         << "a<CR>2024/01/01 00:00:00;\"MO\"b";
    // The first CR stands alone and the other two characters form one pair: two marks, not three.
    QTest::newRow("CR CR LF") << "a\r\r\nb"
                              << "a<CR><CR>b";
    QTest::newRow("other control characters stay as they are") << "a\x1b[2J\tb\x07"
                                                               << "a\x1b[2J\tb\x07";
    QTest::newRow("trailing break") << "a\n"
                                    << "a<CR>";
}

void tst_Journal::escapeLineBreaks()
{
    QFETCH(QString, text);
    QFETCH(QString, escaped);
    QCOMPARE(EscapeLineBreaks(text), escaped);
}

namespace {
// Central European time with its summer time, as a rule the C library reads
// without a zone file.
constexpr char CentralEurope[] = "CET-1CEST,M3.5.0,M10.5.0/3";

// Sets TZ for the life of the object.
class ZoneScope
{
public:
    // The members are initialised in the order of their declaration, both before the body
    // overwrites TZ. m_had tells a TZ that was not set from one set to nothing, so that the
    // destructor can bring back either state.
    explicit ZoneScope(const char *zone) : m_had(qEnvironmentVariableIsSet("TZ")), m_old(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
    }
    // Also runs when a failed QCOMPARE returns early, so the zone does not leak into later tests.
    ~ZoneScope()
    {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
    }

private:
    bool m_had;
    QByteArray m_old;
};

// UTC keeps the readings independent of TZ: the data function builds them before the test sets its
// zone.
QDateTime utc(int month, int day, QTime time)
{
    return QDateTime(QDate(2024, month, day), time, Qt::UTC);
}
} // namespace

// In the zone used, summer time runs in 2024 from 31 March, 01:00 UTC, to 27 October, 01:00 UTC;
// local time is two hours ahead in between and one hour otherwise. A clock holding on to an
// earlier offset would be an hour wrong in these rows.
void tst_Journal::systemClock_followsChangesOfOffset_data()
{
    QTest::addColumn<QList<QDateTime>>("readings"); // UTC, in the order the clock gives them
    QTest::addColumn<QStringList>("local");

    // 00:59:59 UTC plus one hour is 01:59:59; a second later, 01:00:00 UTC plus two hours is
    // 03:00:00. With the old offset it would read 02:00:00, a time that does not exist on that
    // day.
    QTest::newRow("summer time begins in the next minute")
        << QList<QDateTime>{utc(3, 31, QTime(0, 59, 30)), utc(3, 31, QTime(0, 59, 59)),
                            utc(3, 31, QTime(1, 0, 0))}
        << QStringList{"2024/03/31 01:59:30", "2024/03/31 01:59:59", "2024/03/31 03:00:00"};
    // Local time goes back although UTC moves on: 00:59:50 plus two hours is 02:59:50, and 15
    // seconds later 01:00:05 plus one hour is 02:00:05.
    QTest::newRow("summer time ends in the next minute")
        << QList<QDateTime>{utc(10, 27, QTime(0, 59, 50)), utc(10, 27, QTime(1, 0, 5))}
        << QStringList{"2024/10/27 02:59:50", "2024/10/27 02:00:05"};
    // The readings themselves go back by an hour, so the two-hour offset remembered from the first
    // would give 02:00:10 instead of 01:00:10.
    QTest::newRow("clock set back over the change")
        << QList<QDateTime>{utc(3, 31, QTime(1, 0, 10)), utc(3, 31, QTime(0, 0, 10))}
        << QStringList{"2024/03/31 03:00:10", "2024/03/31 01:00:10"};
}

void tst_Journal::systemClock_followsChangesOfOffset()
{
    QFETCH(QList<QDateTime>, readings);
    QFETCH(QStringList, local);
    const ZoneScope zone(CentralEurope);
    qsizetype next = 0;
    // One clock serves all readings of a row, so whatever it keeps between calls is put to the
    // test. The index moves in the loop and not in the function, so the clock may ask for the time
    // more than once per call.
    Journal::Clock clock = Journal::SystemClock([&] { return readings.at(next); });
    for (; next < readings.size(); ++next)
        QCOMPARE(CSVFile::FormatDate(clock(), Journal::DateFormat()), local.at(next));
}

void tst_Journal::systemClock_isTheDefault()
{
    // Half past five ahead of UTC, so a UTC time or a wrong sign shows.
    const ZoneScope zone("IST-5:30");
    Settings &settings = m_fixture->settings();
    settings.IcMode = JournalMode::FixedFile;
    settings.IcFilename = m_fixture->path("ic.csv");
    IcJournal ic(settings);
    ic.OpenFile();
    // The second may turn during the write: with 10:00:00 read before, the journal may stamp
    // 10:00:01. The stamp is therefore allowed to equal the reading from either side.
    const QDateTime before = QDateTime::currentDateTime();
    ic.WriteRecord("", PhoneAddress{"+391111111"});
    const QDateTime after = QDateTime::currentDateTime();
    ic.CloseFile();

    const QString written =
        QString::fromUtf8(RecordsFixture::readFile(settings.IcFilename)).section(u';', 0, 0);
    QVERIFY2(written == CSVFile::FormatDate(before, Journal::DateFormat()) ||
                 written == CSVFile::FormatDate(after, Journal::DateFormat()),
             qPrintable(written + " written at " + before.toString(Qt::ISODate)));
}

QTEST_GUILESS_MAIN(tst_Journal)
#include "tst_journal.moc"
