#pragma once

#include <QObject>
#include <QPointer>

class LockedResource;

// Scope object: takes a LockedResource for an owner and gives it back when the
// scope ends (normally or through an exception), unless the resource has
// meanwhile been released or taken over by another owner.
//   Locker locker;
//   if (!locker.TryTake(*m_modemExclusive, cmdSend))
//       return;
class Locker
{
public:
    Locker() = default;
    ~Locker();
    Locker(const Locker &) = delete;
    Locker &operator=(const Locker &) = delete;

    // lock.Take(owner) (may raise 425), then remembers lock and owner.
    void Take(LockedResource &lock, QObject *owner);
    // lock.TryTake(owner); remembers lock and owner only when it succeeds.
    bool TryTake(LockedResource &lock, QObject *owner);
    // lock.Release(owner) when something is remembered; false otherwise.
    bool Release();

private:
    QPointer<LockedResource> m_lock;
    QPointer<QObject> m_owner;
};
