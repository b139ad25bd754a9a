/*
 * Runs the AT modem backend against a fake modem that can be made to misbehave, and checks what
 * the program would see: returned messages, the MessageReceived and ModemError signals, and the
 * commands the fake was sent. Every test starts from a fresh session, sets up the fake and any
 * profile override, and calls open() before it reads or sends. Messages come in through
 * ReadSimMessages() or the fake's deliver(), whose result arrives by signal and needs the event
 * loop. A spy made before open() also catches errors raised while starting; one made after it sees
 * just what follows.
 */
#include "FakeAtSession.h"

#include "foundation/KestalError.h"
#include "telvrax/TelvraxErrors.h"

#include <QSignalSpy>
#include <QtTest>

// Habits of real modems met in the field: what they put around a PDU, stored
// messages that cannot be decoded, start-up noise, slow boots, a full SIM.
class TestAtModemField : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void decoratedPdu_isReadInEveryForm_data();
    void decoratedPdu_isReadInEveryForm();
    void undecodableMessage_isReportedAndStaysStored_data();
    void undecodableMessage_isReportedAndStaysStored();
    void startupNoise_neverBreaksAnAnswer_data();
    void startupNoise_neverBreaksAnAnswer();
    void slowBoot_isWaitedFor();
    void fullSim_newMessagesGoToThePhoneMemory_data();
    void fullSim_newMessagesGoToThePhoneMemory();

private:
    std::unique_ptr<FakeAtSession> m_s;
};

static const QString kFriend = QStringLiteral("+393471234567");

// Takes the first argument of each recorded signal, in the order they were raised. A QVariant
// holding another type would give a default ModemErrorInfo instead of failing, so the spy has to
// be one on ModemError.
static QList<ModemErrorInfo> errors(const QSignalSpy &spy)
{
    QList<ModemErrorInfo> out;
    for (const auto &args : spy)
        out << args.first().value<ModemErrorInfo>();
    return out;
}

// Qt Test runs this before every data row, so scripts, stored messages and profile settings of one
// row cannot leak into the next. If the QVERIFY fails, the row's test function is not run.
void TestAtModemField::init()
{
    m_s = std::make_unique<FakeAtSession>();
    QVERIFY(m_s->start());
}

void TestAtModemField::cleanup()
{
    m_s.reset();
}

void TestAtModemField::decoratedPdu_isReadInEveryForm_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("form");

    const struct
    {
        const char *name;
        const char *before;
        const char *after;
    } decorations[] = {
        {"stray quote after the hex (a phone's +CMGR in gammu's dumps)", "", "\""},
        {"quoted, with a trailing comma", "\"", "\","},
        {"blanks around", "  ", " "},
    };
    // Three decorations in three forms make nine rows, since a listing, a read after an
    // announcement and a routed PDU reach the driver in different modem output.
    for (const auto &d : decorations) {
        for (const char *form : {"listing", "announced", "routed"})
            QTest::newRow(
                qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(form), QLatin1String(d.name))))
                << QString::fromLatin1(d.before) << QString::fromLatin1(d.after) << QString::fromLatin1(form);
    }
}

void TestAtModemField::decoratedPdu_isReadInEveryForm()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QString, form);
    m_s->fake.setPduDecoration(before, after);
    ModemProfile profile;
    // True for the routed rows alone. The other two forms leave the message in the modem's store
    // and differ in who starts the read: the caller with ReadSimMessages(), or the driver after
    // the notice.
    profile.routeMessages = form == "routed";
    m_s->backend->setProfileOverride(profile);
    const QString pdu = FakeModem::deliverPdu(kFriend, "Arrivo alle 8");
    if (form == "listing")
        m_s->fake.addSimMessage(pdu, 1);
    m_s->open();
    QSignalSpy received(m_s->backend.get(), &ModemBackend::MessageReceived);
    QSignalSpy problems(m_s->backend.get(), &ModemBackend::ModemError);

    QList<IncomingSms> messages;
    if (form == "listing") {
        messages = m_s->backend->ReadSimMessages(0, false);
    } else {
        m_s->fake.deliver(pdu);
        // The driver learns of the message while the event loop runs, so the count is waited for
        // and not compared at once.
        QTRY_COMPARE(received.count(), 1);
        messages << received.first().first().value<IncomingSms>();
    }
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first().Body, QString("Arrivo alle 8"));
    QCOMPARE(messages.first().Originator.Number, kFriend);
    // A message that was read in the end must not be reported as a problem as well.
    QCOMPARE(problems.count(), 0);
}

// With an empty scriptPattern the test supplies the cut PDU itself; otherwise scriptAnswer
// replaces one answer of the fake. An expectedError of -1 asks for some Telvrax error without
// fixing which one.
void TestAtModemField::undecodableMessage_isReportedAndStaysStored_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("scriptPattern");
    QTest::addColumn<QStringList>("scriptAnswer");
    QTest::addColumn<int>("expectedError");

    // "0004": a DELIVER cut short after its first octet.
    QTest::newRow("listing: PDU cut short") << "listing"
                                            << "" << QStringList() << int(TelvraxErrors::InvalidPdu);
    // The header announces a length of 23, yet the next line is already the final OK. Its 7 is the
    // index the error has to carry.
    QTest::newRow("listing: a header without its PDU line")
        << "listing"
        << "AT\\+CMGL=4" << QStringList{"+CMGL: 7,1,,23", "OK"} << int(TelvraxErrors::InvalidPdu);
    QTest::newRow("announced: PDU cut short") << "announced"
                                              << "" << QStringList() << int(TelvraxErrors::InvalidPdu);
    QTest::newRow("announced: read answered without data")
        << "announced"
        << "AT\\+CMGR=1" << QStringList{"+CMGR: 0,,23", "OK"} << int(TelvraxErrors::InvalidPdu);
    QTest::newRow("announced: the modem refuses to read it")
        << "announced"
        << "AT\\+CMGR=1" << QStringList{"+CMS ERROR: 500"} << -1;
    QTest::newRow("routed: PDU cut short") << "routed"
                                           << "" << QStringList() << int(TelvraxErrors::InvalidPdu);
}

void TestAtModemField::undecodableMessage_isReportedAndStaysStored()
{
    QFETCH(QString, form);
    QFETCH(QString, scriptPattern);
    QFETCH(QStringList, scriptAnswer);
    QFETCH(int, expectedError);
    if (!scriptPattern.isEmpty())
        m_s->fake.scriptOnce(scriptPattern, scriptAnswer);
    ModemProfile profile;
    profile.routeMessages = form == "routed";
    m_s->backend->setProfileOverride(profile);
    // Auto-delete on: what cannot be read must still not be deleted.
    m_s->backend->setDeleteAfterRead(true);
    // The place the error must name. An unscripted listing takes it from addSimMessage(), the
    // scripted one from its header (7), and an announced message lands in place 1 of the empty
    // SIM. A routed PDU was never stored, so it stays -1.
    int index = -1;
    if (form == "listing" && scriptPattern.isEmpty())
        index = m_s->fake.addSimMessage("0004", 1);
    m_s->open();
    QSignalSpy received(m_s->backend.get(), &ModemBackend::MessageReceived);
    QSignalSpy problems(m_s->backend.get(), &ModemBackend::ModemError);

    if (form == "listing") {
        if (index < 0)
            index = 7;
        // The second argument asks for deletion too, so both ways of losing the message are
        // switched on here.
        QVERIFY(m_s->backend->ReadSimMessages(0, true).isEmpty());
    } else {
        m_s->fake.deliver("0004");
        index = form == "routed" ? -1 : 1;
    }
    QTRY_COMPARE(problems.count(), 1);
    const ModemErrorInfo problem = errors(problems).first();
    QCOMPARE(problem.Index, index);
    if (expectedError >= 0)
        QCOMPARE(telvraxOffset(problem.Error.number), expectedError);
    // This is the check that counts for the refused read, whose row fixes no code: the number must
    // still be one of the Telvrax errors.
    QVERIFY(TelvraxErrors::offsetOf(problem.Error.number) > 0);
    if (index >= 0)
        QVERIFY2(problem.Error.description.contains(QString::number(index)),
                 qPrintable(problem.Error.description));
    QCOMPARE(received.count(), 0);
    // Looks at the commands sent because the scripted listing has nothing in the fake's store that
    // could show a deletion.
    QCOMPARE(m_s->fake.commandCount("AT\\+CMGD=.*"), 0);
    if (form != "routed" && scriptPattern.isEmpty())
        QCOMPARE(m_s->fake.simMessages().size(), 1);

    // The next message is handled as usual.
    m_s->fake.clearScripts();
    // In the listing rows this one comes by announcement, since routeMessages is false there. The
    // problem count must stay at 1: reading a new message must not report the broken one again.
    m_s->fake.deliver(FakeModem::deliverPdu(kFriend, "fine"));
    QTRY_COMPARE(received.count(), 1);
    QCOMPARE(received.first().first().value<IncomingSms>().Body, QString("fine"));
    QCOMPARE(problems.count(), 1);
}

// Some of these lines look like answers: +CPIN: READY is also what AT+CPIN? returns. Others, such
// as PB DONE, have no prefix to tell them by.
void TestAtModemField::startupNoise_neverBreaksAnAnswer_data()
{
    QTest::addColumn<QStringList>("noise");
    QTest::newRow("SIMCom-like power-up")
        << QStringList{"RDY", "+CFUN: 1", "+CPIN: READY", "Call Ready", "SMS Ready"};
    QTest::newRow("Quectel-like power-up")
        << QStringList{"RDY", "+CFUN: 1", "+CPIN: READY", "+QUSIM: 1", "+QIND: SMS DONE", "+QIND: PB DONE"};
    QTest::newRow("Huawei-like codes")
        << QStringList{"^BOOT:12345678,0,0,0,72", "^RSSI:14", "^MODE:5,4", "^SIMST:1"};
    QTest::newRow("network and time notices")
        << QStringList{"+CIEV: 2,3", "+CREG: 1", "+CGREG: 1", "+CTZV: +04", "*PSUTTZ: 24,5,6,7,8,9,\"+8\",0",
                       "DST: 0",     "PB DONE"};
}

void TestAtModemField::startupNoise_neverBreaksAnAnswer()
{
    QFETCH(QStringList, noise);
    // One noise line inside every answer, before its first line or its final result.
    QStringList lines;
    // Twelve rounds give 48 lines for the shortest list and 84 for the longest, so that the noise
    // lasts through start-up and the calls after it.
    for (int i = 0; i < 12; ++i)
        lines << noise;
    m_s->fake.sprinkle(lines);
    m_s->fake.addSimMessage(FakeModem::deliverPdu(kFriend, "stored"), 1);
    m_s->fake.addPhonebookEntry("+393331234567", "Mario Rossi");
    // Made before open(), so that an error raised during start-up counts too.
    QSignalSpy problems(m_s->backend.get(), &ModemBackend::ModemError);

    m_s->open();

    QCOMPARE(m_s->backend->State(), 2);
    QCOMPARE(m_s->backend->Manufacturer(), QString("FAKECOM"));
    QCOMPARE(m_s->backend->Model(), QString("FM-100"));
    QCOMPARE(m_s->backend->Revision(), QString("1.0.7"));
    QCOMPARE(m_s->backend->Imei(), QString("356938035643809"));
    QCOMPARE(m_s->backend->SimCapacity(), 30);
    QCOMPARE(m_s->backend->SimMessageCount(), 1);
    const QList<IncomingSms> messages = m_s->backend->ReadSimMessages(0, false);
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first().Body, QString("stored"));
    const QList<SimPhonebookEntry> book = m_s->backend->ReadSimPhonebook();
    QCOMPARE(book.size(), 1);
    QCOMPARE(book.first().Name, QString("Mario Rossi"));
    QCOMPARE(m_s->backend->SendText("+41791234567", "hello", false), qint16(0));
    // Lets queued signals through first; otherwise a late ModemError would escape the count.
    QCoreApplication::processEvents();
    QCOMPARE(problems.count(), 0);
}

void TestAtModemField::slowBoot_isWaitedFor()
{
    // Answers AT only after its boot, then says so.
    m_s->fake.setBoot(5000, {"RDY", "+CFUN: 1", "+CPIN: READY", "Call Ready", "SMS Ready"});
    m_s->open(2, QString(), 10);
    QCOMPARE(m_s->backend->State(), 2);
    QCOMPARE(m_s->backend->Manufacturer(), QString("FAKECOM"));
    // A second AT shows that the driver asked again while the modem was still booting. A late OK
    // to one of these must not be taken as the answer to a later command.
    QVERIFY2(m_s->fake.commandCount("AT") >= 2, qPrintable(m_s->fake.commands().join(' ')));
    // The answers kept in step: every later command got its own.
    QCOMPARE(m_s->backend->SimCapacity(), 30);
    QCOMPARE(m_s->fake.overlappingCommands(), 0);
}

// The rows differ in how the driver can find out: by the state at open(), by the message that
// takes the last place, or by a notice from the modem. A phoneMemory of 0 leaves nowhere to move
// to.
void TestAtModemField::fullSim_newMessagesGoToThePhoneMemory_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("phoneMemory");
    QTest::addColumn<QString>("notice");

    QTest::newRow("full at start-up") << "start-up" << 10 << "";
    QTest::newRow("filled by kept messages") << "kept" << 10 << "";
    QTest::newRow("the modem says +CMS ERROR: 322") << "notice" << 10 << "+CMS ERROR: 322";
    QTest::newRow("Huawei says ^SMMEMFULL") << "notice" << 10 << "^SMMEMFULL: \"SM\"";
    QTest::newRow("no phone memory to move to") << "start-up" << 0 << "";
}

void TestAtModemField::fullSim_newMessagesGoToThePhoneMemory()
{
    QFETCH(QString, how);
    QFETCH(int, phoneMemory);
    QFETCH(QString, notice);
    m_s->fake.setSimCapacity(2);
    m_s->fake.setPhoneMemory(phoneMemory);
    m_s->fake.setFullNotice(notice);
    m_s->fake.addSimMessage(FakeModem::deliverPdu(kFriend, "old one"), 1);
    // The capacity is 2, so this second message fills the SIM before open(); in the other rows one
    // place is still free.
    if (how == "start-up")
        m_s->fake.addSimMessage(FakeModem::deliverPdu(kFriend, "old two"), 1);
    m_s->backend->setDeleteAfterRead(false);
    QSignalSpy problems(m_s->backend.get(), &ModemBackend::ModemError);
    QSignalSpy received(m_s->backend.get(), &ModemBackend::MessageReceived);
    m_s->open();

    // One old message plus this one makes 2 of 2. Auto-delete is off, so it keeps its place and
    // the SIM is full from then on.
    if (how == "kept") {
        QCOMPARE(problems.count(), 0);
        m_s->fake.deliver(FakeModem::deliverPdu(kFriend, "fills it"));
        QTRY_COMPARE(received.count(), 1);
    } else if (how == "notice") {
        // The SIM is filled without an announcement, so the driver's first hint is the notice that
        // comes with the refused message.
        QCOMPARE(problems.count(), 0);
        m_s->fake.addSimMessage(FakeModem::deliverPdu(kFriend, "stored by the phone itself"), 1);
        m_s->fake.deliver(FakeModem::deliverPdu(kFriend, "refused")); // stays at the network
    }
    QTRY_COMPARE(problems.count(), 1);
    const ModemErrorInfo problem = problems.first().first().value<ModemErrorInfo>();
    QCOMPARE(telvraxOffset(problem.Error.number), int(TelvraxErrors::MemoryFull));
    QCOMPARE(problem.Index, -1);
    if (phoneMemory == 0) {
        QVERIFY2(problem.Error.description.contains("no other memory"),
                 qPrintable(problem.Error.description));
        return;
    }
    QVERIFY2(problem.Error.description.contains("phone memory (ME)"), qPrintable(problem.Error.description));

    // The kept row has already received one message, so the next is counted from here and not from
    // zero.
    const int before = int(received.count());
    m_s->fake.deliver(FakeModem::deliverPdu(kFriend, "goes to the phone"));
    QTRY_COMPARE(received.count(), before + 1);
    QCOMPARE(received.last().first().value<IncomingSms>().Body, QString("goes to the phone"));
    QCOMPARE(m_s->fake.phoneMessages().size(), 1);
    // The two messages on the SIM stay where they are; with the one in the phone memory that makes
    // the 3 the listing below must return.
    QCOMPARE(m_s->fake.simMessages().size(), 2);
    // Read SMS reads both memories; Auto-delete is off, so nothing went.
    QCOMPARE(m_s->backend->ReadSimMessages(0, false).size(), 3);
    QCOMPARE(m_s->fake.commandCount("AT\\+CMGD=.*"), 0);
    QCOMPARE(problems.count(), 1); // said once
    // And with deleting asked for, both memories are emptied.
    m_s->backend->ReadSimMessages(0, true);
    QVERIFY(m_s->fake.simMessages().isEmpty());
    QVERIFY(m_s->fake.phoneMessages().isEmpty());
}

// A QCoreApplication is enough, as the signals and timed waits need an event loop but no window.
// The .moc include has to follow because the Q_OBJECT class is declared in a .cpp.
QTEST_GUILESS_MAIN(TestAtModemField)
#include "tst_atmodem_field.moc"
