// libFuzzer entry point: any bytes, as PDU hex or as text to send, must give
// a KestalError or a correct result, never a crash or a wrong round trip.
#include <telvrax/ConcatAssembler.h>
#include <telvrax/GsmAlphabet.h>
#include <telvrax/SmsPdu.h>

#include <foundation/KestalError.h>

#include <cstdio>
#include <cstdlib>

namespace {

void check(bool condition, const char *what)
{
    // An abort is what libFuzzer records as a crash. Throwing a KestalError instead could be
    // mistaken for a refusal.
    if (!condition) {
        std::fprintf(stderr, "round trip broken: %s\n", what);
        std::abort();
    }
}

void decodeAll(const QByteArray &hex, int tpduLength)
{
    // The assembler lives on between inputs, so parts from different inputs can meet in it. The
    // clock given to it stands still, so the limit of 64 pending messages is what keeps it from
    // growing.
    static ConcatAssembler assembler(60);
    for (int variant = 0; variant < 3; ++variant) {
        // Each variant has its own try block, because a PDU refused in one reading may be accepted
        // in another.
        try {
            const DecodedSms sms = variant == 0   ? SmsPdu::decode(hex, true)
                                   : variant == 1 ? SmsPdu::decode(hex, false)
                                                  : SmsPdu::decodeWithLength(hex, tpduLength);
            SmsPdu::deliveryStatus(sms.status);
            SmsPdu::toLocal(sms.timestamp);
            assembler.add(sms, QDateTime::fromSecsSinceEpoch(1700000000));
            if (assembler.pendingCount() > 64)
                assembler.flushAll();
        } catch (const KestalError &) {
        }
    }
}

void encodeRoundTrip(const uint8_t *data, size_t size)
{
    if (size < 1)
        return;
    // The first byte sets the options and the rest is the text. For example 0x05 gives the
    // international number, a status report, long texts allowed, no SMSC and concatenation
    // reference 5.
    const uint8_t flags = data[0];
    SubmitRequest request;
    request.destination = (flags & 0x01) ? QStringLiteral("+393471234567") : QStringLiteral("3471234567");
    request.flash = flags & 0x02;
    request.statusReport = flags & 0x04;
    request.allowLong = !(flags & 0x08);
    request.smsc = (flags & 0x10) ? QStringLiteral("+393359609600") : QString();
    request.concatReference = quint8(flags);
    request.text = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    QList<EncodedPdu> pdus;
    try {
        pdus = SmsPdu::encodeSubmit(request);
    } catch (const KestalError &) {
        // Two refusals are right: a text too long for one message when long ones are not allowed,
        // and one that needs more than 255 parts, since the part count travels in one octet.
        check(!request.allowLong || SmsPdu::partsNeeded(request.text, true) > 255, "refused a sendable text");
        return;
    }
    check(int(pdus.size()) == SmsPdu::partsNeeded(request.text, request.allowLong), "part count");
    QString joined;
    for (const EncodedPdu &pdu : pdus) {
        // Decoding with the length the encoder reported tests that length together with the PDU.
        const DecodedSms back = SmsPdu::decodeWithLength(pdu.hex, pdu.tpduLength);
        check(back.type == DecodedSms::Submit, "type");
        check(back.statusReportRequested == request.statusReport, "report flag");
        check(back.messageClass == (request.flash ? 0 : -1), "class");
        joined += back.text;
    }
    check(joined == request.text, "text");
}

void packRoundTrip(const uint8_t *data, size_t size)
{
    if (size < 1)
        return;
    QByteArray septets(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    // pack keeps seven bits of each value, so the eighth is cleared first; otherwise the
    // comparison would fail for bytes above 0x7F.
    for (char &c : septets)
        c &= 0x7F;
    // Zero to six fill bits cover each possible shift of the first septet after a header.
    const int fill = data[0] % 7;
    check(GsmAlphabet::unpack(GsmAlphabet::pack(septets, fill), int(septets.size()), fill) == septets,
          "packing");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray raw(reinterpret_cast<const char *>(data), qsizetype(size));
    // Raw bytes are rarely hex and mostly test the refusal; the toHex form below is well-formed
    // hex and gets further into the decoder.
    decodeAll(raw, size > 0 ? data[0] : -1);
    // The claimed length is the size less 0 to 12, so 30 bytes beginning with 0x07 claim 23.
    decodeAll(raw.toHex(), int(size) - (size > 0 ? data[0] % 13 : 0));
    encodeRoundTrip(data, size);
    packRoundTrip(data, size);
    return 0;
}
