// SPDX-License-Identifier: MIT
#pragma once

#include "catalogue/catalogue.h"

#include <QStringView>
#include <utility>

namespace quarnel {

// What a name search found: positions of records in catalogue order, or, when it found
// every record, no list at all (a list of every position would cost 4 bytes a record).
class NameHits {
public:
    NameHits() = default;
    explicit NameHits(RowList rows) : m_rows(std::move(rows)) {}
    [[nodiscard]] static NameHits everyRecord(qsizetype count) {
        NameHits all;
        all.m_every = count;
        return all;
    }

    [[nodiscard]] qsizetype size() const {
        return m_every >= 0 ? m_every : qsizetype(m_rows.size());
    }
    // The record of result i, which must lie in [0, size()).
    [[nodiscard]] qsizetype operator[](qsizetype i) const {
        return m_every >= 0 ? i : qsizetype(m_rows[std::size_t(i)]);
    }
    [[nodiscard]] bool isEveryRecord() const { return m_every >= 0; }
    // The positions as listed; empty when every record was found.
    [[nodiscard]] const RowList& listed() const { return m_rows; }
    // Every position, listed.
    [[nodiscard]] RowList toList() const;

private:
    RowList m_rows;
    qsizetype m_every = -1; // the catalogue's size when every record was found
};

// The records whose name contains text, in catalogue order. The match is exact and
// case-sensitive, character for character; an empty text matches every non-empty name
// and an empty name matches nothing. Large catalogues are searched in parts on several
// threads (workers; 0: one for each core the process may use); the result is the same.
[[nodiscard]] NameHits findNames(const Catalogue& catalogue, QStringView text,
                                 unsigned workers = 0);

} // namespace quarnel
