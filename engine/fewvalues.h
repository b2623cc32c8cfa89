// SPDX-License-Identifier: MIT
#pragma once

#include "catalogue/catalogue.h"
#include "rowsort.h"

#include <QCollator>
#include <atomic>
#include <optional>

namespace quarnel {

// What sortRows gives, for a column of few values (a creator, a sound, a date): each
// distinct value is found once by its bytes, the values alone are sorted, and the rows are
// then placed by counting, in the order they came in among equal values. It takes no keys
// and no second list of rows: a few bytes a value, two or four a row for its value's slot,
// and the rows it returns. Nothing when the rows hold more than one value for every sixteen
// rows (the keyed sort is the better one then) or when stop was set before the end.
// starts, when given, is filled for the rows returned.
[[nodiscard]] std::optional<RowList>
sortByFewValues(const Catalogue& catalogue, const RowList& rows, Field field, bool descending,
                const QCollator& collator, const std::atomic<bool>* stop = nullptr,
                unsigned workers = 0, ValueStarts* starts = nullptr);

} // namespace quarnel
