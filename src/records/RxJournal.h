#pragma once

#include "Journal.h"

class SMSStruct;

// The journal of received messages ("rx_" files in RxPath; RxMode,
// RxFilename).
class RxJournal : public Journal
{
public:
    explicit RxJournal(Settings &settings, Clock clock = {});

    // An "MT" line of 7 fields; the text of a binary message (encoding 8) is
    // hex(UDH) + hex(Body), the header of a text message is not written.
    void WriteRecord(const SMSStruct &record);
};
