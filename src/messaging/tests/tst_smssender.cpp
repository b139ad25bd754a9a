/*
 * Sends messages through the send core over a simulated modem and checks every place where the
 * result must appear: the return value, the record, the report, the cache, the journal and the
 * message boxes. A test builds a Sender, makes a record, calls SendSms() and then looks at these
 * places. The destination picks the outcome, since the simulator refuses some numbers and does not
 * answer others. The last two tests need no modem and check how text is cut and counted in message
 * units.
 */
#include "messaging/BodyCounter.h"
#include "messaging/SmsSender.h"

#include "records/AppContext.h"
#include "resources/StringTables.h"
#include "telvrax/Modem.h"
#include "telvrax/SimulatorConfig.h"
#include "windows/ReportList.h"

#include "foundation/Counter.h"
#include "foundation/ErrClone.h"
#include "foundation/KestalError.h"
#include "foundation/KestalResource.h"
#include "testsupport/ScriptedDialogs.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// This is 0x80040000 + 14042. The value does not fit a positive qint32, so the cast turns it into
// the negative number that SendSms() returns.
constexpr qint32 Rejected = qint32(0x800436DA); // 14042: the network refused the message

// The send core over a connected simulator, an open sent-messages journal
// and a report, all in a temporary folder.
struct Sender
{
    // The order of the members matters, as they are destroyed from last to first. The sender goes
    // before the objects it was built on, the context before the dialogs it points to, and the
    // folder last.
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    std::unique_ptr<AppContext> context;
    std::unique_ptr<Modem> modem;
    std::unique_ptr<ReportList> report;
    ErrClone lastError;
    Counter failedRefs;
    std::unique_ptr<SmsSender> sender;

    Sender()
    {
        context = std::make_unique<AppContext>(
            AppContext::Folders{dir.filePath("bin"), dir.filePath("config"), dir.filePath("user")});
        context->setDialogs(&dialogs);
        Settings &settings = context->settings();
        settings.Load();
        // Without a prefix, numbers go out as typed. The prefix and the message class start out
        // neutral, so a test that needs either one sets it itself.
        settings.IntlPrefix.clear();
        settings.MessageClass = -1;
        // The journal settings must be in place before OpenFile(), which takes the file name from
        // them. A fixed name lets journal() find the file again.
        settings.TxMode = JournalMode::FixedFile;
        settings.TxFilename = dir.filePath("tx.csv");
        context->TxFile().OpenFile();
        modem = std::make_unique<Modem>();
        modem->setSimulatorConfig(SimulatorConfig::withDelays(0));
        modem->Open(-1, 1, QString(), 0, 5);
        report =
            std::make_unique<ReportList>(context->log(), dialogs, context->smsCache(), [] { return false; });
        // Failed messages get references from 1000 upwards. A reference from the network lies
        // between 0 and 255, so the two kinds can't collide in the cache.
        failedRefs.Init(1000, 9999, 1, Counter::StartAtMinimum, false);
        sender = std::make_unique<SmsSender>(*context, *modem, *report, lastError, failedRefs);
    }
    // An outgoing message that has not been sent yet. Without a name, the report lines show just
    // the number between the angle brackets.
    SMSStructPtr record(const QString &destination, const QString &body, const QString &name = QString())
    {
        auto sms = SMSStructPtr::create();
        sms->SetDestination(destination);
        sms->SetBody(body);
        sms->SetName(name);
        return sms;
    }
    // The report lines without their time, which differs from run to run and would make a literal
    // comparison impossible.
    QStringList lines() const
    {
        QStringList result;
        for (int i = 0; i < report->lineCount(); ++i)
            result << report->lineText(i).mid(10); // without "hh:mm:ss  "
        return result;
    }
    // Closes the journal before reading it, so call this after the last send of a test. Dropping
    // empty parts removes the piece behind the final line break, so the size of the list is the
    // number of entries. A file that can't be opened gives an empty list.
    QStringList journal()
    {
        context->TxFile().CloseFile();
        QFile file(dir.filePath("tx.csv"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }
};

} // namespace

class TestSmsSender : public QObject
{
    Q_OBJECT

private slots:
    // The expected lines contain English words such as "sent to" and "MODEM ERROR", so the
    // language must not depend on the machine.
    void initTestCase() { InstallStringTables(QLocale(QLocale::English)); }
    void send_toContact_replacesProvisionalLineCachesAndJournals();
    void send_intlPrefix_data();
    void send_intlPrefix();
    void send_rejectedWithoutPrefix_localReferenceAnd7118();
    void send_rejectedWithPrefix_keepsComponentText();
    void send_modemFailure_reportsModemError();
    void send_journalThatCannotBeWritten_resultLineFirst_data();
    void send_journalThatCannotBeWritten_resultLineFirst();
    void send_flash_data();
    void send_flash();
    void truncateToSmsLength_data();
    void truncateToSmsLength();
    void bodyCounter_data();
    void bodyCounter();
};

void TestSmsSender::send_toContact_replacesProvisionalLineCachesAndJournals()
{
    Sender s;
    s.context->phonebook().AddOrUpdatePhonebookEntry(2, "Anna", "+41791234567");
    const SMSStructPtr sms = s.record("+41791234567", "Hello\nthere", "Anna");
    QCOMPARE(s.sender->SendSms(sms, true, true), 0);

    // The reference from the network is a single byte. A value of 1000 or more would mean that a
    // local reference for failures had been used.
    QVERIFY(sms->MsgRef() >= 0 && sms->MsgRef() <= 255);
    // Comparing the whole list also proves that no provisional line is left beside the result. The
    // line break in the body appears as a blank.
    QCOMPARE(s.lines(),
             QStringList{QStringLiteral("SMS(%1) sent to <Anna, +41791234567>: OK   (\"Hello there\")")
                             .arg(sms->MsgRef())});
    QCOMPARE(s.report->lineReference(0), sms->MsgRef());
    QCOMPARE(s.context->smsCache().Item(sms->MsgRef()), sms);
    QCOMPARE(sms->ModemResult(), 0);
    // Both box flags are true, yet success opens no box. The flags only permit boxes for failures.
    QVERIFY(s.dialogs.messageBoxes().isEmpty());
    const QStringList journal = s.journal();
    QCOMPARE(journal.size(), 1);
    QVERIFY2(journal.first().contains("MO") && journal.first().contains("+41791234567"),
             qPrintable(journal.first()));
}

void TestSmsSender::send_intlPrefix_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("sent");
    QTest::newRow("national number gets the prefix") << "+39"
                                                     << "3331234567"
                                                     << "+393331234567";
    QTest::newRow("international number unchanged") << "+39"
                                                    << "+41791234567"
                                                    << "+41791234567";
    // A lone plus sign counts as no prefix. If it were simply put in front, 3331234567 would
    // become +3331234567, a different number.
    QTest::newRow("prefix '+' alone changes nothing") << "+"
                                                      << "3331234567"
                                                      << "3331234567";
    QTest::newRow("empty prefix changes nothing") << ""
                                                  << "3331234567"
                                                  << "3331234567";
}

void TestSmsSender::send_intlPrefix()
{
    QFETCH(QString, prefix);
    QFETCH(QString, typed);
    QFETCH(QString, sent);
    Sender s;
    // Set after the sender was built and still effective, so the prefix is read when a message is
    // sent.
    s.context->settings().IntlPrefix = prefix;
    const SMSStructPtr sms = s.record(typed, "Hi");
    QCOMPARE(s.sender->SendSms(sms, true, true), 0);
    // The prefix is written into the record itself, so the report line shows the number that was
    // really dialled and not the one typed.
    QCOMPARE(sms->Destination(), sent);
    QVERIFY2(s.lines().last().contains("<" + sent + ">"), qPrintable(s.lines().last()));
}

// The number has no plus sign and no prefix is set, so text 7118 takes the place of the
// component's description. The error number stays 14042 in the return value and in the record.
void TestSmsSender::send_rejectedWithoutPrefix_localReferenceAnd7118()
{
    Sender s;
    const SMSStructPtr first = s.record("0001234567", "Hi");
    QCOMPARE(s.sender->SendSms(first, true, true), Rejected);
    const QString hint = GetResString(7118);
    QCOMPARE(first->MsgRef(), qint16(1000));
    QCOMPARE(first->ModemResult(), Rejected);
    QCOMPARE(s.lastError.Description(), hint);
    // The text from lastError appears in the report line and in the box as well, so all three
    // places have to agree.
    QCOMPARE(s.lines(), QStringList{"Sending SMS to <0001234567>: ERROR=14042: " + hint + "   (\"Hi\")"});
    const QList<ScriptedDialogs::Call> boxes = s.dialogs.messageBoxes();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().prompt, hint);
    QCOMPARE(boxes.first().title, GetResString(7116));
    // A refused message is cached too, under its local reference.
    QCOMPARE(s.context->smsCache().Item(1000), first);

    // The next failure takes the next local reference; without the box this time.
    const SMSStructPtr second = s.record("0009999999", "Again");
    QCOMPARE(s.sender->SendSms(second, false, false), Rejected);
    QCOMPARE(second->MsgRef(), qint16(1001));
    QCOMPARE(s.dialogs.messageBoxes().size(), 1);

    const QStringList journal = s.journal();
    QCOMPARE(journal.size(), 2);
    QVERIFY2(journal.first().contains("14042"), qPrintable(journal.first()));
    // The local reference must not reach the journal. The destination 0001234567 does not contain
    // the digits 1000, so it can't upset this check.
    QVERIFY2(!journal.first().contains("1000"), qPrintable(journal.first()));
}

// The counterpart of the test above: this number already starts with a plus sign, so the hint
// would not fit and the component's own text is kept.
void TestSmsSender::send_rejectedWithPrefix_keepsComponentText()
{
    Sender s;
    const SMSStructPtr sms = s.record("+0001234567", "Hi");
    QCOMPARE(s.sender->SendSms(sms, true, true), Rejected);
    QVERIFY(!s.lastError.Description().isEmpty());
    QVERIFY(s.lastError.Description() != GetResString(7118));
}

// The simulator does not answer this number. That is a failure of the modem and not of the
// message, so it gives two report lines, the second with the modem status.
void TestSmsSender::send_modemFailure_reportsModemError()
{
    Sender s;
    const SMSStructPtr sms = s.record("+9991234567", "Hi");
    const qint32 number = s.sender->SendSms(sms, true, true);
    // The same construction as Rejected, with 12002 as the offset.
    QCOMPARE(number, qint32(0x80040000 + 12002));
    QCOMPARE(sms->MsgRef(), qint16(1000));
    const QStringList lines = s.lines();
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.at(0), QStringLiteral("Sending SMS to <+9991234567>: MODEM ERROR   (\"Hi\")"));
    QVERIFY2(lines.at(1).startsWith("Modem status: ERROR=12002: ") && lines.at(1).endsWith("   (\"Hi\")"),
             qPrintable(lines.at(1)));
    // The message line carries the local reference, while the status line belongs to no message
    // and has -1.
    QCOMPARE(s.report->lineReference(0), qint32(1000));
    QCOMPARE(s.report->lineReference(1), qint32(-1));
    // Two lines but only one box, and its title differs from that of a message refused by the
    // network.
    QCOMPARE(s.dialogs.messageBoxes().size(), 1);
    QCOMPARE(s.dialogs.messageBoxes().first().title, GetResString(7117));
}

void TestSmsSender::send_journalThatCannotBeWritten_resultLineFirst_data()
{
    // The reference and the error text are known only after the send, so the expected lines hold
    // <ref> and <error> in their place.
    QTest::addColumn<QString>("destination");
    QTest::addColumn<qint32>("result");
    QTest::addColumn<QString>("line");
    QTest::newRow("message sent") << "+41791234567" << 0
                                  << "SMS(<ref>) sent to <+41791234567>: OK   (\"Hi\")";
    QTest::newRow("message refused") << "+0001234567" << Rejected
                                     << "Sending SMS to <+0001234567>: ERROR=14042: <error>   (\"Hi\")";
}

void TestSmsSender::send_journalThatCannotBeWritten_resultLineFirst()
{
    QFETCH(QString, destination);
    QFETCH(qint32, result);
    QFETCH(QString, line);
    // On Linux, /dev/full can be opened but every write to it fails for lack of space. On systems
    // without it the test is skipped.
    if (!QFile::exists("/dev/full"))
        QSKIP("needs /dev/full to make every write fail");
    Sender s;
    // The file opened by the constructor has to be closed first. The new name takes effect only
    // when OpenFile() runs again.
    s.context->TxFile().CloseFile();
    s.context->settings().TxFilename = "/dev/full";
    // The device can't be positioned like a normal file, which makes Qt print a warning. It has to
    // be announced before OpenFile(), and the test fails if it never comes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("seek"));
    s.context->TxFile().OpenFile();
    const SMSStructPtr sms = s.record(destination, "Hi");

    // Starts at 0 so that a send without an exception fails the comparison with 61 below.
    qint32 number = 0;
    QString description;
    try {
        s.sender->SendSms(sms, false, false);
    } catch (const KestalError &error) {
        number = error.number();
        description = error.description();
    }
    QCOMPARE(number, 61);
    QCOMPARE(description, QString("Error writing file </dev/full>: Disk full"));
    // The send itself is on record everywhere but in the journal.
    QCOMPARE(sms->ModemResult(), result);
    // The placeholders are filled from the record and from lastError, which are both set although
    // SendSms() ended with an exception.
    line.replace("<ref>", QString::number(sms->MsgRef())).replace("<error>", s.lastError.Description());
    QCOMPARE(s.lines(), QStringList{line});
    QCOMPARE(s.context->smsCache().Item(sms->MsgRef()), sms);
}

void TestSmsSender::send_flash_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("sent");
    QTest::newRow("200 characters cut to 160") << QString(200, 'a') << QString(160, 'a');
    // A euro sign takes two units in the GSM alphabet, so 160 units hold 80 of them.
    QTest::newRow("euro signs count two units") << QString(100, QChar(0x20AC)) << QString(80, QChar(0x20AC));
    // One character outside the GSM alphabet switches the whole text to UCS2, where a message
    // holds 70 units.
    const QString greek = QString(100, QChar(0x03B1)); // lower-case alpha: not in the GSM alphabet
    QTest::newRow("UCS2 text cut to 70") << greek << greek.left(70);
    // Each emoji takes two UTF-16 units. Behind 34 letters, 36 units remain of the 70, which is
    // room for 18 of the 20 emoji.
    const QString emoji = QString(34, 'x') + QString::fromUtf8("\xF0\x9F\x98\x80").repeated(20);
    QTest::newRow("emoji not split in half") << emoji << emoji.left(70);
    QTest::newRow("short text unchanged") << "Hi"
                                          << "Hi";
}

void TestSmsSender::send_flash()
{
    QFETCH(QString, body);
    QFETCH(QString, sent);
    Sender s;
    // Class 0 makes this a flash message, which is cut to the length of one message. The cut is no
    // error, so SendSms() still returns 0.
    s.context->settings().MessageClass = 0;
    const SMSStructPtr sms = s.record("+41791234567", body);
    QCOMPARE(s.sender->SendSms(sms, true, true), 0);
    // The cut text is stored back in the record, so the caller sees what was sent and not what was
    // typed.
    QCOMPARE(sms->Body(), sent);
}

void TestSmsSender::truncateToSmsLength_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<QString>("expected");
    QTest::newRow("fits") << "Hello" << 160 << "Hello";
    QTest::newRow("cut to the maximum") << QString(161, 'a') << 160 << QString(160, 'a');
    // 159 letters and a euro sign make 161 units. Half a character can't be sent, so the result
    // stops at 159 and leaves one unit unused.
    QTest::newRow("extension char at the end drops out")
        << QString(159, 'a') + QChar(0x20AC) << 160 << QString(159, 'a');
    // Ten braces need 20 units, so a maximum of 10 leaves five of them.
    QTest::newRow("extension chars count two") << QString(10, '{') << 10 << QString(5, '{');
}

void TestSmsSender::truncateToSmsLength()
{
    QFETCH(QString, text);
    QFETCH(int, maximum);
    QFETCH(QString, expected);
    // A static function that works on the text alone, so no Sender is built here.
    QCOMPARE(SmsSender::TruncateToSmsLength(text, maximum), expected);
}

// The caption reads units used, units available in that many parts, and the number of parts. An
// empty text still counts as one message.
void TestSmsSender::bodyCounter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("flash");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("ucs2");
    QTest::newRow("empty") << "" << false << "0/160 (1 sms)" << false;
    QTest::newRow("160 units, one message") << QString(160, 'a') << false << "160/160 (1 sms)" << false;
    // Linked parts give up some room for the data that joins them, so a part holds 153 units
    // instead of 160. From 161 units on the total is therefore 2 * 153 = 306.
    QTest::newRow("161 units, two parts of 153") << QString(161, 'a') << false << "161/306 (2 sms)" << false;
    QTest::newRow("306 units still two parts") << QString(306, 'a') << false << "306/306 (2 sms)" << false;
    // One unit beyond 306 opens a third part, and the total becomes 3 * 153 = 459.
    QTest::newRow("307 units, three parts") << QString(307, 'a') << false << "307/459 (3 sms)" << false;
    QTest::newRow("euro counts two") << QString(80, QChar(0x20AC)) << false << "160/160 (1 sms)" << false;
    // Flash slices keep the full 160 units each, so 200 units are shown against 2 * 160 = 320.
    QTest::newRow("flash 200 in slices of 160") << QString(200, 'a') << true << "200/320 (2 sms)" << false;
    QTest::newRow("Greek 70 is one UCS2 message")
        << QString(70, QChar(0x03B1)) << false << "70/70 (1 sms)" << true;
    // The same step as with 160 and 161 units, but for UCS2: a part shrinks from 70 to 67 units,
    // which gives 2 * 67 = 134.
    QTest::newRow("Greek 71 takes two parts of 67")
        << QString(71, QChar(0x03B1)) << false << "71/134 (2 sms)" << true;
    // Six letters, a blank and two units for the emoji make 9.
    QTest::newRow("Cyrillic with emoji, 2 units each")
        << QString::fromUtf8("Привет \xF0\x9F\x98\x80") << false << "9/70 (1 sms)" << true;
}

void TestSmsSender::bodyCounter()
{
    QFETCH(QString, text);
    QFETCH(bool, flash);
    QFETCH(QString, caption);
    QFETCH(bool, ucs2);
    const BodyCount count = CountBody(text, flash);
    QCOMPARE(count.caption(), caption);
    // Checked apart from the caption, which does not name the encoding.
    QCOMPARE(count.ucs2, ucs2);
}

QTEST_MAIN(TestSmsSender)
#include "tst_smssender.moc"
