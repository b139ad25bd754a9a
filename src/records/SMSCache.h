#pragma once

#include "SMSStruct.h"

#include <QHash>
#include <QList>
#include <QString>

// The records of the messages still of interest, keyed by message
// reference: sent messages waiting for their delivery report, and received
// messages, so a later report or a report line can find its record. Keeps
// insertion order. Used on the user-interface thread only.
class SMSCache
{
public:
    // Adds record under its MsgRef. With replace, an entry under that key is
    // removed first; without, an existing key raises 457.
    void Add(const SMSStructPtr &record, bool replace);
    // The record under key when destination is empty, or when the record went
    // to exactly that number and asked for a delivery report; otherwise null.
    SMSStructPtr Item(qint16 key, const QString &destination = QString()) const;
    bool Exists(qint16 key, const QString &destination = QString()) const;
    qint32 Count() const { return static_cast<qint32>(m_keys.size()); }
    // Raises 5 when there is no such key.
    void Remove(qint16 key);
    void RemoveAll();
    // Moves the entry under oldKey to newKey (the record itself is not
    // changed). Raises 5 for a missing oldKey, 457 for an existing newKey.
    void Key(qint16 oldKey, qint16 newKey);
    QList<SMSStructPtr> Items() const;
    QList<qint16> Keys() const { return m_keys; }
    // Kept for the map's interface; keys are numbers, so no mode changes how
    // they compare.
    void SetCompareMode(qint32 mode) { m_compareMode = mode; }
    // Drops every received record and every sent record with a final status;
    // sent records still waiting stay, so a late report still finds them.
    void RemoveFinalStatusMsg();

private:
    [[noreturn]] void raiseDuplicateKey() const;
    [[noreturn]] void raiseMissingKey() const;

    QList<qint16> m_keys;
    QHash<qint16, SMSStructPtr> m_records;
    qint32 m_compareMode = 0;
};
