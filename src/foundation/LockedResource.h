#pragma once

#include <QObject>
#include <QPointer>

// Exclusive ownership flag with events (not a thread lock): serialises
// user-started operations that may run for a long time and process events.
// Owners are compared by identity; the program uses the control that started
// an operation. An owner destroyed while holding leaves the resource free.
class LockedResource : public QObject
{
    Q_OBJECT
public:
    explicit LockedResource(QObject *parent = nullptr);

    // Takes the resource for owner; raises KestalError 425 "Invalid method
    // call (object is busy)" when another owner holds it. Take(nullptr)
    // releases it.
    void Take(QObject *owner);
    // Takes the resource when it is free; true when owner holds it afterwards.
    bool TryTake(QObject *owner);
    // Releases it when owner is the holder; true when it is free afterwards.
    bool Release(QObject *owner);
    // Releases whoever holds it (raises Free also when it was free).
    void ForceRelease();

    bool IsFree() const { return m_owner.isNull(); }
    bool IsBusy() const { return !m_owner.isNull(); }
    QObject *Owner() const { return m_owner.data(); }

signals:
    void Free();
    void Busy(QObject *owner);

private:
    void SetOwner(QObject *owner);

    QPointer<QObject> m_owner;
    bool m_strict = false;
};
