/*
 * Tests four building blocks: a resource with one owner at a time, a scope guard that releases it,
 * a bounded counter, and a guard that puts the former mouse pointer back. LockedResource reports
 * changes through its Busy and Free signals, which the tests count with QSignalSpy; Locker takes
 * it and gives it back in its destructor. MPointer works through hooks installed for the whole
 * process, or on a code kept internally when there are none. init() builds a fresh lock and two
 * possible owners for each row, and cleanup() also undoes the shared pointer state.
 */
#include "foundation/Counter.h"
#include "foundation/KestalError.h"
#include "foundation/LockedResource.h"
#include "foundation/Locker.h"
#include "foundation/MPointer.h"

#include <QSignalSpy>
#include <QTest>

#include <limits>
#include <stdexcept>

class TstLocks : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void tryTake_freeResource_raisesBusyOnce();
    void conflictingOwner_tryTakeRefusesTakeRaises425();
    void release_onlyByTheHolder();
    void forceRelease_raisesFreeEvenWhenFree();
    void ownerDestroyed_leavesResourceFree();

    void locker_scopeEnd_data();
    void locker_scopeEnd();
    void locker_failedTryTakeReleasesNothing();
    void locker_releasesWhenLeftThroughException();
    void locker_takeOnBusyResourceRemembersNothing();

    void counter_steps_data();
    void counter_steps();
    void counter_valueIsClamped_data();
    void counter_valueIsClamped();
    void counter_overflowRaisesAndKeepsValue_data();
    void counter_overflowRaisesAndKeepsValue();
    void counter_defaultsCountFromZero();

    void mpointer_nestedScopesRestoreInReverse();
    void mpointer_restoresWhenLeftThroughException();
    void mpointer_withoutHooksKeepsItsOwnCode();

private:
    LockedResource *m_lock = nullptr;
    QObject *m_a = nullptr;
    QObject *m_b = nullptr;
};

void TstLocks::init()
{
    m_lock = new LockedResource;
    m_a = new QObject;
    // The names let the rows of locker_scopeEnd_data() state an expected owner as text, before the
    // objects exist.
    m_a->setObjectName("cmdSend");
    m_b = new QObject;
    m_b->setObjectName("cmdSendList");
}

void TstLocks::cleanup()
{
    // The lock goes before its possible owners, so neither is destroyed while the lock still
    // refers to it.
    delete m_lock;
    delete m_a;
    delete m_b;
    // The hooks go first: those of a test point to its local RecordingPointer, which is gone by
    // now, so the reset to Default must not pass through them.
    InstallMousePointerHooks({});
    SetMousePointer(MousePointer::Default);
}

void TstLocks::tryTake_freeResource_raisesBusyOnce()
{
    QSignalSpy busy(m_lock, &LockedResource::Busy);
    QSignalSpy free(m_lock, &LockedResource::Free);

    QVERIFY(m_lock->IsFree());
    QVERIFY(m_lock->TryTake(m_a));
    QCOMPARE(busy.size(), 1);
    QCOMPARE(busy.at(0).at(0).value<QObject *>(), m_a);
    QVERIFY(m_lock->IsBusy());
    QCOMPARE(m_lock->Owner(), m_a);

    QVERIFY(m_lock->TryTake(m_a)); // the holder asking again
    m_lock->Take(m_a);
    QCOMPARE(busy.size(), 1);
    QCOMPARE(free.size(), 0);
}

void TstLocks::conflictingOwner_tryTakeRefusesTakeRaises425()
{
    m_lock->Take(m_a);
    // The spy starts after the first take, so its count of 0 below covers just the two refused
    // attempts.
    QSignalSpy busy(m_lock, &LockedResource::Busy);

    QVERIFY(!m_lock->TryTake(m_b));
    QCOMPARE(m_lock->Owner(), m_a);
    try {
        m_lock->Take(m_b);
        // Without this line a Take() that quietly returned would pass, because the owner check
        // below holds in that case too.
        QFAIL("Take did not raise");
    } catch (const KestalError &error) {
        QCOMPARE(error.number(), 425);
        QCOMPARE(error.description(), QStringLiteral("Invalid method call (object is busy)"));
    }
    QCOMPARE(m_lock->Owner(), m_a);
    QCOMPARE(busy.size(), 0);
}

void TstLocks::release_onlyByTheHolder()
{
    m_lock->TryTake(m_a);
    QSignalSpy free(m_lock, &LockedResource::Free);

    // The result tells whether the resource is free afterwards, not whether the caller held it:
    // false here because m_a still owns it, true for the same m_b further down. Free is signalled
    // just once, on the real change.
    QVERIFY(!m_lock->Release(m_b));
    QCOMPARE(m_lock->Owner(), m_a);
    QCOMPARE(free.size(), 0);

    QVERIFY(m_lock->Release(m_a));
    QVERIFY(m_lock->IsFree());
    QCOMPARE(free.size(), 1);

    QVERIFY(m_lock->Release(m_b)); // not the holder, but free afterwards
    QCOMPARE(free.size(), 1);
}

void TstLocks::forceRelease_raisesFreeEvenWhenFree()
{
    QSignalSpy free(m_lock, &LockedResource::Free);
    // Unlike Release(), this asks for no owner and signals Free even when nothing was taken, so
    // the count is 1 here and 2 after a real take.
    m_lock->ForceRelease();
    QCOMPARE(free.size(), 1);
    m_lock->TryTake(m_b);
    m_lock->ForceRelease();
    QCOMPARE(free.size(), 2);
    QVERIFY(m_lock->IsFree());
}

void TstLocks::ownerDestroyed_leavesResourceFree()
{
    auto *button = new QObject;
    m_lock->TryTake(button);
    // Nobody calls Release() here, so the lock must notice the end of its owner by itself. A
    // pointer kept past this line would dangle and refuse the TryTake() below.
    delete button;
    QVERIFY(m_lock->IsFree());
    QVERIFY(m_lock->TryTake(m_a));
}

void TstLocks::locker_scopeEnd_data()
{
    QTest::addColumn<QString>("during");
    QTest::addColumn<QString>("expectedOwner"); // objectName, "" = free
    QTest::addColumn<int>("freeEvents");

    // The one Free event comes from a different place in each row: the guard's destructor, the
    // explicit Release(), or the ForceRelease() before the takeover. A second event would mean
    // that the guard released something it no longer held.
    QTest::newRow("untouched scope releases") << "nothing"
                                              << "" << 1;
    QTest::newRow("released inside the scope") << "release"
                                               << "" << 1;
    QTest::newRow("taken over by another owner stays taken") << "takeover"
                                                             << "cmdSendList" << 1;
}

void TstLocks::locker_scopeEnd()
{
    QFETCH(QString, during);
    QFETCH(QString, expectedOwner);
    QFETCH(int, freeEvents);

    // The spy lives outside the inner block so that it also counts what the guard's destructor
    // sends at the closing brace.
    QSignalSpy free(m_lock, &LockedResource::Free);
    {
        Locker locker;
        QVERIFY(locker.TryTake(*m_lock, m_a));
        QCOMPARE(m_lock->Owner(), m_a);
        if (during == "release") {
            QVERIFY(locker.Release());
        } else if (during == "takeover") {
            // The resource changes hands behind the guard's back. At scope end the guard must
            // leave it alone, since m_b and not m_a is the owner by then.
            m_lock->ForceRelease();
            QVERIFY(m_lock->TryTake(m_b));
        }
    }
    QCOMPARE(m_lock->Owner() ? m_lock->Owner()->objectName() : QString(), expectedOwner);
    QCOMPARE(free.size(), freeEvents);
}

void TstLocks::locker_failedTryTakeReleasesNothing()
{
    m_lock->TryTake(m_b);
    QSignalSpy free(m_lock, &LockedResource::Free);
    {
        Locker locker;
        QVERIFY(!locker.TryTake(*m_lock, m_a));
        QVERIFY(!locker.Release());
    }
    QCOMPARE(m_lock->Owner(), m_b);
    QCOMPARE(free.size(), 0);
}

void TstLocks::locker_releasesWhenLeftThroughException()
{
    try {
        Locker locker;
        locker.Take(*m_lock, m_a);
        // Unwinding destroys the guard before the handler is entered, so the resource is already
        // free at the check below.
        throw std::runtime_error("send failed");
    } catch (const std::runtime_error &) {
    }
    QVERIFY(m_lock->IsFree());
}

void TstLocks::locker_takeOnBusyResourceRemembersNothing()
{
    m_lock->Take(m_b);
    {
        Locker locker;
        // The guard may note the resource only once the take has succeeded. Had it noted m_lock
        // earlier, Release() would have something to act on.
        QVERIFY_THROWS_EXCEPTION(KestalError, locker.Take(*m_lock, m_a));
        QVERIFY(!locker.Release());
    }
    QCOMPARE(m_lock->Owner(), m_b);
}

void TstLocks::counter_steps_data()
{
    // The counter is called once per entry in results, so a longer list means more steps. Inc and
    // Dec return the value before the step, PreInc and PreDec the one after it, which is why
    // finalValue is checked as well.
    QTest::addColumn<QList<qint32>>("init"); // min, max, inc, start
    QTest::addColumn<bool>("round");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QList<qint32>>("results");
    QTest::addColumn<qint32>("finalValue");

    // As a start value this makes the count begin at the minimum of the row, so the first Inc()
    // below returns 1000.
    const qint32 atMinimum = Counter::StartAtMinimum;
    QTest::newRow("failed-send references start at 1000")
        << QList<qint32>{1000, 9999, 1, atMinimum} << false << "Inc" << QList<qint32>{1000, 1001} << 1002;
    QTest::newRow("stops at the maximum without wrap")
        << QList<qint32>{1000, 9999, 1, 9999} << false << "Inc" << QList<qint32>{9999, 9999, 9999} << 9999;
    QTest::newRow("round counter restarts at the minimum")
        << QList<qint32>{1, 3, 1, atMinimum} << true << "PreInc" << QList<qint32>{2, 3, 1, 2} << 2;
    // 8 + 4 = 12 passes the maximum 10. The count goes to the minimum 0 and drops the excess,
    // where modulo arithmetic over the 11 values would give 1.
    QTest::newRow("round counter does not carry the remainder")
        << QList<qint32>{0, 10, 4, 8} << true << "PreInc" << QList<qint32>{0, 4, 8, 0} << 0;
    // From 2 the first step gives 1; the next would give 0, below the minimum, so the count jumps
    // to 3 and goes on to 2.
    QTest::newRow("round counter going down restarts at the maximum")
        << QList<qint32>{1, 3, 1, 2} << true << "PreDec" << QList<qint32>{1, 3, 2} << 2;
    QTest::newRow("Dec returns the value before the step")
        << QList<qint32>{10000, 32000, 1, 10002} << false << "Dec"
        << QList<qint32>{10002, 10001, 10000, 10000} << 10000;
    QTest::newRow("start value outside the range is clamped")
        << QList<qint32>{10, 20, 1, 50} << false << "Inc" << QList<qint32>{20} << 20;
    // After 70, 40 and 10 the next step would give -20, and without wrap the count stops at 0.
    // With a negative step PreInc() therefore has to respect the lower limit.
    QTest::newRow("negative step counts down with PreInc")
        << QList<qint32>{0, 100, -30, 100} << false << "PreInc" << QList<qint32>{70, 40, 10, 0} << 0;
}

void TstLocks::counter_steps()
{
    QFETCH(QList<qint32>, init);
    QFETCH(bool, round);
    QFETCH(QString, operation);
    QFETCH(QList<qint32>, results);
    QFETCH(qint32, finalValue);

    Counter counter;
    counter.Init(init[0], init[1], init[2], init[3], round);
    QList<qint32> actual;
    for (qsizetype i = 0; i < results.size(); ++i) {
        // A name other than the three tested here runs PreDec, so a misspelt operation in a row is
        // not reported as such.
        if (operation == "Inc")
            actual.append(counter.Inc());
        else if (operation == "Dec")
            actual.append(counter.Dec());
        else if (operation == "PreInc")
            actual.append(counter.PreInc());
        else
            actual.append(counter.PreDec());
    }
    QCOMPARE(actual, results);
    QCOMPARE(counter.Value(), finalValue);
}

void TstLocks::counter_valueIsClamped_data()
{
    QTest::addColumn<qint32>("written");
    QTest::addColumn<qint32>("expected");

    QTest::newRow("below the minimum") << 5 << 10;
    QTest::newRow("the minimum") << 10 << 10;
    QTest::newRow("inside") << 15 << 15;
    QTest::newRow("the maximum") << 20 << 20;
    QTest::newRow("above the maximum") << 21 << 20;
}

void TstLocks::counter_valueIsClamped()
{
    QFETCH(qint32, written);
    QFETCH(qint32, expected);
    Counter counter;
    counter.Init(10, 20, 1, Counter::StartAtMinimum, false);
    // A value outside 10 to 20 is pulled to the nearer limit without an error; both limits are
    // allowed values themselves.
    counter.SetValue(written);
    QCOMPARE(counter.Value(), expected);
}

void TstLocks::counter_overflowRaisesAndKeepsValue_data()
{
    QTest::addColumn<qint32>("increment");
    QTest::addColumn<qint32>("start");
    QTest::addColumn<bool>("upwards");

    constexpr qint32 max = std::numeric_limits<qint32>::max();
    constexpr qint32 min = std::numeric_limits<qint32>::min();
    QTest::newRow("above 32 bits") << 1 << max << true;
    QTest::newRow("below 32 bits") << 1 << min << false;
    // 0 minus -2147483648 is 2147483648, one more than the largest qint32, so even a downward step
    // can overflow at the top.
    QTest::newRow("subtracting the lowest number") << min << 0 << false;
}

void TstLocks::counter_overflowRaisesAndKeepsValue()
{
    QFETCH(qint32, increment);
    QFETCH(qint32, start);
    QFETCH(bool, upwards);

    Counter counter;
    // The range spans all 32-bit numbers and wrap is on, so neither clamping nor wrapping may hide
    // the overflow: it has to raise error 6 and leave the value at start.
    counter.Init(std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max(), increment, start,
                 true);
    try {
        upwards ? counter.PreInc() : counter.PreDec();
        QFAIL("no overflow raised");
    } catch (const KestalError &error) {
        QCOMPARE(error.number(), 6);
    }
    QCOMPARE(counter.Value(), start);
}

void TstLocks::counter_defaultsCountFromZero()
{
    // Without Init() the count starts at 0 and moves in steps of 1.
    Counter counter;
    QCOMPARE(counter.Value(), 0);
    QCOMPARE(counter.Inc(), 0);
    QCOMPARE(counter.Value(), 1);
    QCOMPARE(counter.PreDec(), 0);
    QCOMPARE(counter.PreDec(), 0); // MinValue 0, no wrap
}

namespace {
// Stands in for the widget layer's pointer: remembers what was applied.
struct RecordingPointer
{
    // Arrow and not Default, so a guard that reset the pointer to Default instead of restoring it
    // would show up.
    int current = MousePointer::Arrow;
    QList<int> applied;

    void install()
    {
        // Both hooks hold the address of this object, so it must outlive each pointer call made
        // while they are installed.
        InstallMousePointerHooks({[this] { return current; },
                                  [this](int code) {
                                      current = code;
                                      applied.append(code);
                                  }});
    }
};
} // namespace

void TstLocks::mpointer_nestedScopesRestoreInReverse()
{
    RecordingPointer pointer;
    pointer.install();
    {
        MPointer outer;
        QCOMPARE(pointer.current, int(MousePointer::Hourglass));
        {
            MPointer inner;
            inner.SetPointer(MousePointer::ArrowHourglass);
        }
        QCOMPARE(pointer.current, int(MousePointer::Hourglass));
    }
    QCOMPARE(pointer.current, int(MousePointer::Arrow));
    // In order: outer sets 11, inner sets 11 again, SetPointer() sets 13, then inner puts back 11
    // and outer 1. The repeated 11 shows that a code is applied even when it is already current.
    QCOMPARE(pointer.applied, (QList<int>{11, 11, 13, 11, 1}));
}

void TstLocks::mpointer_restoresWhenLeftThroughException()
{
    RecordingPointer pointer;
    // Set before the guard exists, so this is the value it has to remember and return to.
    pointer.current = MousePointer::IBeam;
    pointer.install();
    try {
        MPointer busy;
        throw std::runtime_error("load failed");
    } catch (const std::runtime_error &) {
    }
    QCOMPARE(pointer.current, int(MousePointer::IBeam));
}

void TstLocks::mpointer_withoutHooksKeepsItsOwnCode()
{
    // This first check relies on cleanup() having reset the internal code after earlier tests.
    QCOMPARE(CurrentMousePointer(), int(MousePointer::Default));
    {
        MPointer busy;
        QCOMPARE(CurrentMousePointer(), int(MousePointer::Hourglass));
    }
    QCOMPARE(CurrentMousePointer(), int(MousePointer::Default));
}

QTEST_GUILESS_MAIN(TstLocks)
#include "tst_locks.moc"
