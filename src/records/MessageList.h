#pragma once

#include "SMSStruct.h"

#include <QChar>
#include <QList>
#include <QString>

class Log;

// A message list is a phonebook file whose third column ("MessageText") may
// give each recipient a text of its own. Loading returns one record per
// line, in file order: Destination from column 1, Name from column 2, Body
// the line's text or defaultText, with placeholders expanded (the line's
// Reference replaces "<Reference>"). Lines start counting at 1, comments and
// blank lines included.
//
// Failures, the number unchanged and the description naming the file:
// 1001 / 1002 at a line (no field or an empty number 1001; an invalid number,
// a number of more than 20 digits, a name over 30 characters or a text that
// needs more than 255 message parts 1002) with 7247 and the field text; 49901
// after the last line when some line had no text and defaultText is empty;
// 53 / 76 for a missing file or folder; 321 for bad CSV. Every failure is
// logged when a log is given.
QList<SMSStructPtr> LoadMessageList(const QString &file, QChar separator, const QString &defaultText,
                                    Log *log = nullptr);
