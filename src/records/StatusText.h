#pragma once

#include <QString>

// The word shown for a delivery status code: 0 "OK", 1 "WAIT", 2 "EXPIRED",
// 3 "CANCELLED", 4 "REJECTED", 9 "UNKNOWN"; "" for any other code.
QString StatusText(qint32 status);
