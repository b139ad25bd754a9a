#pragma once

#include "foundation/ErrorRecord.h"

#include <QMetaType>

// What the modem component reports on its own, outside any call: the
// connection lost (and why), a stored message it cannot decode (left where
// it is), a full message memory. The error carries a number of the
// TelvraxErrors table, like a raised one.
struct ModemErrorInfo
{
    ErrorRecord Error;
    int Index = -1; // the stored message concerned, -1 when none
};
Q_DECLARE_METATYPE(ModemErrorInfo)
