// SPDX-License-Identifier: MIT
#pragma once

#include "catalogue/catalogue.h"
#include "changes.h"
#include "fieldfilter.h"

#include <QAbstractTableModel>
#include <array>
#include <memory>
#include <vector>

namespace quarnel {

// The Find window's table: one row for each record found, in the order given, and the six
// fields as columns. It holds only the records' positions; cells are read from the store
// as they are painted.
class FindTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    // A row's mark (a ChangeMarks::Mark) in its first column: added, changed or removed
    // since the catalogue was read again.
    static constexpr int ChangeRole = Qt::UserRole + 1;

    explicit FindTableModel(QObject* parent = nullptr);
    // What changed at the last read; marks rows of that catalogue only. The texts a screen
    // reader reads for an added, a changed and a removed record (the window's, in the user's
    // language).
    void setChanges(std::shared_ptr<const ChangeMarks> changes, QString added, QString changed,
                    QString removed);

    // Replaces the rows in a single reset. The positions may be shared with whoever found
    // them: a million of them are not copied. Rows past the catalogue's records are the
    // removed records of found, the changes they were found with (see ChangeMarks).
    void setRows(std::shared_ptr<const Catalogue> catalogue, std::shared_ptr<const RowList> records,
                 std::shared_ptr<const ChangeMarks> found = nullptr);
    void setRows(std::shared_ptr<const Catalogue> catalogue, RowList records) {
        setRows(std::move(catalogue), std::make_shared<const RowList>(std::move(records)));
    }
    // What a large sort shows until its order is whole: the first rows of that order, then
    // the others of all (which holds them, in file order) as they come there. Neither is
    // copied: ten million rows cost nothing more than the first screen.
    void setFirstScreen(std::shared_ptr<const Catalogue> catalogue,
                        std::shared_ptr<const RowList> first, std::shared_ptr<const RowList> all,
                        std::shared_ptr<const ChangeMarks> found = nullptr);
    // The changes the rows were found with (none when they list no removed record).
    [[nodiscard]] const std::shared_ptr<const ChangeMarks>& rowChanges() const { return m_found; }

    // The columns' captions, in field order (the window's, in the user's language).
    void setCaptions(std::array<QString, FieldCount> captions) {
        m_captions = std::move(captions);
        emit headerDataChanged(Qt::Horizontal, 0, FieldCount - 1);
    }

    [[nodiscard]] const std::shared_ptr<const Catalogue>& catalogue() const { return m_catalogue; }
    [[nodiscard]] std::size_t recordCount() const { return m_records->size(); }
    // The rows' records in the order shown; of a first screen, listed when first asked for.
    [[nodiscard]] const RowList& records() const { return *sharedRecords(); }
    [[nodiscard]] const std::shared_ptr<const RowList>& sharedRecords() const;
    // The catalogue position of the record behind a row, or -1 for no such row and for a
    // removed record (it is in no catalogue open).
    [[nodiscard]] qsizetype recordAt(int row) const;
    // Where the record behind a row is read, a removed one's too.
    [[nodiscard]] ResultRecord recordOf(int row) const;

    // A cell shows at most this many characters of its field.
    static constexpr qsizetype cellLimit = 300;

    [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                      int role) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    // The change mark of a record, or what a screen reader reads of it.
    [[nodiscard]] QVariant markData(quint32 record, int role) const;
    // The record behind a row that is there.
    [[nodiscard]] quint32 rowAt(std::size_t row) const;
    void reset(std::shared_ptr<const Catalogue> catalogue, std::shared_ptr<const RowList> records,
               std::shared_ptr<const ChangeMarks> found, std::shared_ptr<const RowList> first,
               std::vector<std::size_t> passed);

    std::shared_ptr<const Catalogue> m_catalogue;
    std::shared_ptr<const RowList> m_records = std::make_shared<const RowList>();
    // Of a first screen: its rows, and for each of them, in the order of m_records, its
    // place there less the number of them before it.
    std::shared_ptr<const RowList> m_first;
    std::vector<std::size_t> m_passed;
    mutable std::shared_ptr<const RowList> m_listed; // see records()
    std::array<QString, FieldCount> m_captions;
    std::shared_ptr<const ChangeMarks> m_changes;
    std::shared_ptr<const ChangeMarks> m_found;
    QString m_addedText, m_changedText, m_removedText;
};

} // namespace quarnel
