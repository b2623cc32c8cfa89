// SPDX-License-Identifier: MIT
#include "findtablemodel.h"

#include <algorithm>
#include <limits>

namespace quarnel {

FindTableModel::FindTableModel(QObject* parent) : QAbstractTableModel(parent) {}

// With no first rows, m_first stays null, and rowAt and sharedRecords then read m_records
// directly.
void FindTableModel::setRows(std::shared_ptr<const Catalogue> catalogue,
                             std::shared_ptr<const RowList> records,
                             std::shared_ptr<const ChangeMarks> found) {
    reset(std::move(catalogue), std::move(records), std::move(found), nullptr, {});
}

// Finds the place in all of each of the first rows, then stores these places in a form that lets
// rowAt skip them by a binary search. Both lists are read here, so neither may be null; all must
// ascend and first must not repeat a row.
void FindTableModel::setFirstScreen(std::shared_ptr<const Catalogue> catalogue,
                                    std::shared_ptr<const RowList> first,
                                    std::shared_ptr<const RowList> all,
                                    std::shared_ptr<const ChangeMarks> found) {
    std::vector<std::size_t> places;
    for (const quint32 row : *first) {
        const auto at = std::lower_bound(all->begin(), all->end(), row);
        if (at == all->end() || *at != row)
            break;
        places.push_back(std::size_t(at - all->begin()));
    }
    if (places.size() != first->size()) { // not rows of all: all as it is, until the order
        setRows(std::move(catalogue), std::move(all), std::move(found));
        return;
    }
    // The first rows come in the sort's order, so their places must be put in ascending order
    // before each can be lessened by the number before it. With all = {2, 5, 7, 9, 11} and first =
    // {9, 5}, the places 3, 1 become 1, 3 and are stored as 1, 2.
    std::sort(places.begin(), places.end());
    for (std::size_t i = 0; i < places.size(); ++i)
        places[i] -= i;
    reset(std::move(catalogue), std::move(all), std::move(found), std::move(first),
          std::move(places));
}

void FindTableModel::reset(std::shared_ptr<const Catalogue> catalogue,
                           std::shared_ptr<const RowList> records,
                           std::shared_ptr<const ChangeMarks> found,
                           std::shared_ptr<const RowList> first, std::vector<std::size_t> passed) {
    beginResetModel();
    m_catalogue = std::move(catalogue);
    // A null list becomes an empty one, so the other methods can use m_records without a check.
    m_records = records ? std::move(records) : std::make_shared<const RowList>();
    m_found = std::move(found);
    m_first = std::move(first);
    m_passed = std::move(passed);
    // The list built by sharedRecords belongs to the old rows and must go with them.
    m_listed = nullptr;
    endResetModel();
}

const std::shared_ptr<const RowList>& FindTableModel::sharedRecords() const {
    if (!m_first)
        return m_records;
    // Built once and kept until the next reset, as it copies every position.
    if (!m_listed) {
        RowList rows(*m_first);
        rows.reserve(m_records->size());
        for (std::size_t i = 0, passed = 0; i < m_records->size(); ++i) {
            // Adding passed back gives the original place of the next first row, which already
            // stands at the front of the list and is left out here.
            if (passed < m_passed.size() && m_passed[passed] + passed == i)
                ++passed;
            else
                rows.push_back((*m_records)[i]);
        }
        m_listed = std::make_shared<const RowList>(std::move(rows));
    }
    return m_listed;
}

// Does no range check: row must be below m_records->size(), which recordOf checks before calling.
quint32 FindTableModel::rowAt(std::size_t row) const {
    if (!m_first)
        return (*m_records)[row];
    if (row < m_first->size())
        return (*m_first)[row];
    // The k-th of the others is k places on, and one more for each first row passed.
    const std::size_t k = row - m_first->size();
    // With the stored places 1, 2 from all = {2, 5, 7, 9, 11}, row 3 gives k = 1; one stored place
    // is not above 1, so the record is at place 2, which is 7.
    return (*m_records)[k + std::size_t(std::upper_bound(m_passed.begin(), m_passed.end(), k) -
                                        m_passed.begin())];
}

void FindTableModel::setChanges(std::shared_ptr<const ChangeMarks> changes, QString added,
                                QString changed, QString removed) {
    m_changes = std::move(changes);
    m_addedText = std::move(added);
    m_changedText = std::move(changed);
    m_removedText = std::move(removed);
    // Marks are shown in the first column only, so no other is repainted. An empty table has no
    // last row to name.
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0));
}

qsizetype FindTableModel::recordAt(int row) const {
    const ResultRecord r = recordOf(row);
    // A removed record is read from another catalogue, so its row would be no position in this
    // one.
    return r.catalogue == m_catalogue.get() ? r.row : -1;
}

ResultRecord FindTableModel::recordOf(int row) const {
    if (row < 0 || std::size_t(row) >= m_records->size() || !m_catalogue)
        return {};
    return resultRecord(*m_catalogue, m_found.get(), rowAt(std::size_t(row)));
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
    // Must come after the check of record, since rowAt relies on the row being there.
    if (index.column() == 0 && (role == ChangeRole || role == Qt::AccessibleDescriptionRole))
        return markData(rowAt(std::size_t(index.row())), role);
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        // A tooltip gets up to 1200 characters, a cell 300.
        const qsizetype limit = role == Qt::DisplayRole ? cellLimit : 4 * cellLimit;
        QString text = record.catalogue->shownField(record.row, Field(index.column()), limit);
        // One line a row: a line break inside a field shows as a space.
        for (QChar& c : text) {
            // Characters are replaced one for one, so a CR LF pair shows as two spaces.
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
    // In a catalogue of 1000 records, 999 is looked up in m_changes while 1000 and up are removed
    // ones. Marks made for another catalogue are passed over, as their positions would name other
    // records.
    if (qsizetype(record) >= m_catalogue->size())
        mark = ChangeMarks::Removed;
    else if (m_changes && m_changes->catalogue == m_catalogue)
        mark = m_changes->markOf(record);
    // The role gets a number even for None; a screen reader gets an empty value then.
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
    // Row headers and other roles are left to Qt's default, which numbers the rows from 1.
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
