/*
 * Remembers through weak pointers which resource was taken for which owner, so the destructor
 * calls Release only while both exist and that owner still holds it.
 */
#include "Locker.h"

#include "LockedResource.h"

Locker::~Locker()
{
    if (m_lock.isNull() || m_owner.isNull() || m_lock->Owner() != m_owner.data())
        return;
    try {
        m_lock->Release(m_owner.data());
    } catch (...) {
        // A Free handler that throws must not end the program from a destructor.
    }
}

void Locker::Take(LockedResource &lock, QObject *owner)
{
    // Comes first, so that a refusal that throws leaves the remembered pair unchanged.
    lock.Take(owner);
    m_lock = &lock;
    m_owner = owner;
}

bool Locker::TryTake(LockedResource &lock, QObject *owner)
{
    if (!lock.TryTake(owner))
        return false;
    m_lock = &lock;
    m_owner = owner;
    return true;
}

bool Locker::Release()
{
    if (m_lock.isNull() || m_owner.isNull())
        return false;
    return m_lock->Release(m_owner.data());
}
