#pragma once

#include <QByteArray>
#include <QString>

// The GSM 7-bit default alphabet and its extension table (3GPP TS 23.038
// 6.2.1). Septets are kept one per byte (0..127); an extension character is
// the escape 0x1B followed by its code.
namespace GsmAlphabet {

inline constexpr char Escape = 0x1B;

bool canEncode(QChar c);
bool canEncode(const QString &text);
// Septets the character takes: 1, 2 for the extension table, 0 when it has none.
int septetsOf(QChar c);
// Septets of the text; characters without a GSM code count 1.
int septetLength(const QString &text);

// Characters without a GSM code are not part of the result; check canEncode first.
QByteArray toSeptets(const QString &text);
// Unknown extension codes read as their default-table character; a trailing
// escape reads as a blank (TS 23.038 6.2.1.1).
QString fromSeptets(const QByteArray &septets);

// Pack septets LSB first, starting fillBits (0..6) bits into the first octet,
// as TP-UD does after a user data header.
QByteArray pack(const QByteArray &septets, int fillBits = 0);
// The inverse; returns only as many septets as the octets hold (never reads
// past them), so a short input gives a shorter result.
QByteArray unpack(const QByteArray &octets, int septetCount, int fillBits = 0);

} // namespace GsmAlphabet
