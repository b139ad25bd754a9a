#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QString>

#include <vector>

// The lines of the report and their references. Changes are stored at once
// but reach attached views only at publish(), in one insertion and one change
// notice for everything since the last publish: a burst of thousands of
// appends costs the view one update instead of one per line. rowCount() is
// what the views know; lineCount() and the line accessors see every line.
//
// A report can grow to millions of lines, so a line is kept compact: its
// text as UTF-8 in one shared buffer, its start in that buffer and its
// reference. Only the last line can be rewritten (a provisional line
// replaced by its result).
class ReportModel : public QAbstractListModel
{
public:
    enum Role { ReferenceRole = Qt::UserRole };

    explicit ReportModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    int lineCount() const { return static_cast<int>(m_starts.size()); }
    QString text(int row) const;
    qint32 reference(int row) const { return m_references[static_cast<size_t>(row)]; }

    void append(const QString &text, qint32 reference);
    void setLastText(const QString &text);
    void setReference(int row, qint32 reference);
    // Immediate for the views too: nothing stays pending.
    void clear();

    bool hasPending() const;
    void publish();

private:
    void markChanged(int row);

    QByteArray m_text;                // every line's UTF-8, one after the other
    std::vector<qsizetype> m_starts;  // where each line begins in m_text
    std::vector<qint32> m_references; // one per line
    int m_published = 0;
    int m_changedFirst = -1; // published rows changed since the last publish
    int m_changedLast = -1;
};
