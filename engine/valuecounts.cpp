// SPDX-License-Identifier: MIT
#include "valuecounts.h"

#include "catalogue/parallel.h"
#include "fieldfilter.h"
#include "hashbuckets.h"

#include <algorithm>
#include <array>
#include <span>

namespace quarnel {

namespace {

// Each record's hash is of its value as the filter folds it; its spare a hash of its bytes
// as they are: records of one spelling are told by the second, without going back to the
// record (which, in the order of the hashes, would be a read from anywhere in the
// catalogue).
using Keyed = HashedRow;

// Hashes what a field folds to, code unit by code unit, so that an ASCII field hashed on its
// bytes and other text hashed after its fold agree wherever their folds do.
class FoldHasher {
public:
    FoldHasher(const Catalogue& catalogue, const CountRequest& request)
        : m_catalogue(catalogue), m_request(request) {}
    [[nodiscard]] quint64 operator()(QByteArrayView bytes) {
        quint64 h = 0xcbf29ce484222325ull;
        if (isAscii(bytes)) {
            for (const char c : bytes) {
                char16_t unit = static_cast<unsigned char>(c);
                if (!m_request.matchCase && unit >= 'A' && unit <= 'Z')
                    unit += 32;
                h = (h ^ unit) * 0x100000001b3ull;
            }
            return mixedHash(h);
        }
        m_catalogue.decodeInto(bytes, m_decoded);
        foldForFindInto(m_decoded, m_request.matchCase, m_request.matchAccents, m_folded);
        for (const QChar c : std::as_const(m_folded))
            h = (h ^ c.unicode()) * 0x100000001b3ull;
        return mixedHash(h);
    }
    // The field's fold, for the rare records whose hashes meet by chance.
    [[nodiscard]] QString folded(QByteArrayView bytes) const {
        return foldForFind(m_catalogue.decode(bytes), m_request.matchCase, m_request.matchAccents);
    }

private:
    const Catalogue& m_catalogue;
    const CountRequest& m_request;
    QString m_decoded, m_folded; // kept from record to record
};

static_assert(sizeof(ValueCount) == 12, "the counts pane holds one a value");

// A value while the values are counted and ordered: the spelling's bytes beside it, and
// their first sixteen, big-endian, so that most ties are told without a read of the
// catalogue from anywhere. What is kept of it is a ValueCount.
struct Tally {
    QByteArrayView bytes;
    ValueCount value;
    std::array<quint64, 2> leading{};
};

// One run of records with the same hash: its values, grouped as the filter compares them
// (nearly always one), each shown in its most common spelling. Two spellings of one value
// whose hashes meet would be counted as one spelling: the value's count stays right, only
// which spelling shows it could differ.
void countRun(std::span<const Keyed> run, const Catalogue& catalogue, Field field,
              const FoldHasher& hasher, std::vector<Tally>& out) {
    struct Spelling {
        quint32 hash;
        QByteArrayView bytes;
        quint32 row; // its first
        quint32 count;
    };
    struct Group {
        std::optional<QString> folded; // worked out once a second spelling comes
        Tally shown;
        std::vector<Spelling> spellings;
    };
    std::vector<Group> groups;
    const auto spellingIn = [](Group& g, quint32 hash) {
        return std::find_if(g.spellings.begin(), g.spellings.end(),
                            [hash](const Spelling& s) { return s.hash == hash; });
    };
    for (const Keyed& k : run) { // in file order: a run is sorted by row
        auto g = std::find_if(groups.begin(), groups.end(), [&](Group& gr) {
            return spellingIn(gr, k.spare) != gr.spellings.end();
        });
        if (g != groups.end()) {
            ++g->shown.value.count;
            ++spellingIn(*g, k.spare)->count;
            continue;
        }
        // A spelling not seen in this run: of a value seen, or (by chance) of another value.
        const QByteArrayView bytes = catalogue.rawField(k.row, field);
        if (!groups.empty()) {
            const QString folded = hasher.folded(bytes);
            g = std::find_if(groups.begin(), groups.end(), [&](Group& gr) {
                if (!gr.folded)
                    gr.folded = hasher.folded(gr.shown.bytes);
                return *gr.folded == folded;
            });
        }
        if (g == groups.end()) {
            groups.push_back(Group{std::nullopt, Tally{bytes, ValueCount{0, k.row, k.row}}, {}});
            g = groups.end() - 1;
        }
        ++g->shown.value.count;
        g->spellings.push_back(Spelling{k.spare, bytes, k.row, 1});
    }
    for (Group& g : groups) {
        // The most common spelling; the first seen among equals (max_element keeps it).
        const auto best = std::max_element(
            g.spellings.begin(), g.spellings.end(),
            [](const Spelling& a, const Spelling& b) { return a.count < b.count; });
        g.shown.bytes = best->bytes;
        g.shown.value.shownRow = best->row;
        for (qsizetype i = 0; i < 16; ++i) {
            quint64& word = g.shown.leading[std::size_t(i / 8)];
            word = (word << 8) |
                   (i < best->bytes.size() ? static_cast<unsigned char>(best->bytes[i]) : 0);
        }
        out.push_back(g.shown);
    }
}

bool countBefore(const Tally& a, const Tally& b) {
    if (a.value.count != b.value.count)
        return a.value.count > b.value.count;
    if (a.leading != b.leading)
        return a.leading < b.leading;
    return a.bytes.compare(b.bytes) < 0;
}

// Sorts on every core: the values are cut into ranges at splitters taken from a sorted
// sample, and each range is sorted on its own (no merge, which would end on one core).
void sortInParallel(std::vector<Tally>& v) {
    const std::size_t ranges = std::min<std::size_t>(usableCores() * 4, v.size() / 20'000 + 1);
    if (ranges < 2) {
        std::sort(v.begin(), v.end(), countBefore);
        return;
    }
    std::vector<Tally> sample;
    for (std::size_t i = 0; i < ranges * 32; ++i)
        sample.push_back(v[v.size() * i / (ranges * 32)]);
    std::sort(sample.begin(), sample.end(), countBefore);
    std::vector<Tally> splitters;
    for (std::size_t r = 1; r < ranges; ++r)
        splitters.push_back(sample[r * 32]);
    const auto rangeOf = [&](const Tally& c) {
        return std::size_t(std::upper_bound(splitters.begin(), splitters.end(), c, countBefore) -
                           splitters.begin());
    };
    // Each chunk's values of each range, counted, then placed.
    const std::size_t chunks = usableCores();
    std::vector<std::vector<std::size_t>> counts(chunks, std::vector<std::size_t>(ranges, 0));
    std::vector<std::uint16_t> range(v.size());
    runSpread(
        chunks,
        [&](std::size_t c) {
            for (std::size_t i = v.size() * c / chunks; i < v.size() * (c + 1) / chunks; ++i)
                ++counts[c][range[i] = std::uint16_t(rangeOf(v[i]))];
        },
        threadsFor(v.size(), false));
    std::vector<std::size_t> starts(ranges + 1, 0);
    std::vector<std::vector<std::size_t>> place(chunks, std::vector<std::size_t>(ranges));
    for (std::size_t r = 0, total = 0; r < ranges; ++r) {
        starts[r] = total;
        for (std::size_t c = 0; c < chunks; ++c) {
            place[c][r] = total;
            total += counts[c][r];
        }
        starts[r + 1] = total;
    }
    std::vector<Tally> out(v.size());
    runSpread(
        chunks,
        [&](std::size_t c) {
            for (std::size_t i = v.size() * c / chunks; i < v.size() * (c + 1) / chunks; ++i)
                out[place[c][range[i]]++] = v[i];
        },
        threadsFor(v.size(), false));
    runSpread(
        ranges,
        [&](std::size_t r) {
            std::sort(out.begin() + starts[r], out.begin() + starts[r + 1], countBefore);
        },
        threadsFor(v.size(), false));
    v = std::move(out);
}

template <class RowAt>
std::optional<std::vector<ValueCount>> counted(const Catalogue& catalogue, std::size_t rows,
                                               RowAt rowAt, const CountRequest& request,
                                               const std::atomic<bool>* stop, unsigned workers) {
    const auto makeHasher = [&] {
        return [&, hash = FoldHasher(catalogue, request)](std::size_t i) mutable {
            const quint32 row = rowAt(i);
            const QByteArrayView bytes = catalogue.rawField(row, request.field);
            return Keyed{hash(bytes), row, quint32(qHash(bytes))};
        };
    };
    const std::optional<HashBuckets> sorted = hashIntoBuckets(rows, makeHasher, stop, workers);
    if (!sorted)
        return std::nullopt;
    std::vector<std::vector<Tally>> perBucket(HashBuckets::count);
    runSpread(
        HashBuckets::count,
        [&](std::size_t b) {
            FoldHasher hasher(catalogue, request);
            const std::span<const Keyed> all = sorted->bucket(b);
            for (std::size_t i = 0; i < all.size();) {
                std::size_t j = i + 1;
                while (j < all.size() && all[j].hash == all[i].hash)
                    ++j;
                countRun(all.subspan(i, j - i), catalogue, request.field, hasher, perBucket[b]);
                i = j;
            }
        },
        threadsFor(rows, true));
    std::vector<Tally> tallies;
    std::size_t values = 0;
    for (const auto& b : perBucket)
        values += b.size();
    tallies.reserve(values);
    for (auto& b : perBucket) {
        tallies.insert(tallies.end(), b.begin(), b.end());
        std::vector<Tally>().swap(b);
    }
    sortInParallel(tallies);
    std::vector<ValueCount> out(tallies.size());
    const std::size_t chunks = usableCores();
    runSpread(
        chunks,
        [&](std::size_t c) {
            for (std::size_t i = out.size() * c / chunks; i < out.size() * (c + 1) / chunks; ++i)
                out[i] = tallies[i].value;
        },
        threadsFor(out.size(), false));
    return out;
}

} // namespace

std::optional<std::vector<ValueCount>> countValues(const Catalogue& catalogue, const RowList& rows,
                                                   const CountRequest& request,
                                                   const std::atomic<bool>* stop,
                                                   unsigned workers) {
    return counted(
        catalogue, rows.size(), [&rows](std::size_t i) { return rows[i]; }, request, stop, workers);
}

void sortByValue(const Catalogue& catalogue, Field field, std::vector<ValueCount>& counts) {
    std::vector<std::pair<QString, ValueCount>> named;
    named.reserve(counts.size());
    for (const ValueCount& c : counts)
        named.emplace_back(c.value(catalogue, field), c);
    std::sort(named.begin(), named.end(), [](const auto& a, const auto& b) {
        const int folded = a.first.compare(b.first, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a.first < b.first;
    });
    for (std::size_t i = 0; i < named.size(); ++i)
        counts[i] = named[i].second;
}

} // namespace quarnel
