/*
 * Converts text between UTF-16 and GSM septets held one per byte, and packs those septets into
 * octets and back. Outgoing text goes through toSeptets() and then pack(); incoming octets go
 * through unpack() and then fromSeptets(). Encoding and the length queries use a reverse lookup
 * built once from the two constant arrays, while decoding reads the arrays directly. The functions
 * keep no other state between calls.
 */
#include "GsmAlphabet.h"

namespace GsmAlphabet {

namespace {

// TS 23.038 6.2.1, indexed by septet.
constexpr char16_t kDefault[128] = {
    u'@',      u'\u00A3', u'$',      u'\u00A5', u'\u00E8', u'\u00E9', u'\u00F9', u'\u00EC', // 0x00
    u'\u00F2', u'\u00C7', u'\n',     u'\u00D8', u'\u00F8', u'\r',     u'\u00C5', u'\u00E5', // 0x08
    u'\u0394', u'_',      u'\u03A6', u'\u0393', u'\u039B', u'\u03A9', u'\u03A0', u'\u03A8', // 0x10
    u'\u03A3', u'\u0398', u'\u039E', u'\u00A0', u'\u00C6', u'\u00E6', u'\u00DF', u'\u00C9', // 0x18
    u' ',      u'!',      u'"',      u'#',      u'\u00A4', u'%',      u'&',      u'\'',     // 0x20
    u'(',      u')',      u'*',      u'+',      u',',      u'-',      u'.',      u'/',      // 0x28
    u'0',      u'1',      u'2',      u'3',      u'4',      u'5',      u'6',      u'7',      // 0x30
    u'8',      u'9',      u':',      u';',      u'<',      u'=',      u'>',      u'?',      // 0x38
    u'\u00A1', u'A',      u'B',      u'C',      u'D',      u'E',      u'F',      u'G',      // 0x40
    u'H',      u'I',      u'J',      u'K',      u'L',      u'M',      u'N',      u'O',      // 0x48
    u'P',      u'Q',      u'R',      u'S',      u'T',      u'U',      u'V',      u'W',      // 0x50
    u'X',      u'Y',      u'Z',      u'\u00C4', u'\u00D6', u'\u00D1', u'\u00DC', u'\u00A7', // 0x58
    u'\u00BF', u'a',      u'b',      u'c',      u'd',      u'e',      u'f',      u'g',      // 0x60
    u'h',      u'i',      u'j',      u'k',      u'l',      u'm',      u'n',      u'o',      // 0x68
    u'p',      u'q',      u'r',      u's',      u't',      u'u',      u'v',      u'w',      // 0x70
    u'x',      u'y',      u'z',      u'\u00E4', u'\u00F6', u'\u00F1', u'\u00FC', u'\u00E0', // 0x78
};

struct Extension
{
    char septet;
    char16_t ch;
};

// TS 23.038 6.2.1.1
constexpr Extension kExtension[] = {
    {0x0A, u'\f'}, {0x14, u'^'}, {0x28, u'{'}, {0x29, u'}'}, {0x2F, u'\\'},
    {0x3C, u'['},  {0x3D, u'~'}, {0x3E, u']'}, {0x40, u'|'}, {0x65, u'\u20AC'},
};

// The two arrays turned round, so that a lookup by character is a plain index. A code of 0 is also
// the valid code of '@', so only the septets entry tells whether a character can be encoded.
struct Tables
{
    // Per UTF-16 unit: septets taken (0 none, 1 default table, 2 extension) and the code.
    quint8 septets[0x10000] = {};
    quint8 code[0x10000] = {};
    Tables()
    {
        for (int i = 0; i < 128; ++i) {
            if (i != Escape) { // 0x1B is the escape, never a character of its own
                septets[kDefault[i]] = 1;
                code[kDefault[i]] = quint8(i);
            }
        }
        for (const Extension &e : kExtension) {
            septets[e.ch] = 2;
            code[e.ch] = quint8(e.septet);
        }
    }
};

const Tables &tables()
{
    // Built on the first call and then kept; static storage also keeps its 128 KiB off the stack.
    static const Tables instance;
    return instance;
}

} // namespace

bool canEncode(QChar c)
{
    return septetsOf(c) > 0;
}

bool canEncode(const QString &text)
{
    for (QChar c : text) {
        if (!canEncode(c))
            return false;
    }
    return true;
}

int septetsOf(QChar c)
{
    return tables().septets[c.unicode()];
}

int septetLength(const QString &text)
{
    int length = 0;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A surrogate pair is one character, sent as UCS2 anyway.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        // For a surrogate pair c is still the high half, which has no code, so the whole pair
        // counts 1.
        const int n = septetsOf(c);
        length += n == 0 ? 1 : n;
    }
    return length;
}

QByteArray toSeptets(const QString &text)
{
    const Tables &t = tables();
    QByteArray out;
    out.reserve(text.size());
    for (QChar c : text) {
        const quint8 n = t.septets[c.unicode()];
        // The euro sign, for example, becomes the two bytes 0x1B 0x65.
        if (n == 2)
            out += Escape;
        if (n > 0)
            out += char(t.code[c.unicode()]);
    }
    return out;
}

QString fromSeptets(const QByteArray &septets)
{
    QString out;
    out.reserve(septets.size());
    for (int i = 0; i < septets.size(); ++i) {
        const int s = septets.at(i) & 0x7F;
        if (s != Escape) {
            out += QChar(kDefault[s]);
            continue;
        }
        if (i + 1 >= septets.size()) {
            out += QLatin1Char(' ');
            break;
        }
        const int next = septets.at(++i) & 0x7F;
        // The default-table character stands unless the extension table has the code: 0x1B 0x65
        // gives the euro sign, 0x1B 0x41 gives 'A'.
        char16_t ch = kDefault[next];
        for (const Extension &e : kExtension) {
            if (e.septet == next) {
                ch = e.ch;
                break;
            }
        }
        // Escape escape is reserved for a further table: show a blank.
        out += next == Escape ? QChar(u' ') : QChar(ch);
    }
    return out;
}

QByteArray pack(const QByteArray &septets, int fillBits)
{
    fillBits = qBound(0, fillBits, 6);
    const qsizetype bits = fillBits + 7 * septets.size();
    // Rounded up to whole octets and zeroed, because the loop only ORs bits in; unused bits at the
    // end stay 0.
    QByteArray out((bits + 7) / 8, '\0');
    qsizetype position = fillBits;
    for (char septet : septets) {
        const unsigned value = unsigned(septet) & 0x7F;
        const qsizetype byte = position / 8;
        const int shift = int(position % 8);
        // Example without fill bits: 0x68 0x69 packs to 0xE8 0x34. The second septet starts at bit
        // 7, so its lowest bit becomes the top bit of the first octet and the other six go into
        // the next one.
        out[byte] = char(uchar(out.at(byte)) | ((value << shift) & 0xFF));
        // At shift 0 or 1 the seven bits fit in this octet; writing on regardless could run past
        // the end of the array at the last septet.
        if (shift > 1)
            out[byte + 1] = char(uchar(out.at(byte + 1)) | (value >> (8 - shift)));
        position += 7;
    }
    return out;
}

QByteArray unpack(const QByteArray &octets, int septetCount, int fillBits)
{
    fillBits = qBound(0, fillBits, 6);
    // Only whole septets count. Seven octets hold eight septets, but seven septets also take seven
    // octets, so the length alone cannot tell them apart and septetCount has to.
    const qsizetype available = (qsizetype(octets.size()) * 8 - fillBits) / 7;
    // A negative septetCount gives an empty result.
    const qsizetype count = qBound(qsizetype(0), qsizetype(septetCount), qMax(available, qsizetype(0)));
    QByteArray out(count, '\0');
    qsizetype position = fillBits;
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype byte = position / 8;
        const int shift = int(position % 8);
        // The reverse of pack(): for 0xE8 0x34 the second septet takes 1 from the first octet and
        // 0x68 from the next, which gives 0x69.
        unsigned value = uchar(octets.at(byte)) >> shift;
        if (shift > 1)
            value |= unsigned(uchar(octets.at(byte + 1))) << (8 - shift);
        out[i] = char(value & 0x7F);
        position += 7;
    }
    return out;
}

} // namespace GsmAlphabet
