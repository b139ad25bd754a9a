/*
 * Feeds received messages, delivery reports and calls to IncomingTraffic and checks each place
 * where they leave a trace: the message cache, the CSV journals, the report list, the sounds
 * played and the handler that gets the record. The fixture is rebuilt for every data row. A test
 * opens the journals if it needs them, creates the traffic object with makeTraffic and then calls
 * its slots directly. The last test lets a simulated modem emit the signals instead, so the event
 * loop takes part there.
 */
#include "CountingSoundPlayer.h"

#include "messaging/AlertSounds.h"
#include "messaging/IncomingTraffic.h"

#include "foundation/Counter.h"
#include "foundation/KestalError.h"
#include "records/AppContext.h"
#include "records/HandledMessages.h"
#include "resources/StringTables.h"
#include "telvrax/IncomingSms.h"
#include "telvrax/Modem.h"
#include "telvrax/ModemSimulator.h"
#include "telvrax/StatusReportInfo.h"
#include "testsupport/ScriptedDialogs.h"
#include "windows/ReportList.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Both numbers carry the +39 prefix that init() sets, but only this one gets a phonebook entry.
// The other shows what happens to unknown senders.
const QString Anna = QStringLiteral("+393331112222");
const QString Stranger = QStringLiteral("+393339998888");
const QDateTime Sent(QDate(2024, 3, 5), QTime(10, 0, 0));
// Thirty seconds after Sent, so that a check of LastUpdate() can tell the discharge time from the
// submit time.
const QDateTime Delivered(QDate(2024, 3, 5), QTime(10, 0, 30));

IncomingSms incoming(const QString &from, const QString &body, SmsEncoding encoding = SmsEncoding::Text,
                     const QByteArray &udh = QByteArray())
{
    IncomingSms message;
    message.Originator.Number = from;
    message.Encoding = encoding;
    message.Timestamp = Sent;
    message.Body = body;
    message.Udh = udh;
    return message;
}

// Every report carries Sent as its submit time. The tests vary only what matters to them:
// reference and number for the match, status and discharge time for the update.
StatusReportInfo deliveryReport(qint16 reference, const QString &number, int status,
                                const QDateTime &discharge)
{
    StatusReportInfo report;
    report.Reference = reference;
    report.Recipient.Number = number;
    report.SubmitTime = Sent;
    report.DischargeTime = discharge;
    report.DeliveryStatus = status;
    return report;
}

// The journal's lines, each split at the separator (the files hold no
// separator inside the texts used here).
QList<QStringList> journalLines(const QString &path)
{
    // A file that cannot be opened yields an empty list, so a journal that was never created
    // counts as zero lines. A test that needs lines must therefore check the size before it
    // indexes.
    QFile file(path);
    QList<QStringList> lines;
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    // The file is read without QIODevice::Text, so the \r\n line ends arrive unchanged on every
    // platform. Skipping empty parts drops the piece after the last line end, which would
    // otherwise count as one more line.
    for (const QString &line :
         QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        lines << line.split(u';');
    return lines;
}
} // namespace

// Qt Test uses one object of this class for all tests, so members keep their values from one data
// row to the next unless init() sets them again.
class tst_IncomingTraffic : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void statusReport_matchedByReferenceAndNumber_updatesCachedRecord();
    void statusReport_notMatched_rebuildsUncachedRecord_data();
    void statusReport_notMatched_rebuildsUncachedRecord();
    void statusReport_twice_laterReportWins();

    void messageReceived_isCachedJournalledReportedAndHandedOver_data();
    void messageReceived_isCachedJournalledReportedAndHandedOver();
    void messageReceived_localReferencesCountFrom10000();
    void messageReceived_exhaustedCounter_keepsMessageOutOfCacheOnly();
    void messageReceived_binaryShownAsHex();
    void messageReceived_remoteCommandFailureIsReported();
    void messageReceived_journalFailureLosesNothingElse();
    void storedMessage_handedOverOnce_data();
    void storedMessage_handedOverOnce();
    void storedMessage_storeCannotBeWritten_reportedAndStillOnce();
    void concatenationElements_areDroppedFromJoinedHeader_data();
    void concatenationElements_areDroppedFromJoinedHeader();

    void ring_followsIcMode_data();
    void ring_followsIcMode();

    void throughSimulator_sendReportReplyAndCall();

private:
    // Optional for a test: without it all three journals stay in display mode and no CSV file is
    // written.
    void openJournals(JournalMode mode);
    // Needs at least one line in the report list, because with none the index would be -1.
    QString lastLine() const { return m_report->lineText(m_report->lineCount() - 1); }
    std::unique_ptr<IncomingTraffic> makeTraffic();
    SMSStructPtr cacheSent(qint16 reference, const QString &to, bool reportRequested, const QString &body);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<AppContext> m_context;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<ReportList> m_report;
    std::unique_ptr<AlertSounds> m_sounds;
    // Filled by the sound backend during a test. init() empties it before the backend gets hold of
    // it.
    PlayLog m_plays;
    // Owned by the fixture rather than by IncomingTraffic, which advances it in place. A test can
    // thus set it beforehand and read it afterwards.
    Counter m_receivedRefCounter;
    // The records given to the remote command handler, in order of arrival.
    QList<SMSStructPtr> m_handedOver;
};

void tst_IncomingTraffic::initTestCase()
{
    InstallStringTables(QLocale(QLocale::English));
}

void tst_IncomingTraffic::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir().mkpath(m_dir->filePath("bin")));
    m_context = std::make_unique<AppContext>(
        AppContext::Folders{m_dir->filePath("bin"), m_dir->filePath("config"), m_dir->filePath("user")});
    Settings &settings = m_context->settings();
    // journalLines() splits at this same character, so the two must change together.
    settings.CsvSeparator = u';';
    // With alerts always on, each sound expected by a test is really played and can be counted.
    settings.AlertMode = SoundAlerts::Always;
    settings.TxMode = settings.RxMode = settings.IcMode = JournalMode::Display;
    m_context->log().OpenLog(m_dir->path());
    settings.IntlPrefix = QStringLiteral("+39");
    m_context->phonebook().AddOrUpdatePhonebookEntry(2, QStringLiteral("Anna"), Anna);
    // Stored without the prefix on purpose: together with IntlPrefix it must still be found for a
    // message from +393471234567.
    m_context->phonebook().AddOrUpdatePhonebookEntry(4, QStringLiteral("Marco"),
                                                     QStringLiteral("3471234567"));

    m_dialogs = std::make_unique<ScriptedDialogs>();
    m_report = std::make_unique<ReportList>(m_context->log(), *m_dialogs, m_context->smsCache(),
                                            [] { return false; });
    // A fixed clock lets whole report lines be compared, their "12:00:00" included.
    m_report->setClock([] { return QTime(12, 0, 0); });

    // Empty files will do, since the tests look only at the names recorded in m_plays. They are
    // created before LoadAlertSounds() runs.
    for (const char *name : {"sms.wav", "ring.wav", "cmd.wav"}) {
        QFile file(m_dir->filePath("bin/") + QLatin1String(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    m_plays = PlayLog();
    m_sounds = std::make_unique<AlertSounds>(settings, m_context->log(), m_dir->filePath("bin"),
                                             countingBackend(m_plays));
    m_sounds->LoadAlertSounds();

    // Local references for received messages run from 10000 to 32000 in steps of one, which fits a
    // qint16 (at most 32767). After the last one no further number is given out.
    m_receivedRefCounter.Init(10000, 32000, 1, Counter::StartAtMinimum, false);
    m_handedOver.clear();
}

// Tears down in the reverse order of init(). The report list was built on the log, the dialogs and
// the cache, so it goes before them. The folder goes last, because QTemporaryDir deletes it when
// destroyed and the context may still have files open in it.
void tst_IncomingTraffic::cleanup()
{
    m_sounds.reset();
    m_report.reset();
    m_dialogs.reset();
    m_context.reset();
    m_dir.reset();
}

void tst_IncomingTraffic::openJournals(JournalMode mode)
{
    // Modes and file names are set before the OpenFile() calls, which take no arguments and so
    // have only the settings to go by.
    Settings &settings = m_context->settings();
    settings.TxMode = settings.RxMode = settings.IcMode = mode;
    settings.TxFilename = m_dir->filePath("tx.csv");
    settings.RxFilename = m_dir->filePath("rx.csv");
    settings.IcFilename = m_dir->filePath("ic.csv");
    m_context->TxFile().OpenFile();
    m_context->RxFile().OpenFile();
    m_context->IcFile().OpenFile();
}

std::unique_ptr<IncomingTraffic> tst_IncomingTraffic::makeTraffic()
{
    // The traffic object works on the fixture's own objects, so it must not outlive them. Each
    // test keeps it in a local variable, which is gone before cleanup() runs. The lambda is the
    // remote command handler until setRemoteCommandHandler() puts another in its place.
    return std::make_unique<IncomingTraffic>(
        m_context->settings(), m_context->smsCache(), m_context->TxFile(), m_context->RxFile(),
        m_context->IcFile(), m_context->phonebook(), m_receivedRefCounter, *m_report, *m_sounds,
        m_context->log(), [this](const SMSStructPtr &record) { m_handedOver << record; });
}

SMSStructPtr tst_IncomingTraffic::cacheSent(qint16 reference, const QString &to, bool reportRequested,
                                            const QString &body)
{
    // Puts a record into the cache as if the message had just been sent. The returned pointer
    // shares the cached record, so a test sees through it what a later delivery report changes.
    auto record = SMSStructPtr::create();
    record->SetMsgRef(reference);
    record->SetDestination(to);
    // Looked up here because the report line names the recipient from the record. For an unknown
    // number the name stays empty.
    record->SetName(m_context->phonebook().LookupName(to));
    record->SetBody(body);
    record->SetStatusReportRequest(reportRequested);
    record->SetTimestamp(Sent);
    m_context->smsCache().Add(record, true);
    return record;
}

void tst_IncomingTraffic::statusReport_matchedByReferenceAndNumber_updatesCachedRecord()
{
    openJournals(JournalMode::FixedFile);
    // The line break in the body is there for the report line below, which must show it as a
    // blank.
    const SMSStructPtr sent = cacheSent(42, Anna, true, QStringLiteral("See you\nat six"));
    auto traffic = makeTraffic();

    traffic->Modem_StatusReport(deliveryReport(42, Anna, 0, Delivered));

    QCOMPARE(sent->Status(), 0);
    QCOMPARE(sent->LastUpdate(), Delivered);
    // Still one record: a matching report updates the cached message and adds nothing.
    QCOMPARE(m_context->smsCache().Count(), 1);
    QCOMPARE(
        lastLine(),
        QStringLiteral("12:00:00  SMS delivery (42) to <Anna, +393331112222>: OK   (\"See you at six\")"));
    QCOMPARE(m_report->lineReference(m_report->lineCount() - 1), 42);
    QCOMPARE(m_report->GetLineMessage(), sent);
    const auto tx = journalLines(m_dir->filePath("tx.csv"));
    QCOMPARE(tx.size(), 1);
    // Nine columns for a matched report, against six for one without its message. The first two
    // are left out of the comparison, and so are the last three, which only a matched report has.
    QCOMPARE(tx[0].size(), 9);
    QCOMPARE(tx[0].mid(2, 4), (QStringList{"\"SR\"", "0", "42", "\"" + Anna + "\""}));
    QCOMPARE(m_plays.played, QStringList{"sms.wav"});
}

void tst_IncomingTraffic::statusReport_notMatched_rebuildsUncachedRecord_data()
{
    QTest::addColumn<qint16>("reportReference");
    QTest::addColumn<QString>("reportNumber");
    QTest::addColumn<bool>("cachedAskedForReport");

    // A match needs three things at once: the reference, the number and a report having been asked
    // for. Each row breaks exactly one of them.
    QTest::newRow("unknown reference") << qint16(7) << Anna << true;
    QTest::newRow("same reference, other number") << qint16(42) << Stranger << true;
    QTest::newRow("same reference and number, no report asked") << qint16(42) << Anna << false;
}

void tst_IncomingTraffic::statusReport_notMatched_rebuildsUncachedRecord()
{
    QFETCH(qint16, reportReference);
    QFETCH(QString, reportNumber);
    QFETCH(bool, cachedAskedForReport);
    openJournals(JournalMode::FixedFile);
    const SMSStructPtr sent = cacheSent(42, Anna, cachedAskedForReport, QStringLiteral("Hello"));
    auto traffic = makeTraffic();

    traffic->Modem_StatusReport(deliveryReport(reportReference, reportNumber, 4, Delivered));

    // 9 is the status the record had before. The report brought 4, so an unchanged 9 proves that
    // the cached message was left alone.
    QCOMPARE(sent->Status(), 9);
    // The record made up from the report serves for the line and the journal only. If it were
    // cached under reference 42, it would push out the message that really has that number.
    QCOMPARE(m_context->smsCache().Count(), 1);
    QCOMPARE(m_context->smsCache().Item(42), sent);
    // The body is empty because the report itself does not carry the text of the message.
    QCOMPARE(lastLine(), QStringLiteral("12:00:00  SMS delivery (%1) to <%2>: REJECTED   (\"\")")
                             .arg(reportReference)
                             .arg(m_context->phonebook().DescribeRecipient(reportNumber)));
    QCOMPARE(m_report->lineReference(m_report->lineCount() - 1), reportReference);
    const auto tx = journalLines(m_dir->filePath("tx.csv"));
    QCOMPARE(tx.size(), 1);
    QCOMPARE(tx[0].size(), 6);
    QCOMPARE(tx[0].mid(2),
             (QStringList{"\"SR\"", "4", QString::number(reportReference), "\"" + reportNumber + "\""}));
    QCOMPARE(m_plays.played, QStringList{"sms.wav"});
}

void tst_IncomingTraffic::statusReport_twice_laterReportWins()
{
    const SMSStructPtr sent = cacheSent(42, Anna, true, QStringLiteral("Hello"));
    auto traffic = makeTraffic();

    // A first report of "still waiting" must not use up the match: the record stays in the cache
    // and takes the final status from the second report.
    traffic->Modem_StatusReport(deliveryReport(42, Anna, 1, Sent.addSecs(5)));
    QCOMPARE(sent->Status(), 1);
    traffic->Modem_StatusReport(deliveryReport(42, Anna, 0, Delivered));

    QCOMPARE(sent->Status(), 0);
    QCOMPARE(sent->LastUpdate(), Delivered);
    // Each report keeps its own line, with the status it had at the time. The later one does not
    // rewrite the earlier.
    QVERIFY(m_report->lineText(0).endsWith("WAIT   (\"Hello\")"));
    QVERIFY(m_report->lineText(1).endsWith("OK   (\"Hello\")"));
}

void tst_IncomingTraffic::messageReceived_isCachedJournalledReportedAndHandedOver_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reportText");
    QTest::addColumn<QString>("journalBody");

    QTest::newRow("sender in phonebook") << Anna << "Call me"
                                         << "Anna"
                                         << "<Anna, +393331112222>:   (\"Call me\")"
                                         << "\"Call me\"";
    QTest::newRow("sender not in phonebook, bare number") << Stranger << "Hi"
                                                          << ""
                                                          << "<+393339998888>:   (\"Hi\")"
                                                          << "\"Hi\"";
    // The phonebook holds 3471234567. With the prefix +39 in front it equals the sender's number,
    // so the name Marco is found.
    QTest::newRow("entry stored without the international prefix") << "+393471234567"
                                                                   << "Ciao"
                                                                   << "Marco"
                                                                   << "<Marco, +393471234567>:   (\"Ciao\")"
                                                                   << "\"Ciao\"";
    // The two outputs treat a line break differently: a blank in the report list, the mark <CR> in
    // the journal, where a real break would split the record over two lines. The cached body keeps
    // the break itself.
    QTest::newRow("line breaks become blanks, journal marks them") << Anna << "one\ntwo"
                                                                   << "Anna"
                                                                   << "<Anna, +393331112222>:   (\"one two\")"
                                                                   << "\"one<CR>two\"";
    QTest::newRow("Greek UCS2") << Anna << "Καλημέρα κόσμε"
                                << "Anna"
                                << "<Anna, +393331112222>:   (\"Καλημέρα κόσμε\")"
                                << "\"Καλημέρα κόσμε\"";
    QTest::newRow("Cyrillic UCS2") << Stranger << "Привет, мир"
                                   << ""
                                   << "<+393339998888>:   (\"Привет, мир\")"
                                   << "\"Привет, мир\"";
    // Each emoji takes two UTF-16 units in a QString, so cutting or converting unit by unit would
    // damage it. The journal has to hold it as proper UTF-8, which is how journalLines() reads it.
    QTest::newRow("emoji outside the BMP") << Anna << "Party 🎉🥳 tonight"
                                           << "Anna"
                                           << "<Anna, +393331112222>:   (\"Party 🎉🥳 tonight\")"
                                           << "\"Party 🎉🥳 tonight\"";
}

void tst_IncomingTraffic::messageReceived_isCachedJournalledReportedAndHandedOver()
{
    QFETCH(QString, from);
    QFETCH(QString, body);
    QFETCH(QString, name);
    QFETCH(QString, reportText);
    QFETCH(QString, journalBody);
    openJournals(JournalMode::FixedFile);
    auto traffic = makeTraffic();

    traffic->Modem_MessageReceived(incoming(from, body));

    // The counter was reset by init(), so the first message of each row gets reference 10000.
    const SMSStructPtr record = m_context->smsCache().Item(10000);
    QVERIFY(record);
    QCOMPARE(record->MsgType(), 1);
    QCOMPARE(record->Body(), body);
    QCOMPARE(record->Originator(), from);
    QCOMPARE(record->Name(), name);
    QCOMPARE(lastLine(), QStringLiteral("12:00:00  SMS received from ") + reportText);
    QCOMPARE(m_report->lineReference(0), 10000);
    const auto rx = journalLines(m_dir->filePath("rx.csv"));
    QCOMPARE(rx.size(), 1);
    QCOMPARE(rx[0].mid(2), (QStringList{"\"MT\"", "\"" + from + "\"", "\"" + name + "\"", "7", journalBody}));
    QCOMPARE(m_plays.played, QStringList{"sms.wav"});
    // The handler gets the very record that is in the cache, not a copy: the list compares the
    // shared pointers.
    QCOMPARE(m_handedOver, QList<SMSStructPtr>{record});
}

void tst_IncomingTraffic::messageReceived_localReferencesCountFrom10000()
{
    auto traffic = makeTraffic();
    for (const char *text : {"a", "b", "c"})
        traffic->Modem_MessageReceived(incoming(Anna, QLatin1String(text)));

    QCOMPARE(m_context->smsCache().Keys(), (QList<qint16>{10000, 10001, 10002}));
    QCOMPARE(m_context->smsCache().Item(10001)->Body(), QStringLiteral("b"));
    QCOMPARE(m_report->lineReference(2), 10002);
    // The counter holds the next number to give out: after 10000, 10001 and 10002 it stands at
    // 10003.
    QCOMPARE(m_receivedRefCounter.Value(), 10003);
}

void tst_IncomingTraffic::messageReceived_exhaustedCounter_keepsMessageOutOfCacheOnly()
{
    openJournals(JournalMode::FixedFile);
    // 32000 is the last valid number, so the first message still gets it and the second finds none
    // left.
    m_receivedRefCounter.SetValue(32000);
    auto traffic = makeTraffic();

    traffic->Modem_MessageReceived(incoming(Anna, "last numbered"));
    traffic->Modem_MessageReceived(incoming(Anna, "one too many"));

    QCOMPARE(m_context->smsCache().Count(), 1);
    QCOMPARE(m_context->smsCache().Item(32000)->Body(), QStringLiteral("last numbered"));
    QCOMPARE(m_report->lineCount(), 2);
    // -1 marks a report line with no cached message behind it. Running out of numbers costs only
    // the cache entry: the message is still reported, journalled and handed over.
    QCOMPARE(m_report->lineReference(1), -1);
    QVERIFY(m_report->lineText(1).endsWith("(\"one too many\")"));
    QCOMPARE(journalLines(m_dir->filePath("rx.csv")).size(), 2);
    QCOMPARE(m_handedOver.size(), 2);
}

void tst_IncomingTraffic::messageReceived_binaryShownAsHex()
{
    auto traffic = makeTraffic();
    // The bytes of the header and the body, which is hex text already, are shown as one string in
    // brackets: 06 05 followed by 01AB gives [060501AB].
    traffic->Modem_MessageReceived(
        incoming(Stranger, "01AB", SmsEncoding::Binary, QByteArray("\x06\x05", 2)));
    QCOMPARE(lastLine(), QStringLiteral("12:00:00  SMS received from <+393339998888>:   (\"[060501AB]\")"));
}

void tst_IncomingTraffic::messageReceived_remoteCommandFailureIsReported()
{
    auto traffic = makeTraffic();
    // This handler replaces the one from makeTraffic(), so nothing is added to m_handedOver here.
    // The error it raises must be caught inside the slot and not reach the caller.
    traffic->setRemoteCommandHandler([](const SMSStructPtr &) { raiseError(12002, "Modem", "no answer"); });

    traffic->Modem_MessageReceived(incoming(Anna, "!fwd ?"));

    // The message's own line comes first and the failure after it. No dialog may open, since
    // messages arrive without the user having asked for anything.
    QCOMPARE(m_report->lineCount(), 2);
    QCOMPARE(m_report->lineText(1), QStringLiteral("12:00:00  SMS command failed: ERROR=12002: no answer"));
    QVERIFY(m_dialogs->calls().isEmpty());
}

void tst_IncomingTraffic::messageReceived_journalFailureLosesNothingElse()
{
    // On Linux this device can be opened like any file, but writing to it fails with "no space
    // left". That gives a write error after a successful open, which a bad path would not.
    if (!QFile::exists("/dev/full"))
        QSKIP("needs /dev/full to make every write fail");
    Settings &settings = m_context->settings();
    settings.RxMode = JournalMode::FixedFile;
    settings.RxFilename = QStringLiteral("/dev/full");
    m_context->RxFile().OpenFile();
    QVERIFY(m_context->RxFile().IsOpen());
    auto traffic = makeTraffic();

    traffic->Modem_MessageReceived(incoming(Anna, "kept anyway"));

    QCOMPARE(m_context->smsCache().Count(), 1);
    QCOMPARE(m_report->lineCount(), 2);
    // The error line stands before the message's line, so the journal is written before the
    // report. The steps after the failed write still run: the line, the sound and the handler.
    QVERIFY(m_report->lineText(0).startsWith("12:00:00  Error writing file: ERROR="));
    QVERIFY(m_report->lineText(1).endsWith("(\"kept anyway\")"));
    QCOMPARE(m_plays.played, QStringList{"sms.wav"});
    QCOMPARE(m_handedOver.size(), 1);
    QVERIFY(m_dialogs->calls().isEmpty());
}

void tst_IncomingTraffic::storedMessage_handedOverOnce_data()
{
    QTest::addColumn<QByteArrayList>("parts"); // StoredParts of the message
    QTest::addColumn<QString>("secondSim");    // the SIM when it comes the second time
    QTest::addColumn<bool>("secondByReading"); // the second time from "Read SMS"
    QTest::addColumn<int>("handedOver");
    QTest::addColumn<QString>("secondLine"); // the report line of the second time, "" none

    const QByteArrayList stored{"0004 PDU OF THE COMMAND"};
    const QString received = QStringLiteral("SMS received from <Anna, %1>:   (\"!fwd off\")").arg(Anna);
    // The first delivery is always on SIM 222015550001111. The same parts on the same SIM are
    // recognised, and a repeated announcement is dropped without a word.
    QTest::newRow("announced again on the same SIM: once, no line")
        << stored << "222015550001111" << false << 1 << "";
    // Here the user asked to read the messages, so a line says that it was handled already, but
    // the command is not obeyed again.
    QTest::newRow("read again by Read SMS: marked as handled already")
        << stored << "222015550001111" << true << 1
        << QStringLiteral("SMS from <Anna, %1> handled already:   (\"!fwd off\")").arg(Anna);
    // The store looks at SIM and parts together, so equal parts on another card count as a new
    // message.
    QTest::newRow("on another SIM: a message of its own")
        << stored << "222015550002222" << false << 2 << received;
    // Without stored parts there is nothing to recognise a message by, so each delivery counts as
    // new, even one that comes by reading.
    QTest::newRow("routed, never stored: every time")
        << QByteArrayList{} << "222015550001111" << true << 2 << received;
}

void tst_IncomingTraffic::storedMessage_handedOverOnce()
{
    QFETCH(QByteArrayList, parts);
    QFETCH(QString, secondSim);
    QFETCH(bool, secondByReading);
    QFETCH(int, handedOver);
    QFETCH(QString, secondLine);

    openJournals(JournalMode::FixedFile);
    HandledMessages store;
    store.Open(m_dir->filePath("Data/handled.txt"));
    QString sim = QStringLiteral("222015550001111");
    auto traffic = makeTraffic();
    // The lambda reads the local variable at each call, so assigning to sim later acts like a
    // change of card.
    traffic->setHandledMessages(&store, [&] { return sim; });
    QList<bool> rememberedBeforeTheCommand;
    traffic->setRemoteCommandHandler([&](const SMSStructPtr &record) {
        // This handler takes the place of the one from makeTraffic(), so it has to fill
        // m_handedOver itself.
        m_handedOver << record;
        // Asks the store while the command is being handled. The message must be remembered by
        // then, so that a command which fails or ends the program is not obeyed a second time.
        rememberedBeforeTheCommand << store.Contains(sim, parts);
    });
    IncomingSms message = incoming(Anna, QStringLiteral("!fwd off"));
    message.StoredParts = parts;

    traffic->Modem_MessageReceived(message);
    const int linesAfterFirst = m_report->lineCount();
    sim = secondSim;
    if (secondByReading)
        traffic->StoredMessageRead(message);
    else
        traffic->Modem_MessageReceived(message);

    QCOMPARE(m_handedOver.size(), handedOver);
    // One entry for each time the handler ran, each true if the message has stored parts: two
    // times true for the other SIM, two times false for the routed message.
    QCOMPARE(rememberedBeforeTheCommand, QList<bool>(handedOver, !parts.isEmpty()));
    QCOMPARE(m_context->smsCache().Count(), handedOver);
    QCOMPARE(m_plays.played.count(QStringLiteral("sms.wav")), handedOver);
    QCOMPARE(m_report->lineCount(), linesAfterFirst + (secondLine.isEmpty() ? 0 : 1));
    // mid(10) skips the time and the two blanks after it: "12:00:00  " is 8 + 2 characters.
    if (!secondLine.isEmpty())
        QCOMPARE(lastLine().mid(10), secondLine);
    m_context->RxFile().CloseFile();
    QCOMPARE(journalLines(m_dir->filePath("rx.csv")).size(), handedOver);
    // What is remembered lasts beyond this run.
    HandledMessages later;
    later.Open(store.path());
    // A second store object reads the same file, so the answer comes from disk and not from
    // memory. Empty parts are never found.
    QCOMPARE(later.Contains(QStringLiteral("222015550001111"), parts), !parts.isEmpty());
}

void tst_IncomingTraffic::storedMessage_storeCannotBeWritten_reportedAndStillOnce()
{
    openJournals(JournalMode::FixedFile);
    // With a plain file named Data, no handled.txt can be created below it, so every attempt to
    // write the store fails.
    QFile blocker(m_dir->filePath("Data")); // a file where its folder should be
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    HandledMessages store;
    store.Open(m_dir->filePath("Data/handled.txt"));
    auto traffic = makeTraffic();
    traffic->setHandledMessages(&store, [] { return QString(); });
    IncomingSms message = incoming(Anna, QStringLiteral("!help"));
    message.StoredParts = {"0004 STORED"};

    // The second delivery must be recognised although nothing reached the disk: the store still
    // remembers the message in memory.
    traffic->Modem_MessageReceived(message);
    traffic->Modem_MessageReceived(message);

    // Handed over (journalled, reported, obeyed) once; the failure reported
    // without a box, the message's own line after it.
    QCOMPARE(m_handedOver.size(), 1);
    m_context->RxFile().CloseFile();
    QCOMPARE(journalLines(m_dir->filePath("rx.csv")).size(), 1);
    QVERIFY(m_dialogs->messageBoxes().isEmpty());
    // The failure is the last line but one, which also shows that the second delivery added no
    // line of its own.
    const QString failure = m_report->lineText(m_report->lineCount() - 2);
    QVERIFY2(failure.contains(QStringLiteral("Error writing file")) &&
                 failure.contains(m_dir->filePath("Data/handled.txt")),
             qPrintable(failure));
    QVERIFY2(lastLine().contains(QStringLiteral("SMS received from")), qPrintable(lastLine()));
}

void tst_IncomingTraffic::concatenationElements_areDroppedFromJoinedHeader_data()
{
    QTest::addColumn<QByteArray>("udh");
    QTest::addColumn<QByteArray>("kept");

    QTest::newRow("no header") << QByteArray() << QByteArray();
    // The length is given because the data starts with a zero byte, where a plain C string would
    // end. An element is an identifier, a length and that many bytes: here 00, 03 and three bytes,
    // so all five go.
    QTest::newRow("8-bit concatenation only") << QByteArray("\x00\x03\xA5\x03\x01", 5) << QByteArray();
    QTest::newRow("16-bit concatenation only") << QByteArray("\x08\x04\x12\x34\x03\x02", 6) << QByteArray();
    // Elements are judged one by one: the first six bytes are the port element and stay, the other
    // five are the concatenation and go.
    QTest::newRow("port addressing kept, concatenation dropped")
        << QByteArray("\x05\x04\x0B\x84\x23\xF0\x00\x03\xA5\x02\x01", 11)
        << QByteArray("\x05\x04\x0B\x84\x23\xF0", 6);
    // The length byte announces three bytes but only one follows. Such an element is not cut out,
    // and nothing past the end is read.
    QTest::newRow("truncated element left as it came")
        << QByteArray("\x00\x03\xA5", 3) << QByteArray("\x00\x03\xA5", 3);
}

void tst_IncomingTraffic::concatenationElements_areDroppedFromJoinedHeader()
{
    QFETCH(QByteArray, udh);
    QFETCH(QByteArray, kept);
    // Latin-1 maps each byte to one character of the same value, so a binary header passes through
    // a QString unchanged, zero bytes included.
    QCOMPARE(IncomingTraffic::WithoutConcatenationElements(QString::fromLatin1(udh)),
             QString::fromLatin1(kept));

    // A message the component joined from its parts is shown whole, without
    // the header of its first part.
    auto traffic = makeTraffic();
    // The text is longer than a single SMS can carry, and the omega and the emoji at its end would
    // show a wrong cut or conversion.
    const QString text = QString(200, u'x') + QStringLiteral("Ωmega 🎉");
    traffic->Modem_MessageReceived(incoming(Anna, text, SmsEncoding::Text, udh));
    // What is left of the header is shown in brackets before the text, as in [05040B8423F0]. With
    // nothing left there are no brackets either.
    const QString shownHeader =
        kept.isEmpty() ? QString() : "[" + QString::fromLatin1(kept.toHex().toUpper()) + "]";
    QCOMPARE(lastLine(),
             "12:00:00  SMS received from <Anna, +393331112222>:   (\"" + shownHeader + text + "\")");
    // The header belongs to the display only; the cached body is the plain text.
    QCOMPARE(m_context->smsCache().Item(10000)->Body(), text);
}

void tst_IncomingTraffic::ring_followsIcMode_data()
{
    QTest::addColumn<JournalMode>("icMode");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("journalled");

    // Ignoring a call means no line, no sound and no journal entry, while display mode drops only
    // the journal.
    QTest::newRow("0 ignore: nothing at all") << JournalMode::Ignore << false << false;
    QTest::newRow("1 display only") << JournalMode::Display << true << false;
    QTest::newRow("3 fixed file") << JournalMode::FixedFile << true << true;
}

void tst_IncomingTraffic::ring_followsIcMode()
{
    QFETCH(JournalMode, icMode);
    QFETCH(bool, shown);
    QFETCH(bool, journalled);
    openJournals(JournalMode::FixedFile);
    // The mode is read at each call; the journal stays as it was opened.
    m_context->settings().IcMode = icMode;
    // The journals were opened for a fixed file before the mode changed, and changing the setting
    // does not close them, so the test does it for the rows without a journal.
    if (!journalled)
        m_context->IcFile().CloseFile();
    auto traffic = makeTraffic();

    traffic->Modem_Ring(PhoneAddress{Anna});

    QCOMPARE(m_report->lineCount(), shown ? 1 : 0);
    if (shown) {
        QCOMPARE(lastLine(), QStringLiteral("12:00:00  Incoming call from <Anna, +393331112222>"));
        // A call has no message behind it, hence -1 as for a message that got no number.
        QCOMPARE(m_report->lineReference(0), -1);
    }
    QCOMPARE(m_plays.played, shown ? QStringList{"ring.wav"} : QStringList());
    const auto ic = journalLines(m_dir->filePath("ic.csv"));
    QCOMPARE(ic.size(), journalled ? 1 : 0);
    // The journal line of a call has a single column before its type, where the lines of messages
    // and reports have two.
    if (journalled)
        QCOMPARE(ic[0].mid(1), (QStringList{"\"IC\"", "\"" + Anna + "\"", "\"Anna\""}));
}

void tst_IncomingTraffic::throughSimulator_sendReportReplyAndCall()
{
    openJournals(JournalMode::FixedFile);
    Modem modem;
    // Zero delays keep the test short, but the simulator's signals still arrive only when the
    // event loop runs.
    modem.setSimulatorConfig(SimulatorConfig::withDelays(0));
    auto traffic = makeTraffic();
    // The connections are made before Open(), so no signal can be missed, and Qt drops them when
    // the traffic object is destroyed.
    connect(&modem, &Modem::StatusReport, traffic.get(), &IncomingTraffic::Modem_StatusReport);
    connect(&modem, &Modem::MessageReceived, traffic.get(), &IncomingTraffic::Modem_MessageReceived);
    connect(&modem, &Modem::Ring, traffic.get(), &IncomingTraffic::Modem_Ring);
    modem.Open(-1, 1, QString(), 2);
    QCOMPARE(modem.State(), ModemState::Ready);

    const QString text = QStringLiteral("Γειά σου 👋");
    const qint16 reference = modem.SendText(Anna, text, true);
    // The message has to be in the cache before the event loop runs again. The delivery report
    // would otherwise find no match and sent would keep its old status.
    const SMSStructPtr sent = cacheSent(reference, Anna, true, text);

    // QTRY_COMPARE runs the event loop until the value is right or the time is up. The two lines
    // are the delivery report and the simulator's reply.
    QTRY_COMPARE(m_report->lineCount(), 2);
    QTRY_COMPARE(sent->Status(), 0);
    // The sent message and the reply. The reply is numbered by the local counter, so it sits at
    // 10000, apart from the reference the modem gave.
    QCOMPARE(m_context->smsCache().Count(), 2);
    const SMSStructPtr reply = m_context->smsCache().Item(10000);
    QVERIFY(reply);
    QCOMPARE(reply->Body(), "R:" + text);
    QCOMPARE(reply->Name(), QStringLiteral("Anna"));

    modem.simulator()->simulateRing(Stranger);
    QTRY_COMPARE(m_report->lineCount(), 3);
    QCOMPARE(lastLine(), QStringLiteral("12:00:00  Incoming call from <+393339998888>"));
    // One sound for the delivery report and one for the reply; the call has a sound of its own.
    QCOMPARE(m_plays.played.count("sms.wav"), 2);
    QCOMPARE(m_plays.played.count("ring.wav"), 1);
    // The single line here is the delivery report: the message was put into the cache by hand, and
    // cacheSent() writes no journal.
    QCOMPARE(journalLines(m_dir->filePath("tx.csv")).size(), 1);
    QCOMPARE(journalLines(m_dir->filePath("rx.csv")).size(), 1);
    QCOMPARE(journalLines(m_dir->filePath("ic.csv")).size(), 1);
    modem.Close();
}

QTEST_MAIN(tst_IncomingTraffic)
#include "tst_incomingtraffic.moc"
