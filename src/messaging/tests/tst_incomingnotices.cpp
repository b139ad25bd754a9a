// What a desktop notification of a received message says: the sender by
// name or number, the first line of the text, cut when long.

#include "messaging/IncomingNotices.h"
#include "records/SMSStruct.h"
#include "resources/StringTables.h"
#include "telvrax/IncomingSms.h"

#include <QTest>

// The titles and bodies come from static functions of IncomingNotices, so the expected strings can
// be compared without showing a notification.
class tst_IncomingNotices : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { InstallStringTables(QLocale(QLocale::English)); }
    void messageNotice_data();
    void messageNotice();
    void callTitle();
};

void tst_IncomingNotices::messageNotice_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("body");

    // In these rows an empty name stands for a sender the phonebook does not know. The number is
    // the same throughout and set in the test itself.
    QTest::newRow("a name from the phonebook") << "Anna"
                                               << "Hello"
                                               << "SMS from Anna"
                                               << "Hello";
    QTest::newRow("no name: the number") << ""
                                         << "Hello"
                                         << "SMS from +41791234567"
                                         << "Hello";
    // The body ends at the first line break, so neither the \n nor the \r\n that follows leaves a
    // trace in it.
    QTest::newRow("first line only") << ""
                                     << "Dinner?\nBring wine\r\nAt 8"
                                     << "SMS from +41791234567"
                                     << "Dinner?";
    // A line holding only blanks counts as empty too: both "" and "  " are passed over before "See
    // you" is taken.
    QTest::newRow("blank lines before the text skipped") << ""
                                                         << "\n  \nSee you"
                                                         << "SMS from +41791234567"
                                                         << "See you";
    QTest::newRow("markup-like text kept as written") << ""
                                                      << "<b>5 < 6</b> & more"
                                                      << "SMS from +41791234567"
                                                      << "<b>5 < 6</b> & more";
    // The dots count towards the limit: 117 characters and "..." make 120.
    QTest::newRow("a long line cut to 120 characters")
        << "" << QString(200, u'x') << "SMS from +41791234567" << QString(117, u'x') + "...";
    QTest::newRow("empty text") << ""
                                << ""
                                << "SMS from +41791234567"
                                << "";
}

void tst_IncomingNotices::messageNotice()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QString, title);
    QFETCH(QString, body);

    IncomingSms sms;
    sms.Originator.Number = QStringLiteral("+41791234567");
    sms.Body = text;
    SMSStructPtr record = SMSStruct::GetInstanceFromMT(sms);
    // The name is set by hand because no phonebook takes part here. An empty one makes the title
    // fall back to the originator's number.
    record->SetName(name);
    QCOMPARE(IncomingNotices::messageTitle(*record), title);
    QCOMPARE(IncomingNotices::messageBody(*record), body);
}

void tst_IncomingNotices::callTitle()
{
    QCOMPARE(IncomingNotices::callTitle(QStringLiteral("Anna"), QStringLiteral("+41791234567")),
             QStringLiteral("Incoming call from Anna"));
    // A null QString as the name has the same effect as in a message title: the number takes its
    // place.
    QCOMPARE(IncomingNotices::callTitle(QString(), QStringLiteral("+41791234567")),
             QStringLiteral("Incoming call from +41791234567"));
}

// Only strings and records are handled, so a QCoreApplication is enough and the test runs without
// a display.
QTEST_GUILESS_MAIN(tst_IncomingNotices)
#include "tst_incomingnotices.moc"
