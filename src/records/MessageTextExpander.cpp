#include "MessageTextExpander.h"

#include <QLocale>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

MessageTextExpander::MessageTextExpander(const QDateTime &now)
    : m_date(QLocale::system().toString(now.date(), QLocale::ShortFormat)),
      m_time(QLocale::system().toString(now.time(), QLocale::ShortFormat)),
      m_valuesHoldBracket(m_date.contains(u'<') || m_time.contains(u'<'))
{}

namespace {
// The placeholders in the order they are replaced, written in lower case
// without the opening "<".
enum Step { Reference, Date, Time, Return, CarriageReturn, Euro, NomeCognome, Data, Ora, StepCount };
constexpr std::string_view Placeholders[StepCount] = {"reference>", "date>",        "time>", "return>", "cr>",
                                                      "euro>",      "nomecognome>", "data>", "ora>"};

// Plain loops over the characters: the texts are short, and calling a
// search function per "<" cost more than the rest of the expansion. Four
// characters are tested at a time for a "<" (a lane of the word that is
// zero after the exclusive or).
const char16_t *findBracket(const char16_t *p, const char16_t *end)
{
    constexpr quint64 Brackets = 0x003C003C003C003CULL;
    constexpr quint64 Ones = 0x0001000100010001ULL;
    constexpr quint64 High = 0x8000800080008000ULL;
    while (end - p >= 4) {
        quint64 word;
        std::memcpy(&word, p, sizeof word);
        word ^= Brackets;
        if ((word - Ones) & ~word & High)
            break;
        p += 4;
    }
    while (p < end && *p != u'<')
        ++p;
    return p;
}

bool matchesAt(const char16_t *p, const char16_t *end, std::string_view lowerTail)
{
    if (end - p < qsizetype(lowerTail.size()))
        return false;
    for (const char expected : lowerTail) {
        const char16_t c = *p++;
        const char16_t lower = (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
        if (lower != char16_t(expected))
            return false;
    }
    return true;
}

// The step whose placeholder starts at bracket (a "<"), or StepCount. At
// most one can: each ends at its only ">".
int stepAt(const char16_t *bracket, const char16_t *end)
{
    const char16_t *tail = bracket + 1;
    if (tail == end)
        return StepCount;
    const auto is = [tail, end](Step step) { return matchesAt(tail, end, Placeholders[step]); };
    switch (*tail | 0x20) { // ASCII letters in lower case; others never match
    case u'r':
        return is(Reference) ? Reference : is(Return) ? Return : StepCount;
    case u'd':
        return is(Date) ? Date : is(Data) ? Data : StepCount;
    case u't':
        return is(Time) ? Time : StepCount;
    case u'c':
        return is(CarriageReturn) ? CarriageReturn : StepCount;
    case u'e':
        return is(Euro) ? Euro : StepCount;
    case u'n':
        return is(NomeCognome) ? NomeCognome : StepCount;
    case u'o':
        return is(Ora) ? Ora : StepCount;
    default:
        return StepCount;
    }
}

const char16_t *begin(QStringView text)
{
    return text.utf16();
}

bool holdsBracket(QStringView text)
{
    const char16_t *end = begin(text) + text.size();
    return findBracket(begin(text), end) < end;
}

// One bit per step whose placeholder occurs in text.
unsigned placeholdersIn(const QString &text)
{
    unsigned found = 0;
    const char16_t *end = begin(text) + text.size();
    for (const char16_t *p = findBracket(begin(text), end); p < end; p = findBracket(p + 1, end)) {
        const int step = stepAt(p, end);
        if (step != StepCount)
            found |= 1u << step;
    }
    return found;
}

// Replaces every occurrence of one placeholder, upper/lower case not
// significant; placeholders never overlap, as each holds a single "<".
void replacePlaceholder(QString &text, Step step, QStringView value)
{
    const std::string_view tail = Placeholders[step];
    const qsizetype length = 1 + qsizetype(tail.size());
    const char16_t *start = begin(text);
    const char16_t *end = start + text.size();
    QString replaced;
    const char16_t *copied = start;
    for (const char16_t *p = findBracket(start, end); p < end; p = findBracket(p + 1, end)) {
        if (!matchesAt(p + 1, end, tail))
            continue;
        if (replaced.isNull())
            replaced.reserve(text.size() + value.size());
        replaced.append(reinterpret_cast<const QChar *>(copied), p - copied);
        replaced.append(value);
        copied = p + length;
        p = copied - 1;
    }
    if (replaced.isNull())
        return;
    replaced.append(reinterpret_cast<const QChar *>(copied), end - copied);
    text = std::move(replaced);
}

const QString LineFeed(u'\n');
const QString EuroSign(QChar(0x20AC));
} // namespace

qsizetype MessageTextExpander::longestValue(qsizetype referenceLength) const
{
    return std::max({m_date.size(), m_time.size(), referenceLength, qsizetype(1)});
}

std::optional<QStringView> MessageTextExpander::valueFor(int step,
                                                         const std::optional<QStringView> &reference) const
{
    switch (step) {
    case Reference:
    case NomeCognome:
        return reference;
    case Date:
    case Data:
        return QStringView(m_date);
    case Time:
    case Ora:
        return QStringView(m_time);
    case Return:
    case CarriageReturn:
        return QStringView(LineFeed);
    case Euro:
        return QStringView(EuroSign);
    }
    return std::nullopt;
}

std::optional<QString> MessageTextExpander::expandInOnePass(QStringView text,
                                                            const std::optional<QStringView> &reference) const
{
    // When every "<" of the text opens a placeholder and no value brings a
    // "<", no step can make a placeholder that was not there at the start
    // (each one's "<" would have to be a new one or a stray one), and none
    // can break one up. The steps then come down to replacing each
    // placeholder found now by its value, in one pass.
    if (m_valuesHoldBracket || (reference && holdsBracket(*reference)))
        return std::nullopt;
    const char16_t *start = begin(text);
    const char16_t *end = start + text.size();

    // First the length, so the text is allocated once and no larger than
    // it needs to be (a loaded list keeps every text).
    qsizetype length = text.size();
    bool replacing = false;
    for (const char16_t *p = findBracket(start, end); p < end; p = findBracket(p, end)) {
        const int step = stepAt(p, end);
        if (step == StepCount)
            return std::nullopt;
        const qsizetype placeholderLength = 1 + qsizetype(Placeholders[step].size());
        if (const std::optional<QStringView> value = valueFor(step, reference)) {
            length += value->size() - placeholderLength;
            replacing = true;
        }
        p += placeholderLength;
    }
    if (!replacing)
        return text.toString();

    QString expanded(length, Qt::Uninitialized);
    QChar *out = expanded.data();
    const auto copy = [&out](const char16_t *from, qsizetype count) {
        std::copy_n(reinterpret_cast<const QChar *>(from), count, out);
        out += count;
    };
    const char16_t *copied = start;
    for (const char16_t *p = findBracket(start, end); p < end; p = findBracket(p, end)) {
        const int step = stepAt(p, end);
        const char16_t *after = p + 1 + Placeholders[step].size();
        if (const std::optional<QStringView> value = valueFor(step, reference)) {
            copy(copied, p - copied);
            copy(begin(*value), value->size());
            copied = after;
        }
        p = after;
    }
    copy(copied, end - copied);
    return expanded;
}

QString MessageTextExpander::Expand(QStringView text, const std::optional<QStringView> &reference) const
{
    // Most texts of a list need one pass or none: no copy of the text first.
    if (!text.contains(u'\r')) {
        if (!text.contains(u'<'))
            return text.toString();
        if (std::optional<QString> expanded = expandInOnePass(text, reference))
            return *std::move(expanded);
    }
    return Expand(text.toString(), reference ? std::optional<QString>(reference->toString()) : std::nullopt);
}

QString MessageTextExpander::Expand(const QString &text, const std::optional<QString> &reference) const
{
    const std::optional<QStringView> referenceView =
        reference ? std::optional<QStringView>(*reference) : std::nullopt;
    QString result = text;
    if (result.contains(u'\r'))
        result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Every placeholder starts with "<": most texts have none.
    if (!result.contains(u'<'))
        return result;
    if (std::optional<QString> expanded = expandInOnePass(result, referenceView))
        return *std::move(expanded);

    // In this order, each step working on what the one before left: a value
    // inserted (or text joined around it) is seen by the later steps only.
    // Only the placeholders present are searched for.
    unsigned present = placeholdersIn(result);
    for (int step = 0; step < StepCount && present != 0; ++step) {
        if (!(present & (1u << step)))
            continue;
        const std::optional<QStringView> value = valueFor(step, referenceView);
        if (!value)
            continue;
        replacePlaceholder(result, Step(step), *value);
        present = placeholdersIn(result) & ~((2u << step) - 1);
    }
    return result;
}

QString ExpandMessageText(const QString &text, const std::optional<QString> &reference)
{
    return MessageTextExpander().Expand(text, reference);
}
