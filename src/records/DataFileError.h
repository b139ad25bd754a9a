#pragma once

#include "foundation/ErrorRecord.h"

#include <QString>
#include <QStringView>

class Log;

// The failures of the phonebook and message-list loaders, with the numbers
// callers act on and descriptions from the string table.
namespace DataFileError {
// A required field is missing (1001) or a field is not acceptable (1002);
// fieldText says which (7249, 7250, 7251, 7252 a number too long, 7253 a text
// too long).
constexpr qint32 MissingField = 1001;
constexpr qint32 InvalidField = 1002;
// Message-list lines without a text while no default text was given.
constexpr qint32 MissingText = 49901;
// The longest name a file entry may carry.
constexpr int MaxNameLength = 30;
// The most digits a number of a file may have: more cannot be dialled (the
// modem component refuses them at send).
constexpr int MaxNumberDigits = 20;
// The most parts a message-list text may need: the concatenation header
// counts them in one octet (3GPP TS 23.040).
constexpr int MaxTextParts = 255;
// Any text up to this length fits in MaxTextParts parts: a part holds at
// least 66 UTF-16 units of UCS2 text (67 unless a surrogate pair would be
// cut) and at least 76 GSM characters (two septets each at worst).
constexpr qsizetype AlwaysFitsLength = qsizetype(MaxTextParts) * 66;

// The digits of a phone number (one that IsPhoneNumber accepts: digits after
// an optional "+").
int NumberDigits(QStringView number);
// Whether a text can be sent as one message of at most MaxTextParts parts.
bool TextFitsMessage(QStringView text);

[[noreturn]] void raiseField(qint32 number, const QString &source, const QString &fieldText);

// Logs error and returns it with the description that names the file:
// 53 -> 7245, 76 -> 7246, 1001 and 1002 -> 7247 with lineNumber, then the
// field text; any other number -> 7242, then the previous description. The
// number stays.
ErrorRecord rewriteLoadError(const ErrorRecord &error, const QString &file, qint32 lineNumber, Log *log);
} // namespace DataFileError
