/*
 * Take, TryTake, Release and ForceRelease all end in SetOwner, which emits Busy or Free; m_strict,
 * set just before the call, decides whether a second owner meets an error or is silently refused.
 */
#include "LockedResource.h"

#include "StandardErrors.h"

LockedResource::LockedResource(QObject *parent) : QObject(parent)
{}

void LockedResource::SetOwner(QObject *owner)
{
    if (!owner) {
        m_owner.clear();
        emit Free();
        return;
    }
    if (m_owner.isNull()) {
        m_owner = owner;
        emit Busy(owner);
        return;
    }
    // No count is kept: however often the holder takes it, one Release frees it.
    if (m_owner.data() == owner)
        return;
    if (m_strict)
        raiseStandardError(StandardError::ObjectIsBusy, QStringLiteral("Vardeck.LockedResource"));
}

void LockedResource::Take(QObject *owner)
{
    m_strict = true;
    SetOwner(owner);
}

bool LockedResource::TryTake(QObject *owner)
{
    m_strict = false;
    SetOwner(owner);
    return m_owner.data() == owner;
}

bool LockedResource::Release(QObject *owner)
{
    if (m_owner.data() == owner)
        SetOwner(nullptr);
    return IsFree();
}

void LockedResource::ForceRelease()
{
    SetOwner(nullptr);
}
