// SPDX-License-Identifier: MIT
#include "valuecountsmodel.h"

#include <QLocale>
#include <limits>

namespace quarnel {

// Serves a shared list of value counts to a Qt view as two columns, keeping no text of its own.
// setCounts swaps the catalogue, the field and the counts together, because a count holds only row
// numbers, which mean nothing without the other two. Cells are then decoded as a view asks for
// them, while valueAt and countAt answer for a plain row number.
ValueCountsModel::ValueCountsModel(QObject* parent) : QAbstractTableModel(parent) {}

void ValueCountsModel::setCounts(std::shared_ptr<const Catalogue> catalogue, Field field,
                                 std::shared_ptr<const std::vector<ValueCount>> counts) {
    beginResetModel();
    m_catalogue = std::move(catalogue);
    m_field = field;
    // A null list becomes an empty one, so m_counts can be dereferenced everywhere without a test.
    m_counts = counts ? std::move(counts) : std::make_shared<const std::vector<ValueCount>>();
    endResetModel();
}

QString ValueCountsModel::valueAt(int row) const {
    if (row < 0 || std::size_t(row) >= m_counts->size() || !m_catalogue)
        return {};
    return (*m_counts)[std::size_t(row)].value(*m_catalogue, m_field);
}

qsizetype ValueCountsModel::countAt(int row) const {
    if (row < 0 || std::size_t(row) >= m_counts->size())
        return 0;
    return (*m_counts)[std::size_t(row)].count;
}

int ValueCountsModel::rowCount(const QModelIndex& parent) const {
    // A view counts rows in an int: more values than that are not listed.
    return parent.isValid()
               ? 0
               : int(std::min<std::size_t>(m_counts->size(), std::numeric_limits<int>::max()));
}

int ValueCountsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 2;
}

QVariant ValueCountsModel::data(const QModelIndex& index, int role) const {
    // This also turns down indexes of another model and rows or columns out of range, so the
    // unchecked access to the vector below stays inside it.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const ValueCount& c = (*m_counts)[std::size_t(index.row())];
    if (index.column() == CountColumn) {
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return QLocale().toString(qlonglong(c.count));
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    }
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole || role == Qt::AccessibleTextRole) {
        const QString value = valueAt(index.row());
        // Only the cell shows the caption for an empty value; valueAt still returns the empty
        // string itself.
        return value.isEmpty() ? m_empty : value;
    }
    return {};
}

QVariant ValueCountsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section > 1)
        return {};
    return m_captions[std::size_t(section)];
}

Qt::ItemFlags ValueCountsModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

} // namespace quarnel
