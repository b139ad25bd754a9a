/*
 * Checks the conversion between QString text and GSM 7-bit septets in both directions, and the
 * packing of septets into octets. In the table-driven tests a function ending in _data fills the
 * rows, and the test of the same name fetches one row at a time. The pack rows start from text and
 * go through toSeptets, so a failure there can also come from the character tables. Two tests loop
 * over ranges of septet values instead and compare what comes back with what went in.
 */
#include <telvrax/GsmAlphabet.h>

#include <QTest>

class tst_GsmAlphabet : public QObject
{
    Q_OBJECT

private slots:
    void septetLength_data();
    void septetLength();
    void canEncode_data();
    void canEncode();
    void pack_data();
    void pack();
    void packRoundTrip_everySeptetEveryAlignment();
    void unpack_shortInputNeverReadsPast();
    void fromSeptets_data();
    void fromSeptets();
    void toSeptets_wholeTablesRoundTrip();
};

void tst_GsmAlphabet::septetLength_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("length");

    QTest::newRow("empty") << QString() << 0;
    QTest::newRow("plain ASCII") << QStringLiteral("Hello") << 5;
    QTest::newRow("default-table accents") << QStringLiteral("àèéìòù") << 6;
    QTest::newRow("euro counts two") << QStringLiteral("5€") << 3;
    // Ten characters, each sent as the escape septet plus a code: 10 x 2 = 20.
    QTest::newRow("every extension character counts two") << QStringLiteral("^{}\\[~]|€\f") << 20;
    QTest::newRow("Greek capitals of the default table") << QStringLiteral("ΔΦΓΛΩΠΨΣΘΞ") << 10;
    QTest::newRow("character outside the alphabet counts one") << QStringLiteral("ж") << 1;
    // The emoji takes two QChars but counts one, so the result is 3 and not 4.
    QTest::newRow("surrogate pair counts one") << QStringLiteral("a😀b") << 3;
    QTest::newRow("CR LF are default-table characters") << QStringLiteral("a\r\nb") << 4;
}

void tst_GsmAlphabet::septetLength()
{
    QFETCH(QString, text);
    QFETCH(int, length);
    QCOMPARE(GsmAlphabet::septetLength(text), length);
}

void tst_GsmAlphabet::canEncode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("encodable");

    QTest::newRow("empty") << QString() << true;
    QTest::newRow("ASCII printable except backtick")
        << QStringLiteral(" !\"#%&'()*+,-./0123456789:;<=>?ABCXYZabcxyz@$_") << true;
    QTest::newRow("backtick") << QStringLiteral("`") << false;
    QTest::newRow("currency and inverted marks") << QStringLiteral("£¥¤¡¿§") << true;
    QTest::newRow("Greek capital outside the table")
        << QStringLiteral("Α") << false; // Greek Alpha, not Latin A
    QTest::newRow("Greek small letter") << QStringLiteral("α") << false;
    QTest::newRow("c cedilla small (only the capital is in the table)") << QStringLiteral("ç") << false;
    QTest::newRow("Cyrillic") << QStringLiteral("Привет") << false;
    QTest::newRow("emoji") << QStringLiteral("😀") << false;
    QTest::newRow("non-breaking space at the escape position") << QString(QChar(0x00A0)) << false;
}

void tst_GsmAlphabet::canEncode()
{
    QFETCH(QString, text);
    QFETCH(bool, encodable);
    QCOMPARE(GsmAlphabet::canEncode(text), encodable);
}

void tst_GsmAlphabet::pack_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("fillBits");
    QTest::addColumn<QByteArray>("packed");

    // TS 23.038 6.1.2.1.1 style worked examples.
    QTest::newRow("hellohello") << QStringLiteral("hellohello") << 0 << QByteArray("E8329BFD4697D9EC37");
    // 7 x 7 = 49 bits need seven octets, and the last one carries a single bit. An eighth septet
    // fits into the seven spare bits, as the next row shows, which is why unpack has to be told
    // the septet count.
    QTest::newRow("seven septets fill seven octets")
        << QStringLiteral("1234567") << 0 << QByteArray("31D98C56B3DD00");
    QTest::newRow("eight septets fill seven octets")
        << QStringLiteral("12345678") << 0 << QByteArray("31D98C56B3DD70");
    // Six octets are 48 bits, so one fill bit makes the text start at bit 49, a multiple of 7. H
    // is 0x48; moved up by that bit it gives the first octet, 0x90.
    QTest::newRow("one fill bit after a 6-octet header")
        << QStringLiteral("Hello") << 1 << QByteArray("906536FB0D");
    // 6 + 35 = 41 bits need six octets. The first holds the fill and the two lowest bits of H,
    // which are zero.
    QTest::newRow("six fill bits") << QStringLiteral("Hello") << 6 << QByteArray("00B2CC66BF01");
    QTest::newRow("extension characters") << QStringLiteral("[€]") << 0 << QByteArray("1BDEA6BCF101");
    QTest::newRow("empty") << QString() << 0 << QByteArray();
}

void tst_GsmAlphabet::pack()
{
    QFETCH(QString, text);
    QFETCH(int, fillBits);
    QFETCH(QByteArray, packed);

    const QByteArray septets = GsmAlphabet::toSeptets(text);
    QCOMPARE(GsmAlphabet::pack(septets, fillBits).toHex().toUpper(), packed);
    QCOMPARE(GsmAlphabet::unpack(QByteArray::fromHex(packed), int(septets.size()), fillBits), septets);
}

void tst_GsmAlphabet::packRoundTrip_everySeptetEveryAlignment()
{
    QByteArray all;
    for (int i = 0; i < 128; ++i)
        all += char(i);
    for (int fill = 0; fill <= 6; ++fill) {
        for (int length = 0; length <= 24; ++length) {
            // For length 24 the last start is 104, so the slice ends exactly at septet 127.
            for (int start = 0; start + length <= all.size(); start += 13) {
                const QByteArray septets = all.mid(start, length);
                const QByteArray packed = GsmAlphabet::pack(septets, fill);
                // Bits rounded up to whole octets: fill 6 and length 2 make 20 bits, (20 + 7) / 8
                // = 3. With length 0, a fill of 1 or more still gives one octet.
                QCOMPARE(packed.size(), (fill + 7 * length + 7) / 8);
                QCOMPARE(GsmAlphabet::unpack(packed, length, fill), septets);
            }
        }
    }
}

void tst_GsmAlphabet::unpack_shortInputNeverReadsPast()
{
    const QByteArray packed = QByteArray::fromHex("E8329BFD4697D9EC37"); // 10 septets
    // Nine octets are 72 bits, so ten whole septets come out however many are asked for. Three
    // octets, 24 bits, give three.
    QCOMPARE(GsmAlphabet::unpack(packed, 200).size(), 10);
    QCOMPARE(GsmAlphabet::unpack(packed.left(3), 10).size(), 3);
    QCOMPARE(GsmAlphabet::unpack(QByteArray(), 5), QByteArray());
    QCOMPARE(GsmAlphabet::unpack(packed, -4), QByteArray());
    QCOMPARE(GsmAlphabet::unpack(QByteArray(1, '\x7F'), 1, 6), QByteArray()); // 2 bits left: no septet
}

void tst_GsmAlphabet::fromSeptets_data()
{
    QTest::addColumn<QByteArray>("septets");
    QTest::addColumn<QString>("text");

    QTest::newRow("euro escape pair") << QByteArray("\x1B\x65", 2) << QStringLiteral("€");
    QTest::newRow("unknown extension code reads as the default character")
        << QByteArray("\x1B\x41", 2) << QStringLiteral("A");
    QTest::newRow("trailing escape reads as a blank") << QByteArray("a\x1B", 2) << QStringLiteral("a ");
    // The literal is split because a b directly after \x1B would be read as a further hex digit.
    QTest::newRow("escape escape reads as a blank") << QByteArray("\x1B\x1B"
                                                                  "b",
                                                                  3)
                                                    << QStringLiteral(" b");
    QTest::newRow("high bit ignored") << QByteArray("\xC1", 1) << QStringLiteral("A");
    // The length is given because a QByteArray made from the pointer alone would stop at the first
    // zero byte.
    QTest::newRow("at sign is septet zero") << QByteArray("\x00\x00", 2) << QStringLiteral("@@");
}

void tst_GsmAlphabet::fromSeptets()
{
    QFETCH(QByteArray, septets);
    QFETCH(QString, text);
    QCOMPARE(GsmAlphabet::fromSeptets(septets), text);
}

void tst_GsmAlphabet::toSeptets_wholeTablesRoundTrip()
{
    // Every default-table septet except the escape, and every extension pair.
    QByteArray septets;
    for (int i = 0; i < 128; ++i) {
        // A lone escape would pair up with the septet after it, so it appears just in the pairs
        // added below.
        if (i != GsmAlphabet::Escape)
            septets += char(i);
    }
    for (char code : {0x0A, 0x14, 0x28, 0x29, 0x2F, 0x3C, 0x3D, 0x3E, 0x40, 0x65})
        septets += QByteArray(1, GsmAlphabet::Escape) + code;
    const QString text = GsmAlphabet::fromSeptets(septets);
    // A pair decodes to one QChar, so 127 + 2 x 10 = 147 septets give 137 characters.
    QCOMPARE(text.size(), 127 + 10);
    QVERIFY(GsmAlphabet::canEncode(text));
    // An exact match also shows that no two codes decode to the same character, since the way back
    // could return just one of them.
    QCOMPARE(GsmAlphabet::toSeptets(text), septets);
    QCOMPARE(GsmAlphabet::septetLength(text), int(septets.size()));
}

QTEST_APPLESS_MAIN(tst_GsmAlphabet)
#include "tst_gsmalphabet.moc"
