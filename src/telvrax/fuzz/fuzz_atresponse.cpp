// libFuzzer entry point: any bytes from the serial line must parse to some
// result without a crash or a hang.
#include <telvrax/AtResponse.h>
#include <telvrax/SmsPdu.h>
#include <telvrax/TextModeSms.h>

#include <foundation/KestalError.h>

using namespace AtResponse;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray raw(reinterpret_cast<const char *>(data), qsizetype(size));
    const QList<QByteArray> lines = splitLines(raw);
    // The same lines are split once per context, so the parsers below see what split makes of them
    // under each of the four.
    static const Context contexts[] = {{}, {"+CMGL", "AT+CMGL=4"}, {"+CPBR", {}}, {"^SYSINFO", {}}};
    for (const Context &context : contexts) {
        const Split response = split(lines, context);
        for (const Urc &urc : response.urcs) {
            parseCmt(urc.line, urc.pdu);
            parseCds(urc.line, urc.pdu);
            parseIndication(urc.line);
            parseClip(urc.line);
            parseCreg(urc.line);
        }
        if (response.final)
            errorCodeOf(*response.final);
        for (const StoredPdu &entry : parseCmgl(response.response)) {
            // A refusal with KestalError is a correct result for a bad PDU. Catching it inside the
            // loop lets the remaining entries be tried; an exception of another type still escapes
            // and ends the run.
            try {
                SmsPdu::decodeWithLength(entry.pdu, entry.length);
            } catch (const KestalError &) {
            }
        }
        parseCmgr(response.response);
        parseCpms(response.response);
        parseCsq(response.response);
        parseCpbr(response.response, true);
        parseCpbr(response.response, false);
        parseCpbs(response.response);
        parseCcfc(response.response, true);
        parseCpin(response.response);
        parseCsca(response.response, true);
        parseCmgs(response.response);
        parsePlain(response.response, "+CGMI");
        parseCpmsOptions(response.response);
        // The same lines as a text-mode phone's answers.
        std::optional<TextModeSms::Entry> read = TextModeSms::parseCmgr(response.response);
        // The +CMGR entry, when there is one, joins the +CMGL entries so that both kinds go
        // through toDecoded below.
        QList<TextModeSms::Entry> entries = TextModeSms::parseCmgl(response.response);
        if (read)
            entries << *read;
        for (const TextModeSms::Entry &entry : entries) {
            for (const auto charset :
                 {TextModeSms::Charset::Gsm, TextModeSms::Charset::Ira, TextModeSms::Charset::Latin1}) {
                // The try block stands inside the innermost loop, so a refusal under one character
                // set does not skip the others.
                try {
                    TextModeSms::toDecoded(entry, charset);
                } catch (const KestalError &) {
                }
            }
        }
        TextModeSms::parseCscsOptions(response.response);
    }
    // Each line also goes straight to the parsers that take a single line, whatever split made of
    // it.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray &line = lines.at(i);
        pduHex(line);
        // QList::value gives an empty array past the end, so the last line is tried as a header
        // with no data after it.
        TextModeSms::parseCmt(line, lines.value(i + 1));
        TextModeSms::parseCds(line);
        TextModeSms::parseTime(line);
        // fromUtf8 replaces invalid sequences with U+FFFD, so arbitrary bytes still make a string
        // to encode.
        TextModeSms::encodeText(QString::fromUtf8(line), TextModeSms::Charset::Gsm);
        TextModeSms::encodeText(QString::fromUtf8(line), TextModeSms::Charset::Latin1);
        // The second field is cut from the line itself, so it varies with the input and matches
        // the start of the line.
        classifyLine(line, {"+CREG", line.left(4)});
        fields(line);
        payload(line);
        decodeUcs2Hex(line);
    }
    return 0;
}
