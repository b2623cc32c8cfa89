// SPDX-License-Identifier: MIT
#pragma once

#include "catalogue/catalogue.h"
#include "dates.h"

#include <QString>
#include <QStringView>
#include <vector>

namespace quarnel {

// One condition of a Find query; a record matches a query when it meets all of them.
struct Condition {
    enum class Kind {
        Text,     // text (a word, or the words of a phrase in order) occurs in the field
        Empty,    // the field is empty
        Dates,    // the date lies within [from.first, to.last] (first or last 0: open)
        Exact,    // the whole field is text (as the filter compares: case and accents folded
                  // unless asked)
        Wildcard, // text, a word with a * standing for any characters, occurs in the field;
                  // where the word does not start or end with *, on a word's boundary
        Regex,    // text, a Perl-compatible regular expression, matches within the field
        Changed,  // the record was added, changed or removed (from: a ChangeKinds mask) when
                  // the catalogue was last read again with differences
    };
    Kind kind = Kind::Text;
    bool negated = false; // the record must not meet it
    int field = -1;       // a Field, or -1 for any of the six
    QString text;         // Text: the words, separated by one space
    int from = 0;         // Dates: the first and last day allowed, as yyyymmdd; 0: open
                          // Changed: the kinds of change asked for
    int to = 0;
    // Where it is written in the query's text, [textStart, textEnd): not part of what it
    // asks for.
    qsizetype textStart = 0;
    qsizetype textEnd = 0;
    friend bool operator==(const Condition& a, const Condition& b) {
        return a.kind == b.kind && a.negated == b.negated && a.field == b.field &&
               a.text == b.text && a.from == b.from && a.to == b.to;
    }
};

// A Find query read from the filter's text:
//   a b OR c            either (a and b) or c: conditions side by side bind tighter than OR
//   (a OR b) c, -(a b)  groups, and records without what a group finds
//   words               every word somewhere in the record (or in the chosen field)
//   "a phrase"          the words in this order, next to each other
//   -word, -"a phrase"  records without it
//   field:word, field:"a phrase"   in that field: name, creator, problem, fix, sound, date
//                       (or the German spielname, hersteller, problem, abhilfe, ton, datum)
//   field:=, -field:=   the field is empty, or is not
//   field:=value, field:="two words"   the whole field is that value
//   star*, super*bros   a * stands for any characters, spaces included; the word's other
//                       end lies on a word boundary ("star" starts a word); "a*" is a star
//   /expression/, field:/expression/   a regular expression (to the next / not written \/)
//   date:1990..1995, date:1994-1996, date:<1990, date:<=1990, date:>2000, date:>=2000,
//   date:1995           dates compared as dates (an uncertain "199?" lies within
//                       1990..1999, "1997?" is 1997 not quite sure); date:"text" the text
//   changed:, changed:added, changed:changed, changed:removed   what the last read that
//                       found differences changed (geändert:neu, geändert:geändert,
//                       geändert:entfernt in German); removed records are those of the
//                       version before
// A malformed query (an open quote, an unknown field, a date that cannot be read, a range
// that ends before it starts, a regular expression that cannot be read) has its error set, in the
// user's language, and no conditions. A group of a query: it holds when one of its clauses does
// (their ORs), and a clause when all its conditions and groups do; a negated group holds when it
// would not.
struct QueryGroup {
    struct Clause {
        std::vector<Condition> conditions;
        std::vector<QueryGroup> groups;
    };
    bool negated = false;
    std::vector<Clause> clauses;
};

// The kinds of change a Changed condition asks for, as bits.
enum ChangeKinds : int { ChangeAdded = 1, ChangeChanged = 2, ChangeRemoved = 4, AnyChange = 7 };

struct ParsedQuery {
    // Every condition of the query, in the order written (what the Find window marks).
    std::vector<Condition> conditions;
    // How they combine.
    QueryGroup root;
    QString error;
    [[nodiscard]] bool ok() const { return error.isEmpty(); }
    // No OR and no parentheses: every condition holds.
    [[nodiscard]] bool isFlat() const;
    // Whether a condition asks what changed at the last read (changed:), and whether one
    // asks for removed records, which only such a condition finds.
    [[nodiscard]] bool asksForChanges() const;
    [[nodiscard]] bool asksForRemoved() const;
};
[[nodiscard]] ParsedQuery parseQuery(QStringView text, int chosenField = -1);

// The regular expression a word with stars stands for, its text as the filter folds it
// (see Condition::Kind::Wildcard).
[[nodiscard]] QString wildcardExpression(QStringView folded);

// How many steps a regular expression may take on one field before it is said to run away.
constexpr int patternStepLimit = 1'000'000;

// The field a name stands for in a query ("creator", "hersteller"), or -1.
[[nodiscard]] int queryField(QStringView name);

// How a condition that the field is exactly value is written in a query: field:=value,
// quoted when it holds white space or a quote (field:= for an empty value).
[[nodiscard]] QString conditionText(Field field, const QString& value, bool negated);

// The filter with one more condition, joined so that the filter keeps its meaning: a filter
// of ORs is put in parentheses first ("a OR b" and c: "(a OR b) c").
[[nodiscard]] QString joinedCondition(QStringView filter, const QString& condition);

// The filter with its one date condition (date:…, not negated) replaced by dateCondition,
// or, where it has none or several, dateCondition joined to it.
[[nodiscard]] QString withDateCondition(QStringView filter, const QString& dateCondition);

} // namespace quarnel
