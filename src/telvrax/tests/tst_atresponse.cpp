/*
 * Feeds modem reply lines to the AtResponse parsers and checks the values, kinds and error codes
 * they return. Most cases are tables: a slot ending in _data declares columns and rows, and the
 * slot of the same name without that ending runs once per row and reads them back by column name.
 * The transcript tests take a longer path, from a fixture through splitLines and split, which
 * sorts lines into answer, unsolicited codes and final result, then through a parser for the
 * answer. Where a PDU comes out, SmsPdu decodes it, so the header's length and the hex are checked
 * as a pair.
 */
#include <telvrax/AtResponse.h>
#include <telvrax/SmsPdu.h>
#include <telvrax/TelvraxErrors.h>

#include <QFile>
#include <QTest>

using namespace AtResponse;

// Qt Test stores table cells as QVariant, so these enums must be known as metatypes before
// addColumn and QFETCH can use them. The macro has to stand outside any namespace, hence the full
// names. QList<UrcKind>, a column type further down, works through the same declaration.
Q_DECLARE_METATYPE(AtResponse::LineKind)
Q_DECLARE_METATYPE(AtResponse::UrcKind)
Q_DECLARE_METATYPE(AtResponse::FinalResult::Kind)

// Transcripts in tests/data are byte for byte what the modems send,
// CR LF, echo, blank lines and noise included.
class tst_AtResponse : public QObject
{
    Q_OBJECT

private slots:
    void classifyLine_data();
    void classifyLine();
    void classifyLine_runningCommandClaimsItsLines();
    void parseFinal_data();
    void parseFinal();
    void fields_data();
    void fields();
    void cmglTranscript_unsolicitedCodesInTheListing_data();
    void cmglTranscript_unsolicitedCodesInTheListing();
    void cmgr_readsOneMessage();
    void pduHex_takesOffWhatModemsPutAround_data();
    void pduHex_takesOffWhatModemsPutAround();
    void cmgl_headerWithoutPduIsNamed();
    void cmtAndCds_withTheirPduLine();
    void cpbr_ucs2Names();
    void smallParsers();
    void parseCops_data();
    void parseCops();
    void creg_data();
    void creg();
    void cpms_data();
    void cpms();
    void garbage_neverCrashesOrInventsEntries();
};

namespace {

// Returns the lines of one fixture. A missing file ends the whole run through qFatal, because an
// empty list would surface later as a puzzling parser failure.
QList<QByteArray> transcript(const QString &name)
{
    // The directory macro must expand to a string literal, since it is joined to "/" at compile
    // time. The file is opened without QIODevice::Text, so CR LF reaches splitLines unchanged on
    // every platform.
    QFile file(QStringLiteral(VARDECK_TEST_DATA_DIR "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return splitLines(file.readAll());
}

} // namespace

// Each row gives the kind of a line and, for unsolicited lines, which code it is. The other kinds
// expect UrcKind::None.
void tst_AtResponse::classifyLine_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<LineKind>("kind");
    QTest::addColumn<UrcKind>("urc");

    QTest::newRow("blank") << QByteArray("  ") << LineKind::Empty << UrcKind::None;
    // The explicit size is needed because the first byte is NUL. Built from a plain C string, the
    // array would be empty and the row would only repeat the blank case. The next NUL row needs it
    // for the same reason.
    QTest::newRow("noise bytes only") << QByteArray("\x00\x11\x13", 3) << LineKind::Empty << UrcKind::None;
    QTest::newRow("OK") << QByteArray("OK") << LineKind::Final << UrcKind::None;
    QTest::newRow("OK with NUL in front") << QByteArray("\0OK", 3) << LineKind::Final << UrcKind::None;
    QTest::newRow("CMS error") << QByteArray("+CMS ERROR: 500") << LineKind::Final << UrcKind::None;
    QTest::newRow("CME error verbose")
        << QByteArray("+CME ERROR: SIM PIN required") << LineKind::Final << UrcKind::None;
    QTest::newRow("NO CARRIER") << QByteArray("NO CARRIER") << LineKind::Final << UrcKind::None;
    QTest::newRow("prompt") << QByteArray("> ") << LineKind::Prompt << UrcKind::None;
    QTest::newRow("new message index")
        << QByteArray("+CMTI: \"SM\",3") << LineKind::Unsolicited << UrcKind::Cmti;
    QTest::newRow("message routed to us") << QByteArray("+CMT: ,25") << LineKind::Unsolicited << UrcKind::Cmt;
    QTest::newRow("status report index")
        << QByteArray("+CDSI: \"SR\",1") << LineKind::Unsolicited << UrcKind::Cdsi;
    QTest::newRow("status report routed to us")
        << QByteArray("+CDS: 25") << LineKind::Unsolicited << UrcKind::Cds;
    QTest::newRow("RING") << QByteArray("RING") << LineKind::Unsolicited << UrcKind::Ring;
    QTest::newRow("cellular RING") << QByteArray("+CRING: VOICE") << LineKind::Unsolicited << UrcKind::Cring;
    QTest::newRow("caller number") << QByteArray("+CLIP: \"+393471234567\",145,,,,0") << LineKind::Unsolicited
                                   << UrcKind::Clip;
    // The same prefix serves two purposes, so the fields decide. A quoted number first, as in the
    // row above, is an incoming call; two bare numbers are the answer to a query.
    QTest::newRow("answer to AT+CLIP? is no code")
        << QByteArray("+CLIP: 1,1") << LineKind::Information << UrcKind::None;
    // One field is a registration code, and so is a status followed by a quoted cell. A bare
    // second number, as in "0,1" below, marks the answer to a query, where the mode comes first.
    QTest::newRow("registration code") << QByteArray("+CREG: 1") << LineKind::Unsolicited << UrcKind::Creg;
    QTest::newRow("registration code with cell")
        << QByteArray("+CREG: 5,\"1A2B\",\"00C3\"") << LineKind::Unsolicited << UrcKind::Creg;
    QTest::newRow("answer to AT+CREG? is no code")
        << QByteArray("+CREG: 0,1") << LineKind::Information << UrcKind::None;
    QTest::newRow("vendor code") << QByteArray("^RSSI:14") << LineKind::Unsolicited << UrcKind::Vendor;
    QTest::newRow("vendor code without a colon")
        << QByteArray("^SYSSTART") << LineKind::Unsolicited << UrcKind::Vendor;
    QTest::newRow("Wavecom indication") << QByteArray("+WIND: 4") << LineKind::Unsolicited << UrcKind::Other;
    QTest::newRow("listing header") << QByteArray("+CMGL: 1,0,,23") << LineKind::Information << UrcKind::None;
    // Lines that match no known result or code fall through to Information, so a bare PDU or a
    // maker's name stays part of the running command's answer.
    QTest::newRow("PDU line") << QByteArray("0791933395066900") << LineKind::Information << UrcKind::None;
    QTest::newRow("manufacturer line") << QByteArray("huawei") << LineKind::Information << UrcKind::None;
    // A lone "0" can be a real answer. Taking it as a final result would end the command before
    // its OK arrives.
    QTest::newRow("answer digit is not a numeric result code")
        << QByteArray("0") << LineKind::Information << UrcKind::None;
}

void tst_AtResponse::classifyLine()
{
    QFETCH(QByteArray, line);
    QFETCH(LineKind, kind);
    QFETCH(UrcKind, urc);
    // The namespace must be written out. Inside this class the plain name finds the test slot
    // first, and the using directive does not help. The same holds for parseFinal, fields and
    // parseCops.
    QCOMPARE(AtResponse::classifyLine(line), kind);
    QCOMPARE(urcKind(line), urc);
}

// A line starting with "^" counts as a vendor code in the table above, but the running command
// changes that: its own prefix makes the line Information. Other vendor codes and final results
// keep their kind while the command runs.
void tst_AtResponse::classifyLine_runningCommandClaimsItsLines()
{
    // The first member is the answer prefix, the second the command as sent. The echo is matched
    // without regard to case, as "at^sysinfo" below shows.
    const Context sysinfo{"^SYSINFO", "AT^SYSINFO"};
    QCOMPARE(AtResponse::classifyLine("^SYSINFO: 2,3,0,5,1", sysinfo), LineKind::Information);
    QCOMPARE(AtResponse::classifyLine("at^sysinfo", sysinfo), LineKind::Echo);
    QCOMPARE(AtResponse::classifyLine("^RSSI:14", sysinfo), LineKind::Unsolicited);
    QCOMPARE(AtResponse::classifyLine("OK", sysinfo), LineKind::Final);
}

// A code of -1 means the line carried no number that could be found, and an error of 0 means no
// failure.
void tst_AtResponse::parseFinal_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<FinalResult::Kind>("kind");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("words"); // what the raised error's detail quotes

    // Used where the line is not an error report. OK and CONNECT give these words too, although
    // their error code is 0, so the words alone do not tell whether a command failed.
    const QString unexpected = QStringLiteral("unexpected result");
    QTest::newRow("OK") << QByteArray("OK") << FinalResult::Ok << -1 << 0 << unexpected;
    QTest::newRow("ERROR") << QByteArray("ERROR") << FinalResult::Error << -1
                           << int(TelvraxErrors::ModemFailure) << QStringLiteral("ERROR");
    QTest::newRow("network rejects the message")
        << QByteArray("+CMS ERROR: 38") << FinalResult::CmsError << 38 << int(TelvraxErrors::MessageRejected)
        << QStringLiteral("+CMS ERROR: 38");
    // The quoted words are put together again with one space after the colon, so "+CMS ERROR:330"
    // is reported as "+CMS ERROR: 330".
    QTest::newRow("no space after the colon")
        << QByteArray("+CMS ERROR:330") << FinalResult::CmsError << 330 << int(TelvraxErrors::SmscUnknown)
        << QStringLiteral("+CMS ERROR: 330");
    // Verbose text is looked up and given its number, here 310, so callers can act on the code
    // whichever form the modem sends.
    QTest::newRow("verbose CMS text")
        << QByteArray("+CMS ERROR: SIM not inserted") << FinalResult::CmsError << 310
        << int(TelvraxErrors::SimNotReady) << QStringLiteral("+CMS ERROR: SIM not inserted");
    // The lookup ignores case and outer blanks and finds 11, while the words keep the modem's own
    // capitals.
    QTest::newRow("verbose CME text, other case and blanks")
        << QByteArray("+CME ERROR:  sim pin REQUIRED ") << FinalResult::CmeError << 11
        << int(TelvraxErrors::SimNotReady) << QStringLiteral("+CME ERROR: sim pin REQUIRED");
    // Text that is not in the lookup leaves the code at -1 but keeps the kind, and ModemFailure
    // stands in as the error, so an unfamiliar message is never mistaken for success.
    QTest::newRow("unknown verbose text still fails")
        << QByteArray("+CME ERROR: something odd") << FinalResult::CmeError << -1
        << int(TelvraxErrors::ModemFailure) << QStringLiteral("+CME ERROR: something odd");
    QTest::newRow("no network") << QByteArray("+CME ERROR: 30") << FinalResult::CmeError << 30
                                << int(TelvraxErrors::NotRegistered) << QStringLiteral("+CME ERROR: 30");
    QTest::newRow("Huawei's unsupported command")
        << QByteArray("COMMAND NOT SUPPORT") << FinalResult::Error << -1 << int(TelvraxErrors::ModemFailure)
        << QStringLiteral("COMMAND NOT SUPPORT");
    QTest::newRow("NO CARRIER") << QByteArray("NO CARRIER") << FinalResult::NoCarrier << -1
                                << int(TelvraxErrors::UnexpectedAnswer) << unexpected;
    // The rate after CONNECT is accepted but not stored: code stays -1.
    QTest::newRow("CONNECT with rate")
        << QByteArray("CONNECT 9600") << FinalResult::Connect << -1 << 0 << unexpected;
}

void tst_AtResponse::parseFinal()
{
    QFETCH(QByteArray, line);
    QFETCH(FinalResult::Kind, kind);
    QFETCH(int, code);
    QFETCH(int, error);
    QFETCH(QString, words);

    const std::optional<FinalResult> result = AtResponse::parseFinal(line);
    // A failing QVERIFY returns from the slot at once, which is what makes it valid to dereference
    // the optional below. Keep this check ahead of any use of the result.
    QVERIFY(result);
    QCOMPARE(result->kind, kind);
    QCOMPARE(result->code, code);
    QCOMPARE(errorCodeOf(*result), error);
    QCOMPARE(failureOf(*result).error, error);
    QCOMPARE(failureOf(*result).words, words);
}

// Values and quoted flags are parallel lists. The flag matters because quotes are removed from the
// value, and some parsers need to tell "1A2B" as a string from a bare number.
void tst_AtResponse::fields_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QList<QByteArray>>("values");
    QTest::addColumn<QList<bool>>("quoted");

    QTest::newRow("numbers") << QByteArray("+CSQ: 17,99") << QList<QByteArray>{"17", "99"}
                             << QList<bool>{false, false};
    // Only a prefix before the first field is cut off. The colon and comma inside the quoted name
    // belong to the name, so the line gives four fields, not five.
    QTest::newRow("quoted string with commas and a colon")
        << QByteArray("+CPBR: 4,\"+39347\",145,\"Rossi, Mario: ufficio\"")
        << QList<QByteArray>{"4", "+39347", "145", "Rossi, Mario: ufficio"}
        << QList<bool>{false, true, false, true};
    // Parsers go by position: the length 23 is the fourth field only because the empty third one
    // is kept.
    QTest::newRow("empty fields kept")
        << QByteArray("+CMGL: 1,0,,23") << QList<QByteArray>{"1", "0", "", "23"}
        << QList<bool>{false, false, false, false};
    // Brackets group like quotes do, but the text inside is left untouched, quotes included, and
    // the field counts as unquoted. A parser expecting a number or a name can therefore pass over
    // such a range.
    QTest::newRow("bracketed ranges stay whole")
        << QByteArray("+CPMS: (\"SM\",\"ME\"),(\"SM\")") << QList<QByteArray>{"(\"SM\",\"ME\")", "(\"SM\")"}
        << QList<bool>{false, false};
    QTest::newRow("unterminated quote keeps the rest")
        << QByteArray("+CSCA: \"+3933") << QList<QByteArray>{"+3933"} << QList<bool>{true};
    QTest::newRow("no prefix") << QByteArray("1, 2") << QList<QByteArray>{"1", "2"}
                               << QList<bool>{false, false};
}

void tst_AtResponse::fields()
{
    QFETCH(QByteArray, line);
    QFETCH(QList<QByteArray>, values);
    QFETCH(QList<bool>, quoted);

    const QList<Field> parsed = AtResponse::fields(line);
    // The sizes must match first, or the loop would read past the end of values.
    QCOMPARE(parsed.size(), values.size());
    for (int i = 0; i < parsed.size(); ++i) {
        QCOMPARE(parsed.at(i).value, values.at(i));
        QCOMPARE(parsed.at(i).quoted, quoted.at(i));
    }
}

// Each fixture mixes codes into a +CMGL listing. A row names the entries that must survive, with
// index and text, and the codes that must be taken out, in order of arrival.
void tst_AtResponse::cmglTranscript_unsolicitedCodesInTheListing_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("echo");
    QTest::addColumn<QList<int>>("indexes");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QList<UrcKind>>("urcs");

    // A char literal may fill a QString column, because the stream operator of Qt Test stores it
    // as a QString. The byte array columns need the explicit type.
    QTest::newRow("Huawei, signal and boot codes and a new-message index")
        << "cmgl_huawei.txt" << QByteArray("AT+CMGL=4") << QList<int>{0, 1, 2}
        << QStringList{"Ciao, ci vediamo alle 8?", "Привет, мир!", "Credito residuo: 5,20€"}
        << QList<UrcKind>{UrcKind::Vendor, UrcKind::Cmti, UrcKind::Vendor};
    // The routed +CMT message brings its own PDU line. That line must leave the listing together
    // with its header, or it could be read as the PDU of a stored entry.
    QTest::newRow("Wavecom, a routed message with its PDU between entries")
        << "cmgl_wavecom.txt" << QByteArray() << QList<int>{1, 4}
        << QStringList{"Premiere partie et", " seconde partie."}
        << QList<UrcKind>{UrcKind::Cmt, UrcKind::Other};
    // The stored report is still an entry with an index, but it has no text, hence the empty
    // string.
    QTest::newRow("Siemens, a sent entry and a stored report, then a call")
        << "cmgl_siemens.txt" << QByteArray() << QList<int>{3, 5} << QStringList{"Test inviato", ""}
        << QList<UrcKind>{UrcKind::Ring, UrcKind::Clip};
}

void tst_AtResponse::cmglTranscript_unsolicitedCodesInTheListing()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, echo);
    QFETCH(QList<int>, indexes);
    QFETCH(QStringList, texts);
    QFETCH(QList<UrcKind>, urcs);

    // The prefix tells split which lines belong to the command. Two of the three fixtures pass an
    // empty echo.
    const Split response = split(transcript(file), Context{"+CMGL", echo});
    QVERIFY(response.final);
    QCOMPARE(response.final->kind, FinalResult::Ok);
    QList<UrcKind> foundUrcs;
    for (const Urc &urc : response.urcs)
        foundUrcs << urc.kind;
    QCOMPARE(foundUrcs, urcs);

    const QList<StoredPdu> entries = parseCmgl(response.response);
    QCOMPARE(entries.size(), indexes.size());
    for (int i = 0; i < entries.size(); ++i) {
        QCOMPARE(entries.at(i).index, indexes.at(i));
        // The length from the header goes in with the hex, so an entry paired with the wrong PDU
        // line would not decode to the expected text.
        const DecodedSms sms = SmsPdu::decodeWithLength(entries.at(i).pdu, entries.at(i).length);
        QCOMPARE(sms.text, texts.at(i));
    }
    // Only a routed message has a PDU to decode. split keeps it in urc.pdu next to its header in
    // urc.line, which is the pair parseCmt takes.
    for (const Urc &urc : response.urcs) {
        if (urc.kind == UrcKind::Cmt) {
            const std::optional<StoredPdu> routed = parseCmt(urc.line, urc.pdu);
            QVERIFY(routed);
            QCOMPARE(SmsPdu::decodeWithLength(routed->pdu, routed->length).text, QStringLiteral("Flash!"));
        }
    }
}

void tst_AtResponse::cmgr_readsOneMessage()
{
    // The length leaves out the service centre in front. The hex holds 33 octets, the first 8 of
    // them being the centre (07 and seven more), so 25 remain as the header says. The coding
    // scheme octet is 10, which means message class 0.
    const QList<QByteArray> lines{"+CMGR: 1,,25",
                                  "0791933395066900040C91934317325476001042507190030080064676788E0E01"};
    const std::optional<StoredPdu> entry = parseCmgr(lines);
    QVERIFY(entry);
    QCOMPARE(entry->status, 1);
    QCOMPARE(entry->length, 25);
    QCOMPARE(SmsPdu::decode(entry->pdu).messageClass, 0);
    QVERIFY(!parseCmgr({"+CMGR: 1,,25"})); // header without its PDU
    QVERIFY(!parseCmgr({}));
}

// The hex column doubles as the verdict: empty means that pduHex must return no value at all, not
// an empty array.
void tst_AtResponse::pduHex_takesOffWhatModemsPutAround_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("hex"); // empty: no PDU

    QTest::newRow("plain") << QByteArray("0791A0") << QByteArray("0791A0");
    QTest::newRow("stray quote after it") << QByteArray("0791A0\"") << QByteArray("0791A0");
    // The digits keep their case; only what surrounds them is removed.
    QTest::newRow("quoted with a comma") << QByteArray("\"0791a0\",") << QByteArray("0791a0");
    QTest::newRow("blanks and a tab") << QByteArray(" \t0791A0  ") << QByteArray("0791A0");
    QTest::newRow("odd digits are still a PDU, for the decoder to refuse")
        << QByteArray("0791A") << QByteArray("0791A");
    QTest::newRow("a final result") << QByteArray("OK") << QByteArray();
    QTest::newRow("a header") << QByteArray("+CMGR: 1,,25") << QByteArray();
    // Trimming works on the ends alone. A blank between digits makes the line something other than
    // a PDU.
    QTest::newRow("blank inside") << QByteArray("0791 A0") << QByteArray();
    QTest::newRow("only quotes") << QByteArray("\"\"") << QByteArray();
}

void tst_AtResponse::pduHex_takesOffWhatModemsPutAround()
{
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, hex);
    const std::optional<QByteArray> found = pduHex(line);
    QCOMPARE(found.has_value(), !hex.isEmpty());
    if (found)
        QCOMPARE(*found, hex);
}

void tst_AtResponse::cmgl_headerWithoutPduIsNamed()
{
    // Entry 4 lost its PDU line; entry 6 has one ending in a stray quote.
    const QList<QByteArray> lines{"+CMGL: 4,1,,23", "+CMGL: 6,0,,25",
                                  "0791933395066900040C91934317325476001042507190030080064676788E0E01\"",
                                  "+CMGL: 9,1,,23"};
    // Receives the index of each header that no PDU follows. Header 4 is cut short by header 6,
    // and header 9 by the end of the list, so both ways of losing a PDU are covered. The argument
    // may be left out, as in the transcript test.
    QList<int> withoutPdu;
    const QList<StoredPdu> entries = parseCmgl(lines, &withoutPdu);
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.first().index, 6);
    QVERIFY(!entries.first().pdu.endsWith('"'));
    QCOMPARE(withoutPdu, QList<int>({4, 9}));
}

void tst_AtResponse::cmtAndCds_withTheirPduLine()
{
    // This PDU is shorter than announced: after the 8 octets of the service centre only 10 follow,
    // not 25. parseCmt passes hex and length on without comparing them. It does insist that the
    // second line looks like a PDU, so "OK" is refused.
    const std::optional<StoredPdu> cmt =
        parseCmt("+CMT: \"Mario\",25", "0791933395066900040C9193431732547600");
    QVERIFY(cmt);
    QCOMPARE(cmt->alpha, QStringLiteral("Mario"));
    QCOMPARE(cmt->length, 25);
    QVERIFY(!parseCmt("+CMT: ,25", "OK"));

    // Here the hex is exactly 25 octets, equal to the length, so no service centre stands in
    // front. The address still has to be found: 0B announces 11 digits, and 02 21 81 57 16 F2 with
    // each pair swapped reads 20121875612.
    const std::optional<StoredPdu> cds =
        parseCds("+CDS: 25", "06000B910221815716F2709021510121807090215101718000");
    QVERIFY(cds);
    QCOMPARE(SmsPdu::decodeWithLength(cds->pdu, cds->length).address.Number, QStringLiteral("+20121875612"));

    const std::optional<MessageIndication> cmti = parseIndication("+CMTI: \"ME\",12");
    QVERIFY(cmti);
    QCOMPARE(cmti->storage, QByteArray("ME"));
    QCOMPARE(cmti->index, 12);
    // An indication without a usable index cannot be followed up by reading the message, so a
    // missing or negative one gives no value.
    QVERIFY(!parseIndication("+CMTI: \"SM\""));
    QVERIFY(!parseIndication("+CMTI: \"SM\",-1"));
}

// The UCS2 flag is a hint for each string, not a promise. "3471234567" has ten digits and "ABC"
// three; neither is a multiple of four, so neither can be UCS2 hex, and both come back as sent.
void tst_AtResponse::cpbr_ucs2Names()
{
    const Split response =
        split(transcript(QStringLiteral("cpbr_nokia_ucs2.txt")), Context{"+CPBR", "AT+CPBR=1,250"});
    const QList<PhonebookEntry> entries = parseCpbr(response.response, true);
    QCOMPARE(entries.size(), 3);
    QCOMPARE(entries.at(0).number, QStringLiteral("+393471234567"));
    QCOMPARE(entries.at(0).name, QStringLiteral("Maria, Rossi"));
    QCOMPARE(entries.at(1).number, QStringLiteral("3471234567")); // left plain by the modem
    QCOMPARE(entries.at(1).name, QStringLiteral("Дмитрий 😀"));
    QCOMPARE(entries.at(2).name, QStringLiteral("ABC")); // not UCS2 hex: kept as sent
    QCOMPARE(entries.at(2).type, 145);
    // The test command's answer lists ranges, not entries.
    QVERIFY(parseCpbr({"+CPBR: (1-250),40,18"}).isEmpty());
}

// Two outcomes are kept apart: a +COPS line without an operator is an answer with an empty name,
// while no +COPS line at all is no answer.
void tst_AtResponse::parseCops_data()
{
    QTest::addColumn<QByteArrayList>("response");
    QTest::addColumn<bool>("ucs2");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<QString>("name");

    QTest::newRow("long name with access technology")
        << QByteArrayList{"+COPS: 0,0,\"vodafone IT\",7"} << false << true << "vodafone IT";
    QTest::newRow("manual selection, no access technology")
        << QByteArrayList{"+COPS: 1,0,\"TIM\""} << false << true << "TIM";
    QTest::newRow("a comma inside the name")
        << QByteArrayList{"+COPS: 0,0,\"Iliad, IT\",2"} << false << true << "Iliad, IT";
    QTest::newRow("not registered: mode only") << QByteArrayList{"+COPS: 0"} << false << true << "";
    // Four hex digits make one character: 0057 is W, 0069 i, 006E n and 0064 d. The next row sends
    // the same digits without the flag and must get them back unread, since a name may happen to
    // look like hex.
    QTest::newRow("UCS2 hex name") << QByteArrayList{"+COPS: 0,0,\"00570069006E0064\",2"} << true << true
                                   << "Wind";
    QTest::newRow("hex-looking name without UCS2 stays as sent")
        << QByteArrayList{"+COPS: 0,0,\"00570069006E0064\",2"} << false << true << "00570069006E0064";
    QTest::newRow("no +COPS line") << QByteArrayList{"+CSQ: 17,99"} << false << false << "";
}

void tst_AtResponse::parseCops()
{
    QFETCH(QByteArrayList, response);
    QFETCH(bool, ucs2);
    QFETCH(bool, answered);
    QFETCH(QString, name);
    const std::optional<QString> parsed = AtResponse::parseCops(response, ucs2);
    QCOMPARE(parsed.has_value(), answered);
    if (answered)
        QCOMPARE(*parsed, name);
}

void tst_AtResponse::smallParsers()
{
    const std::optional<SignalQuality> csq = parseCsq({"+CSQ: 17,99"});
    QVERIFY(csq && csq->known());
    // The scale starts at -113 dBm and rises by 2 per step: -113 + 2 * 17 = -79.
    QCOMPARE(csq->dBm(), -79);
    // 99 is a valid answer meaning that the level is not known, so the optional is filled and
    // known() is false. Only text that is no number gives an empty optional.
    QVERIFY(!parseCsq({"+CSQ: 99,99"})->known());
    QVERIFY(!parseCsq({"+CSQ: x"}));

    QCOMPARE(parseCpin({"+CPIN: READY"}), QByteArray("READY"));
    QCOMPARE(parseCpin({"+CPIN: \"SIM PIN\""}), QByteArray("SIM PIN"));
    // Absence is shown by an empty array here, not by an optional.
    QCOMPARE(parseCpin({"nothing"}), QByteArray());

    // Type 145 marks an international number, so a missing plus is added. In the UCS2 case below
    // the plus is already there as 002B and must not be doubled.
    const std::optional<ServiceCentre> csca = parseCsca({"+CSCA: \"393359609600\",145"});
    QVERIFY(csca);
    QCOMPARE(csca->number, QStringLiteral("+393359609600"));
    QCOMPARE(parseCsca({"+CSCA: \"002B003300390033\",145"}, true)->number, QStringLiteral("+393"));

    // The first field is the status, so "0,4" is an inactive entry that still counts, with an
    // empty number.
    const QList<ForwardingStatus> ccfc = parseCcfc({"+CCFC: 1,1,\"+393471234567\",145", "+CCFC: 0,4"});
    QCOMPARE(ccfc.size(), 2);
    QVERIFY(ccfc.at(0).active);
    QCOMPARE(ccfc.at(0).number, QStringLiteral("+393471234567"));
    QVERIFY(!ccfc.at(1).active);
    QVERIFY(ccfc.at(1).number.isEmpty());
    QCOMPARE(parseCcfc({"+CCFC: 1,1,\"3471234567\",145"}).first().number, QStringLiteral("+3471234567"));

    const std::optional<StorageCounts> cpbs = parseCpbs({"+CPBS: \"SM\",10,250"});
    QVERIFY(cpbs);
    QCOMPARE(cpbs->storage, QByteArray("SM"));
    QCOMPARE(cpbs->used, 10);
    QCOMPARE(cpbs->total, 250);

    // One parser serves both +CMGS and +CMSS and ignores what follows the reference. References
    // run from 0 to 255, which leaves -1 free to mean that none was found.
    QCOMPARE(parseCmgs({"+CMGS: 17"}), 17);
    QCOMPARE(parseCmgs({"+CMGS: 200,\"2404...\""}), 200);
    QCOMPARE(parseCmgs({"+CMSS: 3"}), 3);
    QCOMPARE(parseCmgs({"OK"}), -1);

    // The prefix is removed only when present, and several lines are joined with one space.
    // "Revision:" is not the prefix asked for, so it stays in the text.
    QCOMPARE(parsePlain({"huawei"}, "+CGMI"), QStringLiteral("huawei"));
    QCOMPARE(parsePlain({"+CGMI: \"Nokia\""}, "+CGMI"), QStringLiteral("Nokia"));
    QCOMPARE(parsePlain({"Revision: 11.608", "Build 2"}, "+CGMR"),
             QStringLiteral("Revision: 11.608 Build 2"));
    QCOMPARE(parsePlain({"+CGSN: 356938035643809"}, "+CGSN"), QStringLiteral("356938035643809"));

    const std::optional<Caller> caller = parseClip("+CLIP: \"3471234567\",129,,,,0");
    QVERIFY(caller);
    QCOMPARE(caller->number, QStringLiteral("3471234567"));
    // Only a quoted number makes this a caller; the two bare numbers are the answer to a query.
    QVERIFY(!parseClip("+CLIP: 1,1"));

    // 0041 is A, and D83D with DE00 is a surrogate pair forming one character. Input with a digit
    // count not divisible by four, or with a digit that is not hex, is refused as a whole.
    QCOMPARE(decodeUcs2Hex("0041D83DDE00"), std::optional<QString>(QStringLiteral("A😀")));
    QVERIFY(!decodeUcs2Hex("004"));
    QVERIFY(!decodeUcs2Hex("00G1"));
}

// A mode of -1 marks a line that came as a code. "+CREG: 2" alone is status 2, but in "2,5" with a
// cell behind it the 2 is the mode and 5 the status. Status 1 (home) and 5 (roaming) count as
// registered.
void tst_AtResponse::creg_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("lac");
    QTest::addColumn<bool>("registered");

    QTest::newRow("query answer, home") << QByteArray("+CREG: 0,1") << 0 << 1 << QByteArray() << true;
    QTest::newRow("query answer with cell")
        << QByteArray("+CREG: 2,5,\"1A2B\",\"00C3\"") << 2 << 5 << QByteArray("1A2B") << true;
    QTest::newRow("code, searching") << QByteArray("+CREG: 2") << -1 << 2 << QByteArray() << false;
    QTest::newRow("code with cell, denied")
        << QByteArray("+CREG: 3,\"1A2B\",\"00C3\"") << -1 << 3 << QByteArray("1A2B") << false;
}

void tst_AtResponse::creg()
{
    QFETCH(QByteArray, line);
    QFETCH(int, mode);
    QFETCH(int, status);
    QFETCH(QByteArray, lac);
    QFETCH(bool, registered);

    const std::optional<Registration> registration = parseCreg(line);
    QVERIFY(registration);
    QCOMPARE(registration->mode, mode);
    QCOMPARE(registration->status, status);
    QCOMPARE(registration->lac, lac);
    QCOMPARE(registration->registered(), registered);
}

// The counts are flattened to used, total, used, total, so three memories give six numbers. Some
// modems leave out the names, and then the storage must be empty while the counts are still read
// in pairs.
void tst_AtResponse::cpms_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QList<int>>("counts"); // used, total per memory
    QTest::addColumn<QByteArray>("firstStorage");

    QTest::newRow("query answer with names") << QByteArray("+CPMS: \"SM\",5,30,\"SM\",5,30,\"ME\",0,100")
                                             << QList<int>{5, 30, 5, 30, 0, 100} << QByteArray("SM");
    QTest::newRow("set answer without names")
        << QByteArray("+CPMS: 30,30,30,30,30,30") << QList<int>{30, 30, 30, 30, 30, 30} << QByteArray();
    QTest::newRow("only the first memory")
        << QByteArray("+CPMS: \"SM\",2,20") << QList<int>{2, 20} << QByteArray("SM");
    QTest::newRow("test command's lists give nothing")
        << QByteArray("+CPMS: (\"SM\",\"ME\"),(\"SM\")") << QList<int>{} << QByteArray();
}

void tst_AtResponse::cpms()
{
    QFETCH(QByteArray, line);
    QFETCH(QList<int>, counts);
    QFETCH(QByteArray, firstStorage);

    // The blank line in front checks that the parser looks for its own line and does not simply
    // take the first.
    const QList<StorageCounts> parsed = parseCpms({"", line});
    QList<int> found;
    for (const StorageCounts &memory : parsed)
        found << memory.used << memory.total;
    QCOMPARE(found, counts);
    if (!parsed.isEmpty())
        QCOMPARE(parsed.first().storage, firstStorage);
}

void tst_AtResponse::garbage_neverCrashesOrInventsEntries()
{
    // Two of the +CMGL headers are well formed and fail only for want of a PDU on the next line.
    // Keep non-hex lines after them when adding to the list. The line with an embedded NUL needs
    // its explicit size.
    const QList<QByteArray> lines{
        QByteArray("+CMGL:"),
        QByteArray("+CMGL: ,,,"),
        QByteArray("+CMGL: x,0,,23"),
        QByteArray("\xff\xfe\x00\x01", 4),
        QByteArray("+CMGL: 1,0,,23"),
        QByteArray("+CMTI: garbage"),
        QByteArray("+CPBR: \"\"\"\",,"),
        QByteArray(":::"),
        QByteArray("+CPMS: \"SM\",a,b"),
        QByteArray("+CMGL: 9,0,,5"),
    };
    QVERIFY(parseCmgl(lines).isEmpty()); // no header is followed by a PDU line
    QVERIFY(parseCpbr(lines).isEmpty());
    QVERIFY(parseCpms(lines).isEmpty());
    QVERIFY(!parseIndication("+CMTI: garbage"));
    QVERIFY(!parseCreg("+CREG:"));
    QVERIFY(!parseCreg("+CREG: x,y"));
    // Without a context no command claims any line. None of these is a final result, so final must
    // stay empty.
    const Split response = split(lines);
    QVERIFY(!response.final);
    QCOMPARE(response.urcs.size(), 1); // the malformed +CMTI is still a code, just not an index
}

// No application object is created, so nothing tested here may rely on an event loop. The moc file
// is included because the class with Q_OBJECT is defined in this source file.
QTEST_APPLESS_MAIN(tst_AtResponse)
#include "tst_atresponse.moc"
