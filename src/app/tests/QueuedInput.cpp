/*
 * Puts a left click into Qt's window system queue, so that it is delivered by the event loop like
 * real input and not during the call. Without VARDECK_QUEUED_INPUT the click is a no-op, which
 * callers can ask about first.
 */
#include "QueuedInput.h"

#include <QWidget>
#include <QWindow>

#ifdef VARDECK_QUEUED_INPUT
#include <qpa/qwindowsysteminterface.h>
#endif

namespace QueuedInput {

bool isAvailable()
{
#ifdef VARDECK_QUEUED_INPUT
    return true;
#else
    return false;
#endif
}

void click(QWidget *widget)
{
#ifdef VARDECK_QUEUED_INPUT
    QWidget *top = widget->window();
    QWindow *window = top->windowHandle();
    // A top-level widget has no QWindow until its native window is created.
    if (!window)
        return;
    const QPoint centre = widget->rect().center();
    const QPointF local = widget->mapTo(top, centre);
    const QPointF global = widget->mapToGlobal(centre);
    using Interface = QWindowSystemInterface;
    Interface::handleMouseEvent<Interface::AsynchronousDelivery>(window, local, global, Qt::LeftButton,
                                                                 Qt::LeftButton, QEvent::MouseButtonPress);
    // The buttons argument is the state after the event: left held for the press, none for the
    // release.
    Interface::handleMouseEvent<Interface::AsynchronousDelivery>(window, local, global, Qt::NoButton,
                                                                 Qt::LeftButton, QEvent::MouseButtonRelease);
#else
    Q_UNUSED(widget)
#endif
}

} // namespace QueuedInput
