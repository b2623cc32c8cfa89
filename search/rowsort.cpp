#include "rowsort.h"

#include "catalogue/parallel.h"

#include <algorithm>

namespace quarnel {

namespace {

// Sort keys are the text a table cell shows, cut here: a damaged file's huge field sorts
// by its start.
constexpr qsizetype keyLimit = 1000;

struct Entry {
    qsizetype row;
    QStringView key;
};

} // namespace

QCollator findCollator() {
    QCollator collator;
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

std::optional<std::vector<qsizetype>> sortRows(const Catalogue& catalogue,
                                               std::vector<qsizetype> rows, Field field,
                                               bool descending, const QCollator& collator,
                                               const std::atomic<bool>* stop, unsigned workers) {
    const qsizetype count = qsizetype(rows.size());
    constexpr qsizetype rowsPerPart = 50'000;
    unsigned parts = workers;
    if (!parts)
        parts = unsigned(std::clamp<qsizetype>(count / rowsPerPart, 1, qsizetype(usableCores())));
    parts = unsigned(std::clamp<qsizetype>(parts, 1, std::max<qsizetype>(count, 1)));
    const auto stopping = [stop] { return stop && stop->load(std::memory_order_relaxed); };

    // Each part decodes its keys into one buffer of its own and sorts them with its own
    // collator (one collator is not to be shared between threads).
    std::vector<QString> buffers(parts);
    std::vector<Entry> entries(rows.size(), Entry{0, {}});
    std::vector<qsizetype> bounds(parts + 1);
    for (unsigned p = 0; p <= parts; ++p)
        bounds[p] = count * p / parts;
    runInParts(parts, [&](unsigned part) {
        const qsizetype from = bounds[part], to = bounds[part + 1];
        QString& buffer = buffers[part];
        std::vector<qsizetype> starts;
        starts.reserve(std::size_t(to - from + 1));
        for (qsizetype i = from; i < to; ++i) {
            if ((i & 1023) == 0 && stopping())
                return;
            starts.push_back(buffer.size());
            buffer += catalogue.shownField(rows[std::size_t(i)], field, keyLimit);
        }
        starts.push_back(buffer.size());
        for (qsizetype i = from; i < to; ++i) {
            const qsizetype s = starts[std::size_t(i - from)];
            entries[std::size_t(i)] =
                Entry{rows[std::size_t(i)],
                      QStringView(buffer).sliced(s, starts[std::size_t(i - from + 1)] - s)};
        }
        const QCollator mine = collator;
        const auto less = [&mine, descending](const Entry& a, const Entry& b) {
            const int c = mine.compare(a.key, b.key);
            return descending ? c > 0 : c < 0;
        };
        std::stable_sort(entries.begin() + std::ptrdiff_t(from),
                         entries.begin() + std::ptrdiff_t(to), less);
    });
    if (stopping())
        return std::nullopt;
    std::vector<qsizetype>().swap(rows);

    // Sorted parts are merged pairwise, the pairs of a round at once; on equal keys the
    // earlier part comes first, so equal rows keep their order.
    std::vector<Entry> merged(entries.size(), Entry{0, {}});
    while (bounds.size() > 2) {
        const unsigned pairs = unsigned((bounds.size() - 1) / 2);
        runInParts(pairs, [&](unsigned pair) {
            const QCollator mine = collator;
            const auto less = [&mine, descending](const Entry& a, const Entry& b) {
                const int c = mine.compare(a.key, b.key);
                return descending ? c > 0 : c < 0;
            };
            const auto b = [&](std::size_t i) {
                return entries.begin() + std::ptrdiff_t(bounds[i]);
            };
            std::merge(b(2 * pair), b(2 * pair + 1), b(2 * pair + 1), b(2 * pair + 2),
                       merged.begin() + std::ptrdiff_t(bounds[2 * pair]), less);
        });
        if ((bounds.size() - 1) % 2) { // an odd part out is carried over as it is
            std::copy(entries.begin() + std::ptrdiff_t(bounds[bounds.size() - 2]), entries.end(),
                      merged.begin() + std::ptrdiff_t(bounds[bounds.size() - 2]));
        }
        std::vector<qsizetype> next;
        for (std::size_t i = 0; i < bounds.size(); i += 2)
            next.push_back(bounds[i]);
        if (next.back() != count)
            next.push_back(count);
        bounds = std::move(next);
        entries.swap(merged);
        if (stopping())
            return std::nullopt;
    }
    std::vector<Entry>().swap(merged);
    std::vector<qsizetype> out(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        out[i] = entries[i].row;
    return out;
}

} // namespace quarnel
