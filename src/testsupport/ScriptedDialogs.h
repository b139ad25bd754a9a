#pragma once

#include "foundation/Dialogs.h"

#include <QList>
#include <QQueue>
#include <QString>

#include <functional>
#include <optional>

// A Dialogs for tests: records every call and answers from scripted queues,
// falling back to a default answer when a queue runs dry.
class ScriptedDialogs : public Dialogs
{
public:
    enum class Kind { MessageBox, InputBox, FileDialog };

    struct Call
    {
        Kind kind = Kind::MessageBox;
        QString prompt; // message or input prompt; empty for file dialogs
        QString title;
        int style = 0;           // message boxes only
        QString defaultText;     // input boxes only
        FileRequest fileRequest; // file dialogs only
    };

    int messageBox(const QString &prompt, int style, const QString &title) override;
    std::optional<QString> inputBox(const QString &prompt, const QString &title,
                                    const QString &defaultText) override;
    QString fileDialog(const FileRequest &request) override;

    void queueAnswer(int answer) { m_answers.enqueue(answer); }
    void queueInput(std::optional<QString> text) { m_inputs.enqueue(std::move(text)); }
    void queueFile(const QString &path) { m_files.enqueue(path); }

    // Without a default, an unscripted message box answers with its style's
    // default button, an input box with its proposed text (as a user pressing
    // Enter would), and a file dialog is cancelled.
    void setDefaultAnswer(int answer) { m_defaultAnswer = answer; }
    void setDefaultInput(std::optional<QString> text) { m_defaultInput = std::move(text); }
    void setDefaultFile(const QString &path) { m_defaultFile = path; }

    // Runs inside every call after it is recorded, as events handled while
    // a modal dialog is open would (a test ends the program from there).
    void setDuringCall(std::function<void(const Call &)> duringCall) { m_duringCall = std::move(duringCall); }
    // After closeAll, calls are neither recorded nor scripted: each answers
    // as a dialog dismissed without a button, and so does a call open when
    // closeAll ran.
    void closeAll() override { m_closed = true; }
    bool isClosed() const { return m_closed; }

    const QList<Call> &calls() const { return m_calls; }
    QList<Call> messageBoxes() const;
    void clearCalls() { m_calls.clear(); }

private:
    // Records call and runs the during-call hook; false when the dialog is
    // closed (before or during the call).
    bool record(const Call &call);

    QList<Call> m_calls;
    QQueue<int> m_answers;
    QQueue<std::optional<QString>> m_inputs;
    QQueue<QString> m_files;
    std::optional<int> m_defaultAnswer;
    std::optional<std::optional<QString>> m_defaultInput;
    QString m_defaultFile;
    std::function<void(const Call &)> m_duringCall;
    bool m_closed = false;
};
