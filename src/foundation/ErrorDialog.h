#pragma once

#include "ErrorRecord.h"

#include <QString>

#include <functional>

class Dialogs;
class Log;

// The last-resort error box of the entry procedure: shows the error's
// description titled with its source (the program name when it has none),
// with the exclamation icon and the given button set (Dialogs::Style 0..5),
// then logs "Error dialog", the error and "User chooses  <answer word>".
// When exitOnAbort is set and the answer is Abort, terminateApplication is
// called (in the program it does not return).
// A call made while the box is already showing (an event handled during the
// dialog) shows and logs nothing and returns 0. Never throws.
// Returns the answer code (Dialogs::Answer).
int ShowErrorDialog(Dialogs &dialogs, Log &log, const ErrorRecord &error, int buttons, bool exitOnAbort,
                    const std::function<void()> &terminateApplication);

// "OK", "Cancel", "Abort", "Retry", "Ignore", "Yes", "No" for answer codes 1..7;
// "" otherwise.
QString AnswerWord(int answer);
