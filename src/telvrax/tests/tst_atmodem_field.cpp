#include "FakeAtSession.h"

#include "foundation/KestalError.h"
#include "telvrax/TelvraxErrors.h"

#include <QSignalSpy>
#include <QtTest>

// Habits of real modems met in the field: what they put around a PDU, stored
// messages that cannot be decoded.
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

private:
    std::unique_ptr<FakeAtSession> m_s;
};

static const QString kFriend = QStringLiteral("+393471234567");

static QList<ModemErrorInfo> errors(const QSignalSpy &spy)
{
    QList<ModemErrorInfo> out;
    for (const auto &args : spy)
        out << args.first().value<ModemErrorInfo>();
    return out;
}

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
        QTRY_COMPARE(received.count(), 1);
        messages << received.first().first().value<IncomingSms>();
    }
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first().Body, QString("Arrivo alle 8"));
    QCOMPARE(messages.first().Originator.Number, kFriend);
    QCOMPARE(problems.count(), 0);
}

void TestAtModemField::undecodableMessage_isReportedAndStaysStored_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("scriptPattern");
    QTest::addColumn<QStringList>("scriptAnswer");
    QTest::addColumn<int>("expectedError");

    // "0004": a DELIVER cut short after its first octet.
    QTest::newRow("listing: PDU cut short") << "listing"
                                            << "" << QStringList() << int(TelvraxErrors::InvalidPdu);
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
    int index = -1;
    if (form == "listing" && scriptPattern.isEmpty())
        index = m_s->fake.addSimMessage("0004", 1);
    m_s->open();
    QSignalSpy received(m_s->backend.get(), &ModemBackend::MessageReceived);
    QSignalSpy problems(m_s->backend.get(), &ModemBackend::ModemError);

    if (form == "listing") {
        if (index < 0)
            index = 7;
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
    QVERIFY(TelvraxErrors::offsetOf(problem.Error.number) > 0);
    if (index >= 0)
        QVERIFY2(problem.Error.description.contains(QString::number(index)),
                 qPrintable(problem.Error.description));
    QCOMPARE(received.count(), 0);
    QCOMPARE(m_s->fake.commandCount("AT\\+CMGD=.*"), 0);
    if (form != "routed" && scriptPattern.isEmpty())
        QCOMPARE(m_s->fake.simMessages().size(), 1);

    // The next message is handled as usual.
    m_s->fake.clearScripts();
    m_s->fake.deliver(FakeModem::deliverPdu(kFriend, "fine"));
    QTRY_COMPARE(received.count(), 1);
    QCOMPARE(received.first().first().value<IncomingSms>().Body, QString("fine"));
    QCOMPARE(problems.count(), 1);
}

QTEST_GUILESS_MAIN(TestAtModemField)
#include "tst_atmodem_field.moc"
