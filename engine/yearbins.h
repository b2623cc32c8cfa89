// SPDX-License-Identifier: MIT
#pragma once

#include "catalogue/catalogue.h"

#include <atomic>
#include <optional>
#include <vector>

namespace quarnel {

// How many records fall in each year (or decade) of a span of years, for a chart.
struct YearBins {
    int first = 0;        // the first bin's year (a decade's first year when decades)
    bool decades = false; // each bin ten years
    // Records whose date lies wholly in the bin, written as sure.
    std::vector<qsizetype> sure;
    // Records that may lie in the bin: a year not quite sure ("1997?") counts whole in its
    // year, an uncertain one ("199?") a share in each bin it may be in (a tenth of it in
    // each year of the 1990s, all of it in the decade).
    std::vector<double> maybe;
    qsizetype undated = 0; // no readable date: empty, "0000", "????", text
    [[nodiscard]] int binYears() const { return decades ? 10 : 1; }
    [[nodiscard]] int yearOf(std::size_t bin) const { return first + int(bin) * binYears(); }
    [[nodiscard]] std::size_t size() const { return sure.size(); }
};

// The years the catalogue's readable dates span, as [first, last]; nothing when none is
// readable.
struct YearSpan {
    int first = 0;
    int last = 0;
};
[[nodiscard]] std::optional<YearSpan> yearSpan(const Catalogue& catalogue,
                                               const std::atomic<bool>* stop = nullptr);

// The records (in any order) binned over span: by year, or by decade when the span holds
// more than 60 years. Nothing when stop was set first.
[[nodiscard]] std::optional<YearBins> binYears(const Catalogue& catalogue, const RowList& rows,
                                               YearSpan span,
                                               const std::atomic<bool>* stop = nullptr);

} // namespace quarnel
