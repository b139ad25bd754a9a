/*
 * Steps a bounded number up or down. The four stepping methods share step, which rejects a result
 * outside 32 bits first, then clamps it through SetValue or wraps it.
 */
#include "Counter.h"

#include "StandardErrors.h"

#include <limits>

Counter::Counter()
{
    Init(0, std::numeric_limits<qint32>::max(), 1, StartAtMinimum, false);
}

void Counter::Init(qint32 minValue, qint32 maxValue, qint32 incValue, qint32 startValue, bool isRoundCounter)
{
    MinValue = minValue;
    MaxValue = maxValue;
    IncValue = incValue;
    IsRoundCounter = isRoundCounter;
    // SetValue clamps against the limits, so they must be stored first.
    SetValue(startValue == StartAtMinimum ? minValue : startValue);
}

void Counter::SetValue(qint32 value)
{
    if (value < MinValue)
        value = MinValue;
    else if (value > MaxValue)
        value = MaxValue;
    m_value = value;
}

void Counter::step(qint64 delta)
{
    const qint64 result = qint64(m_value) + delta;
    if (result < std::numeric_limits<qint32>::min() || result > std::numeric_limits<qint32>::max())
        raiseStandardError(StandardError::Overflow, QStringLiteral("Vardeck.Counter"));
    // Wrapping drops the overshoot: with limits 0 and 9, a step of 5 from 8 gives 0, not 3.
    if (!IsRoundCounter)
        SetValue(qint32(result));
    else if (result > MaxValue)
        m_value = MinValue;
    else if (result < MinValue)
        m_value = MaxValue;
    else
        m_value = qint32(result);
}

qint32 Counter::Inc()
{
    const qint32 before = m_value;
    step(IncValue);
    return before;
}

qint32 Counter::Dec()
{
    const qint32 before = m_value;
    // Widened before negating, since -2147483648 has no positive 32-bit counterpart.
    step(-qint64(IncValue));
    return before;
}

qint32 Counter::PreInc()
{
    step(IncValue);
    return m_value;
}

qint32 Counter::PreDec()
{
    step(-qint64(IncValue));
    return m_value;
}
