/*
 * Shows one message record in a read-only window whose toolbar steps, replies and forwards.
 * attach() joins it to a ReportList: hooks let the report query, close and fill the window, and
 * signals carry the toolbar's requests back. A record comes in through showRecord(), and
 * ShowMessage() applies the table's captions before it sets those that depend on the kind of
 * message. Closing stores the window's placement, and the next show restores it.
 */
#include "frmDetail.h"

#include "KestalGUI.h"
#include "ReportList.h"

#include "foundation/CustomErr_static.h"
#include "foundation/KestalResource.h"
#include "records/StatusText.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr qint16 DefaultLeft = 2000; // twips
constexpr qint16 DefaultTop = 2000;

qint16 toTwips(int pixels, double dpi)
{
    // A twip is 1/1440 inch: 420 pixels at 96 dpi give 6300. A dpi of 0 or less counts as 96.
    const long twips = std::lround(pixels * 1440.0 / (dpi > 0 ? dpi : 96.0));
    // Clamped before the cast, so a large size cannot wrap to a negative value: 2185 pixels at 96
    // dpi would be 32775 and become 32767.
    return static_cast<qint16>(std::clamp<long>(twips, 0, 32767));
}

} // namespace

QString FormatDateTime(const QDateTime &value, const QLocale &locale)
{
    // Qt's long time format names the time zone; the window shows the
    // local time as the user reads it, without one.
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    // Takes out a run of "t" standing as its own word, with the spaces before it: "HH:mm:ss t"
    // becomes "HH:mm:ss". The trim below covers a zone that stood first.
    timeFormat.remove(QRegularExpression(QStringLiteral("\\s*\\bt+\\b")));
    return locale.toString(value.date(), QLocale::LongFormat) + QLatin1Char(' ') +
           locale.toString(value.time(), timeFormat.trimmed());
}

frmDetail::frmDetail(SettingsStore &store, QWidget *parent) : QWidget(parent, Qt::Window), m_store(store)
{
    setObjectName(QStringLiteral("frmDetail"));
    buildControls();
    // The window sees keys before its controls.
    installEventFilter(this);
    // Must follow buildControls(), since only children that exist by now are found. The search
    // goes down through all levels, so it also reaches the boxes inside the header and body, where
    // the keyboard focus usually is.
    for (QWidget *child : findChildren<QWidget *>())
        child->installEventFilter(this);
}

void frmDetail::buildControls()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Toolbar = new QToolBar(this);
    Toolbar->setObjectName(QStringLiteral("Toolbar"));
    Toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Each string becomes both the action's text and its object name. Toolbar_ButtonClick compares
    // the object name, so a key changed here must change there too.
    const std::pair<QAction **, std::pair<const char *, QStyle::StandardPixmap>> buttons[] = {
        // Up and down: the report is a vertical list.
        {&actPrev, {"Prev", QStyle::SP_ArrowUp}},
        {&actNext, {"Next", QStyle::SP_ArrowDown}},
        {&actReply, {"Reply", QStyle::SP_ArrowBack}},
        {&actForward, {"Forward", QStyle::SP_ArrowForward}},
    };
    for (const auto &[action, spec] : buttons) {
        *action = Toolbar->addAction(style()->standardIcon(spec.second), QString::fromLatin1(spec.first));
        (*action)->setObjectName(QString::fromLatin1(spec.first));
    }
    connect(Toolbar, &QToolBar::actionTriggered, this, &frmDetail::Toolbar_ButtonClick);
    layout->addWidget(Toolbar);

    picHeader = new QWidget(this);
    picHeader->setObjectName(QStringLiteral("picHeader"));
    auto *header = new QGridLayout(picHeader);
    // The boxes end 60 twips (4 pixels at 96 dpi) before the header's edge.
    header->setContentsMargins(6, 6, 4, 6);
    lblFromTo = new QLabel(picHeader);
    lblTimestamp = new QLabel(picHeader);
    lblStatus = new QLabel(picHeader);
    txtOrigDest = new QLineEdit(picHeader);
    txtTimestamp = new QLineEdit(picHeader);
    txtStatus = new QLineEdit(picHeader);
    // The three arrays run in parallel: one index gives the label, box and name of one grid row.
    QLabel *labels[] = {lblFromTo, lblTimestamp, lblStatus};
    QLineEdit *boxes[] = {txtOrigDest, txtTimestamp, txtStatus};
    const char *boxNames[] = {"txtOrigDest", "txtTimestamp", "txtStatus"};
    for (int row = 0; row < 3; ++row) {
        boxes[row]->setObjectName(QString::fromLatin1(boxNames[row]));
        // A message shown is not edited here.
        boxes[row]->setReadOnly(true);
        labels[row]->setBuddy(boxes[row]);
        header->addWidget(labels[row], row, 0);
        header->addWidget(boxes[row], row, 1);
    }
    header->setColumnStretch(1, 1);
    layout->addWidget(picHeader);

    picBody = new QWidget(this);
    picBody->setObjectName(QStringLiteral("picBody"));
    auto *body = new QVBoxLayout(picBody);
    body->setContentsMargins(0, 0, 0, 0);
    txtBody = new QPlainTextEdit(picBody);
    txtBody->setObjectName(QStringLiteral("txtBody"));
    txtBody->setReadOnly(true);
    body->addWidget(txtBody);
    // The stretch of 1 gives the body the height left over when the window grows.
    layout->addWidget(picBody, 1);

    resize(420, 300);

    // Offsets from base 2000: the tab indexes of the window's controls.
    m_resStrings = {
        {Toolbar, 2},      {lblFromTo, 3}, {txtOrigDest, 4}, {lblTimestamp, 6},
        {txtTimestamp, 7}, {lblStatus, 8}, {txtStatus, 9},   {txtBody, 10},
    };
}

// The connections end by themselves when either object is destroyed, but the hooks hold a plain
// this, so they must not be called once the window is gone.
void frmDetail::attach(ReportList &report)
{
    ReportList::DetailWindowHooks hooks;
    hooks.isVisible = [this] { return isVisible(); };
    hooks.close = [this] { close(); };
    hooks.showMessage = [this](const SMSStructPtr &record) { showRecord(record); };
    report.setDetailWindowHooks(hooks);
    connect(this, &frmDetail::prevRequested, &report, &ReportList::lstReport_ShowPrevMsg);
    connect(this, &frmDetail::nextRequested, &report, &ReportList::lstReport_ShowNextMsg);
    connect(this, &frmDetail::replyRequested, &report, &ReportList::lstReport_ReplyMsg);
    connect(this, &frmDetail::forwardRequested, &report, &ReportList::lstReport_ForwardMsg);
}

void frmDetail::showRecord(const SMSStructPtr &record)
{
    // Showing comes first, so a stored placement is restored before the record is filled in. A
    // window already open keeps its place.
    if (!isVisible())
        show();
    ShowMessage(record);
}

void frmDetail::ShowMessage(const SMSStructPtr &record)
{
    if (!record)
        return;
    m_record = record;
    // Must come before the fields are filled: the table also covers the text boxes, and an entry
    // found for one would overwrite the record's text.
    ApplyResStrings(this, 2000, m_resStrings);

    // Anything not received takes the sent layout below, status reports included. Only a received
    // message can be answered, and only a status report cannot be forwarded.
    const bool received = record->MsgType() == SMSStruct::ReceivedMessage;
    actReply->setEnabled(received);
    actForward->setEnabled(record->MsgType() != SMSStruct::StatusReport);
    lblStatus->setVisible(!received);
    txtStatus->setVisible(!received);

    txtTimestamp->setText(FormatDateTime(record->Timestamp()));
    txtBody->setPlainText(record->UserDataString(QStringLiteral("\r\n")));

    QString who = record->Name().isEmpty() ? QString() : record->Name() + QStringLiteral(", ");
    who += received ? record->Originator() : record->Destination();
    txtOrigDest->setText(who);
    // setText leaves the cursor at the end, which would scroll a long name and number out of sight
    // at the start.
    txtOrigDest->setCursorPosition(0);

    if (received) {
        setWindowTitle(GetResString(2000, who));
        lblFromTo->setText(GetResString(2003));
        lblTimestamp->setText(GetResString(2006));
        return;
    }
    setWindowTitle(GetResString(2100, who));
    lblFromTo->setText(GetResString(2103));
    lblTimestamp->setText(GetResString(2106));
    // The order of the tests matters: a modem error is shown even if a status report was
    // requested, and "OK" needs both a result of 0 and no such request.
    if (record->ModemResult() != 0) {
        const qint32 result = record->ModemResult();
        // Custom errors are numbered from CustomErrorFirst, so CustomErrorFirst + 5 shows as
        // "Error #5". The 64-bit type keeps the subtraction from overflowing.
        const qint64 code = IsCustomError(result) ? qint64(result) - CustomErrorFirst : qint64(result);
        lblStatus->setText(GetResString(2108));
        txtStatus->setText(QStringLiteral("Error #") + QString::number(code));
    } else if (!record->StatusReportRequest()) {
        lblStatus->setText(GetResString(2108));
        txtStatus->setText(QStringLiteral("OK"));
    } else {
        // A report was requested: the box stays empty while the status is Unknown, then shows the
        // time of the last update with the status in brackets.
        lblStatus->setText(GetResString(2008));
        txtStatus->setText(record->Status() == SMSStruct::Unknown
                               ? QString()
                               : FormatDateTime(record->LastUpdate()) + QStringLiteral("  (") +
                                     StatusText(record->Status()) + QLatin1Char(')'));
    }
}

void frmDetail::Unload()
{
    // Qt sends a close event even to a hidden window, and closeEvent would then store the
    // placement again.
    if (isVisible())
        close();
}

void frmDetail::Toolbar_ButtonClick(QAction *button)
{
    // Next and Prev leave the window open for the following record, while Reply and Forward close
    // it.
    const QString key = button->objectName();
    if (key == QLatin1String("Next")) {
        emit nextRequested();
    } else if (key == QLatin1String("Prev")) {
        emit prevRequested();
    } else if (key == QLatin1String("Reply")) {
        // The slot connected in attach() runs before emit returns when both objects share a
        // thread, so the test below sees whether the report has already closed the window.
        emit replyRequested();
        // The report closes the window first; a second close would store the placement twice.
        if (isVisible())
            close();
    } else if (key == QLatin1String("Forward")) {
        emit forwardRequested();
        if (isVisible())
            close();
    }
}

void frmDetail::showEvent(QShowEvent *event)
{
    // Show events also come when a minimised window is brought back; the flag keeps those from
    // moving it to the stored place.
    if (m_firstActivation) {
        // Before the window is mapped, so it appears where it was left.
        RestoreWindowPlacement(m_store, this, toTwips(width(), logicalDpiX()),
                               toTwips(height(), logicalDpiY()), DefaultLeft, DefaultTop);
        m_firstActivation = false;
    }
    QWidget::showEvent(event);
}

void frmDetail::closeEvent(QCloseEvent *event)
{
    try {
        SaveWindowPlacement(m_store, this);
    } catch (const std::exception &) {
        // A placement that cannot be stored must not keep the window open.
    }
    // The next opening is a new load: the placement is restored again.
    m_firstActivation = true;
    QWidget::closeEvent(event);
}

bool frmDetail::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Ctrl+Escape passes through, but Escape with Shift or Alt still closes the window.
        if (key->key() == Qt::Key_Escape && !(key->modifiers() & Qt::ControlModifier)) {
            if (event->type() == QEvent::ShortcutOverride) {
                // Claim the key so no shortcut takes it; it arrives as a key press.
                event->accept();
                return true;
            }
            close();
            // Consumes the key. Left unhandled, it would pass to the parent widgets, whose filter
            // would call close() again.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
