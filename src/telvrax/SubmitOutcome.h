#pragma once

#include "foundation/ErrorRecord.h"

#include <QMetaType>

// The end of one message handed over with Modem::Submit: sent with its
// message reference, or failed with the error that SendText would have
// raised (number 0x80040000 + n of the component's table, source,
// description).
struct SubmitOutcome
{
    quint64 Ticket = 0;
    qint16 Reference = -1;
    ErrorRecord Error;

    bool isSent() const { return Error.number == 0; }
};
Q_DECLARE_METATYPE(SubmitOutcome)
