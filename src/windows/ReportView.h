#pragma once

#include <QAbstractItemView>
#include <QCache>
#include <QFont>
#include <QStaticText>

#include <functional>

class QScrollBar;

// The view of the report: one line per row, every row as high as a line of
// text, cut at the view's width. Geometry is arithmetic on the row number,
// so a model of millions of rows costs no layout when rows come or go, and a
// paint touches only the rows in sight. The rows' texts keep their layout
// while in sight, so a paint lays out only the rows it has not shown yet.
class ReportView : public QAbstractItemView
{
    Q_OBJECT
public:
    explicit ReportView(QWidget *parent = nullptr);

    int rowHeight() const { return m_rowHeight; }
    // The first row in sight (at the top of the viewport).
    int firstVisibleRow() const;

    QModelIndex indexAt(const QPoint &point) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    QRect visualRect(const QModelIndex &index) const override;

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex &index) const override;
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection &selection) const override;

    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override;
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QList<int> &roles = QList<int>()) override;
    void reset() override;

private:
    int rowCount() const;
    int visibleRows() const; // rows that fit whole in the viewport, at least 1
    void updateRowHeight();
    void updateRowFont();
    // Runs change on the scroll bar, which repaints only if it looks different.
    void changeScrollBar(const std::function<void(QScrollBar *)> &change);
    const QStaticText &rowText(int row);

    int m_rowHeight = 16;
    QFont m_rowFont;                     // the view's font, shaped only where the script needs it
    QCache<int, QStaticText> m_rowTexts; // by row, the ones shown lately
};
