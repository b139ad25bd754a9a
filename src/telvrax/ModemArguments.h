#pragma once

#include <QString>

// The checks every value passes before the modem component puts it into a
// modem command, whatever the backend: a value from outside (a remote
// command, a list, a settings file) must never end, quote or escape the
// command it is put into and so become a command of its own.
namespace ModemArguments {

inline constexpr int MaxNumberDigits = 20;

// A phone number as the component dials it: an optional leading "+" and 1 to
// 20 ASCII digits, nothing else. No blanks, no dial modifiers (",", "W", "P",
// "T", ";", "!", "@"), no "*" or "#" (supplementary-service codes, not
// numbers one sends to or forwards calls to), no quotes, no control
// characters.
bool IsNumber(const QString &number);
// A message text as the component sends it: anything but Ctrl-Z and ESC,
// which end and cancel a message typed after the "> " prompt (3GPP TS
// 27.005 3.5.1). Line breaks, quotes and ";" are text like any other.
bool IsText(const QString &text);
// A command line the conversation writes: no control character (the CR
// that ends it is added by the writer).
bool IsCommandLine(const QByteArray &line);

// Raise NumberRefused or TextRefused naming what (the destination, the
// service centre ...) when the value fails its check.
void requireNumber(const QString &number, const char *what);
void requireText(const QString &text);

} // namespace ModemArguments
