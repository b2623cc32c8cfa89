// SPDX-License-Identifier: MIT
#include "rowsort.h"

#include "catalogue/largeallocator.h"
#include "catalogue/parallel.h"
#include "dates.h"

#include <QVarLengthArray>
#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <numeric>

namespace quarnel {

namespace {

// A huge field (a damaged file) sorts by its start.
constexpr qsizetype keyLimit = 1000;

// A collator of the same settings and its own state: one collator is not to be shared
// between threads.
QCollator sameCollator(const QCollator& model) {
    QCollator c(model.locale());
    c.setNumericMode(model.numericMode());
    c.setCaseSensitivity(model.caseSensitivity());
    c.setIgnorePunctuation(model.ignorePunctuation());
    return c;
}

// The bytes a row sorts by: its field's, no more than the most characters compared can
// take (four bytes each).
QByteArrayView sortBytes(const Catalogue& catalogue, Field field, qsizetype row) {
    const QByteArrayView raw =
        field == Field::Name ? catalogue.rawName(row) : catalogue.rawField(row, field);
    return raw.size() > 4 * keyLimit ? raw.first(4 * keyLimit) : raw;
}

// Compares two rows by a field, decoding each key as it is compared: holding every key
// decoded would cost more memory than the rows of the whole file. Plain ASCII, by far the
// most common, is widened in place; other text goes through the store's decoder. One for
// each thread.
// What a key's byte says beside a rank: the text ended there, or the key cannot tell.
constexpr unsigned char keyEnd = 0;
constexpr unsigned char keyUnknown = 0xFF;

// The order of two keys: <0 or >0 where they decide it, 0 where the text must.
int compareKeys(const SortKey& a, const SortKey& b) {
    for (std::size_t word = 0; word < a.size(); ++word) {
        if (a[word] == b[word] && (a[word] & 0xFF) != keyEnd && (a[word] & 0xFF) != keyUnknown)
            continue; // four equal ranks, and the text goes on past them
        for (int shift = 24; shift >= 0; shift -= 8) {
            const auto x = static_cast<unsigned char>(a[word] >> shift);
            const auto y = static_cast<unsigned char>(b[word] >> shift);
            if (x == keyUnknown || y == keyUnknown)
                return 0;
            if (x != y)
                return x < y ? -1 : 1;
            if (x == keyEnd)
                return 0; // equal as far as ranks go: the text's accents and case decide
        }
    }
    return 0;
}

// Whether text a sorts before text b in a column: dates as dates, those that cannot be read
// after the rest either way round; any other text as the collator orders it.
bool textLess(QStringView a, QStringView b, Field field, bool descending,
              const QCollator& collator) {
    if (field == Field::Date) {
        const DateSpan da = readDate(a), db = readDate(b);
        if (da.readable() != db.readable())
            return da.readable();
        if (da.readable()) {
            const int c = compareDates(da, db);
            return descending ? c > 0 : c < 0;
        }
    }
    const int c = collator.compare(a, b);
    return descending ? c > 0 : c < 0;
}

class RowLess {
public:
    RowLess(const Catalogue& catalogue, Field field, bool descending, const QCollator& model,
            const SortKeys* keys = nullptr)
        : m_catalogue(catalogue), m_field(field), m_descending(descending),
          m_collator(sameCollator(model)), m_keys(keys) {}

    bool operator()(qsizetype a, qsizetype b) {
        if (m_keys) {
            if (const int c = compareKeys((*m_keys)[std::size_t(a)], (*m_keys)[std::size_t(b)]))
                return m_descending ? c > 0 : c < 0;
        }
        return textLess(key(a, m_a, m_aText), key(b, m_b, m_bText), m_field, m_descending,
                        m_collator);
    }

private:
    QStringView key(qsizetype row, QVarLengthArray<char16_t, 256>& wide, QString& text) {
        const QByteArrayView raw = sortBytes(m_catalogue, m_field, row);
        wide.resize(raw.size());
        for (qsizetype i = 0; i < raw.size(); ++i) {
            const auto byte = static_cast<unsigned char>(raw[i]);
            if (byte & 0x80) {
                text = m_catalogue.decode(raw);
                if (text.size() > keyLimit)
                    text.truncate(keyLimit);
                return text;
            }
            wide[i] = char16_t(byte);
        }
        return QStringView(wide.data(), std::min(raw.size(), keyLimit));
    }

    const Catalogue& m_catalogue;
    Field m_field;
    bool m_descending;
    QCollator m_collator;
    const SortKeys* m_keys;
    QVarLengthArray<char16_t, 256> m_a, m_b;
    QString m_aText, m_bText;
};

// The rank of each printable ASCII character in the collation's first level, 1 upwards
// (characters it holds equal, such as a letter's two cases, share one), asked of the
// collator itself; digits and the rest cannot be ranked alone.
std::array<unsigned char, 128> asciiRanks(const QCollator& model) {
    QCollator collator = sameCollator(model);
    std::vector<char16_t> chars;
    for (char16_t c = 0x20; c < 0x7F; ++c) {
        if (c < u'0' || c > u'9')
            chars.push_back(c);
    }
    const auto cmp = [&](char16_t a, char16_t b) {
        return collator.compare(QStringView(&a, 1), QStringView(&b, 1));
    };
    std::stable_sort(chars.begin(), chars.end(),
                     [&](char16_t a, char16_t b) { return cmp(a, b) < 0; });
    std::array<unsigned char, 128> rank{};
    rank.fill(keyUnknown);
    unsigned char next = 0;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        if (i == 0 || cmp(chars[i - 1], chars[i]) != 0)
            ++next;
        rank[chars[i]] = next;
    }
    return rank;
}

// The ranks of asciiRanks for the first 256 code points: a character of Latin-1 that the
// collation's first level holds equal to one of plain ASCII (an accented letter, as the
// locale has it) takes that one's rank, the rest none. Equal at the first level is asked of
// the collator by what follows: "yp" sorts before "xq" and "yq" after "xp" only when y
// and x weigh the same and p and q decide, with p and q of one side of x, in two pairs
// (so that a character the collator ignores or expands to two does not pass).
std::array<unsigned char, 256> latinRanks(const QCollator& model) {
    const std::array<unsigned char, 128> ascii = asciiRanks(model);
    std::array<unsigned char, 256> rank{};
    rank.fill(keyUnknown);
    std::copy(ascii.begin(), ascii.end(), rank.begin());
    QCollator collator = sameCollator(model);
    const auto cmp = [&](char16_t y, char16_t p, char16_t x, char16_t q) {
        const char16_t a[2] = {y, p}, b[2] = {x, q};
        return collator.compare(QStringView(a, 2), QStringView(b, 2));
    };
    const auto weighsAs = [&](char16_t y, char16_t x) {
        int pairs = 0;
        for (const auto& [p, q] :
             {std::pair{u'a', u'b'}, std::pair{u'm', u'n'}, std::pair{u'y', u'z'}}) {
            const int side = collator.compare(QStringView(&p, 1), QStringView(&x, 1));
            const int other = collator.compare(QStringView(&q, 1), QStringView(&x, 1));
            if (side == 0 || other == 0 || (side < 0) != (other < 0))
                continue; // p or q weighs as x, or they lie on its two sides
            if (cmp(y, p, x, q) >= 0 || cmp(y, q, x, p) <= 0)
                return false;
            ++pairs;
        }
        return pairs >= 2;
    };
    for (char16_t y = 0xC0; y <= 0xFF; ++y) {
        if (y == 0xD7 || y == 0xF7)
            continue; // the multiplication and division signs
        for (char16_t x = u'a'; x <= u'z'; ++x) {
            if (weighsAs(y, x)) {
                rank[y] = ascii[x];
                break;
            }
        }
    }
    return rank;
}

// Items [0, count) in parts [count * p / parts, count * (p + 1) / parts): where each
// part's kept items start in one list of every part's kept items, in order, and last how
// many that list holds. Each part is counted on a core of its own.
template <class Keep>
std::vector<std::size_t> keptBefore(std::size_t count, unsigned parts, const Keep& keep) {
    std::vector<std::size_t> at(parts + 1, 0);
    runInParts(parts, [&](unsigned part) {
        std::size_t n = 0;
        for (std::size_t i = count * part / parts, to = count * (part + 1) / parts; i < to; ++i)
            n += keep(i) ? 1 : 0;
        at[part + 1] = n;
    });
    for (unsigned part = 0; part < parts; ++part)
        at[part + 1] += at[part];
    return at;
}

// What two texts' bytes tell of their values: they differ (in a character of plain ASCII
// whose rank differs, all before it of equal rank), they are the same bytes, or the
// collator has to say.
enum class FirstLevel { Differ, SameBytes, Unknown };

FirstLevel firstLevel(QByteArrayView x, QByteArrayView y,
                      const std::array<unsigned char, 128>& rank) {
    if (x == y)
        return FirstLevel::SameBytes;
    const auto rankOf = [&](QByteArrayView t, qsizetype i) {
        const auto byte = static_cast<unsigned char>(t[i]);
        return byte < 0x80 ? rank[byte] : keyUnknown;
    };
    for (qsizetype i = 0;; ++i) {
        const bool xEnded = i >= x.size(), yEnded = i >= y.size();
        if (xEnded && yEnded)
            return FirstLevel::Unknown; // equal ranks: case or the like may still differ
        if (xEnded || yEnded) {
            // One goes on: a character of its own rank makes it another value.
            return rankOf(xEnded ? y : x, i) == keyUnknown ? FirstLevel::Unknown
                                                           : FirstLevel::Differ;
        }
        const unsigned char rx = rankOf(x, i), ry = rankOf(y, i);
        if (rx == keyUnknown || ry == keyUnknown)
            return FirstLevel::Unknown;
        if (rx != ry)
            return FirstLevel::Differ;
    }
}

// Where a new value starts in rows sorted one way or the other, found in parts on every
// core. Neighbours in order mostly differ in a plain ASCII character of the same rank table
// the keys come from: told from the bytes, without the collator; the rest are compared as
// in the sort.
std::vector<unsigned char> valueStartsOf(const Catalogue& catalogue, const RowList& rows,
                                         Field field, bool descending, const QCollator& collator,
                                         const std::atomic<bool>* stop, const SortKeys* keys) {
    const std::size_t count = rows.size();
    std::vector<unsigned char> starts(count, 1);
    const unsigned parts = partsFor(qsizetype(count), 0, 50'000);
    const bool text = field != Field::Date;
    const std::array<unsigned char, 128> rank =
        text ? asciiRanks(collator) : std::array<unsigned char, 128>{};
    const auto raw = [&](quint32 row) {
        return field == Field::Name ? catalogue.rawName(row) : catalogue.rawField(row, field);
    };
    // Whether row a's value is another than b's, the row before it.
    const auto startsValue = [&](RowLess& less, quint32 a, quint32 b) {
        if (keys && compareKeys((*keys)[a], (*keys)[b]) != 0)
            return true; // the keys tell them apart
        if (text) {
            const FirstLevel said = firstLevel(raw(a), raw(b), rank);
            if (said != FirstLevel::Unknown)
                return said == FirstLevel::Differ;
        }
        // In the sort's own direction: dates that cannot be read come last both ways, so
        // descending is not ascending backwards.
        return less(b, a);
    };
    runInParts(parts, [&](unsigned part) {
        RowLess less(catalogue, field, descending, collator, keys);
        const std::size_t to = count * (part + 1) / parts;
        for (std::size_t i = std::max<std::size_t>(1, count * part / parts); i < to; ++i) {
            if ((i & 4095) == 0 && stop && stop->load(std::memory_order_relaxed))
                return;
            starts[i] = startsValue(less, rows[i], rows[i - 1]) ? 1 : 0;
        }
    });
    return starts;
}

} // namespace

namespace {

// The rank of the character at raw[at], moving at past it, or keyUnknown when a key cannot
// hold it: a key holds a rank a character, one byte of Windows-1252 or two of UTF-8 for a
// character of Latin-1.
unsigned char nextRank(QByteArrayView raw, qsizetype& at, bool utf8,
                       const std::array<unsigned char, 256>& rank) {
    const auto byte = static_cast<unsigned char>(raw[at]);
    const auto next = at + 1 < raw.size() ? static_cast<unsigned char>(raw[at + 1]) : 0;
    if (byte < 0x80 || (!utf8 && byte >= 0xA0)) {
        ++at;
        return rank[byte];
    }
    if (utf8 && (byte == 0xC2 || byte == 0xC3) && (next & 0xC0) == 0x80) {
        at += 2;
        return rank[std::size_t((byte & 0x1F) << 6 | (next & 0x3F))];
    }
    return keyUnknown;
}

// A text's key: a rank a character, then keyEnd where it ends, or keyUnknown from a
// character that cannot be told on (what follows either cannot be told).
SortKey keyOf(QByteArrayView raw, bool utf8, const std::array<unsigned char, 256>& rank) {
    SortKey key{};
    bool told = true; // every rank so far known
    qsizetype at = 0; // the next character's first byte
    for (std::size_t i = 0; i < 4 * key.size(); ++i) {
        unsigned char r = keyUnknown;
        if (told) {
            r = at < raw.size() ? nextRank(raw, at, utf8, rank) : keyEnd;
            told = r != keyEnd && r != keyUnknown;
        }
        key[i / 4] |= quint32(r) << (24 - 8 * (i % 4));
    }
    return key;
}

} // namespace

std::optional<SortKeys> makeSortKeys(const Catalogue& catalogue, Field field,
                                     const QCollator& collator, const std::atomic<bool>* stop,
                                     unsigned workers) {
    const std::array<unsigned char, 256> rank = latinRanks(collator);
    const bool utf8 = catalogue.storesUtf8();
    const qsizetype rows = catalogue.size();
    SortKeys keys(static_cast<std::size_t>(rows));
    const unsigned parts = partsFor(rows, workers, 100'000);
    runInParts(parts, [&](unsigned part) {
        const qsizetype to = rows * (part + 1) / parts;
        for (qsizetype row = rows * part / parts; row < to; ++row) {
            if ((row & 4095) == 0 && stop && stop->load(std::memory_order_relaxed))
                return;
            keys[std::size_t(row)] = keyOf(field == Field::Name ? catalogue.rawName(row)
                                                                : catalogue.rawField(row, field),
                                           utf8, rank);
        }
    });
    if (stop && stop->load())
        return std::nullopt;
    return keys;
}

QCollator findCollator() {
    // The C and POSIX locales have no collation of their own but code points ("Doom 10"
    // before "Doom 2", "Ábc" after "Zelda"): they sort as the root collation does, which
    // is English's.
    const QLocale locale;
    QCollator collator(locale.language() == QLocale::C
                           ? QLocale(QLocale::English, QLocale::UnitedStates)
                           : locale);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

std::optional<RowList> firstRows(const Catalogue& catalogue, const RowList& rows, Field field,
                                 bool descending, const QCollator& collator, std::size_t count,
                                 const std::atomic<bool>* stop, const SortKeys* keys) {
    if (field == Field::Date || (keys && qsizetype(keys->size()) != catalogue.size()))
        keys = nullptr;
    // Equal rows in the order they came, as the stable sort keeps them: rows come in file
    // order, so by their positions. The first rows of each part on every core, then the
    // first of those.
    std::atomic<bool> stopped{false};
    const auto firstOf = [&](const quint32* from, const quint32* to, RowList& out) {
        RowLess less(catalogue, field, descending, collator, keys);
        std::size_t compared = 0;
        const auto before = [&](quint32 a, quint32 b) {
            if ((++compared & 4095) == 0 && stop && stop->load(std::memory_order_relaxed))
                stopped.store(true, std::memory_order_relaxed);
            if (stopped.load(std::memory_order_relaxed))
                return false;
            if (less(a, b))
                return true;
            return !less(b, a) && a < b;
        };
        out.resize(std::min(count, std::size_t(to - from)));
        std::partial_sort_copy(from, to, out.begin(), out.end(), before);
    };
    const unsigned parts = partsFor(qsizetype(rows.size()), 0, 100'000);
    std::vector<RowList> tops(parts);
    runInParts(parts, [&](unsigned part) {
        const std::size_t n = rows.size();
        firstOf(rows.data() + n * part / parts, rows.data() + n * (part + 1) / parts, tops[part]);
    });
    RowList candidates;
    for (const RowList& top : tops)
        candidates.insert(candidates.end(), top.begin(), top.end());
    RowList first;
    firstOf(candidates.data(), candidates.data() + candidates.size(), first);
    if (stopped.load())
        return std::nullopt;
    return first;
}

namespace {

// The rows of order within (every row when within is empty) backwards, from where the
// order's values start: the values last to first, each value's rows in the order's order.
// Walked in parts on every core, each beginning where a value does: a part's rows land after
// those of every part after it.
RowList backwardsByValues(const RowList& order, const std::vector<bool>& within,
                          const ValueStarts& starts) {
    const std::size_t count = order.size();
    const auto in = [&](quint32 row) { return within.empty() || within[row]; };
    const unsigned parts = partsFor(qsizetype(count), 0, 1 << 20);
    std::vector<std::size_t> from(parts + 1, count);
    for (unsigned part = 0; part < parts; ++part) {
        std::size_t at = std::max(count * part / parts, part ? from[part - 1] : 0);
        while (at < count && !starts[at])
            ++at;
        from[part] = at;
    }
    std::vector<std::size_t> kept(parts, 0);
    runInParts(parts, [&](unsigned part) {
        for (std::size_t i = from[part]; i < from[part + 1]; ++i)
            kept[part] += in(order[i]) ? 1 : 0;
    });
    std::vector<std::size_t> placeAt(parts + 1, 0); // placeAt[p]: the rows of the parts after p
    for (unsigned part = parts - 1; part-- > 0;)
        placeAt[part] = placeAt[part + 1] + kept[part + 1];
    RowList rows(placeAt[0] + kept[0]);
    runInParts(parts, [&](unsigned part) {
        std::size_t at = placeAt[part];
        for (std::size_t i = from[part + 1], end = from[part + 1]; i-- > from[part];) {
            if (!starts[i])
                continue;
            for (std::size_t k = i; k < end; ++k) {
                if (in(order[k]))
                    rows[at++] = order[k];
            }
            end = i;
        }
    });
    return rows;
}

// The rows of order that are within, in order. Walked in parts on every core: each part's
// rows counted, then placed, so that no part needs a list of its own beside the whole.
RowList keptOf(const RowList& order, const std::vector<bool>& within) {
    const std::size_t count = order.size();
    const unsigned parts = partsFor(qsizetype(count), 0, 1 << 20);
    const std::vector<std::size_t> placeAt =
        keptBefore(count, parts, [&](std::size_t i) { return within[order[i]]; });
    RowList rows(placeAt[parts]);
    runInParts(parts, [&](unsigned part) {
        std::size_t at = placeAt[part];
        for (std::size_t i = count * part / parts, to = count * (part + 1) / parts; i < to; ++i) {
            if (within[order[i]])
                rows[at++] = order[i];
        }
    });
    return rows;
}

} // namespace

std::optional<RowList> fromFullOrder(const Catalogue& catalogue, const RowList& order,
                                     const std::vector<bool>& within, Field field, bool descending,
                                     const QCollator& collator, const std::atomic<bool>* stop,
                                     const SortKeys* keys, const ValueStarts* starts) {
    if (descending && starts && starts->size() == order.size() && !order.empty() && (*starts)[0])
        return backwardsByValues(order, within, *starts);
    RowList rows = within.empty() ? order : keptOf(order, within);
    if (!descending)
        return rows;
    const std::size_t count = rows.size();
    // Backwards, then each run of equal values forwards again: equal rows keep file order.
    std::reverse(rows.begin(), rows.end());
    if (field == Field::Date || (keys && qsizetype(keys->size()) != catalogue.size()))
        keys = nullptr;
    const std::vector<unsigned char> runs =
        valueStartsOf(catalogue, rows, field, true, collator, stop, keys);
    if (stop && stop->load())
        return std::nullopt;
    std::size_t runStart = 0;
    for (std::size_t i = 1; i <= count; ++i) {
        if (i == count || runs[i]) {
            std::reverse(rows.begin() + std::ptrdiff_t(runStart), rows.begin() + std::ptrdiff_t(i));
            runStart = i;
        }
    }
    return rows;
}

namespace {

using Stopping = std::function<bool()>;

// One piece of a merge: items [a0, a1) and [b0, b1), merged to out.
struct MergeTask {
    qsizetype a0, a1, b0, b1, out;
};

// A round's merges of each two neighbouring runs, each cut into pieces of about piece items:
// a piece's first k items take i from the first run and k - i from the second, where no
// item left out sorts before one taken.
template <class Rows, class Less>
std::vector<MergeTask> planMerges(const Rows& items, const std::vector<qsizetype>& bounds,
                                  qsizetype piece, Less& less) {
    std::vector<MergeTask> tasks;
    for (std::size_t p = 0; p + 2 < bounds.size(); p += 2) {
        const qsizetype a0 = bounds[p], a1 = bounds[p + 1], b1 = bounds[p + 2];
        const qsizetype n = b1 - a0;
        const qsizetype cuts = std::max<qsizetype>(1, n / piece);
        qsizetype prevI = a0, prevJ = a1;
        for (qsizetype c = 1; c <= cuts; ++c) {
            const qsizetype k = c == cuts ? n : n * c / cuts;
            qsizetype lo = std::max<qsizetype>(0, k - (b1 - a1)), hi = std::min(k, a1 - a0);
            while (lo < hi) {
                const qsizetype i = (lo + hi) / 2, j = k - i;
                // Too few from the first run while its next item does not sort after the
                // second run's last one taken.
                if (!less(items[std::size_t(a1 + j - 1)], items[std::size_t(a0 + i)]))
                    lo = i + 1;
                else
                    hi = i;
            }
            const qsizetype i = a0 + lo, j = a1 + (k - lo);
            tasks.push_back(MergeTask{prevI, i, prevJ, j, prevI + (prevJ - a1)});
            prevI = i;
            prevJ = j;
        }
    }
    return tasks;
}

// Merges the sorted runs [bounds[k], bounds[k + 1]) of rows pairwise, round by round. Every
// merge of a round is cut into pieces of about the same size, so that all threads work until
// the last round: on equal items the earlier run comes first, so equal items keep their
// order. makeLess() gives each thread its own comparison. False when stopped.
template <class Rows, class MakeLess>
bool mergeRuns(Rows& items, std::vector<qsizetype> bounds, unsigned parts, const MakeLess& makeLess,
               const Stopping& stopping) {
    const qsizetype count = qsizetype(items.size());
    if (bounds.size() <= 2)
        return !stopping();
    Rows merged(items.size());
    const qsizetype piece = std::max<qsizetype>(count / qsizetype(std::max(1u, parts)), 1);
    auto splitLess = makeLess();
    while (bounds.size() > 2) {
        const std::vector<MergeTask> tasks = planMerges(items, bounds, piece, splitLess);
        runInParts(unsigned(tasks.size()), [&](unsigned t) {
            if (stopping())
                return;
            const MergeTask& task = tasks[t];
            auto less = makeLess();
            const auto at = [&](qsizetype i) { return items.begin() + std::ptrdiff_t(i); };
            std::merge(at(task.a0), at(task.a1), at(task.b0), at(task.b1),
                       merged.begin() + std::ptrdiff_t(task.out), std::ref(less));
        });
        if ((bounds.size() - 1) % 2) { // an odd run out is carried over as it is
            std::copy(items.begin() + std::ptrdiff_t(bounds[bounds.size() - 2]), items.end(),
                      merged.begin() + std::ptrdiff_t(bounds[bounds.size() - 2]));
        }
        std::vector<qsizetype> next;
        for (std::size_t i = 0; i < bounds.size(); i += 2)
            next.push_back(bounds[i]);
        if (next.back() != count)
            next.push_back(count);
        bounds = std::move(next);
        items.swap(merged);
        if (stopping())
            return false;
    }
    return true;
}

// Sorts rows stably: in parts on several threads, then the parts merged. False when
// stopped.
template <class MakeLess>
bool sortInParts(RowList& items, unsigned parts, const MakeLess& makeLess,
                 const Stopping& stopping) {
    const qsizetype count = qsizetype(items.size());
    std::vector<qsizetype> bounds(parts + 1);
    for (unsigned p = 0; p <= parts; ++p)
        bounds[p] = count * p / parts;
    runInParts(parts, [&](unsigned part) {
        auto less = makeLess();
        std::stable_sort(items.begin() + std::ptrdiff_t(bounds[part]),
                         items.begin() + std::ptrdiff_t(bounds[part + 1]),
                         [&](quint32 a, quint32 b) {
                             return !stopping() && less(a, b); // a stop ends it fast
                         });
    });
    if (stopping())
        return false;
    return mergeRuns(items, std::move(bounds), parts, makeLess, stopping);
}

// The text a row sorts by, as the comparison of rows reads it.
QString sortText(const Catalogue& catalogue, Field field, qsizetype row) {
    QString text = catalogue.decode(sortBytes(catalogue, field, row));
    if (text.size() > keyLimit)
        text.truncate(keyLimit);
    return text;
}

// Sorts rows stably in chunks of about two thousand, each chunk's texts read once into the
// collator's sort keys and ordered by those, then merges the chunks: a comparison of two
// texts costs far more than a comparison of two sort keys, and only the merges need them.
// The chunks keep the sort keys' memory small. False when stopped.
template <class MakeLess>
bool sortByCollation(RowList& items, const Catalogue& catalogue, Field field, bool descending,
                     const QCollator& collator, unsigned workers, const MakeLess& makeLess,
                     const Stopping& stopping) {
    constexpr qsizetype chunk = 2'048;
    const qsizetype count = qsizetype(items.size());
    const qsizetype chunks = std::max<qsizetype>(1, (count + chunk - 1) / chunk);
    const unsigned jobs = unsigned(std::min<qsizetype>(partsFor(count, workers, 5'000), chunks));
    std::vector<qsizetype> bounds(std::size_t(chunks) + 1);
    for (qsizetype c = 0; c <= chunks; ++c)
        bounds[std::size_t(c)] = count * c / chunks;
    runInParts(jobs, [&](unsigned job) {
        const QCollator local = sameCollator(collator);
        std::vector<QCollatorSortKey> texts;
        std::vector<quint32> order;
        for (qsizetype c = chunks * job / jobs; c < chunks * (job + 1) / jobs; ++c) {
            if (stopping())
                return;
            const qsizetype from = bounds[std::size_t(c)], to = bounds[std::size_t(c) + 1];
            texts.clear();
            order.clear();
            for (qsizetype i = from; i < to; ++i) {
                texts.push_back(local.sortKey(sortText(catalogue, field, items[std::size_t(i)])));
                order.push_back(quint32(i - from));
            }
            std::stable_sort(order.begin(), order.end(), [&](quint32 x, quint32 y) {
                const int r = texts[x].compare(texts[y]);
                return descending ? r > 0 : r < 0;
            });
            for (quint32& o : order)
                o = items[std::size_t(from + o)];
            std::copy(order.begin(), order.end(), items.begin() + std::ptrdiff_t(from));
        }
    });
    if (stopping())
        return false;
    return mergeRuns(items, std::move(bounds), jobs, makeLess, stopping);
}

// Whether a key says where it cannot decide (a digit, another character): such a key is
// undecided against every key that shares what comes before.
bool undecidedKey(const SortKey& key) {
    for (std::size_t i = 0; i < 4 * key.size(); ++i) {
        const auto byte = static_cast<unsigned char>(key[i / 4] >> (24 - 8 * (i % 4)));
        if (byte == keyUnknown)
            return true;
        if (byte == keyEnd)
            return false;
    }
    return false;
}

// The sort of rows with compact keys, in its phases. The rows whose keys order them among
// themselves (those of plain text, without digits, in their first 12 characters) are
// sorted on the keys alone, and only runs of equal keys by their text: each run's lines
// are read while they are in the cache, not from random places of the store all through
// the sort. The others ("undecided") are sorted on their text, and both merged.
class KeyedSort {
public:
    KeyedSort(const Catalogue& catalogue, Field field, bool descending, const QCollator& collator,
              const SortKeys& keys, unsigned workers, const std::atomic<bool>* stop,
              const Stopping& stopping)
        : m_catalogue(catalogue), m_field(field), m_descending(descending), m_collator(collator),
          m_keys(keys), m_workers(workers), m_stop(stop), m_stopping(stopping) {}

    // Rows in file order (as found) keep it among equal keys by their numbers, which lets
    // the keys be sorted without the stable sort's second copy of them.
    [[nodiscard]] std::optional<RowList> sort(const RowList& rows, ValueStarts* starts) {
        m_fileOrder = std::is_sorted(rows.begin(), rows.end());
        split(rows);
        if (!sortOnFirstRanks() || !orderByNextRanks() || !mergeByKeys())
            return std::nullopt;
        const std::vector<std::pair<qsizetype, qsizetype>> runs = equalKeyRuns();
        if (starts)
            markDecidedStarts();
        orderRunsByText(runs, starts != nullptr);
        if (m_stopping() || !mergeUndecided(starts != nullptr))
            return std::nullopt;
        if (starts)
            fillStarts(*starts);
        return std::move(m_sorted);
    }

private:
    [[nodiscard]] auto prefix(quint32 row) const {
        const SortKey& k = m_keys[row];
        return std::pair(quint64(k[0]) << 32 | k[1], k[2]);
    }
    static quint32 high(quint64 item) { return quint32(item >> 32); }
    [[nodiscard]] auto byRow() const {
        return [less = RowLess(m_catalogue, m_field, m_descending, m_collator, &m_keys)](
                   quint32 a, quint32 b) mutable { return less(a, b); };
    }

    // The two kinds told apart on every core, each part's rows kept in their order: counted
    // first, then placed. The decided ones as their key's first four ranks above the row, 8
    // bytes each: sorted as numbers, side by side. The rest of the key is looked at only
    // where those are equal.
    void split(const RowList& rows) {
        const qsizetype count = qsizetype(rows.size());
        const unsigned parts = partsFor(count, m_workers, 100'000);
        const std::vector<std::size_t> undecidedIn =
            keptBefore(std::size_t(count), parts,
                       [&](std::size_t i) { return undecidedKey(m_keys[rows[i]]); });
        m_undecided.assign(undecidedIn[parts], 0);
        m_decided.assign(rows.size() - m_undecided.size(), 0);
        runInParts(parts, [&](unsigned part) {
            const qsizetype from = count * part / parts;
            std::size_t u = undecidedIn[part], d = std::size_t(from) - undecidedIn[part];
            for (qsizetype i = from; i < count * (part + 1) / parts; ++i) {
                const quint32 row = rows[std::size_t(i)];
                const SortKey& key = m_keys[row];
                if (undecidedKey(key))
                    m_undecided[u++] = row;
                else
                    m_decided[d++] = quint64(key[0]) << 32 | row;
            }
        });
        m_keyParts = partsFor(qsizetype(m_decided.size()), m_workers, 50'000);
        m_bounds.resize(m_keyParts + 1);
        for (unsigned p = 0; p <= m_keyParts; ++p)
            m_bounds[p] = qsizetype(m_decided.size()) * p / m_keyParts;
    }

    [[nodiscard]] bool sortOnFirstRanks() {
        runInParts(m_keyParts, [&](unsigned part) {
            if (m_stopping())
                return;
            const auto from = m_decided.begin() + std::ptrdiff_t(m_bounds[part]);
            const auto to = m_decided.begin() + std::ptrdiff_t(m_bounds[part + 1]);
            if (!m_fileOrder) {
                std::stable_sort(from, to, [&](quint64 a, quint64 b) {
                    return m_descending ? high(b) < high(a) : high(a) < high(b);
                });
            } else if (!m_descending) {
                std::sort(from, to); // by the ranks, then by the row
            } else {
                std::sort(from, to, [&](quint64 a, quint64 b) {
                    return high(a) != high(b) ? high(b) < high(a) : a < b;
                });
            }
        });
        return !m_stopping();
    }

    // One part's runs of equal first ranks ordered by the key's next eight, gathered beside
    // their rows so that each key is read once. What the part has read of the ranks goes
    // back to the system as it goes: the rows in order take 4 bytes a record where those
    // took 8, and never both at once.
    void orderPartByNextRanks(unsigned part) {
        std::vector<std::pair<quint64, quint32>> run;
        const auto before = [&](const auto& x, const auto& y) {
            if (x.first != y.first)
                return m_descending ? y.first < x.first : x.first < y.first;
            return m_fileOrder && x.second < y.second;
        };
        constexpr qsizetype releaseEvery = qsizetype(1) << 16; // 512 KiB of ranks
        qsizetype released = m_bounds[part];
        for (qsizetype i = m_bounds[part]; i < m_bounds[part + 1];) {
            if (m_stopping())
                return;
            qsizetype j = i + 1;
            while (j < m_bounds[part + 1] &&
                   high(m_decided[std::size_t(j)]) == high(m_decided[std::size_t(i)]))
                ++j;
            run.clear();
            for (qsizetype k = i; k < j; ++k) {
                const auto row = quint32(m_decided[std::size_t(k)]);
                const SortKey& key = m_keys[row];
                run.emplace_back(quint64(key[1]) << 32 | key[2], row);
            }
            if (run.size() > 1 && m_fileOrder)
                std::sort(run.begin(), run.end(), before); // rows tell equal keys apart
            else if (run.size() > 1)
                std::stable_sort(run.begin(), run.end(), before);
            for (qsizetype k = i; k < j; ++k)
                m_byKeys[std::size_t(k)] = run[std::size_t(k - i)].second;
            if (j - released >= releaseEvery || j == m_bounds[part + 1]) {
                releasePages(m_decided.data() + released, std::size_t(j - released) * 8);
                released = j;
            }
            i = j;
        }
    }

    [[nodiscard]] bool orderByNextRanks() {
        m_byKeys = KeyOrder(m_decided.size()); // nothing written yet: see orderPartByNextRanks()
        runInParts(m_keyParts, [&](unsigned part) { orderPartByNextRanks(part); });
        std::vector<quint64>().swap(m_decided);
        return !m_stopping();
    }

    [[nodiscard]] bool mergeByKeys() {
        const auto keyLess = [&] {
            return [&](quint32 a, quint32 b) {
                return m_descending ? prefix(b) < prefix(a) : prefix(a) < prefix(b);
            };
        };
        return mergeRuns(m_byKeys, std::move(m_bounds), m_keyParts, keyLess, m_stopping);
    }

    // Where one key starts a run of equal ones, found on every core: the runs of two rows or
    // more.
    [[nodiscard]] std::vector<std::pair<qsizetype, qsizetype>> equalKeyRuns() const {
        const qsizetype count = qsizetype(m_byKeys.size());
        std::vector<unsigned char> same(m_byKeys.size(), 0); // same[i]: i's key is i - 1's
        runInParts(m_keyParts, [&](unsigned part) {
            const qsizetype to = count * (part + 1) / m_keyParts;
            for (qsizetype i = std::max<qsizetype>(1, count * part / m_keyParts); i < to; ++i)
                same[std::size_t(i)] =
                    prefix(m_byKeys[std::size_t(i)]) == prefix(m_byKeys[std::size_t(i - 1)]);
        });
        std::vector<std::pair<qsizetype, qsizetype>> runs;
        for (qsizetype i = 0; i < count;) {
            qsizetype j = i + 1;
            while (j < count && same[std::size_t(j)])
                ++j;
            if (j - i > 1)
                runs.emplace_back(i, j);
            i = j;
        }
        return runs;
    }

    // For the value starts: each row's own in its kind's order (bit 0), and its kind (bit 1:
    // ordered by keys). Rows of the two kinds never have one value.
    void markDecidedStarts() {
        const qsizetype count = qsizetype(m_byKeys.size());
        m_own.assign(std::size_t(m_catalogue.size()), 0);
        runInParts(m_keyParts, [&](unsigned part) {
            for (qsizetype i = count * part / m_keyParts; i < count * (part + 1) / m_keyParts; ++i)
                m_own[m_byKeys[std::size_t(i)]] = 3; // alone with its key: a value of its own
        });
    }

    // What one thread keeps from run to run, so that a run allocates nothing new.
    struct RunSpace {
        QCollator collator;
        std::vector<QByteArrayView> raw;
        std::vector<quint32> order, groupStart, groups, merged;
        std::vector<QCollatorSortKey> texts;
    };

    // Rows [a, b) of equal keys by their text. The rows of the very same bytes are found
    // first (a catalogue repeats many names): each text is then read once into the
    // collator's own sort key, and those are compared as bytes. Rows whose texts the
    // collator holds equal keep the order they came in.
    void orderRunByText(qsizetype a, qsizetype b, RunSpace& space, bool marking) {
        const auto n = quint32(b - a);
        space.raw.resize(n);
        space.order.resize(n);
        for (quint32 i = 0; i < n; ++i) {
            space.raw[i] = sortBytes(m_catalogue, m_field, m_byKeys[std::size_t(a + i)]);
            space.order[i] = i;
        }
        const auto byteLess = [&raw = space.raw](quint32 x, quint32 y) {
            const QByteArrayView p = raw[x], q = raw[y];
            const int c =
                std::memcmp(p.data(), q.data(), std::size_t(std::min(p.size(), q.size())));
            return c ? c < 0 : p.size() < q.size();
        };
        // Rows of the same bytes side by side, each group in the order it came in.
        std::stable_sort(space.order.begin(), space.order.end(), byteLess);
        space.groupStart.clear();
        space.texts.clear();
        for (quint32 k = 0; k < n; ++k) {
            if (k == 0 || space.raw[space.order[k]] != space.raw[space.order[k - 1]]) {
                space.groupStart.push_back(k);
                space.texts.push_back(space.collator.sortKey(
                    sortText(m_catalogue, m_field, m_byKeys[std::size_t(a + space.order[k])])));
            }
        }
        space.groupStart.push_back(n);
        space.groups.resize(space.texts.size());
        std::iota(space.groups.begin(), space.groups.end(), 0u);
        std::stable_sort(space.groups.begin(), space.groups.end(), [&](quint32 x, quint32 y) {
            const int c = space.texts[x].compare(space.texts[y]);
            return m_descending ? c > 0 : c < 0;
        });
        mergeGroups(a, space, marking);
        for (quint32& m : space.merged)
            m = m_byKeys[std::size_t(a + m)];
        std::copy(space.merged.begin(), space.merged.end(), m_byKeys.begin() + std::ptrdiff_t(a));
    }

    // The groups of a run in their order; groups the collator holds equal make one value,
    // its rows in their order.
    void mergeGroups(qsizetype a, RunSpace& space, bool marking) {
        space.merged.clear();
        const auto& texts = space.texts;
        const auto& groups = space.groups;
        for (std::size_t g = 0; g < groups.size();) {
            std::size_t h = g + 1;
            while (h < groups.size() && texts[groups[h]].compare(texts[groups[g]]) == 0)
                ++h;
            const std::size_t value = space.merged.size();
            for (std::size_t e = g; e < h; ++e) {
                for (quint32 k = space.groupStart[groups[e]]; k < space.groupStart[groups[e] + 1];
                     ++k)
                    space.merged.push_back(space.order[k]);
            }
            if (h - g > 1)
                std::sort(space.merged.begin() + std::ptrdiff_t(value), space.merged.end());
            if (marking) {
                for (std::size_t k = value; k < space.merged.size(); ++k)
                    m_own[m_byKeys[std::size_t(a + space.merged[k])]] = k == value ? 3 : 2;
            }
            g = h;
        }
    }

    // The runs of equal keys in parts of about the same number of rows.
    void orderRunsByText(const std::vector<std::pair<qsizetype, qsizetype>>& runs, bool marking) {
        const qsizetype count = qsizetype(m_byKeys.size());
        const unsigned runParts = partsFor(count, m_workers, 50'000);
        runInParts(runParts, [&](unsigned part) {
            RunSpace space{sameCollator(m_collator), {}, {}, {}, {}, {}, {}};
            const qsizetype from = count * part / runParts;
            const qsizetype to = count * (part + 1) / runParts;
            for (const auto& [a, b] : runs) {
                if (a < from || a >= to)
                    continue; // a run belongs to the part it starts in
                if (m_stopping())
                    return;
                orderRunByText(a, b, space, marking);
            }
        });
    }

    // The undecided sorted on their text, then both kinds in one list, merged: the
    // undecided first, so that of equal rows those come first as in one sort of all (equal
    // rows are of one kind: the same text). With none undecided, the list is the rows in
    // key order, copied into the list handed out.
    [[nodiscard]] bool mergeUndecided(bool marking) {
        const qsizetype split = qsizetype(m_undecided.size());
        if (split > 0) {
            if (!sortByCollation(
                    m_undecided, m_catalogue, m_field, m_descending, m_collator, m_workers,
                    [&] { return byRow(); }, m_stopping))
                return false;
            if (marking) {
                const std::vector<unsigned char> mine = valueStartsOf(
                    m_catalogue, m_undecided, m_field, m_descending, m_collator, m_stop, &m_keys);
                for (std::size_t i = 0; i < m_undecided.size(); ++i)
                    m_own[m_undecided[i]] = mine[i];
            }
        }
        m_undecided.insert(m_undecided.end(), m_byKeys.begin(), m_byKeys.end());
        KeyOrder().swap(m_byKeys);
        const unsigned parts = partsFor(qsizetype(m_undecided.size()), m_workers, 50'000);
        if (split > 0 && !mergeRuns(
                             m_undecided, {0, split, qsizetype(m_undecided.size())}, parts,
                             [&] { return byRow(); }, m_stopping))
            return false;
        m_sorted.swap(m_undecided);
        return true;
    }

    // Rows of one kind next to each other were next to each other in that kind's order.
    // Looked up on every core (each row's flag is in a random place), then packed.
    void fillStarts(ValueStarts& starts) const {
        const qsizetype total = qsizetype(m_sorted.size());
        const unsigned parts = partsFor(total, m_workers, 50'000);
        std::vector<unsigned char> flags(m_sorted.size());
        runInParts(parts, [&](unsigned part) {
            for (qsizetype i = total * part / parts; i < total * (part + 1) / parts; ++i) {
                const unsigned char now = m_own[m_sorted[std::size_t(i)]];
                flags[std::size_t(i)] =
                    i == 0 || ((now ^ m_own[m_sorted[std::size_t(i - 1)]]) & 2) || (now & 1);
            }
        });
        starts.assign(flags.size(), false);
        for (std::size_t i = 0; i < flags.size(); ++i)
            starts[i] = flags[i] != 0;
    }

    const Catalogue& m_catalogue;
    const Field m_field;
    const bool m_descending;
    const QCollator& m_collator;
    const SortKeys& m_keys;
    const unsigned m_workers;
    const std::atomic<bool>* m_stop;
    const Stopping& m_stopping;
    bool m_fileOrder = false;
    RowList m_undecided;
    std::vector<quint64> m_decided;
    unsigned m_keyParts = 1;
    std::vector<qsizetype> m_bounds;
    // The rows ordered by their keys, until the undecided join them in m_sorted: its pages
    // are touched only as they are written.
    using KeyOrder = std::vector<quint32, UntouchedAllocator<quint32>>;
    KeyOrder m_byKeys;
    RowList m_sorted;
    std::vector<unsigned char> m_own; // see markDecidedStarts()
};

} // namespace

namespace {

// A date as one number that sorts as compareDates does: readable ones by their last day,
// the narrower span first, the sure first; every unreadable one after them, equal (their
// text decides).
constexpr quint64 unreadableDate = quint64(1) << 55;
quint64 dateOrder(const DateSpan& d) {
    if (!d.readable())
        return unreadableDate;
    return quint64(d.last) << 28 | quint64(d.last - d.first) << 1 | (d.unsure ? 1 : 0);
}

// Sorts rows by date with each row's date read once (into a table by row, of which only
// the rows sorted are written), not at every comparison. False when stopped.
bool sortByDates(RowList& sorted, const Catalogue& catalogue, bool descending,
                 const QCollator& collator, unsigned workers, const Stopping& stopping) {
    const std::unique_ptr<quint64[]> order(new quint64[std::size_t(catalogue.size())]);
    const unsigned readers = partsFor(qsizetype(sorted.size()), workers, 50'000);
    runInParts(readers, [&](unsigned part) {
        QString text;
        const std::size_t n = sorted.size();
        for (std::size_t i = n * part / readers; i < n * (part + 1) / readers; ++i) {
            catalogue.decodeInto(catalogue.rawField(sorted[i], Field::Date), text);
            order[sorted[i]] = dateOrder(readDate(text));
        }
    });
    const auto byDate = [&] {
        return [&, less = RowLess(catalogue, Field::Date, descending, collator)](
                   quint32 a, quint32 b) mutable {
            const quint64 x = order[a], y = order[b];
            if ((x == unreadableDate) != (y == unreadableDate))
                return x != unreadableDate; // the unreadable last either way round
            if (x != unreadableDate)
                return descending ? x > y : x < y;
            return less(a, b); // two unreadable: by their text
        };
    };
    return sortInParts(sorted, partsFor(qsizetype(sorted.size()), workers, 50'000), byDate,
                       stopping);
}

} // namespace

std::optional<RowList> sortRows(const Catalogue& catalogue, const RowList& rows, Field field,
                                bool descending, const QCollator& collator,
                                const std::atomic<bool>* stop, unsigned workers,
                                const SortKeys* keys, ValueStarts* starts) {
    if (field == Field::Date || (keys && qsizetype(keys->size()) != catalogue.size()))
        keys = nullptr; // dates sort as dates
    const Stopping stopping = [stop] { return stop && stop->load(std::memory_order_relaxed); };
    if (keys && rows.size() >= 1000)
        return KeyedSort(catalogue, field, descending, collator, *keys, workers, stop, stopping)
            .sort(rows, starts);
    const unsigned parts = partsFor(qsizetype(rows.size()), workers, 50'000);
    RowList sorted = rows;
    if (field == Field::Date && rows.size() >= 1000) {
        if (!sortByDates(sorted, catalogue, descending, collator, workers, stopping))
            return std::nullopt;
        if (starts) {
            const std::vector<unsigned char> flags =
                valueStartsOf(catalogue, sorted, field, descending, collator, stop, nullptr);
            starts->assign(flags.begin(), flags.end());
        }
        return sorted;
    }
    const auto byRow = [&] {
        return [less = RowLess(catalogue, field, descending, collator, keys)](
                   quint32 a, quint32 b) mutable { return less(a, b); };
    };
    // Without keys, many rows sort sooner on the collator's sort keys, a chunk at a time.
    if (keys || rows.size() < 1000 ? !sortInParts(sorted, parts, byRow, stopping)
                                   : !sortByCollation(sorted, catalogue, field, descending,
                                                      collator, workers, byRow, stopping))
        return std::nullopt;
    if (starts) {
        const std::vector<unsigned char> flags =
            valueStartsOf(catalogue, sorted, field, descending, collator, stop, keys);
        starts->assign(flags.size(), false);
        for (std::size_t i = 0; i < flags.size(); ++i)
            (*starts)[i] = flags[i] != 0;
    }
    return sorted;
}

std::optional<RowList> placeAmong(const Catalogue& catalogue, const RowList& sorted,
                                  const Catalogue& other, const RowList& otherRows, quint32 base,
                                  std::span<const SortColumn> columns, const QCollator& collator,
                                  const std::atomic<bool>* stop) {
    // The others' texts are read once; sorted's as each comparison needs them.
    std::vector<std::vector<QString>> texts(otherRows.size());
    for (std::size_t i = 0; i < otherRows.size(); ++i) {
        for (const SortColumn& c : columns)
            texts[i].push_back(sortText(other, c.field, otherRows[i]));
    }
    const auto before = [&](const auto& textOfA, const auto& textOfB) {
        for (std::size_t k = 0; k < columns.size(); ++k) {
            const QString a = textOfA(k), b = textOfB(k);
            if (textLess(a, b, columns[k].field, columns[k].descending, collator))
                return true;
            if (textLess(b, a, columns[k].field, columns[k].descending, collator))
                return false;
        }
        return false;
    };
    std::vector<std::size_t> order(otherRows.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
        return before([&](std::size_t k) { return texts[x][k]; },
                      [&](std::size_t k) { return texts[y][k]; });
    });
    RowList out;
    out.reserve(sorted.size() + otherRows.size());
    auto from = sorted.begin();
    for (const std::size_t i : order) {
        if (stop && stop->load(std::memory_order_relaxed))
            return std::nullopt;
        // After every row that does not sort after this one: the first that does.
        const auto at = std::partition_point(from, sorted.end(), [&](quint32 row) {
            return !before(
                [&](std::size_t k) { return texts[i][k]; },
                [&](std::size_t k) { return sortText(catalogue, columns[k].field, row); });
        });
        out.insert(out.end(), from, at);
        out.push_back(base + otherRows[i]);
        from = at;
    }
    out.insert(out.end(), from, sorted.end());
    return out;
}

} // namespace quarnel
