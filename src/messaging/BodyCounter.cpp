/*
 * Works out how many SMS parts a text takes and formats the result for display. The alphabet is
 * settled first, because it decides both the unit of length and the size of a part.
 */
#include "BodyCounter.h"

#include "telvrax/GsmAlphabet.h"
#include "telvrax/ModemUtil.h"
#include "telvrax/SmsPdu.h"

namespace {

constexpr int SingleGsm = 160;
constexpr int SingleUcs2 = 70;
// A concatenated part gives 7 septets (6 octets in UCS2) to its header.
constexpr int PartGsm = 153;
constexpr int PartUcs2 = 67;

} // namespace

QString BodyCount::caption() const
{
    return QString::number(length) + QLatin1Char('/') + QString::number(parts * perPart) +
           QStringLiteral(" (") + QString::number(parts) + QStringLiteral(" sms)");
}

BodyCount CountBody(const QString &text, bool flash)
{
    BodyCount count;
    count.ucs2 = !GsmAlphabet::canEncode(text);
    count.length = count.ucs2 ? int(text.size()) : ModemUtil::GsmLength(text);
    const int single = count.ucs2 ? SingleUcs2 : SingleGsm;
    if (flash || count.length <= single) {
        count.perPart = single;
        // Rounds up, with at least one part for an empty text: a flash text of 161 GSM units gives
        // (161 + 159) / 160 = 2.
        count.parts = std::max(1, (count.length + single - 1) / single);
    } else {
        count.perPart = count.ucs2 ? PartUcs2 : PartGsm;
        count.parts = SmsPdu::partsNeeded(text, true);
    }
    return count;
}
