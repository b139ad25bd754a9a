/*
 * Checks what the AT driver reads from and writes to the SIM and the network by running it against
 * a fake modem. A test loads the fake with messages, phonebook entries or scripted answers, opens
 * the session and calls the backend. It then compares both the returned values and the list of
 * commands the fake received, so a right result reached by a wrong command still fails. Data
 * functions feed rows to the test of the same name. Error cases compare telvraxOffset() of the
 * caught KestalError with the TelvraxErrors value.
 */
#include "AtDriverTest.h"

#include "foundation/KestalError.h"
#include "telvrax/TelvraxErrors.h"

#include <QSignalSpy>
#include <QtTest>

// The SIM and network operations of the AT driver: stored messages, the
// storage counters, the phonebook and call forwarding.
class TestAtModemSim : public AtDriverTest
{
    Q_OBJECT

private slots:
    void readSimMessages_returnsReceivedMessagesOnly_data();
    void readSimMessages_returnsReceivedMessagesOnly();
    void readSimMessages_undecodableEntryStaysOnTheSim();
    void counters_followTheSim();
    void counters_unreadableRaise12006();
    void phonebook_entries_data();
    void phonebook_entries();
    void phonebook_emptyBookIsAnEmptyList();
    void callForwarding_data();
    void callForwarding();
    void operations_beforeOpenRaiseNotConnected();
    void controlCharacterInACommand_nothingWritten_data();
    void controlCharacterInACommand_nothingWritten();
};

// Both rows use the same SIM contents, and the flag decides which entries must survive the read.
void TestAtModemSim::readSimMessages_returnsReceivedMessagesOnly_data()
{
    QTest::addColumn<bool>("deleteAfterReading");
    QTest::newRow("kept") << false;
    QTest::newRow("deleted after reading") << true;
}

void TestAtModemSim::readSimMessages_returnsReceivedMessagesOnly()
{
    QFETCH(bool, deleteAfterReading);
    // A stored delivery report (SMS-STATUS-REPORT, stored with stat 0 by
    // many modems) and an unsent draft (SMS-SUBMIT, stat 2) share the SIM
    // with two parts of a long message and a single one.
    const int part2 = m_s->fake.addSimMessage(FakeModem::deliverPdu(kFriend, "second half", 5, 2, 2), 1);
    // A message without part numbers, so it must come back as a message of its own and not wait
    // for others.
    const int single = m_s->fake.addSimMessage(FakeModem::deliverPdu("+41791234567", "single"), 0);
    const int report = m_s->fake.addSimMessage("000600"
                                               "0B919343172143F7"
                                               "42506070809000"
                                               "42506070809100"
                                               "00",
                                               0);
    const int draft = m_s->fake.addSimMessage("0001000B919343172143F700000568656C6C6F", 2);
    // The first part is stored after the second and so gets a later place on the SIM. The joined
    // text comes out right only if parts are ordered by part number and not by storage position.
    const int part1 = m_s->fake.addSimMessage(FakeModem::deliverPdu(kFriend, "first half, ", 5, 2, 1), 1);
    m_s->open();

    const QList<IncomingSms> messages = m_s->backend->ReadSimMessages(0, deleteAfterReading);

    // Five entries give two messages: the two parts are joined into one, the single one stands
    // alone, and the report and the draft are left out.
    QCOMPARE(messages.size(), 2);
    QStringList bodies;
    for (const IncomingSms &m : messages)
        bodies << m.Body;
    // Sorting keeps the test independent of the order in which the driver returns the messages.
    bodies.sort();
    QCOMPARE(bodies, QStringList({"first half, second half", "single"}));
    // One listing must serve the whole read, with or without deletion.
    QCOMPARE(m_s->fake.commandCount("AT\\+CMGL=4"), 1);
    const QList<int> left = m_s->fake.simMessages().keys();
    // Deleting must take both parts of the joined message and the single one, but spare the
    // entries that were not returned. Without deletion all five stay.
    if (deleteAfterReading)
        QCOMPARE(left, QList<int>({report, draft}));
    else
        QCOMPARE(left, QList<int>({part2, single, report, draft, part1}));
}

// An entry that cannot be decoded must neither abort the read nor be deleted, because its content
// was not handed to the caller. The good entry beside it is returned and removed as usual.
void TestAtModemSim::readSimMessages_undecodableEntryStaysOnTheSim()
{
    const int broken = m_s->fake.addSimMessage("0004", 1); // a DELIVER cut short after its first octet
    const int good = m_s->fake.addSimMessage(FakeModem::deliverPdu(kFriend, "fine"), 1);
    m_s->open();
    const QList<IncomingSms> messages = m_s->backend->ReadSimMessages(0, true);
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first().Body, QString("fine"));
    QCOMPARE(m_s->fake.simMessages().keys(), QList<int>({broken}));
    Q_UNUSED(good)
}

void TestAtModemSim::counters_followTheSim()
{
    // A small capacity lets three messages fill the SIM.
    m_s->fake.setSimCapacity(3);
    m_s->fake.addSimMessage(FakeModem::deliverPdu(kFriend, "one"));
    m_s->open();
    QCOMPARE(m_s->backend->SimMessageCount(), 1);
    QCOMPARE(m_s->backend->SimCapacity(), 3);
    // Added after the first count was read, so the driver has to ask the modem again: a remembered
    // 1 would not match the capacity of 3 below.
    m_s->fake.addSimMessage(FakeModem::deliverPdu(kFriend, "two"));
    m_s->fake.addSimMessage(FakeModem::deliverPdu(kFriend, "three"));
    QCOMPARE(m_s->backend->SimMessageCount(), m_s->backend->SimCapacity()); // full
}

void TestAtModemSim::counters_unreadableRaise12006()
{
    m_s->open();
    // Set after open(), so the start itself is not affected and the error can come only from the
    // counter calls.
    m_s->fake.setStorageUnreadable(true);
    // The two passes cover the two counters: pass 0 reads the message count, pass 1 the capacity.
    for (int which = 0; which < 2; ++which) {
        try {
            which == 0 ? m_s->backend->SimMessageCount() : m_s->backend->SimCapacity();
            // QFAIL records the failure and leaves the test function, so a counter that returns
            // normally cannot pass unnoticed.
            QFAIL("counter read");
        } catch (const KestalError &e) {
            QCOMPARE(telvraxOffset(e.number()), int(TelvraxErrors::SimCountersUnreadable));
        }
    }
    QCOMPARE(m_s->backend->State(), 2); // the connection stays usable
}

void TestAtModemSim::phonebook_entries_data()
{
    QTest::addColumn<bool>("ucs2");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain names") << false << "Mario Rossi";
    // The Cyrillic letters do not exist in the GSM alphabet, so this name survives only if it
    // travels as UCS2.
    QTest::newRow("UCS2 names") << true << QString::fromUtf8("Zoë Пётр");
}

void TestAtModemSim::phonebook_entries()
{
    QFETCH(bool, ucs2);
    QFETCH(QString, name);
    ModemProfile profile;
    profile.phonebookUcs2 = ucs2;
    // The profile is set before open(), so the whole session runs with it.
    m_s->backend->setProfileOverride(profile);
    m_s->fake.addPhonebookEntry(kFriend, name);
    m_s->fake.addPhonebookEntry("0612345678", "Office");
    m_s->open();
    // Tells the driver that the phone currently uses "GSM", which is the set it must return to
    // after reading names in UCS2.
    m_s->fake.script("AT\\+CSCS\\?", {"+CSCS: \"GSM\"", "OK"});

    const QList<SimPhonebookEntry> book = m_s->backend->ReadSimPhonebook();

    QCOMPARE(book.size(), 2);
    QCOMPARE(book[0].Name, name);
    QCOMPARE(book[0].Number, kFriend);
    QCOMPARE(book[1].Name, QString("Office"));
    QCOMPARE(book[1].Number, QString("0612345678"));
    QVERIFY(m_s->fake.commands().contains("AT+CPBS=\"SM\""));
    if (ucs2) {
        // Back to the phone's own set: left in UCS2, later +CSCA or +CCFC
        // strings would be misread.
        const QStringList sent = m_s->fake.commands();
        QVERIFY(sent.indexOf("AT+CSCS=\"UCS2\"") > 0);
        // Compares the last return to GSM with the first switch to UCS2. An earlier selection of
        // GSM alone would not satisfy it.
        QVERIFY(sent.lastIndexOf("AT+CSCS=\"GSM\"") > sent.indexOf("AT+CSCS=\"UCS2\""));
    }
}

// A book without entries is a normal result: an empty list and no exception.
void TestAtModemSim::phonebook_emptyBookIsAnEmptyList()
{
    m_s->open();
    QVERIFY(m_s->backend->ReadSimPhonebook().isEmpty());
}

// Mode 2 queries, 3 registers and 4 erases. A number with a leading + is sent with type 145, one
// without it with type 129. The expected value is the number in force afterwards, empty when there
// is none.
void TestAtModemSim::callForwarding_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("networkAnswer"); // what the network says afterwards, "-" as set
    QTest::addColumn<QString>("expectedCommand");
    QTest::addColumn<QString>("expected");

    QTest::newRow("query, none") << "" << 2 << ""
                                 << "-"
                                 << "AT+CCFC=0,2"
                                 << "";
    QTest::newRow("query, active") << kFriend << 2 << ""
                                   << "-"
                                   << "AT+CCFC=0,2" << kFriend;
    QTest::newRow("register international") << "" << 3 << kFriend << "-"
                                            << "AT+CCFC=0,3,\"+393471234567\",145,1" << kFriend;
    // The result must be the network's version of the number: 3471234567 is registered and
    // +393471234567 is returned. Echoing the argument would fail here.
    QTest::newRow("register national, network adds the country code")
        << "" << 3 << "3471234567"
        << "+CCFC: 1,1,\"+393471234567\",145"
        << "AT+CCFC=0,3,\"3471234567\",129,1" << kFriend;
    // The registration command is accepted, but the query that follows reports status 0, so the
    // result is empty although a number was passed in.
    QTest::newRow("register refused by the network") << "" << 3 << "3471234567"
                                                     << "+CCFC: 0,1"
                                                     << "AT+CCFC=0,3,\"3471234567\",129,1"
                                                     << "";
    QTest::newRow("erase") << kFriend << 4 << ""
                           << "-"
                           << "AT+CCFC=0,4"
                           << "";
}

void TestAtModemSim::callForwarding()
{
    QFETCH(QString, before);
    QFETCH(int, mode);
    QFETCH(QString, number);
    QFETCH(QString, networkAnswer);
    QFETCH(QString, expectedCommand);
    QFETCH(QString, expected);
    m_s->fake.setForwardingNumber(before);
    m_s->open();
    // Overrides one answer to the query form. For a registration the driver must therefore send
    // AT+CCFC=0,3 and then ask with AT+CCFC=0,2 to learn the outcome.
    if (networkAnswer != "-")
        m_s->fake.scriptOnce("AT\\+CCFC=0,2", {networkAnswer, "OK"});

    QCOMPARE(m_s->backend->CallForwarding(mode, 1, 0, number), expected);
    QVERIFY2(m_s->fake.commands().contains(expectedCommand), qPrintable(m_s->fake.commands().join(' ')));
}

void TestAtModemSim::operations_beforeOpenRaiseNotConnected()
{
    // The calls are wrapped in lambdas so that one loop can apply the same check to all five.
    const std::function<void()> calls[] = {
        [&] { m_s->backend->SendText(kFriend, "x", false); },      [&] { m_s->backend->SimMessageCount(); },
        [&] { m_s->backend->ReadSimMessages(0, false); },          [&] { m_s->backend->ReadSimPhonebook(); },
        [&] { m_s->backend->CallForwarding(2, 1, 0, QString()); },
    };
    for (const auto &call : calls) {
        try {
            call();
            QFAIL("call succeeded without a connection");
        } catch (const KestalError &e) {
            QCOMPARE(telvraxOffset(e.number()), int(TelvraxErrors::NotConnected));
        }
    }
    // The refusal must come before any writing, so the fake has seen no command at all.
    QVERIFY(m_s->fake.commands().isEmpty());
}

void TestAtModemSim::controlCharacterInACommand_nothingWritten_data()
{
    QTest::addColumn<bool>("serviceCentre"); // else the forwarding number
    QTest::addColumn<QString>("character");
    // Two places times four characters give eight rows.
    for (const bool centre : {false, true}) {
        const char *where = centre ? "service centre" : "forwarding number";
        QTest::addRow("%s, CR", where) << centre << "\r";
        QTest::addRow("%s, LF", where) << centre << "\n";
        QTest::addRow("%s, Ctrl-Z", where) << centre << "\x1a";
        QTest::addRow("%s, ESC", where) << centre << "\x1b";
    }
}

void TestAtModemSim::controlCharacterInACommand_nothingWritten()
{
    // The driver on its own, without the Modem facade's checks in front: the
    // conversation still refuses to write such a line.
    QFETCH(bool, serviceCentre);
    QFETCH(QString, character);
    // The character sits in the middle of the number with a second command behind it. A modem ends
    // a command line at CR, so a value written unchanged would make it run the tail as a command
    // of its own.
    const QString value = "+39347" + character + "AT+CPWD=\"SC\",\"0000\",\"6666\"";
    // Stays -1 when nothing is thrown, which makes the comparison below fail.
    int raised = -1;
    try {
        // The service centre is written during the start, so open() itself must throw. The
        // forwarding number needs a working connection first.
        if (serviceCentre) {
            m_s->open(2, value);
        } else {
            m_s->open();
            m_s->backend->CallForwarding(3, 1, 0, value);
        }
    } catch (const KestalError &e) {
        raised = telvraxOffset(e.number());
    }
    QCOMPARE(raised, int(TelvraxErrors::CommandRefused));
    const QStringList commands = m_s->fake.commands();
    // The whole command must be missing, not just the part after the character: neither the tail
    // nor a shortened AT+CSCA or AT+CCFC=0,3 may have gone out.
    QVERIFY2(commands.filter("CPWD").isEmpty() && commands.filter("CSCA").isEmpty() &&
                 commands.filter("CCFC=0,3").isEmpty(),
             qPrintable(commands.join(" | ")));
}

QTEST_GUILESS_MAIN(TestAtModemSim)
#include "tst_atmodem_sim.moc"
