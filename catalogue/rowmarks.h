// SPDX-License-Identifier: MIT
#pragma once

#include "catalogue.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <vector>

namespace quarnel {

// Rows found by a job over many rows, marked a bit a row while the job runs in parts and
// listed once counted: lists of each part's rows joined into one would hold every
// position twice for a moment.
class RowMarks {
public:
    explicit RowMarks(qsizetype rows) : m_rows(rows), m_words(std::size_t(rows + 63) / 64, 0) {}

    // The rows of part `part` of `parts`: each starts at a multiple of 64 rows, so no two
    // parts write to the same word.
    [[nodiscard]] qsizetype partBegin(unsigned part, unsigned parts) const {
        const qsizetype begin = std::min(m_rows, 64 * (qsizetype(m_words.size()) * part / parts));
        Q_ASSERT(begin % 64 == 0 || begin == m_rows);
        return begin;
    }
    void mark(qsizetype row) { m_words[std::size_t(row / 64)] |= quint64(1) << (row % 64); }

    [[nodiscard]] qsizetype count() const {
        qsizetype total = 0;
        for (const quint64 word : m_words)
            total += std::popcount(word);
        return total;
    }
    // The marked rows in order, each as rowAt(row).
    template <class RowAt> [[nodiscard]] RowList list(const RowAt& rowAt) const {
        RowList out;
        out.reserve(std::size_t(count()));
        for (std::size_t w = 0; w < m_words.size(); ++w) {
            for (quint64 word = m_words[w]; word; word &= word - 1)
                out.push_back(quint32(rowAt(qsizetype(64 * w) + std::countr_zero(word))));
        }
        return out;
    }

private:
    qsizetype m_rows;
    std::vector<quint64> m_words;
};

} // namespace quarnel
