// SPDX-License-Identifier: MIT
#pragma once

#include "catalogue/parallel.h"

#include <QtGlobal>
#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace quarnel {

// A record and a hash of something of it; spare is the hasher's own (a second hash).
struct HashedRow {
    quint64 hash;
    quint32 row;
    quint32 spare;
};

// Records sorted by their hash (then by row) on every core: records that hash alike lie
// side by side, in file order, within one of 256 buckets chosen by the hash's top bits.
struct HashBuckets {
    static constexpr int bits = 8;
    static constexpr std::size_t count = std::size_t(1) << bits;
    // From freshRows: touched first by a few threads, not zeroed on one.
    std::unique_ptr<HashedRow[]> rows;
    std::array<std::size_t, count + 1> at{}; // where each bucket starts
    [[nodiscard]] std::span<const HashedRow> bucket(std::size_t b) const {
        return {rows.get() + at[b], at[b + 1] - at[b]};
    }
    [[nodiscard]] static std::size_t of(quint64 hash) { return std::size_t(hash >> (64 - bits)); }
};

// Spreads a hash's bits (FNV's high bits are poor, and the buckets are chosen by them).
[[nodiscard]] constexpr quint64 mixedHash(quint64 h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    return h ^ (h >> 33);
}

// Runs work(part, state) for part 0 .. count - 1 on threads threads (at most one a part),
// each thread with a State of its own (a buffer it reuses from part to part, say).
template <class State, class Work>
void runSpreadWith(std::size_t count, const Work& work, unsigned threads) {
    threads = std::max(1u, unsigned(std::min<std::size_t>(count, threads)));
    runInParts(threads, [&](unsigned t) {
        State state{};
        for (std::size_t part = t; part < count; part += threads)
            work(part, state);
    });
}

// Runs work(part) for part 0 .. count - 1 on threads threads, as runSpreadWith.
template <class Work> void runSpread(std::size_t count, const Work& work, unsigned threads) {
    struct None {};
    runSpreadWith<None>(
        count, [&](std::size_t part, None&) { work(part); }, threads);
}

// Records worth a thread of their own: starting fifteen threads costs about a millisecond,
// what sorting a few tens of thousands of records in memory costs, or reading a thousand
// from anywhere in the file.
inline constexpr std::size_t sortedPerThread = 25'000;
inline constexpr std::size_t scatteredPerThread = 1'000;

// Threads for a job of buckets over records, read from the file or not.
[[nodiscard]] inline unsigned threadsFor(std::size_t records, bool readsTheFile) {
    return partsFor(qsizetype(records), 0,
                    qsizetype(readsTheFile ? scatteredPerThread : sortedPerThread));
}

// An array of n records, its memory touched first by eight threads at once. Left to the
// parts that fill it, the page faults of every core at once held the GUI thread up for
// 20 ms and more; zeroed on one thread, an array of ten million took 56 ms.
[[nodiscard]] inline std::unique_ptr<HashedRow[]> freshRows(std::size_t n) {
    std::unique_ptr<HashedRow[]> rows(new HashedRow[n]);
    constexpr unsigned touching = 8;
    const unsigned parts = partsFor(qsizetype(n), 0, 1'000'000) > 1 ? touching : 1;
    runInParts(parts, [&](unsigned part) {
        const std::size_t from = n * part / parts, to = n * (part + 1) / parts;
        std::fill(rows.get() + from, rows.get() + to, HashedRow{});
    });
    return rows;
}

// Sorts one bucket by hash, then by row: a pass on the hash's next eight bits into buffer,
// then each of the 256 small runs it makes (a few hundred records, in cache) by a
// comparison sort, and back. A comparison sort of the whole bucket took twice as long.
inline void sortBucket(std::span<HashedRow> rows, std::vector<HashedRow>& buffer) {
    constexpr int shift = 64 - 2 * HashBuckets::bits;
    const auto digit = [](const HashedRow& r) { return std::size_t(r.hash >> shift) & 0xff; };
    std::array<std::size_t, 257> at{};
    for (const HashedRow& r : rows)
        ++at[digit(r) + 1];
    for (std::size_t d = 0; d < 256; ++d)
        at[d + 1] += at[d];
    buffer.resize(rows.size());
    std::array<std::size_t, 256> next{};
    std::copy(at.begin(), at.end() - 1, next.begin());
    for (const HashedRow& r : rows)
        buffer[next[digit(r)]++] = r;
    for (std::size_t d = 0; d < 256; ++d) {
        std::sort(buffer.begin() + qsizetype(at[d]), buffer.begin() + qsizetype(at[d + 1]),
                  [](const HashedRow& x, const HashedRow& y) {
                      return x.hash != y.hash ? x.hash < y.hash : x.row < y.row;
                  });
    }
    std::copy(buffer.begin(), buffer.begin() + qsizetype(rows.size()), rows.begin());
}

// items records hashed and sorted: makeHasher() gives each part a hasher of its own (it
// may keep buffers), and hasher(i) the HashedRow of item i. Nothing when stop was set.
// Records read from anywhere in the file wait on memory for each: fewer a part pay.
template <class MakeHasher>
[[nodiscard]] std::optional<HashBuckets>
hashIntoBuckets(std::size_t items, const MakeHasher& makeHasher, const std::atomic<bool>* stop,
                unsigned workers = 0, std::size_t itemsPerPart = 100'000) {
    const unsigned parts = partsFor(qsizetype(items), workers, qsizetype(itemsPerPart));
    std::unique_ptr<HashedRow[]> hashed = freshRows(items);
    std::vector<std::array<std::size_t, HashBuckets::count>> perPart(parts);
    std::atomic<bool> stopped = false;
    runInParts(parts, [&](unsigned part) {
        auto hasher = makeHasher();
        std::array<std::size_t, HashBuckets::count>& counts = perPart[part];
        counts.fill(0);
        for (std::size_t i = items * part / parts, to = items * (part + 1) / parts; i < to; ++i) {
            if ((i & 4095) == 0 && stop && stop->load(std::memory_order_relaxed)) {
                stopped = true;
                return;
            }
            hashed[i] = hasher(i);
            ++counts[HashBuckets::of(hashed[i].hash)];
        }
    });
    if (stopped)
        return std::nullopt;
    // Where each part's records of each bucket go.
    HashBuckets out;
    std::vector<std::array<std::size_t, HashBuckets::count>> place(parts);
    std::size_t total = 0;
    for (std::size_t b = 0; b < HashBuckets::count; ++b) {
        out.at[b] = total;
        for (unsigned p = 0; p < parts; ++p) {
            place[p][b] = total;
            total += perPart[p][b];
        }
    }
    out.at[HashBuckets::count] = total;
    out.rows = freshRows(items);
    runInParts(parts, [&](unsigned part) {
        for (std::size_t i = items * part / parts, to = items * (part + 1) / parts; i < to; ++i)
            out.rows[place[part][HashBuckets::of(hashed[i].hash)]++] = hashed[i];
    });
    hashed.reset();
    // One buffer a thread, grown to its largest bucket: a fresh one a bucket would fault in
    // as much memory again as the records themselves.
    runSpreadWith<std::vector<HashedRow>>(
        HashBuckets::count,
        [&](std::size_t b, std::vector<HashedRow>& buffer) {
            sortBucket({out.rows.get() + out.at[b], out.at[b + 1] - out.at[b]}, buffer);
        },
        threadsFor(items, false));
    return out;
}

} // namespace quarnel
