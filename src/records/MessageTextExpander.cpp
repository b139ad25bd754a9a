#include "MessageTextExpander.h"

#include <QLocale>

#include <string_view>

MessageTextExpander::MessageTextExpander(const QDateTime &now)
    : m_date(QLocale::system().toString(now.date(), QLocale::ShortFormat)),
      m_time(QLocale::system().toString(now.time(), QLocale::ShortFormat))
{}

namespace {
// The placeholders in the order they are replaced, written in lower case
// without the opening "<".
enum Step { Reference, Date, Time, Return, CarriageReturn, Euro, NomeCognome, Data, Ora, StepCount };
constexpr std::string_view Placeholders[StepCount] = {"reference>", "date>",        "time>", "return>", "cr>",
                                                      "euro>",      "nomecognome>", "data>", "ora>"};

bool matchesAt(QStringView text, qsizetype at, std::string_view lowerTail)
{
    if (text.size() - at < qsizetype(lowerTail.size()))
        return false;
    for (size_t i = 0; i < lowerTail.size(); ++i) {
        const char16_t c = text[at + qsizetype(i)].unicode();
        const char16_t lower = (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
        if (lower != char16_t(lowerTail[i]))
            return false;
    }
    return true;
}

// One bit per step whose placeholder occurs in text.
unsigned placeholdersIn(QStringView text)
{
    unsigned found = 0;
    for (qsizetype at = text.indexOf(u'<'); at >= 0 && at + 1 < text.size();
         at = text.indexOf(u'<', at + 1)) {
        char16_t first = text[at + 1].unicode();
        if (first >= u'A' && first <= u'Z')
            first = char16_t(first + 32);
        for (int step = 0; step < StepCount; ++step) {
            if (char16_t(Placeholders[step].front()) == first && matchesAt(text, at + 1, Placeholders[step]))
                found |= 1u << step;
        }
    }
    return found;
}

// Replaces every occurrence of one placeholder, upper/lower case not
// significant; placeholders never overlap, as each holds a single "<".
void replacePlaceholder(QString &text, Step step, const QString &value)
{
    const std::string_view tail = Placeholders[step];
    const qsizetype length = 1 + qsizetype(tail.size());
    QString replaced;
    qsizetype copiedUpTo = 0;
    for (qsizetype at = text.indexOf(u'<'); at >= 0; at = text.indexOf(u'<', at + 1)) {
        if (!matchesAt(text, at + 1, tail))
            continue;
        if (replaced.isNull())
            replaced.reserve(text.size() + value.size());
        replaced.append(QStringView(text).sliced(copiedUpTo, at - copiedUpTo));
        replaced.append(value);
        copiedUpTo = at + length;
        at = copiedUpTo - 1;
    }
    if (replaced.isNull())
        return;
    replaced.append(QStringView(text).sliced(copiedUpTo));
    text = replaced;
}
} // namespace

QString MessageTextExpander::Expand(const QString &text, const std::optional<QString> &reference) const
{
    QString result = text;
    if (result.contains(u'\r'))
        result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Every placeholder starts with "<": most texts have none.
    if (!result.contains(u'<'))
        return result;

    // In this order, each step working on what the one before left: a value
    // inserted (or text joined around it) is seen by the later steps only.
    // Only the placeholders present are searched for.
    const QString lineFeed(u'\n');
    const QString euro(QChar(0x20AC));
    unsigned present = placeholdersIn(result);
    for (int step = 0; step < StepCount && present != 0; ++step) {
        if (!(present & (1u << step)))
            continue;
        const QString *value = nullptr;
        switch (step) {
        case Reference:
        case NomeCognome:
            value = reference ? &*reference : nullptr;
            break;
        case Date:
        case Data:
            value = &m_date;
            break;
        case Time:
        case Ora:
            value = &m_time;
            break;
        case Return:
        case CarriageReturn:
            value = &lineFeed;
            break;
        case Euro:
            value = &euro;
            break;
        }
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
