// SPDX-License-Identifier: MIT
#pragma once

// The fuzz target's second opinion on the Find filter's fast ways (ASCII fields matched
// undecoded, long fields in pieces, many words a pass, records in parts): every record that
// matches, found the slow way, each field decoded and folded whole, each condition of the
// parsed query met one at a time, a word with stars by every way of placing its pieces. It
// shares the parser, the fold and a regular expression's options with the filter, so it says
// nothing of them: the tests check those against answers written by hand.

#include "catalogue/catalogue.h"
#include "engine/fieldfilter.h"
#include "engine/query.h"

#include <QRegularExpression>
#include <vector>

namespace quarnel {

namespace slow {

// Whether text[at] starts or ends a word: a letter, digit or underscore on one side only.
[[nodiscard]] inline bool wordBoundary(QStringView text, qsizetype at) {
    const auto wordAt = [&](qsizetype i, bool before) {
        if (before ? i <= 0 : i >= text.size())
            return false;
        char32_t ch = text[before ? i - 1 : i].unicode();
        if (before && i >= 2 && QChar::isLowSurrogate(ch) && text[i - 2].isHighSurrogate())
            ch = QChar::surrogateToUcs4(text[i - 2], text[i - 1]);
        else if (!before && i + 1 < text.size() && QChar::isHighSurrogate(ch) &&
                 text[i + 1].isLowSurrogate())
            ch = QChar::surrogateToUcs4(text[i], text[i + 1]);
        return ch == U'_' || QChar::isLetterOrNumber(ch);
    };
    return wordAt(at, true) != wordAt(at, false);
}

// A word with stars in text, by every way of placing its pieces (no regular expression):
// each star any characters, an end without a star on a word boundary where the word has a
// letter there.
[[nodiscard]] inline bool starsFound(QStringView text, QStringView word) {
    const auto wordCharacter = [](QChar ch) { return ch.isLetterOrNumber() || ch == u'_'; };
    const QList<QStringView> pieces = word.split(u'*');
    // Where the pieces so far can end; the first has no star before it.
    std::vector<bool> endsAt(std::size_t(text.size()) + 1, pieces.front().isEmpty());
    if (!pieces.front().isEmpty()) {
        const bool boundary = wordCharacter(pieces.front().front());
        for (qsizetype at = 0; at + pieces.front().size() <= text.size(); ++at) {
            if (text.sliced(at).startsWith(pieces.front()) && (!boundary || wordBoundary(text, at)))
                endsAt[std::size_t(at + pieces.front().size())] = true;
        }
    }
    for (qsizetype p = 1; p < pieces.size(); ++p) {
        std::vector<bool> next(endsAt.size(), false);
        bool reached = false; // a place before this one where the pieces before end
        for (qsizetype at = 0; at <= text.size(); ++at) {
            reached = reached || endsAt[std::size_t(at)];
            if (reached && text.sliced(at).startsWith(pieces[p]))
                next[std::size_t(at + pieces[p].size())] = true;
        }
        endsAt = std::move(next);
    }
    const bool boundary = !pieces.back().isEmpty() && wordCharacter(pieces.back().back());
    for (qsizetype at = 0; at <= text.size(); ++at) {
        if (endsAt[std::size_t(at)] && (!boundary || wordBoundary(text, at)))
            return true;
    }
    return false;
}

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
        for (int f = 0; f < FieldCount && !met; ++f) {
            if (cond.field < 0 || f == cond.field)
                met = starsFound(fold(c.field(row, Field(f))), fold(cond.text));
        }
        break;
    case Condition::Kind::Regex: {
        // Each field whole, through the same expression the filter builds: the case folded
        // by the expression, the accents dropped from both.
        const QRegularExpression::PatternOptions options =
            QRegularExpression::UseUnicodePropertiesOption |
            QRegularExpression::DotMatchesEverythingOption |
            (query.matchCase ? QRegularExpression::NoPatternOption
                             : QRegularExpression::CaseInsensitiveOption);
        QRegularExpression re(foldForFind(cond.text, true, query.matchAccents), options);
        // An expression that no longer reads once its accents are dropped (a combining
        // accent and "*f" leave "*f") is matched as it was written.
        if (!re.isValid())
            re = QRegularExpression(cond.text, options);
        for (int f = 0; f < FieldCount && !met; ++f) {
            if (cond.field < 0 || f == cond.field)
                met = re.match(foldForFind(c.field(row, Field(f)), true, query.matchAccents))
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
