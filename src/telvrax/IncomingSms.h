#pragma once

#include "PhoneAddress.h"

#include <QByteArray>
#include <QDateTime>
#include <QMetaType>
#include <QString>

// A message received from the network or read from the SIM. Concatenated
// parts arrive already joined, so Body is the whole text.
struct IncomingSms
{
    PhoneAddress Originator;
    int Encoding = 7;      // 7 text (GSM 7-bit or UCS2 decoded to text), 8 binary
    QDateTime Timestamp;   // service-centre time stamp, local time
    QString Body;          // the text; for binary messages the bytes as hex
    QByteArray Udh;        // raw user data header of the (first) part, empty when none
};
Q_DECLARE_METATYPE(IncomingSms)
