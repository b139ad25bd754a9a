#pragma once

#include <QRect>
#include <QScrollBar>

// The report's scroll bar. A long report grows by a few rows at a time, which
// moves the handle by less than a pixel: the bar repaints only when what it
// shows changes (the handle's place and size, an end reached or left).
class ReportScrollBar : public QScrollBar
{
    Q_OBJECT
public:
    explicit ReportScrollBar(Qt::Orientation orientation, QWidget *parent = nullptr);

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Look
    {
        QRect handle;
        bool atMinimum = false;
        bool atMaximum = false;
        bool operator==(const Look &) const = default;
    };
    Look look() const;

    Look m_painted; // what the last paint showed
    bool m_paintedValid = false;
};
