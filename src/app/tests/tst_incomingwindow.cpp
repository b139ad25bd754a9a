/*
 * Drives the main window with what a modem brings in, namely text and binary messages, delivery
 * reports and calls, and checks the traces they leave. A test feeds a fake modem or the program's
 * simulator, waits until the record cache or the report shows the arrival, then compares report
 * lines, journal files, sounds and notifications. The setup struct puts the journals on known
 * paths and logs the sounds played; a test adapts the settings through a function passed to its
 * constructor. The tests with calls send a message last and wait for its record, because a check
 * that nothing happened would pass too soon without such a marker.
 */
#include "MainWindowFixture.h"

#include "app/CommandLineBatch.h"
#include "app/frmMain.h"
#include "messaging/AlertSounds.h"
#include "messaging/SingleSendPage.h"
#include "modemui/ModemSettingsPage.h"
#include "messaging/tests/CountingSoundPlayer.h"
#include "records/AppContext.h"
#include "records/SMSStruct.h"
#include "records/Settings.h"
#include "resources/StringTables.h"
#include "telvrax/Modem.h"
#include "telvrax/ModemSimulator.h"
#include "telvrax/SmsPdu.h"
#include "telvrax/tests/FakeModem.h"
#include "windows/ReportList.h"

#include "foundation/CSVRow.h"
#include "foundation/KestalResource.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QTimer>

namespace {

// Anna's number is the one written to the phonebook file, so the program can put a name to it.
// Stranger stays out of that file: report lines then show the bare number and the journals an
// empty name field.
const QString Anna = QStringLiteral("+41791234567");
const QString Stranger = QStringLiteral("+41790000099");

// The fake network's time stamps (the service centre's, and a report's
// discharge time ten seconds later), as the journals write them.
QString fakeTimestamp(int second = 9)
{
    // The moment is fixed in UTC and then turned into local time, so the expected text follows the
    // time zone of the machine. Two hours east of UTC, 07:08:09 is expected as 09:08:09.
    return QDateTime(QDate(2024, 5, 6), QTime(7, 8, second), Qt::UTC)
        .toLocalTime()
        .toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"));
}

// The window over the fake modem with every journal on a fixed file, all
// alerts on, Anna in the phonebook file and counting sound players.
struct Window : MainWindowFixture
{
    // The base class gets one function that fills in the common settings and then calls the test's
    // own. The member plays is not constructed yet while the base constructor runs, so the sound
    // backend that writes to it is set in the body and not in that function.
    explicit Window(FakeModem *fake, const std::function<void(Settings &)> &prepare = {},
                    const QString &root = QString())
        : MainWindowFixture(
              fake,
              [&](Settings &settings) {
                  settings.Version = QStringLiteral("2.14.0");
                  settings.MainTabSheet = 1;
                  settings.IntlPrefix.clear();
                  settings.AlertMode = SoundAlerts::Always;
                  settings.TxMode = JournalMode::FixedFile;
                  settings.TxFilename = dir.filePath("tx.csv");
                  settings.RxMode = JournalMode::FixedFile;
                  settings.RxFilename = dir.filePath("rx.csv");
                  settings.IcMode = JournalMode::FixedFile;
                  settings.IcFilename = dir.filePath("ic.csv");
                  // incomingCall looks for the daily call journal in this folder.
                  QDir().mkpath(settings.RxPath);
                  settings.PhonebookFilename =
                      writeFile(dir.filePath("book.csv"), Anna.toLatin1() + ";Anna\n");
                  // Four bytes will do as content, since the backend set in the constructor body
                  // logs the plays.
                  for (AlertSounds::Alert alert : {AlertSounds::Sms, AlertSounds::Ring, AlertSounds::Command})
                      writeFile(dir.filePath("bin/" + AlertSounds::fileName(alert)), "RIFF");
                  // Runs after the defaults so that a test's choice wins: incomingCall replaces
                  // IcMode and AlertMode here, and the restart test moves RxFilename.
                  if (prepare)
                      prepare(settings);
              },
              root)
    {
        // The backend is exchanged before the sounds are loaded, so that the load already works
        // with the counting one.
        window->session().GetAlertSounds()->setBackend(countingBackend(plays));
        window->session().GetAlertSounds()->LoadAlertSounds();
    }

    // The fields of every line of a journal, read while it stays open.
    QList<QStringList> journal(const QString &path) const
    {
        // Lines are split with the separator from the settings in use. Field 0 is the time of
        // writing, which no test can predict, so the callers skip it.
        QList<QStringList> rows;
        for (const QString &line : readLines(path))
            rows << CSVRow::Parse(line, context->settings().CsvSeparator);
        return rows;
    }
    // Matches a whole line, not a part of it, and gives the first index or -1 when the report has
    // no such line.
    int lineOf(const QString &text) const { return lines().indexOf(text); }

    PlayLog plays;
};

} // namespace

// Qt Test runs initTestCase first and calls a test once for each row of its _data function. The
// tests build their own window and modem, so rows don't inherit records, reference numbers or
// sounds from one another.
class TestIncomingWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The expected report lines below are written out in English, so the language is fixed
        // here instead of following the system's.
        InstallStringTables(QLocale(QLocale::English));
        SetLibResBase(30000);
    }
    void deliverPduBuilders_decodeAsBuilt_data();
    void deliverPduBuilders_decodeAsBuilt();
    void received_data();
    void received();
    void deliveryReport_data();
    void deliveryReport();
    void desktopNotifications_data();
    void desktopNotifications();
    void incomingCall_data();
    void incomingCall();
    void invalidRecipient_boxOnlyWhenSomeoneIsThere_data();
    void invalidRecipient_boxOnlyWhenSomeoneIsThere();
    void unattendedRun_everyArrivalHandledBeforeExit();
    void simulatorSim_readAgainAndAfterARestart_handledOnce();
};

// The other tests trust the fake's PDU builders for their input. These rows check them against the
// decoder alone, so a broken builder shows up here and not as a puzzling failure of the window.
void TestIncomingWindow::deliverPduBuilders_decodeAsBuilt_data()
{
    QTest::addColumn<QString>("pdu");
    QTest::addColumn<DecodedSms::Alphabet>("alphabet");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("concatTotal");

    const QString cyrillic = QString::fromUtf8("Привет, мир");
    QTest::newRow("UCS2 Cyrillic") << FakeModem::deliverPduUcs2(Anna, cyrillic) << DecodedSms::Alphabet::Ucs2
                                   << cyrillic << QByteArray() << 0;
    // The emoji lies outside the 16-bit range and takes two UTF-16 units, D83D and DE00, so this
    // text is five units long although it shows four characters.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80 ok");
    QTest::newRow("UCS2 emoji as a surrogate pair")
        << FakeModem::deliverPduUcs2(Anna, emoji) << DecodedSms::Alphabet::Ucs2 << emoji << QByteArray() << 0;
    const QString greek = QString::fromUtf8("Καλημέρα");
    // The last three arguments are the reference shared by the parts, the number of parts and the
    // place of this one: 42, 3, 2 is part 2 of 3.
    QTest::newRow("UCS2 part 2 of 3") << FakeModem::deliverPduUcs2(Anna, greek, 42, 3, 2)
                                      << DecodedSms::Alphabet::Ucs2 << greek << QByteArray() << 3;
    // 1A, 0D and 0A are Ctrl-Z, CR and LF, which have a meaning of their own in an AT dialogue. As
    // data they have to come through unchanged, and the text stays empty.
    const QByteArray bytes = QByteArray::fromHex("00FF1A0D0A7F80");
    QTest::newRow("8-bit data with control octets")
        << FakeModem::deliverPduData(Anna, bytes) << DecodedSms::Alphabet::EightBit << QString() << bytes
        << 0;
    QTest::newRow("8-bit data part 1 of 2") << FakeModem::deliverPduData(Anna, bytes, 7, 2, 1)
                                            << DecodedSms::Alphabet::EightBit << QString() << bytes << 2;
}

void TestIncomingWindow::deliverPduBuilders_decodeAsBuilt()
{
    QFETCH(QString, pdu);
    QFETCH(DecodedSms::Alphabet, alphabet);
    QFETCH(QString, text);
    QFETCH(QByteArray, data);
    QFETCH(int, concatTotal);
    const DecodedSms sms = SmsPdu::decode(pdu.toLatin1());
    QCOMPARE(sms.type, DecodedSms::Deliver);
    QCOMPARE(sms.alphabet, alphabet);
    QCOMPARE(sms.text, text);
    QCOMPARE(sms.data, data);
    QCOMPARE(sms.address.Number, Anna);
    QCOMPARE(sms.concatTotal, concatTotal);
    // A row holds the number of parts but not the place, so just the range is checked: with 3
    // parts, 1 to 3 passes. A message in one piece has a total of 0 and skips this.
    if (concatTotal > 0)
        QVERIFY(sms.concatSeq >= 1 && sms.concatSeq <= concatTotal);
}

// How the fake hands a message to the driver.
enum class Form { Routed, Stored, AsCnmiAsks };
// Columns of a test table are stored by Qt meta type, so both enums are declared to that system
// before addColumn and QFETCH use them. The macro has to stand outside any namespace, which is why
// Form is not in the unnamed one above.
Q_DECLARE_METATYPE(Form)
Q_DECLARE_METATYPE(FakeModem::ReportDelivery)

void TestIncomingWindow::received_data()
{
    QTest::addColumn<QStringList>("pdus"); // in the order they arrive
    QTest::addColumn<Form>("form");
    QTest::addColumn<QString>("originator");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");     // the message text of the report line
    QTest::addColumn<int>("encoding");      // of the journal line
    QTest::addColumn<QString>("journaled"); // the text of the journal line

    QTest::newRow("7-bit from a contact, routed +CMT")
        << QStringList{FakeModem::deliverPdu(Anna, "Hello from Anna")} << Form::Routed << Anna << "Anna"
        << "Hello from Anna" << 7 << "Hello from Anna";
    // A line break is written in two ways: the report joins the lines with a space, the journal
    // puts <CR> in its place, so that a message stays on one line in both.
    QTest::newRow("7-bit with a line break, stored +CMTI")
        << QStringList{FakeModem::deliverPdu(Anna, "Two\nlines")} << Form::Stored << Anna << "Anna"
        << "Two lines" << 7 << "Two<CR>lines";
    const QString script = QString::fromUtf8("Καλημέρα! Привет! \xF0\x9F\x98\x80");
    // The encoding column is 7 for UCS2 text just as for the 7-bit alphabet; the binary rows are
    // the ones with 8.
    QTest::newRow("UCS2 Greek, Cyrillic and emoji, as +CNMI asks")
        << QStringList{FakeModem::deliverPduUcs2(Stranger, script)} << Form::AsCnmiAsks << Stranger << ""
        << script << 7 << script;
    // Binary data appears as hex digits, in brackets in the report and bare in the journal. The 00
    // and 0A octets thus can't cut the text short or break the line.
    QTest::newRow("8-bit binary data, routed")
        << QStringList{FakeModem::deliverPduData(Stranger, QByteArray::fromHex("0102FE0A00"))} << Form::Routed
        << Stranger << ""
        << "[0102FE0A00]" << 8 << "0102FE0A00";
    // The parts arrive as 3, 1, 2 and have to be put together by their place, not by arrival:
    // "This text " + "came in " + "three parts ". The blank at the end belongs to the text and is
    // expected in the record and the journal.
    const QStringList parts{FakeModem::deliverPdu(Anna, "three parts ", 9, 3, 3),
                            FakeModem::deliverPdu(Anna, "This text ", 9, 3, 1),
                            FakeModem::deliverPdu(Anna, "came in ", 9, 3, 2)};
    QTest::newRow("three parts out of order, routed")
        << parts << Form::Routed << Anna << "Anna"
        << "This text came in three parts " << 7 << "This text came in three parts ";
    QTest::newRow("three parts out of order, stored")
        << parts << Form::Stored << Anna << "Anna"
        << "This text came in three parts " << 7 << "This text came in three parts ";
    // Some phones cut a long UCS2 text between the two halves of an emoji.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    // left(1) is the first half of the surrogate pair and mid(1) the second, and the part with the
    // second half arrives first. Neither half is a valid character by itself, so the parts have to
    // be joined as UTF-16 before any conversion to UTF-8, or the emoji would be lost.
    QTest::newRow("UCS2 emoji cut between two parts, stored")
        << QStringList{FakeModem::deliverPduUcs2(Stranger, emoji.mid(1) + "!", 31, 2, 2),
                       FakeModem::deliverPduUcs2(Stranger, "ok " + emoji.left(1), 31, 2, 1)}
        << Form::Stored << Stranger << ""
        << "ok " + emoji + "!" << 7 << "ok " + emoji + "!";
    // CAFE is part 2 and arrives before 0001, part 1, so the joined data reads 0001CAFE.
    QTest::newRow("8-bit binary data in two parts, routed")
        << QStringList{FakeModem::deliverPduData(Stranger, QByteArray::fromHex("CAFE"), 5, 2, 2),
                       FakeModem::deliverPduData(Stranger, QByteArray::fromHex("0001"), 5, 2, 1)}
        << Form::Routed << Stranger << ""
        << "[0001CAFE]" << 8 << "0001CAFE";
}

// Follows one message, in one or more parts, from the modem to its record, report line, sound and
// journal line, then sends a second one to see that the parts counted as a single message.
void TestIncomingWindow::received()
{
    QFETCH(QStringList, pdus);
    QFETCH(Form, form);
    QFETCH(QString, originator);
    QFETCH(QString, name);
    QFETCH(QString, shown);
    QFETCH(int, encoding);
    QFETCH(QString, journaled);

    FakeModem fake;
    QVERIFY2(fake.start(), qPrintable(fake.errorString()));
    Window w(&fake);
    QCOMPARE(w.window->session().GetModem()->State(), ModemState::Ready);
    // Drops the commands of the modem's start, so that the AT+CMGR counts further down belong to
    // this row's messages.
    fake.clearCommands();
    for (const QString &pdu : pdus) {
        // A routed message comes with its whole PDU in the +CMT notice. A stored one is merely
        // announced by +CMTI, and the driver has to fetch it with AT+CMGR. The third form leaves
        // the choice to the +CNMI setting the driver made.
        if (form == Form::Routed)
            fake.deliverRouted(pdu);
        else if (form == Form::Stored)
            fake.deliverStored(pdu);
        else
            fake.deliver(pdu);
    }

    // The first message of the run: reference 10000, the whole text in one record.
    QTRY_VERIFY(w.context->smsCache().Item(10000));
    const SMSStructPtr record = w.context->smsCache().Item(10000);
    QCOMPARE(record->MsgType(), qint32(SMSStruct::ReceivedMessage));
    QCOMPARE(record->Originator(), originator);
    QCOMPARE(record->Name(), name);
    QCOMPARE(record->UserDataString(" "), shown);

    const QString who = name.isEmpty() ? originator : name + ", " + originator;
    const QString line = "SMS received from <" + who + ">:   (\"" + shown + "\")";
    const int at = w.lineOf(line);
    QVERIFY2(at >= 0, qPrintable(w.lines().join('\n')));
    // The report line carries the reference of its record, which ties the line in the list to the
    // cache entry.
    QCOMPARE(w.window->report()->lineReference(at), 10000);
    QCOMPARE(w.lines().filter("SMS received from").size(), 1); // one line, also for three parts
    QCOMPARE(w.plays.played, QStringList{"sms.wav"});

    const QList<QStringList> journal = w.journal(w.dir.filePath("rx.csv"));
    QCOMPARE(journal.size(), 1);
    // After the time of writing come the service centre's time, the type MT, number, name,
    // encoding and text. That puts the text at index 6, where the unattended test reads it too.
    QCOMPARE(journal.first().mid(1),
             (QStringList{fakeTimestamp(), "MT", originator, name, QString::number(encoding), journaled}));
    // One read for each stored part, so three parts make three AT+CMGR, while routed ones need
    // none. The +CNMI row is left out of both checks, since its way depends on what the driver
    // asked for.
    if (form == Form::Stored)
        QCOMPARE(fake.commandCount("AT\\+CMGR=.*"), pdus.size());
    if (form == Form::Routed)
        QCOMPARE(fake.commandCount("AT\\+CMGR=.*"), 0);

    // The next message takes the next reference: the parts used up only one.
    fake.deliverRouted(FakeModem::deliverPdu(Anna, "Next"));
    QTRY_VERIFY(w.context->smsCache().Item(10001));
    QCOMPARE(w.context->smsCache().Item(10001)->Body(), QStringLiteral("Next"));
    // Waits again, because the record in the cache doesn't prove that the journal line is already
    // on disk.
    QTRY_COMPARE(w.journal(w.dir.filePath("rx.csv")).size(), 2);
    QCOMPARE(w.plays.played.size(), 2);
}

void TestIncomingWindow::deliveryReport_data()
{
    // The message "Ping" to Anna goes out as reference 77, asking for a report.
    QTest::addColumn<FakeModem::ReportDelivery>("form"); // of the report the send asked for
    QTest::addColumn<int>("tpStatus");                   // of that report
    QTest::addColumn<int>("laterRef");                   // a later report for this reference
    QTest::addColumn<QString>("laterTo");                // and this number ("" none)
    QTest::addColumn<int>("laterStatus");
    QTest::addColumn<QStringList>("lines");     // the delivery lines, in order
    QTest::addColumn<int>("status");            // of the sent record in the end
    QTest::addColumn<QStringList>("journaled"); // the reports' journal fields after the two times

    // A report that finds its message takes number, name, encoding and text from the sent record,
    // hence the tail "|77|+41791234567|Anna|7|Ping". The digit after SR depends on the status: 0
    // with OK, 1 with WAIT, 4 with REJECTED.
    const QString toAnna = "SMS delivery (77) to <Anna, +41791234567>: ";
    const QString anna = "|77|" + Anna + "|Anna|7|Ping";
    QTest::newRow("matched: delivered, routed +CDS")
        << FakeModem::ReportDelivery::Routed << 0x00 << 0 << "" << 0
        << QStringList{toAnna + "OK   (\"Ping\")"} << int(SMSStruct::Ok) << QStringList{"SR|0" + anna};
    QTest::newRow("matched: rejected for good, stored +CDSI")
        << FakeModem::ReportDelivery::Stored << 0x41 << 0 << "" << 0
        << QStringList{toAnna + "REJECTED   (\"Ping\")"} << int(SMSStruct::Rejected)
        << QStringList{"SR|4" + anna};
    // The first report doesn't close the matter: the record still accepts the second one, whose
    // status stays in the end, and both get a report line and a journal line.
    QTest::newRow("matched twice: still trying, then delivered")
        << FakeModem::ReportDelivery::FollowCnmi << 0x20 << 77 << Anna << 0x00
        << QStringList{toAnna + "WAIT   (\"Ping\")", toAnna + "OK   (\"Ping\")"} << int(SMSStruct::Ok)
        << QStringList{"SR|1" + anna, "SR|0" + anna};
    // The reference alone is not enough for a match. 77 is the message to Anna, but the report
    // names another number, so the sent record keeps the status Unknown and the journal line ends
    // after the number.
    QTest::newRow("not matched: the same reference to another number")
        << FakeModem::ReportDelivery::None << 0 << 77 << Stranger << 0x00
        << QStringList{"SMS delivery (77) to <+41790000099>: OK   (\"\")"} << int(SMSStruct::Unknown)
        << QStringList{"SR|0|77|" + Stranger};
    // The number is still looked up in the phonebook for the report line, which shows Anna, but
    // the journal line carries no name or text because there is no sent record to take them from.
    QTest::newRow("not matched: a reference nobody sent")
        << FakeModem::ReportDelivery::None << 0 << 200 << Anna << 0x00
        << QStringList{"SMS delivery (200) to <Anna, +41791234567>: OK   (\"\")"} << int(SMSStruct::Unknown)
        << QStringList{"SR|0|200|" + Anna};
}

void TestIncomingWindow::deliveryReport()
{
    QFETCH(FakeModem::ReportDelivery, form);
    QFETCH(int, tpStatus);
    QFETCH(int, laterRef);
    QFETCH(QString, laterTo);
    QFETCH(int, laterStatus);
    QFETCH(QStringList, lines);
    QFETCH(int, status);
    QFETCH(QStringList, journaled);

    FakeModem fake;
    QVERIFY2(fake.start(), qPrintable(fake.errorString()));
    // The modem's reference for the next message becomes the key of the sent record in the cache,
    // so the test can ask for item 77.
    fake.setNextReference(77);
    fake.setReportDelivery(form, 20);
    fake.setReportStatus(tpStatus);
    Window w(&fake, [](Settings &settings) { settings.AskStatusReport = true; });
    QCOMPARE(w.window->session().GetModem()->State(), ModemState::Ready);

    w.singleSendPage()->cmbDest->setEditText("Anna, " + Anna);
    w.singleSendPage()->txtBody->setPlainText("Ping");
    w.singleSendPage()->cmdSend->click();
    // Read without waiting: the send is complete, record included, when click() returns.
    const SMSStructPtr sent = w.context->smsCache().Item(77);
    QVERIFY2(sent, qPrintable(w.lines().join('\n')));
    QVERIFY(sent->StatusReportRequest());
    // The report the send asked for has to be in before the later one goes out, or WAIT and OK
    // could arrive in either order.
    if (form != FakeModem::ReportDelivery::None)
        QTRY_COMPARE(w.lines().filter("SMS delivery").size(), 1);
    if (!laterTo.isEmpty())
        fake.deliverReport(laterRef, laterTo, laterStatus);

    QTRY_COMPARE(w.lines().filter("SMS delivery"), lines);
    static const QRegularExpression reference(QStringLiteral("^SMS delivery \\((\\d+)\\)"));
    // The reference expected for a line is taken from the line itself, for instance 200 out of
    // "SMS delivery (200) to", so the unmatched reports are covered as well.
    for (const QString &line : lines)
        QCOMPARE(w.window->report()->lineReference(w.lineOf(line)),
                 reference.match(line).captured(1).toInt());
    if (form == FakeModem::ReportDelivery::Stored)
        QCOMPARE(fake.commandCount("AT\\+CMGR=.*"), 1); // read after +CDSI
    QCOMPARE(w.plays.played, QStringList(lines.size(), "sms.wav"));
    QCOMPARE(w.context->smsCache().Count(), 1); // an unmatched report is not cached
    QCOMPARE(sent->Status(), qint32(status));

    QStringList journal;
    for (const QStringList &fields : w.journal(w.dir.filePath("tx.csv"))) {
        // Without its two times a line becomes text such as "SR|0|77|+41791234567|Anna|7|Ping". A
        // report's second time is checked separately: 07:08:19 UTC, ten seconds after the fake's
        // usual 07:08:09.
        journal << fields.mid(2).join('|');
        if (fields.value(2) == QLatin1String("SR"))
            QCOMPARE(fields.value(1), fakeTimestamp(19)); // the time of delivery
    }
    QCOMPARE(journal.value(0).left(3), QStringLiteral("MO|")); // the sent message first
    QCOMPARE(journal.mid(1), journaled);
}

void TestIncomingWindow::incomingCall_data()
{
    QTest::addColumn<JournalMode>("icMode");
    QTest::addColumn<SoundAlerts>("alertMode");
    QTest::addColumn<bool>("reported");
    QTest::addColumn<QString>("journalFile"); // "" none, "fixed", "daily"
    // Counts calls, not rings: Anna's three rings and the stranger's one make 2. Ignored calls are
    // silent even with alerts set to Always.
    QTest::addColumn<int>("ringAlerts");

    QTest::newRow("calls ignored (IcMode 0)")
        << JournalMode::Ignore << SoundAlerts::Always << false << "" << 0;
    QTest::newRow("calls shown only (IcMode 1)")
        << JournalMode::Display << SoundAlerts::Always << true << "" << 2;
    QTest::newRow("calls in the daily file (IcMode 2)")
        << JournalMode::PeriodicFile << SoundAlerts::Always << true << "daily" << 2;
    QTest::newRow("calls in the fixed file (IcMode 3)")
        << JournalMode::FixedFile << SoundAlerts::Always << true << "fixed" << 2;
    QTest::newRow("fixed file, alert only for messages")
        << JournalMode::FixedFile << SoundAlerts::ReceivedMessages << true << "fixed" << 0;
}

void TestIncomingWindow::incomingCall()
{
    QFETCH(JournalMode, icMode);
    QFETCH(SoundAlerts, alertMode);
    QFETCH(bool, reported);
    QFETCH(QString, journalFile);
    QFETCH(int, ringAlerts);

    FakeModem fake;
    QVERIFY2(fake.start(), qPrintable(fake.errorString()));
    Window w(&fake, [&](Settings &settings) {
        settings.IcMode = icMode;
        settings.AlertMode = alertMode;
    });
    QCOMPARE(w.window->session().GetModem()->State(), ModemState::Ready);

    // Two calls: Anna rings three times, then a stranger once; a message after
    // them shows when everything before it was handled.
    fake.ring(Anna, 3, 30, true);
    fake.ring(Stranger, 1, 30, true, 150);
    fake.deliverRouted(FakeModem::deliverPdu(Stranger, "after the calls"), 250);
    QTRY_VERIFY(w.context->smsCache().Item(10000));

    const QStringList calls = w.lines().filter("Incoming call from");
    if (reported)
        QCOMPARE(calls, (QStringList{"Incoming call from <Anna, +41791234567>",
                                     "Incoming call from <+41790000099>"}));
    else
        QVERIFY2(calls.isEmpty(), qPrintable(calls.join('\n')));
    // The closing message may play a sound of its own, so ring.wav is counted instead of comparing
    // the whole log.
    QCOMPARE(w.plays.played.count("ring.wav"), ringAlerts);

    const QString daily = w.context->settings().RxPath + "/ic_" +
                          QDate::currentDate().toString(QStringLiteral("yyyy.MM.dd")) + ".csv";
    const QString fixed = w.dir.filePath("ic.csv");
    // Both files are checked in each row, for being there and for being absent: the fixed mode
    // must not leave a daily file behind, and the two modes without a journal must create neither.
    QCOMPARE(QFileInfo::exists(daily), journalFile == "daily");
    QCOMPARE(QFileInfo::exists(fixed), journalFile == "fixed");
    if (!journalFile.isEmpty()) {
        QList<QStringList> journal = w.journal(journalFile == "daily" ? daily : fixed);
        for (QStringList &fields : journal)
            fields.removeFirst(); // the time of writing
        QCOMPARE(journal, (QList<QStringList>{{"IC", Anna, "Anna"}, {"IC", Stranger, ""}}));
    }
}

void TestIncomingWindow::desktopNotifications_data()
{
    QTest::addColumn<bool>("windowActive");
    QTest::addColumn<bool>("switchedOff"); // by the user on the settings page
    QTest::addColumn<bool>("notified");

    QTest::newRow("window in the background: message and call notified") << false << false << true;
    QTest::newRow("window active: none") << true << false << false;
    QTest::newRow("switched off: none") << false << true << false;
}

void TestIncomingWindow::desktopNotifications()
{
    QFETCH(bool, windowActive);
    QFETCH(bool, switchedOff);
    QFETCH(bool, notified);

    FakeModem fake;
    QVERIFY2(fake.start(), qPrintable(fake.errorString()));
    Window w(&fake);
    QCOMPARE(w.window->session().GetModem()->State(), ModemState::Ready);
    // The box is found by its object name, and a click on it has to reach the settings at once,
    // without a save or a restart.
    auto *box = w.modemSettingsPage()->findChild<QCheckBox *>(QStringLiteral("chkNotifications"));
    QVERIFY(box);
    QVERIFY(box->isChecked()); // on by default
    if (switchedOff) {
        box->click();
        QVERIFY(!w.context->settings().DesktopNotifications);
    }
    // The active window is set by hand, so the row doesn't depend on which window the desktop
    // happens to favour.
    QApplication::setActiveWindow(windowActive ? w.window.get() : nullptr);
    QCOMPARE(w.window->isActiveWindow(), windowActive);

    // Two lines on purpose: the notice shows the first one, "Dinner at eight?", and leaves out the
    // second.
    fake.deliverRouted(FakeModem::deliverPdu(Anna, "Dinner at eight?\nBring wine"));
    QTRY_VERIFY(w.context->smsCache().Item(10000));
    fake.ring(Stranger, 1, 30, true);
    fake.deliverRouted(FakeModem::deliverPdu(Stranger, "after the call"), 150);
    QTRY_VERIFY(w.context->smsCache().Item(10001));

    using Notices = QList<QPair<QString, QString>>;
    if (notified)
        QCOMPARE(w.notifier.notices, (Notices{{"SMS from Anna", "Dinner at eight?"},
                                              {"Incoming call from +41790000099", ""},
                                              {"SMS from +41790000099", "after the call"}}));
    else
        QCOMPARE(w.notifier.notices, Notices());
}

void TestIncomingWindow::invalidRecipient_boxOnlyWhenSomeoneIsThere_data()
{
    QTest::addColumn<bool>("unattended");
    QTest::newRow("interactive: a message box") << false;
    QTest::newRow("unattended: the prompt in the report") << true;
}

// A command line file in the context is what makes the run unattended. Nobody could close a
// message box then, so the prompt has to go to the report and validation still has to fail.
void TestIncomingWindow::invalidRecipient_boxOnlyWhenSomeoneIsThere()
{
    QFETCH(bool, unattended);
    MainWindowFixture w(nullptr, [](Settings &settings) { settings.Version = QStringLiteral("2.14.0"); });
    if (unattended)
        w.context->SetCommandLineFile(w.dir.filePath("list.csv"));
    // Forgets the dialogs of the start, so that the box counted below comes from the validation.
    w.dialogs.clearCalls();
    SingleSendPage *page = w.singleSendPage();
    page->cmbDest->setEditText(QStringLiteral("Anna, 12x4"));
    QVERIFY(!page->cmbDest_Validate());
    const QString prompt = GetLibResString(103);
    if (unattended) {
        QVERIFY(w.dialogs.messageBoxes().isEmpty());
        QCOMPARE(w.lines().last(), ">>> " + prompt);
    } else {
        QCOMPARE(w.boxPrompts(), QStringList{prompt});
        QVERIFY(!w.reportHas(prompt));
    }
    w.context->SetCommandLineFile(QString());
}

void TestIncomingWindow::unattendedRun_everyArrivalHandledBeforeExit()
{
    // Replies that come during the countdown of an unattended run, each at a
    // moment the countdown lets events run, and one more as it ends: every
    // one is journalled and reported before the program exits.
    Window w(nullptr);
    QCOMPARE(w.window->session().GetModem()->State(), ModemState::Ready);
    ModemSimulator *simulator = w.simulator();
    QStringList sent;
    // The text is numbered by the arrivals so far, R:0, R:1 and so on, which lets the journal be
    // compared for losses, duplicates and order.
    const auto arrive = [&] {
        IncomingSms message;
        message.Originator.Number = Anna;
        message.Body = QStringLiteral("R:%1").arg(sent.size());
        message.Timestamp = QDateTime::currentDateTime();
        sent << message.Body;
        simulator->simulateIncoming(message);
    };
    // The countdown lines start a timer of 0 ms, so the message comes in when the countdown next
    // lets events run, outside this handler. The last line calls arrive directly, as a timer might
    // not fire any more before the window closes.
    connect(w.window->report(), &ReportList::currentLineChanged, this, [&](int index) {
        const QString line = w.window->report()->lineText(index);
        if (line.contains(QLatin1String("Application shutdown in")))
            QTimer::singleShot(0, simulator, arrive); // in the events the countdown lets run
        else if (line.endsWith(QLatin1String("Application shutdown...")))
            arrive(); // right before the window closes
    });
    w.context->SetCommandLineFile(writeFile(w.dir.filePath("list.csv"), "+41790000001;Bruno;hi\n"));
    auto *batch = w.window->session().GetCommandLineBatch();
    QVERIFY(batch);
    // Steps of 5 ms keep the wait short. Both countdown settings have to be in place before the
    // batch runs, because the call returns when the countdown is over.
    batch->setCountdownStepMs(5);
    batch->setCountsDown(true); // as on a screen
    batch->RunCommandLineBatch();
    // The handler refers to local variables that are destroyed before the window is, so it must be
    // gone before a late report line could call it.
    disconnect(w.window->report(), nullptr, this, nullptr);

    QVERIFY(w.window->IsUnloading());
    // Ten from the countdown and one from the last line.
    QCOMPARE(sent.size(), 11);
    QStringList journalled;
    for (const QStringList &fields : w.journal(w.dir.filePath("rx.csv")))
        journalled << fields.value(6);
    // The simulator answers the list's message "hi" with "R:hi". Taking it out leaves the numbered
    // arrivals, whose order has to be the order of sending.
    QVERIFY(journalled.removeOne("R:hi")); // the list's own reply
    QCOMPARE(journalled, sent);
    for (const QString &body : sent)
        QVERIFY2(w.lines().contains(GetResString(7111, "Anna, " + Anna, body)), qPrintable(body));
}

void TestIncomingWindow::simulatorSim_readAgainAndAfterARestart_handledOnce()
{
    // The simulator keeps messages on its SIM like a modem: read again, and
    // read by the program started again (its SIM holds the same messages),
    // they are listed as handled already.
    QTemporaryDir root;
    // Both windows write to this one journal, so its length at the end tells whether any message
    // was recorded twice.
    const QString journal = root.filePath("rx.csv");
    const auto prepare = [&](Settings &settings) { settings.RxFilename = journal; };
    // Clicks the read button and returns the report from the last heading (string 7130) on, so the
    // lines of an earlier read don't count again.
    const auto readSms = [](Window &w) {
        w.modemSettingsPage()->cmdReadMessages->click();
        const QStringList lines = w.lines();
        return lines.mid(lines.lastIndexOf(GetResString(7130)));
    };
    QStringList first;
    {
        // The inner block destroys the first window before the second opens on the same root
        // folder, as when the program is ended and started again.
        Window w(nullptr, prepare, root.path());
        QCOMPARE(w.window->session().GetModem()->State(), ModemState::Ready);
        first = readSms(w);
        QCOMPARE(first.size(), 5);
        QCOMPARE(first.filter("SMS received from").size(), 3);
        QStringList again = readSms(w);
        QCOMPARE(again.filter("handled already").size(), 3);
        QCOMPARE(again.size(), 5);
    }
    Window w(nullptr, prepare, root.path());
    QCOMPARE(w.window->session().GetModem()->State(), ModemState::Ready);
    const QStringList afterRestart = readSms(w);
    QCOMPARE(afterRestart.filter("handled already").size(), 3);
    // Three reads of three messages would make nine lines if each read were journalled; three show
    // that the messages were recorded once. They also stay on the SIM, which the next check
    // confirms.
    QCOMPARE(readLines(journal).size(), 3);
    QCOMPARE(w.simulator()->SimMessageCount(), 3);
}

// The windows need a QApplication, which this macro creates. The moc file is included because the
// class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(TestIncomingWindow)
#include "tst_incomingwindow.moc"
