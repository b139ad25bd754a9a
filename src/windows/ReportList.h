#pragma once

#include "windows/ResStrings.h"

#include "foundation/ErrorRecord.h"
#include "foundation/ReportSink.h"
#include "foundation/ValueText.h"
#include "records/SMSStruct.h"

#include <QPointer>
#include <QString>
#include <QTime>
#include <QWidget>

#include <functional>
#include <optional>

class Dialogs;
class Log;
class QAction;
class QAbstractItemView;
class QMenu;
class QModelIndex;
class QTabWidget;
class QTimer;
class QToolButton;
class ReportModel;
class ReportView;
class SMSCache;

// The running report of the main window (lstReport) with its narrow toolbar
// (cmdMessageDetail, cmdHelp, cmdReportCopy, cmdReportClear) on the left and
// the one-tab frame (tabSheetReport) around the list. Every workflow writes
// here through ReportAppend, which also logs the line; message boxes go
// through ShowMsgBox, which answers by itself in unattended runs.
//
// Lines carry a reference (-1: about no message, otherwise the MsgRef of a
// record in the SMSCache). Index -1 in the line operations means the current
// line. The list is model-based with compact lines, view updates are batched
// and the view's rows are all of one height, so a report of millions of lines
// appends, scrolls and selects without freezing.
//
// The report menu (mnuReport) is owned here: the main window adds reportMenu()
// to its menu bar and viewMessageDetailAction() to its View menu; the same
// menu pops up over the list. The detail window and the single-send page live
// elsewhere: they are reached through DetailWindowHooks and the reply/forward
// signals.
class ReportList : public QWidget, public ReportSink
{
    Q_OBJECT

public:
    using Clock = std::function<QTime()>;

    // How the report reaches the message detail window (which it does not own).
    // Unset hooks behave as a window that is never visible.
    struct DetailWindowHooks
    {
        std::function<bool()> isVisible;
        std::function<void()> close;
        // Shows the window modeless (owned by the main window) when it is not
        // visible, then shows the record in it.
        std::function<void(const SMSStructPtr &record)> showMessage;
    };

    // isUnattended tells whether the program runs unattended (a command-line
    // file was given); it is asked at every ShowMsgBox.
    ReportList(Log &log, Dialogs &dialogs, SMSCache &cache, std::function<bool()> isUnattended,
               QWidget *parent = nullptr);
    ~ReportList() override;

    void setDetailWindowHooks(DetailWindowHooks hooks);
    // Time stamps of ReportAppend (QTime::currentTime by default); for tests.
    void setClock(Clock clock);
    // How long new lines may wait for the window's next paint before the
    // view takes them anyway (50 ms by default; 0 restores it). A window whose
    // paints are paced sets its pace here, so the view does not scroll in
    // between paints that nobody sees.
    void setViewSyncLatest(int ms);

    // --- Shared output operations -------------------------------------------
    // Logs text (the log shows its control characters by name), then writes
    // "hh:mm:ss" + two blanks + text (every CR LF pair and every remaining LF
    // turned into one blank, every other control character shown by name, a
    // lone CR as "<CR>": a received text cannot start a line of its own) as a
    // new line, or over the last line when the previous call asked for it
    // (replaceNext: the line written now is provisional). Selects the line
    // written.
    void ReportAppend(const QString &text, qint16 reference = -1, bool replaceNext = false) override;
    template <typename T> void ReportAppend(const T &value, qint16 reference = -1, bool replaceNext = false)
    {
        ReportAppend(ValueToText(value), reference, replaceNext);
    }
    // context + ": ERROR=" + number + ": " + description as a report line;
    // unless quiet, a message box (48) with the description titled by context
    // when describe is set, otherwise with the context alone.
    void ReportError(const QString &context, const ErrorRecord &error, bool describe = false,
                     bool quiet = false) override;
    // Returns the answer code (Dialogs::Answer). Unattended: shows nothing,
    // reports ">>> " + prompt + " --> <answer>" and returns automaticAnswer
    // (by default the answer of the style's default button). Otherwise the
    // message box of the Dialogs, titled with the program name when title is
    // empty.
    int ShowMsgBox(const QString &prompt, int buttons, const QString &title,
                   std::optional<int> automaticAnswer);
    int ShowMsgBox(const QString &prompt, int buttons = 0, const QString &title = QString()) override
    {
        return ShowMsgBox(prompt, buttons, title, std::nullopt);
    }

    // A line as it stands, without time stamp and without logging, not
    // selected (the welcome text).
    void AddLine(const QString &text, qint32 reference = -1);

    // --- Lines and their messages -------------------------------------------
    int lineCount() const;
    QString lineText(int index) const;
    qint32 lineReference(int index) const;         // -1 outside the list
    int currentIndex() const { return m_current; } // -1 when no line is current
    void setCurrentIndex(int index);               // runs the click handling
    bool HasMessage(int index = -1) const;
    SMSStructPtr GetLineMessage(int index = -1) const; // null when none or no longer cached
    bool IsMessageKind(qint32 kind, int index = -1) const;
    void ShowMessageDetail(int index = -1);
    // The whole report, each line followed by CR LF, cut after the line that
    // brings it to 64000 characters or more and then ended by "[...]".
    QString ReportText();

    // --- Controls for the main window ---------------------------------------
    QMenu *reportMenu() const { return m_mnuReport; }
    QAction *viewMessageDetailAction() const { return m_mnuViewMessageDetail; }
    QAbstractItemView *listView() const;
    // Entries for the main window's ApplyResStrings table (base 1000): the
    // toolbar buttons, the report tab and the report menu items.
    ResStringTable resStringEntries() const;

public slots:
    // Also called by the detail window's toolbar.
    void lstReport_ShowNextMsg();
    void lstReport_ShowPrevMsg();
    void lstReport_ReplyMsg();
    void lstReport_ForwardMsg();

    void cmdMessageDetail_Click();
    void cmdReportCopy_Click();
    void cmdReportClear_Click();

signals:
    // Reply to / forward the record (the single-send page fills its fields
    // from it); the detail window was closed before.
    void replyRequested(const SMSStructPtr &record);
    void forwardRequested(const SMSStructPtr &record);
    void helpRequested();
    // After every click handling: whether the current line has a message.
    void currentLineChanged(int index, bool hasMessage);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void lstReport_Click();
    void syncView();
    void scheduleViewSync();
    void onViewCurrentChanged(const QModelIndex &current);
    void showContextMenu(const QPoint &pos);
    int resolveIndex(int index) const;
    QString timeStamp(); // "hh:mm:ss" and two blanks for the clock's time

    Log &m_log;
    Dialogs &m_dialogs;
    SMSCache &m_cache;
    std::function<bool()> m_isUnattended;
    DetailWindowHooks m_detail;
    Clock m_clock;

    ReportModel *m_model = nullptr;
    ReportView *m_lstReport = nullptr;
    QTabWidget *m_tabSheetReport = nullptr;
    QToolButton *m_cmdMessageDetail = nullptr;
    QToolButton *m_cmdHelp = nullptr;
    QToolButton *m_cmdReportCopy = nullptr;
    QToolButton *m_cmdReportClear = nullptr;
    QMenu *m_mnuReport = nullptr;
    QAction *m_mnuReportCopy = nullptr;
    QAction *m_mnuReportClear = nullptr;
    QAction *m_mnuReportMessageDetail = nullptr;
    QAction *m_mnuReportMessageReply = nullptr;
    QAction *m_mnuReportMessageForward = nullptr;
    QAction *m_mnuViewMessageDetail = nullptr;
    QTimer *m_viewSync = nullptr;
    QPointer<QWidget> m_syncWindow; // whose update requests sync the view

    bool m_replaceNext = false;
    int m_current = -1;
    bool m_syncingView = false;
    int m_enabledControls = -1; // what lstReport_Click last enabled, as bits
    int m_stampSecond = -1;
    QString m_stamp;
};
