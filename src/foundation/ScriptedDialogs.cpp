/*
 * Answers dialog requests without showing anything: each call is first recorded in m_calls, then
 * takes the next queued answer of its kind, or a default once that queue is empty.
 */
#include "ScriptedDialogs.h"

#include "KestalUtil.h"

int ScriptedDialogs::messageBox(const QString &prompt, int style, const QString &title)
{
    m_calls.append({Kind::MessageBox, prompt, title, style, {}, {}});
    if (!m_answers.isEmpty())
        return m_answers.dequeue();
    return m_defaultAnswer.value_or(DefaultButtonResult(style));
}

std::optional<QString> ScriptedDialogs::inputBox(const QString &prompt, const QString &title,
                                                 const QString &defaultText)
{
    m_calls.append({Kind::InputBox, prompt, title, 0, defaultText, {}});
    if (!m_inputs.isEmpty())
        return m_inputs.dequeue();
    // Two optionals are nested here: a default that is set but empty inside is returned as it is,
    // while no default at all returns defaultText.
    return m_defaultInput.value_or(std::optional<QString>(defaultText));
}

QString ScriptedDialogs::fileDialog(const FileRequest &request)
{
    m_calls.append({Kind::FileDialog, {}, request.title, 0, {}, request});
    if (!m_files.isEmpty())
        return m_files.dequeue();
    return m_defaultFile;
}

QList<ScriptedDialogs::Call> ScriptedDialogs::messageBoxes() const
{
    // Copies, in the order of the calls.
    QList<Call> result;
    for (const Call &call : m_calls) {
        if (call.kind == Kind::MessageBox)
            result.append(call);
    }
    return result;
}
