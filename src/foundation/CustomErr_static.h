#pragma once

#include "ErrorRecord.h"

#include <QString>

// Custom error numbers are those raised by the modem component:
// 0x80040000..0x8004FFFF as unsigned 32-bit, shown as their offset 0..65535.
constexpr qint32 CustomErrorFirst = -2147221504; // 0x80040000
constexpr qint32 CustomErrorLast = -2147155969;  // 0x8004FFFF

bool IsCustomError(qint32 number);
// number - 0x80040000 (0..65535) for a custom number, number itself otherwise.
qint32 CustomErrorOffset(qint32 number);

// The text form of an error record: "Error #" + number (a custom number as its
// offset followed by "(" + full number + ")"), " from " + source when there is
// one, ": " + description. "Error #53 from S: D", "Error #7(-2147221497): D".
QString ErrToString(const ErrorRecord &error);

// Raises a new KestalError carrying all five fields of the record; handlers use
// it after amending a description.
[[noreturn]] void ReRaise(const ErrorRecord &error);
