// SPDX-License-Identifier: MIT
#pragma once

#include "catalogue/catalogue.h"
#include "valuecounts.h"

#include <QAbstractTableModel>
#include <array>
#include <memory>
#include <vector>

namespace quarnel {

// The Find window's counts: one row for each distinct value of a column among the records
// found, its number of records and the value (in its most common spelling), in the order
// the counts were made in. It holds the counts as they came; a cell's text is made as it is
// painted, so that a hundred thousand values cost nothing a row.
class ValueCountsModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { CountColumn, ValueColumn };

    explicit ValueCountsModel(QObject* parent = nullptr);

    // Replaces the rows in a single reset; the counts (of field) are shared, not copied.
    void setCounts(std::shared_ptr<const Catalogue> catalogue, Field field,
                   std::shared_ptr<const std::vector<ValueCount>> counts);
    // The captions of the two columns, and what an empty value shows as (the window's, in
    // the user's language).
    void setCaptions(std::array<QString, 2> captions, QString empty) {
        m_captions = std::move(captions);
        m_empty = std::move(empty);
    }

    // The value of a row as the catalogue holds it (empty for no such row).
    [[nodiscard]] QString valueAt(int row) const;
    [[nodiscard]] qsizetype countAt(int row) const;

    [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                      int role) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::shared_ptr<const Catalogue> m_catalogue;
    Field m_field = Field::Creator;
    std::shared_ptr<const std::vector<ValueCount>> m_counts =
        std::make_shared<const std::vector<ValueCount>>();
    std::array<QString, 2> m_captions;
    QString m_empty;
};

} // namespace quarnel
