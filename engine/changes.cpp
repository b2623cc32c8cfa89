// SPDX-License-Identifier: MIT
#include "changes.h"

#include "fieldfilter.h"
#include "hashbuckets.h"

#include <QHash>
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

// A line as a walk's window holds it: 64 bits of its two hashes, enough to find where the
// versions likely meet again; whether they do is then read from the lines themselves.
struct LineId {
    quint32 low, spare;
    [[nodiscard]] bool operator==(const LineId&) const = default;
};

// A place in each version's lines: a row of the one before and a row of the one after.
struct Place {
    std::size_t before = 0, after = 0;
};

// The first byte at which a and b differ, or n.
std::size_t firstDifference(const char* a, const char* b, std::size_t n) {
    constexpr std::size_t block = 512;
    std::size_t i = 0;
    while (i + block <= n && std::memcmp(a + i, b + i, block) == 0)
        i += block;
    for (; i < n; ++i) {
        if (a[i] != b[i])
            return i;
    }
    return n;
}

// The two versions as a walk in step reads them. Where both hold their text alike (one
// encoding, one kind of line end), runs of lines alike are found by comparing their bytes a
// block at a time: no line is looked for or hashed, and both files are read once at the
// speed memory allows. Else, and where a block tells nothing, line by line as text.
class Versions {
public:
    Versions(const Catalogue& before, const Catalogue& after, const std::atomic<bool>* stop)
        : m_before(before), m_after(after), m_form(before, after),
          m_bytesAlike(before.storesUtf8() == after.storesUtf8() &&
                       before.lineEnds() == after.lineEnds()),
          m_stop(stop) {}
    [[nodiscard]] const Catalogue& before() const { return m_before; }
    [[nodiscard]] const Catalogue& after() const { return m_after; }
    [[nodiscard]] Place ends() const {
        return {std::size_t(m_before.size()), std::size_t(m_after.size())};
    }
    [[nodiscard]] bool stopped() const { return m_stop && m_stop->load(std::memory_order_relaxed); }

    // The buffers hold a line converted to UTF-8, kept from line to line by the caller.
    [[nodiscard]] bool sameLine(std::size_t x, std::size_t y, QByteArray& a, QByteArray& b) const {
        return lineOf(m_before, x, a) == lineOf(m_after, y, b);
    }
    [[nodiscard]] bool sameLine(std::size_t x, std::size_t y) const {
        QByteArray a, b;
        return sameLine(x, y, a, b);
    }
    // A quick look before sameLine: false only where the lines differ.
    [[nodiscard]] bool mayBeSame(std::size_t x, std::size_t y) const {
        return !m_bytesAlike || m_before.data()[m_before.lineOffset(qsizetype(x))] ==
                                    m_after.data()[m_after.lineOffset(qsizetype(y))];
    }
    // How many lines from at are the same in both, in step, before end.
    [[nodiscard]] std::size_t alikeFrom(Place at, Place end) const;
    // The hashes of rows [from + out.size(), from + count) of a version, appended to out.
    void hashOnto(const Catalogue& c, std::size_t from, std::size_t count,
                  std::vector<LineId>& out) const;

private:
    [[nodiscard]] QByteArrayView lineOf(const Catalogue& c, std::size_t row,
                                        QByteArray& buffer) const {
        return m_form.of(c, c.rawLine(qsizetype(row)), buffer);
    }
    [[nodiscard]] std::size_t alikeInBlock(Place at, Place end) const;

    const Catalogue& m_before;
    const Catalogue& m_after;
    TextForm m_form;
    bool m_bytesAlike;
    const std::atomic<bool>* m_stop;
};

// Where the line after row starts: its line end and any empty lines lie before it.
std::size_t nextStart(const Catalogue& c, std::size_t row) {
    return row + 1 < std::size_t(c.size()) ? c.lineOffset(qsizetype(row + 1)) : c.byteSize();
}

std::size_t Versions::alikeInBlock(Place at, Place end) const {
    constexpr std::size_t block = std::size_t(64) << 10;
    const std::size_t s = m_before.lineOffset(qsizetype(at.before));
    const std::size_t t = m_after.lineOffset(qsizetype(at.after));
    const std::size_t n = std::min({block, m_before.byteSize() - s, m_after.byteSize() - t});
    const std::size_t same = firstDifference(m_before.data() + s, m_after.data() + t, n);
    // A line is the same in both when it starts at the same distance from the block's start
    // in both and the next line does too, with all bytes between alike: its text, found from
    // those bytes alone, is then the same.
    std::size_t k = 0;
    while (at.before + k < end.before && at.after + k < end.after) {
        const std::size_t a = nextStart(m_before, at.before + k) - s;
        if (a > same || a != nextStart(m_after, at.after + k) - t)
            break;
        ++k;
    }
    return k;
}

std::size_t Versions::alikeFrom(Place at, Place end) const {
    QByteArray a, b;
    std::size_t k = 0;
    while (at.before + k < end.before && at.after + k < end.after) {
        const Place p{at.before + k, at.after + k};
        const std::size_t run = m_bytesAlike ? alikeInBlock(p, end) : 0;
        if (run > 0) {
            k += run;
            if (stopped())
                break;
            continue;
        }
        // A line longer than a block, one whose line end differs, or text held unlike.
        if (!sameLine(p.before, p.after, a, b) || ((k & 4095) == 0 && stopped()))
            break;
        ++k;
    }
    return k;
}

void Versions::hashOnto(const Catalogue& c, std::size_t from, std::size_t count,
                        std::vector<LineId>& out) const {
    QByteArray buffer;
    for (std::size_t row = from + out.size(); row < from + count; ++row) {
        const auto [first, second] = hashOf(lineOf(c, row, buffer));
        out.push_back(LineId{quint32(first), quint32(second ^ (first >> 32))});
    }
}

// Where lines that differ end, the walk meets again: at the nearest place (fewest lines
// passed on both sides together) where both versions hold the same line. An edited, added
// or dropped line is found among the next few; a block of lines through a table of the next
// lines of the version after. Windows of each version's lines from the place where they
// differ are hashed for it, as far as the search reaches.
class Resync {
public:
    // The meeting from at, before end; nothing where none lies near. work grows by the
    // lines hashed.
    [[nodiscard]] std::optional<Place> from(const Versions& v, Place at, Place end,
                                            std::size_t& work);

private:
    // Among the next few lines of each, from at with left lines to the part's end.
    [[nodiscard]] std::optional<Place> nearby(const Versions& v, Place at, Place left);
    [[nodiscard]] std::optional<Place> throughTable();

    std::vector<LineId> m_before, m_after; // the windows, from the place they differ
    std::vector<quint32> m_table;          // rows of after by their lines' hashes
};

std::optional<Place> Resync::from(const Versions& v, Place at, Place end, std::size_t& work) {
    m_before.clear();
    m_after.clear();
    const Place left{end.before - at.before, end.after - at.after};
    std::optional<Place> p = nearby(v, at, left);
    for (const std::size_t reach : {std::size_t(1) << 12, std::size_t(1) << 17}) {
        if (p)
            break;
        v.hashOnto(v.before(), at.before, std::min(reach, left.before), m_before);
        v.hashOnto(v.after(), at.after, std::min(reach, left.after), m_after);
        p = throughTable();
    }
    work += m_before.size() + m_after.size();
    if (!p)
        return std::nullopt;
    return Place{at.before + p->before, at.after + p->after};
}

std::optional<Place> Resync::nearby(const Versions& v, Place at, Place left) {
    for (std::size_t steps = 1; steps <= 16; ++steps) {
        // Hashed only as far as the steps reach: an edited line meets again at the second.
        v.hashOnto(v.before(), at.before, std::min(steps + 1, left.before), m_before);
        v.hashOnto(v.after(), at.after, std::min(steps + 1, left.after), m_after);
        for (std::size_t b = 0; b <= steps; ++b) {
            const Place p{b, steps - b};
            if (p.before < m_before.size() && p.after < m_after.size() &&
                m_before[p.before] == m_after[p.after])
                return p;
        }
    }
    return std::nullopt;
}

std::optional<Place> Resync::throughTable() {
    constexpr quint32 none = ~quint32(0);
    std::size_t cells = 1;
    while (cells < 2 * m_after.size())
        cells *= 2;
    m_table.assign(cells, none);
    // The first row of each line: a later one would only be farther.
    for (std::size_t y = 0; y < m_after.size(); ++y) {
        std::size_t s = m_after[y].low & (cells - 1);
        while (m_table[s] != none && !(m_after[m_table[s]] == m_after[y]))
            s = (s + 1) & (cells - 1);
        if (m_table[s] == none)
            m_table[s] = quint32(y);
    }
    std::optional<Place> best;
    std::size_t bestSteps = ~std::size_t(0);
    for (std::size_t x = 0; x < m_before.size() && x < bestSteps; ++x) {
        std::size_t s = m_before[x].low & (cells - 1);
        while (m_table[s] != none && !(m_after[m_table[s]] == m_before[x]))
            s = (s + 1) & (cells - 1);
        if (m_table[s] != none && x + m_table[s] < bestSteps) {
            best = Place{x, m_table[s]};
            bestSteps = x + m_table[s];
        }
    }
    return best;
}

// Walks the lines of both versions in step from begin to end, pairing each line with the
// same line of the other where they lie alike; what is left over (lines edited, added,
// dropped or moved) goes to out, in file order. Once the lines hashed to meet again pass
// twice those paired (and a block of added lines' worth), the rest is left over whole: a
// version reordered throughout is paired by the hashes' buckets.
void walk(const Versions& v, Place begin, Place end, Unpaired& out) {
    Resync resync;
    std::size_t work = 0, paired = 0;
    const auto leftOver = [&](Place from, Place to) {
        for (std::size_t x = from.before; x < to.before; ++x)
            out.before.push_back(quint32(x));
        for (std::size_t y = from.after; y < to.after; ++y)
            out.after.push_back(quint32(y));
    };
    Place at = begin;
    while (at.before < end.before && at.after < end.after) {
        const std::size_t alike = v.alikeFrom(at, end);
        at = Place{at.before + alike, at.after + alike};
        paired += alike;
        if (at.before == end.before || at.after == end.after || v.stopped())
            break;
        const std::optional<Place> next = work < 2 * paired + (std::size_t(1) << 19)
                                              ? resync.from(v, at, end, work)
                                              : std::nullopt;
        if (!next)
            break;
        leftOver(at, *next);
        at = *next;
    }
    leftOver(at, end);
}

// Whether the lines from p on are alike in both versions for a few lines, or to an end.
bool meetsAt(const Versions& v, Place p) {
    constexpr std::size_t lines = 16;
    const Place ends = v.ends();
    const std::size_t most = std::min({lines, ends.before - p.before, ends.after - p.after});
    return v.alikeFrom(p, Place{p.before + most, p.after + most}) == most;
}

// Where row of the version after likely lies in the one before: as far into the file.
std::size_t likelyBefore(const Place& ends, std::size_t row) {
    return std::min(ends.before - 1,
                    std::size_t(double(row) * double(ends.before) / double(ends.after)));
}

// A place where both versions hold the same lines, the row after taken near after's and
// the row before near guess(it); nothing where none lies near.
template <class Guess>
std::optional<Place> meetingNear(const Versions& v, std::size_t row, const Guess& guessOf) {
    constexpr std::size_t reach = std::size_t(1) << 16;
    const Place ends = v.ends();
    for (const std::size_t skip : {0, 1, 2, 3, 64, 4096}) {
        const std::size_t y = row + skip;
        if (y >= ends.after)
            break;
        const std::size_t guess = guessOf(y);
        for (std::size_t d = 0; d < reach; ++d) {
            for (const std::size_t x : {guess + d, guess - d}) {
                if (x < ends.before && v.mayBeSame(x, y) && v.sameLine(x, y) && meetsAt(v, {x, y}))
                    return Place{x, y};
            }
        }
    }
    return std::nullopt;
}

// Where the parts of a walk start, in file order in both versions, the first at the start
// and the last at the ends. Each starts where both versions meet, found on a core of its
// own: near where its lines lie as far into both files, else as far from the last meeting
// before it as in the version after (lines added or dropped in one place move all that
// follows), else where its lines likely lie: the answer never depends on where a part
// starts, as pairing any two equal lines keeps the unchanged lines "as many times".
std::vector<Place> partStarts(const Versions& v, unsigned parts) {
    const Place ends = v.ends();
    if (ends.before == 0 || parts < 2)
        return {Place{}, ends};
    const auto rowOf = [&](unsigned p) { return ends.after * p / parts; };
    std::vector<std::optional<Place>> found(parts);
    runInParts(parts - 1, [&](unsigned p) {
        found[p + 1] =
            meetingNear(v, rowOf(p + 1), [&](std::size_t y) { return likelyBefore(ends, y); });
    });
    std::vector<std::optional<Place>> meetings = found;
    runInParts(parts - 1, [&](unsigned p) {
        if (found[p + 1])
            return;
        Place from{};
        for (unsigned q = p; q > 0 && from.after == 0; --q)
            from = found[q].value_or(Place{});
        const std::size_t row = rowOf(p + 1);
        meetings[p + 1] =
            meetingNear(v, row, [&](std::size_t y) {
                return y < from.after ? likelyBefore(ends, y)
                                      : std::min(ends.before - 1, from.before + (y - from.after));
            }).value_or(Place{likelyBefore(ends, row), row});
    });
    std::vector<Place> starts{Place{}};
    for (const std::optional<Place>& m : meetings) {
        if (m && m->before > starts.back().before && m->after > starts.back().after)
            starts.push_back(*m);
    }
    starts.push_back(ends);
    return starts;
}

// The lines of two versions paired where they lie alike, in parts on every core, each
// walked from a place where both versions meet. Left over: the rest, in file order.
// Nothing when stopped.
std::optional<Unpaired> walkInParts(const Versions& v, unsigned workers) {
    const std::vector<Place> starts =
        partStarts(v, partsFor(qsizetype(v.ends().after), workers, 100'000));
    std::vector<Unpaired> perPart(starts.size() - 1);
    runInParts(unsigned(perPart.size()),
               [&](unsigned p) { walk(v, starts[p], starts[p + 1], perPart[p]); });
    if (v.stopped())
        return std::nullopt;
    Unpaired all;
    for (const Unpaired& u : perPart) {
        all.before.insert(all.before.end(), u.before.begin(), u.before.end());
        all.after.insert(all.after.end(), u.after.begin(), u.after.end());
    }
    return all;
}

// The lines of each version paired. Most lie alike in both and are paired walking them in
// step; the lines left over (moved among them) are paired by their hashes.
std::optional<Unpaired> pairLines(const Catalogue& before, const Catalogue& after,
                                  const std::atomic<bool>* stop, unsigned workers) {
    std::optional<Unpaired> lines = walkInParts(Versions(before, after, stop), workers);
    if (!lines || lines->before.empty() || lines->after.empty())
        return lines;
    const TextForm form(before, after);
    const std::optional<HashBuckets> x =
        hashed(before, form, &lines->before, Key::Line, stop, workers);
    const std::optional<HashBuckets> y =
        x ? hashed(after, form, &lines->after, Key::Line, stop, workers) : std::nullopt;
    if (!y)
        return std::nullopt;
    return pairBuckets(*x, *y, before, after, form, Key::Line);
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
                                   const std::atomic<bool>* stop, unsigned workers) {
    // The lines in both are unchanged; of the rest, those of one name and creator changed.
    const std::optional<Unpaired> lines = pairLines(before, after, stop, workers);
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

namespace {

// The text of a row, as the versions are compared: an encoding or line ends of its own
// change nothing.
[[nodiscard]] QString lineText(const Catalogue& c, qsizetype row) {
    return c.decode(c.rawLine(row));
}

// Lines looked for by their text: for each, (its occurrence among lines of that text, the
// row it stands for).
using Wanted = QHash<QString, std::vector<std::pair<qsizetype, std::size_t>>>;

// Calls found(entries, k, row) for each line of c whose text is wanted, k the count of its
// text's lines before it. false when stop was set first.
template <typename Found>
bool eachWantedLine(const Catalogue& c, Wanted& wanted, const std::atomic<bool>* stop,
                    Found found) {
    QHash<QString, qsizetype> seen;
    for (qsizetype row = 0; row < c.size(); ++row) {
        if ((row & 0xFFFF) == 0 && stop && stop->load(std::memory_order_relaxed))
            return false;
        const auto it = wanted.find(lineText(c, row));
        if (it != wanted.end())
            found(*it, seen[it.key()]++, row);
    }
    return true;
}

} // namespace

std::optional<std::vector<qint64>> placesOfSameLines(const Catalogue& before, const Catalogue& now,
                                                     const RowList& rows,
                                                     const std::atomic<bool>* stop) {
    std::vector<qint64> places(rows.size(), -1);
    bool moved = false;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const qsizetype row = rows[i];
        if (row < now.size() && lineText(before, row) == lineText(now, row))
            places[i] = row;
        else
            moved = true;
    }
    if (!moved)
        return places;
    // Each row's text, and which occurrence of that text in before it is.
    Wanted wanted;
    for (std::size_t i = 0; i < rows.size(); ++i)
        wanted[lineText(before, rows[i])].emplace_back(-1, i);
    const bool read =
        eachWantedLine(before, wanted, stop, [&](auto& entries, qsizetype k, qsizetype row) {
            for (auto& [occurrence, i] : entries) {
                if (qsizetype(rows[i]) == row)
                    occurrence = k;
            }
        });
    const bool placed =
        read && eachWantedLine(now, wanted, stop, [&](auto& entries, qsizetype k, qsizetype row) {
            for (const auto& [occurrence, i] : entries) {
                if (occurrence == k)
                    places[i] = row;
            }
        });
    if (!placed)
        return std::nullopt;
    return places;
}

} // namespace quarnel
