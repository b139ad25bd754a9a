#pragma once

#include "PhoneAddress.h"

#include <QDateTime>
#include <QMetaType>

// A delivery report for a message sent earlier, matched by Reference.
struct StatusReportInfo
{
    enum Status { Delivered = 0, Pending = 1, Expired = 2, Cancelled = 3, Rejected = 4 };

    qint16 Reference = 0;
    PhoneAddress Recipient;
    QDateTime SubmitTime;     // service-centre time stamp of the original message
    QDateTime DischargeTime;  // when the status was reached
    int DeliveryStatus = Pending;
};
Q_DECLARE_METATYPE(StatusReportInfo)
