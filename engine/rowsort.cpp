// SPDX-License-Identifier: MIT
#include "rowsort.h"

#include "catalogue/parallel.h"
#include "dates.h"

#include <QVarLengthArray>
#include <algorithm>
#include <array>
#include <bitset>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <numeric>
#include <utility>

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

// Compact sort keys of a text: the collation rank of each of its first twelve characters
// (plain ASCII, and Latin-1 letters the collation weighs as an ASCII letter at its first
// level), so that most comparisons end on them without the text being read further. A key
// says where it cannot decide (a digit, which sorts by its number, any other character, or
// the end of what it holds): there the text is compared. Worked out from a row's bytes
// where it is needed, never held for every record.
using SortKey = std::array<quint32, 3>;
constexpr std::size_t keyRanks = 12;

// What a key's byte says beside a rank: the text ended there, or the key cannot tell.
constexpr unsigned char keyEnd = 0;
constexpr unsigned char keyUnknown = 0xFF;

// What keys are made with: the rank of each character of Latin-1, the pairs of them the
// collation takes as one letter (joined[x][y]: x then y), and how the store holds its text.
struct KeyRanks {
    std::array<unsigned char, 256> rank;
    std::array<std::bitset<256>, 256> joined;
    bool utf8;
};

// The character of Latin-1 at raw[at], moving at past it; -1 where a key cannot hold it, and
// -2 at the end: a key holds a rank a character, one byte of Windows-1252 or two of UTF-8
// for a character of Latin-1.
int nextLatin1(QByteArrayView raw, qsizetype& at, bool utf8) {
    if (at >= raw.size())
        return -2;
    const auto byte = static_cast<unsigned char>(raw[at]);
    const auto next = at + 1 < raw.size() ? static_cast<unsigned char>(raw[at + 1]) : 0;
    if (byte < 0x80 || (!utf8 && byte >= 0xA0)) {
        ++at;
        return byte;
    }
    if (utf8 && (byte == 0xC2 || byte == 0xC3) && (next & 0xC0) == 0x80) {
        at += 2;
        return (byte & 0x1F) << 6 | (next & 0x3F);
    }
    return -1;
}

// A text's key: a rank a character, then keyEnd where it ends, or keyUnknown from a
// character that cannot be told on (what follows either cannot be told): one of no rank,
// or the first of a pair the collation takes as one letter.
SortKey keyOf(QByteArrayView raw, const KeyRanks& ranks) {
    SortKey key{};
    bool told = true; // every rank so far known
    qsizetype at = 0; // the first byte after c
    int c = nextLatin1(raw, at, ranks.utf8);
    for (std::size_t i = 0; i < keyRanks; ++i) {
        unsigned char r = keyUnknown;
        if (told) {
            const int after = c < 0 ? -1 : nextLatin1(raw, at, ranks.utf8);
            if (c == -2)
                r = keyEnd;
            else if (c >= 0 && !(after >= 0 && ranks.joined[std::size_t(c)][std::size_t(after)]))
                r = ranks.rank[std::size_t(c)];
            told = r != keyEnd && r != keyUnknown;
            c = after;
        }
        key[i / 4] |= quint32(r) << (24 - 8 * (i % 4));
    }
    return key;
}

// A row's key in a field.
SortKey keyOf(const Catalogue& catalogue, Field field, qsizetype row, const KeyRanks& ranks) {
    return keyOf(sortBytes(catalogue, field, row), ranks);
}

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

// Compares two rows by a field, decoding each text as it is compared: holding every text
// decoded would cost more memory than the rows of the whole file. Plain ASCII, by far the
// most common, is widened in place; other text goes through the store's decoder. With
// ranks, the two rows' keys are compared first. One for each thread.
class RowLess {
public:
    RowLess(const Catalogue& catalogue, Field field, bool descending, const QCollator& model,
            const KeyRanks* ranks = nullptr)
        : m_catalogue(catalogue), m_field(field), m_descending(descending),
          m_collator(sameCollator(model)), m_ranks(ranks) {}

    bool operator()(qsizetype a, qsizetype b) {
        if (m_ranks) {
            const int c = compareKeys(keyOf(m_catalogue, m_field, a, *m_ranks),
                                      keyOf(m_catalogue, m_field, b, *m_ranks));
            if (c != 0)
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
    const KeyRanks* m_ranks;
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

// The pairs of characters the collation takes as one letter, which does not sort as its
// characters' ranks say ("ch" in Czech, after h; "aa" in Danish, after z; "sz" in
// Hungarian, after every s and another letter): x then y is one letter where it does not
// weigh as x, a soft hyphen (which weighs nothing and keeps them apart) and y. Asked for
// every letter of a rank and every letter of Latin-1 (and the middle dot of Catalan's
// "l\u00b7l"), on every core.
std::array<std::bitset<256>, 256> joinedPairs(const QCollator& model,
                                              const std::array<unsigned char, 256>& rank) {
    std::vector<char16_t> firsts, seconds;
    for (char16_t c = 0x20; c <= 0xFF; ++c) {
        if (QChar(c).isLetter() || c == 0xB7) {
            seconds.push_back(c);
            if (rank[c] != keyUnknown)
                firsts.push_back(c);
        }
    }
    std::array<std::bitset<256>, 256> joined{};
    const unsigned parts = partsFor(qsizetype(firsts.size()), 0, 8);
    runInParts(parts, [&](unsigned part) {
        QCollator collator = sameCollator(model);
        for (std::size_t i = firsts.size() * part / parts; i < firsts.size() * (part + 1) / parts;
             ++i) {
            const char16_t x = firsts[i];
            for (const char16_t y : seconds) {
                const char16_t pair[2] = {x, y}, apart[3] = {x, u'\u00AD', y};
                joined[x][y] = collator.compare(QStringView(pair, 2), QStringView(apart, 3)) != 0;
            }
        }
    });
    return joined;
}

KeyRanks keyRanksOf(const Catalogue& catalogue, const QCollator& collator) {
    const std::array<unsigned char, 256> rank = latinRanks(collator);
    return KeyRanks{rank, joinedPairs(collator, rank), catalogue.storesUtf8()};
}

// The ranks a field's keys are made with; none for dates, which compare as dates.
std::optional<KeyRanks> keyRanksFor(const Catalogue& catalogue, Field field,
                                    const QCollator& collator) {
    if (field == Field::Date)
        return std::nullopt;
    return keyRanksOf(catalogue, collator);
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

// The rank of t[i], a character of plain ASCII not the first of a pair taken as one letter;
// keyUnknown for any other.
unsigned char plainRank(QByteArrayView t, qsizetype i, const KeyRanks& ranks) {
    const auto byte = static_cast<unsigned char>(t[i]);
    if (byte >= 0x80)
        return keyUnknown;
    const auto next = i + 1 < t.size() ? static_cast<unsigned char>(t[i + 1]) : 0;
    return next >= 0x20 && next < 0x80 && ranks.joined[byte][next] ? keyUnknown : ranks.rank[byte];
}

// What two texts' bytes tell of their values: they differ (in a character of plain ASCII
// whose rank differs, all before it of equal rank), they are the same bytes, or the
// collator has to say.
enum class FirstLevel { Differ, SameBytes, Unknown };

FirstLevel firstLevel(QByteArrayView x, QByteArrayView y, const KeyRanks& ranks) {
    if (x == y)
        return FirstLevel::SameBytes;
    const auto rankOf = [&](QByteArrayView t, qsizetype i) { return plainRank(t, i, ranks); };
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
// core. With the ranks the keys come from, neighbours that differ in a plain ASCII
// character are told from the bytes, without the collator; the rest are compared as in the
// sort.
std::vector<unsigned char> valueStartsOf(const Catalogue& catalogue, const RowList& rows,
                                         Field field, bool descending, const QCollator& collator,
                                         const std::atomic<bool>* stop, const KeyRanks* ranks) {
    const std::size_t count = rows.size();
    std::vector<unsigned char> starts(count, 1);
    const unsigned parts = partsFor(qsizetype(count), 0, 50'000);
    const auto raw = [&](quint32 row) {
        return field == Field::Name ? catalogue.rawName(row) : catalogue.rawField(row, field);
    };
    // Whether row a's value is another than b's, the row before it.
    const auto startsValue = [&](RowLess& less, quint32 a, quint32 b) {
        if (ranks) {
            const FirstLevel said = firstLevel(raw(a), raw(b), *ranks);
            if (said != FirstLevel::Unknown)
                return said == FirstLevel::Differ;
        }
        // In the sort's own direction: dates that cannot be read come last both ways, so
        // descending is not ascending backwards.
        return less(b, a);
    };
    runInParts(parts, [&](unsigned part) {
        RowLess less(catalogue, field, descending, collator, ranks);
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

namespace {

// The first count of rows in order, equal rows by their numbers, into out. Each row's key is
// made once: most rows are told from the last of those kept by their keys alone. False when
// stopped.
bool firstOf(const Catalogue& catalogue, Field field, bool descending, const QCollator& collator,
             const KeyRanks* ranks, std::span<const quint32> rows, std::size_t count,
             const std::atomic<bool>* stop, RowList& out) {
    using Item = std::pair<SortKey, quint32>;
    RowLess less(catalogue, field, descending, collator);
    const auto before = [&](const Item& a, const Item& b) {
        if (const int c = ranks ? compareKeys(a.first, b.first) : 0)
            return descending ? c > 0 : c < 0;
        if (less(a.second, b.second))
            return true;
        return !less(b.second, a.second) && a.second < b.second;
    };
    std::vector<Item> kept; // a heap: the last of them first
    kept.reserve(std::min(count, rows.size()));
    for (std::size_t i = 0; i < rows.size() && count > 0; ++i) {
        if ((i & 4095) == 4095 && stop && stop->load(std::memory_order_relaxed))
            return false;
        const Item item{ranks ? keyOf(catalogue, field, rows[i], *ranks) : SortKey{}, rows[i]};
        if (kept.size() < count) {
            kept.push_back(item);
            std::push_heap(kept.begin(), kept.end(), before);
        } else if (before(item, kept.front())) {
            std::pop_heap(kept.begin(), kept.end(), before);
            kept.back() = item;
            std::push_heap(kept.begin(), kept.end(), before);
        }
    }
    std::sort_heap(kept.begin(), kept.end(), before);
    out.clear();
    for (const Item& item : kept)
        out.push_back(item.second);
    return true;
}

} // namespace

std::optional<RowList> firstRows(const Catalogue& catalogue, const RowList& rows, Field field,
                                 bool descending, const QCollator& collator, std::size_t count,
                                 const std::atomic<bool>* stop) {
    const std::optional<KeyRanks> ranks = keyRanksFor(catalogue, field, collator);
    // Equal rows in the order they came, as the stable sort keeps them: rows come in file
    // order, so by their numbers. The first rows of each part on every core, then the
    // first of those.
    const unsigned parts = partsFor(qsizetype(rows.size()), 0, 100'000);
    std::vector<RowList> tops(parts);
    std::atomic<bool> stopped{false};
    const auto firstOfPart = [&](std::span<const quint32> part, RowList& out) {
        if (!firstOf(catalogue, field, descending, collator, ranks ? &*ranks : nullptr, part, count,
                     stop, out))
            stopped.store(true);
    };
    runInParts(parts, [&](unsigned part) {
        const std::size_t n = rows.size();
        firstOfPart(
            std::span(rows).subspan(n * part / parts, n * (part + 1) / parts - n * part / parts),
            tops[part]);
    });
    RowList candidates;
    for (const RowList& top : tops)
        candidates.insert(candidates.end(), top.begin(), top.end());
    RowList first;
    firstOfPart(candidates, first);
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
                                     const ValueStarts* starts) {
    if (descending && starts && starts->size() == order.size() && !order.empty() && (*starts)[0])
        return backwardsByValues(order, within, *starts);
    RowList rows = within.empty() ? order : keptOf(order, within);
    if (!descending)
        return rows;
    const std::size_t count = rows.size();
    // Backwards, then each run of equal values forwards again: equal rows keep file order.
    std::reverse(rows.begin(), rows.end());
    const std::optional<KeyRanks> ranks = keyRanksFor(catalogue, field, collator);
    const std::vector<unsigned char> runs =
        valueStartsOf(catalogue, rows, field, true, collator, stop, ranks ? &*ranks : nullptr);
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
// The chunks keep the sort keys' memory small. Items are rows, or places whose rows rowOf
// gives. False when stopped.
template <class MakeLess, class RowOf>
bool sortByCollation(RowList& items, const Catalogue& catalogue, Field field, bool descending,
                     const QCollator& collator, unsigned workers, const MakeLess& makeLess,
                     const RowOf& rowOf, const Stopping& stopping) {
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
                texts.push_back(
                    local.sortKey(sortText(catalogue, field, rowOf(items[std::size_t(i)]))));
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
    for (std::size_t i = 0; i < keyRanks; ++i) {
        const auto byte = static_cast<unsigned char>(key[i / 4] >> (24 - 8 * (i % 4)));
        if (byte == keyUnknown)
            return true;
        if (byte == keyEnd)
            return false;
    }
    return false;
}

// The rank of a key's character at, keyEnd where the text ended before it.
unsigned rankAt(const SortKey& key, std::size_t at) {
    const unsigned byte = (key[at / 4] >> (24 - 8 * (at % 4))) & 0xFF;
    return byte == keyUnknown ? keyEnd : byte;
}

// The sort of rows on compact keys, in its phases, the keys worked out from each row's text
// as they are needed: none is held for every record. The rows whose keys order them among
// themselves (plain text, without digits, in their first 12 characters: "decided") are
// placed by their keys' first two ranks, each pair's rows in the order they came in, and
// each pair is then sorted on its keys, a rank at a time while it holds many rows. Runs of
// equal keys are ordered by their text while their pair is at hand. The others
// ("undecided") are sorted on their text and put among them. Rows are held by their places
// in the rows given until the end, which tell equal values apart in the order they came in
// (the collator may hold texts of the two kinds equal: a control character weighs nothing).
// No phase holds more than the
// sorted rows, the undecided ones twice, the keys of a sixth of the rows at most (2 bytes a
// record) and, for the value starts, a byte a record.
class KeyedSort {
public:
    KeyedSort(const Catalogue& catalogue, Field field, bool descending, const QCollator& collator,
              unsigned workers, const std::atomic<bool>* stop, const Stopping& stopping)
        : m_catalogue(catalogue), m_field(field), m_descending(descending), m_collator(collator),
          m_ranks(keyRanksOf(catalogue, collator)), m_workers(workers), m_stop(stop),
          m_stopping(stopping) {
        for (const unsigned char r : m_ranks.rank) {
            if (r != keyUnknown)
                m_radix = std::max(m_radix, unsigned(r) + 1);
        }
    }

    [[nodiscard]] std::optional<RowList> sort(const RowList& rows, ValueStarts* starts) {
        const bool marking = starts != nullptr;
        if (marking)
            m_own.assign(std::size_t(m_catalogue.size()), 0);
        m_keepable = std::ptrdiff_t(rows.size() / 6);
        m_rows = &rows;
        split(rows);
        if (m_stopping() || !sortPairs(marking) || !placeUndecided(marking))
            return std::nullopt;
        if (starts)
            fillStarts(*starts);
        const unsigned parts = partsFor(qsizetype(rows.size()), m_workers, 100'000);
        runInParts(parts, [&](unsigned part) {
            const std::size_t n = m_sorted.size();
            for (std::size_t k = n * part / parts; k < n * (part + 1) / parts; ++k)
                m_sorted[k] = rows[m_sorted[k]];
        });
        return std::move(m_sorted);
    }

private:
    [[nodiscard]] SortKey keyAt(quint32 row) const {
        return keyOf(m_catalogue, m_field, row, m_ranks);
    }
    [[nodiscard]] quint32 rowOf(quint32 place) const { return (*m_rows)[place]; }
    // Where a rank goes among the others, in the sort's direction.
    [[nodiscard]] unsigned slotOf(unsigned rank) const {
        return m_descending ? m_radix - 1 - rank : rank;
    }
    // Where the ranks at and after it go among the others: the two ranks as one number.
    [[nodiscard]] std::size_t pairAt(const SortKey& key, std::size_t at) const {
        return std::size_t(slotOf(rankAt(key, at))) * m_radix + slotOf(rankAt(key, at + 1));
    }
    // Whether a key's text ends within its first two ranks: every key of its pair is the same.
    [[nodiscard]] static bool endsWithinPair(const SortKey& key) {
        return rankAt(key, 0) == keyEnd || rankAt(key, 1) == keyEnd;
    }
    // Places by their rows' values.
    [[nodiscard]] auto byPlace() const {
        return [this, less = RowLess(m_catalogue, m_field, m_descending, m_collator, &m_ranks)](
                   quint32 a, quint32 b) mutable { return less(rowOf(a), rowOf(b)); };
    }

    // Each row's key on every core, twice: the rows of each part counted by the pair of
    // ranks they start with, then placed, the decided after room for the undecided.
    void split(const RowList& rows) {
        const std::size_t count = rows.size();
        const unsigned parts = partsFor(qsizetype(count), m_workers, 100'000);
        const std::size_t pairs = std::size_t(m_radix) * m_radix;
        std::vector<std::size_t> at(parts * pairs, 0); // a part's next place for each pair
        std::vector<std::size_t> undecidedAt(parts + 1, 0);
        const auto walk = [&](unsigned part, const auto& place) {
            for (std::size_t i = count * part / parts, to = count * (part + 1) / parts; i < to;
                 ++i) {
                if ((i & 4095) == 0 && m_stopping())
                    return;
                const SortKey key = keyAt(rows[i]);
                place(i, undecidedKey(key), pairAt(key, 0));
            }
        };
        runInParts(parts, [&](unsigned part) {
            std::size_t* mine = at.data() + part * pairs;
            walk(part, [&](std::size_t, bool undecided, std::size_t pair) {
                ++(undecided ? undecidedAt[part + 1] : mine[pair]);
            });
        });
        for (unsigned part = 0; part < parts; ++part)
            undecidedAt[part + 1] += undecidedAt[part];
        m_pairStart.assign(pairs + 1, 0);
        std::size_t next = undecidedAt[parts];
        for (std::size_t pair = 0; pair < pairs; ++pair) {
            m_pairStart[pair] = next;
            for (unsigned part = 0; part < parts; ++part)
                next += std::exchange(at[part * pairs + pair], next);
        }
        m_pairStart[pairs] = next;
        m_sorted.assign(count, 0);
        m_undecided.assign(undecidedAt[parts], 0);
        runInParts(parts, [&](unsigned part) {
            std::size_t* mine = at.data() + part * pairs;
            std::size_t u = undecidedAt[part];
            walk(part, [&](std::size_t i, bool undecided, std::size_t pair) {
                (undecided ? m_undecided[u++] : m_sorted[mine[pair]++]) = quint32(i);
            });
        });
    }

    // What one thread keeps from pair to pair, so that a pair allocates nothing new.
    struct RunSpace {
        QCollator collator;
        std::vector<QByteArrayView> raw;
        std::vector<quint32> order, groupStart, groups, merged;
        std::vector<QCollatorSortKey> texts;
    };
    // A range of rows is sorted on whole keys at once from this many down: 64 KiB of keys
    // and places for each core.
    static constexpr std::size_t fewRows = 4096;
    struct PairSpace {
        RunSpace run;
        std::vector<std::pair<SortKey, quint32>> keyed;
        std::vector<quint16> slotOfRow;
        std::vector<std::pair<std::size_t, std::size_t>> equal; // runs of equal keys
    };

    // The keys of a range's rows, made once and moved with the rows while the range is cut:
    // [k - from] is the key of m_sorted[k]. Kept while any part of the range waits.
    struct KeptKeys {
        std::shared_ptr<std::vector<SortKey>> keys;
        std::size_t from = 0;
    };
    // Rows [a, b) of m_sorted, of keys equal before rank at, still to be sorted.
    struct Range {
        std::size_t a, b, at;
        KeptKeys kept;
    };
    // The ranges still to be sorted, shared by the cores: a range of many rows is cut by
    // its next ranks, and those of its parts that still hold many go back on the pile for
    // any core to take, so that one large pair does not keep one core busy long after the
    // others are done.
    class Pile {
    public:
        void add(Range range) {
            {
                const std::lock_guard lock(m_mutex);
                m_ranges.push_back(range);
                ++m_open;
            }
            m_wake.notify_one();
        }
        // The next range, waiting while others are being cut; nothing once all are done.
        [[nodiscard]] std::optional<Range> take() {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [&] { return !m_ranges.empty() || m_open == 0; });
            if (m_ranges.empty())
                return std::nullopt;
            const Range range = m_ranges.back();
            m_ranges.pop_back();
            return range;
        }
        // A range taken is done, and any parts of it added.
        void done() {
            bool last = false;
            {
                const std::lock_guard lock(m_mutex);
                last = --m_open == 0;
            }
            if (last)
                m_wake.notify_all();
        }

    private:
        std::mutex m_mutex;
        std::condition_variable m_wake;
        std::vector<Range> m_ranges;
        std::size_t m_open = 0; // ranges added and not yet done
    };

    // The pairs on every core, the largest taken first.
    [[nodiscard]] bool sortPairs(bool marking) {
        std::vector<std::size_t> order;
        for (std::size_t pair = 0; pair + 1 < m_pairStart.size(); ++pair) {
            if (m_pairStart[pair + 1] > m_pairStart[pair])
                order.push_back(pair);
        }
        const auto size = [&](std::size_t pair) {
            return m_pairStart[pair + 1] - m_pairStart[pair];
        };
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return size(a) < size(b); });
        Pile pile;
        for (const std::size_t pair : order) // the largest last: taken first
            pile.add(Range{m_pairStart[pair], m_pairStart[pair + 1], 2, {}});
        const unsigned parts = partsFor(qsizetype(m_sorted.size()), m_workers, 50'000);
        runInParts(parts, [&](unsigned) {
            PairSpace space{{sameCollator(m_collator), {}, {}, {}, {}, {}, {}}, {}, {}, {}};
            while (const std::optional<Range> range = pile.take()) {
                if (!m_stopping())
                    sortRange(*range, space, pile, marking);
                pile.done();
            }
        });
        return !m_stopping();
    }

    // A range: its rows' text ended within the pair (every key the same), few enough to
    // sort on whole keys, or cut by its next two ranks.
    void sortRange(const Range& range, PairSpace& space, Pile& pile, bool marking) {
        const std::size_t a = range.a, b = range.b, at = range.at;
        if (at == 2 && endsWithinPair(keyAt(rowOf(m_sorted[a])))) {
            finishEqual(a, b, space, marking);
            return;
        }
        if (b - a <= fewRows) {
            sortOnKeys(a, b, range.kept, space);
            finish(a, b, space, marking);
            return;
        }
        KeptKeys kept = range.kept;
        const bool making = !kept.keys && (kept = keepKeys(a, b - a)).keys;
        const std::vector<std::size_t> start = cutByRanks(range, kept, making, space);
        for (std::size_t slot = 0; slot + 1 < start.size(); ++slot) {
            const std::size_t from = a + start[slot], to = a + start[slot + 1];
            if (from == to)
                continue;
            const bool ended = slotOf(unsigned(slot / m_radix)) == keyEnd ||
                               slotOf(unsigned(slot % m_radix)) == keyEnd;
            if (ended || at + 2 == keyRanks) {
                finishEqual(from, to, space, marking);
            } else if (to - from <= fewRows) {
                sortOnKeys(from, to, kept, space);
                finish(from, to, space, marking);
            } else {
                pile.add(Range{from, to, at + 2, kept});
            }
        }
    }

    // Room for the keys of n rows from m_sorted[from] on, if as many more fit in what may
    // be kept at once (2 bytes a record); nothing if not.
    [[nodiscard]] KeptKeys keepKeys(std::size_t from, std::size_t n) {
        const auto rows = std::ptrdiff_t(n);
        if (m_keepable.fetch_sub(rows) < rows) {
            m_keepable += rows;
            return {};
        }
        const auto release = [this, rows](std::vector<SortKey>* keys) {
            delete keys;
            m_keepable += rows;
        };
        return KeptKeys{std::shared_ptr<std::vector<SortKey>>(new std::vector<SortKey>(n), release),
                        from};
    }

    // The key of m_sorted[k], from kept if it holds it.
    [[nodiscard]] SortKey keyOfPlace(const KeptKeys& kept, std::size_t k) const {
        return kept.keys ? (*kept.keys)[k - kept.from] : keyAt(rowOf(m_sorted[k]));
    }

    // A range's rows by the ranks at and after its at, in place: counted, then each moved
    // straight to where its ranks' rows go, with its key if kept (made here when making).
    // Where each two ranks' rows start, from the range's start.
    std::vector<std::size_t> cutByRanks(const Range& range, const KeptKeys& kept, bool making,
                                        PairSpace& space) {
        const std::size_t a = range.a, b = range.b;
        space.slotOfRow.resize(b - a);
        std::vector<std::size_t> start(std::size_t(m_radix) * m_radix + 1, 0);
        for (std::size_t k = a; k < b; ++k) {
            SortKey key;
            if (kept.keys && !making) {
                key = (*kept.keys)[k - kept.from];
            } else {
                ahead(k, b);
                key = keyAt(rowOf(m_sorted[k]));
                if (making)
                    (*kept.keys)[k - kept.from] = key;
            }
            const auto slot = quint16(pairAt(key, range.at));
            space.slotOfRow[k - a] = slot;
            ++start[slot + 1];
        }
        for (std::size_t slot = 0; slot + 1 < start.size(); ++slot)
            start[slot + 1] += start[slot];
        moveToSlots(a, start, kept.keys ? kept.keys->data() + (a - kept.from) : nullptr, space);
        return start;
    }

    // The rows from m_sorted[a] on, each of the slot space.slotOfRow gives it, moved to its
    // slot's rows, which start at start[slot] from a; their keys with them when given.
    void moveToSlots(std::size_t a, const std::vector<std::size_t>& start, SortKey* keys,
                     PairSpace& space) {
        std::vector<std::size_t> fill(start.begin(), start.end() - 1);
        for (std::size_t slot = 0; slot < fill.size(); ++slot) {
            while (fill[slot] < start[slot + 1]) {
                const std::size_t here = fill[slot]++;
                quint32 place = m_sorted[a + here];
                quint16 its = space.slotOfRow[here];
                SortKey key = keys ? keys[here] : SortKey{};
                while (its != slot) { // swapped with the one where it goes, until one fits here
                    const std::size_t there = fill[its]++;
                    std::swap(place, m_sorted[a + there]);
                    std::swap(its, space.slotOfRow[there]);
                    if (keys)
                        std::swap(key, keys[there]);
                }
                m_sorted[a + here] = place;
                space.slotOfRow[here] = its;
                if (keys)
                    keys[here] = key;
            }
        }
    }

    // Rows [a, b) of one key: by their places (the order they came in), then their text.
    void finishEqual(std::size_t a, std::size_t b, PairSpace& space, bool marking) {
        std::sort(m_sorted.begin() + std::ptrdiff_t(a), m_sorted.begin() + std::ptrdiff_t(b));
        if (b - a > 1)
            space.equal.emplace_back(a, b);
        finish(a, b, space, marking);
    }

    // Rows [a, b) in the order of their keys, space.equal their runs of equal keys: those
    // runs ordered by their text.
    void finish(std::size_t a, std::size_t b, PairSpace& space, bool marking) {
        if (marking) {
            for (std::size_t k = a; k < b; ++k)
                m_own[rowOf(m_sorted[k])] = 3; // alone with its key: a value of its own
        }
        for (const auto& [from, to] : space.equal)
            orderRunByText(from, to, space.run, marking);
        space.equal.clear();
    }

    // Asks for the text of rows some way ahead of k in [k, end) of m_sorted (still places),
    // so that a row's line is on its way by the time its key is made.
    void ahead(std::size_t k, std::size_t end) const {
        constexpr std::size_t lineAhead = 16, indexAhead = 32;
        if (k + indexAhead < end)
            m_catalogue.prefetchIndex(rowOf(m_sorted[k + indexAhead]));
        if (k + lineAhead < end)
            m_catalogue.prefetchLine(rowOf(m_sorted[k + lineAhead]));
    }

    // A few rows on their keys, each made once; equal keys by their places.
    void sortOnKeys(std::size_t a, std::size_t b, const KeptKeys& kept, PairSpace& space) {
        space.keyed.clear();
        for (std::size_t k = a; k < b; ++k) {
            if (!kept.keys)
                ahead(k, b);
            space.keyed.emplace_back(keyOfPlace(kept, k), m_sorted[k]);
        }
        std::sort(space.keyed.begin(), space.keyed.end(), [&](const auto& x, const auto& y) {
            if (x.first != y.first)
                return m_descending ? y.first < x.first : x.first < y.first;
            return x.second < y.second;
        });
        for (std::size_t k = 0, run = 0; k < space.keyed.size(); ++k) {
            m_sorted[a + k] = space.keyed[k].second;
            if (k + 1 == space.keyed.size() || space.keyed[k + 1].first != space.keyed[k].first) {
                if (k > run)
                    space.equal.emplace_back(a + run, a + k + 1);
                run = k + 1;
            }
        }
    }

    // Rows [a, b) of equal keys by their text. The rows of the very same bytes are found
    // first (a catalogue repeats many names): each text is then read once into the
    // collator's own sort key, and those are compared as bytes. Rows whose texts the
    // collator holds equal keep the order they came in.
    void orderRunByText(std::size_t a, std::size_t b, RunSpace& space, bool marking) {
        const auto n = quint32(b - a);
        space.raw.resize(n);
        space.order.resize(n);
        for (quint32 i = 0; i < n; ++i) {
            space.raw[i] = sortBytes(m_catalogue, m_field, rowOf(m_sorted[a + i]));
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
                    sortText(m_catalogue, m_field, rowOf(m_sorted[a + space.order[k]]))));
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
            m = m_sorted[a + m];
        std::copy(space.merged.begin(), space.merged.end(), m_sorted.begin() + std::ptrdiff_t(a));
    }

    // The groups of a run in their order; groups the collator holds equal make one value,
    // its rows in their order.
    void mergeGroups(std::size_t a, RunSpace& space, bool marking) {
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
                    m_own[rowOf(m_sorted[a + space.merged[k]])] = k == value ? 3 : 2;
            }
            g = h;
        }
    }

    // The undecided sorted on their text, then put among the decided, which wait after
    // room for them: each undecided row after every decided row that sorts before it or is
    // of the same value and came before it, and before the rest.
    [[nodiscard]] bool placeUndecided(bool marking) {
        const std::size_t undecided = m_undecided.size();
        if (undecided == 0)
            return true;
        if (!sortByCollation(
                m_undecided, m_catalogue, m_field, m_descending, m_collator, m_workers,
                [&] { return byPlace(); }, [&](quint32 place) { return rowOf(place); }, m_stopping))
            return false;
        if (marking) {
            RowList rows(undecided);
            for (std::size_t i = 0; i < undecided; ++i)
                rows[i] = rowOf(m_undecided[i]);
            const std::vector<unsigned char> mine = valueStartsOf(
                m_catalogue, rows, m_field, m_descending, m_collator, m_stop, &m_ranks);
            for (std::size_t i = 0; i < undecided; ++i)
                m_own[rows[i]] = mine[i];
        }
        const std::vector<std::size_t> after = decidedBefore();
        if (m_stopping())
            return false;
        // Left to right, the decided move back by the room the undecided after them leave.
        std::size_t moved = 0; // the decided rows in their places
        for (std::size_t i = 0; i < undecided; ++i) {
            const auto from = m_sorted.begin() + std::ptrdiff_t(undecided + moved);
            std::copy(from, from + std::ptrdiff_t(after[i] - moved),
                      m_sorted.begin() + std::ptrdiff_t(moved + i));
            moved = after[i];
            m_sorted[moved + i] = m_undecided[i];
        }
        RowList().swap(m_undecided);
        return true;
    }

    // For each undecided row, how many decided rows go before it. In parts on every core:
    // the first of a part looked for by halves, each next from the one before, by steps that
    // double until one is passed.
    [[nodiscard]] std::vector<std::size_t> decidedBefore() const {
        const std::size_t undecided = m_undecided.size();
        const std::size_t decided = m_sorted.size() - undecided;
        const auto first = m_sorted.begin() + std::ptrdiff_t(undecided);
        std::vector<std::size_t> after(undecided);
        const unsigned parts = partsFor(qsizetype(undecided), m_workers, 10'000);
        runInParts(parts, [&](unsigned part) {
            auto less = byPlace();
            std::size_t j = 0;
            for (std::size_t i = undecided * part / parts, to = undecided * (part + 1) / parts;
                 i < to; ++i) {
                if ((i & 1023) == 0 && m_stopping())
                    return;
                const quint32 place = m_undecided[i];
                const auto sortsBefore = [&](quint32 d) {
                    return less(d, place) || (d < place && !less(place, d));
                };
                std::size_t lo = j, hi = j;
                if (i == undecided * part / parts) {
                    lo = 0;
                    hi = decided;
                } else {
                    for (std::size_t step = 1;
                         hi < decided && sortsBefore(first[std::ptrdiff_t(hi)]); step *= 2) {
                        lo = hi + 1;
                        hi = std::min(decided, lo + step);
                    }
                }
                j = std::size_t(std::partition_point(first + std::ptrdiff_t(lo),
                                                     first + std::ptrdiff_t(hi), sortsBefore) -
                                first);
                after[i] = j;
            }
        });
        return after;
    }

    // Rows of one kind next to each other were next to each other in that kind's order;
    // rows of two kinds next to each other are compared. Looked up on every core (each
    // row's flag is in a random place), then packed.
    void fillStarts(ValueStarts& starts) const {
        const qsizetype total = qsizetype(m_sorted.size());
        const unsigned parts = partsFor(total, m_workers, 50'000);
        std::vector<unsigned char> flags(m_sorted.size());
        runInParts(parts, [&](unsigned part) {
            auto less = byPlace();
            for (qsizetype i = total * part / parts; i < total * (part + 1) / parts; ++i) {
                const quint32 place = m_sorted[std::size_t(i)];
                const unsigned char now = m_own[rowOf(place)];
                if (i == 0) {
                    flags[0] = 1;
                } else {
                    const quint32 before = m_sorted[std::size_t(i - 1)];
                    flags[std::size_t(i)] =
                        (now ^ m_own[rowOf(before)]) & 2 ? less(before, place) : (now & 1) != 0;
                }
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
    const KeyRanks m_ranks;
    const unsigned m_workers;
    const std::atomic<bool>* m_stop;
    const Stopping& m_stopping;
    const RowList* m_rows = nullptr;           // the rows given
    unsigned m_radix = 1;                      // the ranks, keyEnd among them
    std::atomic<std::ptrdiff_t> m_keepable{0}; // rows whose keys may still be kept (12 bytes each)
    std::vector<std::size_t> m_pairStart;      // where each pair of first ranks starts in m_sorted
    RowList m_undecided;
    // The decided rows by their places in the rows given, after room for the undecided,
    // until each pair is sorted; then the rows themselves; at last every row in order.
    RowList m_sorted;
    // For the value starts: each row's own in its kind's order (bit 0), and its kind (bit 1:
    // ordered by keys). Rows of the two kinds never have one value.
    std::vector<unsigned char> m_own;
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
                                ValueStarts* starts) {
    const Stopping stopping = [stop] { return stop && stop->load(std::memory_order_relaxed); };
    if (field != Field::Date && rows.size() >= 1000)
        return KeyedSort(catalogue, field, descending, collator, workers, stop, stopping)
            .sort(rows, starts);
    RowList sorted = rows;
    if (field == Field::Date && rows.size() >= 1000) {
        if (!sortByDates(sorted, catalogue, descending, collator, workers, stopping))
            return std::nullopt;
    } else {
        const auto byRow = [&] {
            return [less = RowLess(catalogue, field, descending, collator)](
                       quint32 a, quint32 b) mutable { return less(a, b); };
        };
        if (!sortInParts(sorted, partsFor(qsizetype(rows.size()), workers, 50'000), byRow,
                         stopping))
            return std::nullopt;
    }
    if (starts) {
        const std::vector<unsigned char> flags =
            valueStartsOf(catalogue, sorted, field, descending, collator, stop, nullptr);
        starts->assign(flags.begin(), flags.end());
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
