#pragma once

#include "Journal.h"

class SMSStruct;

// The journal of sent messages and their delivery reports ("tx_" files in
// TxPath; TxMode, TxFilename).
class TxJournal : public Journal
{
public:
    explicit TxJournal(Settings &settings, Clock clock = {});

    // A sent-message line ("MO", 9 fields) when the record asked for no
    // report or its status is still 9; otherwise a delivery-report line
    // ("SR"; 9 fields, or 6 when the record has no body). A modem component
    // error (0x80040000..0x8004FFFF) is written as its offset, with
    // reference 0.
    void WriteRecord(const SMSStruct &record);
};
