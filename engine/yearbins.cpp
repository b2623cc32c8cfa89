// SPDX-License-Identifier: MIT
#include "yearbins.h"

#include "catalogue/parallel.h"
#include "dates.h"

#include <algorithm>
#include <climits>

namespace quarnel {

namespace {

// Calls each(row, date) for the rows given (all when none are), in parts on every core,
// with one decode buffer a part; false when stopped.
template <class Each>
bool eachDate(const Catalogue& catalogue, const RowList* rows, unsigned parts,
              const std::atomic<bool>* stop, const Each& each) {
    const std::size_t n = rows ? rows->size() : std::size_t(catalogue.size());
    std::atomic<bool> stopped = false;
    runInParts(parts, [&](unsigned part) {
        QString text;
        // Neighbouring parts share a bound, so no row is missed or read twice: 10 rows in 3 parts
        // give [0, 3), [3, 6) and [6, 10).
        for (std::size_t i = n * part / parts, to = n * (part + 1) / parts; i < to; ++i) {
            // The flag is read only at multiples of 4096, to keep its cost off the other rows;
            // relaxed is enough, as no other data is passed through it.
            if ((i & 4095) == 0 && stop && stop->load(std::memory_order_relaxed)) {
                stopped = true;
                return;
            }
            const qsizetype row = rows ? qsizetype((*rows)[i]) : qsizetype(i);
            catalogue.decodeInto(catalogue.rawField(row, Field::Date), text);
            each(part, readDate(text));
        }
    });
    // A stop that comes after the last look at the flag changes nothing: each row was read, so the
    // result counts as done.
    return !stopped;
}

void addDate(YearBins& bins, const DateSpan& date, int lastYear) {
    if (!date.readable()) {
        ++bins.undated;
        return;
    }
    const int span = bins.binYears();
    // The division leaves the year. A year outside the span is moved to its nearest end, which
    // keeps both indexes below within the bins.
    const int from = std::clamp(date.first / 10000, bins.first, lastYear);
    const int to = std::clamp(date.last / 10000, bins.first, lastYear);
    const std::size_t a = std::size_t((from - bins.first) / span);
    const std::size_t b = std::size_t((to - bins.first) / span);
    // An unsure date within one bin goes on to the shares, where it counts as a whole 1.0 in
    // maybe.
    if (a == b && !date.unsure) {
        ++bins.sure[a];
        return;
    }
    // What it may be, shared among the bins it may lie in.
    const double share = 1.0 / double(b - a + 1);
    // The shares are equal for each bin, however many of the date's years lie in it: 1998 to 2001
    // gives 0.25 to each of four years, or 0.5 to each of two decades.
    for (std::size_t bin = a; bin <= b; ++bin)
        bins.maybe[bin] += share;
}

} // namespace

std::optional<YearSpan> yearSpan(const Catalogue& catalogue, const std::atomic<bool>* stop) {
    const unsigned parts = partsFor(catalogue.size(), 0, 100'000);
    // An inverted span is neutral to min and max, so a part without readable dates does not affect
    // the total. Each part writes its own entry only, so no lock is needed.
    std::vector<YearSpan> perPart(parts, YearSpan{INT_MAX, INT_MIN});
    const bool done = eachDate(catalogue, nullptr, parts, stop, [&](unsigned part, DateSpan d) {
        if (!d.readable())
            return;
        perPart[part].first = std::min(perPart[part].first, d.first / 10000);
        perPart[part].last = std::max(perPart[part].last, d.last / 10000);
    });
    if (!done)
        return std::nullopt;
    YearSpan all{INT_MAX, INT_MIN};
    for (const YearSpan& s : perPart) {
        all.first = std::min(all.first, s.first);
        all.last = std::max(all.last, s.last);
    }
    // Still inverted: no part met a readable date.
    if (all.first > all.last)
        return std::nullopt;
    return all;
}

std::optional<YearBins> binYears(const Catalogue& catalogue, const RowList& rows, YearSpan span,
                                 const std::atomic<bool>* stop) {
    YearBins empty;
    // Both ends count: 1950 to 2009 is 60 years and stays by year, 1950 to 2010 goes by decade.
    empty.decades = span.last - span.first + 1 > 60;
    empty.first = empty.decades ? span.first - span.first % 10 : span.first;
    // For 1953 to 2024 the first bin is 1950, and 74 / 10 + 1 makes 8 bins, the last one for the
    // 2020s.
    const std::size_t bins = std::size_t((span.last - empty.first) / empty.binYears() + 1);
    empty.sure.assign(bins, 0);
    empty.maybe.assign(bins, 0.0);
    const unsigned parts = partsFor(qsizetype(rows.size()), 0, 100'000);
    // Each part fills its own copy, with the vectors already at full size because addDate indexes
    // them without growing them.
    std::vector<YearBins> perPart(parts, empty);
    const bool done = eachDate(catalogue, &rows, parts, stop, [&](unsigned part, DateSpan d) {
        addDate(perPart[part], d, span.last);
    });
    if (!done)
        return std::nullopt;
    YearBins all = std::move(empty);
    for (const YearBins& p : perPart) {
        for (std::size_t b = 0; b < bins; ++b) {
            all.sure[b] += p.sure[b];
            all.maybe[b] += p.maybe[b];
        }
        all.undated += p.undated;
    }
    return all;
}

} // namespace quarnel
