// SPDX-License-Identifier: MIT
#pragma once

#include "catalogue/catalogue.h"
#include "fieldfilter.h"

#include <QCollator>
#include <atomic>
#include <optional>
#include <span>
#include <vector>

namespace quarnel {

// Where each value begins in a sorted list: true for its first row and for every row whose
// value differs from the one before.
using ValueStarts = std::vector<bool>;

// Orders rows by one field as the user's locale sorts text, numbers by their value ("Doom 2"
// before "Doom 10"); rows of equal value keep the order they came in. Descending reverses
// the order of values, not of equal rows. Runs in parts on several threads; nothing when
// stop was set before the end. workers = 0: one part for each core the process may use.
// Text is sorted on compact keys of the ranks of its first twelve characters, worked out
// as they are needed: besides the rows in order, a sort holds at most 2 bytes a record of
// keys, a byte a record when starts is given, and 8 bytes for each row whose first
// characters hold a digit, a character of no rank of its own, or two the collation takes
// as one letter. starts, when given, is filled for the rows returned.
[[nodiscard]] std::optional<RowList> sortRows(const Catalogue& catalogue, const RowList& rows,
                                              Field field, bool descending,
                                              const QCollator& collator,
                                              const std::atomic<bool>* stop = nullptr,
                                              unsigned workers = 0, ValueStarts* starts = nullptr);

// The first count rows of what sortRows would give, in that order, found without sorting
// the rest: a sorted table's first screen before the whole order is done.
[[nodiscard]] std::optional<RowList> firstRows(const Catalogue& catalogue, const RowList& rows,
                                               Field field, bool descending,
                                               const QCollator& collator, std::size_t count,
                                               const std::atomic<bool>* stop = nullptr);

// What sortRows would give for the rows marked in `within` (a flag a record, or every
// record when empty), descending or not, read from order, the ascending sortRows of every
// record: no comparison but where equal values meet, to keep their file order, and none at
// all when the order's value starts are given.
[[nodiscard]] std::optional<RowList> fromFullOrder(const Catalogue& catalogue, const RowList& order,
                                                   const std::vector<bool>& within, Field field,
                                                   bool descending, const QCollator& collator,
                                                   const std::atomic<bool>* stop = nullptr,
                                                   const ValueStarts* starts = nullptr);

// A column rows are ordered by, and which way.
struct SortColumn {
    Field field = Field::Name;
    bool descending = false;
};

// Rows of another catalogue placed among rows of catalogue already in the order of columns
// (sortRows by the last column, then stably by each before it): the others in that order
// among themselves, each after every row of sorted that does not sort after it, each given
// as base + its row. For a few rows: each is compared with a few of sorted only. Nothing
// when stop was set before the end.
[[nodiscard]] std::optional<RowList> placeAmong(const Catalogue& catalogue, const RowList& sorted,
                                                const Catalogue& other, const RowList& otherRows,
                                                quint32 base, std::span<const SortColumn> columns,
                                                const QCollator& collator,
                                                const std::atomic<bool>* stop = nullptr);

// The collator the Find window sorts with: the user's locale, numbers by value, case
// ignored as far as the locale allows.
[[nodiscard]] QCollator findCollator();

} // namespace quarnel
