// SPDX-License-Identifier: MIT
#include "findtablemodel.h"

#include <limits>

namespace quarnel {

FindTableModel::FindTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void FindTableModel::setRows(std::shared_ptr<const Catalogue> catalogue,
                             std::shared_ptr<const RowList> records) {
    beginResetModel();
    m_catalogue = std::move(catalogue);
    m_records = records ? std::move(records) : std::make_shared<const RowList>();
    endResetModel();
}

void FindTableModel::setChanges(std::shared_ptr<const ChangeMarks> changes, QString added,
                                QString changed) {
    m_changes = std::move(changes);
    m_addedText = std::move(added);
    m_changedText = std::move(changed);
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0));
}

qsizetype FindTableModel::recordAt(int row) const {
    if (row < 0 || std::size_t(row) >= m_records->size())
        return -1;
    return qsizetype((*m_records)[std::size_t(row)]);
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
    const qsizetype record = recordAt(index.row());
    if (record < 0)
        return {};
    if (index.column() == 0 && (role == ChangeRole || role == Qt::AccessibleDescriptionRole))
        return markData(record, role);
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        const qsizetype limit = role == Qt::DisplayRole ? cellLimit : 4 * cellLimit;
        QString text = m_catalogue->shownField(record, Field(index.column()), limit);
        // One line a row: a line break inside a field shows as a space.
        for (QChar& c : text) {
            if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QLatin1Char('\t'))
                c = QLatin1Char(' ');
        }
        return text;
    }
    return {};
}

QVariant FindTableModel::markData(qsizetype record, int role) const {
    const ChangeMarks::Mark mark = m_changes && m_changes->catalogue == m_catalogue
                                       ? m_changes->markOf(quint32(record))
                                       : ChangeMarks::None;
    if (role == ChangeRole)
        return int(mark);
    return mark == ChangeMarks::Added     ? QVariant(m_addedText)
           : mark == ChangeMarks::Changed ? QVariant(m_changedText)
                                          : QVariant();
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
