// SPDX-License-Identifier: MIT
#include "namelistmodel.h"

#include "prefixsearch.h"

#include <limits>

namespace quarnel {

// Shows the names of a catalogue, or of the records a search found, as the rows of a list. A row
// is an index into m_records, which gives the position in m_catalogue whose name data() fetches
// when a view asks. The two are replaced together, as positions found in one catalogue need not
// fit another. match() hands type-ahead to findNameStartingWith() and leaves other searches to Qt.
NameListModel::NameListModel(QObject* parent)
    : QAbstractListModel(parent), m_catalogue(std::make_shared<const Catalogue>()),
      m_records(NameHits::everyRecord(0)) {}

void NameListModel::setCatalogue(std::shared_ptr<const Catalogue> catalogue) {
    // Taken before the pointer is moved from below; null counts as no records.
    const qsizetype size = catalogue ? catalogue->size() : 0;
    setRecords(std::move(catalogue), NameHits::everyRecord(size));
}

void NameListModel::setRecords(std::shared_ptr<const Catalogue> catalogue, NameHits records) {
    beginResetModel();
    // An empty catalogue stands in for null, so data() and match() can dereference m_catalogue
    // unchecked.
    m_catalogue = catalogue ? std::move(catalogue) : std::make_shared<const Catalogue>();
    m_records = std::move(records);
    endResetModel();
}

void NameListModel::extendCatalogue(std::shared_ptr<const Catalogue> catalogue) {
    const int before = rowCount();
    const qsizetype size = catalogue->size();
    const int after = int(std::min<qsizetype>(size, std::numeric_limits<int>::max()));
    // With equal counts, or both capped at the largest int, there is no row to insert.
    if (after <= before) {
        m_catalogue = std::move(catalogue);
        m_records = NameHits::everyRecord(size);
        return;
    }
    // Both ends are inclusive: going from 100 rows to 250 inserts 100 to 249. The members change
    // only after this call, which must still see the old row count.
    beginInsertRows(QModelIndex(), before, after - 1);
    m_catalogue = std::move(catalogue);
    m_records = NameHits::everyRecord(size);
    endInsertRows();
}

qsizetype NameListModel::recordAt(int row) const {
    if (row < 0 || row >= rowCount())
        return -1;
    return m_records[row];
}

int NameListModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    // Views count rows in int; a larger catalogue shows its first 2^31 - 1 records.
    return int(std::min<qsizetype>(m_records.size(), std::numeric_limits<int>::max()));
}

QVariant NameListModel::data(const QModelIndex& index, int role) const {
    // Views ask about indexes that are not, or no longer, rows of this model: no data, and
    // nothing to warn of.
    if (!index.isValid() || index.model() != this || index.row() >= rowCount())
        return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole || role == Qt::AccessibleTextRole)
        return m_catalogue->listName(m_records[index.row()]);
    return {};
}

QModelIndexList NameListModel::match(const QModelIndex& start, int role, const QVariant& value,
                                     int hits, Qt::MatchFlags flags) const {
    if (!isTypeAhead(start, role, value, hits, flags))
        return QAbstractListModel::match(start, role, value, hits, flags);
    // A search that found nothing has an empty list, which findNameStartingWith() would take for
    // every record.
    if (rowCount() == 0)
        return {};
    // Every record: the rows are the catalogue's own, which no list stands for.
    const qsizetype row =
        findNameStartingWith(*m_catalogue, value.toString(), start.row(), m_records.listed());
    // The search always wraps, so from row 5 it may return row 2, which counts only with
    // MatchWrap. It also covers records past the int limit, which have no row.
    if (row < 0 || row >= rowCount() || (!(flags & Qt::MatchWrap) && row < start.row()))
        return {};
    return {index(int(row))};
}

} // namespace quarnel
