#pragma once

#include <QtGlobal>

// Bounded 32-bit counter with optional wrap-around (frmMain's local message
// references). After every operation other than a direct write of the public
// fields, MinValue <= Value() <= MaxValue.
class Counter
{
public:
    static constexpr qint32 StartAtMinimum = -2147483647 - 1; // startValue marker for Init

    Counter(); // Init(0, 2147483647, 1, StartAtMinimum, false)

    qint32 MinValue = 0;
    qint32 MaxValue = 2147483647;
    qint32 IncValue = 1;
    bool IsRoundCounter = false;

    // Sets the four fields, then SetValue(startValue), or SetValue(minValue)
    // when startValue is StartAtMinimum.
    void Init(qint32 minValue, qint32 maxValue, qint32 incValue, qint32 startValue, bool isRoundCounter);

    qint32 Value() const { return m_value; }
    // Stores the number clamped to MinValue..MaxValue.
    void SetValue(qint32 value);

    // A step adds (Inc, PreInc) or subtracts (Dec, PreDec) IncValue. A result
    // outside 32 bits raises KestalError 6 (Overflow) and changes nothing.
    // Without wrap-around the result is clamped; with it, passing MaxValue
    // restarts at MinValue and passing MinValue restarts at MaxValue.
    qint32 Inc();    // value before the step
    qint32 Dec();    // value before the step
    qint32 PreInc(); // value after the step
    qint32 PreDec(); // value after the step

private:
    void step(qint64 delta);

    qint32 m_value = 0;
};
