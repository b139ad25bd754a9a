#pragma once

#include <QString>
#include <QStringView>

// The two phone-number form tests used by the field checks, the service
// centre dialog and the phonebook loaders. Pure text tests: no trimming, no
// rewriting; only the ASCII digits 0-9 count as digits.

// At least 4 characters, and either only digits, or "+" followed only by digits.
bool IsPhoneNumber(QStringView text);

// Phone-number form and starting with "00" or "+".
bool IsInternationalNumber(const QString &text);
