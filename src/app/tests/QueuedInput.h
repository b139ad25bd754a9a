#pragma once

class QWidget;

// A click as the window system hands it over: queued, until the event loop
// takes user input (a loop that excludes it leaves it waiting). Needs Qt's
// private GUI headers at build time (Debian: qt6-base-private-dev);
// without them isAvailable() is false and click() does nothing.
namespace QueuedInput {

bool isAvailable();
// Queues a left-button press and release at the centre of widget, in its
// window.
void click(QWidget *widget);

} // namespace QueuedInput
