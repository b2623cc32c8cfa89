// SPDX-License-Identifier: MIT
#include "findtablemodel.h"

#include <limits>

namespace quarnel {

FindTableModel::FindTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void FindTableModel::setRows(std::shared_ptr<const Catalogue> catalogue,
                             std::shared_ptr<const RowList> records,
                             std::shared_ptr<const ChangeMarks> found) {
    beginResetModel();
    m_catalogue = std::move(catalogue);
    m_records = records ? std::move(records) : std::make_shared<const RowList>();
    m_found = std::move(found);
    endResetModel();
}

void FindTableModel::setChanges(std::shared_ptr<const ChangeMarks> changes, QString added,
                                QString changed, QString removed) {
    m_changes = std::move(changes);
    m_addedText = std::move(added);
    m_changedText = std::move(changed);
    m_removedText = std::move(removed);
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0));
}

qsizetype FindTableModel::recordAt(int row) const {
    const ResultRecord r = recordOf(row);
    return r.catalogue == m_catalogue.get() ? r.row : -1;
}

ResultRecord FindTableModel::recordOf(int row) const {
    if (row < 0 || std::size_t(row) >= m_records->size() || !m_catalogue)
        return {};
    return resultRecord(*m_catalogue, m_found.get(), (*m_records)[std::size_t(row)]);
}

int FindTableModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || !m_catalogue)
        return 0;
    // A view counts rows in an int.
    return int(std::min<std::size_t>(m_records->size(), std::numeric_limits<int>::max()));
}

int FindTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : FieldCount;
}

QVariant FindTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.column() >= FieldCount || !m_catalogue)
        return {};
    const ResultRecord record = recordOf(index.row());
    if (!record.catalogue)
        return {};
    if (index.column() == 0 && (role == ChangeRole || role == Qt::AccessibleDescriptionRole))
        return markData((*m_records)[std::size_t(index.row())], role);
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        const qsizetype limit = role == Qt::DisplayRole ? cellLimit : 4 * cellLimit;
        QString text = record.catalogue->shownField(record.row, Field(index.column()), limit);
        // One line a row: a line break inside a field shows as a space.
        for (QChar& c : text) {
            if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QLatin1Char('\t'))
                c = QLatin1Char(' ');
        }
        return text;
    }
    return {};
}

QVariant FindTableModel::markData(quint32 record, int role) const {
    // A removed record is marked by the changes it was found with; the others by the last.
    ChangeMarks::Mark mark = ChangeMarks::None;
    if (qsizetype(record) >= m_catalogue->size())
        mark = ChangeMarks::Removed;
    else if (m_changes && m_changes->catalogue == m_catalogue)
        mark = m_changes->markOf(record);
    if (role == ChangeRole)
        return int(mark);
    switch (mark) {
    case ChangeMarks::Added:
        return m_addedText;
    case ChangeMarks::Changed:
        return m_changedText;
    case ChangeMarks::Removed:
        return m_removedText;
    case ChangeMarks::None:
        break;
    }
    return {};
}

QVariant FindTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= FieldCount ||
        role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    return m_captions[std::size_t(section)];
}

Qt::ItemFlags FindTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

} // namespace quarnel
