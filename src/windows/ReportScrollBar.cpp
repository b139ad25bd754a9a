/*
 * Skips a repaint while the look recorded at the last paint still matches the present one; a
 * resize or change event drops that record, so the next range or value change reaches the base
 * again.
 */
#include "ReportScrollBar.h"

#include <QEvent>
#include <QStyle>
#include <QStyleOptionSlider>

ReportScrollBar::ReportScrollBar(Qt::Orientation orientation, QWidget *parent)
    : QScrollBar(orientation, parent)
{}

ReportScrollBar::Look ReportScrollBar::look() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return {style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
            value() == minimum(), value() == maximum()};
}

void ReportScrollBar::sliderChange(SliderChange change)
{
    // The base only schedules a paint; the value and range are told apart
    // from it (signals, accessibility).
    if ((change == SliderRangeChange || change == SliderValueChange) && m_paintedValid && look() == m_painted)
        return;
    QScrollBar::sliderChange(change);
}

void ReportScrollBar::paintEvent(QPaintEvent *event)
{
    // Recorded when painting, not at a skipped change, so moves too small to show add up until the
    // handle's rectangle differs.
    m_painted = look();
    m_paintedValid = true;
    QScrollBar::paintEvent(event);
}

void ReportScrollBar::resizeEvent(QResizeEvent *event)
{
    m_paintedValid = false;
    QScrollBar::resizeEvent(event);
}

void ReportScrollBar::changeEvent(QEvent *event)
{
    m_paintedValid = false;
    QScrollBar::changeEvent(event);
}
