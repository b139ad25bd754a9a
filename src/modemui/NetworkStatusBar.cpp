/*
 * Shows the latest reading of a NetworkStatusMonitor as a picture of bars and a line of text.
 * follow ties the widget to a monitor and has to come first, since showReading reads through the
 * pointer set there. From then on each changed signal makes showReading fetch the reading and
 * redraw.
 */
#include "NetworkStatusBar.h"

#include "NetworkStatusMonitor.h"

#include "telvrax/ModemUtil.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace {

// Four rising bars, the first `bars` of them filled; none filled and a
// lighter colour when the signal is unknown (bars < 0).
QPixmap barsPicture(int bars, int height, qreal ratio, const QPalette &palette)
{
    // A height of 16 gives a width of 20, so each bar has a step of 5 and the heights are 4, 8, 12
    // and 16. At a pixel ratio of 2 the pixmap has 40 by 32 pixels, while the painting below keeps
    // to the logical size.
    const int width = height * 5 / 4;
    QPixmap pixmap(QSize(width, height) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor on = palette.color(QPalette::WindowText);
    QColor off = on;
    off.setAlphaF(0.25);
    const qreal step = width / 4.0;
    for (int i = 0; i < 4; ++i) {
        const qreal barHeight = height * (i + 1) / 4.0;
        const QRectF bar(i * step + step * 0.15, height - barHeight, step * 0.7, barHeight);
        painter.fillRect(bar, i < bars ? on : off);
    }
    return pixmap;
}

} // namespace

NetworkStatusBar::NetworkStatusBar(QWidget *parent) : QWidget(parent)
{
    lblSignal = new QLabel(this);
    lblSignal->setObjectName(QStringLiteral("lblSignal"));
    lblNetwork = new QLabel(this);
    lblNetwork->setObjectName(QStringLiteral("lblNetwork"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(lblSignal);
    layout->addWidget(lblNetwork);
    hide();
}

void NetworkStatusBar::follow(const NetworkStatusMonitor &monitor)
{
    m_monitor = &monitor;
    connect(&monitor, &NetworkStatusMonitor::changed, this, &NetworkStatusBar::showReading);
    // Picks up a reading taken before the connection was made.
    showReading();
}

void NetworkStatusBar::showReading()
{
    const NetworkStatusMonitor::Reading &reading = m_monitor->reading();
    const QString signal = NetworkStatusMonitor::signalText(reading);
    lblNetwork->setText(NetworkStatusMonitor::statusText(reading));
    lblNetwork->setToolTip(signal);
    lblSignal->setToolTip(signal);
    // The bars are a picture: screen readers read this instead.
    lblSignal->setAccessibleName(signal);
    lblSignal->setVisible(reading.known && reading.radio);
    // isVisibleTo ignores that the bar itself may still be hidden, which it is until setVisible
    // below; isVisible would skip the picture on the first reading.
    if (lblSignal->isVisibleTo(this))
        lblSignal->setPixmap(barsPicture(ModemUtil::SignalBars(reading.signalQuality), fontMetrics().ascent(),
                                         devicePixelRatioF(), palette()));
    setVisible(reading.known);
}
