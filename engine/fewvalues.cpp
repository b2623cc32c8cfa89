// SPDX-License-Identifier: MIT
#include "fewvalues.h"

#include "catalogue/parallel.h"

#include <QHashFunctions>
#include <algorithm>
#include <bit>
#include <memory>
#include <utility>
#include <vector>

namespace quarnel {

namespace {

constexpr quint64 rowBits = 0xFFFF'FFFFu;

// A column's distinct values, filled from several threads at once. A slot holds the upper
// half of its value's hash beside one row that holds the value, plus one (0: a free slot);
// a value's slot is the first free one from its hash on. It is full past its limit, well
// below its size, so that a free slot always ends a search.
class ValueTable {
public:
    ValueTable(const Catalogue& catalogue, Field field, std::size_t capacity, std::size_t limit)
        : m_catalogue(catalogue), m_field(field),
          m_slots(std::make_unique<std::atomic<quint64>[]>(capacity)), m_mask(capacity - 1),
          m_limit(limit) {}

    // The slot of row's value, put in the table if it is new; capacity() once the table is
    // full (more values came than its limit).
    std::size_t add(quint32 row) {
        const QByteArrayView raw = bytes(row);
        const quint64 hash = hashOf(raw);
        const quint64 mine = (hash & ~rowBits) | (quint64(row) + 1);
        for (std::size_t at = hash & m_mask;; at = (at + 1) & m_mask) {
            quint64 seen = m_slots[at].load(std::memory_order_relaxed);
            if (seen == 0) {
                // Once the table is full, each thread adds at most the one value it was
                // adding: far fewer than the slots free beyond the limit.
                if (full())
                    return capacity();
                if (m_slots[at].compare_exchange_strong(seen, mine, std::memory_order_relaxed)) {
                    if (m_used.fetch_add(1, std::memory_order_relaxed) < m_limit)
                        return at;
                    m_full.store(true, std::memory_order_relaxed);
                    return capacity();
                }
                // Another thread took the slot first: seen is what it put there.
            }
            if (holds(seen, hash, raw))
                return at;
        }
    }

    // The slot of row's value, or capacity() when the table does not hold it.
    [[nodiscard]] std::size_t slotOf(quint32 row) const {
        const QByteArrayView raw = bytes(row);
        const quint64 hash = hashOf(raw);
        for (std::size_t at = hash & m_mask;; at = (at + 1) & m_mask) {
            const quint64 seen = m_slots[at].load(std::memory_order_relaxed);
            if (seen == 0)
                return capacity();
            if (holds(seen, hash, raw))
                return at;
        }
    }

    // One row of each value, in the order of their slots.
    [[nodiscard]] RowList rows() const {
        RowList rows;
        rows.reserve(std::min(m_used.load(std::memory_order_relaxed), capacity()));
        for (std::size_t at = 0; at < capacity(); ++at) {
            if (const quint64 seen = m_slots[at].load(std::memory_order_relaxed))
                rows.push_back(quint32((seen & rowBits) - 1));
        }
        return rows;
    }

    [[nodiscard]] bool full() const { return m_full.load(std::memory_order_relaxed); }
    [[nodiscard]] std::size_t capacity() const { return m_mask + 1; }

private:
    [[nodiscard]] QByteArrayView bytes(quint32 row) const {
        return m_field == Field::Name ? m_catalogue.rawName(row)
                                      : m_catalogue.rawField(row, m_field);
    }
    [[nodiscard]] static quint64 hashOf(QByteArrayView raw) {
        return quint64(qHashBits(raw.data(), std::size_t(raw.size()), 0));
    }
    [[nodiscard]] bool holds(quint64 seen, quint64 hash, QByteArrayView raw) const {
        return (seen & ~rowBits) == (hash & ~rowBits) &&
               bytes(quint32((seen & rowBits) - 1)) == raw;
    }

    const Catalogue& m_catalogue;
    Field m_field;
    std::unique_ptr<std::atomic<quint64>[]> m_slots;
    std::size_t m_mask;
    std::size_t m_limit;
    std::atomic<std::size_t> m_used{0};
    std::atomic<bool> m_full{false};
};

bool stopped(const std::atomic<bool>* stop) {
    return stop && stop->load(std::memory_order_relaxed);
}

enum class Filled { Every, TooMany, Stopped };

// Every value of rows into table, in parts on several threads, and the slot of each row's
// value into rowSlots (one for each of rows).
template <class Slot>
Filled fill(ValueTable& table, const RowList& rows, Slot* rowSlots, unsigned parts,
            const std::atomic<bool>* stop) {
    runInParts(parts, [&](unsigned part) {
        const std::size_t n = rows.size();
        for (std::size_t i = n * part / parts, to = n * (part + 1) / parts; i < to; ++i) {
            if ((i & 255) == 0 && (table.full() || stopped(stop)))
                return;
            const std::size_t slot = table.add(rows[i]);
            if (slot == table.capacity())
                return;
            rowSlots[i] = Slot(slot);
        }
    });
    if (stopped(stop))
        return Filled::Stopped;
    return table.full() ? Filled::TooMany : Filled::Every;
}

// The rank of each slot's value in the order the values sort in (values the collator holds
// equal share one), and how many ranks there are.
struct Ranks {
    std::vector<quint32> ofSlot;
    quint32 count = 0;
};

std::optional<Ranks> rank(const ValueTable& table, const Catalogue& catalogue, Field field,
                          bool descending, const QCollator& collator, const std::atomic<bool>* stop,
                          unsigned workers) {
    ValueStarts starts;
    const std::optional<RowList> values =
        sortRows(catalogue, table.rows(), field, descending, collator, stop, workers, &starts);
    if (!values)
        return std::nullopt;
    Ranks ranks{std::vector<quint32>(table.capacity(), 0), 0};
    for (std::size_t i = 0; i < values->size(); ++i) {
        if (i && starts[i])
            ++ranks.count;
        ranks.ofSlot[table.slotOf((*values)[i])] = ranks.count;
    }
    ++ranks.count;
    return ranks;
}

// Rows placed by the ranks of their values, equal ones in the order they came in: each part
// counts its rows of each rank, and then writes them where those counts say.
template <class Slot>
std::optional<RowList> place(const Slot* rowSlots, const Ranks& ranks, const RowList& rows,
                             unsigned parts, const std::atomic<bool>* stop, ValueStarts* starts) {
    const std::size_t n = rows.size();
    const std::size_t width = ranks.count;
    std::vector<quint32> at(std::size_t(parts) * width, 0);
    runInParts(parts, [&](unsigned part) {
        quint32* const counts = at.data() + std::size_t(part) * width;
        for (std::size_t i = n * part / parts, to = n * (part + 1) / parts; i < to; ++i)
            ++counts[ranks.ofSlot[rowSlots[i]]];
    });
    if (stopped(stop))
        return std::nullopt;
    if (starts)
        starts->assign(n, false);
    quint32 next = 0;
    for (std::size_t r = 0; r < width; ++r) {
        if (starts && next < n)
            (*starts)[next] = true;
        for (std::size_t part = 0; part < parts; ++part)
            next += std::exchange(at[part * width + r], next);
    }
    RowList sorted(n);
    runInParts(parts, [&](unsigned part) {
        quint32* const into = at.data() + std::size_t(part) * width;
        for (std::size_t i = n * part / parts, to = n * (part + 1) / parts; i < to; ++i)
            sorted[into[ranks.ofSlot[rowSlots[i]]]++] = rows[i];
    });
    if (stopped(stop))
        return std::nullopt;
    return sorted;
}

// The sort with a table of capacity slots, each row's slot held as a Slot. Nothing when
// stopped, when a larger table is needed (tooMany set) or when the values are more than most.
template <class Slot>
std::optional<RowList>
sortWithTable(const Catalogue& catalogue, const RowList& rows, Field field, bool descending,
              const QCollator& collator, const std::atomic<bool>* stop, unsigned workers,
              ValueStarts* starts, std::size_t capacity, std::size_t limit, bool& tooMany) {
    const std::size_t n = rows.size();
    const unsigned parts = partsFor(qsizetype(n), workers, 50'000);
    ValueTable table(catalogue, field, capacity, limit);
    const std::unique_ptr<Slot[]> rowSlots(new Slot[n]);
    const Filled filled = fill(table, rows, rowSlots.get(), parts, stop);
    tooMany = filled == Filled::TooMany;
    if (filled != Filled::Every)
        return std::nullopt;
    const std::optional<Ranks> ranks =
        rank(table, catalogue, field, descending, collator, stop, workers);
    if (!ranks)
        return std::nullopt;
    // A count of each rank for each part: at most two bytes a row, in fewer parts if need be.
    const unsigned placing =
        workers ? parts
                : unsigned(std::clamp<std::size_t>(n / (2 * std::size_t(ranks->count)), 1, parts));
    return place(rowSlots.get(), *ranks, rows, placing, stop, starts);
}

} // namespace

std::optional<RowList> sortByFewValues(const Catalogue& catalogue, const RowList& rows, Field field,
                                       bool descending, const QCollator& collator,
                                       const std::atomic<bool>* stop, unsigned workers,
                                       ValueStarts* starts) {
    const std::size_t n = rows.size();
    const std::size_t most = n / 16;
    if (std::size_t(catalogue.size()) >= std::size_t(rowBits))
        return std::nullopt; // a row and the one after it must fit a slot's lower half
    // A table of two-byte slots first, whose slots a row's two bytes can tell; a larger one
    // only when the values are more. Either way the table's pages are few when the values
    // are, and a column of many values is given up on as soon as they are found too many.
    const std::size_t largest = std::bit_ceil(std::max<std::size_t>(8192, most / 7 * 10));
    for (std::size_t capacity = std::min<std::size_t>(largest, 65536);; capacity = largest) {
        const std::size_t limit = std::min(most, capacity / 10 * 7);
        bool tooMany = false;
        std::optional<RowList> sorted =
            capacity <= 65536
                ? sortWithTable<quint16>(catalogue, rows, field, descending, collator, stop,
                                         workers, starts, capacity, limit, tooMany)
                : sortWithTable<quint32>(catalogue, rows, field, descending, collator, stop,
                                         workers, starts, capacity, limit, tooMany);
        if (sorted || !tooMany || capacity == largest)
            return sorted;
    }
}

} // namespace quarnel
