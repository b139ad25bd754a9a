#pragma once

#include "PhoneAddress.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QDateTime>
#include <QMetaType>
#include <QString>

// What IncomingSms::Body holds. The numbers are the ones the program keeps
// with a received message and the telvrax tool prints.
enum class SmsEncoding : int {
    Text = 7,   // GSM 7-bit or UCS2, decoded to text
    Binary = 8, // 8-bit data, as hex
};

// A message received from the network or read from the SIM. Concatenated
// parts arrive already joined, so Body is the whole text.
struct IncomingSms
{
    PhoneAddress Originator;
    SmsEncoding Encoding = SmsEncoding::Text;
    QDateTime Timestamp; // service-centre time stamp, local time
    QString Body;        // the text; for binary messages the bytes as hex
    QByteArray Udh;      // raw user data header of the (first) part, empty when none
    // The message as the modem's memory holds it, one entry per stored part
    // (the AT driver: each part's PDU in hex; the simulator: a key of its
    // own), the same at every reading and after a restart of the program or
    // of the modem, so the program can tell a message it handled already.
    // Empty for a message handed over without being stored (routed).
    QByteArrayList StoredParts;
};
Q_DECLARE_METATYPE(IncomingSms)
