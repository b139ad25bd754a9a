#pragma once

#include "PhoneAddress.h"

#include <QList>
#include <QString>

// Helpers of the modem component the program calls through one shared
// instance; the members need no state, so they are static as well.
class ModemUtil
{
public:
    enum TypeOfNumber {
        TonAuto = -1,
        TonUnknown = 129,
        TonInternational = 145,
        TonNational = 161,
        TonAlphanumeric = 208
    };
    enum NumberingPlan { NpiUnknown = 0, NpiIsdn = 1 };

    static ModemUtil &instance();

    // A destination address from what the user typed: blanks, dashes, dots
    // and brackets are dropped. typeOfNumber -1 decides from a leading "+",
    // 145 makes the number international, 208 keeps an alphanumeric name.
    // Raises TelvraxErrors::InvalidNumber for anything that cannot be dialled.
    static PhoneAddress MakeAddress(const QString &number, int typeOfNumber = TonAuto,
                                    int numberingPlan = NpiIsdn);
    // Length in GSM 7-bit units: extension characters count 2; characters
    // outside the GSM alphabet count 1 (the message then goes as UCS2).
    static int GsmLength(const QString &text);

    // Bars of a signal strength as phones show them, from the +CSQ rssi:
    // 0..1 none, 2..9 one, 10..14 two, 15..19 three, 20..31 four; -1 for
    // 99 (unknown) and anything out of range.
    static int SignalBars(int signalQuality);
    // The rssi in dBm (-113 + 2 x rssi; 0 is -113 or less, 31 -51 or more).
    static int SignalDbm(int signalQuality);

    // Port numbers of the serial ports present (defined with the port lookup).
    static QList<int> SerialPorts();
    // Starts looking for the devices on a thread of its own; the next
    // SerialPorts takes what it found (the scan takes tens of milliseconds,
    // which a start can spend waiting anyway).
    static void PrefetchSerialPorts();
};
