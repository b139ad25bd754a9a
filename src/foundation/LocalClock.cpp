#include "LocalClock.h"

#include <limits>

ClockFunction LocalClock(ClockFunction utcNow)
{
    if (!utcNow)
        utcNow = [] { return QDateTime::currentDateTimeUtc(); };
    constexpr qint64 MSecsPerMinute = 60 * 1000;
    // An impossible minute, so the first reading looks the offset up.
    return [utcNow = std::move(utcNow), minute = std::numeric_limits<qint64>::min(), offset = 0]() mutable {
        const QDateTime utc = utcNow();
        const qint64 thisMinute = utc.toMSecsSinceEpoch() / MSecsPerMinute;
        // Any other minute, also an earlier one when the clock was set back.
        if (thisMinute != minute) {
            offset = utc.toLocalTime().offsetFromUtc();
            minute = thisMinute;
        }
        return utc.toOffsetFromUtc(offset);
    };
}
