// SPDX-License-Identifier: MIT
#pragma once

#include "catalogue/catalogue.h"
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
    explicit FindTableModel(QObject* parent = nullptr);

    // Replaces the rows in a single reset. The positions may be shared with whoever found
    // them: a million of them are not copied.
    void setRows(std::shared_ptr<const Catalogue> catalogue,
                 std::shared_ptr<const RowList> records);
    void setRows(std::shared_ptr<const Catalogue> catalogue, RowList records) {
        setRows(std::move(catalogue), std::make_shared<const RowList>(std::move(records)));
    }

    // The columns' captions, in field order (the window's, in the user's language).
    void setCaptions(std::array<QString, FieldCount> captions) {
        m_captions = std::move(captions);
        emit headerDataChanged(Qt::Horizontal, 0, FieldCount - 1);
    }

    [[nodiscard]] const std::shared_ptr<const Catalogue>& catalogue() const { return m_catalogue; }
    [[nodiscard]] const RowList& records() const { return *m_records; }
    // The catalogue position of the record behind a row, or -1 for no such row.
    [[nodiscard]] qsizetype recordAt(int row) const;

    // A cell shows at most this many characters of its field.
    static constexpr qsizetype cellLimit = 300;

    [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                      int role) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::shared_ptr<const Catalogue> m_catalogue;
    std::shared_ptr<const RowList> m_records = std::make_shared<const RowList>();
    std::array<QString, FieldCount> m_captions;
};

} // namespace quarnel
