/*
 * Shows a list of catalogue positions to a Qt view as names, each looked up when the view asks for
 * it. Positions and catalogue are replaced together, as a position only has meaning in its own
 * catalogue.
 */
#include "resultlistmodel.h"

#include <limits>

namespace quarnel {

ResultListModel::ResultListModel(QObject* parent)
    : QAbstractListModel(parent), m_catalogue(std::make_shared<const Catalogue>()) {}

void ResultListModel::setResults(std::shared_ptr<const Catalogue> catalogue,
                                 std::vector<qsizetype> records) {
    beginResetModel();
    // Null is swapped for a default catalogue, so data() can use m_catalogue unchecked.
    m_catalogue = catalogue ? std::move(catalogue) : std::make_shared<const Catalogue>();
    m_records = std::move(records);
    endResetModel();
}

qsizetype ResultListModel::recordAt(int row) const {
    if (row < 0 || std::size_t(row) >= m_records.size())
        return -1;
    return m_records[std::size_t(row)];
}

int ResultListModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    // Qt counts rows in int: a longer list is cut, not wrapped to a negative count.
    return int(std::min<std::size_t>(m_records.size(), std::numeric_limits<int>::max()));
}

QVariant ResultListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole || role == Qt::AccessibleTextRole)
        return m_catalogue->listName(m_records[std::size_t(index.row())]);
    return {};
}

} // namespace quarnel
