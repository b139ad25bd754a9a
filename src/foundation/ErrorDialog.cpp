#include "ErrorDialog.h"

#include "Dialogs.h"
#include "KestalUtil.h"
#include "Log.h"

namespace {
// One flag for the whole program: the box is modal, but events handled while
// it is open may run into another error.
bool errorDialogShowing = false;

class ShowingMark
{
public:
    ShowingMark() { errorDialogShowing = true; }
    ~ShowingMark() { errorDialogShowing = false; }
};
} // namespace

QString AnswerWord(int answer)
{
    switch (answer) {
    case Dialogs::Ok:
        return QStringLiteral("OK");
    case Dialogs::Cancel:
        return QStringLiteral("Cancel");
    case Dialogs::Abort:
        return QStringLiteral("Abort");
    case Dialogs::Retry:
        return QStringLiteral("Retry");
    case Dialogs::Ignore:
        return QStringLiteral("Ignore");
    case Dialogs::Yes:
        return QStringLiteral("Yes");
    case Dialogs::No:
        return QStringLiteral("No");
    default:
        return QString();
    }
}

int ShowErrorDialog(Dialogs &dialogs, Log &log, const ErrorRecord &error, int buttons, bool exitOnAbort,
                    const std::function<void()> &terminateApplication)
{
    if (errorDialogShowing)
        return 0;
    const ShowingMark mark;

    ErrorRecord shown = error;
    if (shown.source.isEmpty())
        shown.source = ProgramName();

    int answer = 0;
    try {
        answer = dialogs.messageBox(shown.description, buttons + Dialogs::Exclamation, shown.source);
    } catch (...) {
        // The last-resort handler must not fail itself; the log below still
        // records the error.
    }

    try {
        log.PrintLog(QStringLiteral("Error dialog"));
        log.PrintErr(shown);
        log.PrintLog(QStringLiteral("User chooses"), AnswerWord(answer));
    } catch (...) {
        // Same: a log that cannot be written does not stop the dialog.
    }

    if (exitOnAbort && answer == Dialogs::Abort && terminateApplication) {
        try {
            terminateApplication();
        } catch (...) {
        }
    }
    return answer;
}
