/*
 * Tests the driver with phones that handle messages as text instead of PDUs: choice of mode and
 * character set, sending, receiving, delivery reports and time parsing. A fresh fake session is
 * made before a test row and dropped after it. Most tests go through openTextOnly(), which turns
 * PDU mode off in the fake, sets the profile and opens. Messages are still handed to the fake as
 * PDUs, and the driver must produce from its text-mode output the events expected here. The last
 * test calls the time parser directly.
 */
#include "FakeAtSession.h"

#include "foundation/KestalError.h"
#include "telvrax/ErrorClassifier.h"
#include "telvrax/TelvraxErrors.h"
#include "telvrax/TextModeSms.h"

#include <QSignalSpy>
#include <QtTest>

using Delivery = FakeModem::ReportDelivery;
using Mode = ModemProfile::MessageMode;

// Phones that speak only text mode (3GPP TS 27.005 3 and 4): the driver
// falls back to it, or a profile asks for it, and the same events and
// errors come out; what text mode cannot send is refused.
class TestAtModemTextMode : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void open_choosesTheMessageMode_data();
    void open_choosesTheMessageMode();
    void send_textForms_data();
    void send_textForms();
    void send_refusesWhatTextModeCannotCarry_data();
    void send_refusesWhatTextModeCannotCarry();
    void receive_textForms_data();
    void receive_textForms();
    void statusReport_textForms_data();
    void statusReport_textForms();
    void parseTime_data();
    void parseTime();

private:
    void openTextOnly(const QStringList &charsets = {}, const ModemProfile &profile = {});
    std::unique_ptr<FakeAtSession> m_s;
};

static const QString kFriend = QStringLiteral("+393471234567");

// Qt Test calls this before every test function and every data row, so scripts, SIM contents and
// counted commands do not carry over from one row to the next.
void TestAtModemTextMode::init()
{
    m_s = std::make_unique<FakeAtSession>();
    QVERIFY(m_s->start());
}

void TestAtModemTextMode::cleanup()
{
    m_s.reset();
}

// Prepares the fake and the profile before opening, since mode and character set are settled
// during the start. An empty list keeps the fake's own character sets. The final check makes sure
// that the driver really ended in text mode.
void TestAtModemTextMode::openTextOnly(const QStringList &charsets, const ModemProfile &profile)
{
    m_s->fake.setPduMode(false);
    if (!charsets.isEmpty())
        m_s->fake.setCharsets(charsets);
    // The generic profile names no character set: the driver picks one.
    m_s->backend->setProfileOverride(profile);
    m_s->open();
    QVERIFY(m_s->backend->isTextMode());
}

void TestAtModemTextMode::open_choosesTheMessageMode_data()
{
    QTest::addColumn<bool>("phoneHasPdu");
    QTest::addColumn<int>("profileMode");
    QTest::addColumn<QStringList>("charsets");
    QTest::addColumn<bool>("textMode");
    QTest::addColumn<QString>("charset"); // selected; "" when the start fails

    // The rows show the order of choice in text mode: 8859-1, then IRA, then GSM. UCS2 is not
    // picked even when GSM is the sole alternative.
    const QStringList all{"GSM", "IRA", "8859-1", "UCS2"};
    QTest::newRow("PDU mode when the phone has it") << true << int(Mode::Auto) << all << false << "IRA";
    QTest::newRow("text mode when AT+CMGF=0 is refused")
        << false << int(Mode::Auto) << all << true << "8859-1";
    QTest::newRow("text mode forced by the profile") << true << int(Mode::Text) << all << true << "8859-1";
    // Here the profile rules out the fallback, so the start must fail. The empty character set
    // marks that outcome.
    QTest::newRow("PDU mode forced on a text-only phone") << false << int(Mode::Pdu) << all << false << "";
    QTest::newRow("IRA when no Latin-1 is offered")
        << false << int(Mode::Auto) << QStringList{"GSM", "IRA"} << true << "IRA";
    QTest::newRow("GSM as the last resort")
        << false << int(Mode::Auto) << QStringList{"GSM", "UCS2"} << true << "GSM";
}

void TestAtModemTextMode::open_choosesTheMessageMode()
{
    QFETCH(bool, phoneHasPdu);
    QFETCH(int, profileMode);
    QFETCH(QStringList, charsets);
    QFETCH(bool, textMode);
    QFETCH(QString, charset);
    m_s->fake.setPduMode(phoneHasPdu);
    m_s->fake.setCharsets(charsets);
    ModemProfile profile;
    profile.messageMode = Mode(profileMode);
    m_s->backend->setProfileOverride(profile);

    if (charset.isEmpty()) {
        try {
            m_s->open();
            QFAIL("Open succeeded");
        } catch (const KestalError &e) {
            QCOMPARE(telvraxOffset(e.number()), int(TelvraxErrors::OperationNotSupported));
        }
        // With PDU mode forced, text mode must not even be tried.
        QCOMPARE(m_s->fake.commandCount("AT\\+CMGF=1"), 0);
        return;
    }
    m_s->open();
    QCOMPARE(m_s->backend->State(), 2);
    QCOMPARE(m_s->backend->isTextMode(), textMode);
    QCOMPARE(m_s->fake.charset(), charset);
    // AT+CMGF=0 is sent unless the profile forces text mode, even if it is then refused. A
    // text-only phone on Auto thus sees both AT+CMGF=0 and AT+CMGF=1, a phone with PDU mode just
    // the first, and forced text mode just the second.
    QCOMPARE(m_s->fake.commandCount("AT\\+CMGF=0"), profileMode == int(Mode::Text) ? 0 : 1);
    QCOMPARE(m_s->fake.commandCount("AT\\+CMGF=1"), textMode ? 1 : 0);
    // Asks the modem to show the full message headers, a setting that concerns text mode alone.
    QCOMPARE(m_s->fake.commandCount("AT\\+CSDH=1"), textMode ? 1 : 0);
}

// Two of the AT+CSMP values depend on the row: the first rises from 17 to 49 (17 + 32) when a
// report is requested, and the last goes from 0 to 16 for a flash message.
void TestAtModemTextMode::send_textForms_data()
{
    QTest::addColumn<QString>("charset");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("flash");
    QTest::addColumn<bool>("report");
    QTest::addColumn<QString>("csmp");

    QTest::newRow("plain") << "8859-1"
                           << "Ciao, a dopo" << false << false << "AT+CSMP=17,167,0,0";
    QTest::newRow("report requested") << "8859-1"
                                      << "Report me" << false << true << "AT+CSMP=49,167,0,0";
    QTest::newRow("flash: class 0") << "8859-1"
                                    << "Look now" << true << false << "AT+CSMP=17,167,0,16";
    // These letters are in the GSM alphabet and in Latin-1 alike, so the text passes both limits.
    QTest::newRow("accented letters of the GSM alphabet in Latin-1")
        << "8859-1" << QString::fromUtf8("città è più, Ñandù £5") << false << false << "AT+CSMP=17,167,0,0";
    // In the GSM set @ and $ have other codes than in ASCII, so sending the ASCII bytes unchanged
    // would give a different text.
    QTest::newRow("the GSM set: @ and $ as their codes")
        << "GSM"
        << "mail@home $5" << false << false << "AT+CSMP=17,167,0,0";
}

void TestAtModemTextMode::send_textForms()
{
    QFETCH(QString, charset);
    QFETCH(QString, text);
    QFETCH(bool, flash);
    QFETCH(bool, report);
    QFETCH(QString, csmp);
    openTextOnly({charset, "UCS2"});
    m_s->fake.setNextReference(42);

    qint16 reference = -1;
    // SendText() is called with number, text and report flag only, so the flash row goes through
    // SendMessage() with a message object.
    if (flash) {
        OutgoingSms message;
        message.Destination.Number = "+41 79 123 45 67";
        message.Text = text;
        message.RequestReport = report;
        reference = m_s->backend->SendMessage(message);
    } else {
        reference = m_s->backend->SendText("+41 79 123 45 67", text, report);
    }
    QCOMPARE(reference, qint16(42));
    QVERIFY2(m_s->fake.commands().contains(csmp), qPrintable(m_s->fake.commands().join(' ')));
    // The spaces in the destination must be gone from the command, and the leading + gives type
    // 145.
    QVERIFY(m_s->fake.commands().contains("AT+CMGS=\"+41791234567\",145"));
    QCOMPARE(m_s->fake.submittedTexts(), QStringList{text});

    // The parameters are set again only when they change.
    m_s->backend->SendText(kFriend, "again", report);
    // The second message is a normal one with the same report flag. After a flash message the last
    // value has to go back from 16 to 0, which makes two commands. In the other rows nothing
    // changes and one is enough.
    QCOMPARE(m_s->fake.commandCount("AT\\+CSMP=.*"), flash ? 2 : 1);
}

// The third column is a word that the error description must contain, so the user learns which
// limit was hit.
void TestAtModemTextMode::send_refusesWhatTextModeCannotCarry_data()
{
    QTest::addColumn<QString>("charset");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("detail");

    // Ten digits repeated 20 times make 200 characters, more than the 160 that fit into a single
    // message.
    QTest::newRow("a long text: concatenated parts")
        << "8859-1" << QString("0123456789").repeated(20) << "parts";
    QTest::newRow("characters outside the GSM alphabet: UCS2")
        << "8859-1" << QString::fromUtf8("Привет") << "UCS2";
    // The euro sign belongs to the GSM extension table but has no place in Latin-1, so the
    // character set is the obstacle here and not the GSM alphabet.
    QTest::newRow("the euro sign in Latin-1") << "8859-1" << QString::fromUtf8("5 €") << "8859-1";
    QTest::newRow("an accented letter in IRA") << "IRA" << QString::fromUtf8("città") << "IRA";
    // Square brackets take an escape code in the GSM alphabet, and the driver does not send such
    // characters in this set.
    QTest::newRow("an extension character in the GSM set") << "GSM"
                                                           << "[x]"
                                                           << "GSM";
}

void TestAtModemTextMode::send_refusesWhatTextModeCannotCarry()
{
    QFETCH(QString, charset);
    QFETCH(QString, text);
    QFETCH(QString, detail);
    // Only one set is offered, so the driver cannot avoid the problem by choosing another.
    openTextOnly({charset});
    try {
        m_s->backend->SendText(kFriend, text, false);
        QFAIL("sent");
    } catch (const KestalError &e) {
        QCOMPARE(telvraxOffset(e.number()), int(TelvraxErrors::TextModeCannotCarry));
        QVERIFY2(e.description().contains(detail), qPrintable(e.description()));
        // The message is at fault, not the modem: the program does not restart it.
        QVERIFY(ErrorClassifier::IsMessageError(e.number()));
    }
    // The refusal must come before the submission begins, and the connection must stay ready for
    // the next message.
    QCOMPARE(m_s->fake.commandCount("AT\\+CMGS=.*"), 0);
    QCOMPARE(m_s->backend->State(), 2);
}

void TestAtModemTextMode::receive_textForms_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<QStringList>("pdus");
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("encoding");

    const QStringList plain{FakeModem::deliverPdu(kFriend, "Ciao, see you at 8?")};
    const QStringList ucs2{FakeModem::deliverPduUcs2(kFriend, QString::fromUtf8("Привет, мир"))};
    const QStringList parts{FakeModem::deliverPdu(kFriend, "Hello ", 9, 2, 1),
                            FakeModem::deliverPdu(kFriend, "world", 9, 2, 2)};
    const QStringList data{FakeModem::deliverPduData(kFriend, QByteArray::fromHex("C0FFEE"))};
    // Three ways of arrival times four contents give twelve rows. The encoding is 7 for text, UCS2
    // included, and 8 for binary data, whose body is given as hex digits.
    for (const char *form : {"routed", "announced", "listing"}) {
        const QString f = QString::fromLatin1(form);
        QTest::addRow("%s, plain text", form) << f << plain << "Ciao, see you at 8?" << 7;
        QTest::addRow("%s, UCS2 as hex", form) << f << ucs2 << QString::fromUtf8("Привет, мир") << 7;
        QTest::addRow("%s, two parts with a header", form) << f << parts << "Hello world" << 7;
        QTest::addRow("%s, 8-bit data", form) << f << data << "C0FFEE" << 8;
    }
}

void TestAtModemTextMode::receive_textForms()
{
    QFETCH(QString, form);
    QFETCH(QStringList, pdus);
    QFETCH(QString, body);
    QFETCH(int, encoding);
    ModemProfile profile;
    // Decides between the two live forms: routed messages arrive with their content, announced
    // ones are stored first and must be fetched.
    profile.routeMessages = form == "routed";
    // For a listing the messages have to be on the SIM already when the session opens.
    if (form == "listing") {
        for (const QString &pdu : pdus)
            m_s->fake.addSimMessage(pdu, 1);
    }
    openTextOnly({}, profile);
    QSignalSpy received(m_s->backend.get(), &ModemBackend::MessageReceived);
    QSignalSpy problems(m_s->backend.get(), &ModemBackend::ModemError);

    IncomingSms message;
    if (form == "listing") {
        const QList<IncomingSms> messages = m_s->backend->ReadSimMessages(0, true);
        QCOMPARE(messages.size(), 1);
        message = messages.first();
        QVERIFY(m_s->fake.simMessages().isEmpty());
        // Text mode names the status as a word, where the PDU mode listing uses the number 4.
        QVERIFY(m_s->fake.commands().contains("AT+CMGL=\"ALL\""));
    } else {
        for (const QString &pdu : pdus)
            m_s->fake.deliver(pdu);
        // Indications arrive through the event loop, so the test waits. The two parts must still
        // raise one signal.
        QTRY_COMPARE(received.count(), 1);
        message = received.first().first().value<IncomingSms>();
    }
    QCOMPARE(message.Body, body);
    QCOMPARE(message.Encoding, encoding);
    QCOMPARE(message.Originator.Number, kFriend);
    // The fake's messages carry this time in UTC, while the driver reports local time. Converting
    // the expected value keeps the test valid in any time zone.
    QCOMPARE(message.Timestamp, QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), QTimeZone::utc()).toLocalTime());
    // Neither decoding nor joining may have raised an error along the way.
    QCOMPARE(problems.count(), 0);
}

void TestAtModemTextMode::statusReport_textForms_data()
{
    QTest::addColumn<bool>("routeReports");
    QTest::newRow("routed +CDS") << true;
    QTest::newRow("stored +CDSI, read with +CMGR") << false;
}

// Sends with a report request and follows the report back, either routed at once or stored and
// then fetched. Both ways must give the same reference, recipient and status.
void TestAtModemTextMode::statusReport_textForms()
{
    QFETCH(bool, routeReports);
    ModemProfile profile;
    profile.routeReports = routeReports;
    openTextOnly({}, profile);
    m_s->fake.setReportStatus(0x41); // permanent error: rejected
    m_s->fake.setNextReference(77);
    // Connected before sending, because the report may arrive soon after the submission.
    QSignalSpy reports(m_s->backend.get(), &ModemBackend::StatusReport);

    const qint16 reference = m_s->backend->SendText(kFriend, "report me", true);

    QTRY_COMPARE(reports.count(), 1);
    const auto report = reports.first().first().value<StatusReportInfo>();
    // Reference 77 must come back both from SendText() and in the report, as it is what ties a
    // report to its message.
    QCOMPARE(report.Reference, reference);
    QCOMPARE(report.Recipient.Number, kFriend);
    // The raw status 0x41 set above is reported as 4.
    QCOMPARE(report.DeliveryStatus, 4);
    QVERIFY(report.DischargeTime.isValid());
    // A stored report must be removed from the SIM once it is read. That can happen after the
    // signal, hence the repeated check.
    QTRY_VERIFY(m_s->fake.simMessages().isEmpty());
}

void TestAtModemTextMode::parseTime_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QDateTime>("expected");
    // The zone counts quarters of an hour: +08 is 8 x 15 = 120 minutes, or 7200 seconds.
    QTest::newRow("Italian summer time") << QByteArray("24/05/06,07:08:09+08")
                                         << QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), QTimeZone(7200));
    // The sign applies to the whole offset: -20 is 20 x 15 = 300 minutes west, or -18000 seconds.
    QTest::newRow("west of Greenwich") << QByteArray("11/02/28,11:50:50-20")
                                       << QDateTime(QDate(2011, 2, 28), QTime(11, 50, 50), QTimeZone(-18000));
    QTest::newRow("no zone") << QByteArray("24/05/06,07:08:09")
                             << QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), QTimeZone(0));
    // Month 13 must give an invalid time and not roll over into the next year.
    QTest::newRow("not a time") << QByteArray("24/13/06,07:08:09+00") << QDateTime();
}

void TestAtModemTextMode::parseTime()
{
    QFETCH(QByteArray, text);
    QFETCH(QDateTime, expected);
    const QDateTime parsed = TextModeSms::parseTime(text);
    QCOMPARE(parsed.isValid(), expected.isValid());
    if (expected.isValid()) {
        QCOMPARE(parsed, expected);
        // Comparing two QDateTime values compares the moment alone, so a time converted to another
        // zone would pass. The offset is therefore checked separately.
        QCOMPARE(parsed.offsetFromUtc(), expected.offsetFromUtc());
    }
}

// Runs the tests with a QCoreApplication, which supplies the event loop without needing a display.
// The moc file is included after it because the class with Q_OBJECT is defined in this source
// file.
QTEST_GUILESS_MAIN(TestAtModemTextMode)
#include "tst_atmodem_textmode.moc"
