#pragma once

#include "PhoneAddress.h"

#include <QByteArray>
#include <QByteArrayList>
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
    // The message as the modem's memory holds it, one entry per stored part
    // (the AT driver: each part's PDU in hex; the simulator: a key of its
    // own), the same at every reading and after a restart of the program or
    // of the modem, so the program can tell a message it handled already.
    // Empty for a message handed over without being stored (routed).
    QByteArrayList StoredParts;
};
Q_DECLARE_METATYPE(IncomingSms)
