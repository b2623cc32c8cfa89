// SPDX-License-Identifier: MIT
#pragma once

#include "catalogue.h"

#include <QModelIndex>
#include <QStringView>
#include <QVariant>
#include <span>

namespace quarnel {

// Type-ahead: the first row at or after from (wrapping round to the start) whose shown
// name starts with prefix, ignoring case, or -1. Rows are records, or, when records is
// not empty, positions into it. Large lists are searched in parts on several threads.
// Whether a view's match() call is its type-ahead (the first name starting with the
// typed text, case ignored), which the models answer from the store's bytes.
[[nodiscard]] inline bool isTypeAhead(const QModelIndex& start, int role, const QVariant& value,
                                      int hits, Qt::MatchFlags flags) {
    return role == Qt::DisplayRole && hits == 1 && start.isValid() &&
           (flags & Qt::MatchTypeMask) == Qt::MatchStartsWith &&
           !(flags & (Qt::MatchCaseSensitive | Qt::MatchRecursive)) &&
           value.typeId() == QMetaType::QString;
}

[[nodiscard]] qsizetype findNameStartingWith(const Catalogue& catalogue, QStringView prefix,
                                             qsizetype from, std::span<const quint32> records,
                                             unsigned workers = 0);

} // namespace quarnel
