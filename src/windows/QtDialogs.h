#pragma once

#include "foundation/Dialogs.h"

#include <QString>
#include <functional>

// Dialogs realised with Qt: QMessageBox with the classic button sets, icons,
// default button and Help button, QInputDialog and QFileDialog.
//
// Test and automation hook: when the environment variable VARDECK_DIALOG_LOG
// names a file at construction, no dialog is shown. Each call appends one
// UTF-8 line describing itself to that file and answers as a user accepting
// the default would. Lines are tab-separated "name=value" fields after the
// kind; in values "\" is written "\\", a line feed "\n", a carriage return
// "\r" and a tab "\t":
//   messageBox  style=<n>  title=<t>  text=<t>  buttons=<OK,Cancel,...>  answer=<code>
//   inputBox    title=<t>  text=<t>  default=<t>  answer=<text>
//   fileDialog  title=<t>  folder=<t>  file=<t>  filter=<t>  save=<0|1>  answer=<path or "">
// A file dialog answers the proposed name inside the proposed folder, or ""
// (cancelled) when no name is proposed.
class QtDialogs : public Dialogs
{
public:
    QtDialogs();

    int messageBox(const QString &prompt, int style, const QString &title) override;
    std::optional<QString> inputBox(const QString &prompt, const QString &title,
                                    const QString &defaultText) override;
    QString fileDialog(const FileRequest &request) override;
    // Rejects every open modal dialog of the program (the message boxes of
    // this class and any other, such as the about box) and answers every
    // later call at once, unshown and unlogged.
    void closeAll() override;

    // Run when the Help button of a message box is pressed; the box stays
    // open, as the classic message box does.
    void setHelpHandler(std::function<void()> handler) { m_helpHandler = std::move(handler); }

    QString automationLogPath() const { return m_logPath; }

    // Names of the buttons of a style's set, in order, the Help button last.
    static QStringList buttonNames(int style);

private:
    void appendLogLine(const QString &kind, const QList<std::pair<QString, QString>> &fields) const;

    QString m_logPath;
    std::function<void()> m_helpHandler;
    bool m_closed = false;
};
