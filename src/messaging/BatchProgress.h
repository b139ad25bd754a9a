#pragma once

#include <QElapsedTimer>
#include <QLabel>

class ListSender;

// How far a list send has come, for the main window to place (in the status
// bar, for example): messages done of the pass's total, how many failed, and
// an estimate of the time left from the pace of the pass so far. Hidden while
// no batch runs.
class BatchProgress : public QLabel
{
    Q_OBJECT
public:
    explicit BatchProgress(QWidget *parent = nullptr);

    // Follows sender's passes and messages.
    void follow(ListSender &sender);

    void passStarted(int pass, int total);
    void messageDone(int ok, int failed, int total);
    void batchEnded();

    // Milliseconds left for total - done messages at the pace of done
    // messages in elapsedMs; -1 while nothing is done yet (no pace known).
    static qint64 EstimateRemainingMs(int done, int total, qint64 elapsedMs);
    // "3/10 done, 1 failed, about 0:42 left" in the installed table's
    // language; remainingMs < 0 leaves the estimate out.
    static QString ProgressText(int done, int failed, int total, qint64 remainingMs);

private:
    QElapsedTimer m_passTimer;
};
