// SPDX-License-Identifier: MIT
#pragma once

#include "catalogue/parallel.h"

#include <QtGlobal>
#include <algorithm>
#include <array>
#include <atomic>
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
    std::vector<HashedRow> rows;
    std::array<std::size_t, count + 1> at{}; // where each bucket starts
    [[nodiscard]] std::span<const HashedRow> bucket(std::size_t b) const {
        return {rows.data() + at[b], at[b + 1] - at[b]};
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

// Runs work(part) for part 0 .. count - 1 on one thread for each core.
template <class Work> void runSpread(std::size_t count, const Work& work) {
    const unsigned threads = std::max(1u, unsigned(std::min<std::size_t>(count, usableCores())));
    runInParts(threads, [&](unsigned t) {
        for (std::size_t part = t; part < count; part += threads)
            work(part);
    });
}

// items records hashed and sorted: makeHasher() gives each part a hasher of its own (it
// may keep buffers), and hasher(i) the HashedRow of item i. Nothing when stop was set.
template <class MakeHasher>
[[nodiscard]] std::optional<HashBuckets>
hashIntoBuckets(std::size_t items, const MakeHasher& makeHasher, const std::atomic<bool>* stop,
                unsigned workers = 0) {
    const unsigned parts = partsFor(qsizetype(items), workers, 100'000);
    std::vector<HashedRow> hashed(items);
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
    out.rows.resize(items);
    runInParts(parts, [&](unsigned part) {
        for (std::size_t i = items * part / parts, to = items * (part + 1) / parts; i < to; ++i)
            out.rows[place[part][HashBuckets::of(hashed[i].hash)]++] = hashed[i];
    });
    hashed = {};
    runSpread(HashBuckets::count, [&](std::size_t b) {
        std::sort(out.rows.begin() + qsizetype(out.at[b]),
                  out.rows.begin() + qsizetype(out.at[b + 1]),
                  [](const HashedRow& x, const HashedRow& y) {
                      return x.hash != y.hash ? x.hash < y.hash : x.row < y.row;
                  });
    });
    return out;
}

} // namespace quarnel
