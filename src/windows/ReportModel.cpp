#include "ReportModel.h"

ReportModel::ReportModel(QObject *parent) : QAbstractListModel(parent)
{}

int ReportModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_published;
}

QVariant ReportModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_published)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole: // long lines are cut by the view's width
        return m_texts.at(index.row());
    case ReferenceRole:
        return m_references.at(index.row());
    default:
        return {};
    }
}

void ReportModel::append(const QString &text, qint32 reference)
{
    m_texts.append(text);
    m_references.append(reference);
}

void ReportModel::setText(int row, const QString &text)
{
    m_texts[row] = text;
    markChanged(row);
}

void ReportModel::setReference(int row, qint32 reference)
{
    m_references[row] = reference;
    markChanged(row);
}

void ReportModel::clear()
{
    beginResetModel();
    m_texts.clear();
    m_references.clear();
    m_published = 0;
    m_changedFirst = m_changedLast = -1;
    endResetModel();
}

bool ReportModel::hasPending() const
{
    return m_published < lineCount() || m_changedFirst >= 0;
}

void ReportModel::publish()
{
    if (m_changedFirst >= 0) {
        const int first = m_changedFirst;
        const int last = m_changedLast;
        m_changedFirst = m_changedLast = -1;
        emit dataChanged(index(first), index(last));
    }
    if (m_published < lineCount()) {
        beginInsertRows(QModelIndex(), m_published, lineCount() - 1);
        m_published = lineCount();
        endInsertRows();
    }
}

void ReportModel::markChanged(int row)
{
    if (row >= m_published)
        return; // the insertion at publish() shows it anyway
    m_changedFirst = m_changedFirst < 0 ? row : qMin(m_changedFirst, row);
    m_changedLast = qMax(m_changedLast, row);
}
