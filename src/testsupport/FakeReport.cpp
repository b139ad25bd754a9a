/*
 * Report calls are stored, turned into a shown line and only then handed to their hook, so a hook
 * already sees the updated lists.
 */
#include "FakeReport.h"

#include "foundation/Dialogs.h"

void FakeReport::addLine(const QString &text, bool replaceNext)
{
    // The flag of the previous call decides: "10%" with replaceNext, then "20%", leaves only
    // "20%".
    if (m_replaceNext && !lines.isEmpty())
        lines.last() = text;
    else
        lines << text;
    m_replaceNext = replaceNext;
}

void FakeReport::ReportAppend(const QString &text, qint16 reference, bool replaceNext)
{
    const Append call{text, reference, replaceNext};
    appends << call;
    addLine(text, replaceNext);
    if (onAppend)
        onAppend(call);
}

void FakeReport::ReportError(const QString &context, const ErrorRecord &error, bool describe, bool quiet)
{
    const Error call{context, error, describe, quiet};
    errors << call;
    // An error line can replace a provisional line, but passes false so that it stays itself.
    addLine(context + QStringLiteral(": ERROR=") + QString::number(error.number) + QStringLiteral(": ") +
                error.description,
            false);
    if (onError)
        onError(call);
}

int FakeReport::ShowMsgBox(const QString &prompt, int buttons, const QString &title)
{
    const Box call{prompt, buttons, title};
    boxes << call;
    if (onBox)
        return onBox(call);
    return answers.isEmpty() ? int(Dialogs::Ok) : answers.takeFirst();
}
