#pragma once

#include <QDateTime>
#include <functional>

using ClockFunction = std::function<QDateTime()>;

// The local time, read cheaply: QDateTime::currentDateTime() makes the C
// library check the time-zone file at every call when TZ is not set, which
// dominated writing many log lines and journal records. This clock reads
// UTC and looks the local offset up again whenever the minute changes (zones
// change their offset on whole minutes), so a new zone shows within a minute.
// utcNow replaces the UTC source in tests.
ClockFunction LocalClock(ClockFunction utcNow = {});
