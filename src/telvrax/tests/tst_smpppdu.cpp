// The SMPP 3.4 codec on bytes: PDUs written out by hand from the protocol's
// layout (so a fault shared by encoder and decoder cannot hide), broken ones
// beside them, receipts as gateways write them, and the status codes.

#include <telvrax/SmppPdu.h>
#include <telvrax/TelvraxErrors.h>

#include <foundation/KestalError.h>

#include <QTest>

using namespace Smpp;

namespace {

// The blanks only group octets for the reader and are taken out before decoding.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// submit_sm, sequence 1: from "Vardeck" (alphanumeric) to +393471234567,
// receipt asked for, GSM default alphabet, "hello".
const char *const kSubmitHello = "00000039 00000004 00000000 00000001"
                                 "00"                                // service_type
                                 "05 00 56617264656368 00"           // source: TON 5, NPI 0, "Vardech"
                                 "01 01 333933343731323334353637 00" // dest: TON 1, NPI 1
                                 "00 00 00"                          // esm_class, protocol_id, priority
                                 "00 00"                             // schedule, validity
                                 "01 00 00 00"    // registered_delivery, replace, dcs, default id
                                 "05 68656C6C6F"; // sm_length, "hello"

// bind_transceiver, sequence 7: "vardeck" / "s3cret", system type "", 3.4.
const char *const kBindTransceiver = "00000024 00000009 00000000 00000007"
                                     "76617264656368 00" // "vardech"
                                     "733363726574 00"   // "s3cret"
                                     "00"                // system_type
                                     "34 00 00"          // interface_version, addr_ton, addr_npi
                                     "00";               // address_range

// The message of kSubmitHello, field by field; what is not set here has to be zero or empty by
// default to match those octets. The malformed rows count on the ending: the last six octets of
// the encoded body are sm_length and the five letters of hello, so another text would shift their
// offsets.
ShortMessage helloMessage()
{
    ShortMessage sm;
    sm.sourceTon = 5;
    sm.source = "Vardech";
    sm.destTon = 1;
    sm.destNpi = 1;
    sm.destination = "393471234567";
    sm.registeredDelivery = 1;
    sm.shortMessage = "hello";
    return sm;
}

// A deliver_sm body with a TLV, to cut at every length.
QByteArray deliverWithTlv()
{
    ShortMessage sm = helloMessage();
    sm.esmClass = EsmDeliveryReceipt;
    // Length 7 takes in the literal's closing NUL, which belongs to the message id on the wire.
    // The body comes to 57 octets: 41 for the message, 4 + 7 for the first TLV and 4 + 1 for the
    // second.
    sm.tlvs = {Tlv{TagReceiptedMessageId, QByteArray("abc123", 7)},
               Tlv{TagMessageState, QByteArray(1, '\2')}};
    return encodeShortMessage(sm);
}

// Runs call and turns a KestalError into its offset, ready to compare with a TelvraxErrors value.
// -1 means that nothing was thrown, and description is then left as it was. Exceptions of other
// types are not caught here.
int errorOf(const std::function<void()> &call, QString *description = nullptr)
{
    try {
        call();
    } catch (const KestalError &error) {
        if (description)
            *description = error.description();
        return TelvraxErrors::offsetOf(error.number());
    }
    return -1;
}

} // namespace

// Holds the codec to fixed octets in both directions, then feeds it damaged ones. The handwritten
// PDUs are compared with what the encoder makes and are also decoded back into the same structs.
// takeFrame() cuts one PDU off a stream, and the decode functions work on the body it puts into
// the Frame. Refusals are caught by errorOf(), which hands back the error and its description. The
// remaining tests cover receipt texts and the tables that turn states and status codes into
// results.
class tst_SmppPdu : public QObject
{
    Q_OBJECT

private slots:
    void submitSm_matchesTheWireLayout();
    void bind_matchesTheWireLayout();
    void bind_passwordOverEightOctetsIsRefusedWithoutItsText();
    void bindResp_data();
    void bindResp();
    void takeFrame_data();
    void takeFrame();
    void decodeShortMessage_malformed_data();
    void decodeShortMessage_malformed();
    void decodeEveryTruncation_raisesNamedErrorNeverCrashes();
    void tlvsAndPayload();
    void receiptText_data();
    void receiptText();
    void receiptText_roundTrip();
    void deliveryStatus_data();
    void deliveryStatus();
    void submitStatus_data();
    void submitStatus();
};

void tst_SmppPdu::submitSm_matchesTheWireLayout()
{
    // encodeFrame() has to work out the length itself: 16 octets of header and 41 of body make 57,
    // written 00000039. Comparing hex text keeps a mismatch readable in the test output.
    const QByteArray wire = encodeFrame(Frame{SubmitSm, ROk, 1, encodeShortMessage(helloMessage())});
    QCOMPARE(wire.toHex(' '), hex(kSubmitHello).toHex(' '));

    QByteArray buffer = hex(kSubmitHello);
    Frame frame;
    // Smpp:: is needed in spite of the using directive, because inside this class the slot
    // takeFrame() hides the function of that name.
    QCOMPARE(Smpp::takeFrame(buffer, frame), Take::Frame);
    QVERIFY(buffer.isEmpty());
    QCOMPARE(frame.commandId, quint32(SubmitSm));
    QCOMPARE(frame.sequence, quint32(1));
    QCOMPARE(decodeShortMessage(frame.body), helloMessage());
}

void tst_SmppPdu::bind_matchesTheWireLayout()
{
    Bind bind;
    // Just these two are set, so interface version 0x34 and the empty or zero fields around it
    // have to come from the defaults of Bind.
    bind.systemId = "vardech";
    bind.password = "s3cret";
    QCOMPARE(encodeFrame(Frame{BindTransceiver, ROk, 7, encodeBind(bind)}).toHex(' '),
             hex(kBindTransceiver).toHex(' '));

    QByteArray buffer = hex(kBindTransceiver);
    Frame frame;
    QCOMPARE(Smpp::takeFrame(buffer, frame), Take::Frame);
    // The body does not say which kind of bind it belongs to, so the command id goes along with
    // it.
    QCOMPARE(decodeBind(frame.body, frame.commandId), bind);
}

void tst_SmppPdu::bind_passwordOverEightOctetsIsRefusedWithoutItsText()
{
    Bind bind;
    bind.systemId = "vardeck";
    bind.password = "TooLong99";
    QString description;
    // TooLong99 has 9 characters, one more than fits. The encoder has to refuse it rather than cut
    // it short, and the description names the field but not the value.
    QCOMPARE(errorOf([&] { encodeBind(bind); }, &description), int(TelvraxErrors::InvalidPdu));
    QVERIFY2(description.contains(QLatin1String("password")), qPrintable(description));
    QVERIFY2(!description.contains(QLatin1String("TooLong99")), qPrintable(description));
}

void tst_SmppPdu::bindResp_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("systemId");
    QTest::addColumn<int>("version");
    // After SMSC and its NUL comes one TLV: tag 0x0210, length 1, value 0x34.
    QTest::newRow("with sc_interface_version")
        << hex("534D534300 0210 0001 34") << QByteArray("SMSC") << 0x34;
    // -1 says that the gateway stated no version; it lies outside what one octet can hold, so it
    // cannot be mistaken for an answer.
    QTest::newRow("without TLVs") << hex("534D534300") << QByteArray("SMSC") << -1;
    // The decoder has to use the length 2 to step over ABCD, or it would look for the next tag in
    // the wrong place.
    QTest::newRow("an unknown TLV is passed over")
        << hex("534D534300 1401 0002 ABCD 0210 0001 33") << QByteArray("SMSC") << 0x33;
    // An empty body is accepted here, while decodeShortMessage() refuses one.
    QTest::newRow("an error answer without a body") << QByteArray() << QByteArray() << -1;
}

void tst_SmppPdu::bindResp()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, systemId);
    QFETCH(int, version);
    const BindResp resp = decodeBindResp(body);
    QCOMPARE(resp.systemId, systemId);
    QCOMPARE(resp.scInterfaceVersion, version);
}

void tst_SmppPdu::takeFrame_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("left"); // octets left in the buffer afterwards

    const QByteArray enquire = hex("00000010 00000015 00000000 00000002");
    // Below four octets the length itself is not known yet, so the answer is to wait with the
    // buffer unchanged.
    QTest::newRow("three octets of a length") << hex("000000") << int(Take::Incomplete) << 3;
    // The header announces 57 octets and 30 are there; nothing is taken until the rest has come.
    QTest::newRow("header without its body") << hex(kSubmitHello).left(30) << int(Take::Incomplete) << 30;
    QTest::newRow("a PDU without a body") << enquire << int(Take::Frame) << 0;
    // One call takes one PDU, so a reader has to call again until it gets something other than
    // Take::Frame.
    QTest::newRow("two PDUs in one read: one taken") << enquire + enquire << int(Take::Frame) << 16;
    // 15 is less than the 16 octets of the header itself, so no further data could make this
    // right. An invalid length leaves the buffer as it was, here and in the next two rows.
    QTest::newRow("length below the header")
        << hex("0000000F 00000015 00000000 00000002") << int(Take::Invalid) << 16;
    // Eight octets are not even a header, yet the result is Invalid and not Incomplete: the length
    // is judged as soon as it can be read.
    QTest::newRow("length zero") << hex("00000000 00000015") << int(Take::Invalid) << 8;
    // Were this Incomplete, a reader would go on collecting towards 2147483647 octets.
    QTest::newRow("length far over any PDU") << hex("7FFFFFFF 00000004") << int(Take::Invalid) << 8;
}

void tst_SmppPdu::takeFrame()
{
    QFETCH(QByteArray, stream);
    QFETCH(int, result);
    QFETCH(int, left);
    Frame frame;
    QString problem;
    // takeFrame() shortens stream in place. It is this row's own copy, and its size afterwards
    // shows how much was consumed.
    QCOMPARE(int(Smpp::takeFrame(stream, frame, &problem)), result);
    QCOMPARE(int(stream.size()), left);
    if (result == int(Take::Invalid))
        QVERIFY2(problem.contains(QLatin1String("command_length")), qPrintable(problem));
}

void tst_SmppPdu::decodeShortMessage_malformed_data()
{
    QTest::addColumn<QByteArray>("body");
    // Text the description has to contain, so the decoder must say where it stopped and not merely
    // that it failed.
    QTest::addColumn<QString>("field");

    const QByteArray good = encodeShortMessage(helloMessage());
    QTest::newRow("empty") << QByteArray() << "service_type";
    QTest::newRow("source address without its NUL") << hex("00 05 00 5661726465") << "source_addr";
    // The field has 21 octets with its NUL, which leaves room for 20 characters.
    QTest::newRow("source address of 21 characters")
        << hex("00 01 01") + QByteArray(21, '1') + QByteArray(1, '\0') << "source_addr";
    QByteArray longer = good;
    longer[longer.size() - 6] = char(0x09); // sm_length 9, five octets follow
    QTest::newRow("sm_length past the end") << longer << "short_message";
    // The 255 octets are really there, so nothing is cut off: it is the length that breaks the
    // rule, as sm_length ends at 254.
    QByteArray over = good.left(good.size() - 6) + char(0xFF) + QByteArray(255, 'x');
    QTest::newRow("sm_length 255") << over << "sm_length";
    // The tag is whole, but one of the two length octets is missing.
    QTest::newRow("TLV cut in its header") << good + hex("0424 00") << "TLV length";
    // Length 0x0010 asks for 16 octets and a single one follows.
    QTest::newRow("TLV longer than the PDU") << good + hex("0424 0010 41") << "TLV value";
}

void tst_SmppPdu::decodeShortMessage_malformed()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, field);
    QString description;
    QCOMPARE(errorOf([&] { decodeShortMessage(body); }, &description), int(TelvraxErrors::InvalidPdu));
    QVERIFY2(description.contains(field), qPrintable(description));
}

void tst_SmppPdu::decodeEveryTruncation_raisesNamedErrorNeverCrashes()
{
    const QByteArray body = deliverWithTlv();
    QCOMPARE(decodeShortMessage(body).tlvs.size(), 2);
    // The whole body was decoded above, so the loop ends one octet short of it. The cuts that may
    // pass are 41 octets, just after the message, and 52, just after the first TLV.
    for (int length = 0; length < body.size(); ++length) {
        const QByteArray cut = body.left(length);
        QString description;
        const int error = errorOf([&] { decodeShortMessage(cut); }, &description);
        // Cut right after the short message or the first TLV, the rest is
        // simply absent: a shorter but valid PDU.
        if (error == -1)
            continue;
        QCOMPARE(error, int(TelvraxErrors::InvalidPdu));
        QVERIFY2(description.startsWith(QLatin1String("A message")) &&
                     description.contains(QLatin1String("SMPP ")),
                 qPrintable(description));
    }
}

void tst_SmppPdu::tlvsAndPayload()
{
    ShortMessage sm = helloMessage();
    sm.shortMessage.clear();
    const QByteArray payload(600, 'p'); // more than short_message can hold
    sm.tlvs = {Tlv{TagMessagePayload, payload}, Tlv{TagMessagePayload, "second"}};
    const ShortMessage back = decodeShortMessage(encodeShortMessage(sm));
    // With short_message empty, content() gives the text from the message_payload TLV.
    QCOMPARE(back.content(), payload);
    QCOMPARE(back.tlv(TagMessagePayload)->value, payload); // the first of two
    QCOMPARE(back.tlv(TagMessageState), nullptr);

    ShortMessage tooLong = helloMessage();
    tooLong.shortMessage = QByteArray(255, 'x');
    // The encoder keeps the same limit that the decoder enforces on sm_length 255.
    QCOMPARE(errorOf([&] { encodeShortMessage(tooLong); }), int(TelvraxErrors::InvalidPdu));
}

void tst_SmppPdu::receiptText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("parsed");
    QTest::addColumn<QByteArray>("id");
    QTest::addColumn<QByteArray>("state");
    QTest::addColumn<QDateTime>("submit");
    QTest::addColumn<QDateTime>("done");

    // A QDateTime made without a zone is local time, so the parser has to read the dates in a
    // receipt as local time too.
    const QDateTime submit(QDate(2026, 12, 18), QTime(10, 59));
    const QDateTime done(QDate(2026, 12, 18), QTime(11, 0));
    // Dates are written YYMMDDhhmm: 2612181059 is 18 December 2026, 10:59.
    QTest::newRow("appendix B form")
        << QByteArray(
               "id:0123456789 sub:001 dlvrd:001 submit date:2612181059 done date:2612181100 stat:DELIVRD "
               "err:000 text:hello")
        << true << QByteArray("0123456789") << QByteArray("DELIVRD") << submit << done;
    // Twelve digits instead of ten add seconds: 261218105930 is 30 seconds after 10:59. The keys
    // are found in capitals too, and the state comes back in capitals, undeliv as UNDELIV.
    QTest::newRow("capital keys, seconds in the dates")
        << QByteArray(
               "ID:A1B2 SUB:001 DLVRD:000 SUBMIT DATE:261218105930 DONE DATE:261218110045 STAT:undeliv "
               "ERR:001 TEXT:")
        << true << QByteArray("A1B2") << QByteArray("UNDELIV") << submit.addSecs(30) << done.addSecs(45);
    // What follows text: is quoted message, so the search for keys has to end there. Otherwise
    // DELIVRD and 1 could take the place of EXPIRED and 77.
    QTest::newRow("the text quotes a stat: of its own")
        << QByteArray("id:77 stat:EXPIRED err:000 text:stat:DELIVRD id:1") << true << QByteArray("77")
        << QByteArray("EXPIRED") << QDateTime() << QDateTime();
    // Month 13, day 45 and minute 99 give an invalid QDateTime, as does abc, but the id and state
    // beside them are still used.
    QTest::newRow("a date that is no date")
        << QByteArray("id:5 submit date:2613451099 done date:abc stat:DELIVRD") << true << QByteArray("5")
        << QByteArray("DELIVRD") << QDateTime() << QDateTime();
    // An id and counts do not make a receipt; without stat the whole text is turned down.
    QTest::newRow("no stat") << QByteArray("id:5 sub:001 dlvrd:001") << false << QByteArray() << QByteArray()
                             << QDateTime() << QDateTime();
    QTest::newRow("an ordinary message") << QByteArray("see you at 5, said the doctor") << false
                                         << QByteArray() << QByteArray() << QDateTime() << QDateTime();
}

void tst_SmppPdu::receiptText()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, parsed);
    const std::optional<ReceiptText> receipt = parseReceiptText(text);
    QCOMPARE(receipt.has_value(), parsed);
    // There is no receipt to look into for these rows, and dereferencing an empty optional would
    // be undefined.
    if (!parsed)
        return;
    QTEST(receipt->messageId, "id");
    QTEST(receipt->state, "state");
    QTEST(receipt->submitDate, "submit");
    QTEST(receipt->doneDate, "done");
}

void tst_SmppPdu::receiptText_roundTrip()
{
    ReceiptText receipt;
    receipt.messageId = "fa11";
    receipt.state = "REJECTD";
    // Single digits show whether the writer pads them: in the ten-digit form this is 2701020304,
    // and without the zeros the columns would shift.
    receipt.submitDate = QDateTime(QDate(2027, 1, 2), QTime(3, 4));
    receipt.doneDate = QDateTime(QDate(2027, 1, 2), QTime(3, 5));
    const std::optional<ReceiptText> back = parseReceiptText(formatReceiptText(receipt));
    // QVERIFY leaves the function when it fails, so the lines below never dereference an empty
    // optional.
    QVERIFY(back);
    QCOMPARE(back->messageId, receipt.messageId);
    QCOMPARE(back->state, receipt.state);
    QCOMPARE(back->submitDate, receipt.submitDate);
    QCOMPARE(back->doneDate, receipt.doneDate);
}

// A receipt can tell its outcome as a word or as a message_state number, and both have to give the
// same status. 0 is delivered, 2 expired, 3 deleted and 4 undeliverable or rejected; 1 takes what
// is still under way or not known.
void tst_SmppPdu::deliveryStatus_data()
{
    QTest::addColumn<QByteArray>("word");
    QTest::addColumn<int>("messageState");
    QTest::addColumn<int>("status");
    QTest::newRow("delivered") << QByteArray("DELIVRD") << int(StateDelivered) << 0;
    QTest::newRow("expired") << QByteArray("EXPIRED") << int(StateExpired) << 2;
    QTest::newRow("deleted") << QByteArray("DELETED") << int(StateDeleted) << 3;
    QTest::newRow("undeliverable") << QByteArray("UNDELIV") << int(StateUndeliverable) << 4;
    QTest::newRow("rejected") << QByteArray("REJECTD") << int(StateRejected) << 4;
    QTest::newRow("en route") << QByteArray("ENROUTE") << int(StateEnroute) << 1;
    QTest::newRow("accepted") << QByteArray("ACCEPTD") << int(StateAccepted) << 1;
    QTest::newRow("unknown") << QByteArray("UNKNOWN") << int(StateUnknown) << 1;
    // Neither FOOBAR nor 99 is a known state. Both end as 1, so an odd receipt counts neither as
    // delivered nor as failed for good.
    QTest::newRow("a word of no standard") << QByteArray("FOOBAR") << 99 << 1;
}

void tst_SmppPdu::deliveryStatus()
{
    QFETCH(QByteArray, word);
    QFETCH(int, messageState);
    QFETCH(int, status);
    QCOMPARE(deliveryStatusOfState(word), status);
    // Gateways differ in how they write the word, so delivrd has to count like DELIVRD.
    QCOMPARE(deliveryStatusOfState(word.toLower()), status);
    QCOMPARE(deliveryStatusOfMessageState(quint8(messageState)), status);
}

void tst_SmppPdu::submitStatus_data()
{
    QTest::addColumn<quint32>("status");
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("temporary");    // sent again after a pause
    QTest::addColumn<bool>("messageError"); // the connection stays up
    QTest::addColumn<QString>("text");
    QTest::newRow("throttled") << quint32(RThrottled) << int(TelvraxErrors::GatewayBusy) << true << true
                               << "ESME_RTHROTTLED (0x00000058)";
    QTest::newRow("queue full") << quint32(RMsgQFul) << int(TelvraxErrors::GatewayBusy) << true << true
                                << "ESME_RMSGQFUL (0x00000014)";
    QTest::newRow("bad destination") << quint32(RInvDstAdr) << int(TelvraxErrors::InvalidNumber) << false
                                     << true << "ESME_RINVDSTADR (0x0000000B)";
    QTest::newRow("bad sender") << quint32(RInvSrcAdr) << int(TelvraxErrors::GatewaySenderRefused) << false
                                << true << "ESME_RINVSRCADR (0x0000000A)";
    // A refused login concerns the connection and not one message, so messageError is false here,
    // as it is for the lost bind below.
    QTest::newRow("bad password") << quint32(RInvPaswd) << int(TelvraxErrors::GatewayLoginRefused) << false
                                  << false << "ESME_RINVPASWD (0x0000000E)";
    QTest::newRow("submit failed") << quint32(RSubmitFail) << int(TelvraxErrors::MessageRejected) << false
                                   << true << "ESME_RSUBMITFAIL (0x00000045)";
    QTest::newRow("not bound any more") << quint32(RInvBndSts) << int(TelvraxErrors::ConnectionLost) << false
                                        << false << "ESME_RINVBNDSTS (0x00000004)";
    // A code without a known name is shown as its number alone. It is held against the message, so
    // the connection stays up, and it is not sent again after a pause.
    QTest::newRow("a vendor's own code")
        << quint32(0x0400) << int(TelvraxErrors::MessageRejected) << false << true << "0x00000400";
}

void tst_SmppPdu::submitStatus()
{
    QFETCH(quint32, status);
    QFETCH(int, error);
    QFETCH(bool, temporary);
    QFETCH(bool, messageError);
    QCOMPARE(errorForSubmitStatus(status), error);
    QCOMPARE(isTemporaryStatus(status), temporary);
    // Checked in one direction only: a status that is not temporary says nothing here about
    // isTemporary() of its error.
    if (temporary) // what outlasts the pauses is still worth a later pass
        QVERIFY(TelvraxErrors::isTemporary(error));
    // The category decides between losing one message and losing the connection, so a new status
    // needs an error from the right category and not just a fitting name.
    QCOMPARE(TelvraxErrors::category(error) == TelvraxErrors::Category::Message, messageError);
    QTEST(statusText(status), "text");
}

// The guiless main runs on QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(tst_SmppPdu)
#include "tst_smpppdu.moc"
