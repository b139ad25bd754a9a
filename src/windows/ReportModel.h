#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>

// The lines of the report and their references. Changes are stored at once
// but reach attached views only at publish(), in one insertion and one change
// notice for everything since the last publish: a burst of thousands of
// appends costs the view one layout instead of one per line. rowCount() is
// what the views know; lineCount() and the line accessors see every line.
class ReportModel : public QAbstractListModel
{
public:
    enum Role { ReferenceRole = Qt::UserRole };

    explicit ReportModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    int lineCount() const { return static_cast<int>(m_texts.size()); }
    QString text(int row) const { return m_texts.at(row); }
    qint32 reference(int row) const { return m_references.at(row); }

    void append(const QString &text, qint32 reference);
    void setText(int row, const QString &text);
    void setReference(int row, qint32 reference);
    // Immediate for the views too: nothing stays pending.
    void clear();

    bool hasPending() const;
    void publish();

private:
    void markChanged(int row);

    QList<QString> m_texts;
    QList<qint32> m_references;
    int m_published = 0;
    int m_changedFirst = -1; // published rows changed since the last publish
    int m_changedLast = -1;
};
