#include "BatchProgress.h"

#include "ListSender.h"

#include "foundation/KestalResource.h"
#include <QFontMetrics>

namespace {
// The longest estimate given its room: 999:59:59 left.
constexpr qint64 WidestRemainingMs = (999LL * 3600 + 59 * 60 + 59) * 1000;
} // namespace

BatchProgress::BatchProgress(QWidget *parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("lblBatchProgress"));
    hide();
}

void BatchProgress::follow(ListSender &sender)
{
    connect(&sender, &ListSender::passStarted, this, &BatchProgress::passStarted);
    connect(&sender, &ListSender::messageDone, this, &BatchProgress::messageDone);
    connect(&sender, &ListSender::batchEnded, this, &BatchProgress::batchEnded);
}

void BatchProgress::passStarted(int, int total)
{
    m_passTimer.start();
    // As wide as the pass's widest text from the start: a label of a fixed
    // size changes its text without laying the status bar out again, once
    // for every message.
    const QString widest = ProgressText(total, total, total, WidestRemainingMs);
    setText(widest);
    const QSize room = sizeHint();
    setFixedSize(room.width() + fontMetrics().horizontalAdvance(QLatin1Char('0')), room.height());
    setText(ProgressText(0, 0, total, -1));
    show();
}

void BatchProgress::messageDone(int ok, int failed, int total)
{
    const int done = ok + failed;
    const qint64 elapsed = m_passTimer.isValid() ? m_passTimer.elapsed() : 0;
    // setText schedules the label's paint: the batch lets events run after
    // every message, which paints it then, with the rest of the window.
    setText(ProgressText(done, failed, total, EstimateRemainingMs(done, total, elapsed)));
}

void BatchProgress::batchEnded()
{
    m_passTimer.invalidate();
    hide();
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

qint64 BatchProgress::EstimateRemainingMs(int done, int total, qint64 elapsedMs)
{
    if (done <= 0)
        return -1;
    const qint64 left = qMax(0, total - done);
    // Rounded to the nearest millisecond, without overflowing for long runs.
    return (elapsedMs * left + done / 2) / done;
}

QString BatchProgress::ProgressText(int done, int failed, int total, qint64 remainingMs)
{
    QString text = GetResString(7840, done, total, failed);
    if (remainingMs >= 0) {
        // Whole seconds, rounded up: "0:00 left" only when nothing is left.
        const qint64 seconds = (remainingMs + 999) / 1000;
        const QString clock =
            seconds >= 3600
                ? QStringLiteral("%1:%2:%3")
                      .arg(seconds / 3600)
                      .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                      .arg(seconds % 60, 2, 10, QLatin1Char('0'))
                : QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
        text += GetResString(7841, clock);
    }
    return text;
}
