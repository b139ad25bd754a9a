#pragma once

#include "windows/ResStrings.h"

#include "records/SMSStruct.h"

#include <QDateTime>
#include <QWidget>

class QAction;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolBar;
class ReportList;
class SettingsStore;

// Text of a date-time as the detail window shows it: the locale's long date,
// a blank, then its long time (without a time-zone name).
QString FormatDateTime(const QDateTime &value, const QLocale &locale = QLocale());

// One message record in full: the other party, the time, the send result or
// delivery status and the whole text. Modeless beside the main window (its
// parent), it follows the report's selection while visible (attach), steps to
// the previous or next message of the report, and hands reply and forward
// back to the report. Escape closes it; its placement is kept between runs
// (keys "Detail.Left" ... in the settings store).
class frmDetail : public QWidget
{
    Q_OBJECT
public:
    explicit frmDetail(SettingsStore &store, QWidget *parent = nullptr);

    // Makes the report show its line details here and the toolbar drive the
    // report: Prev/Next step through its message lines, Reply/Forward run
    // its reply and forward (which close this window).
    void attach(ReportList &report);

    // What the report asks of the window: shown modeless when hidden, then
    // filled from record.
    void showRecord(const SMSStructPtr &record);
    // Fills the window from record (nothing for a null one).
    void ShowMessage(const SMSStructPtr &record);
    SMSStructPtr message() const { return m_record; }

    // The unload of the main window's shutdown: closes the window when it is
    // open, so its placement is stored.
    void Unload();

    QToolBar *Toolbar;
    QAction *actPrev, *actNext, *actReply, *actForward;
    QWidget *picHeader;
    QLabel *lblFromTo, *lblTimestamp, *lblStatus;
    QLineEdit *txtOrigDest, *txtTimestamp, *txtStatus;
    QWidget *picBody;
    QPlainTextEdit *txtBody;

signals:
    // The toolbar's buttons, by key.
    void prevRequested();
    void nextRequested();
    void replyRequested();
    void forwardRequested();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void Toolbar_ButtonClick(QAction *button);

    SettingsStore &m_store;
    ResStringTable m_resStrings;
    SMSStructPtr m_record;
    bool m_firstActivation = true;
};
