// SPDX-License-Identifier: MIT
#include "changes.h"

#include "fieldfilter.h"
#include "hashbuckets.h"

#include <QHash>
#include <algorithm>

namespace quarnel {

namespace {

// Text as UTF-8 bytes, whatever the store's encoding: two versions compare as text. ASCII
// and UTF-8 are their own; only Windows-1252 beyond ASCII is converted (into buffer).
QByteArrayView asUtf8(const Catalogue& c, QByteArrayView bytes, QByteArray& buffer) {
    if (c.storesUtf8() || isAscii(bytes))
        return bytes;
    buffer = c.decode(bytes).toUtf8();
    return buffer;
}

quint64 hashOf(QByteArrayView bytes) {
    quint64 h = 0xcbf29ce484222325ull;
    for (const char c : bytes)
        h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
    return mixedHash(h);
}

// What a record is compared by: its whole line, or its name and creator.
enum class Key { Line, NameAndCreator };

// The key's text as UTF-8, in buffer where it is not the store's own bytes.
QByteArrayView keyText(const Catalogue& c, quint32 row, Key key, QByteArray& buffer) {
    if (key == Key::Line)
        return asUtf8(c, c.rawLine(row), buffer);
    // The name and the creator, a TAB between: two fields, never one run into the other.
    QByteArray part;
    buffer = asUtf8(c, c.rawField(row, Field::Name), part).toByteArray();
    buffer += '\t';
    buffer += asUtf8(c, c.rawField(row, Field::Creator), part);
    return buffer;
}

bool sameKey(const Catalogue& a, quint32 rowA, const Catalogue& b, quint32 rowB, Key key) {
    QByteArray bufferA, bufferB;
    return keyText(a, rowA, key, bufferA) == keyText(b, rowB, key, bufferB);
}

std::optional<HashBuckets> hashed(const Catalogue& c, const RowList* rows, Key key,
                                  const std::atomic<bool>* stop, unsigned workers) {
    const std::size_t items = rows ? rows->size() : std::size_t(c.size());
    return hashIntoBuckets(
        items,
        [&] {
            return [&, buffer = QByteArray()](std::size_t i) mutable {
                const quint32 row = rows ? (*rows)[i] : quint32(i);
                const QByteArrayView text = keyText(c, row, key, buffer);
                return HashedRow{hashOf(text), row, quint32(qHash(text, std::size_t(0x9e3779b9u)))};
            };
        },
        stop, workers);
}

// The records of each version left unpaired: those whose key meets none of the other's.
struct Unpaired {
    RowList before, after;
    RowList pairedBefore, pairedAfter; // the pairs, in the after version's order once sorted
};

// Records of one hash on both sides: each record of after takes the first of before that
// is equal and not taken (nearly always the run holds one key).
template <class Same>
void pairRun(std::span<const HashedRow> a, std::span<const HashedRow> b, const Same& same,
             Unpaired& out) {
    std::vector<bool> taken(a.size(), false);
    for (const HashedRow& y : b) {
        std::size_t x = 0;
        while (x < a.size() && (taken[x] || !same(a[x], y)))
            ++x;
        if (x < a.size()) {
            taken[x] = true;
            out.pairedBefore.push_back(a[x].row);
            out.pairedAfter.push_back(y.row);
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
                const Catalogue& after, Key key, Unpaired& out) {
    // Whole lines are told apart by their two hashes, 96 bits together (a false meeting
    // among ten million lines has odds far below one in 10^20), without a read of either
    // line again, which in the hashes' order would be a read from anywhere in the file;
    // names and creators, few once the lines are paired, by their text.
    const auto same = [&](const HashedRow& x, const HashedRow& y) {
        return key == Key::Line ? x.spare == y.spare : sameKey(before, x.row, after, y.row, key);
    };
    std::size_t i = 0, j = 0;
    while (i < a.size() || j < b.size()) {
        if (j == b.size() || (i < a.size() && a[i].hash < b[j].hash)) {
            out.before.push_back(a[i++].row);
        } else if (i == a.size() || b[j].hash < a[i].hash) {
            out.after.push_back(b[j++].row);
        } else {
            const std::size_t n = runOf(a, i), m = runOf(b, j);
            pairRun(a.subspan(i, n), b.subspan(j, m), same, out);
            i += n;
            j += m;
        }
    }
}

// Pairs the records (all of each version, or those given) by key, on every core.
std::optional<Unpaired> pairByKey(const Catalogue& before, const RowList* beforeRows,
                                  const Catalogue& after, const RowList* afterRows, Key key,
                                  const std::atomic<bool>* stop, unsigned workers) {
    const std::optional<HashBuckets> a = hashed(before, beforeRows, key, stop, workers);
    const std::optional<HashBuckets> b =
        a ? hashed(after, afterRows, key, stop, workers) : std::nullopt;
    if (!a || !b)
        return std::nullopt;
    std::vector<Unpaired> perBucket(HashBuckets::count);
    runSpread(HashBuckets::count, [&](std::size_t k) {
        pairBucket(a->bucket(k), b->bucket(k), before, after, key, perBucket[k]);
    });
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

} // namespace

std::optional<Changes> findChanges(const Catalogue& before, const Catalogue& after,
                                   const std::atomic<bool>* stop, unsigned workers) {
    // The lines in both are unchanged; of the rest, those of one name and creator changed.
    const std::optional<Unpaired> lines =
        pairByKey(before, nullptr, after, nullptr, Key::Line, stop, workers);
    if (!lines)
        return std::nullopt;
    std::optional<Unpaired> named =
        pairByKey(before, &lines->before, after, &lines->after, Key::NameAndCreator, stop, workers);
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
    const QByteArrayView header = asUtf8(catalogue, catalogue.rawHeader(), buffer);
    // The first line not empty is the header: an empty one would take a record's place.
    bytes += header.trimmed().isEmpty() ? QByteArrayView("\t") : header;
    bytes += '\n';
    for (const quint32 row : rows) {
        bytes += asUtf8(catalogue, catalogue.rawLine(row), buffer);
        bytes += '\n';
    }
    return std::make_shared<const Catalogue>(Catalogue::fromBytes(QByteArrayView(bytes)));
}

} // namespace quarnel
