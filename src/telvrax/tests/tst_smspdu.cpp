/*
 * Checks the SMS PDU codec in both directions against fixed hex strings. The decode tests feed
 * those strings, or copies altered in one spot, to SmsPdu::decode and compare the resulting
 * fields. Malformed and shortened input must raise a KestalError carrying the InvalidPdu number.
 * The encode tests fill a SubmitRequest, compare the PDUs with known hex or part counts, then
 * decode them again, so those tests rely on the decoder being right. The hex constants are shared
 * and const, so a row that needs a broken variant edits its own copy.
 */
#include <telvrax/GsmAlphabet.h>
#include <telvrax/SmsPdu.h>
#include <telvrax/TelvraxErrors.h>

#include <foundation/KestalError.h>

#include <QTest>

using Alphabet = DecodedSms::Alphabet;

// PDUs in the shapes modems hand them over (+CMGL / +CMGR / +CMT / +CDS, SMSC
// part first), the worked examples everyone checks against, and broken ones.
class tst_SmsPdu : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs these slots in declaration order and pairs a test with the slot of the same
    // name plus "_data". Renaming one half of a pair leaves the test without its rows.
    void decodeDeliver_data();
    void decodeDeliver();
    void decodeStatusReport_data();
    void decodeStatusReport();
    void decodeStoredSubmit();
    void decodeWithLength_data();
    void decodeWithLength();
    void decodeMalformed_data();
    void decodeMalformed();
    void decodeEveryTruncation_raisesNamedErrorNeverCrashes();
    void encodeSubmit_data();
    void encodeSubmit();
    void encodeRoundTrip_data();
    void encodeRoundTrip();
    void encodeErrors_data();
    void encodeErrors();
    void deliveryStatus_data();
    void deliveryStatus();
    void toLocal_keepsTheInstant();
};

namespace {

// Digits are swapped within each octet: 91 933395066900 reads +393359609600. After the sender come
// two zero octets (protocol, coding), then the stamp 42 50 71 90 03 00 80, which is 24-05-17
// 09:30:00 with zone 08 quarter hours, or +02:00. The length 18 hex counts 24 septets, packed into
// 21 octets.
const QByteArray kSiemens =
    "0791933395066900040C9193431732547600004250719003008018C374F8CD028DD3207B999C0EB7DFA0309B"
    "5D06E17E";
// Coding 08 makes this UCS2, where the user data length counts octets and not characters: 18 hex
// is 24 octets, or 12 characters. Zone octet 21 swaps to 12 quarter hours, +03:00.
const QByteArray kNokiaUcs2 =
    "07919761989901F0040B919761214365F700083221133295852118041F04400438043204350442002C00"
    "20043C043804400021";
// Type D0 marks a sender packed as 7-bit text. Its length 0E still counts half-octets: 14 of them
// are 7 octets, or 56 bits, which hold the 8 septets of the name.
const QByteArray kHuaweiAlpha =
    "0791934329002000040ED0D637396C7EBBCB000042102080005040174379999CA6BF41F2F23C4DAEBF"
    "75A01A4B06DB9401";
// First octet 44 has the header flag (40 hex) set. The header 05 00 03 42 02 02 takes 6 octets, 48
// bits, so one fill bit brings the text to a septet boundary. The header then counts as 7 of the
// 23 septets, leaving 16 for text.
const QByteArray kWavecomPart2 =
    "07913386094000F0440B913316325476F80000423040010000401705000342020240F3F2F8ED269741"
    "F0B09C9E2EBB00";
// Element 08 carries a two-octet reference, 1234, followed by total 03 and part 01. The header
// takes 7 of the 23 octets and leaves 16, which are 8 UTF-16 units. The last two, D83D DE00, form
// one emoji.
const QByteArray kUcs2Ref16 =
    "0791947101670000440C9194711032547600084260102100008017060804123403010047007200FC00DF"
    "00650020D83DDE00";
// Coding octet 10 hex means the default 7-bit alphabet with a message class, here 0.
const QByteArray kFlash = "0791933395066900040C91934317325476001042507190030080064676788E0E01";
// Coding 04 is 8-bit data. Of the 11 octets of user data, 7 are the header with its length octet
// and element 05, which leaves DE AD BE EF as payload.
const QByteArray kData8 = "0791933395066900440C919343173254760004425071900300800B0605040B8423F0DEADBEEF";
// In zone octet 0A the low digit holds the tens, and its bit 8 is the sign. A is therefore minus
// with tens 2, giving minus 20 quarter hours, or -05:00.
const QByteArray kNegativeZone =
    "07912160130300F4040B912121550521F300004211301003000A0ED37219947FD741613AA8066F03";
// First octet 06 marks a status report. Then come the reference 2A, the recipient, the submit
// stamp, the discharge stamp and the status octet, here 00.
const QByteArray kReportOk = "0791933395066900062A0C91934317325476425071900300804250719003218000";
const QByteArray kReportExpired = "0791933395066900062B0C91934317325476425071900300804250029003008046";
const QByteArray kReportNational = "079193339506690006070A814317325476425071900300804250719053008021";
// After status 00 the indicator 03 announces two more octets, protocol and coding, and both are
// present.
const QByteArray kReportTail = "0791933395066900062C0C91934317325476425071900300804250719003218000030000";
// Indicator 04 announces user data and the length octet says 20 hex, 32 octets, but the line ends
// there.
const QByteArray kReportBadTail = "0791933395066900062D0C919343173254764250719003008042507190032180000420";
// A published worked example: SMSC +27381000015, "hellohello", 1999.
const QByteArray kWorkedDeliver = "07917283010010F5040BC87238880900F10000993092516195800AE8329BFD4697D9EC37";
// A report as one modem gave it in +CDS, without the SMSC part.
const QByteArray kReportNoSmsc = "06000B910221815716F2709021510121807090215101718000";

// An invalid QDateTime formats as an empty string, so a row can expect "" for a stamp that could
// not be read. For a stamp with a fixed offset the text includes the zone, so a wrong zone fails
// the comparison too.
QString iso(const QDateTime &stamp)
{
    return stamp.toString(Qt::ISODate);
}

// Errors carry the full number. Taking it back to the table's own number lets tests compare with
// the TelvraxErrors constants.
int errorOffset(const KestalError &error)
{
    return TelvraxErrors::offsetOf(error.number());
}

} // namespace

// Rows expect the values as a caller sees them after decoding. The altered rows show what the
// decoder must tolerate: an unreadable stamp or a nonsensical concatenation element must not cost
// the user the text.
void tst_SmsPdu::decodeDeliver_data()
{
    // Names and types must match the QFETCH calls in decodeDeliver, and the values of a row are
    // streamed in this column order. A mismatch shows up when the test runs, not when it compiles.
    QTest::addColumn<QByteArray>("hex");
    QTest::addColumn<QString>("smsc");
    QTest::addColumn<QString>("originator");
    QTest::addColumn<QString>("stamp");
    QTest::addColumn<Alphabet>("alphabet");
    QTest::addColumn<int>("messageClass");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QList<int>>("concat"); // ref, total, seq

    // What a message without a usable concatenation element reports: reference -1, because 0 is a
    // valid reference, with total and part both 0.
    const QList<int> single{-1, 0, 0};
    // Number type C8 is not international, so the originator has no plus although it begins like
    // the SMSC. Year digits 99 must land in 1999, while 24 in other rows means 2024.
    QTest::newRow("worked example, subscriber-number type, 1999 stamp")
        << kWorkedDeliver << "+27381000015"
        << "27838890001"
        << "1999-03-29T15:16:59+02:00" << Alphabet::Gsm7 << -1 << "hellohello" << QByteArray() << single;
    QTest::newRow("Siemens style, international sender, +02:00")
        << kSiemens << "+393359609600"
        << "+393471234567"
        << "2024-05-17T09:30:00+02:00" << Alphabet::Gsm7 << -1 << "Ciao, ci vediamo alle 8?" << QByteArray()
        << single;
    QTest::newRow("Nokia style UCS2 Cyrillic, +03:00")
        << kNokiaUcs2 << "+79168999100"
        << "+79161234567"
        << "2023-12-31T23:59:58+03:00" << Alphabet::Ucs2 << -1 << "Привет, мир!" << QByteArray() << single;
    // The euro sign takes two septets, an escape and a code, so 23 septets decode to 22
    // characters.
    QTest::newRow("Huawei style alphanumeric sender with euro sign")
        << kHuaweiAlpha << "+393492000200"
        << "Vodafone"
        << "2024-01-02T08:00:05+01:00" << Alphabet::Gsm7 << -1 << "Credito residuo: 5,20€" << QByteArray()
        << single;
    // Skipping the fill bit wrongly would shift the whole text by one bit. The leading blank is
    // part of the expected text, since a caller joins parts without adding separators.
    QTest::newRow("Wavecom style part 2 of 2, 8-bit reference, fill bit")
        << kWavecomPart2 << "+33689004000"
        << "+33612345678"
        << "2024-03-04T10:00:00+01:00" << Alphabet::Gsm7 << -1 << " seconde partie." << QByteArray()
        << QList<int>{0x42, 2, 2};
    // Header elements with an 8-bit and a 16-bit reference fill the same three fields, so callers
    // need not know which form arrived.
    QTest::newRow("UCS2 part with 16-bit reference and an emoji")
        << kUcs2Ref16 << "+491710760000"
        << "+491701234567"
        << "2024-06-01T12:00:00+02:00" << Alphabet::Ucs2 << -1 << "Grüße 😀" << QByteArray()
        << QList<int>{0x1234, 3, 1};
    QTest::newRow("flash message is class 0")
        << kFlash << "+393359609600"
        << "+393471234567"
        << "2024-05-17T09:30:00+02:00" << Alphabet::Gsm7 << 0 << "Flash!" << QByteArray() << single;
    // F0 and 10 must both decode as 7-bit class 0. The copy is needed because replace changes the
    // array in place.
    QTest::newRow("coding group F class 0, as older phones send flash")
        << QByteArray(kFlash).replace("325476"
                                      "0010",
                                      "325476"
                                      "00F0")
        << "+393359609600"
        << "+393471234567"
        << "2024-05-17T09:30:00+02:00" << Alphabet::Gsm7 << 0 << "Flash!" << QByteArray() << single;
    // Month octet F0 swaps to 0F, which is no month. The stamp turns invalid and iso() gives "",
    // but decoding goes on to the user data.
    QTest::newRow("time stamp that is no date reads as none, the text survives")
        << QByteArray(kSiemens).replace("4250719003008018", "42F0719003008018") << "+393359609600"
        << "+393471234567"
        << "" << Alphabet::Gsm7 << -1 << "Ciao, ci vediamo alle 8?" << QByteArray() << single;
    // 8-bit content arrives in data and leaves text empty. The port element is not a
    // concatenation, so the message counts as single.
    QTest::newRow("8-bit data behind an application-port header")
        << kData8 << "+393359609600"
        << "+393471234567"
        << "2024-05-17T09:30:00+02:00" << Alphabet::EightBit << -1 << QString()
        << QByteArray::fromHex("DEADBEEF") << single;
    QTest::newRow("negative zone -05:00")
        << kNegativeZone << "+12063130004"
        << "+12125550123"
        << "2024-11-03T01:30:00-05:00" << Alphabet::Gsm7 << -1 << "See you at 5pm" << QByteArray() << single;
    // Length 09 with type 81: nine digits need five octets, and the F in the last one, F6, is
    // filler that must not reach the number.
    QTest::newRow("national number with odd digit count")
        << QByteArray("079193339506690004098143173254F60000425071900300800178") << "+393359609600"
        << "347123456"
        << "2024-05-17T09:30:00+02:00" << Alphabet::Gsm7 << -1 << "x" << QByteArray() << single;
    // Total 0 would describe a message without parts. Dropping the element makes this an ordinary
    // single message, so a caller would not wait for parts to complete it. The header is still
    // skipped when the text is read.
    QTest::newRow("concatenation element with total 0 is ignored")
        << QByteArray(kWavecomPart2).replace("0500034202024", "0500034200024") << "+33689004000"
        << "+33612345678"
        << "2024-03-04T10:00:00+01:00" << Alphabet::Gsm7 << -1 << " seconde partie." << QByteArray()
        << single;
    // Part 3 of 2 could not be placed in a set, so it is treated like total 0.
    QTest::newRow("concatenation element with part over total is ignored")
        << QByteArray(kWavecomPart2).replace("0500034202024", "0500034202034") << "+33689004000"
        << "+33612345678"
        << "2024-03-04T10:00:00+01:00" << Alphabet::Gsm7 << -1 << " seconde partie." << QByteArray()
        << single;
    // Modem lines may bring blanks and a line end with them; these are trimmed before the digits
    // are counted and read.
    QTest::newRow("lower-case hex with blanks around")
        << QByteArray("  ") + kSiemens.toLower() + "\r\n"
        << "+393359609600"
        << "+393471234567"
        << "2024-05-17T09:30:00+02:00" << Alphabet::Gsm7 << -1 << "Ciao, ci vediamo alle 8?" << QByteArray()
        << single;
}

// A QCOMPARE that fails returns from the function, so the type comes first: the other fields mean
// little if the PDU was taken for another kind.
void tst_SmsPdu::decodeDeliver()
{
    QFETCH(QByteArray, hex);
    QFETCH(QString, smsc);
    QFETCH(QString, originator);
    QFETCH(QString, stamp);
    QFETCH(Alphabet, alphabet);
    QFETCH(int, messageClass);
    QFETCH(QString, text);
    QFETCH(QByteArray, data);
    QFETCH(QList<int>, concat);

    const DecodedSms sms = SmsPdu::decode(hex);
    QCOMPARE(sms.type, DecodedSms::Deliver);
    QCOMPARE(sms.smsc, smsc);
    QCOMPARE(sms.address.Number, originator);
    QCOMPARE(iso(sms.timestamp), stamp);
    QCOMPARE(sms.alphabet, alphabet);
    QCOMPARE(sms.messageClass, messageClass);
    QCOMPARE(sms.text, text);
    QCOMPARE(sms.data, data);
    QCOMPARE((QList<int>{sms.concatRef, sms.concatTotal, sms.concatSeq}), concat);
}

// The tpStatus column is the raw octet from the PDU. The deliveryStatus column is the coarser
// value that SmsPdu::deliveryStatus derives from it, such as 0x46 giving 2.
void tst_SmsPdu::decodeStatusReport_data()
{
    QTest::addColumn<QByteArray>("hex");
    QTest::addColumn<int>("reference");
    QTest::addColumn<QString>("recipient");
    QTest::addColumn<QString>("submitted");
    QTest::addColumn<QString>("discharged");
    QTest::addColumn<int>("tpStatus");
    QTest::addColumn<int>("deliveryStatus");

    QTest::newRow("delivered") << kReportOk << 0x2A << "+393471234567"
                               << "2024-05-17T09:30:00+02:00"
                               << "2024-05-17T09:30:12+02:00" << 0x00 << 0;
    QTest::newRow("validity expired") << kReportExpired << 0x2B << "+393471234567"
                                      << "2024-05-17T09:30:00+02:00"
                                      << "2024-05-20T09:30:00+02:00" << 0x46 << 2;
    // Type 81 gives a recipient without a plus. A caller matching reports to sent messages has to
    // expect both number forms.
    QTest::newRow("pending, national recipient") << kReportNational << 7 << "3471234567"
                                                 << "2024-05-17T09:30:00+02:00"
                                                 << "2024-05-17T09:35:00+02:00" << 0x21 << 1;
    QTest::newRow("with parameter indicator tail") << kReportTail << 0x2C << "+393471234567"
                                                   << "2024-05-17T09:30:00+02:00"
                                                   << "2024-05-17T09:30:12+02:00" << 0x00 << 0;
    // The status precedes the tail, so losing the tail costs nothing needed. Raising an error here
    // would throw away a usable delivery report.
    QTest::newRow("cut tail is dropped, report kept") << kReportBadTail << 0x2D << "+393471234567"
                                                      << "2024-05-17T09:30:00+02:00"
                                                      << "2024-05-17T09:30:12+02:00" << 0x00 << 0;
}

// For a report, timestamp holds the time of submission and dischargeTime the time of the final or
// latest attempt. Swapping them would pass unnoticed only if both stamps were equal, and these
// rows keep them apart.
void tst_SmsPdu::decodeStatusReport()
{
    QFETCH(QByteArray, hex);
    QFETCH(int, reference);
    QFETCH(QString, recipient);
    QFETCH(QString, submitted);
    QFETCH(QString, discharged);
    QFETCH(int, tpStatus);
    QFETCH(int, deliveryStatus);

    const DecodedSms sms = SmsPdu::decode(hex);
    QCOMPARE(sms.type, DecodedSms::StatusReport);
    QCOMPARE(sms.smsc, QStringLiteral("+393359609600"));
    QCOMPARE(sms.messageReference, reference);
    QCOMPARE(sms.address.Number, recipient);
    QCOMPARE(iso(sms.timestamp), submitted);
    QCOMPARE(iso(sms.dischargeTime), discharged);
    QCOMPARE(int(sms.status), tpStatus);
    QCOMPARE(SmsPdu::deliveryStatus(sms.status), deliveryStatus);
}

// Octet 00 is the empty SMSC part, and 11 marks a SUBMIT with a one-octet validity period, here
// A7. Missing that octet would shift the user data length by one. A SUBMIT has no time stamp, so
// timestamp must stay invalid.
void tst_SmsPdu::decodeStoredSubmit()
{
    // A "sent" entry listed from the SIM, with an empty SMSC part.
    const DecodedSms sms = SmsPdu::decode("0011050C919343173254760000A70CD4F29C0E4ABBEDE930FD0D");
    QCOMPARE(sms.type, DecodedSms::Submit);
    QCOMPARE(sms.smsc, QString());
    QCOMPARE(sms.messageReference, 5);
    QCOMPARE(sms.address.Number, QStringLiteral("+393471234567"));
    QCOMPARE(sms.text, QStringLiteral("Test inviato"));
    QVERIFY(!sms.timestamp.isValid());
}

// The length a modem announces counts the octets without the SMSC part. Comparing it with the
// octets in the line shows whether that part is there.
void tst_SmsPdu::decodeWithLength_data()
{
    QTest::addColumn<QByteArray>("hex");
    QTest::addColumn<int>("tpduLength");
    QTest::addColumn<QString>("recipient");

    // The line has 25 octets, as announced, so it begins with the report itself. Read as an SMSC
    // length, its first octet 06 would swallow the recipient.
    QTest::newRow("report without SMSC part") << kReportNoSmsc << 25 << "+20121875612";
    // 33 octets against 25 announced leave 8 for the SMSC part, a length octet and the 7 it
    // counts.
    QTest::newRow("report with SMSC part") << kReportOk << 25 << "+393471234567";
    QTest::newRow("length unknown reads the SMSC part") << kReportOk << -1 << "+393471234567";
}

void tst_SmsPdu::decodeWithLength()
{
    QFETCH(QByteArray, hex);
    QFETCH(int, tpduLength);
    QFETCH(QString, recipient);

    const DecodedSms sms = SmsPdu::decodeWithLength(hex, tpduLength);
    QCOMPARE(sms.type, DecodedSms::StatusReport);
    QCOMPARE(sms.address.Number, recipient);
    QCOMPARE(SmsPdu::deliveryStatus(sms.status), 0);
}

// The field column is text the error description must contain, so a PDU rejected for another
// reason than the one meant fails the test. Hex columns need QByteArray values, as a bare literal
// would be stored as a QString.
void tst_SmsPdu::decodeMalformed_data()
{
    QTest::addColumn<QByteArray>("hex");
    QTest::addColumn<QString>("field");

    QTest::newRow("empty") << QByteArray() << "SMSC length";
    QTest::newRow("not hexadecimal") << QByteArray("0791ZZ") << "not hexadecimal";
    QTest::newRow("odd digit count") << QByteArray("079") << "odd number";
    // 20 hex would be 32 octets of SMSC address. The limit is checked by itself, so the message
    // blames the length.
    QTest::newRow("SMSC length over 12") << QByteArray("20919333950669") << "SMSC length";
    // 0C promises 12 digits, or six octets, but two remain after the type octet.
    QTest::newRow("cut inside the originator") << QByteArray("0791933395066900040C919343") << "TP-OA";
    QTest::newRow("originator length over 20 digits")
        << QByteArray(kSiemens).replace("040C91", "043091") << "TP-OA";
    // The two lowest bits of the first octet give the message type. 03 sets both, which matches
    // none of Deliver, Submit and StatusReport.
    QTest::newRow("reserved message type")
        << QByteArray(kSiemens).replace("6900040C", "6900030C") << "TP-MTI";
    // 44 digits are 22 octets: 8 for the SMSC part, 11 up to the coding octet, then 3 of the 7
    // stamp octets.
    QTest::newRow("cut inside the time stamp") << kSiemens.left(44) << "TP-SCTS";
    // 30 hex is 48 septets, which need 42 octets, while 21 follow.
    QTest::newRow("user data length over the data") << QByteArray(kSiemens)
                                                           .replace("800018C374", "800030C374")
                                                           .replace("0080"
                                                                    "18",
                                                                    "0080"
                                                                    "30")
                                                    << "TP-UD";
    // A1 is 161, one septet more than 140 octets can hold.
    QTest::newRow("7-bit user data length over 160") << QByteArray(kSiemens).replace("0080"
                                                                                     "18",
                                                                                     "0080"
                                                                                     "A1")
                                                     << "TP-UDL";
    // A header of 48 octets cannot fit in user data of 23 septets, which is 21 octets.
    QTest::newRow("header length over the user data") << QByteArray(kWavecomPart2)
                                                             .replace("401705000342", "401730000342")
                                                             .replace("4017"
                                                                      "05",
                                                                      "4017"
                                                                      "30")
                                                      << "TP-UDHL";
    // The header holds 5 octets, and after the element's type and length 3 are left, but the
    // element now claims 7.
    QTest::newRow("information element longer than the header")
        << QByteArray(kWavecomPart2).replace("05000342", "05000742") << "TP-UDH";
    // Six septets also round up to six octets, so the header fits by octets. It uses seven
    // septets, though, and the text length would come out as -1.
    QTest::newRow("user data length shorter than its header")
        << QByteArray("07913386094000F0440B913316325476F800004230400100004006050003420202")
        << "shorter than the header";
    // 8D is 141 octets. The added 117 octets and the 24 already there make exactly 141, so the
    // data is complete and the limit alone causes the error.
    QTest::newRow("UCS2 user data length over 140")
        << QByteArray(kNokiaUcs2).replace("2118041F", "218D041F") + QByteArray(2 * 0x75, '0') << "TP-UDL";
    QTest::newRow("header flag without user data")
        << QByteArray("07913386094000F0440B913316325476F8000042304001000040"
                      "00")
        << "TP-UDHL";
    // The header is read alike for every alphabet.
    QTest::newRow("UCS2 header length over the user data")
        << QByteArray(kUcs2Ref16).replace("8017060804", "8017180804") << "TP-UDHL";
    // Keeps everything through the zone octet 80 and puts a length of 0 behind it, while the
    // header flag stays set.
    QTest::newRow("UCS2 header flag without user data")
        << kUcs2Ref16.left(kUcs2Ref16.indexOf("8017060804") + 2) + "00"
        << "TP-UDHL";
    QTest::newRow("8-bit header length over the user data")
        << QByteArray(kData8).replace("800B0605", "800B0C05") << "TP-UDHL";
    QTest::newRow("8-bit header flag without user data")
        << QByteArray(kData8).replace("0B0605040B8423F0DEADBEEF", "00") << "TP-UDHL";
}

// If decode returns, QFAIL ends the test. An exception of another type is not caught here and
// fails the test as well, so callers can rely on KestalError for bad input.
void tst_SmsPdu::decodeMalformed()
{
    QFETCH(QByteArray, hex);
    QFETCH(QString, field);

    try {
        SmsPdu::decode(hex);
        QFAIL("decoded a malformed PDU");
    } catch (const KestalError &error) {
        QCOMPARE(errorOffset(error), int(TelvraxErrors::InvalidPdu));
        QCOMPARE(error.record().source, QStringLiteral("Telvrax.Modem"));
        QVERIFY2(error.description().contains(field), qPrintable(error.description()));
    }
}

// Looks for reads past the end of the buffer at each field border, which hand-picked malformed
// rows could miss.
void tst_SmsPdu::decodeEveryTruncation_raisesNamedErrorNeverCrashes()
{
    // Every prefix of a valid PDU is a modem line cut short; only the optional
    // report tail may be missing.
    const QList<QByteArray> fixtures{kSiemens, kNokiaUcs2,    kHuaweiAlpha, kWavecomPart2, kUcs2Ref16,
                                     kData8,   kNegativeZone, kReportOk,    kReportTail};
    for (const QByteArray &hex : fixtures) {
        // kReportTail may lose its last three octets and still decode. Its required part is as
        // long as kReportOk, 66 digits, and cuts from there on are left out.
        const int mandatory = hex == kReportTail ? int(kReportOk.size()) : int(hex.size());
        // Steps of two digits keep whole octets. An odd cut would fail on the digit count before
        // the field checks were reached.
        for (int cut = 0; cut < mandatory; cut += 2) {
            try {
                SmsPdu::decode(hex.left(cut));
                QFAIL(qPrintable(
                    QStringLiteral("decoded %1 cut to %2 digits").arg(QString::fromLatin1(hex)).arg(cut)));
            } catch (const KestalError &error) {
                QCOMPARE(errorOffset(error), int(TelvraxErrors::InvalidPdu));
            }
        }
    }
}

// tpduLength is what the modem is told to expect and leaves out the SMSC part. The first row has
// 24 octets of hex, of which one is the empty SMSC part, so it expects 23.
void tst_SmsPdu::encodeSubmit_data()
{
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("flash");
    QTest::addColumn<bool>("statusReport");
    QTest::addColumn<QString>("smsc");
    QTest::addColumn<QByteArray>("hex");
    QTest::addColumn<int>("tpduLength");

    // The worked SUBMIT example, with our 24-hour validity period (A7).
    QTest::newRow("international, SIM's SMSC")
        << "+46708251358"
        << "hellohello" << false << false << ""
        << QByteArray("0011000B916407281553F80000A70AE8329BFD4697D9EC37") << 23;
    // The first octet changes from 11 to 31 hex; bit 20 hex asks for the report, and the rest of
    // the PDU stays the same.
    QTest::newRow("status report requested sets TP-SRR")
        << "+46708251358"
        << "hellohello" << false << true << ""
        << QByteArray("0031000B916407281553F80000A70AE8329BFD4697D9EC37") << 23;
    QTest::newRow("flash sets class 0")
        << "+46708251358"
        << "hellohello" << true << false << ""
        << QByteArray("0011000B916407281553F80010A70AE8329BFD4697D9EC37") << 23;
    // The eight SMSC octets go into the hex but not into the length: 26 octets in all, 18
    // announced. Blanks are removed before the ten digits are counted as 0A.
    QTest::newRow("given SMSC, national odd-digit number typed with blanks")
        << "347 123 4567"
        << "Hello" << false << false << "+393359609600"
        << QByteArray("0791933395066900"
                      "1100"
                      "0A814317325476"
                      "0000A705C8329BFD06")
        << 18;
    // Coding becomes 08 and the length 0C counts octets, two for each of the six letters.
    QTest::newRow("UCS2 when a character is outside the GSM set")
        << "+79161234567"
        << "Привет" << false << false << ""
        << QByteArray("0011000B919761214365F70008A70C041F04400438043204350442") << 26;
    // Coding 18 hex joins UCS2 (08) with class 0 (10).
    QTest::newRow("flash UCS2 is class 0 too")
        << "+79161234567"
        << "ж" << true << false << "" << QByteArray("0011000B919761214365F70018A7020436") << 16;
    QTest::newRow("empty text") << "+46708251358"
                                << "" << false << false << "" << QByteArray("0011000B916407281553F80000A700")
                                << 14;
}

// Comparing the hex pins the exact octets. Decoding it again then shows that flags and text
// survive the trip, with messageClass -1 when no flash was asked for.
void tst_SmsPdu::encodeSubmit()
{
    QFETCH(QString, destination);
    QFETCH(QString, text);
    QFETCH(bool, flash);
    QFETCH(bool, statusReport);
    QFETCH(QString, smsc);
    QFETCH(QByteArray, hex);
    QFETCH(int, tpduLength);

    SubmitRequest request;
    request.destination = destination;
    request.text = text;
    request.flash = flash;
    request.statusReport = statusReport;
    request.smsc = smsc;
    const QList<EncodedPdu> pdus = SmsPdu::encodeSubmit(request);
    QCOMPARE(pdus.size(), 1);
    QCOMPARE(pdus.first().hex, hex);
    QCOMPARE(pdus.first().tpduLength, tpduLength);

    const DecodedSms back = SmsPdu::decode(pdus.first().hex);
    QCOMPARE(back.type, DecodedSms::Submit);
    QCOMPARE(back.text, text);
    QCOMPARE(back.statusReportRequested, statusReport);
    QCOMPARE(back.messageClass, flash ? 0 : -1);
}

// A single message holds 160 septets or 70 UCS2 characters. With several parts the 6-octet header
// leaves 134 octets in each, enough for 153 septets or 67 characters. The rows sit on both sides
// of these limits.
void tst_SmsPdu::encodeRoundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("parts");

    const QString gsm153 = QString(153, QLatin1Char('a'));
    QTest::newRow("160 GSM characters fit one") << QString(160, QLatin1Char('x')) << 1;
    QTest::newRow("161 GSM characters need two") << QString(161, QLatin1Char('x')) << 2;
    QTest::newRow("80 euro signs are 160 septets") << QString(80, QChar(0x20AC)) << 1;
    // The euro sign would occupy septets 153 and 154, so it moves whole to part two. Part one ends
    // at 152 septets and part two holds 2 + 20.
    QTest::newRow("escape pair never split at the part boundary")
        << QString(152, QLatin1Char('a')) + QChar(0x20AC) + QString(20, QLatin1Char('b')) << 2;
    QTest::newRow("306 septets fill exactly two parts") << gsm153 + gsm153 << 2;
    QTest::newRow("307 septets need three parts") << gsm153 + gsm153 + QLatin1Char('z') << 3;
    QTest::newRow("70 UCS2 characters fit one") << QString(70, QChar(0x0436)) << 1;
    QTest::newRow("71 UCS2 characters need two") << QString(71, QChar(0x0436)) << 2;
    // 66 characters and a pair make 68 units, one over the limit of 67. The pair moves to part
    // two, which then holds 12 units.
    QTest::newRow("surrogate pair never split at the part boundary")
        << QString(66, QChar(0x0436)) + QStringLiteral("😀") + QString(10, QChar(0x0436)) << 2;
    QTest::newRow("one non-GSM character turns the whole text UCS2")
        << QString(100, QLatin1Char('a')) + QChar(0x3B1) << 2;
    // A line has 41 characters, and the brackets and the euro sign cost one septet more each, so
    // 44 septets. Twelve lines are 528, and 528 / 153 rounds up to 4.
    QTest::newRow("long GSM text with extension characters and line breaks")
        << QStringLiteral("Riunione alle 10:00\r\nSala [B] - costo 5€\n").repeated(12) << 4;
    // The long dash forces UCS2, where 12 lines of 41 characters are 492 units. 492 / 67 rounds up
    // to 8, twice the parts for the same length of text.
    QTest::newRow("long text with a dash outside the GSM set")
        << QStringLiteral("Riunione alle 10:00\r\nSala [B] — costo 5€\n").repeated(12) << 8;
}

void tst_SmsPdu::encodeRoundTrip()
{
    QFETCH(QString, text);
    QFETCH(int, parts);

    SubmitRequest request;
    request.destination = QStringLiteral("+393471234567");
    request.text = text;
    request.concatReference = 0xA5;
    // The count is asked separately and must agree with what encodeSubmit produces, or a caller
    // showing it beforehand would be wrong.
    QCOMPARE(SmsPdu::partsNeeded(text, true), parts);
    const QList<EncodedPdu> pdus = SmsPdu::encodeSubmit(request);
    QCOMPARE(pdus.size(), parts);

    QString joined;
    for (int i = 0; i < pdus.size(); ++i) {
        QCOMPARE(pdus.at(i).hex.size() / 2 - 1, pdus.at(i).tpduLength); // SMSC part "00"
        QVERIFY(pdus.at(i).tpduLength <= 15 + 140); // 15 octets up to TP-UDL for this number
        const DecodedSms part = SmsPdu::decode(pdus.at(i).hex);
        if (parts > 1) {
            // The parts share one reference and are numbered from 1, which is what lets a receiver
            // put them back in order.
            QCOMPARE(part.concatRef, 0xA5);
            QCOMPARE(part.concatTotal, parts);
            QCOMPARE(part.concatSeq, i + 1);
        } else {
            QCOMPARE(part.concatRef, -1);
            QVERIFY(part.udh.isEmpty());
        }
        // No part starts with a dangling low surrogate or carries half a pair.
        QVERIFY(part.text.isEmpty() || !part.text.front().isLowSurrogate());
        // Joining the parts would hide a split pair, since the halves meet again. Looking at the
        // ends of each part catches it.
        QVERIFY(part.text.isEmpty() || !part.text.back().isHighSurrogate());
        joined += part.text;
    }
    QCOMPARE(joined, text);
}

// Numbers are refused before a PDU exists, and so is text that needs more parts than the request
// or the format allows.
void tst_SmsPdu::encodeErrors_data()
{
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("allowLong");
    QTest::addColumn<QString>("smsc");
    QTest::addColumn<int>("error");

    QTest::newRow("empty number") << ""
                                  << "hi" << true << "" << int(TelvraxErrors::InvalidNumber);
    QTest::newRow("only a plus") << "+"
                                 << "hi" << true << "" << int(TelvraxErrors::InvalidNumber);
    QTest::newRow("letters in the number") << "+39347abc"
                                           << "hi" << true << "" << int(TelvraxErrors::InvalidNumber);
    QTest::newRow("21 digits") << QString(21, QLatin1Char('1')) << "hi" << true << ""
                               << int(TelvraxErrors::InvalidNumber);
    QTest::newRow("bad SMSC") << "+393471234567"
                              << "hi" << true << "SMSC" << int(TelvraxErrors::InvalidNumber);
    QTest::newRow("161 septets without long messages") << "+393471234567" << QString(161, QLatin1Char('x'))
                                                       << false << "" << int(TelvraxErrors::TextTooLong);
    QTest::newRow("71 UCS2 characters without long messages")
        << "+393471234567" << QString(71, QChar(0x0436)) << false << "" << int(TelvraxErrors::TextTooLong);
    // The header stores the total in one octet, so 255 is the most. 153 * 255 + 1 is 39016
    // septets, which would need a 256th part.
    QTest::newRow("more than 255 parts") << "+393471234567" << QString(153 * 255 + 1, QLatin1Char('x'))
                                         << true << "" << int(TelvraxErrors::TextTooLong);
}

void tst_SmsPdu::encodeErrors()
{
    QFETCH(QString, destination);
    QFETCH(QString, text);
    QFETCH(bool, allowLong);
    QFETCH(QString, smsc);
    QFETCH(int, error);

    SubmitRequest request;
    request.destination = destination;
    request.text = text;
    request.allowLong = allowLong;
    request.smsc = smsc;
    try {
        SmsPdu::encodeSubmit(request);
        QFAIL("encoded a request that should fail");
    } catch (const KestalError &raised) {
        QCOMPARE(errorOffset(raised), error);
    }
}

// The codes fall into ranges: up to 1F is delivered (0), 20 to 3F still pending (1). Above that,
// 46 is expired (2), 47 and 48 are deleted (3), and the other codes tried here count as failed
// (4). The rows at 1F, 20, 3F and 40 guard the borders.
void tst_SmsPdu::deliveryStatus_data()
{
    QTest::addColumn<int>("tpStatus");
    QTest::addColumn<int>("status");

    QTest::newRow("received by the recipient") << 0x00 << 0;
    QTest::newRow("forwarded, delivery unconfirmed") << 0x01 << 0;
    QTest::newRow("replaced by the service centre") << 0x02 << 0;
    QTest::newRow("last completed code") << 0x1F << 0;
    QTest::newRow("congestion, still trying") << 0x20 << 1;
    QTest::newRow("recipient busy, still trying") << 0x21 << 1;
    QTest::newRow("last still-trying code") << 0x3F << 1;
    QTest::newRow("remote procedure error") << 0x40 << 4;
    QTest::newRow("validity period expired") << 0x46 << 2;
    QTest::newRow("deleted by the sender") << 0x47 << 3;
    QTest::newRow("deleted by the service centre") << 0x48 << 3;
    QTest::newRow("message does not exist") << 0x49 << 4;
    QTest::newRow("gave up after temporary errors") << 0x62 << 4;
    QTest::newRow("reserved value") << 0xFF << 4;
}

void tst_SmsPdu::deliveryStatus()
{
    QFETCH(int, tpStatus);
    QFETCH(int, status);
    QCOMPARE(SmsPdu::deliveryStatus(quint8(tpStatus)), status);
}

// 01:30 at -05:00 is 06:30 UTC, and only its presentation may change. Comparing seconds since the
// epoch keeps the test independent of the zone of the machine it runs on. An invalid stamp must
// stay invalid and not turn into some real time.
void tst_SmsPdu::toLocal_keepsTheInstant()
{
    const DecodedSms sms = SmsPdu::decode(kNegativeZone);
    const QDateTime local = SmsPdu::toLocal(sms.timestamp);
    QCOMPARE(local.timeSpec(), Qt::LocalTime);
    QCOMPARE(local.toSecsSinceEpoch(), sms.timestamp.toSecsSinceEpoch());
    QVERIFY(!SmsPdu::toLocal(QDateTime()).isValid());
}

// Provides main() without creating an application object. The class is declared in a .cpp file, so
// the generated moc code has to be included below it.
QTEST_APPLESS_MAIN(tst_SmsPdu)
#include "tst_smspdu.moc"
