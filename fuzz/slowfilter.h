// SPDX-License-Identifier: MIT
#pragma once

// The fuzz target's second opinion on the Find filter's fast ways (ASCII fields matched
// undecoded, long fields in pieces, many words a pass, records in parts): every record that
// matches, found the slow way, each field decoded and folded whole, each condition of the
// parsed query met one at a time. It shares the parser and the fold with the filter, so it
// says nothing of them: the tests check those against answers written by hand.

#include "catalogue/catalogue.h"
#include "engine/fieldfilter.h"
#include "engine/query.h"

#include <QRegularExpression>

namespace quarnel {

namespace slow {

// Whether a record meets one condition, each field decoded and folded whole.
[[nodiscard]] inline bool meets(const Catalogue& c, qsizetype row, const Condition& cond,
                                const FindQuery& query) {
    const auto fold = [&query](const QString& text) {
        return foldForFind(text, query.matchCase, query.matchAccents);
    };
    bool met = false;
    switch (cond.kind) {
    case Condition::Kind::Text: {
        const QString w = fold(cond.text);
        if (w.isEmpty())
            return true; // a word that folds to nothing (marks alone) asks for nothing
        for (int f = 0; f < FieldCount && !met; ++f) {
            if (cond.field < 0 || f == cond.field)
                met = fold(c.field(row, Field(f))).contains(w);
        }
        break;
    }
    case Condition::Kind::Exact:
        met = fold(c.field(row, Field(cond.field))) == fold(cond.text);
        break;
    case Condition::Kind::Empty:
        met = c.field(row, Field(cond.field)).isEmpty();
        break;
    case Condition::Kind::Wildcard:
    case Condition::Kind::Regex: {
        // Each field whole, through the same expressions the filter builds.
        const bool expression = cond.kind == Condition::Kind::Regex;
        const QRegularExpression::PatternOptions options =
            QRegularExpression::UseUnicodePropertiesOption |
            QRegularExpression::DotMatchesEverythingOption |
            (expression && !query.matchCase ? QRegularExpression::CaseInsensitiveOption
                                            : QRegularExpression::NoPatternOption);
        QRegularExpression re(expression ? foldForFind(cond.text, true, query.matchAccents)
                                         : wildcardExpression(fold(cond.text)),
                              options);
        // An expression that no longer reads once its accents are dropped (a combining
        // accent and "*f" leave "*f") is matched as it was written.
        if (expression && !re.isValid())
            re = QRegularExpression(cond.text, options);
        for (int f = 0; f < FieldCount && !met; ++f) {
            if (cond.field < 0 || f == cond.field)
                met = re.match(foldForFind(c.field(row, Field(f)), expression || query.matchCase,
                                           query.matchAccents))
                          .hasMatch();
        }
        break;
    }
    case Condition::Kind::Dates: {
        const DateSpan d = readDate(c.field(row, Field::Date));
        met = d.readable() && (cond.from == 0 || d.first >= cond.from) &&
              (cond.to == 0 || d.last <= cond.to);
        break;
    }
    case Condition::Kind::Changed:
        break; // no change is known here: the fuzz target reads one version
    }
    return met != cond.negated;
}

[[nodiscard]] inline bool holds(const Catalogue& c, qsizetype row, const QueryGroup& group,
                                const FindQuery& query) {
    bool any = false;
    for (const QueryGroup::Clause& clause : group.clauses) {
        bool all = true;
        for (const Condition& cond : clause.conditions)
            all = all && meets(c, row, cond, query);
        for (const QueryGroup& inner : clause.groups)
            all = all && holds(c, row, inner, query);
        any = any || all;
    }
    return any != group.negated;
}

} // namespace slow

[[nodiscard]] inline RowList simplyFound(const Catalogue& c, const FindQuery& query) {
    const ParsedQuery parsed = parseQuery(query.text, query.field);
    RowList out;
    if (!parsed.ok())
        return out;
    for (qsizetype row = 0; row < c.size(); ++row) {
        if (slow::holds(c, row, parsed.root, query))
            out.push_back(quint32(row));
    }
    return out;
}

} // namespace quarnel
