/*
 * Exercises a modem backend against a scripted fake modem that sits at the other end of the line,
 * both reached through m_s. A test sets up the fake's SIM contents, counters or reference, queues
 * scripted answers or injected lines for commands matching a pattern, and then makes a backend
 * call that blocks until it is answered or fails. The script therefore has to be in place before
 * the call it is meant for. Results are checked on three sides: the value returned or KestalError
 * raised, the signals caught by QSignalSpy, and the fake's own record of commands and PDUs.
 */
#include "AtDriverTest.h"

#include "foundation/KestalError.h"
#include "telvrax/TelvraxErrors.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

// How the AT conversation copes with a real line: codes that arrive inside
// an answer, garbage, slow and missing answers, a modem that goes away, and
// calls that come in while another command is in flight.
class TestAtModemConversation : public AtDriverTest
{
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with its rows by name: the slot ending in _data runs first, then the
    // test runs once per row. Rename both together, or the QFETCH calls find no data.
    void unsolicitedInsideAnswer_data();
    void unsolicitedInsideAnswer();
    void arrivalNoticeDuringListing_data();
    void arrivalNoticeDuringListing();
    void garbage_data();
    void garbage();
    void callWhileCommandInFlight_waitsItsTurn_data();
    void callWhileCommandInFlight_waitsItsTurn();
    void incomingMessageDuringSend_readAfterwards();
    void slowAnswer_withinTimeoutSucceeds();
    void lateAnswer_isNotTakenForTheNextCommand();
    void hangUp_data();
    void hangUp();
    void hangUp_whileIdle();
    void transcript_replaysARealStartUp_data();
    void transcript_replaysARealStartUp();
};

void TestAtModemConversation::unsolicitedInsideAnswer_data()
{
    QTest::addColumn<QStringList>("inserted");
    QTest::addColumn<QString>("expectedEvent");

    const QString deliver = FakeModem::deliverPdu(kFriend, "between the lines");
    // The length in a +CMT header counts octets, not hex digits, and leaves out the service centre
    // field, here one octet. A PDU of 50 digits is 25 octets and is announced as 24.
    const int length = deliver.size() / 2 - 1;
    QTest::newRow("+CMT with its PDU line")
        << QStringList{QStringLiteral("+CMT: ,%1").arg(length), deliver} << "MessageReceived";
    QTest::newRow("RING and +CLIP") << QStringList{"RING", "+CLIP: \"+393471234567\",145,,,,0"} << "Ring";
    // An empty event name means the code must be swallowed: neither signal may fire.
    QTest::newRow("vendor code") << QStringList{"^RSSI: 14"} << "";
}

void TestAtModemConversation::unsolicitedInsideAnswer()
{
    QFETCH(QStringList, inserted);
    QFETCH(QString, expectedEvent);
    m_s->open();
    m_s->fake.addSimMessage(FakeModem::deliverPdu(kFriend, "between the lines"), 0);
    m_s->fake.addSimMessage(FakeModem::deliverPdu(kFriend, "second"), 1);
    QSignalSpy received(m_s->backend.get(), &ModemBackend::MessageReceived);
    QSignalSpy rings(m_s->backend.get(), &ModemBackend::Ring);

    // Between the first +CMGL header line and the rest of the listing.
    m_s->fake.injectDuring("AT\\+CMGL=4", inserted);
    const QList<IncomingSms> listed = m_s->backend->ReadSimMessages(0, false);

    QCOMPARE(listed.size(), 2);
    QCOMPARE(listed[0].Body, QString("between the lines"));
    QCOMPARE(listed[1].Body, QString("second"));
    if (expectedEvent == "MessageReceived") {
        QTRY_COMPARE(received.count(), 1);
        // The injected message has the same text as the first stored one, so that body must turn
        // up twice: once in the listing and once through the signal.
        QCOMPARE(received.first().first().value<IncomingSms>().Body, QString("between the lines"));
    } else if (expectedEvent == "Ring") {
        QTRY_COMPARE(rings.count(), 1);
        QCOMPARE(rings.first().first().value<PhoneAddress>().Number, kFriend);
    }
    m_s->backend->SimCapacity(); // a round trip: anything queued is handled by now
    // The waits above end at the first signal, so these exact counts catch a second one. For the
    // vendor code they are the only check that nothing was emitted.
    QCOMPARE(received.count(), expectedEvent == "MessageReceived" ? 1 : 0);
    QCOMPARE(rings.count(), expectedEvent == "Ring" ? 1 : 0);
}

void TestAtModemConversation::arrivalNoticeDuringListing_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<int>("announced");
    QTest::addColumn<QStringList>("handedOver");
    // With which 0 the listing returns both stored messages, so a notice for index 1 names one the
    // caller already gets, and no signal may follow. With which 1 it leaves out "second" at index
    // 2, which nobody would see unless the backend read it and emitted it.
    QTest::newRow("a listed message: the listing's caller has it") << 0 << 1 << QStringList{};
    QTest::newRow("one the listing left out: read and handed over") << 1 << 2 << QStringList{"second"};
}

void TestAtModemConversation::arrivalNoticeDuringListing()
{
    QFETCH(int, which);
    QFETCH(int, announced);
    QFETCH(QStringList, handedOver);
    m_s->open();
    QCOMPARE(m_s->fake.addSimMessage(FakeModem::deliverPdu(kFriend, "between the lines"), 0), 1);
    QCOMPARE(m_s->fake.addSimMessage(FakeModem::deliverPdu(kFriend, "second"), 1), 2);
    QSignalSpy received(m_s->backend.get(), &ModemBackend::MessageReceived);

    // The pattern leaves the +CMGL argument open because it changes with the row's choice of
    // messages.
    m_s->fake.injectDuring("AT\\+CMGL=.*", {QStringLiteral("+CMTI: \"SM\",%1").arg(announced)});
    const QList<IncomingSms> listed = m_s->backend->ReadSimMessages(which, false);
    // value(0) gives an empty message when the list is empty, so a lost listing fails the
    // comparison instead of reading out of range.
    QCOMPARE(listed.value(0).Body, QString("between the lines"));
    m_s->backend->SimCapacity(); // a round trip: anything queued is handled by now
    QStringList bodies;
    for (const QList<QVariant> &event : received)
        bodies << event.first().value<IncomingSms>().Body;
    QCOMPARE(bodies, handedOver);
    QCOMPARE(m_s->fake.simMessages().size(), 2); // nothing deleted that the user did not ask for
}

void TestAtModemConversation::garbage_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QByteArray>("bytes");

    // The length is given because the data holds a zero byte, at which a plain C string would end.
    // The 15 bytes are the 14 written out plus the literal's own terminating zero.
    const QByteArray binary("\xFF\xFE\x00\x13\x11\x80garbage\x7F", 15);
    QTest::newRow("binary bytes while idle") << "idle" << binary + "\r\n";
    // With no line end, these bytes are still pending when the next answer arrives and run into
    // its start.
    QTest::newRow("binary bytes without a line end") << "idle" << binary;
    // A bare +CMT followed by a line of digits resembles a message header with its PDU, yet must
    // not produce a message.
    QTest::newRow("text lines while idle") << "idle" << QByteArray("\r\nHELLO?\r\n+CMT\r\n12,34\r\n");
    QTest::newRow("binary inside an answer") << "inside" << binary + "\r\n";
    QTest::newRow("NUL padding inside an answer") << "inside" << QByteArray("\0\0\0\r\n", 5);
    // Line noise of a bad cable or a wrong baud rate.
    QRandomGenerator random(20240506);
    // The seed is fixed, so every run injects the same 4096 bytes and a failure can be repeated.
    // The loop overwrites the whole array, which is why it can start uninitialized.
    QByteArray noise(4096, Qt::Uninitialized);
    for (char &c : noise)
        c = char(random.bounded(256));
    QTest::newRow("4 KB of random bytes while idle") << "idle" << noise;
}

void TestAtModemConversation::garbage()
{
    QFETCH(QString, where);
    QFETCH(QByteArray, bytes);
    m_s->fake.setSimCapacity(25);
    m_s->open();
    QSignalSpy received(m_s->backend.get(), &ModemBackend::MessageReceived);
    QSignalSpy rings(m_s->backend.get(), &ModemBackend::Ring);
    QSignalSpy status(m_s->backend.get(), &ModemBackend::NewStatus);

    if (where == "idle") {
        m_s->fake.injectRaw(bytes);
        QCOMPARE(m_s->backend->SimCapacity(), 25);
    } else {
        QString escaped;
        // The bytes travel inside a text line of the script, so each is written as an escape of
        // two digits: carriage return becomes \x0d. The cast to quint8 keeps bytes from 0x80 up
        // from being taken as negative.
        for (char c : bytes)
            escaped += QStringLiteral("\\x%1").arg(quint8(c), 2, 16, QLatin1Char('0'));
        m_s->fake.injectDuring("AT\\+CPMS\\?", {"@raw " + escaped});
        QCOMPARE(m_s->backend->SimCapacity(), 25);
    }
    m_s->fake.setNextReference(3);
    // Sending needs two exchanges, the prompt and then the PDU, so a correct reference shows the
    // conversation is back in step after the noise.
    QCOMPARE(m_s->backend->SendText(kFriend, "still fine", false), qint16(3));
    QCOMPARE(received.count(), 0);
    QCOMPARE(rings.count(), 0);
    QCOMPARE(status.count(), 0);
}

void TestAtModemConversation::callWhileCommandInFlight_waitsItsTurn_data()
{
    QTest::addColumn<QString>("outer");
    QTest::addColumn<QString>("nested");
    QTest::newRow("counters during a slow listing") << "list"
                                                    << "capacity";
    QTest::newRow("send while a send waits for its prompt") << "send"
                                                            << "send";
    QTest::newRow("listing while a send waits for its answer") << "send"
                                                               << "list";
}

void TestAtModemConversation::callWhileCommandInFlight_waitsItsTurn()
{
    QFETCH(QString, outer);
    QFETCH(QString, nested);
    m_s->fake.setSimCapacity(40);
    m_s->fake.addSimMessage(FakeModem::deliverPdu(kFriend, "listed"));
    m_s->open();
    // In the row with two sends, the outer one uses up both one-time scripts and gets 7, while the
    // nested one gets the fake's usual answer with 8. Swapped replies would fail both checks.
    m_s->fake.setNextReference(8); // the scripted answer below gives 7
    m_s->fake.script("AT\\+CMGL=4",
                     {"@delay 300", "+CMGL: 1,1,,24", FakeModem::deliverPdu(kFriend, "listed"), "OK"});
    m_s->fake.scriptOnce("AT\\+CMGS=.*", {"@delay 200", "@prompt"});
    m_s->fake.scriptOnce("[0-9A-F]+", {"@delay 200", "+CMGS: 7", "OK"});

    // Each action checks its own answer, so a reply taken by the wrong
    // caller shows.
    const auto act = [this](const QString &what, int reference) {
        if (what == "capacity")
            return m_s->backend->SimCapacity() == 40;
        if (what == "list") {
            const QList<IncomingSms> listed = m_s->backend->ReadSimMessages(0, false);
            return listed.size() == 1 && listed.first().Body == "listed";
        }
        return m_s->backend->SendText(kFriend, what, false) == reference;
    };
    // A handler (here a timer) that calls the backend while the first call
    // waits, as a received-message handler that sends a reply.
    bool nestedOk = false;
    QString nestedError;
    // The zero timer fires once an event loop runs, and the first to run is the one inside the
    // outer call's wait. The exception is caught within the handler because it must not pass
    // through Qt's event loop.
    QTimer::singleShot(0, m_s->backend.get(), [&] {
        try {
            nestedOk = act(nested, 8);
        } catch (const KestalError &e) {
            nestedError = e.description();
        }
    });
    QVERIFY(act(outer, 7));
    // Either a right answer or an error ends this wait. A wrong answer without an error sets
    // neither, so the wait times out and fails.
    QTRY_VERIFY(nestedOk || !nestedError.isEmpty());
    QCOMPARE(nestedError, QString());
    // Right answers alone don't prove the calls took turns, so the fake's count of overlapping
    // commands is checked too.
    QCOMPARE(m_s->fake.overlappingCommands(), 0);
    if (outer == "send" && nested == "send")
        QCOMPARE(m_s->fake.submittedPdus().size(), 2);
}

void TestAtModemConversation::incomingMessageDuringSend_readAfterwards()
{
    m_s->open();
    const int index = m_s->fake.addSimMessage(FakeModem::deliverPdu(kFriend, "arrived mid-send"), 0);
    QSignalSpy received(m_s->backend.get(), &ModemBackend::MessageReceived);
    m_s->fake.setNextReference(61);
    // A line of nothing but hex digits is the PDU, so the notice falls between the PDU and its
    // +CMGS answer, when a read command would break into the send.
    m_s->fake.script("[0-9A-F]+", {"@delay 100", QStringLiteral("+CMTI: \"SM\",%1").arg(index), "@delay 100",
                                   "+CMGS: 61", "OK"});

    QCOMPARE(m_s->backend->SendText(kFriend, "going out", false), qint16(61));
    QTRY_COMPARE(received.count(), 1);
    QCOMPARE(received.first().first().value<IncomingSms>().Body, QString("arrived mid-send"));
    const QStringList sent = m_s->fake.commands();
    // The read must come after the PDU in the command log. If it never happened, indexOf gives -1
    // and the check fails as well.
    QVERIFY(sent.indexOf(QStringLiteral("AT+CMGR=%1").arg(index)) >
            sent.indexOf(m_s->fake.submittedPdus().first()));
    QCOMPARE(m_s->fake.overlappingCommands(), 0);
}

void TestAtModemConversation::slowAnswer_withinTimeoutSucceeds()
{
    m_s->fake.setSimCapacity(12);
    // The last argument is the answer time-out in seconds: the scripted 800 ms stays well inside 2
    // s.
    m_s->open(2, QString(), 2);
    m_s->fake.scriptOnce("AT\\+CPMS\\?", {"@delay 800", "+CPMS: \"SM\",0,12,\"SM\",0,12,\"SM\",0,12", "OK"});
    QCOMPARE(m_s->backend->SimCapacity(), 12);
}

void TestAtModemConversation::lateAnswer_isNotTakenForTheNextCommand()
{
    m_s->fake.setSimCapacity(12);
    m_s->open(2, QString(), 1);
    // Answers after the 1 s time-out, with counters the next call must not see.
    m_s->fake.scriptOnce("AT\\+CPMS\\?", {"@delay 1300", "+CPMS: \"SM\",9,99,\"SM\",9,99,\"SM\",9,99", "OK"});
    QElapsedTimer timer;
    timer.start();
    try {
        m_s->backend->SimCapacity();
        QFAIL("the slow answer was waited for");
    } catch (const KestalError &e) {
        QCOMPARE(telvraxOffset(e.number()), int(TelvraxErrors::NoAnswer));
    }
    // The call must give up at about 1000 ms, before the late answer at 1300 ms. That answer then
    // arrives while the next query may be waiting, which must still return 12 and not 99.
    QVERIFY(timer.elapsed() < 1250);
    QCOMPARE(m_s->backend->SimCapacity(), 12);
    QCOMPARE(m_s->backend->SimMessageCount(), 0);
}

void TestAtModemConversation::hangUp_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("operation");

    QTest::newRow("while listing") << "AT\\+CMGL=4"
                                   << "read";
    QTest::newRow("before the send prompt") << "AT\\+CMGS=.*"
                                            << "send";
    QTest::newRow("after the PDU") << "[0-9A-F]+"
                                   << "send";
    QTest::newRow("while reading the phonebook") << "AT\\+CPBR=\\?"
                                                 << "phonebook";
}

void TestAtModemConversation::hangUp()
{
    QFETCH(QString, pattern);
    QFETCH(QString, operation);
    // The time-out is 5 s and the line drops after 100 ms, so an error within 2 s can only come
    // from noticing the hang-up.
    m_s->open(2, QString(), 5);
    QSignalSpy status(m_s->backend.get(), &ModemBackend::NewStatus);
    m_s->fake.script(pattern, {"@delay 100", "@hangup"});

    QElapsedTimer timer;
    timer.start();
    try {
        if (operation == "read")
            m_s->backend->ReadSimMessages(0, false);
        else if (operation == "send")
            m_s->backend->SendText(kFriend, "into the void", false);
        else
            m_s->backend->ReadSimPhonebook();
        QFAIL("the operation succeeded");
    } catch (const KestalError &e) {
        QCOMPARE(telvraxOffset(e.number()), int(TelvraxErrors::ConnectionLost));
    }
    QVERIFY2(timer.elapsed() < 2000, "waited for the time-out instead of noticing the hang-up");
    QCOMPARE(m_s->backend->State(), 0);
    // The loss is announced exactly once, with state 0. The interrupted call reports
    // ConnectionLost, while later calls report NotConnected.
    QCOMPARE(status.count(), 1);
    QCOMPARE(status.first().first().toInt(), 0);
    try {
        m_s->backend->SimCapacity();
        QFAIL("a call after the hang-up succeeded");
    } catch (const KestalError &e) {
        QCOMPARE(telvraxOffset(e.number()), int(TelvraxErrors::NotConnected));
    }
}

void TestAtModemConversation::hangUp_whileIdle()
{
    m_s->open();
    QSignalSpy status(m_s->backend.get(), &ModemBackend::NewStatus);
    m_s->fake.hangUp();
    // No call is in flight to report the loss, so the state changes only when the event loop
    // handles it, hence the waiting comparison.
    QTRY_COMPARE(m_s->backend->State(), 0);
    QCOMPARE(status.count(), 1);
    m_s->backend->Close(); // harmless on a lost connection
    QCOMPARE(status.count(), 1);
}

void TestAtModemConversation::transcript_replaysARealStartUp_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("modemType");
    QTest::addColumn<QString>("manufacturer");
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("expectedError");

    QTest::newRow("Huawei E173 stick") << "huawei-e173-startup.log" << 15 << "huawei"
                                       << "E173" << 0;
    QTest::newRow("Wavecom Fastrack, SIM PIN") << "wavecom-fastrack-sim-pin.log" << 2 << "WAVECOM MODEM"
                                               << "MULTIBAND  900E  1800" << int(TelvraxErrors::SimNotReady);
    QTest::newRow("Siemens MC35i, echo and noise") << "siemens-mc35i-startup.log" << 4 << "SIEMENS"
                                                   << "MC35i" << 0;
}

void TestAtModemConversation::transcript_replaysARealStartUp()
{
    QFETCH(QString, file);
    QFETCH(int, modemType);
    QFETCH(QString, manufacturer);
    QFETCH(QString, model);
    QFETCH(int, expectedError);
    QString error;
    QVERIFY2(m_s->fake.loadTranscript(QStringLiteral(VARDECK_TEST_DATA_DIR "/transcripts/") + file, &error),
             qPrintable(error));
    int raised = 0;
    try {
        // Open is called directly to pass the row's modem type and to turn a raised error into a
        // number, which stays 0 on success.
        m_s->backend->Open(modemType, 100, QString(), 2, 2, 0);
    } catch (const KestalError &e) {
        raised = telvraxOffset(e.number());
    }
    QCOMPARE(raised, expectedError);
    // These hold for the SIM PIN row too: the open fails with SimNotReady and the state is 0, but
    // the manufacturer and model read before that are kept.
    QCOMPARE(m_s->backend->Manufacturer(), manufacturer);
    QCOMPARE(m_s->backend->Model(), model);
    QCOMPARE(m_s->backend->State(), expectedError ? 0 : 2);
}

// The guiless main creates a QCoreApplication, which gives the event loop that timers and signal
// waits need without requiring a display. The moc file is included because the Q_OBJECT class is
// defined in this source file, not in a header.
QTEST_GUILESS_MAIN(TestAtModemConversation)
#include "tst_atmodem_conversation.moc"
