/*
 * Checks the table of modem errors and the ways into and out of it. Numeric CMS and CME codes, or
 * their verbose texts turned into codes first, map to table numbers; fullNumber shifts those into
 * the range that KestalError carries, and offsetOf shifts them back. The tests also cover the
 * description of a raised error and ErrorClassifier's decision whether a full number concerns the
 * message or the modem. The tests share no state, so their order does not matter.
 */
#include <telvrax/ErrorClassifier.h>
#include <telvrax/TelvraxErrors.h>

#include <foundation/KestalError.h>

#include <QSet>
#include <QTest>

#include <algorithm>

class tst_TelvraxErrors : public QObject
{
    Q_OBJECT

private slots:
    // Slots ending in "_data" supply the rows for the slot named without that ending. The table
    // and modem code tests without one loop over numbers themselves.
    void table_everyEntryDescribedAndRoundTrips();
    void table_numbersTheProgramTellsApart_data();
    void table_numbersTheProgramTellsApart();
    void modemCodes_everyCodeMapsToAnEntry();
    void cmsError_data();
    void cmsError();
    void cmeError_data();
    void cmeError();
    void verboseTexts_data();
    void verboseTexts();
    void raise_carriesNumberSourceAndDetail();
    void isMessageError_data();
    void isMessageError();
};

// Walks the whole table, so a new entry is checked without a new row: it needs a description of
// more than 10 characters ending in a full stop, and a number that survives the way to the full
// form and back.
void tst_TelvraxErrors::table_everyEntryDescribedAndRoundTrips()
{
    const QList<int> codes = TelvraxErrors::allCodes();
    QVERIFY(!codes.isEmpty());
    QSet<QString> descriptions;
    for (int n : codes) {
        QVERIFY2(TelvraxErrors::isKnown(n), qPrintable(QString::number(n)));
        const QString text = TelvraxErrors::description(n);
        QVERIFY2(text.size() > 10 && text.endsWith(QLatin1Char('.')), qPrintable(QString::number(n)));
        descriptions.insert(text);
        // The full number is 0x80040000 plus the table number. Read as signed 32-bit, the range
        // runs from -2147221504 (0x80040000) to -2147155969 (0x8004FFFF), so table numbers have to
        // fit in 16 bits.
        const qint32 full = TelvraxErrors::fullNumber(n);
        QVERIFY(full >= -2147221504 && full <= -2147155969); // the custom range
        QCOMPARE(TelvraxErrors::offsetOf(full), n);
    }
    // Doubles vanish in the set, so equal sizes mean distinct descriptions. This also rules out a
    // number listed twice, which is_sorted below would let pass.
    QCOMPARE(descriptions.size(), codes.size()); // no two failures read alike
    QVERIFY(std::is_sorted(codes.begin(), codes.end()));
    QVERIFY(!TelvraxErrors::isKnown(12345));
    QVERIFY(TelvraxErrors::description(12345).isEmpty());
    // -1 means "not one of ours". 1002 is far outside, and the next two values lie one step before
    // and one step after the range.
    QCOMPARE(TelvraxErrors::offsetOf(1002), -1);
    QCOMPARE(TelvraxErrors::offsetOf(-2147221505), -1);
    QCOMPARE(TelvraxErrors::offsetOf(-2147155968), -1);
}

// Written as literals on purpose: computing them with fullNumber would let a shifted base pass
// unnoticed. As an example, 14042 is 36DA hex, which gives 0x800436DA.
void tst_TelvraxErrors::table_numbersTheProgramTellsApart_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<qint32>("full");

    // The program compares these full numbers literally.
    QTest::newRow("message rejected is 0x800436DA") << 14042 << qint32(0x800436DAu);
    QTest::newRow("modem held by another program") << 12104 << qint32(0x80042F48u);
    QTest::newRow("no answer") << 12002 << qint32(0x80042EE2u);
    QTest::newRow("poor signal") << 12003 << qint32(0x80042EE3u);
    QTest::newRow("SIM counters unreadable") << 12006 << qint32(0x80042EE6u);
    QTest::newRow("SIM at start") << 13256 << qint32(0x800433C8u);
    QTest::newRow("registration at start") << 13515 << qint32(0x800434CBu);
    QTest::newRow("start-up cancelled") << 59999 << qint32(0x8004EA5Fu);
    // The communication numbers 12100 to 12106 get a row each, named after the number so that a
    // failure shows which one broke.
    for (int n = 12100; n <= 12106; ++n)
        QTest::addRow("communication %d", n) << n << qint32(0x80040000u + unsigned(n));
}

void tst_TelvraxErrors::table_numbersTheProgramTellsApart()
{
    QFETCH(int, n);
    QFETCH(qint32, full);
    QVERIFY(TelvraxErrors::isKnown(n));
    QCOMPARE(TelvraxErrors::fullNumber(n), full);
}

// Modems may report codes that no standard lists. Whatever arrives must still lead to an entry
// with a description, and the range starts at -1 because that is what the text lookups return for
// unknown words.
void tst_TelvraxErrors::modemCodes_everyCodeMapsToAnEntry()
{
    for (int code = -1; code <= 1000; ++code) {
        QVERIFY2(TelvraxErrors::isKnown(TelvraxErrors::fromCmsError(code)),
                 qPrintable(QString::number(code)));
        QVERIFY2(TelvraxErrors::isKnown(TelvraxErrors::fromCmeError(code)),
                 qPrintable(QString::number(code)));
    }
}

// Codes with one remedy share an entry: the SIM codes 310 and 318 give SimNotReady, while the
// storage codes 208 and 321 give SimStorageFailure. The int() casts are needed because the stored
// type must match the column.
void tst_TelvraxErrors::cmsError_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("n");

    QTest::newRow("unassigned number") << 1 << int(TelvraxErrors::MessageRejected);
    QTest::newRow("network out of order") << 38 << int(TelvraxErrors::MessageRejected);
    QTest::newRow("invalid SME address") << 195 << int(TelvraxErrors::MessageRejected);
    QTest::newRow("SIM SMS storage full") << 208 << int(TelvraxErrors::SimStorageFailure);
    QTest::newRow("ME failure") << 300 << int(TelvraxErrors::ModemFailure);
    QTest::newRow("operation not allowed") << 302 << int(TelvraxErrors::OperationNotSupported);
    QTest::newRow("invalid PDU mode parameter") << 304 << int(TelvraxErrors::InvalidMessageData);
    QTest::newRow("SIM not inserted") << 310 << int(TelvraxErrors::SimNotReady);
    QTest::newRow("SIM PUK2 required") << 318 << int(TelvraxErrors::SimNotReady);
    QTest::newRow("invalid memory index") << 321 << int(TelvraxErrors::SimStorageFailure);
    QTest::newRow("SMSC address unknown") << 330 << int(TelvraxErrors::SmscUnknown);
    QTest::newRow("no network service") << 331 << int(TelvraxErrors::NotRegistered);
    QTest::newRow("network timeout") << 332 << int(TelvraxErrors::NetworkTimeout);
    QTest::newRow("unknown error") << 500 << int(TelvraxErrors::ModemFailure);
    QTest::newRow("manufacturer specific") << 513 << int(TelvraxErrors::ModemFailure);
}

void tst_TelvraxErrors::cmsError()
{
    QFETCH(int, code);
    QFETCH(int, n);
    QCOMPARE(TelvraxErrors::fromCmsError(code), n);
}

// CME numbers have their own meaning and need their own mapping. Code 1 is a lost connection here
// but a rejected message among the CMS codes.
void tst_TelvraxErrors::cmeError_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("n");

    QTest::newRow("phone failure") << 0 << int(TelvraxErrors::ModemFailure);
    QTest::newRow("no connection to phone") << 1 << int(TelvraxErrors::ConnectionLost);
    QTest::newRow("phone-adaptor link reserved") << 2 << int(TelvraxErrors::PortInUse);
    QTest::newRow("operation not supported") << 4 << int(TelvraxErrors::OperationNotSupported);
    QTest::newRow("SIM PIN required") << 11 << int(TelvraxErrors::SimNotReady);
    QTest::newRow("SIM busy") << 14 << int(TelvraxErrors::SimNotReady);
    QTest::newRow("network personalisation PIN") << 40 << int(TelvraxErrors::SimNotReady);
    QTest::newRow("invalid index") << 21 << int(TelvraxErrors::SimStorageFailure);
    QTest::newRow("dial string too long") << 26 << int(TelvraxErrors::InvalidNumber);
    QTest::newRow("no network service") << 30 << int(TelvraxErrors::NotRegistered);
    QTest::newRow("network timeout") << 31 << int(TelvraxErrors::NetworkTimeout);
    QTest::newRow("emergency calls only") << 32 << int(TelvraxErrors::NotRegistered);
    QTest::newRow("unknown") << 100 << int(TelvraxErrors::ModemFailure);
}

void tst_TelvraxErrors::cmeError()
{
    QFETCH(int, code);
    QFETCH(int, n);
    QCOMPARE(TelvraxErrors::fromCmeError(code), n);
}

// Some modems send words in place of numbers. The cms column picks the lookup, because the same
// words stand for different codes in the two lists: "SIM PIN required" is 11 in one and 311 in the
// other.
void tst_TelvraxErrors::verboseTexts_data()
{
    QTest::addColumn<bool>("cms");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("code");

    QTest::newRow("CME as written in TS 27.007") << false << QByteArray("SIM PIN required") << 11;
    // Matching ignores case, outer blanks and the difference between a dash and a blank.
    QTest::newRow("CME other case, dashes and blanks") << false << QByteArray(" Sim-Pin REQUIRED") << 11;
    // Although dashes are ignored, the whole text has to match. A search for "SIM PIN required"
    // inside it would wrongly give 11.
    QTest::newRow("CME PH-SIM is not SIM") << false << QByteArray("PH-SIM PIN required") << 5;
    QTest::newRow("CME emergency calls only")
        << false << QByteArray("network not allowed - emergency calls only") << 32;
    QTest::newRow("CMS SMSC unknown") << true << QByteArray("SMSC address unknown") << 330;
    QTest::newRow("CMS same words as CME, own number") << true << QByteArray("SIM PIN required") << 311;
    QTest::newRow("CMS unknown error") << true << QByteArray("unknown error") << 500;
    QTest::newRow("unknown text") << true << QByteArray("flux capacitor") << -1;
    QTest::newRow("empty text") << false << QByteArray("") << -1;
}

void tst_TelvraxErrors::verboseTexts()
{
    QFETCH(bool, cms);
    QFETCH(QByteArray, text);
    QFETCH(int, code);
    QCOMPARE(cms ? TelvraxErrors::cmsCodeFromText(text) : TelvraxErrors::cmeCodeFromText(text), code);
}

// Callers show the description to the user, so the detail follows the table text in brackets.
// Without a detail no empty brackets may appear.
void tst_TelvraxErrors::raise_carriesNumberSourceAndDetail()
{
    try {
        TelvraxErrors::raise(TelvraxErrors::PortNotFound, QStringLiteral("/dev/ttyUSB7"));
        // raise is expected to throw. Reaching this line fails the test, as the checks in the
        // handler would otherwise be skipped silently.
        QFAIL("raise returned");
    } catch (const KestalError &error) {
        QCOMPARE(error.number(), TelvraxErrors::fullNumber(TelvraxErrors::PortNotFound));
        QCOMPARE(error.record().source, QStringLiteral("Telvrax.Modem"));
        QCOMPARE(error.description(),
                 TelvraxErrors::description(TelvraxErrors::PortNotFound) + QStringLiteral(" (/dev/ttyUSB7)"));
    }
    QCOMPARE(TelvraxErrors::makeError(TelvraxErrors::NoAnswer).description(),
             TelvraxErrors::description(TelvraxErrors::NoAnswer));
    // description(12345) is empty for a number outside the table, so makeError has to supply a
    // text of its own.
    QVERIFY(!TelvraxErrors::makeError(12345).description().isEmpty()); // never an empty message
}

// True means the fault lies with this one message, its number or its text. False covers faults of
// the modem, port or network, and also numbers from outside the table.
void tst_TelvraxErrors::isMessageError_data()
{
    QTest::addColumn<qint32>("number");
    QTest::addColumn<bool>("message");

    QTest::newRow("rejected by the network") << TelvraxErrors::fullNumber(14042) << true;
    QTest::newRow("invalid number") << TelvraxErrors::fullNumber(TelvraxErrors::InvalidNumber) << true;
    QTest::newRow("text too long") << TelvraxErrors::fullNumber(TelvraxErrors::TextTooLong) << true;
    QTest::newRow("SMSC unknown") << TelvraxErrors::fullNumber(TelvraxErrors::SmscUnknown) << true;
    // A refused value says nothing about the modem: no restart for it.
    QTest::newRow("number refused") << TelvraxErrors::fullNumber(TelvraxErrors::NumberRefused) << true;
    QTest::newRow("text refused") << TelvraxErrors::fullNumber(TelvraxErrors::TextRefused) << true;
    QTest::newRow("command refused") << TelvraxErrors::fullNumber(TelvraxErrors::CommandRefused) << true;
    QTest::newRow("no answer") << TelvraxErrors::fullNumber(12002) << false;
    QTest::newRow("port in use") << TelvraxErrors::fullNumber(12104) << false;
    QTest::newRow("poor signal") << TelvraxErrors::fullNumber(12003) << false;
    QTest::newRow("not registered") << TelvraxErrors::fullNumber(13515) << false;
    QTest::newRow("modem failure") << TelvraxErrors::fullNumber(TelvraxErrors::ModemFailure) << false;
    // Lying in the custom range is not enough; a number without a table entry must not count as a
    // message error.
    QTest::newRow("custom number outside the table") << TelvraxErrors::fullNumber(12345) << false;
    // 1002 is passed as it is, without fullNumber, since the program's own errors lie outside the
    // custom range.
    QTest::newRow("the program's own error") << qint32(1002) << false;
    QTest::newRow("no error") << qint32(0) << false;
}

void tst_TelvraxErrors::isMessageError()
{
    QFETCH(qint32, number);
    QFETCH(bool, message);
    QCOMPARE(ErrorClassifier::IsMessageError(number), message);
}

// No event loop or application object is needed, as the tests call plain functions.
QTEST_APPLESS_MAIN(tst_TelvraxErrors)
#include "tst_telvraxerrors.moc"
