#pragma once

#include "ErrorRecord.h"

#include <QString>

// What a workflow needs of the running report: its lines, its error lines and
// its message boxes. The main window's report list implements it; tests give
// a fake that records.
class ReportSink
{
public:
    // A report line (also logged); reference -1 is about no message, otherwise
    // the MsgRef of a cached record. replaceNext: the line written now is
    // provisional, the next one takes its place.
    virtual void ReportAppend(const QString &text, qint16 reference = -1, bool replaceNext = false) = 0;
    // context + ": ERROR=" + number + ": " + description as a report line;
    // unless quiet, a message box with the description (describe) or the
    // context alone.
    virtual void ReportError(const QString &context, const ErrorRecord &error, bool describe = false,
                             bool quiet = false) = 0;
    // The answer code (Dialogs::Answer) of a message box: buttons and icon as
    // Dialogs numbers, title "" for the program's name. Unattended runs
    // answer it themselves.
    virtual int ShowMsgBox(const QString &prompt, int buttons = 0, const QString &title = QString()) = 0;

protected:
    ~ReportSink() = default;
};
