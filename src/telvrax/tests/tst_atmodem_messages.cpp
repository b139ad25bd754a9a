/*
 * Checks the driver's message and call traffic from both ends: the fake modem keeps the PDUs and
 * commands it was sent, while return values, exceptions and signal spies show what the program
 * gets. Tests that need a certain modem habit pass a profile to openWith(); the others open the
 * session as it is. Sending returns a reference that later status reports are matched by, so the
 * tests fix it beforehand with setNextReference(). Incoming messages, reports and rings come as
 * signals and are waited for with the event loop running. The session m_s comes from the base
 * class.
 */
#include "AtDriverTest.h"

#include "foundation/KestalError.h"
#include "telvrax/ErrorClassifier.h"
#include "telvrax/SmsPdu.h"
#include "telvrax/TelvraxErrors.h"

#include <QSignalSpy>
#include <QtTest>

using Delivery = FakeModem::ReportDelivery;

// The traffic of the AT driver: SMS-SUBMIT over +CMGS, delivery reports in
// both forms, received messages in both forms, concatenation both ways, and
// incoming calls.
class TestAtModemMessages : public AtDriverTest
{
    Q_OBJECT

private slots:
    void sendText_submitsOnePduAndReturnsItsReference_data();
    void sendText_submitsOnePduAndReturnsItsReference();
    void sendText_longTextGoesAsConcatenatedParts();
    void sendMessage_flashIsClassZero();
    void send_refusals_data();
    void send_refusals();
    void statusReport_raisedForTheSentReference_data();
    void statusReport_raisedForTheSentReference();
    void statusReport_onePerConcatenatedMessage_data();
    void statusReport_onePerConcatenatedMessage();
    void receive_bothForms_data();
    void receive_bothForms();
    void receive_concatenatedPartsJoinedInAnyOrder();
    void receive_storedMessagesCarryTheirStoredForm();
    void imsi_readAtStartUp_data();
    void imsi_readAtStartUp();
    void ring_onePerCall_data();
    void ring_onePerCall();

private:
    void openWith(const ModemProfile &profile);
};

// The override goes in before open(), so that start-up already works with the profile under test.
void TestAtModemMessages::openWith(const ModemProfile &profile)
{
    m_s->backend->setProfileOverride(profile);
    m_s->open();
}

void TestAtModemMessages::sendText_submitsOnePduAndReturnsItsReference_data()
{
    QTest::addColumn<bool>("pduHasSmsc");
    QTest::addColumn<bool>("report");
    QTest::newRow("with SMSC field") << true << false;
    QTest::newRow("with SMSC field, report requested") << true << true;
    QTest::newRow("phone without SMSC field") << false << true;
}

void TestAtModemMessages::sendText_submitsOnePduAndReturnsItsReference()
{
    QFETCH(bool, pduHasSmsc);
    QFETCH(bool, report);
    ModemProfile profile;
    profile.pduHasSmsc = pduHasSmsc;
    // The fake and the profile must agree on the SMSC field. If one counted it and the other did
    // not, the PDU would be read from the wrong octet.
    m_s->fake.setSmscInPdu(pduHasSmsc);
    openWith(profile);
    m_s->fake.setNextReference(42);

    // The fake answers +CMS ERROR: 304 when AT+CMGS=<n> disagrees with the
    // PDU that follows, so a wrong length fails here.
    QCOMPARE(m_s->backend->SendText(kFriend, "Hello there", report), qint16(42));

    const QStringList pdus = m_s->fake.submittedPdus();
    QCOMPARE(pdus.size(), 1);
    // The decoder needs the same flag, as the PDU itself does not say whether it begins with an
    // SMSC field.
    const DecodedSms sent = SmsPdu::decode(pdus.first().toLatin1(), pduHasSmsc);
    QCOMPARE(sent.type, DecodedSms::Submit);
    QCOMPARE(sent.address.Number, kFriend);
    QCOMPARE(sent.text, QString("Hello there"));
    QCOMPARE(sent.statusReportRequested, report);
    // The fake counts on from 42, so 43 shows that the second call returns its own reference and
    // not a remembered one.
    QCOMPARE(m_s->backend->SendText(kFriend, "again", false), qint16(43));
}

void TestAtModemMessages::sendText_longTextGoesAsConcatenatedParts()
{
    m_s->open();
    m_s->fake.setNextReference(254);
    // A single message holds 160 characters of the 7-bit alphabet, a part of a long one 153 beside
    // the usual concatenation header. So 250 splits into 153 and 97.
    const QString text = QString("0123456789").repeated(25); // 250 characters: two parts
    // Each part gets a reference from the modem, but the caller gets one value for the whole
    // message: that of the first part.
    QCOMPARE(m_s->backend->SendText(kFriend, text, true), qint16(254));

    const QStringList pdus = m_s->fake.submittedPdus();
    QCOMPARE(pdus.size(), 2);
    const DecodedSms first = SmsPdu::decode(pdus[0].toLatin1());
    const DecodedSms second = SmsPdu::decode(pdus[1].toLatin1());
    QCOMPARE(first.concatTotal, 2);
    QCOMPARE(first.concatSeq, 1);
    QCOMPARE(second.concatSeq, 2);
    QCOMPARE(first.concatRef, second.concatRef);
    // Catches characters lost or doubled at the split, which the part numbers alone would not
    // show.
    QCOMPARE(first.text + second.text, text);

    // The next long message must not reuse the concatenation reference.
    m_s->backend->SendText(kFriend, text, false);
    const QStringList more = m_s->fake.submittedPdus();
    // The fake keeps adding to its list: entries 0 and 1 are the first message, 2 and 3 the
    // second. With the same reference for both, a receiver could join parts of different messages.
    QVERIFY(SmsPdu::decode(more[2].toLatin1()).concatRef != first.concatRef);
}

void TestAtModemMessages::sendMessage_flashIsClassZero()
{
    m_s->open();
    OutgoingSms flash;
    flash.Destination.Number = kFriend;
    flash.Text = "Look now";
    flash.RequestReport = true;
    m_s->backend->SendMessage(flash);
    const DecodedSms sent = SmsPdu::decode(m_s->fake.submittedPdus().first().toLatin1());
    QCOMPARE(sent.messageClass, 0);
    QVERIFY(sent.statusReportRequested);
}

// The pattern decides the moment of the refusal. The hex pattern matches the PDU line, so the
// error comes after the prompt; the AT+CMGS pattern matches the command, so no PDU is asked for.
// messageError tells whether the message itself is to blame.
void TestAtModemMessages::send_refusals_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QStringList>("answer");
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("messageError");

    // Answers to the PDU (after the prompt), as networks give them.
    QTest::newRow("network rejects (CMS 21)")
        << "[0-9A-F]+" << QStringList{"+CMS ERROR: 21"} << int(TelvraxErrors::MessageRejected) << true;
    // The cause can come as words instead of a number and must lead to the same error as CMS 21
    // above.
    QTest::newRow("verbose network cause") << "[0-9A-F]+" << QStringList{"+CMS ERROR: Call barred"}
                                           << int(TelvraxErrors::MessageRejected) << true;
    QTest::newRow("service centre unknown (CMS 330)")
        << "[0-9A-F]+" << QStringList{"+CMS ERROR: 330"} << int(TelvraxErrors::SmscUnknown) << true;
    // Refused before the prompt: the modem is the problem, not the message.
    QTest::newRow("modem refuses +CMGS")
        << "AT\\+CMGS=.*" << QStringList{"+CMS ERROR: 500"} << int(TelvraxErrors::ModemFailure) << false;
}

void TestAtModemMessages::send_refusals()
{
    QFETCH(QString, pattern);
    QFETCH(QStringList, answer);
    QFETCH(int, expected);
    QFETCH(bool, messageError);
    m_s->open();
    // Scripted after open() and for one use, so that the second SendText below meets the fake's
    // normal answers.
    m_s->fake.scriptOnce(pattern, answer);

    // A refusal has to leave SendText as a KestalError. QFAIL catches the case where it returns a
    // reference as if the message had gone out.
    try {
        m_s->backend->SendText(kFriend, "hi", false);
        QFAIL("SendText succeeded");
    } catch (const KestalError &e) {
        QCOMPARE(telvraxOffset(e.number()), expected);
        QCOMPARE(ErrorClassifier::IsMessageError(e.number()), messageError);
    }
    // The conversation is in step afterwards.
    QCOMPARE(m_s->backend->State(), 2);
    // A prompt or error line left over from the refused send would be taken for the answer to this
    // one; getting 7 back rules that out.
    m_s->fake.setNextReference(7);
    QCOMPARE(m_s->backend->SendText(kFriend, "hi", false), qint16(7));
}

// routeReports is what the profile asks for, delivery is what the fake does. The last row sets
// them against each other: routing is asked for but the report is stored, and it must be raised
// all the same. In tpStatus, 0x00 comes out as 0, 0x30 as 1, 0x46 as 2 and 0x41 as 4.
void TestAtModemMessages::statusReport_raisedForTheSentReference_data()
{
    QTest::addColumn<int>("delivery");
    QTest::addColumn<bool>("routeReports");
    QTest::addColumn<int>("tpStatus");
    QTest::addColumn<int>("expected");

    QTest::newRow("routed +CDS, delivered") << int(Delivery::FollowCnmi) << true << 0x00 << 0;
    QTest::newRow("stored +CDSI, delivered") << int(Delivery::FollowCnmi) << false << 0x00 << 0;
    QTest::newRow("routed, still trying") << int(Delivery::Routed) << true << 0x30 << 1;
    QTest::newRow("routed, expired") << int(Delivery::Routed) << true << 0x46 << 2;
    QTest::newRow("stored, rejected") << int(Delivery::Stored) << true << 0x41 << 4;
}

void TestAtModemMessages::statusReport_raisedForTheSentReference()
{
    QFETCH(int, delivery);
    QFETCH(bool, routeReports);
    QFETCH(int, tpStatus);
    QFETCH(int, expected);
    ModemProfile profile;
    profile.routeReports = routeReports;
    openWith(profile);
    m_s->fake.setReportDelivery(Delivery(delivery), 30);
    m_s->fake.setReportStatus(tpStatus);
    m_s->fake.setNextReference(99);
    // The spy has to exist before the send, because a report may come in while SendText is still
    // running the conversation.
    QSignalSpy reports(m_s->backend.get(), &ModemBackend::StatusReport);

    const qint16 reference = m_s->backend->SendText(kFriend, "report me", true);

    QTRY_COMPARE(reports.count(), 1);
    const auto report = reports.first().first().value<StatusReportInfo>();
    // The reference is what ties a report to its message, so the signal must carry the value
    // SendText returned, here 99.
    QCOMPARE(report.Reference, reference);
    QCOMPARE(report.Recipient.Number, kFriend);
    QCOMPARE(report.DeliveryStatus, expected);
    QVERIFY(report.DischargeTime.isValid());
    // A stored report is read, then deleted: it would fill the SIM.
    QTRY_VERIFY(m_s->fake.simMessages().isEmpty());
}

void TestAtModemMessages::statusReport_onePerConcatenatedMessage_data()
{
    QTest::addColumn<int>("tpStatus");
    QTest::addColumn<int>("expected");
    QTest::newRow("every part delivered") << 0x00 << 0;
    QTest::newRow("parts expired") << 0x46 << 2;
}

// The modem reports on each part, while the program sent one message and expects one answer. The
// driver therefore has to hold the parts' reports together and raise a single signal.
void TestAtModemMessages::statusReport_onePerConcatenatedMessage()
{
    QFETCH(int, tpStatus);
    QFETCH(int, expected);
    m_s->open();
    m_s->fake.setReportDelivery(Delivery::Routed, 0);
    m_s->fake.setReportStatus(tpStatus);
    m_s->fake.setNextReference(10);
    QSignalSpy reports(m_s->backend.get(), &ModemBackend::StatusReport);

    // 350 characters at 153 to a part make 153, 153 and 44.
    const QString text = QString("abcdefghij").repeated(35); // three parts
    QCOMPARE(m_s->backend->SendText(kFriend, text, true), qint16(10));
    QCOMPARE(m_s->fake.submittedPdus().size(), 3);
    // The fake writes each part's report right after that part's answer, so
    // one more round trip has every report in.
    m_s->backend->SimCapacity();
    QTRY_COMPARE(reports.count(), 1);
    // The wait above ends at the first signal. This further round trip gives a wrong second one
    // time to show up before the count is checked again.
    m_s->backend->SimCapacity();
    QCOMPARE(reports.count(), 1);
    const auto report = reports.first().first().value<StatusReportInfo>();
    // The reports of the later parts carry other references; the signal must give the one the
    // caller knows.
    QCOMPARE(report.Reference, qint16(10));
    QCOMPARE(report.DeliveryStatus, expected);
}

void TestAtModemMessages::receive_bothForms_data()
{
    QTest::addColumn<bool>("routed");
    QTest::addColumn<bool>("needsCnma");
    QTest::addColumn<bool>("deleteAfterRead");

    QTest::newRow("stored +CMTI, kept on the SIM") << false << false << false;
    QTest::newRow("stored +CMTI, deleted after reading") << false << false << true;
    QTest::newRow("routed +CMT") << true << false << false;
    QTest::newRow("routed +CMT, acknowledged") << true << true << false;
}

void TestAtModemMessages::receive_bothForms()
{
    QFETCH(bool, routed);
    QFETCH(bool, needsCnma);
    QFETCH(bool, deleteAfterRead);
    ModemProfile profile;
    profile.routeMessages = routed;
    profile.needsCnma = needsCnma;
    // Set before the session opens, so no message can be read under the other setting.
    m_s->backend->setDeleteAfterRead(deleteAfterRead);
    openWith(profile);
    QSignalSpy received(m_s->backend.get(), &ModemBackend::MessageReceived);

    m_s->fake.deliver(FakeModem::deliverPdu(kFriend, "Ciao, see you at 8?"));

    QTRY_COMPARE(received.count(), 1);
    const auto sms = received.first().first().value<IncomingSms>();
    QCOMPARE(sms.Originator.Number, kFriend);
    QCOMPARE(sms.Body, QString("Ciao, see you at 8?"));
    QCOMPARE(sms.Encoding, SmsEncoding::Text);
    QCOMPARE(sms.Timestamp.date(), QDate(2024, 5, 6));
    // A routed PDU comes with the notice itself, so no AT+CMGR may follow. Where the profile needs
    // it, exactly one AT+CNMA is sent; it may go out after the signal, hence the wait.
    if (routed) {
        QCOMPARE(m_s->fake.commandCount("AT\\+CMGR=.*"), 0);
        if (needsCnma)
            QTRY_COMPARE(m_s->fake.commandCount("AT\\+CNMA"), 1);
        else
            QCOMPARE(m_s->fake.commandCount("AT\\+CNMA"), 0);
    } else {
        // The notice gives just a place, so the driver has to fetch the message: one read of place
        // 1, the first in the empty SIM.
        QCOMPARE(m_s->fake.commandCount("AT\\+CMGR=1"), 1);
        if (deleteAfterRead)
            QTRY_VERIFY(m_s->fake.simMessages().isEmpty());
        else
            QCOMPARE(m_s->fake.simMessages().size(), 1);
    }
}

// The last three arguments of deliverPdu are the concatenation reference, the number of parts and
// the place of this part. Parts come in as 2, 1, 3 with a stranger's message between them.
void TestAtModemMessages::receive_concatenatedPartsJoinedInAnyOrder()
{
    m_s->backend->setDeleteAfterRead(true);
    m_s->open();
    QSignalSpy received(m_s->backend.get(), &ModemBackend::MessageReceived);

    m_s->fake.deliver(FakeModem::deliverPdu(kFriend, "world, ", 77, 3, 2));
    m_s->fake.deliver(FakeModem::deliverPdu("+41791234567", "unrelated"));
    m_s->fake.deliver(FakeModem::deliverPdu(kFriend, "Hello ", 77, 3, 1));
    m_s->fake.deliver(FakeModem::deliverPdu(kFriend, "in parts.", 77, 3, 3));

    // Four deliveries make two signals. The unrelated message is complete at once and comes first;
    // the long one has to wait for part 3.
    QTRY_COMPARE(received.count(), 2);
    // The parts must go from the SIM as well once joined, or they would take up places for good.
    QTRY_VERIFY(m_s->fake.simMessages().isEmpty());
    QCOMPARE(received[0].first().value<IncomingSms>().Body, QString("unrelated"));
    const auto joined = received[1].first().value<IncomingSms>();
    QCOMPARE(joined.Body, QString("Hello world, in parts."));
    QCOMPARE(joined.Originator.Number, kFriend);
}

void TestAtModemMessages::receive_storedMessagesCarryTheirStoredForm()
{
    // What the program tells a message it handled already by: the same for a
    // message announced one by one and for the same one in a listing.
    m_s->open();
    QSignalSpy received(m_s->backend.get(), &ModemBackend::MessageReceived);
    const QString single = FakeModem::deliverPdu(kFriend, "Stored");
    const QStringList parts{FakeModem::deliverPdu(kFriend, "Hello ", 78, 3, 1),
                            FakeModem::deliverPdu(kFriend, "world, ", 78, 3, 2),
                            FakeModem::deliverPdu(kFriend, "in parts.", 78, 3, 3)};
    // The parts are delivered in the order 2, 3, 1, so that arrival order and part order differ.
    m_s->fake.deliver(single);
    m_s->fake.deliver(parts.at(1));
    m_s->fake.deliver(parts.at(2));
    m_s->fake.deliver(parts.at(0));
    // Uses the routed form whatever the profile says, so one session sees stored and routed
    // messages side by side.
    m_s->fake.deliverRouted(FakeModem::deliverPdu(kFriend, "Routed"));
    QTRY_COMPARE(received.count(), 3);

    // Keyed by the text, because the listing need not return the messages in the order they were
    // announced.
    QHash<QString, QByteArrayList> announced;
    for (const QList<QVariant> &signal : received) {
        const auto sms = signal.first().value<IncomingSms>();
        announced.insert(sms.Body, sms.StoredParts);
    }
    // The stored form is compared byte for byte, and is expected as upper-case hex whatever case
    // the PDU was built in.
    const QByteArrayList longParts{parts.at(0).toUpper().toLatin1(), parts.at(1).toUpper().toLatin1(),
                                   parts.at(2).toUpper().toLatin1()};
    QCOMPARE(announced.value("Stored"), QByteArrayList{single.toUpper().toLatin1()});
    QCOMPARE(announced.value("Hello world, in parts."), longParts); // in part order, not arrival order
    QVERIFY(announced.contains("Routed"));
    QVERIFY(announced.value("Routed").isEmpty()); // never stored, nothing to tell it by

    QHash<QString, QByteArrayList> listed;
    for (const IncomingSms &sms : m_s->backend->ReadSimMessages(0, false))
        listed.insert(sms.Body, sms.StoredParts);
    // Four entries on the SIM give two messages: the single one and the three joined parts. The
    // routed one was never stored and so cannot be listed.
    QCOMPARE(listed.size(), 2);
    QCOMPARE(listed.value("Stored"), announced.value("Stored"));
    QCOMPARE(listed.value("Hello world, in parts."), longParts);
}

void TestAtModemMessages::imsi_readAtStartUp_data()
{
    QTest::addColumn<QStringList>("answer"); // to AT+CIMI
    QTest::addColumn<QString>("imsi");
    QTest::newRow("digits") << QStringList{"222015550001111", "OK"} << "222015550001111";
    QTest::newRow("with a prefix") << QStringList{"+CIMI: 222015550001111", "OK"} << "222015550001111";
    QTest::newRow("refused: unknown, the start goes on") << QStringList{"ERROR"} << "";
    QTest::newRow("not an identity") << QStringList{"SIM BUSY", "OK"} << "";
}

// The answer is scripted for good and before open(), since AT+CIMI is sent during start-up.
// Whatever comes back, the session must still reach state 2.
void TestAtModemMessages::imsi_readAtStartUp()
{
    QFETCH(QStringList, answer);
    QFETCH(QString, imsi);
    m_s->fake.script("AT\\+CIMI", answer);
    m_s->open();
    QCOMPARE(m_s->backend->State(), 2);
    QCOMPARE(m_s->backend->Imsi(), imsi);
    // A SIM that still wants its PIN does not give its identity, so the PIN query goes first. If
    // AT+CIMI were never sent, indexOf() would give -1 and the check would fail.
    QVERIFY(m_s->fake.commands().indexOf("AT+CIMI") > m_s->fake.commands().indexOf("AT+CPIN?"));
}

void TestAtModemMessages::ring_onePerCall_data()
{
    QTest::addColumn<bool>("callerId");
    QTest::addColumn<int>("calls");
    QTest::addColumn<bool>("hangUp");
    QTest::addColumn<QString>("expectedNumber");

    QTest::newRow("four rings with caller id") << true << 1 << false << kFriend;
    QTest::newRow("caller id off") << false << 1 << false << QString();
    QTest::newRow("two calls ended by NO CARRIER") << true << 2 << true << kFriend;
    QTest::newRow("two calls apart in time") << true << 2 << false << kFriend;
}

// A modem repeats its ring notice for as long as the phone rings, but the program wants one signal
// for each call. The driver must merge the repeats and still tell a second call from a long first
// one.
void TestAtModemMessages::ring_onePerCall()
{
    QFETCH(bool, callerId);
    QFETCH(int, calls);
    QFETCH(bool, hangUp);
    QFETCH(QString, expectedNumber);
    ModemProfile profile;
    profile.callerId = callerId;
    openWith(profile);
    QSignalSpy rings(m_s->backend.get(), &ModemBackend::Ring);

    for (int call = 1; call <= calls; ++call) {
        // 150 ms apart: well inside the 500 ms the session gives a call.
        m_s->fake.ring(kFriend, 4, 150, hangUp);
        // Four rings 150 ms apart end 450 ms after the first. Adding the 500 ms of quiet gives
        // 950, within the 1100 waited below. After a hang-up, 700 leaves about 250 ms of quiet,
        // too little to end the call by time, so NO CARRIER must have done it.
        QTRY_COMPARE(rings.count(), call);
        // The call is over once NO CARRIER came or 500 ms passed quietly.
        QTest::qWait(hangUp ? 700 : 1100);
        // Checked again after the wait, since rings two to four come in during it and must not
        // raise the signal anew.
        QCOMPARE(rings.count(), call);
    }
    // Goes through every signal, so that the second call too must carry the number and not just
    // the first.
    for (const auto &args : rings)
        QCOMPARE(args.first().value<PhoneAddress>().Number, expectedNumber);
}

QTEST_GUILESS_MAIN(TestAtModemMessages)
#include "tst_atmodem_messages.moc"
