/*
 * Checks IsPhoneNumber and IsInternationalNumber side by side against one table of texts. Qt Test
 * runs numberForms once for each row that numberForms_data adds, and QFETCH finds the columns by
 * name. A text that is no phone number is expected to be no international one either.
 */
#include "foundation/PhoneNumberCheck.h"

#include <QTest>

class tst_PhoneNumberCheck : public QObject
{
    Q_OBJECT

private slots:
    void numberForms_data();
    void numberForms();
};

void tst_PhoneNumberCheck::numberForms_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("phone");
    QTest::addColumn<bool>("international");

    QTest::newRow("four digits") << "1234" << true << false;
    QTest::newRow("three digits too short") << "123" << false << false;
    // The sign lowers the number of digits needed: +123 passes with three, while 123 without it
    // fails.
    QTest::newRow("plus and three digits") << "+123" << true << true;
    QTest::newRow("plus and two digits too short") << "+12" << false << false;
    QTest::newRow("letter among digits") << "12a4" << false << false;
    QTest::newRow("blank among digits") << "+39 333" << false << false;
    QTest::newRow("empty") << "" << false << false;
    QTest::newRow("plus alone") << "+" << false << false;
    QTest::newRow("plus in the middle") << "12+45" << false << false;
    QTest::newRow("two plus signs") << "++1234" << false << false;
    QTest::newRow("leading blank") << " 1234" << false << false;
    QTest::newRow("double zero prefix") << "0039123" << true << true;
    QTest::newRow("plus prefix") << "+39123" << true << true;
    QTest::newRow("national with country digits") << "3912345" << true << false;
    // Without a plus the minimum stays four characters, so 001 fails although it starts with the
    // double zero.
    QTest::newRow("double zero but too short") << "001" << false << false;
    QTest::newRow("non-ASCII digits are not digits") << QString::fromUtf8("١٢٣٤") << false << false;
}

void tst_PhoneNumberCheck::numberForms()
{
    QFETCH(QString, text);
    QFETCH(bool, phone);
    QFETCH(bool, international);
    QCOMPARE(IsPhoneNumber(text), phone);
    QCOMPARE(IsInternationalNumber(text), international);
}

QTEST_GUILESS_MAIN(tst_PhoneNumberCheck)
#include "tst_phonenumbercheck.moc"
