#include "ReportView.h"

#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QStyleOptionSlider>

#include <algorithm>

namespace {
// Rows whose laid-out texts are kept: a few screens of them.
constexpr int KeptRowTexts = 512;
// What the scroll bar shows: its handle, and whether it stands at an end
// (the arrow there looks disabled).
struct ScrollBarLook
{
    QRect handle;
    bool atMinimum = false;
    bool atMaximum = false;
    bool operator==(const ScrollBarLook &) const = default;
};

ScrollBarLook lookOf(const QScrollBar *bar)
{
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = bar->orientation();
    if (bar->orientation() == Qt::Horizontal)
        option.state |= QStyle::State_Horizontal;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    option.upsideDown = bar->invertedAppearance();
    return {bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar),
            bar->value() == bar->minimum(), bar->value() == bar->maximum()};
}

} // namespace

ReportView::ReportView(QWidget *parent) : QAbstractItemView(parent), m_rowTexts(KeptRowTexts)
{
    // The scroll bar counts rows, so its range stays small for any length.
    setVerticalScrollMode(ScrollPerItem);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setSingleStep(1);
    updateRowHeight();
    updateRowFont();
}

void ReportView::updateRowFont()
{
    // Shaping a line of Latin text (kerning, ligatures) costs more than
    // drawing it, and a report gets new lines all the time; scripts that need
    // shaping are still shaped.
    m_rowFont = font();
    m_rowFont.setStyleStrategy(QFont::StyleStrategy(m_rowFont.styleStrategy() | QFont::PreferNoShaping));
}

int ReportView::rowCount() const
{
    return model() ? model()->rowCount(rootIndex()) : 0;
}

int ReportView::visibleRows() const
{
    return std::max(1, viewport()->height() / m_rowHeight);
}

int ReportView::firstVisibleRow() const
{
    return verticalScrollBar()->value();
}

void ReportView::updateRowHeight()
{
    // As high as the item delegate draws a line of text: the font's height
    // and the focus frame's margin above and below.
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameVMargin, nullptr, this) + 1;
    m_rowHeight = std::max(1, fontMetrics().height() + 2 * margin);
}

QModelIndex ReportView::indexAt(const QPoint &point) const
{
    if (point.y() < 0 || point.x() < 0 || point.x() >= viewport()->width())
        return {};
    const qint64 row = qint64(firstVisibleRow()) + point.y() / m_rowHeight;
    if (row >= rowCount())
        return {};
    return model()->index(static_cast<int>(row), 0, rootIndex());
}

QRect ReportView::visualRect(const QModelIndex &index) const
{
    if (!index.isValid() || index.parent() != rootIndex())
        return {};
    const qint64 top = (qint64(index.row()) - firstVisibleRow()) * m_rowHeight;
    // Far outside the viewport: a rectangle that is off screen either way.
    const int y =
        static_cast<int>(std::clamp<qint64>(top, -2 * m_rowHeight, viewport()->height() + m_rowHeight));
    return QRect(0, y, viewport()->width(), m_rowHeight);
}

void ReportView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!index.isValid())
        return;
    const int row = index.row();
    const int first = firstVisibleRow();
    const int rows = visibleRows();
    int top = first;
    switch (hint) {
    case PositionAtTop:
        top = row;
        break;
    case PositionAtBottom:
        top = row - rows + 1;
        break;
    case PositionAtCenter:
        top = row - rows / 2;
        break;
    case EnsureVisible:
        if (row < first)
            top = row;
        else if (row >= first + rows)
            top = row - rows + 1;
        break;
    }
    if (top != first)
        changeScrollBar([&](QScrollBar *bar) { bar->setValue(std::max(0, top)); });
}

QModelIndex ReportView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers)
{
    const int count = rowCount();
    if (count == 0)
        return {};
    const QModelIndex current = currentIndex();
    const int row = current.isValid() ? current.row() : -1;
    int next = row;
    switch (cursorAction) {
    case MoveUp:
    case MovePrevious:
        next = row < 0 ? 0 : row - 1;
        break;
    case MoveDown:
    case MoveNext:
        next = row + 1;
        break;
    case MovePageUp:
        next = row - visibleRows();
        break;
    case MovePageDown:
        next = row < 0 ? visibleRows() - 1 : row + visibleRows();
        break;
    case MoveHome:
        next = 0;
        break;
    case MoveEnd:
        next = count - 1;
        break;
    default:
        return current;
    }
    return model()->index(std::clamp(next, 0, count - 1), 0, rootIndex());
}

int ReportView::horizontalOffset() const
{
    return 0;
}

int ReportView::verticalOffset() const
{
    return firstVisibleRow() * m_rowHeight;
}

bool ReportView::isIndexHidden(const QModelIndex &) const
{
    return false;
}

void ReportView::setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command)
{
    const int count = rowCount();
    if (count == 0)
        return;
    const QRect normal = rect.normalized();
    const int first = std::clamp(firstVisibleRow() + normal.top() / m_rowHeight, 0, count - 1);
    const int last = std::clamp(firstVisibleRow() + normal.bottom() / m_rowHeight, 0, count - 1);
    const QItemSelection selection(model()->index(first, 0, rootIndex()),
                                   model()->index(last, 0, rootIndex()));
    selectionModel()->select(selection, command);
}

QRegion ReportView::visualRegionForSelection(const QItemSelection &selection) const
{
    QRegion region;
    const int first = firstVisibleRow();
    const int last = first + visibleRows();
    for (const QItemSelectionRange &range : selection) {
        const int top = std::max(range.top(), first);
        const int bottom = std::min(range.bottom(), last);
        if (top > bottom)
            continue;
        region +=
            QRect(0, (top - first) * m_rowHeight, viewport()->width(), (bottom - top + 1) * m_rowHeight);
    }
    return region;
}

const QStaticText &ReportView::rowText(int row)
{
    if (const QStaticText *kept = m_rowTexts.object(row))
        return *kept;
    auto *text = new QStaticText(model()->index(row, 0, rootIndex()).data(Qt::DisplayRole).toString());
    text->setTextFormat(Qt::PlainText); // a line like "<+391234567>" is no markup
    text->prepare(QTransform(), m_rowFont);
    m_rowTexts.insert(row, text);
    return *m_rowTexts.object(row);
}

void ReportView::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    painter.setFont(m_rowFont); // the rows' texts were laid out with it
    const int count = rowCount();
    const int first = firstVisibleRow();
    const QRect area = event->rect();
    const int from = first + std::max(0, area.top()) / m_rowHeight;
    const int to = std::min(count - 1, first + area.bottom() / m_rowHeight);
    const QPalette::ColorGroup group =
        !isEnabled() ? QPalette::Disabled : (isActiveWindow() ? QPalette::Active : QPalette::Inactive);
    const QPalette &colours = palette();
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    const QModelIndex current = currentIndex();
    const bool focused = hasFocus();
    for (int row = from; row <= to; ++row) {
        const QModelIndex index = model()->index(row, 0, rootIndex());
        const QRect rect(0, (row - first) * m_rowHeight, viewport()->width(), m_rowHeight);
        const bool selected = selectionModel()->isSelected(index);
        if (selected)
            painter.fillRect(rect, colours.brush(group, QPalette::Highlight));
        painter.setPen(colours.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
        const QStaticText &text = rowText(row);
        // Long lines are cut at the view's edge (the tooltip shows them whole).
        painter.setClipRect(rect);
        painter.drawStaticText(margin, rect.top() + (m_rowHeight - int(text.size().height())) / 2, text);
        painter.setClipping(false);
        if (focused && index == current) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            focus.rect = rect;
            focus.state |= QStyle::State_KeyboardFocusChange;
            focus.backgroundColor = colours.color(group, selected ? QPalette::Highlight : QPalette::Base);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
        }
    }
}

void ReportView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                             const QList<int> &roles)
{
    if (bottomRight.row() - topLeft.row() >= KeptRowTexts) {
        m_rowTexts.clear();
    } else {
        for (int row = topLeft.row(); row <= bottomRight.row(); ++row)
            m_rowTexts.remove(row);
    }
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
}

void ReportView::reset()
{
    m_rowTexts.clear();
    QAbstractItemView::reset();
}

void ReportView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        m_rowTexts.clear();
        updateRowHeight();
        updateRowFont();
        updateGeometries();
        viewport()->update();
    }
    QAbstractItemView::changeEvent(event);
}

void ReportView::scrollContentsBy(int, int dy)
{
    // dy counts rows (the scroll bar's unit).
    if (std::abs(dy) < visibleRows())
        viewport()->scroll(0, dy * m_rowHeight);
    else
        viewport()->update();
}

void ReportView::changeScrollBar(const std::function<void(QScrollBar *)> &change)
{
    // A long report grows by a row or two at a time, which moves the handle
    // by less than a pixel; but the scroll bar repaints at every new range,
    // and with it the frames around it. It repaints here only when what it
    // shows changes.
    QScrollBar *bar = verticalScrollBar();
    const ScrollBarLook before = lookOf(bar);
    const bool updatesDisabled = bar->testAttribute(Qt::WA_UpdatesDisabled);
    bar->setAttribute(Qt::WA_UpdatesDisabled, true);
    change(bar);
    bar->setAttribute(Qt::WA_UpdatesDisabled, updatesDisabled);
    if (!(lookOf(bar) == before))
        bar->update();
}

void ReportView::updateGeometries()
{
    const int rows = visibleRows();
    const int maximum = std::max(0, rowCount() - rows);
    changeScrollBar([&](QScrollBar *bar) {
        // At the bottom the view stays there as rows come: the report
        // follows its newest line.
        const bool atBottom = bar->value() == bar->maximum();
        bar->setPageStep(rows);
        bar->setRange(0, maximum);
        if (atBottom)
            bar->setValue(maximum);
    });
    QAbstractItemView::updateGeometries();
}

void ReportView::rowsInserted(const QModelIndex &parent, int start, int end)
{
    QAbstractItemView::rowsInserted(parent, start, end);
    updateGeometries();
    // Only what the new rows cover in sight; at the bottom of the list that
    // is nothing until the view scrolls to them.
    const int top = (start - firstVisibleRow()) * m_rowHeight;
    if (top < viewport()->height())
        viewport()->update(0, std::max(0, top), viewport()->width(), viewport()->height() - std::max(0, top));
}

void ReportView::rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end)
{
    QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
    m_rowTexts.clear();           // the rows after them move up
    scheduleDelayedItemsLayout(); // the scroll range, once the rows are gone
}
