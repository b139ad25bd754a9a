/*
 * Runs the static conversions of ModemUtil (addresses, message lengths, signal readings) against
 * tables of inputs and expected results. Each slot ending in _data fills a table, and Qt Test then
 * calls the slot of the same name without that ending once per row, where QFETCH picks the columns
 * by name. Invalid addresses are expected to arrive as a KestalError, not as a return value.
 */
#include <telvrax/ModemUtil.h>
#include <telvrax/TelvraxErrors.h>

#include <foundation/KestalError.h>

#include <QTest>

class tst_ModemUtil : public QObject
{
    Q_OBJECT

private slots:
    void makeAddress_data();
    void makeAddress();
    void makeAddress_rejects_data();
    void makeAddress_rejects();
    void gsmLength_data();
    void gsmLength();
    void signalBars_data();
    void signalBars();
};

// The type decides how the number is read. With -1 the text speaks for itself, 145 puts a plus
// before bare digits, and 208 lets letters through.
void tst_ModemUtil::makeAddress_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("result");

    QTest::newRow("international as typed") << "+393471234567" << -1 << "+393471234567";
    QTest::newRow("national as typed") << "3471234567" << -1 << "3471234567";
    QTest::newRow("separators dropped") << " +39 (347) 123-45.67 " << -1 << "+393471234567";
    QTest::newRow("international type adds the plus") << "393471234567" << 145 << "+393471234567";
    QTest::newRow("service codes keep star and hash") << "*123#" << -1 << "*123#";
    QTest::newRow("alphanumeric kept") << "Vodafone" << 208 << "Vodafone";
}

void tst_ModemUtil::makeAddress()
{
    QFETCH(QString, number);
    QFETCH(int, type);
    QFETCH(QString, result);
    QCOMPARE(ModemUtil::instance().MakeAddress(number, type, 1).Number, result);
}

void tst_ModemUtil::makeAddress_rejects_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<int>("type");

    QTest::newRow("empty") << "" << -1;
    QTest::newRow("blanks only") << "   " << -1;
    QTest::newRow("letters") << "347abc" << -1;
    QTest::newRow("plus in the middle") << "39+347" << -1;
    QTest::newRow("21 digits") << QString(21, QLatin1Char('9')) << -1;
    QTest::newRow("alphanumeric over 11 characters") << "VeryLongSender" << 208;
    QTest::newRow("alphanumeric outside the GSM set") << "Привет" << 208;
}

// A row passes only when MakeAddress throws. The error number is reduced to its offset before the
// comparison, so another KestalError fails the row too.
void tst_ModemUtil::makeAddress_rejects()
{
    QFETCH(QString, number);
    QFETCH(int, type);
    try {
        ModemUtil::MakeAddress(number, type, 1);
        QFAIL("accepted an address that cannot be dialled");
    } catch (const KestalError &error) {
        QCOMPARE(TelvraxErrors::offsetOf(error.number()), int(TelvraxErrors::InvalidNumber));
    }
}

void tst_ModemUtil::gsmLength_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("length");

    QTest::newRow("empty") << "" << 0;
    QTest::newRow("160 plain characters") << QString(160, QLatin1Char('a')) << 160;
    // Seven plain characters at one each plus two for the euro sign make 9.
    QTest::newRow("euro counts two") << QStringLiteral("costo 5€") << 9;
    QTest::newRow("line feed counts one") << QStringLiteral("a\nb") << 3;
    // The euro sign takes two, which leaves two for the emoji and the Cyrillic letter together.
    // The emoji is two UTF-16 units in a QString, so counting it per unit would give 5.
    QTest::newRow("no character counts more than two") << QStringLiteral("€😀ж") << 4;
}

void tst_ModemUtil::gsmLength()
{
    QFETCH(QString, text);
    QFETCH(int, length);
    QCOMPARE(ModemUtil::instance().GsmLength(text), length);
}

// The dBm column follows 2 * rssi - 113, so 20 gives -73. Bars change at 2, 10, 15 and 20, and the
// rows sit on both sides of these steps.
void tst_ModemUtil::signalBars_data()
{
    QTest::addColumn<int>("rssi");
    QTest::addColumn<int>("bars");
    QTest::addColumn<int>("dBm");

    QTest::newRow("0: -113 dBm or less") << 0 << 0 << -113;
    QTest::newRow("1: still none") << 1 << 0 << -111;
    QTest::newRow("2: first bar") << 2 << 1 << -109;
    QTest::newRow("9: last of one bar") << 9 << 1 << -95;
    QTest::newRow("10: two bars") << 10 << 2 << -93;
    QTest::newRow("14") << 14 << 2 << -85;
    QTest::newRow("15: three bars") << 15 << 3 << -83;
    QTest::newRow("19") << 19 << 3 << -75;
    QTest::newRow("20: four bars") << 20 << 4 << -73;
    QTest::newRow("31: -51 dBm or more") << 31 << 4 << -51;
    QTest::newRow("99: unknown") << 99 << -1 << 85;
    QTest::newRow("32: out of range") << 32 << -1 << -49;
    QTest::newRow("-1: out of range") << -1 << -1 << -115;
}

void tst_ModemUtil::signalBars()
{
    QFETCH(int, rssi);
    QFETCH(int, bars);
    QFETCH(int, dBm);
    QCOMPARE(ModemUtil::SignalBars(rssi), bars);
    // Readings without a bar count have no meaningful dBm, so the values in the last three rows
    // are not compared.
    if (bars >= 0)
        QCOMPARE(ModemUtil::SignalDbm(rssi), dBm);
}

// The moc include below supplies the meta-object of a Q_OBJECT class declared in a source file;
// without it the program does not link.
QTEST_APPLESS_MAIN(tst_ModemUtil)
#include "tst_modemutil.moc"
