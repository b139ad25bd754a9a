/*
 * Keeps shared records in a hash for lookup, beside a key list that supplies the insertion order.
 * Both must hold the same keys, because RemoveFinalStatusMsg dereferences the record of each
 * listed key without a null check. The key is read from the record only in Add, so a later change
 * of its MsgRef needs a call of Key as well.
 */
#include "SMSCache.h"

#include "foundation/KestalError.h"
#include "foundation/KestalUtil.h"
#include "foundation/StandardErrors.h"

namespace {
QString sourceName()
{
    return ProgramName() + QStringLiteral(".SMSCache");
}
} // namespace

void SMSCache::raiseDuplicateKey() const
{
    raiseError(457, sourceName(),
               QStringLiteral("This key is already associated with an element of this collection"));
}

void SMSCache::raiseMissingKey() const
{
    raiseStandardError(StandardError::InvalidProcedureCall, sourceName());
}

void SMSCache::Add(const SMSStructPtr &record, bool replace)
{
    const qint16 key = record->MsgRef();
    if (m_records.contains(key)) {
        if (!replace)
            raiseDuplicateKey();
        // The replaced entry loses its place: with keys 1, 2, 3, replacing 2 leaves 1, 3, 2.
        Remove(key);
    }
    m_keys.append(key);
    m_records.insert(key, record);
}

SMSStructPtr SMSCache::Item(qint16 key, const QString &destination) const
{
    const SMSStructPtr record = m_records.value(key);
    if (!record)
        return {};
    if (destination.isEmpty() || (record->Destination() == destination && record->StatusReportRequest()))
        return record;
    return {};
}

bool SMSCache::Exists(qint16 key, const QString &destination) const
{
    return !Item(key, destination).isNull();
}

void SMSCache::Remove(qint16 key)
{
    if (!m_records.remove(key))
        raiseMissingKey();
    m_keys.removeOne(key);
}

void SMSCache::RemoveAll()
{
    m_keys.clear();
    m_records.clear();
}

void SMSCache::Key(qint16 oldKey, qint16 newKey)
{
    if (!m_records.contains(oldKey))
        raiseMissingKey();
    // Stands after the missing-key check, so an unknown key still raises, and before the duplicate
    // check, which would find the entry itself.
    if (oldKey == newKey)
        return;
    if (m_records.contains(newKey))
        raiseDuplicateKey();
    m_records.insert(newKey, m_records.take(oldKey));
    // Overwriting in place keeps the entry's position in the order.
    m_keys[m_keys.indexOf(oldKey)] = newKey;
}

QList<SMSStructPtr> SMSCache::Items() const
{
    QList<SMSStructPtr> items;
    items.reserve(m_keys.size());
    for (qint16 key : m_keys)
        items.append(m_records.value(key));
    return items;
}

void SMSCache::RemoveFinalStatusMsg()
{
    // Survivors go to a new list because m_keys is being walked.
    QList<qint16> kept;
    for (qint16 key : std::as_const(m_keys)) {
        const SMSStructPtr record = m_records.value(key);
        bool remove = false;
        switch (record->MsgType()) {
        case SMSStruct::ReceivedMessage:
            remove = true;
            break;
        case SMSStruct::SentMessage:
        case SMSStruct::StatusReport:
            remove = record->IsFinalStatus();
            break;
        // A record of any other type stays.
        default:
            break;
        }
        if (remove)
            m_records.remove(key);
        else
            kept.append(key);
    }
    m_keys = kept;
}
