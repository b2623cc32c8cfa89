// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringView>

namespace quarnel {

// A date field as the days it may stand for, each day written as the number yyyymmdd: one
// day ("21.02.2001", "2001-02-21"), a month ("2001-02"), a year ("1995") or an uncertain
// year ("199?": 1990 to 1999, "19??": 1900 to 1999). Nothing readable: first is 0.
struct DateSpan {
    int first = 0;
    int last = 0;
    // Written as not quite sure: "1997?" is 1997, unsure.
    bool unsure = false;
    [[nodiscard]] bool readable() const { return first > 0; }
    friend bool operator==(const DateSpan&, const DateSpan&) = default;
};

// Reads a date as a year ("1995", "199?", "19??"; "1995?" is 1995, not quite sure; "0000"
// and "????" are no date), a day.month.year ("21.02.2001"; a
// two-digit year as a spreadsheet guesses it: 00 to 29 in the 2000s, 30 to 99 in the
// 1900s) or year-month-day ("2001-02-21", also "2001-02"). White space around it is
// ignored.
[[nodiscard]] DateSpan readDate(QStringView text);

// The order of dates: readable ones by the last day they may be, a wider span after a
// narrower one ending the same day (1990, ..., 1999, then "199?"), an unsure one after the
// sure ones of the same span ("1997", then "1997?"); unreadable ones after all readable
// ones. Returns <0, 0 or >0; 0 for two unreadable dates (their text decides).
[[nodiscard]] int compareDates(const DateSpan& a, const DateSpan& b);

} // namespace quarnel
