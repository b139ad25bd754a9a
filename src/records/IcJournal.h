#pragma once

#include "Journal.h"

struct PhoneAddress;

// The journal of incoming voice calls ("ic_" files in RxPath, beside the
// received messages; IcMode, IcFilename).
class IcJournal : public Journal
{
public:
    explicit IcJournal(Settings &settings, Clock clock = {});

    // An "IC" line: time, "IC", the caller's number, the caller's name ("" when
    // not in the phonebook).
    void WriteRecord(const QString &name, const PhoneAddress &caller);
};
