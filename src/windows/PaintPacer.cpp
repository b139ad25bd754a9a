/*
 * Spaces out a window's paints by filtering its update requests. An early request is swallowed and
 * a single-shot timer started; when that fires, a new request is posted and let through. Input and
 * window changes let the next request through at once. start() installs the filter, and stop()
 * removes it before posting any request still owed, so that one is no longer filtered.
 */
#include "PaintPacer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>

PaintPacer::PaintPacer(QWidget *window, int intervalMs, QObject *parent)
    : QObject(parent), m_window(window), m_interval(intervalMs)
{
    m_due.setSingleShot(true);
    connect(&m_due, &QTimer::timeout, this, &PaintPacer::releaseHeld);
}

PaintPacer::~PaintPacer()
{
    stop();
}

void PaintPacer::start()
{
    if (m_active || !m_window)
        return;
    m_active = true;
    m_held = false;
    m_open = false;
    // The interval counts from here, so even the first request is held unless input comes before
    // it.
    m_sincePaint.start();
    m_window->installEventFilter(this);
    m_handle = m_window->windowHandle();
    if (m_handle)
        m_handle->installEventFilter(this);
}

void PaintPacer::stop()
{
    if (!m_active)
        return;
    m_active = false;
    m_due.stop();
    if (m_handle)
        m_handle->removeEventFilter(this);
    if (m_window) {
        m_window->removeEventFilter(this);
        // The held request kept Qt from posting another one: without this
        // the window would show the state of its last paint until something
        // else changed.
        if (m_held)
            QCoreApplication::postEvent(m_window, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
    }
    m_held = false;
}

void PaintPacer::releaseHeld()
{
    if (!m_held || !m_window)
        return;
    // Lets the posted request pass whatever the clock says: a coarse timer may fire a little
    // early, and the request would then be held again.
    m_open = true;
    QCoreApplication::postEvent(m_window, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
}

bool PaintPacer::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_active)
        return false;
    switch (event->type()) {
    case QEvent::UpdateRequest:
        if (watched != m_window)
            return false;
        if (m_open || m_sincePaint.elapsed() >= m_interval) {
            m_open = false;
            m_held = false;
            m_due.stop();
            m_sincePaint.start();
            return false;
        }
        // With an interval of 200 ms, a request 50 ms after the last paint starts the timer for
        // 150 ms. Later ones are swallowed without restarting it, so steady changes cannot keep
        // putting the paint off.
        if (!m_held) {
            m_held = true;
            m_due.start(static_cast<int>(std::max<qint64>(0, m_interval - m_sincePaint.elapsed())));
        }
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::Expose:
    case QEvent::Resize:
        // Whatever it changes is painted as soon as it is handled; a request
        // held back now goes out behind the event.
        m_open = true;
        if (m_held) {
            m_due.stop();
            QCoreApplication::postEvent(m_window, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
        }
        return false;
    default:
        return false;
    }
}
