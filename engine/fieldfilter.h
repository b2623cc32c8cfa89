// SPDX-License-Identifier: MIT
#pragma once

#include "catalogue/catalogue.h"
#include "changes.h"
#include "query.h"
#include "wordset.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace quarnel {

// What the Find window looks for: a query (see parseQuery), plain words in the chosen field.
struct FindQuery {
    QString text;
    int field = -1; // a Field, or -1 for any of the six
    bool matchCase = false;
    bool matchAccents = false;
    friend bool operator==(const FindQuery&, const FindQuery&) = default;
};

// Text as the Find window compares it: without matchAccents, compatibility-decomposed
// (NFKD) with every non-spacing mark but the kana voicing marks dropped, then composed
// again ("Pokémon" and "pokemon", "ﬁ" and "fi" meet; CJK text stays as it is); with it,
// composed (NFC), so that two spellings of one accented letter still meet; without
// matchCase, simply case-folded.
[[nodiscard]] QString foldForFind(QStringView text, bool matchCase, bool matchAccents);

// The same into out, whose memory is kept from call to call where the text is of the first
// 256 code points (the common case): a loop that folds with one buffer allocates nothing.
void foldForFindInto(QStringView text, bool matchCase, bool matchAccents, QString& out);

// Whether bytes are plain ASCII (read eight at a time).
[[nodiscard]] bool isAscii(QByteArrayView bytes);

// The words of a filter text, split at white space.
[[nodiscard]] QStringList findWords(QStringView text);

// Decides whether one record matches a FindQuery (its text read as a query, see
// parseQuery). Fields of plain ASCII, by far the most common, are matched on the store's
// bytes without being decoded.
class FieldMatcher {
public:
    // changed: asks changes: a record of its catalogue is marked as they say, and every
    // record of its removed records is removed. Without them, no record changed.
    FieldMatcher(const FindQuery& query, const Catalogue& catalogue,
                 const ChangeMarks* changes = nullptr);
    ~FieldMatcher();
    FieldMatcher(const FieldMatcher&) = default;
    FieldMatcher& operator=(const FieldMatcher&) = default;

    // An empty filter: every record.
    [[nodiscard]] bool matchesEverything() const {
        return !m_group && m_positive.empty() && m_negative.empty() && m_other.empty() &&
               m_patterns.empty() && m_error.isEmpty();
    }
    [[nodiscard]] bool matches(qsizetype row) const;
    // Whether every record this matches is one that `wider` matches too, so that a search
    // for this one need only look among wider's results (the user typed on).
    [[nodiscard]] bool narrows(const FieldMatcher& wider) const;
    // Why the query's text is no query, in the user's language; empty when it is one. A
    // malformed query matches nothing.
    [[nodiscard]] const QString& error() const { return m_error; }
    // Whether a regular expression ran away on a record (took more than patternStepLimit
    // steps): that record, and every one after, matched nothing.
    [[nodiscard]] bool ranAway() const { return m_runaway->row.load() >= 0; }
    // Which one, and on which record, in the user's language; empty when none did.
    [[nodiscard]] QString runawayError() const;

private:
    struct Group;
    struct Pattern;
    struct RunAway {
        std::atomic<qint64> row{-1};
        std::atomic<const Pattern*> pattern{nullptr};
    };
    // Conditions that all hold (one clause of a query with ORs).
    FieldMatcher(const std::vector<Condition>& conditions, const Catalogue& catalogue,
                 bool matchCase, bool matchAccents, std::shared_ptr<RunAway> runaway,
                 const ChangeMarks* changes);
    void addConditions(const std::vector<Condition>& conditions);
    // The one plain ASCII word these conditions are, and its field (-1: any); none when
    // they are anything else.
    [[nodiscard]] std::optional<std::pair<int, QByteArray>> singleAsciiWord() const;
    struct Word {
        QString folded;
        QByteArray ascii; // the folded word, when it is plain ASCII
    };
    // Words that must all be found in one field, or each in one of the six (field -1).
    struct Terms {
        int field = -1;
        std::vector<Word> words;
    };
    [[nodiscard]] Word word(const QString& text) const;
    // The words found in the field: bit i for word i.
    [[nodiscard]] quint64 wordsIn(std::span<const Word> words, QByteArrayView field,
                                  quint64 wanted) const;
    [[nodiscard]] quint64 asciiWordsIn(std::span<const Word> words, QByteArrayView field,
                                       quint64 wanted) const;
    // Other text, decoded and folded: a huge field in pieces, never whole.
    [[nodiscard]] quint64 decodedWordsIn(std::span<const Word> words, QByteArrayView field,
                                         quint64 wanted) const;
    // The whole field is the value, folded as the filter compares.
    struct Exact {
        int field = 0;
        bool negated = false;
        Word value;
    };
    [[nodiscard]] bool isExactly(const Exact& exact, qsizetype row) const;
    // A word with stars or a regular expression, in one field or any.
    struct Pattern {
        int field = -1;
        bool negated = false;
        bool expression = false; // a regular expression, matched on text of its own case
        QString source;          // as written
        QRegularExpression re;
    };
    void addPattern(const Condition& c);
    [[nodiscard]] bool patternFound(const Pattern& pattern, qsizetype row) const;
    // The bytes decoded and folded as the filter compares, into this thread's buffer: valid
    // until the thread's next call. A regular expression's text keeps its case (the
    // expression ignores it), so matchCase can be asked for.
    [[nodiscard]] const QString& foldedText(QByteArrayView bytes) const {
        return foldedText(bytes, m_matchCase);
    }
    [[nodiscard]] const QString& foldedText(QByteArrayView bytes, bool matchCase) const;
    [[nodiscard]] bool allFound(const Terms& terms, qsizetype row) const;
    // Exclusions of ASCII words in one field (or any), looked for together in one pass.
    struct Exclusions {
        int field = -1;
        WordSet words;
    };
    void gatherExclusions();
    [[nodiscard]] bool excludedBy(const Exclusions& exclusions, qsizetype row) const;
    [[nodiscard]] bool meets(const Condition& c, qsizetype row) const;
    // The kind of change of a record (a ChangeKinds bit), 0 for none.
    [[nodiscard]] int changeOf(qsizetype row) const;

    const Catalogue* m_catalogue;
    const ChangeMarks* m_changes;
    std::vector<Terms> m_positive;        // all of them
    std::vector<Terms> m_negative;        // none of them (each one word or phrase)
    std::vector<Exclusions> m_exclusions; // most of them again, gathered by field
    std::vector<Terms> m_negativeLeft;    // the others, each looked for alone
    std::vector<Condition> m_other;       // empty fields, dates and exact values
    std::vector<Exact> m_exact;           // the exact values again, their texts folded
    std::vector<Pattern> m_patterns;
    std::shared_ptr<const Group> m_group; // a query with ORs or groups; none when flat
    QString m_error;
    std::shared_ptr<RunAway> m_runaway; // shared by the matchers of a query's groups
    bool m_matchCase;
    bool m_matchAccents;
};

// The records that match, in file order; nothing when stop was set before the end. With
// within, only those records (in file order) are looked at. workers = 0: one part for each
// core the process may use. A regular expression that runs away on a record finds no
// records, with error (when given) saying so. changes: what changed: asks (see FieldMatcher).
[[nodiscard]] std::optional<RowList> findRecords(const Catalogue& catalogue, const FindQuery& query,
                                                 const std::atomic<bool>* stop = nullptr,
                                                 unsigned workers = 0,
                                                 const RowList* within = nullptr,
                                                 QString* error = nullptr,
                                                 const ChangeMarks* changes = nullptr);

} // namespace quarnel
