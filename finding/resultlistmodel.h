// SPDX-License-Identifier: MIT
#pragma once

#include "catalogue/catalogue.h"
#include "namesearch.h"

#include <QAbstractListModel>
#include <memory>

namespace quarnel {

// The names a search found. Each row remembers the record it was found at, so that a
// name the catalogue holds twice still leads back to the record that matched.
class ResultListModel : public QAbstractListModel {
    Q_OBJECT

public:
    explicit ResultListModel(QObject* parent = nullptr);

    // Replaces the results in a single reset.
    void setResults(std::shared_ptr<const Catalogue> catalogue, NameHits records);

    // The catalogue the results were found in.
    [[nodiscard]] const std::shared_ptr<const Catalogue>& catalogue() const { return m_catalogue; }
    // The catalogue position of the record behind a result row, or -1 for no such row.
    [[nodiscard]] qsizetype recordAt(int row) const;

    [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    // Type-ahead over the stored bytes, on several threads: a view's linear walk through
    // every row would decode ten million names.
    [[nodiscard]] QModelIndexList match(const QModelIndex& start, int role, const QVariant& value,
                                        int hits, Qt::MatchFlags flags) const override;

private:
    std::shared_ptr<const Catalogue> m_catalogue;
    NameHits m_records;
};

} // namespace quarnel
