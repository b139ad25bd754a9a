#pragma once

#include "PhoneAddress.h"

#include <QString>

// A message built by the program for SendMessage. The program uses it for
// flash messages, so the class defaults to 0 (shown at once, not stored).
struct OutgoingSms
{
    bool RequestReport = false;
    PhoneAddress Destination;
    bool AllowLong = false;   // split into concatenated parts when too long
    QString Text;
    int MessageClass = 0;     // -1 no class, 0 flash
};
