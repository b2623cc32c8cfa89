// SPDX-License-Identifier: MIT
#include "changes.h"

#include "catalogue/largeallocator.h"
#include "fieldfilter.h"
#include "hashbuckets.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace quarnel {

namespace {

// Two versions compare as text. Where both hold their text alike (both UTF-8, or both
// Windows-1252, whose every byte is one character), the bytes are compared as they are;
// else the Windows-1252 side is converted to UTF-8, byte by byte, into a buffer.
class TextForm {
public:
    TextForm(const Catalogue& before, const Catalogue& after)
        : m_convert(before.storesUtf8() != after.storesUtf8()) {}
    // Whether c's text is hashed as UTF-8 (else as its Windows-1252 bytes).
    [[nodiscard]] bool asUtf8(const Catalogue& c) const { return m_convert || c.storesUtf8(); }
    [[nodiscard]] QByteArrayView of(const Catalogue& c, QByteArrayView bytes,
                                    QByteArray& buffer) const {
        if (!m_convert || c.storesUtf8() || isAscii(bytes))
            return bytes;
        buffer.resize(0);
        appendUtf8Of1252(bytes, buffer);
        return buffer;
    }

private:
    bool m_convert;
};

quint64 rotl(quint64 x, int r) {
    return (x << r) | (x >> (64 - r));
}

// Two 64-bit hashes of bytes in one pass: each a different mix, so that two texts that meet
// in one by chance are told apart by the other. Each keeps four lanes, one for every fourth
// word of eight bytes: the lanes do not wait on each other, so a step costs what its
// multiplications cost rather than their latency. The last block is the text's last 32
// bytes, or padded with zeros in a text shorter than that; the length, mixed in first,
// tells them apart.
class LineHash {
public:
    explicit LineHash(quint64 length)
        : m_a{0x9e3779b97f4a7c15ull ^ length, 0x6a09e667f3bcc909ull, 0xbb67ae8584caa73bull,
              0x3c6ef372fe94f82bull},
          m_b{0xc2b2ae3d27d4eb4full + length, 0xa54ff53a5f1d36f1ull, 0x510e527fade682d1ull,
              0x9b05688c2b3e6c1full} {}
    void block(const char* p) {
        quint64 w[4];
        std::memcpy(w, p, sizeof w);
        lane(0, w[0]);
        lane(1, w[1]);
        lane(2, w[2]);
        lane(3, w[3]);
    }
    [[nodiscard]] std::pair<quint64, quint64> result() const { return {joined(m_a), joined(m_b)}; }

private:
    void lane(std::size_t i, quint64 w) {
        m_a[i] = rotl(m_a[i] ^ w, 29) * 0xbf58476d1ce4e5b9ull;
        const quint64 b = (m_b[i] + w) * 0x94d049bb133111ebull;
        m_b[i] = b ^ (b >> 31);
    }
    static quint64 joined(const std::array<quint64, 4>& l) {
        return mixedHash(l[0] ^ rotl(l[1], 16) * 0xff51afd7ed558ccdull ^
                         rotl(l[2], 32) * 0xc4ceb9fe1a85ec53ull ^ rotl(l[3], 48));
    }
    std::array<quint64, 4> m_a, m_b;
};

std::pair<quint64, quint64> hashOf(QByteArrayView bytes) {
    LineHash h{quint64(bytes.size())};
    const char* p = bytes.data();
    std::size_t left = std::size_t(bytes.size());
    for (; left >= 32; p += 32, left -= 32)
        h.block(p);
    if (left == 0)
        return h.result();
    if (bytes.size() >= 32) {
        // The last 32 bytes, some of them hashed already: no copy into a padded block,
        // which cost a fifth of the hashing for lines of a hundred bytes.
        h.block(bytes.data() + bytes.size() - 32);
        return h.result();
    }
    char last[32] = {};
    std::memcpy(last, p, left);
    h.block(last);
    return h.result();
}

// What a record is compared by: its whole line, or its name and creator.
enum class Key { Line, NameAndCreator };

// The key's text, in buffer where it is not the store's own bytes.
QByteArrayView keyText(const Catalogue& c, const TextForm& form, quint32 row, Key key,
                       QByteArray& buffer) {
    if (key == Key::Line)
        return form.of(c, c.rawLine(row), buffer);
    // The name and the creator, a TAB between: two fields, never one run into the other.
    QByteArray part;
    buffer = form.of(c, c.rawField(row, Field::Name), part).toByteArray();
    buffer += '\t';
    buffer += form.of(c, c.rawField(row, Field::Creator), part);
    return buffer;
}

bool sameKey(const Catalogue& a, quint32 rowA, const Catalogue& b, quint32 rowB,
             const TextForm& form, Key key) {
    QByteArray bufferA, bufferB;
    return keyText(a, form, rowA, key, bufferA) == keyText(b, form, rowB, key, bufferB);
}

std::optional<HashBuckets> hashed(const Catalogue& c, const TextForm& form, const RowList* rows,
                                  Key key, const std::atomic<bool>* stop, unsigned workers) {
    const std::size_t items = rows ? rows->size() : std::size_t(c.size());
    return hashIntoBuckets(
        items,
        [&] {
            return [&, buffer = QByteArray()](std::size_t i) mutable {
                const quint32 row = rows ? (*rows)[i] : quint32(i);
                const auto [first, second] = hashOf(keyText(c, form, row, key, buffer));
                return HashedRow{first, row, quint32(second)};
            };
        },
        stop, workers, rows ? scatteredPerThread : 100'000);
}

// The records of each version left unpaired: those whose key meets none of the other's.
struct Unpaired {
    RowList before, after;
    RowList pairedBefore, pairedAfter; // the pairs, in the after version's order once sorted
};

// Records of one hash on both sides: each record of after takes the first of before that
// is equal and not taken (nearly always the run holds one key, one record each side).
// The pairs are kept where they are asked for (lines paired are only unchanged).
template <class Same>
void pairRun(std::span<const HashedRow> a, std::span<const HashedRow> b, const Same& same,
             bool keepPairs, Unpaired& out) {
    const auto paired = [&](quint32 was, quint32 now) {
        if (keepPairs) {
            out.pairedBefore.push_back(was);
            out.pairedAfter.push_back(now);
        }
    };
    if (a.size() == 1 && b.size() == 1) {
        if (same(a[0], b[0])) {
            paired(a[0].row, b[0].row);
        } else {
            out.before.push_back(a[0].row);
            out.after.push_back(b[0].row);
        }
        return;
    }
    std::vector<bool> taken(a.size(), false);
    for (const HashedRow& y : b) {
        std::size_t x = 0;
        while (x < a.size() && (taken[x] || !same(a[x], y)))
            ++x;
        if (x < a.size()) {
            taken[x] = true;
            paired(a[x].row, y.row);
        } else {
            out.after.push_back(y.row);
        }
    }
    for (std::size_t x = 0; x < a.size(); ++x) {
        if (!taken[x])
            out.before.push_back(a[x].row);
    }
}

// The length of the run of one hash from i.
std::size_t runOf(std::span<const HashedRow> rows, std::size_t i) {
    std::size_t end = i;
    while (end < rows.size() && rows[end].hash == rows[i].hash)
        ++end;
    return end - i;
}

// Pairs records of the two versions with equal keys, in file order within each key.
void pairBucket(std::span<const HashedRow> a, std::span<const HashedRow> b, const Catalogue& before,
                const Catalogue& after, const TextForm& form, Key key, Unpaired& out) {
    // Whole lines are told apart by their two hashes, 96 bits together (a false meeting
    // among ten million lines has odds far below one in 10^20), without a read of either
    // line again, which in the hashes' order would be a read from anywhere in the file;
    // names and creators, few once the lines are paired, by their text.
    const auto same = [&](const HashedRow& x, const HashedRow& y) {
        return key == Key::Line ? x.spare == y.spare
                                : sameKey(before, x.row, after, y.row, form, key);
    };
    std::size_t i = 0, j = 0;
    while (i < a.size() || j < b.size()) {
        if (j == b.size() || (i < a.size() && a[i].hash < b[j].hash)) {
            out.before.push_back(a[i++].row);
        } else if (i == a.size() || b[j].hash < a[i].hash) {
            out.after.push_back(b[j++].row);
        } else {
            const std::size_t n = runOf(a, i), m = runOf(b, j);
            pairRun(a.subspan(i, n), b.subspan(j, m), same, key != Key::Line, out);
            i += n;
            j += m;
        }
    }
}

// Pairs the records of two versions hashed by key, on every core.
Unpaired pairBuckets(const HashBuckets& a, const HashBuckets& b, const Catalogue& before,
                     const Catalogue& after, const TextForm& form, Key key) {
    std::vector<Unpaired> perBucket(HashBuckets::count);
    runSpread(
        HashBuckets::count,
        [&](std::size_t k) {
            pairBucket(a.bucket(k), b.bucket(k), before, after, form, key, perBucket[k]);
        },
        threadsFor(a.at.back() + b.at.back(), key != Key::Line));
    Unpaired all;
    for (Unpaired& u : perBucket) {
        all.before.insert(all.before.end(), u.before.begin(), u.before.end());
        all.after.insert(all.after.end(), u.after.begin(), u.after.end());
        all.pairedBefore.insert(all.pairedBefore.end(), u.pairedBefore.begin(),
                                u.pairedBefore.end());
        all.pairedAfter.insert(all.pairedAfter.end(), u.pairedAfter.begin(), u.pairedAfter.end());
    }
    std::sort(all.before.begin(), all.before.end());
    std::sort(all.after.begin(), all.after.end());
    return all;
}

// A line as the comparison knows it: its two hashes, 96 bits of them (see pairBucket).
// No initial values: an array of them is made without writing it, then hashed into.
struct LineId {
    quint32 low, high, spare;
    [[nodiscard]] quint64 hash() const { return quint64(high) << 32 | low; }
    [[nodiscard]] bool operator==(const LineId&) const = default;
};

// Every line of a version by its row, in memory of huge pages: 120 MB at ten million lines
// faulted in page by page took longer than hashing them.
using LineIds = std::vector<LineId, LargeAllocator<LineId>>;

} // namespace

struct LineHashes {
    const Catalogue* of;
    bool asUtf8; // hashed as UTF-8 text, else as Windows-1252 bytes
    LineIds lines;
};

namespace {

// The lines of c, hashed in the form the comparison compares them in.
std::optional<LineIds> lineIdsOf(const Catalogue& c, const TextForm& form,
                                 const std::atomic<bool>* stop, unsigned workers) {
    const std::size_t n = std::size_t(c.size());
    LineIds ids(n);
    const unsigned parts = partsFor(qsizetype(n), workers, 100'000);
    std::atomic<bool> stopped = false;
    runInParts(parts, [&](unsigned part) {
        QByteArray buffer;
        for (std::size_t i = n * part / parts, to = n * (part + 1) / parts; i < to; ++i) {
            if ((i & 4095) == 0 && stop && stop->load(std::memory_order_relaxed)) {
                stopped = true;
                return;
            }
            const auto [first, second] = hashOf(form.of(c, c.rawLine(qsizetype(i)), buffer));
            ids[i] = LineId{quint32(first), quint32(first >> 32), quint32(second)};
        }
    });
    if (stopped)
        return std::nullopt;
    return ids;
}

// A place in each version's lines: a row of the one before and a row of the one after.
struct Place {
    std::size_t before = 0, after = 0;
};

// Where the walk of the two versions' lines in step meets again after lines that differ:
// the nearest place (fewest lines passed on both sides together) where they hold the same
// line. An edited, added or dropped line is found among the next few; a block of lines
// through a table of the next lines of the version after.
class Resync {
public:
    Resync(std::span<const LineId> before, std::span<const LineId> after)
        : m_before(before), m_after(after) {}
    // The meeting from at, before end; nothing where none lies near.
    [[nodiscard]] std::optional<Place> from(Place at, Place end) {
        if (const std::optional<Place> near = nearby(at, end))
            return near;
        for (const std::size_t reach : {std::size_t(1) << 12, std::size_t(1) << 17}) {
            if (const std::optional<Place> far = throughTable(at, end, reach))
                return far;
        }
        return std::nullopt;
    }
    std::size_t work = 0; // lines looked at, which the walk bounds

private:
    [[nodiscard]] std::optional<Place> nearby(Place at, Place end) {
        constexpr std::size_t most = 16;
        for (std::size_t steps = 1; steps <= most; ++steps) {
            for (std::size_t b = 0; b <= steps; ++b) {
                const Place p{at.before + b, at.after + steps - b};
                if (p.before < end.before && p.after < end.after &&
                    m_before[p.before] == m_after[p.after])
                    return p;
            }
        }
        work += most * most / 2;
        return std::nullopt;
    }
    [[nodiscard]] std::optional<Place> throughTable(Place at, Place end, std::size_t reach);

    std::span<const LineId> m_before, m_after;
    std::vector<quint32> m_table; // rows of after by their lines' hashes, open addressing
};

std::optional<Place> Resync::throughTable(Place at, Place end, std::size_t reach) {
    constexpr quint32 none = ~quint32(0);
    const std::size_t afterEnd = std::min(end.after, at.after + reach);
    std::size_t cells = 1;
    while (cells < 2 * (afterEnd - at.after))
        cells *= 2;
    m_table.assign(cells, none);
    // The first row of each line: a later one would only be farther.
    for (std::size_t y = at.after; y < afterEnd; ++y) {
        std::size_t s = m_after[y].low & (cells - 1);
        while (m_table[s] != none && !(m_after[m_table[s]] == m_after[y]))
            s = (s + 1) & (cells - 1);
        if (m_table[s] == none)
            m_table[s] = quint32(y);
    }
    std::optional<Place> best;
    std::size_t bestSteps = ~std::size_t(0);
    const std::size_t beforeEnd = std::min(end.before, at.before + reach);
    for (std::size_t x = at.before; x < beforeEnd && x - at.before < bestSteps; ++x) {
        std::size_t s = m_before[x].low & (cells - 1);
        while (m_table[s] != none && !(m_after[m_table[s]] == m_before[x]))
            s = (s + 1) & (cells - 1);
        if (m_table[s] != none && (x - at.before) + (m_table[s] - at.after) < bestSteps) {
            best = Place{x, m_table[s]};
            bestSteps = (x - at.before) + (m_table[s] - at.after);
        }
    }
    work += (afterEnd - at.after) + (beforeEnd - at.before);
    return best;
}

// Walks the lines of both versions in step from begin to end, pairing each line with the
// same line of the other where they lie alike; what is left over (lines edited, added,
// dropped or moved) goes to out, in file order. Past a budget of lines looked at, the rest
// is left over whole: a version reordered throughout is paired by the hashes' buckets.
void walk(std::span<const LineId> before, std::span<const LineId> after, Place begin, Place end,
          Unpaired& out) {
    Resync resync(before, after);
    const std::size_t budget = 8 * ((end.before - begin.before) + (end.after - begin.after)) + 4096;
    const auto leftOver = [&](Place from, Place to) {
        for (std::size_t x = from.before; x < to.before; ++x)
            out.before.push_back(quint32(x));
        for (std::size_t y = from.after; y < to.after; ++y)
            out.after.push_back(quint32(y));
    };
    Place at = begin;
    while (at.before < end.before && at.after < end.after) {
        if (before[at.before] == after[at.after]) {
            ++at.before;
            ++at.after;
            continue;
        }
        const std::optional<Place> next =
            resync.work < budget ? resync.from(at, end) : std::nullopt;
        if (!next)
            break;
        leftOver(at, *next);
        at = *next;
    }
    leftOver(at, end);
}

// Whether the lines from p on are alike in both versions for a few lines, or to an end.
bool meetsAt(std::span<const LineId> before, std::span<const LineId> after, Place p) {
    constexpr std::size_t lines = 16;
    for (std::size_t k = 0; k < lines; ++k) {
        if (p.before + k == before.size() || p.after + k == after.size())
            return true;
        if (!(before[p.before + k] == after[p.after + k]))
            return false;
    }
    return true;
}

// A place at or after from where both versions hold the same lines, the row after taken
// near after's; nothing where none lies near.
std::optional<Place> meetingNear(std::span<const LineId> before, std::span<const LineId> after,
                                 Place from, std::size_t row) {
    constexpr std::size_t reach = std::size_t(1) << 16;
    for (const std::size_t skip : {0, 1, 2, 3, 64, 4096}) {
        const std::size_t y = row + skip;
        if (y >= after.size())
            break;
        if (y < from.after)
            continue;
        // Where the lines before are likely: as far from the last meeting as in after, or
        // as far into the file.
        const std::size_t guesses[] = {
            std::min(before.size() - 1, from.before + (y - from.after)),
            std::size_t(double(y) * double(before.size()) / double(after.size()))};
        for (const std::size_t guess : guesses) {
            for (std::size_t d = 0; d < reach; ++d) {
                for (const std::size_t x : {guess + d, guess - d}) {
                    if (x >= from.before && x < before.size() && before[x] == after[y] &&
                        meetsAt(before, after, {x, y}))
                        return Place{x, y};
                }
            }
        }
    }
    return std::nullopt;
}

// The lines of two versions paired where they lie alike, in parts on every core: each part
// walks from a place where both versions meet. Left over: the rest, in file order.
Unpaired walkInParts(const LineIds& a, const LineIds& b, unsigned workers) {
    const std::span<const LineId> before(a), after(b);
    const unsigned parts = partsFor(qsizetype(after.size()), workers, 100'000);
    std::vector<Place> starts{Place{}};
    for (unsigned p = 1; p < parts && !before.empty(); ++p) {
        const std::optional<Place> meeting =
            meetingNear(before, after, starts.back(), after.size() * p / parts);
        if (meeting && meeting->after >= starts.back().after)
            starts.push_back(*meeting);
    }
    starts.push_back(Place{before.size(), after.size()});
    std::vector<Unpaired> perPart(starts.size() - 1);
    runInParts(unsigned(perPart.size()),
               [&](unsigned p) { walk(before, after, starts[p], starts[p + 1], perPart[p]); });
    Unpaired all;
    for (const Unpaired& u : perPart) {
        all.before.insert(all.before.end(), u.before.begin(), u.before.end());
        all.after.insert(all.after.end(), u.after.begin(), u.after.end());
    }
    return all;
}

// The records of rows of one version in buckets by their lines' hashes.
std::optional<HashBuckets> bucketsOf(const LineIds& ids, const RowList& rows,
                                     const std::atomic<bool>* stop, unsigned workers) {
    return hashIntoBuckets(
        rows.size(),
        [&] {
            return [&](std::size_t i) {
                const LineId& id = ids[rows[i]];
                return HashedRow{id.hash(), rows[i], id.spare};
            };
        },
        stop, workers);
}

// The lines of each version paired: before's as kept where they serve, after's handed on
// when asked for. Most lie alike in both and are paired walking them in step; the lines
// left over (moved among them) are paired by their hashes.
std::optional<Unpaired> pairLines(const Catalogue& before, const Catalogue& after,
                                  const LineHashes* beforeLines,
                                  std::shared_ptr<const LineHashes>* afterLines,
                                  const std::atomic<bool>* stop, unsigned workers) {
    const TextForm form(before, after);
    std::optional<LineIds> own;
    const LineIds* a = nullptr;
    if (beforeLines && beforeLines->of == &before && beforeLines->asUtf8 == form.asUtf8(before)) {
        a = &beforeLines->lines;
    } else {
        own = lineIdsOf(before, form, stop, workers);
        a = own ? &*own : nullptr;
    }
    std::optional<LineIds> b = a ? lineIdsOf(after, form, stop, workers) : std::nullopt;
    if (!b)
        return std::nullopt;
    Unpaired lines = walkInParts(*a, *b, workers);
    if (!lines.before.empty() && !lines.after.empty()) {
        const std::optional<HashBuckets> x = bucketsOf(*a, lines.before, stop, workers);
        const std::optional<HashBuckets> y =
            x ? bucketsOf(*b, lines.after, stop, workers) : std::nullopt;
        if (!y)
            return std::nullopt;
        lines = pairBuckets(*x, *y, before, after, form, Key::Line);
    }
    if (afterLines)
        *afterLines = std::make_shared<const LineHashes>(
            LineHashes{&after, form.asUtf8(after), std::move(*b)});
    return lines;
}

// Pairs the records given of each version by their names and creators.
std::optional<Unpaired> pairByName(const Catalogue& before, const RowList& beforeRows,
                                   const Catalogue& after, const RowList& afterRows,
                                   const std::atomic<bool>* stop, unsigned workers) {
    const TextForm form(before, after);
    const std::optional<HashBuckets> a =
        hashed(before, form, &beforeRows, Key::NameAndCreator, stop, workers);
    const std::optional<HashBuckets> b =
        a ? hashed(after, form, &afterRows, Key::NameAndCreator, stop, workers) : std::nullopt;
    if (!a || !b)
        return std::nullopt;
    return pairBuckets(*a, *b, before, after, form, Key::NameAndCreator);
}

} // namespace

std::optional<Changes> findChanges(const Catalogue& before, const Catalogue& after,
                                   const std::atomic<bool>* stop, unsigned workers,
                                   const LineHashes* beforeLines,
                                   std::shared_ptr<const LineHashes>* afterLines) {
    // The lines in both are unchanged; of the rest, those of one name and creator changed.
    const std::optional<Unpaired> lines =
        pairLines(before, after, beforeLines, afterLines, stop, workers);
    if (!lines)
        return std::nullopt;
    std::optional<Unpaired> named =
        pairByName(before, lines->before, after, lines->after, stop, workers);
    if (!named)
        return std::nullopt;
    Changes changes;
    changes.added = std::move(named->after);
    changes.removed = std::move(named->before);
    // The changed records in the new version's order, each with the one it was.
    std::vector<std::pair<quint32, quint32>> pairs;
    pairs.reserve(named->pairedAfter.size());
    for (std::size_t i = 0; i < named->pairedAfter.size(); ++i)
        pairs.emplace_back(named->pairedAfter[i], named->pairedBefore[i]);
    std::sort(pairs.begin(), pairs.end());
    for (const auto& [now, was] : pairs) {
        changes.changed.push_back(now);
        changes.changedFrom.push_back(was);
    }
    return changes;
}

std::shared_ptr<const LineHashes> hashLines(const Catalogue& c, const std::atomic<bool>* stop,
                                            unsigned workers) {
    // Hashed as the next version will be when it is held alike (else they go unused).
    std::optional<LineIds> lines = lineIdsOf(c, TextForm(c, c), stop, workers);
    if (!lines)
        return nullptr;
    return std::make_shared<const LineHashes>(LineHashes{&c, c.storesUtf8(), std::move(*lines)});
}

bool keepsRemoved(const Catalogue& before, const RowList& removed, const Catalogue& now) {
    const std::size_t most = std::max<std::size_t>(std::size_t(16) << 20, now.byteSize() / 4);
    std::size_t bytes = 0;
    for (const quint32 row : removed) {
        bytes += std::size_t(before.rawLine(row).size()) + 1;
        if (bytes > most)
            return false;
    }
    return true;
}

std::shared_ptr<const Catalogue> recordsOf(const Catalogue& catalogue, const RowList& rows) {
    // The mark says UTF-8 to the reader, whatever the bytes after it would suggest.
    QByteArray bytes = "\xEF\xBB\xBF";
    QByteArray buffer;
    const auto asUtf8 = [&](QByteArrayView raw) -> QByteArrayView {
        if (catalogue.storesUtf8() || isAscii(raw))
            return raw;
        buffer.resize(0);
        appendUtf8Of1252(raw, buffer);
        return buffer;
    };
    const QByteArrayView header = asUtf8(catalogue.rawHeader());
    // The first line not empty is the header: an empty one would take a record's place.
    bytes += header.trimmed().isEmpty() ? QByteArrayView("\t") : header;
    bytes += '\n';
    for (const quint32 row : rows) {
        bytes += asUtf8(catalogue.rawLine(row));
        bytes += '\n';
    }
    return std::make_shared<const Catalogue>(Catalogue::fromBytes(QByteArrayView(bytes)));
}

} // namespace quarnel
