// SPDX-License-Identifier: MIT
#include "rowsort.h"

#include "catalogue/parallel.h"
#include "dates.h"

#include <QVarLengthArray>
#include <algorithm>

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

// Compares two rows by a field, decoding each key as it is compared: holding every key
// decoded would cost more memory than the rows of the whole file. Plain ASCII, by far the
// most common, is widened in place; other text goes through the store's decoder. One for
// each thread.
class RowLess {
public:
    RowLess(const Catalogue& catalogue, Field field, bool descending, const QCollator& model)
        : m_catalogue(catalogue), m_field(field), m_descending(descending),
          m_collator(sameCollator(model)) {}

    bool operator()(qsizetype a, qsizetype b) {
        const QStringView ka = key(a, m_a, m_aText), kb = key(b, m_b, m_bText);
        if (m_field == Field::Date) {
            // Dates as dates; those that cannot be read after the rest either way round.
            const DateSpan da = readDate(ka), db = readDate(kb);
            if (da.readable() != db.readable())
                return da.readable();
            if (da.readable()) {
                const int c = compareDates(da, db);
                return m_descending ? c > 0 : c < 0;
            }
        }
        const int c = m_collator.compare(ka, kb);
        return m_descending ? c > 0 : c < 0;
    }

private:
    QStringView key(qsizetype row, QVarLengthArray<char16_t, 256>& wide, QString& text) {
        QByteArrayView raw =
            m_field == Field::Name ? m_catalogue.rawName(row) : m_catalogue.rawField(row, m_field);
        if (raw.size() > 4 * keyLimit)
            raw = raw.first(4 * keyLimit);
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
    QVarLengthArray<char16_t, 256> m_a, m_b;
    QString m_aText, m_bText;
};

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

std::optional<RowList> sortRows(const Catalogue& catalogue, RowList rows, Field field,
                                bool descending, const QCollator& collator,
                                const std::atomic<bool>* stop, unsigned workers) {
    const qsizetype count = qsizetype(rows.size());
    const unsigned parts = partsFor(count, workers, 50'000);
    const auto stopping = [stop] { return stop && stop->load(std::memory_order_relaxed); };

    std::vector<qsizetype> bounds(parts + 1);
    for (unsigned p = 0; p <= parts; ++p)
        bounds[p] = count * p / parts;
    runInParts(parts, [&](unsigned part) {
        RowLess less(catalogue, field, descending, collator);
        std::stable_sort(rows.begin() + std::ptrdiff_t(bounds[part]),
                         rows.begin() + std::ptrdiff_t(bounds[part + 1]),
                         [&](qsizetype a, qsizetype b) {
                             return !stopping() && less(a, b); // a stop ends it fast
                         });
    });
    if (stopping())
        return std::nullopt;

    // Sorted parts are merged pairwise, round by round. Every merge of a round is cut into
    // pieces of about the same size, so that all threads work until the last round: on
    // equal keys the earlier part comes first, so equal rows keep their order.
    RowList merged(rows.size(), 0);
    const qsizetype piece = std::max<qsizetype>(count / qsizetype(parts), 1);
    RowLess splitLess(catalogue, field, descending, collator);
    while (bounds.size() > 2) {
        struct Task {
            qsizetype a0, a1, b0, b1, out; // one piece: rows [a0, a1) and [b0, b1)
        };
        std::vector<Task> tasks;
        for (std::size_t p = 0; p + 2 < bounds.size(); p += 2) {
            const qsizetype a0 = bounds[p], a1 = bounds[p + 1], b1 = bounds[p + 2];
            const qsizetype n = b1 - a0;
            const qsizetype cuts = std::max<qsizetype>(1, n / piece);
            qsizetype prevI = a0, prevJ = a1;
            for (qsizetype c = 1; c <= cuts; ++c) {
                // The first k rows of the merge: i from the first run, k - i from the second,
                // where no row left out sorts before one taken.
                const qsizetype k = c == cuts ? n : n * c / cuts;
                qsizetype lo = std::max<qsizetype>(0, k - (b1 - a1)), hi = std::min(k, a1 - a0);
                while (lo < hi) {
                    const qsizetype i = (lo + hi) / 2, j = k - i;
                    // Too few from the first run while its next row does not sort after the
                    // second run's last one taken.
                    if (!splitLess(rows[std::size_t(a1 + j - 1)], rows[std::size_t(a0 + i)]))
                        lo = i + 1;
                    else
                        hi = i;
                }
                const qsizetype i = a0 + lo, j = a1 + (k - lo);
                tasks.push_back(Task{prevI, i, prevJ, j, prevI + (prevJ - a1)});
                prevI = i;
                prevJ = j;
            }
        }
        runInParts(unsigned(tasks.size()), [&](unsigned t) {
            if (stopping())
                return;
            const Task& task = tasks[t];
            RowLess less(catalogue, field, descending, collator);
            const auto at = [&](qsizetype i) { return rows.begin() + std::ptrdiff_t(i); };
            std::merge(at(task.a0), at(task.a1), at(task.b0), at(task.b1),
                       merged.begin() + std::ptrdiff_t(task.out), std::ref(less));
        });
        if ((bounds.size() - 1) % 2) { // an odd part out is carried over as it is
            std::copy(rows.begin() + std::ptrdiff_t(bounds[bounds.size() - 2]), rows.end(),
                      merged.begin() + std::ptrdiff_t(bounds[bounds.size() - 2]));
        }
        std::vector<qsizetype> next;
        for (std::size_t i = 0; i < bounds.size(); i += 2)
            next.push_back(bounds[i]);
        if (next.back() != count)
            next.push_back(count);
        bounds = std::move(next);
        rows.swap(merged);
        if (stopping())
            return std::nullopt;
    }
    return rows;
}

} // namespace quarnel
