#pragma once

#include "foundation/ReportSink.h"

#include <QList>
#include <QStringList>

#include <functional>

// A ReportSink for tests: keeps the lines as the report shows them (a
// provisional line replaced by the next), every call in order, and answers
// message boxes from a queue (OK when it runs dry). A hook, where set, is
// called as well, so a test can step into the workflow at that moment.
class FakeReport : public ReportSink
{
public:
    struct Append
    {
        QString text;
        qint16 reference = -1;
        bool replaceNext = false;
    };
    struct Error
    {
        QString context;
        ErrorRecord error;
        bool describe = false;
        bool quiet = false;
    };
    struct Box
    {
        QString prompt;
        int buttons = 0;
        QString title;
    };

    void ReportAppend(const QString &text, qint16 reference = -1, bool replaceNext = false) override;
    void ReportError(const QString &context, const ErrorRecord &error, bool describe = false,
                     bool quiet = false) override;
    int ShowMsgBox(const QString &prompt, int buttons = 0, const QString &title = QString()) override;

    // The lines shown: an appended one replaces the last when the call before
    // asked for it. An error line is a line too.
    QStringList lines;
    QList<Append> appends;
    QList<Error> errors;
    QList<Box> boxes;
    // Answers of the next boxes; Dialogs::Ok when none is left.
    QList<int> answers;

    std::function<void(const Append &)> onAppend;
    std::function<void(const Error &)> onError;
    // Answers the box instead of the queue.
    std::function<int(const Box &)> onBox;

private:
    void addLine(const QString &text, bool replaceNext);
    bool m_replaceNext = false;
};
