#pragma once

#include <QMetaType>
#include <QString>

// A phone number as the modem component exchanges it. Number keeps a leading
// "+" for international numbers.
struct PhoneAddress
{
    QString Number;

    bool operator==(const PhoneAddress &) const = default;
};
Q_DECLARE_METATYPE(PhoneAddress)
