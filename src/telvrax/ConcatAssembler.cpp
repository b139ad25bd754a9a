/*
 * Parts collect in open sets, and a set leaves through one exit, takeSets, which joins and erases
 * it whether it is complete, displaced, expired or evicted. add looks at the completed sets before
 * the open ones, so a key is never held in both. Each set gets a rising order number when it is
 * opened, which decides both eviction and output order. Time is only read from the caller's now,
 * so an incomplete set does not time out until flushExpired is called.
 */
#include "ConcatAssembler.h"

#include <algorithm>

namespace {

// Only content counts, so a repeat that differs in other fields, such as stored, still matches.
bool samePart(const DecodedSms &a, const DecodedSms &b)
{
    return a.text == b.text && a.data == b.data && a.alphabet == b.alphabet;
}

} // namespace

ConcatAssembler::ConcatAssembler(int timeoutSeconds) : m_timeoutSeconds(timeoutSeconds)
{}

void ConcatAssembler::setTimeoutSeconds(int seconds)
{
    // Ages are computed at each check, so the new value also applies to sets already held.
    m_timeoutSeconds = seconds;
}

QString ConcatAssembler::missingMarker(int seq, int total)
{
    return QStringLiteral("[part %1/%2 missing]").arg(seq).arg(total);
}

QList<AssembledSms> ConcatAssembler::add(const DecodedSms &part, const QDateTime &now)
{
    // Numbers outside 1..total go out as single messages. The size test below relies on this: with
    // distinct keys limited to 1..total, a full count means no gaps.
    if (part.concatRef < 0 || part.concatTotal <= 1 || part.concatSeq < 1 ||
        part.concatSeq > part.concatTotal)
        return {AssembledSms{part, {}}};

    QList<AssembledSms> out;
    const Key key{part.address.Number, part.concatRef, part.concatTotal};
    // Must come before the lookup in m_sets, or a repeat of a finished message would open a new
    // set.
    if (isLateRepeat(key, part, now))
        return out;
    auto it = m_sets.find(key);
    if (it != m_sets.end()) {
        const auto existing = it->parts.constFind(part.concatSeq);
        if (existing != it->parts.constEnd()) {
            if (samePart(*existing, part)) {
                it->lastArrival = now; // a repeat: the set is still alive
                return out;
            }
            // The reference came round again: the kept set belongs to an
            // earlier message that will never be completed.
            out << takeSets({key});
            // takeSets erased the entry, so the iterator is dead; end() makes the next block open
            // a fresh set.
            it = m_sets.end();
        }
    }
    if (it == m_sets.end()) {
        it = m_sets.insert(key, Set{});
        it->order = m_nextOrder++;
    }
    it->parts.insert(part.concatSeq, part);
    it->lastArrival = now;
    if (it->parts.size() == part.concatTotal) {
        // Copied first because takeSets erases the entry that it points to.
        Set done = *it;
        out << takeSets({key});
        rememberCompleted(key, done);
    }
    // Too many open sets (a sender of broken parts, a caller that never
    // flushes): the oldest is handed on as it is rather than kept forever.
    constexpr int kMaxPending = 256;
    // The 257th open set triggers this. The newest set has the highest order, so the part just
    // added is never the one evicted.
    if (m_sets.size() > kMaxPending) {
        auto oldest = m_sets.cbegin();
        for (auto set = m_sets.cbegin(); set != m_sets.cend(); ++set) {
            if (set->order < oldest->order)
                oldest = set;
        }
        out << takeSets({oldest.key()});
    }
    return out;
}

void ConcatAssembler::rememberCompleted(const Key &key, const Set &set)
{
    // Bounded, so a caller that never flushes does not grow without end; the
    // oldest memory goes first (at worst a very late repeat shows once more).
    constexpr int kMaxRemembered = 256;
    if (m_completed.size() >= kMaxRemembered) {
        auto oldest = m_completed.begin();
        for (auto it = m_completed.begin(); it != m_completed.end(); ++it) {
            if (it->order < oldest->order)
                oldest = it;
        }
        m_completed.erase(oldest);
    }
    m_completed.insert(key, set);
}

bool ConcatAssembler::isLateRepeat(const Key &key, const DecodedSms &part, const QDateTime &now)
{
    const auto it = m_completed.find(key);
    if (it == m_completed.end())
        return false;
    // An invalid time counts as expired, and so does an age equal to the time-out. Repeats do not
    // renew lastArrival here, so the period runs from the completing part.
    if (!now.isValid() || !it->lastArrival.isValid() || it->lastArrival.secsTo(now) >= m_timeoutSeconds) {
        m_completed.erase(it);
        return false;
    }
    const auto kept = it->parts.constFind(part.concatSeq);
    if (kept != it->parts.constEnd() && samePart(*kept, part))
        return true;
    // Other content under the same key: a new message, so forget the old one.
    m_completed.erase(it);
    return false;
}

QList<AssembledSms> ConcatAssembler::flushExpired(const QDateTime &now)
{
    for (auto it = m_completed.begin(); it != m_completed.end();) {
        if (!now.isValid() || !it->lastArrival.isValid() || it->lastArrival.secsTo(now) >= m_timeoutSeconds)
            it = m_completed.erase(it);
        else
            ++it;
    }
    // Keys are gathered first because takeSets erases from m_sets, which must not happen during
    // this loop.
    QList<Key> expired;
    for (auto it = m_sets.cbegin(); it != m_sets.cend(); ++it) {
        if (!it->lastArrival.isValid() || !now.isValid() || it->lastArrival.secsTo(now) >= m_timeoutSeconds)
            expired << it.key();
    }
    return takeSets(expired);
}

QList<AssembledSms> ConcatAssembler::flushAll()
{
    m_completed.clear();
    return takeSets(m_sets.keys());
}

QList<AssembledSms> ConcatAssembler::takeSets(const QList<Key> &keys)
{
    QList<std::pair<quint64, AssembledSms>> taken;
    for (const Key &key : keys) {
        const auto it = m_sets.constFind(key);
        if (it == m_sets.constEnd())
            continue;
        taken.append({it->order, join(*it, key.total)});
        m_sets.erase(it);
    }
    // QHash has no useful order, so the opening order is restored here.
    std::sort(taken.begin(), taken.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<AssembledSms> out;
    for (auto &entry : taken)
        out << std::move(entry.second);
    return out;
}

AssembledSms ConcatAssembler::join(const Set &set, int total)
{
    AssembledSms result;
    // Needs a non-empty set; add stores a part right after opening one.
    result.message = set.parts.first(); // the lowest part number present
    const auto first = set.parts.constFind(1);
    if (first != set.parts.constEnd())
        result.message = *first;
    // Cleared because the loop appends the template part again. With parts 1 "AB" and 3 "EF" of 3,
    // the text becomes "AB[part 2/3 missing]EF" and missingParts holds 2; data gets no marker.
    result.message.text.clear();
    result.message.data.clear();
    result.message.stored.clear();
    for (int seq = 1; seq <= total; ++seq) {
        const auto it = set.parts.constFind(seq);
        if (it == set.parts.constEnd()) {
            result.missingParts << seq;
            result.message.text += missingMarker(seq, total);
            continue;
        }
        result.message.text += it->text;
        result.message.data += it->data;
        result.message.stored += it->stored;
    }
    return result;
}
