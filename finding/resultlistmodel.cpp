// SPDX-License-Identifier: MIT
#include "resultlistmodel.h"

#include "catalogue/prefixsearch.h"

#include <limits>

namespace quarnel {

ResultListModel::ResultListModel(QObject* parent)
    : QAbstractListModel(parent), m_catalogue(std::make_shared<const Catalogue>()) {}

void ResultListModel::setResults(std::shared_ptr<const Catalogue> catalogue, NameHits records) {
    beginResetModel();
    m_catalogue = catalogue ? std::move(catalogue) : std::make_shared<const Catalogue>();
    m_records = std::move(records);
    endResetModel();
}

qsizetype ResultListModel::recordAt(int row) const {
    if (row < 0 || row >= m_records.size())
        return -1;
    return m_records[row];
}

int ResultListModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    return int(std::min<qsizetype>(m_records.size(), std::numeric_limits<int>::max()));
}

QVariant ResultListModel::data(const QModelIndex& index, int role) const {
    // Views ask about indexes that are not, or no longer, rows of this model: no data, and
    // nothing to warn of.
    if (!index.isValid() || index.model() != this || index.row() >= rowCount())
        return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole || role == Qt::AccessibleTextRole)
        return m_catalogue->listName(m_records[index.row()]);
    return {};
}

QModelIndexList ResultListModel::match(const QModelIndex& start, int role, const QVariant& value,
                                       int hits, Qt::MatchFlags flags) const {
    if (!isTypeAhead(start, role, value, hits, flags))
        return QAbstractListModel::match(start, role, value, hits, flags);
    if (rowCount() == 0)
        return {};
    // Every record found: the rows are the catalogue's own, which no list stands for.
    const qsizetype row =
        findNameStartingWith(*m_catalogue, value.toString(), start.row(), m_records.listed());
    if (row < 0 || row >= rowCount() || (!(flags & Qt::MatchWrap) && row < start.row()))
        return {};
    return {index(int(row))};
}

} // namespace quarnel
