// SPDX-License-Identifier: MIT
#pragma once

#include "catalogue/catalogue.h"

#include <QString>
#include <atomic>
#include <optional>
#include <vector>

namespace quarnel {

// One distinct value of a column among some records, grouped as the Find filter compares
// values (case and accents folded unless asked), with how many records hold it. No text
// is kept, only where it is read: a column of ten million distinct names costs 12 bytes a
// value.
struct ValueCount {
    quint32 count = 0;
    quint32 firstRow = 0; // the first record that holds it
    quint32 shownRow = 0; // the first record with the spelling most of them have
    // That spelling, as the catalogue stores it, of the field counted.
    [[nodiscard]] QByteArrayView bytes(const Catalogue& catalogue, Field field) const {
        return catalogue.rawField(shownRow, field);
    }
    [[nodiscard]] QString value(const Catalogue& catalogue, Field field) const {
        return catalogue.decode(bytes(catalogue, field));
    }
};

// How the values of the records are counted.
struct CountRequest {
    Field field = Field::Creator;
    bool matchCase = false;
    bool matchAccents = false;
};

// The distinct values of field among rows (in any order) of the catalogue, most first, ties
// in the order of their bytes (as LC_ALL=C sort orders them); an empty field is a value of
// its own (""). Nothing when stop was set first. The records are counted in parts, one for
// each core the process may use (workers = 0): each record's value is hashed as the filter
// folds it, and the records are grouped by sorting those hashes, so that a column of
// distinct names costs no more than one of a few creators.
[[nodiscard]] std::optional<std::vector<ValueCount>>
countValues(const Catalogue& catalogue, const RowList& rows, const CountRequest& request,
            const std::atomic<bool>* stop = nullptr, unsigned workers = 0);

// Orders counts of field by value, ignoring case first, then as written.
void sortByValue(const Catalogue& catalogue, Field field, std::vector<ValueCount>& counts);

} // namespace quarnel
