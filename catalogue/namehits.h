// SPDX-License-Identifier: MIT
#pragma once

#include "catalogue.h"

#include <utility>

namespace quarnel {

// Records of a list, in catalogue order: these positions, or every record with no list at
// all (a list of every position would cost 4 bytes a record). What a name search found.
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
    [[nodiscard]] RowList toList() const {
        if (m_every < 0)
            return m_rows;
        RowList all(static_cast<std::size_t>(m_every));
        for (std::size_t k = 0; k < all.size(); ++k)
            all[k] = quint32(k);
        return all;
    }

private:
    RowList m_rows;
    qsizetype m_every = -1; // the catalogue's size when every record was found
};

} // namespace quarnel
