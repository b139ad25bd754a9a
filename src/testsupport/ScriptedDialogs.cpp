/*
 * Each dialog call goes through record() first. If that returns false, the answer is that of a
 * dismissed dialog and the queue keeps its entries; otherwise the next queued answer is used, then
 * the default.
 */
#include "ScriptedDialogs.h"

#include "foundation/KestalUtil.h"

bool ScriptedDialogs::record(const Call &call)
{
    if (m_closed)
        return false;
    m_calls.append(call);
    if (m_duringCall)
        m_duringCall(call);
    // Tested again because the hook may have called closeAll(): the call then stays recorded but
    // counts as dismissed.
    return !m_closed;
}

int ScriptedDialogs::messageBox(const QString &prompt, int style, const QString &title)
{
    if (!record({Kind::MessageBox, prompt, title, style, {}, {}}))
        return DismissedButtonResult(style);
    if (!m_answers.isEmpty())
        return m_answers.dequeue();
    return m_defaultAnswer.value_or(DefaultButtonResult(style));
}

std::optional<QString> ScriptedDialogs::inputBox(const QString &prompt, const QString &title,
                                                 const QString &defaultText)
{
    if (!record({Kind::InputBox, prompt, title, 0, defaultText, {}}))
        return std::nullopt;
    if (!m_inputs.isEmpty())
        return m_inputs.dequeue();
    // The outer optional tells whether a default was set; a default that is itself nullopt means a
    // cancelled box, not the proposed text.
    return m_defaultInput.value_or(std::optional<QString>(defaultText));
}

QString ScriptedDialogs::fileDialog(const FileRequest &request)
{
    if (!record({Kind::FileDialog, {}, request.title, 0, {}, request}))
        return QString();
    if (!m_files.isEmpty())
        return m_files.dequeue();
    return m_defaultFile;
}
QList<ScriptedDialogs::Call> ScriptedDialogs::messageBoxes() const
{
    QList<Call> result;
    for (const Call &call : m_calls) {
        if (call.kind == Kind::MessageBox)
            result.append(call);
    }
    return result;
}
