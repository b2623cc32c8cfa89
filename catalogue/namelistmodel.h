// SPDX-License-Identifier: MIT
#pragma once

#include "catalogue.h"
#include "namehits.h"

#include <QAbstractListModel>
#include <memory>

namespace quarnel {

// The game names of a catalogue for a list view: every record in file order (the main
// window's list), or the records a search found (the results window's). Each row knows the
// record it stands for, so that a name the catalogue holds twice still leads back to the
// record that matched. Names are decoded only for the rows a view asks for.
class NameListModel : public QAbstractListModel {
    Q_OBJECT

public:
    explicit NameListModel(QObject* parent = nullptr);

    // Every record of catalogue, in a single reset.
    void setCatalogue(std::shared_ptr<const Catalogue> catalogue);
    // These records of catalogue only, in a single reset.
    void setRecords(std::shared_ptr<const Catalogue> catalogue, NameHits records);
    // Goes on with a catalogue whose first records are the shown one's (see continues()):
    // the records after them are inserted, and the rows shown and selected stay. For a
    // model of every record.
    void extendCatalogue(std::shared_ptr<const Catalogue> catalogue);
    [[nodiscard]] const std::shared_ptr<const Catalogue>& catalogue() const { return m_catalogue; }
    // The catalogue position of the record behind a row, or -1 for no such row.
    [[nodiscard]] qsizetype recordAt(int row) const;

    [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    // Type-ahead over the stored bytes, on several threads: a view's linear walk through
    // every row would decode ten million names.
    [[nodiscard]] QModelIndexList match(const QModelIndex& start, int role, const QVariant& value,
                                        int hits, Qt::MatchFlags flags) const override;

private:
    std::shared_ptr<const Catalogue> m_catalogue;
    NameHits m_records; // every record of m_catalogue, or these
};

} // namespace quarnel
