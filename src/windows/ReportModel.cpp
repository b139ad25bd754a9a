/*
 * Keeps the report's lines as one UTF-8 buffer, with a start offset and a reference for each line,
 * and offers them to a Qt view. Appended lines are stored at once but stay invisible to the view,
 * which sees m_published rows, until publish() announces them. Changes to rows already published
 * are gathered as one range and announced by the same call.
 */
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
        return text(index.row());
    case ReferenceRole:
        return reference(index.row());
    default:
        return {};
    }
}

QString ReportModel::text(int row) const
{
    const auto index = static_cast<size_t>(row);
    // A line ends where the next begins. "ab" and "cde" start at 0 and 2; the last one ends with
    // the buffer. The row must be valid.
    const qsizetype start = m_starts[index];
    const qsizetype end = index + 1 < m_starts.size() ? m_starts[index + 1] : m_text.size();
    return QString::fromUtf8(m_text.constData() + start, end - start);
}

void ReportModel::append(const QString &text, qint32 reference)
{
    m_starts.push_back(m_text.size());
    m_references.push_back(reference);
    m_text += text.toUtf8();
}

void ReportModel::setLastText(const QString &text)
{
    // Works for the last line only, whose bytes end the buffer, and needs at least one line.
    m_text.truncate(m_starts.back());
    m_text += text.toUtf8();
    markChanged(lineCount() - 1);
}

void ReportModel::setReference(int row, qint32 reference)
{
    m_references[static_cast<size_t>(row)] = reference;
    markChanged(row);
}

void ReportModel::clear()
{
    beginResetModel();
    // Give the memory back: a cleared report of a long run starts small again.
    m_text = QByteArray();
    std::vector<qsizetype>().swap(m_starts);
    std::vector<qint32>().swap(m_references);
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
        // Changed rows lie below m_published, so they are valid before the insertion.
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
    // Changes to rows 2 and 7 are announced as 2 to 7.
    m_changedFirst = m_changedFirst < 0 ? row : qMin(m_changedFirst, row);
    m_changedLast = qMax(m_changedLast, row);
}
