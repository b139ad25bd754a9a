/*
 * Checks how a message record is filled and shown: its defaults, the link between its two times,
 * its display text, its status words, and the two factories that build it from a status report or
 * a received message. The tables of the data slots feed one row at a time to the slot of the same
 * name. The factory tests read the result back through the same getters and display call that the
 * earlier tests pin down, so a fault in those shows up in both places.
 */
#include "records/SMSStruct.h"
#include "records/StatusText.h"

#include "telvrax/IncomingSms.h"
#include "telvrax/StatusReportInfo.h"

#include <QTest>

class tst_SmsStruct : public QObject
{
    Q_OBJECT

private slots:
    void newRecord_hasDefaults();
    void timestamp_alsoSetsLastUpdate();
    void userDataString_data();
    void userDataString();
    void statusWords_data();
    void statusWords();
    void fromStatusReport_fillsSentRecord();
    void fromReceivedMessage_data();
    void fromReceivedMessage();
};

namespace {
// Builds a string in which each character stands for one byte, the form the record uses for
// headers and binary bodies. Adding the codes one by one also keeps a zero byte, at which a plain
// string literal would end.
QString bytes(std::initializer_list<int> codes)
{
    QString text;
    for (int code : codes)
        text += QChar(code);
    return text;
}
} // namespace

void tst_SmsStruct::newRecord_hasDefaults()
{
    // The constructor stamps the current time, which cannot be known exactly, so the clock is read
    // before and after and the stamp must lie between the two.
    const QDateTime before = QDateTime::currentDateTime();
    const SMSStruct record;
    const QDateTime after = QDateTime::currentDateTime();
    QCOMPARE(record.MsgType(), 0);
    // The cast gives both sides of the comparison the same type, which QCOMPARE's plain template
    // needs.
    QCOMPARE(record.MsgRef(), qint16(-1));
    QCOMPARE(record.Status(), 9);
    QCOMPARE(StatusText(record.Status()), QStringLiteral("UNKNOWN"));
    QCOMPARE(record.BodyEncoding(), qint16(7));
    QCOMPARE(record.StatusReportRequest(), false);
    QCOMPARE(record.ModemResult(), 0);
    QVERIFY(record.Timestamp() >= before && record.Timestamp() <= after);
    // Both times must be the same instant, not merely close to each other.
    QCOMPARE(record.LastUpdate(), record.Timestamp());
}

void tst_SmsStruct::timestamp_alsoSetsLastUpdate()
{
    SMSStruct record;
    const QDateTime sent(QDate(2024, 3, 5), QTime(10, 0));
    record.SetTimestamp(sent);
    QCOMPARE(record.LastUpdate(), sent);
    const QDateTime delivered = sent.addSecs(90);
    // SetLastUpdate leaves Timestamp at 10:00:00 and moves LastUpdate to 10:01:30. Since
    // SetTimestamp writes both, code that sets the two must call it first or lose the later time.
    record.SetLastUpdate(delivered);
    QCOMPARE(record.Timestamp(), sent);
    QCOMPARE(record.LastUpdate(), delivered);
}

void tst_SmsStruct::userDataString_data()
{
    QTest::addColumn<int>("encoding");
    QTest::addColumn<QString>("udh");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("expected");

    QTest::newRow("line feed becomes the separator") << 7 << ""
                                                     << "a\nb"
                                                     << " "
                                                     << "a b";
    QTest::newRow("empty separator keeps line feeds") << 7 << ""
                                                      << "a\nb"
                                                      << ""
                                                      << "a\nb";
    // With a text body just the header goes into brackets, as hex: 05 00 becomes [0500], and the
    // body follows as readable text.
    QTest::newRow("header shown in hex before the text") << 7 << bytes({0x05, 0x00}) << "a\nb"
                                                         << " "
                                                         << "[0500]a b";
    // In a binary body 0x0A is data, not a line feed, so it appears as 0A and the separator has no
    // effect.
    QTest::newRow("binary body in hex, separator ignored") << 8 << "" << bytes({0x01, 0xAB, 0x0A}) << " "
                                                           << "[01AB0A]";
    // Header and binary body share one pair of brackets: 06 05 and the letter A, 0x41, give
    // [060541].
    QTest::newRow("binary with header") << 8 << bytes({0x06, 0x05}) << "A"
                                        << "\n"
                                        << "[060541]";
    // An empty binary body still shows its brackets, which tells it from an empty text.
    QTest::newRow("empty binary") << 8 << ""
                                  << ""
                                  << " "
                                  << "[]";
    // The euro sign does not fit in one byte, so this row also shows that text characters pass
    // through whole.
    QTest::newRow("other encodings are text")
        << 16 << "" << QString::fromUtf8("Grüße\n€") << "|" << QString::fromUtf8("Grüße|€");
}

void tst_SmsStruct::userDataString()
{
    QFETCH(int, encoding);
    QFETCH(QString, udh);
    QFETCH(QString, body);
    QFETCH(QString, separator);
    QFETCH(QString, expected);
    SMSStruct record;
    record.SetBodyEncoding(qint16(encoding));
    record.SetUDH(udh);
    record.SetBody(body);
    QCOMPARE(record.UserDataString(separator), expected);
}

void tst_SmsStruct::statusWords_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("word");
    QTest::addColumn<bool>("final");
    QTest::newRow("delivered") << 0 << "OK" << true;
    QTest::newRow("waiting") << 1 << "WAIT" << false;
    QTest::newRow("expired") << 2 << "EXPIRED" << true;
    QTest::newRow("cancelled") << 3 << "CANCELLED" << true;
    QTest::newRow("rejected") << 4 << "REJECTED" << true;
    // A code without a word gives an empty string and does not count as final, so a record
    // carrying it is still treated as open.
    QTest::newRow("code without a word") << 5 << "" << false;
    QTest::newRow("unknown") << 9 << "UNKNOWN" << false;
    QTest::newRow("negative code") << -1 << "" << false;
}

void tst_SmsStruct::statusWords()
{
    QFETCH(int, status);
    QFETCH(QString, word);
    QFETCH(bool, final);
    // The word comes from a free function and finality from the record, so one row holds the two
    // to the same reading of a code.
    QCOMPARE(StatusText(status), word);
    SMSStruct record;
    record.SetStatus(status);
    QCOMPARE(record.IsFinalStatus(), final);
}

void tst_SmsStruct::fromStatusReport_fillsSentRecord()
{
    StatusReportInfo report;
    report.Reference = 42;
    report.Recipient.Number = "+447700900123";
    report.SubmitTime = QDateTime(QDate(2024, 3, 5), QTime(10, 0));
    // Discharge is two minutes after submission, so the test can tell a LastUpdate taken from the
    // report from one that merely follows Timestamp.
    report.DischargeTime = QDateTime(QDate(2024, 3, 5), QTime(10, 2));
    report.DeliveryStatus = StatusReportInfo::Expired;

    const SMSStructPtr record = SMSStruct::GetInstanceFromSR(report);
    QCOMPARE(record->MsgType(), 0);
    QCOMPARE(record->MsgRef(), qint16(42));
    QCOMPARE(record->Destination(), QStringLiteral("+447700900123"));
    QCOMPARE(record->Timestamp(), report.SubmitTime);
    QCOMPARE(record->LastUpdate(), report.DischargeTime);
    // The report itself carries no request flag here; the factory sets it, since a report belongs
    // to a message that asked for one.
    QVERIFY(record->StatusReportRequest());
    QCOMPARE(record->Status(), 2);
    QVERIFY(record->Body().isEmpty() && record->Name().isEmpty() && record->UDH().isEmpty());
}

void tst_SmsStruct::fromReceivedMessage_data()
{
    QTest::addColumn<int>("encoding");
    QTest::addColumn<QString>("componentBody");
    QTest::addColumn<QByteArray>("udh");
    QTest::addColumn<QString>("display");

    QTest::newRow("text keeps its body") << 7 << "Ciao\nA presto" << QByteArray() << "Ciao A presto";
    // The length is given because the second byte of the header is zero and would otherwise end
    // the array after one byte.
    QTest::newRow("text with a header")
        << 7 << "part" << QByteArray("\x05\x00\x03\x2A\x02\x01", 6) << "[0500032A0201]part";
    // The component hands binary data over as hex; the record holds bytes.
    QTest::newRow("binary given as hex") << 8 << "41ab" << QByteArray("\x06\x05", 2) << "[060541AB]";
    // Z is not a hex digit, so the body stays as the two characters A and Z and shows as 41 5A. In
    // the row above, "41ab" is decoded to two bytes first, so it shows as 41AB and not as the
    // codes of four letters.
    QTest::newRow("binary that is not hex kept as it is") << 8 << "AZ" << QByteArray() << "[415A]";
}

void tst_SmsStruct::fromReceivedMessage()
{
    QFETCH(int, encoding);
    QFETCH(QString, componentBody);
    QFETCH(QByteArray, udh);
    QFETCH(QString, display);

    IncomingSms message;
    message.Originator.Number = "+391234567";
    message.Encoding = SmsEncoding(encoding); // the stored number is the point here
    message.Timestamp = QDateTime(QDate(2024, 3, 5), QTime(9, 5, 1));
    message.Body = componentBody;
    message.Udh = udh;

    const SMSStructPtr record = SMSStruct::GetInstanceFromMT(message);
    QCOMPARE(record->MsgType(), 1);
    // A received message brings no reference, so the record keeps its default of -1.
    QCOMPARE(record->MsgRef(), qint16(-1));
    QCOMPARE(record->Originator(), QStringLiteral("+391234567"));
    QCOMPARE(record->Timestamp(), message.Timestamp);
    QCOMPARE(record->LastUpdate(), message.Timestamp);
    QCOMPARE(record->BodyEncoding(), qint16(encoding));
    // The display text is compared instead of the raw body, so one check covers the header, the
    // decoded bytes and the encoding together.
    QCOMPARE(record->UserDataString(" "), display);
}

QTEST_GUILESS_MAIN(tst_SmsStruct)
#include "tst_smsstruct.moc"
