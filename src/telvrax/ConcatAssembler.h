#pragma once

#include "SmsPdu.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>

// A message as it is handed on: the parts joined, or a single message.
struct AssembledSms
{
    DecodedSms message;      // first part's fields; text/data joined over all parts in
    QList<int> missingParts; // sequence numbers that never arrived, empty when complete
    bool isComplete() const { return missingParts.isEmpty(); }
};

// Joins the parts of concatenated messages (3GPP TS 23.040 9.2.3.24.1) by
// originator, reference and part count. Parts may arrive in any order and
// more than once. An incomplete set is handed on after a time-out, with a
// marker for every missing part in its text, so no part is ever dropped.
// The caller gives the clock, which keeps the class free of timers.
class ConcatAssembler
{
public:
    explicit ConcatAssembler(int timeoutSeconds = 3600);

    void setTimeoutSeconds(int seconds);
    int timeoutSeconds() const { return m_timeoutSeconds; }

    // A single message comes straight back; a part completes a message or is
    // kept (empty result). A part that clashes with a kept one of the same
    // number but other content starts a new message and hands the old set on.
    // A repeat of a part of a message completed within the time-out is dropped.
    // With more than 256 sets open, the oldest is handed on incomplete.
    QList<AssembledSms> add(const DecodedSms &part, const QDateTime &now);
    // Sets whose last part arrived more than the time-out before now.
    QList<AssembledSms> flushExpired(const QDateTime &now);
    QList<AssembledSms> flushAll();
    int pendingCount() const { return int(m_sets.size()); }

    // The text put in place of a missing part.
    static QString missingMarker(int seq, int total);

private:
    struct Key
    {
        QString originator;
        int reference;
        int total;
        bool operator==(const Key &) const = default;
    };
    friend size_t qHash(const Key &key, size_t seed)
    {
        return qHashMulti(seed, key.originator, key.reference, key.total);
    }

    struct Set
    {
        QMap<int, DecodedSms> parts;
        QDateTime lastArrival;
        quint64 order = 0; // arrival order of the set, so flushes keep it
    };

    static AssembledSms join(const Set &set, int total);
    QList<AssembledSms> takeSets(const QList<Key> &keys);
    void rememberCompleted(const Key &key, const Set &set);
    bool isLateRepeat(const Key &key, const DecodedSms &part, const QDateTime &now);

    QHash<Key, Set> m_sets;
    QHash<Key, Set> m_completed; // kept for the time-out to recognise late repeats
    int m_timeoutSeconds;
    quint64 m_nextOrder = 0;
};
