// SPDX-License-Identifier: MIT
#pragma once

#include "catalogue.h"

#include <QAbstractListModel>
#include <memory>

namespace quarnel {

// The game names of a catalogue, in file order, for a list view. Names are decoded only
// for the rows a view asks for.
class NameListModel : public QAbstractListModel {
    Q_OBJECT

public:
    explicit NameListModel(QObject* parent = nullptr);

    // Replaces the whole catalogue in a single reset.
    void setCatalogue(std::shared_ptr<const Catalogue> catalogue);
    // Goes on with a catalogue whose first records are the shown one's (see continues()):
    // the records after them are inserted, and the rows shown and selected stay.
    void extendCatalogue(std::shared_ptr<const Catalogue> catalogue);
    [[nodiscard]] const std::shared_ptr<const Catalogue>& catalogue() const { return m_catalogue; }

    [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    // Type-ahead over the stored bytes, on several threads: a view's linear walk through
    // every row would decode ten million names.
    [[nodiscard]] QModelIndexList match(const QModelIndex& start, int role, const QVariant& value,
                                        int hits, Qt::MatchFlags flags) const override;

private:
    std::shared_ptr<const Catalogue> m_catalogue;
};

} // namespace quarnel
