#pragma once

#include <QString>
#include <optional>

// Every platform dialog goes through this interface, so tests can script the
// answers and unattended runs never block on a person. Button sets, icons,
// default-button flags and answer codes use the classic message-box numbers.
class Dialogs
{
public:
    enum Style : int {
        OkOnly = 0, OkCancel = 1, AbortRetryIgnore = 2, YesNoCancel = 3, YesNo = 4, RetryCancel = 5,
        Critical = 16, Question = 32, Exclamation = 48, Information = 64,
        DefaultButton2 = 256, DefaultButton3 = 512,
        HelpButton = 16384,
    };
    enum Answer : int { Ok = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

    struct FileRequest
    {
        QString title;
        QString folder;
        QString fileName;   // initial name
        QString filter;     // Qt filter text, e.g. "CSV files (*.csv);;All files (*)"
        // A file to write to, new or existing (it is appended to, never
        // replaced, so choosing an existing one asks nothing).
        bool forSaving = false;
    };

    virtual ~Dialogs() = default;

    // Returns one of Answer.
    virtual int messageBox(const QString &prompt, int style, const QString &title) = 0;
    // std::nullopt when the user cancels.
    virtual std::optional<QString> inputBox(const QString &prompt, const QString &title,
                                            const QString &defaultText) = 0;
    // The chosen path, or an empty text when the user cancels.
    virtual QString fileDialog(const FileRequest &request) = 0;

    // The program is ending (the operating system asked): every dialog now
    // open closes as if dismissed without a button (DismissedButtonResult,
    // no text, no file), and every later one answers so at once, unshown, so
    // that no dialog holds the shutdown up.
    virtual void closeAll() {}
};
