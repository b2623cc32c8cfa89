// SPDX-License-Identifier: MIT
#include "dates.h"

#include <QDate>

namespace quarnel {

namespace {

// The digits of text as a number, or -1 when text is empty or holds anything else.
int number(QStringView text) {
    if (text.isEmpty() || text.size() > 4)
        return -1;
    int n = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return -1;
        n = n * 10 + (c.unicode() - u'0');
    }
    return n;
}

DateSpan day(int year, int month, int dayOfMonth) {
    if (!QDate(year, month, dayOfMonth).isValid())
        return {};
    const int d = year * 10000 + month * 100 + dayOfMonth;
    return {d, d};
}

// A year, its last digits perhaps unknown: "1995", "199?", "19??".
DateSpan readYear(QStringView text) {
    const qsizetype known = text.indexOf(u'?') < 0 ? 4 : text.indexOf(u'?');
    const int prefix = number(text.first(known));
    if (known == 0 || prefix < 0 || text.sliced(known).count(u'?') != 4 - known)
        return {};
    int width = 1;
    for (qsizetype i = known; i < 4; ++i)
        width *= 10;
    const int from = prefix * width, to = from + width - 1;
    if (from < 1)
        return {};
    return {from * 10000 + 101, to * 10000 + 1231};
}

// day.month.year, the year of two digits or four (up to 29 in the 2000s, from 30 in the
// 1900s).
DateSpan readDayMonthYear(const QList<QStringView>& parts) {
    const int d = number(parts[0]), m = number(parts[1]);
    int y = number(parts[2]);
    if (parts[0].size() > 2 || parts[1].size() > 2 ||
        (parts[2].size() != 2 && parts[2].size() != 4) || d < 0 || m < 0 || y < 0)
        return {};
    if (parts[2].size() == 2)
        y += y < 30 ? 2000 : 1900;
    return day(y, m, d);
}

// year-month-day, or year-month.
DateSpan readYearMonthDay(const QList<QStringView>& parts) {
    const int y = number(parts[0]), m = number(parts[1]);
    if (y < 1 || m < 1 || m > 12 || parts[1].size() > 2)
        return {};
    if (parts.size() == 2)
        return {y * 10000 + m * 100 + 1, y * 10000 + m * 100 + QDate(y, m, 1).daysInMonth()};
    const int d = number(parts[2]);
    if (d < 0 || parts[2].size() > 2)
        return {};
    return day(y, m, d);
}

} // namespace

DateSpan readDate(QStringView text) {
    text = text.trimmed();
    if (text.size() == 4)
        return readYear(text);
    // A year not quite sure: its four digits and a question mark.
    if (text.size() == 5 && text.endsWith(u'?') && text.first(4).indexOf(u'?') < 0) {
        DateSpan year = readYear(text.first(4));
        year.unsure = year.readable();
        return year;
    }
    if (const QList<QStringView> parts = text.split(u'.'); parts.size() == 3)
        return readDayMonthYear(parts);
    if (const QList<QStringView> parts = text.split(u'-');
        (parts.size() == 3 || parts.size() == 2) && parts[0].size() == 4)
        return readYearMonthDay(parts);
    return {};
}

int compareDates(const DateSpan& a, const DateSpan& b) {
    if (a.readable() != b.readable())
        return a.readable() ? -1 : 1;
    if (!a.readable())
        return 0;
    if (a.last != b.last)
        return a.last < b.last ? -1 : 1;
    if (a.first != b.first)
        return a.first > b.first ? -1 : 1; // the narrower first
    if (a.unsure != b.unsure)
        return a.unsure ? 1 : -1; // the sure first
    return 0;
}

} // namespace quarnel
