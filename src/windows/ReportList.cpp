/*
 * Runs the on-screen report: workflows add time-stamped lines that are also logged, and the user
 * browses, copies or clears them and opens, answers or forwards the message behind a line. Lines
 * go into the model at once, while the view is brought up to date later by syncView(), from the
 * window's next update request or a timer, whichever comes first. m_current, not the view's
 * selection, is the authority on the current line; both setCurrentIndex() and a user selection
 * lead to lstReport_Click(), which sets the controls and tells listeners. In unattended runs
 * ShowMsgBox() reports a line instead of asking.
 */
#include "ReportList.h"

#include "ReportModel.h"
#include "ReportView.h"

#include "foundation/Dialogs.h"
#include "foundation/KestalError.h"
#include "foundation/KestalResource.h"
#include "foundation/KestalUtil.h"
#include "foundation/LocalClock.h"
#include "foundation/Log.h"
#include "foundation/MPointer.h"
#include "records/SMSCache.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>
#include <limits>

namespace {

// Counted in QString units, the CR LF after each line included.
constexpr int CopyLimit = 64000;
// New lines reach the view when the window paints next, or after this at the
// latest: a burst of appends costs one view update and no paint of its own.
constexpr int ViewSyncLatestMs = 50;

QString flattenLineBreaks(QString text)
{
    // The pairs must go first: replacing LF alone would split a pair and leave its CR behind.
    // "a\r\nb\nc" becomes "a b c"; a lone CR is left for EscapeControlChars.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

QString answerSuffix(int answer)
{
    switch (answer) {
    case Dialogs::Cancel:
        return QStringLiteral(" --> Cancel");
    case Dialogs::Abort:
        return QStringLiteral(" --> Abort");
    case Dialogs::Retry:
        return QStringLiteral(" --> Retry");
    case Dialogs::Ignore:
        return QStringLiteral(" --> Ignore");
    case Dialogs::Yes:
        return QStringLiteral(" --> Yes");
    case Dialogs::No:
        return QStringLiteral(" --> No");
    // An answer without a case of its own adds nothing, so the reported line ends with the prompt.
    default:
        return QString();
    }
}

// The local time as the log reads it: QTime::currentTime() checks the
// time-zone file at every call, twice for every message of a batch.
ReportList::Clock defaultClock()
{
    // The closure keeps one LocalClock and asks it for each stamp.
    return [clock = LocalClock()] { return clock().time(); };
}

QIcon themeIcon(const QWidget *widget, const char *name, QStyle::StandardPixmap fallback)
{
    return QIcon::fromTheme(QLatin1String(name), widget->style()->standardIcon(fallback));
}

} // namespace

ReportList::ReportList(Log &log, Dialogs &dialogs, SMSCache &cache, std::function<bool()> isUnattended,
                       QWidget *parent)
    : QWidget(parent), m_log(log), m_dialogs(dialogs), m_cache(cache),
      m_isUnattended(std::move(isUnattended)), m_clock(defaultClock())
{
    // The controls must exist before the first click handling, which dereferences them. As
    // m_enabledControls starts at -1, that first call cannot match and really disables the message
    // controls of the empty report.
    buildControls();
    lstReport_Click();
}

ReportList::~ReportList() = default;

void ReportList::buildControls()
{
    m_model = new ReportModel(this);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    // frameToolbar / frameReportToolbar: a narrow column of icon buttons.
    auto *frameToolbar = new QFrame(this);
    frameToolbar->setObjectName(QStringLiteral("frameReportToolbar"));
    auto *toolbarLayout = new QVBoxLayout(frameToolbar);
    toolbarLayout->setContentsMargins(0, 0, 0, 0);
    auto makeButton = [&](const char *name, const QIcon &icon) {
        auto *button = new QToolButton(frameToolbar);
        button->setObjectName(QLatin1String(name));
        button->setIcon(icon);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setAutoRaise(true);
        toolbarLayout->addWidget(button);
        return button;
    };
    m_cmdMessageDetail = makeButton("cmdMessageDetail",
                                    themeIcon(this, "document-preview", QStyle::SP_FileDialogContentsView));
    m_cmdReportCopy = makeButton("cmdReportCopy", themeIcon(this, "edit-copy", QStyle::SP_FileIcon));
    m_cmdReportClear =
        makeButton("cmdReportClear", themeIcon(this, "edit-clear", QStyle::SP_DialogResetButton));
    toolbarLayout->addSpacing(12);
    m_cmdHelp = makeButton("cmdHelp", themeIcon(this, "help-contents", QStyle::SP_DialogHelpButton));
    toolbarLayout->addStretch();
    layout->addWidget(frameToolbar);

    m_tabSheetReport = new QTabWidget(this);
    m_tabSheetReport->setObjectName(QStringLiteral("tabSheetReport"));
    auto *page = new QWidget(m_tabSheetReport);
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(2, 2, 2, 2);
    m_lstReport = new ReportView(page);
    m_lstReport->setObjectName(QStringLiteral("lstReport"));
    // Setting a model gives the view a new selection model, so this has to come before the
    // currentChanged connection below; a later setModel() would lose that connection.
    m_lstReport->setModel(m_model);
    m_lstReport->setSelectionMode(QAbstractItemView::SingleSelection);
    m_lstReport->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_lstReport->setContextMenuPolicy(Qt::CustomContextMenu);
    // Lets eventFilter() see the list's resizes and its Return and Enter keys.
    m_lstReport->installEventFilter(this);
    pageLayout->addWidget(m_lstReport);
    m_tabSheetReport->addTab(page, QStringLiteral("Report"));
    layout->addWidget(m_tabSheetReport, 1);

    m_mnuReport = new QMenu(QStringLiteral("Report"), this);
    m_mnuReport->setObjectName(QStringLiteral("mnuReport"));
    // The menu actions start without text; their captions come through the table of
    // resStringEntries().
    m_mnuReportCopy = m_mnuReport->addAction(m_cmdReportCopy->icon(), QString());
    m_mnuReportCopy->setObjectName(QStringLiteral("mnuReportCopy"));
    m_mnuReportClear = m_mnuReport->addAction(m_cmdReportClear->icon(), QString());
    m_mnuReportClear->setObjectName(QStringLiteral("mnuReportClear"));
    m_mnuReport->addSeparator()->setObjectName(QStringLiteral("mnuReportSep"));
    m_mnuReportMessageDetail = m_mnuReport->addAction(m_cmdMessageDetail->icon(), QString());
    m_mnuReportMessageDetail->setObjectName(QStringLiteral("mnuReportMessageDetail"));
    m_mnuReportMessageReply = m_mnuReport->addAction(QString());
    m_mnuReportMessageReply->setObjectName(QStringLiteral("mnuReportMessageReply"));
    m_mnuReportMessageForward = m_mnuReport->addAction(QString());
    m_mnuReportMessageForward->setObjectName(QStringLiteral("mnuReportMessageForward"));
    m_mnuViewMessageDetail = new QAction(m_cmdMessageDetail->icon(), QString(), this);
    m_mnuViewMessageDetail->setObjectName(QStringLiteral("mnuViewMessageDetail"));

    m_viewSync = new QTimer(this);
    m_viewSync->setSingleShot(true);
    m_viewSync->setInterval(ViewSyncLatestMs);
    connect(m_viewSync, &QTimer::timeout, this, &ReportList::syncView);

    connect(m_cmdMessageDetail, &QToolButton::clicked, this, &ReportList::cmdMessageDetail_Click);
    connect(m_cmdReportCopy, &QToolButton::clicked, this, &ReportList::cmdReportCopy_Click);
    connect(m_cmdReportClear, &QToolButton::clicked, this, &ReportList::cmdReportClear_Click);
    connect(m_cmdHelp, &QToolButton::clicked, this, &ReportList::helpRequested);
    connect(m_mnuReportCopy, &QAction::triggered, this, &ReportList::cmdReportCopy_Click);
    connect(m_mnuReportClear, &QAction::triggered, this, &ReportList::cmdReportClear_Click);
    connect(m_mnuReportMessageDetail, &QAction::triggered, this, &ReportList::cmdMessageDetail_Click);
    connect(m_mnuViewMessageDetail, &QAction::triggered, this, &ReportList::cmdMessageDetail_Click);
    connect(m_mnuReportMessageReply, &QAction::triggered, this, &ReportList::lstReport_ReplyMsg);
    connect(m_mnuReportMessageForward, &QAction::triggered, this, &ReportList::lstReport_ForwardMsg);

    connect(m_lstReport->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) { onViewCurrentChanged(current); });
    // The clicked index is not passed on: the press has already made its row current through
    // onViewCurrentChanged(), so -1 finds it.
    connect(m_lstReport, &QAbstractItemView::doubleClicked, this, [this] { ShowMessageDetail(-1); });
    connect(m_lstReport, &QAbstractItemView::customContextMenuRequested, this, &ReportList::showContextMenu);
}

void ReportList::setDetailWindowHooks(DetailWindowHooks hooks)
{
    m_detail = std::move(hooks);
}

void ReportList::setClock(Clock clock)
{
    // An empty function brings back the default clock. The cached stamp is dropped as well, or a
    // new clock that reads the same second would not be asked for its text.
    m_clock = clock ? std::move(clock) : defaultClock();
    m_stampSecond = -1;
    m_stamp.clear();
}

QAbstractItemView *ReportList::listView() const
{
    return m_lstReport;
}

ResStringTable ReportList::resStringEntries() const
{
    return {
        {m_cmdHelp, 70},
        {m_cmdReportCopy, 71},
        {m_cmdReportClear, 72},
        {m_cmdMessageDetail, 73},
        {m_tabSheetReport, 75},
        {m_mnuViewMessageDetail, 924},
        {m_mnuReport, 930},
        {m_mnuReportCopy, 931},
        {m_mnuReportClear, 932},
        {m_mnuReportMessageDetail, 933},
        {m_mnuReportMessageReply, 934},
        {m_mnuReportMessageForward, 935},
    };
}

// --- Shared output operations -------------------------------------------------

void ReportList::ReportAppend(const QString &text, qint16 reference, bool replaceNext)
{
    try {
        m_log.PrintLog(text);
    } catch (const KestalError &) {
        // A log that cannot be written must not stop the workflow reporting
        // (this is often its error path): the line still reaches the screen.
    }
    // Line breaks are flattened before the escaping, which would otherwise show them by name
    // instead of as blanks.
    const QString line = timeStamp() + EscapeControlChars(flattenLineBreaks(text));
    int index;
    // Only a provisional last line is overwritten: after a call with replaceNext set, the next
    // call takes its place. The count matters after cmdReportClear_Click(), which leaves the flag
    // as it is; the line is then appended.
    if (m_replaceNext && m_model->lineCount() > 0) {
        index = m_model->lineCount() - 1;
        m_model->setLastText(line);
    } else {
        m_model->append(line, -1);
        index = m_model->lineCount() - 1;
    }
    // Set for both branches, so a replaced line also loses the reference of its predecessor.
    m_model->setReference(index, reference);
    setCurrentIndex(index);
    m_replaceNext = replaceNext;
}

QString ReportList::timeStamp()
{
    // Lines come in bursts within the same second: its text is made once.
    const QTime now = m_clock();
    // 10:15:30.250 gives 36930, and so does 10:15:30.900, which therefore reuses the text. An
    // invalid time counts as -1, equal to the initial m_stampSecond; the test for an empty stamp
    // makes the text in that case too.
    const int second = now.isValid() ? now.msecsSinceStartOfDay() / 1000 : -1;
    if (second != m_stampSecond || m_stamp.isEmpty()) {
        m_stampSecond = second;
        m_stamp = now.toString(QStringLiteral("hh:mm:ss")) + QStringLiteral("  ");
    }
    return m_stamp;
}

void ReportList::ReportError(const QString &context, const ErrorRecord &error, bool describe, bool quiet)
{
    // The line is written before any box opens, so it stands in the report and log while the user
    // is still being asked. Context "Send" with number 5 and description "busy" reads "Send:
    // ERROR=5: busy".
    ReportAppend(context + QStringLiteral(": ERROR=") + QString::number(error.number) + QStringLiteral(": ") +
                     error.description,
                 -1, false);
    if (quiet)
        return;
    if (describe)
        ShowMsgBox(error.description, Dialogs::Exclamation, context);
    else
        ShowMsgBox(context, Dialogs::Exclamation);
}

int ReportList::ShowMsgBox(const QString &prompt, int buttons, const QString &title,
                           std::optional<int> automaticAnswer)
{
    // An unset function counts as attended. ReportError() also passes here, so an unattended error
    // that is not quiet leaves two lines: the error itself and the ">>>" line.
    if (m_isUnattended && m_isUnattended()) {
        const int answer = automaticAnswer.value_or(DefaultButtonResult(buttons));
        ReportAppend(QStringLiteral(">>> ") + prompt + answerSuffix(answer), -1, false);
        return answer;
    }
    return m_dialogs.messageBox(prompt, buttons, title.isEmpty() ? ProgramName() : title);
}

// m_current stays as it is, so the next syncView() scrolls to the line that was current, not to
// this one.
void ReportList::AddLine(const QString &text, qint32 reference)
{
    m_model->append(text, reference);
    scheduleViewSync();
}

// --- Lines and their messages -------------------------------------------------

int ReportList::lineCount() const
{
    return m_model->lineCount();
}

QString ReportList::lineText(int index) const
{
    // The model does not check its rows, so the range is tested here. Unlike in HasMessage() or
    // GetLineMessage(), -1 does not mean the current line and yields an empty text.
    return index >= 0 && index < lineCount() ? m_model->text(index) : QString();
}

qint32 ReportList::lineReference(int index) const
{
    return index >= 0 && index < lineCount() ? m_model->reference(index) : -1;
}

void ReportList::setCurrentIndex(int index)
{
    // The click handling also runs when the index stays the same. ReportAppend() depends on this
    // when it replaces a line, because the text and reference under that index have changed.
    m_current = index >= 0 && index < lineCount() ? index : -1;
    scheduleViewSync();
    lstReport_Click();
}

int ReportList::resolveIndex(int index) const
{
    if (index == -1)
        index = m_current;
    return index >= 0 && index < lineCount() ? index : -1;
}

bool ReportList::HasMessage(int index) const
{
    const int row = resolveIndex(index);
    // Looks at the reference alone, not at the cache: a line can have a message here while
    // GetLineMessage() returns null because the record is gone.
    return row >= 0 && m_model->reference(row) != -1;
}

SMSStructPtr ReportList::GetLineMessage(int index) const
{
    const int row = resolveIndex(index);
    if (row < 0)
        return {};
    const qint32 reference = m_model->reference(row);
    // The cache is keyed by 16 bits but lines hold 32. Without the range test the cast would wrap,
    // and a reference of 65541 would fetch the record of message 5.
    if (reference == -1 || reference < std::numeric_limits<qint16>::min() ||
        reference > std::numeric_limits<qint16>::max())
        return {};
    return m_cache.Item(static_cast<qint16>(reference), QString());
}

bool ReportList::IsMessageKind(qint32 kind, int index) const
{
    const SMSStructPtr record = GetLineMessage(index);
    return record && record->MsgType() == kind;
}

void ReportList::ShowMessageDetail(int index)
{
    // On an empty report an open detail window is closed. If there are lines but the chosen one
    // has no record, the window is left as it is. Each hook is tested before use since it may be
    // unset.
    if (lineCount() == 0) {
        if (m_detail.isVisible && m_detail.isVisible() && m_detail.close)
            m_detail.close();
        return;
    }
    const SMSStructPtr record = GetLineMessage(index);
    if (!record)
        return;
    if (m_detail.showMessage)
        m_detail.showMessage(record);
}

QString ReportList::ReportText()
{
    MPointer busy;
    QString text;
    try {
        // Reads the model directly, so lines the view has not yet taken are included.
        for (int row = 0; row < m_model->lineCount(); ++row) {
            text += m_model->text(row);
            text += QStringLiteral("\r\n");
            // The limit is tested after a whole line is added, so no line is cut in the middle. At
            // 63990 characters, a line of 20 plus CR LF makes 64012 and ends the copy.
            if (text.size() >= CopyLimit) {
                text += QStringLiteral("[...]");
                break;
            }
        }
    } catch (const std::exception &e) {
        ErrorRecord error;
        error.number = 7; // out of memory is the only failure joining texts can have
        error.source = QStringLiteral("ReportText");
        error.description = QString::fromLocal8Bit(e.what());
        // ReportError() appends to the model, which is harmless here as the loop over the rows has
        // ended. The text gathered so far is still returned.
        m_log.PrintErr(error);
        ReportError(GetResString(7230), error, true, false);
    }
    return text;
}

// --- User actions ---------------------------------------------------------------

void ReportList::lstReport_Click()
{
    const bool hasMessage = HasMessage(-1);
    // One look into the cache for both kinds (none for a line about no message).
    const SMSStructPtr record = hasMessage ? GetLineMessage(-1) : SMSStructPtr();
    const bool received = record && record->MsgType() == SMSStruct::ReceivedMessage;
    const bool sent = record && record->MsgType() == SMSStruct::SentMessage;
    // A received message gives 1 + 2 + 4 = 7, a sent one 1 + 4 = 5, a line whose record has left
    // the cache 1, and a line without message 0.
    const int enabled = (hasMessage ? 1 : 0) | (received ? 2 : 0) | (sent || received ? 4 : 0);
    // This runs for each appended line, so the controls are touched only when the combination
    // differs from the last one. Code that enables them elsewhere would put them out of step with
    // m_enabledControls.
    if (enabled != m_enabledControls) {
        m_enabledControls = enabled;
        m_cmdMessageDetail->setEnabled(hasMessage);
        m_mnuViewMessageDetail->setEnabled(hasMessage);
        m_mnuReportMessageDetail->setEnabled(hasMessage);
        m_mnuReportMessageReply->setEnabled(received);
        m_mnuReportMessageForward->setEnabled(sent || received);
    }
    // An open detail window follows the selection.
    if (hasMessage && m_detail.isVisible && m_detail.isVisible())
        ShowMessageDetail(-1);
    // Emitted at every call, even if neither value changed.
    emit currentLineChanged(m_current, hasMessage);
}

void ReportList::lstReport_ShowNextMsg()
{
    // With no current line the search starts at row 0. It stops at the end without wrapping round,
    // and when nothing is found the current line stays.
    for (int row = m_current + 1; row < lineCount(); ++row) {
        if (HasMessage(row)) {
            setCurrentIndex(row);
            // setCurrentIndex() updates only a detail window that is already visible; this call
            // also opens one.
            ShowMessageDetail(-1);
            return;
        }
    }
}

void ReportList::lstReport_ShowPrevMsg()
{
    for (int row = (m_current < 0 ? lineCount() : m_current) - 1; row >= 0; --row) {
        if (HasMessage(row)) {
            setCurrentIndex(row);
            ShowMessageDetail(-1);
            return;
        }
    }
}

void ReportList::lstReport_ReplyMsg()
{
    const SMSStructPtr record = GetLineMessage(-1);
    if (!record)
        return;
    // Closed before the signal, so receivers find the detail window gone. The kind of message is
    // not tested here; only the menu item's enabled state limits replies to received ones.
    if (m_detail.isVisible && m_detail.isVisible() && m_detail.close)
        m_detail.close();
    emit replyRequested(record);
}

void ReportList::lstReport_ForwardMsg()
{
    const SMSStructPtr record = GetLineMessage(-1);
    if (!record)
        return;
    // Same order as in lstReport_ReplyMsg(): the window goes first, then the signal carries the
    // record.
    if (m_detail.isVisible && m_detail.isVisible() && m_detail.close)
        m_detail.close();
    emit forwardRequested(record);
}

void ReportList::cmdMessageDetail_Click()
{
    ShowMessageDetail(-1);
}

void ReportList::cmdReportCopy_Click()
{
    MPointer busy;
    QClipboard *clipboard = QGuiApplication::clipboard();
    // Emptied before the text is built, so the old content is already gone if ReportText() has to
    // report a failure.
    clipboard->clear();
    clipboard->setText(ReportText());
}

void ReportList::cmdReportClear_Click()
{
    m_cache.RemoveFinalStatusMsg();
    // The reset of the model informs the view by itself, so a waiting sync has nothing left to do.
    m_viewSync->stop();
    m_model->clear();
    // Has to precede the click handling, which then disables the message controls. A stale index
    // would later point at an unrelated new line.
    m_current = -1;
    lstReport_Click();
}

// --- View ---------------------------------------------------------------------------

void ReportList::setViewSyncLatest(int ms)
{
    // Negative values restore the default too.
    m_viewSync->setInterval(ms > 0 ? ms : ViewSyncLatestMs);
}

void ReportList::scheduleViewSync()
{
    // The window paints what changed in one pass (its update request): the
    // view catches up just before, so its rows are painted in the same pass.
    QWidget *top = window();
    // The window can change when this widget gets another parent, so the filter moves along.
    // m_syncWindow is a QPointer and turns null if the old window is destroyed.
    if (top != m_syncWindow) {
        if (m_syncWindow)
            m_syncWindow->removeEventFilter(this);
        m_syncWindow = top;
        top->installEventFilter(this);
    }
    // A running timer is not restarted, or steady appends could put off the sync for ever. Appends
    // at 0, 10 and 40 ms are shown at about 50 ms at the latest.
    if (!m_viewSync->isActive())
        m_viewSync->start();
}

void ReportList::syncView()
{
    // The active timer doubles as the mark that a sync is due; eventFilter() and
    // scheduleViewSync() both test it.
    m_viewSync->stop();
    // Must come before the index is made: until then the model does not count the new rows, and
    // the index of a fresh line would be invalid.
    m_model->publish();
    // Marks the selection changes below as the class's own, so onViewCurrentChanged() does not
    // take them for clicks.
    m_syncingView = true;
    QItemSelectionModel *selection = m_lstReport->selectionModel();
    if (m_current >= 0) {
        const QModelIndex index = m_model->index(m_current);
        selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        m_lstReport->scrollTo(index);
    } else {
        selection->clear();
    }
    m_syncingView = false;
}

void ReportList::onViewCurrentChanged(const QModelIndex &current)
{
    // An invalid index arrives when the selection is cleared and must not reset m_current.
    if (m_syncingView || !current.isValid() || current.row() == m_current)
        return;
    // A selection by the user (mouse or keys) is a click on the list.
    m_current = current.row();
    // setCurrentIndex() is avoided, as the view already shows this selection and needs no sync.
    lstReport_Click();
}

void ReportList::showContextMenu(const QPoint &pos)
{
    // Done first because a sync may scroll: the row under the pointer is looked up in the final
    // position, and no pending sync moves it once the menu is open.
    syncView();
    const QModelIndex index = m_lstReport->indexAt(pos);
    // A click below the last line leaves the current line unchanged, and the menu then acts on
    // that one.
    if (index.isValid())
        setCurrentIndex(index.row());
    m_mnuReport->setDefaultAction(m_mnuReportMessageDetail);
    m_mnuReport->popup(m_lstReport->viewport()->mapToGlobal(pos));
}

bool ReportList::eventFilter(QObject *watched, QEvent *event)
{
    // The event is not consumed: the window goes on to paint, now with the rows just published.
    if (watched == m_syncWindow && event->type() == QEvent::UpdateRequest && m_viewSync->isActive())
        syncView();
    if (watched == m_lstReport && event->type() == QEvent::Resize) {
        // A list that showed its last line keeps showing it once the new
        // size is laid out (a smaller window would hide it below).
        const QScrollBar *bar = m_lstReport->verticalScrollBar();
        // Tested before the view handles the resize, while the bar still has its old range. The
        // zero timer scrolls afterwards, and is dropped if the view is destroyed first.
        if (bar->value() == bar->maximum())
            QTimer::singleShot(0, m_lstReport, [view = m_lstReport] { view->scrollToBottom(); });
    }
    if (watched == m_lstReport && event->type() == QEvent::KeyPress) {
        const auto key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            ShowMessageDetail(-1);
            return true; // consumed
        }
    }
    return QWidget::eventFilter(watched, event);
}
