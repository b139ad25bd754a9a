#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QWidget;
class QWindow;

// Paints a window at most once per interval while it runs, however often its
// contents change: a long batch changes the report and the status bar after
// every message, and painting each change costs more than the message. What
// the user does still shows at once: a key, a mouse button, a wheel turn, a
// resize or an exposure lets the next paint through. At stop() a held paint
// goes out at once, so the window ends up showing its last state.
//
// It works on the window's update requests, the one event in which Qt paints
// everything that changed since the last one: a request that comes too early
// is held back and sent again when the interval is up.
class PaintPacer : public QObject
{
    Q_OBJECT
public:
    explicit PaintPacer(QWidget *window, int intervalMs, QObject *parent = nullptr);
    ~PaintPacer() override;

    void start();
    void stop();
    bool isActive() const { return m_active; }
    int intervalMs() const { return m_interval; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void releaseHeld();

    QPointer<QWidget> m_window;
    QPointer<QWindow> m_handle; // where the window system's input arrives first
    int m_interval;
    QTimer m_due;
    QElapsedTimer m_sincePaint;
    bool m_active = false;
    bool m_held = false; // a request was held back and is still owed
    bool m_open = false; // the next request goes through, whenever it comes
};
