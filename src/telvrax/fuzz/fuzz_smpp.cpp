// libFuzzer entry point: any bytes, as a stream from an SMPP gateway, must
// give whole PDUs or a refusal of the framing, and every body decoder a
// KestalError or a result that encodes back to the same fields; never a
// crash, a hang or a wrong round trip.
#include <telvrax/ConcatAssembler.h>
#include <telvrax/SmppPdu.h>

#include <foundation/KestalError.h>

#include <cstdio>
#include <cstdlib>

namespace {

void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "round trip broken: %s\n", what);
        std::abort();
    }
}

void decodeBody(const Smpp::Frame &frame)
{
    static ConcatAssembler assembler(60);
    static int uses = 0;
    // A fresh one now and then: with the clock standing still, what it
    // remembers of completed messages never expires.
    if (++uses % 10000 == 0)
        assembler = ConcatAssembler(60);
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1700000000);
    const quint32 id = frame.commandId;
    try {
        if (id == Smpp::BindTransceiver || id == Smpp::BindTransmitter || id == Smpp::BindReceiver) {
            const Smpp::Bind bind = Smpp::decodeBind(frame.body, id);
            check(Smpp::decodeBind(Smpp::encodeBind(bind), id) == bind, "bind");
        } else if ((id & ~Smpp::ResponseBit) == Smpp::BindTransceiver ||
                   (id & ~Smpp::ResponseBit) == Smpp::BindTransmitter) {
            const Smpp::BindResp resp = Smpp::decodeBindResp(frame.body);
            Smpp::decodeBindResp(Smpp::encodeBindResp(resp));
        } else if (id == Smpp::SubmitSmResp || id == Smpp::DeliverSmResp) {
            const QByteArray messageId = Smpp::decodeMessageId(frame.body);
            check(Smpp::decodeMessageId(Smpp::encodeMessageId(messageId)) == messageId, "message_id");
        } else {
            const Smpp::ShortMessage message = Smpp::decodeShortMessage(frame.body);
            check(Smpp::decodeShortMessage(Smpp::encodeShortMessage(message)) == message, "short message");
            if (const std::optional<Smpp::Receipt> receipt = Smpp::readReceipt(message))
                check(!receipt->messageId.isEmpty(), "receipt without an id");
            assembler.add(Smpp::decodeMobileOriginated(message, now), now);
            if (assembler.pendingCount() > 64)
                assembler.flushAll();
        }
    } catch (const KestalError &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray stream(reinterpret_cast<const char *>(data), qsizetype(size));
    // As the stream from a peer: PDU after PDU until the bytes run out or
    // the framing breaks.
    Smpp::Frame frame;
    for (;;) {
        const qsizetype before = stream.size();
        const Smpp::Take take = Smpp::takeFrame(stream, frame);
        if (take != Smpp::Take::Frame)
            break;
        check(stream.size() == before - Smpp::HeaderLength - frame.body.size(), "framing");
        decodeBody(frame);
    }
    // The same bytes as one body of every kind, and as a receipt text.
    const QByteArray raw(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const quint32 id : {quint32(Smpp::BindTransceiver), quint32(Smpp::BindTransceiverResp),
                             quint32(Smpp::SubmitSmResp), quint32(Smpp::DeliverSm)})
        decodeBody(Smpp::Frame{id, 0, 1, raw});
    if (const std::optional<Smpp::ReceiptText> text = Smpp::parseReceiptText(raw))
        Smpp::deliveryStatusOfState(text->state);
    return 0;
}
