// SPDX-License-Identifier: MIT
#include "fieldfilter.h"

#include "catalogue/parallel.h"
#include "catalogue/rowmarks.h"

#include <QCoreApplication>
#include <QPair>
#include <QSet>
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <optional>
#include <tuple>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

namespace quarnel {

namespace {

constexpr std::array<unsigned char, 256> lowerTable = [] {
    std::array<unsigned char, 256> t{};
    for (int i = 0; i < 256; ++i)
        t[std::size_t(i)] = (i >= 'A' && i <= 'Z') ? (unsigned char)(i + 32) : (unsigned char)i;
    return t;
}();

// Whether hay holds needle (lower-case ASCII), ignoring the case of ASCII letters.
bool containsIgnoringCase(QByteArrayView hay, QByteArrayView needle) {
    const qsizetype n = needle.size();
    if (n == 0)
        return true;
    if (hay.size() < n)
        return false;
    const auto* p = reinterpret_cast<const unsigned char*>(hay.data());
    const auto* const last = p + (hay.size() - n);
    const auto* const w = reinterpret_cast<const unsigned char*>(needle.data());
    const unsigned char lower = w[0];
    const unsigned char upper = (lower >= 'a' && lower <= 'z') ? lower - 32 : lower;
    const auto matchesAt = [&](const unsigned char* at) {
        qsizetype i = 1;
        while (i < n && lowerTable[at[i]] == w[i])
            ++i;
        return i == n;
    };
    // Candidates are found with memchr, which looks at many bytes at a time: the next
    // first letter in lower case and in upper case, whichever comes first.
    const auto next = [&](const unsigned char* from, unsigned char c) {
        const void* hit = std::memchr(from, c, std::size_t(last - from + 1));
        return hit ? static_cast<const unsigned char*>(hit) : last + 1;
    };
    const unsigned char* nextLower = next(p, lower);
    const unsigned char* nextUpper = upper == lower ? last + 1 : next(p, upper);
    while (nextLower <= last || nextUpper <= last) {
        const bool isLower = nextLower < nextUpper;
        const unsigned char* at = isLower ? nextLower : nextUpper;
        if (matchesAt(at))
            return true;
        if (isLower)
            nextLower = at + 1 <= last ? next(at + 1, lower) : last + 1;
        else
            nextUpper = at + 1 <= last ? next(at + 1, upper) : last + 1;
    }
    return false;
}

// A field longer than this is decoded and folded in pieces, never whole.
constexpr qsizetype pieceBytes = qsizetype(1) << 20;

constexpr int wordsPerPass = 64;

} // namespace

bool isAscii(QByteArrayView bytes) {
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    for (; end - p >= 8; p += 8) {
        quint64 chunk;
        std::memcpy(&chunk, p, 8);
        if (chunk & 0x8080808080808080ull)
            return false;
    }
    for (; p < end; ++p) {
        if (static_cast<unsigned char>(*p) & 0x80)
            return false;
    }
    return true;
}

namespace {

// Unicode's full case folding, ICU's (which Qt itself links on Debian): Qt's own folds one
// letter to one, where the sharp s is "ss", "ﬁ" is "fi" and "ŉ" is "ʼn", as a reader
// writes them without the one letter.
QString fullCaseFolded(const QString& text) {
    if (text.isEmpty())
        return text;
    QString out(text.size() + 16, Qt::Uninitialized);
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode error = U_ZERO_ERROR;
        const int32_t n = u_strFoldCase(reinterpret_cast<UChar*>(out.data()), int32_t(out.size()),
                                        reinterpret_cast<const UChar*>(text.constData()),
                                        int32_t(text.size()), U_FOLD_CASE_DEFAULT, &error);
        if (U_SUCCESS(error)) {
            out.resize(n);
            return out;
        }
        if (error != U_BUFFER_OVERFLOW_ERROR)
            break;
        out.resize(n); // the length it needs, then once more
    }
    return text.toCaseFolded(); // ICU could not: the simple folding at least
}

QString foldAnyText(QStringView text, bool matchCase, bool matchAccents) {
    QString out;
    if (matchAccents) {
        out = text.toString().normalized(QString::NormalizationForm_C);
    } else {
        out = text.toString().normalized(QString::NormalizationForm_KD);
        // The kana voicing marks are letters' own, not accents: バ and ハ stay apart.
        out.removeIf([](QChar c) {
            return c.category() == QChar::Mark_NonSpacing && c.unicode() != 0x3099 &&
                   c.unicode() != 0x309A;
        });
        // Composed again, so that CJK text compares as it is written (a Hangul syllable
        // is not matched by part of another).
        out = std::move(out).normalized(QString::NormalizationForm_C);
    }
    if (!matchCase)
        out = fullCaseFolded(out);
    return out;
}

// Text of the first 256 code points (all of Windows-1252's letters but a few) folds one
// character at a time: each decomposes on its own, and what is left of it never combines
// with the next. So it is folded through a table made with the general way, which is
// many times faster on the catalogues of Western Europe.
struct Latin1Folds {
    std::array<QString, 256> of[4]; // by matchCase * 2 + matchAccents
    Latin1Folds() {
        for (int mode = 0; mode < 4; ++mode) {
            for (char16_t c = 0; c < 256; ++c)
                of[mode][c] = foldAnyText(QStringView(&c, 1), mode & 2, mode & 1);
        }
    }
};

} // namespace

void foldForFindInto(QStringView text, bool matchCase, bool matchAccents, QString& out) {
    if (std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() > 0xFF; })) {
        out = foldAnyText(text, matchCase, matchAccents);
        return;
    }
    static const Latin1Folds folds;
    const std::array<QString, 256>& table = folds.of[(matchCase ? 2 : 0) + (matchAccents ? 1 : 0)];
    out.resize(0); // keeps its memory
    out.reserve(text.size());
    for (const QChar c : text)
        out += table[c.unicode()];
}

QString foldForFind(QStringView text, bool matchCase, bool matchAccents) {
    QString out;
    foldForFindInto(text, matchCase, matchAccents, out);
    return out;
}

QStringList findWords(QStringView text) {
    QStringList words;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool space = i == text.size() || text[i].isSpace();
        if (space && start >= 0) {
            words << text.sliced(start, i - start).toString();
            start = -1;
        } else if (!space && start < 0) {
            start = i;
        }
    }
    return words;
}

// A query with ORs or groups: each clause's conditions matched as a flat query is (in one
// pass over the record), its groups each in turn.
struct FieldMatcher::Group {
    struct Clause {
        std::unique_ptr<FieldMatcher> conditions;
        std::vector<Group> groups;
    };
    bool negated = false;
    std::vector<Clause> clauses;
    // Clauses of one plain ASCII word alone ("a OR b OR c"), two or more of one field, are
    // looked for together in one pass over the record, as exclusions are: anyOf holds them
    // as its exclusions; rest are the clauses looked for each alone.
    std::unique_ptr<FieldMatcher> anyOf;
    std::vector<std::size_t> rest;

    Group(const QueryGroup& group, const Catalogue& catalogue, bool matchCase, bool matchAccents,
          const std::shared_ptr<RunAway>& runaway, const ChangeMarks* changes)
        : negated(group.negated) {
        for (const QueryGroup::Clause& c : group.clauses) {
            Clause clause{std::unique_ptr<FieldMatcher>(new FieldMatcher(
                              c.conditions, catalogue, matchCase, matchAccents, runaway, changes)),
                          {}};
            for (const QueryGroup& inner : c.groups)
                clause.groups.emplace_back(inner, catalogue, matchCase, matchAccents, runaway,
                                           changes);
            clauses.push_back(std::move(clause));
        }
        gatherSingleWords(catalogue, matchCase, matchAccents, runaway, changes);
    }
    void gatherSingleWords(const Catalogue& catalogue, bool matchCase, bool matchAccents,
                           const std::shared_ptr<RunAway>& runaway, const ChangeMarks* changes) {
        std::vector<bool> gathered(clauses.size(), false);
        // By field: the words, and the clauses they are.
        std::vector<std::tuple<int, std::vector<QByteArray>, std::vector<std::size_t>>> byField;
        for (std::size_t i = 0; i < clauses.size(); ++i) {
            const std::optional<std::pair<int, QByteArray>> one =
                clauses[i].groups.empty() ? clauses[i].conditions->singleAsciiWord() : std::nullopt;
            if (!one)
                continue;
            const auto same = std::find_if(byField.begin(), byField.end(), [&one](const auto& f) {
                return std::get<0>(f) == one->first;
            });
            if (same == byField.end()) {
                byField.emplace_back(one->first, std::vector<QByteArray>{one->second},
                                     std::vector<std::size_t>{i});
            } else {
                std::get<1>(*same).push_back(one->second);
                std::get<2>(*same).push_back(i);
            }
        }
        for (auto& [field, words, which] : byField) {
            if (words.size() < 2)
                continue;
            if (!anyOf)
                anyOf.reset(
                    new FieldMatcher({}, catalogue, matchCase, matchAccents, runaway, changes));
            anyOf->m_exclusions.push_back(Exclusions{field, WordSet(words, !matchCase)});
            for (const std::size_t i : which)
                gathered[i] = true;
        }
        for (std::size_t i = 0; i < clauses.size(); ++i) {
            if (!gathered[i])
                rest.push_back(i);
        }
    }
    // Whether every record this group finds, wider finds too.
    [[nodiscard]] bool narrows(const Group& wider) const {
        if (negated != wider.negated)
            return false;
        // Without what a group finds: the fewer it finds, the more records are left.
        return negated ? wider.within(*this) : within(wider);
    }
    [[nodiscard]] bool matches(qsizetype row) const {
        const auto clauseMatches = [row](const Clause& c) {
            return c.conditions->matches(row) &&
                   std::all_of(c.groups.begin(), c.groups.end(),
                               [row](const Group& g) { return g.matches(row); });
        };
        bool any = anyOf && std::any_of(anyOf->m_exclusions.begin(), anyOf->m_exclusions.end(),
                                        [&](const Exclusions& words) {
                                            return anyOf->excludedBy(words, row);
                                        });
        for (auto i = rest.begin(); !any && i != rest.end(); ++i)
            any = clauseMatches(clauses[*i]);
        return any != negated;
    }

private:
    // Each clause of this lies within a clause of wider, negations aside: its conditions
    // narrow that one's, and each of that one's groups holds one of this one's.
    [[nodiscard]] bool within(const Group& wider) const {
        const auto clauseWithin = [](const Clause& c, const Clause& w) {
            return c.conditions->narrows(*w.conditions) &&
                   std::all_of(w.groups.begin(), w.groups.end(), [&c](const Group& gw) {
                       return std::any_of(c.groups.begin(), c.groups.end(),
                                          [&gw](const Group& gc) { return gc.narrows(gw); });
                   });
        };
        return std::all_of(clauses.begin(), clauses.end(), [&](const Clause& c) {
            return std::any_of(wider.clauses.begin(), wider.clauses.end(),
                               [&](const Clause& w) { return clauseWithin(c, w); });
        });
    }
};

FieldMatcher::FieldMatcher(const FindQuery& query, const Catalogue& catalogue,
                           const ChangeMarks* changes)
    : m_catalogue(&catalogue), m_changes(changes), m_runaway(std::make_shared<RunAway>()),
      m_matchCase(query.matchCase), m_matchAccents(query.matchAccents) {
    const ParsedQuery parsed = parseQuery(query.text, query.field);
    m_error = parsed.error;
    if (!m_error.isEmpty())
        return;
    if (parsed.isFlat())
        addConditions(parsed.conditions);
    else
        m_group = std::make_shared<const Group>(parsed.root, catalogue, m_matchCase, m_matchAccents,
                                                m_runaway, changes);
}

FieldMatcher::FieldMatcher(const std::vector<Condition>& conditions, const Catalogue& catalogue,
                           bool matchCase, bool matchAccents, std::shared_ptr<RunAway> runaway,
                           const ChangeMarks* changes)
    : m_catalogue(&catalogue), m_changes(changes), m_runaway(std::move(runaway)),
      m_matchCase(matchCase), m_matchAccents(matchAccents) {
    addConditions(conditions);
}

FieldMatcher::~FieldMatcher() = default;

std::optional<std::pair<int, QByteArray>> FieldMatcher::singleAsciiWord() const {
    if (m_positive.size() != 1 || m_positive.front().words.size() != 1 || !m_negative.empty() ||
        !m_other.empty() || !m_patterns.empty() || m_group || !m_exclusions.empty())
        return std::nullopt;
    const QByteArray& ascii = m_positive.front().words.front().ascii;
    if (ascii.isEmpty())
        return std::nullopt;
    return std::pair(m_positive.front().field, ascii);
}

void FieldMatcher::addConditions(const std::vector<Condition>& conditions) {
    QSet<QPair<int, QString>> seen;
    for (const Condition& c : conditions) {
        if (c.kind == Condition::Kind::Wildcard || c.kind == Condition::Kind::Regex) {
            addPattern(c);
            continue;
        }
        if (c.kind != Condition::Kind::Text) {
            m_other.push_back(c);
            if (c.kind == Condition::Kind::Exact)
                m_exact.push_back(Exact{c.field, c.negated, word(c.text)});
            continue;
        }
        Word w = word(c.text);
        if (w.folded.isEmpty())
            continue; // a word of marks alone holds nothing to look for
        if (c.negated) {
            m_negative.push_back(Terms{c.field, {std::move(w)}});
            continue;
        }
        if (seen.contains({c.field, w.folded}))
            continue;
        seen.insert({c.field, w.folded});
        const auto same = std::find_if(m_positive.begin(), m_positive.end(),
                                       [&c](const Terms& t) { return t.field == c.field; });
        if (same != m_positive.end())
            same->words.push_back(std::move(w));
        else
            m_positive.push_back(Terms{c.field, {std::move(w)}});
    }
    gatherExclusions();
}

void FieldMatcher::gatherExclusions() {
    // Two or more ASCII exclusions of one field are looked for together; the rest alone.
    m_negativeLeft.clear();
    std::vector<std::pair<int, std::vector<QByteArray>>> byField;
    for (const Terms& t : m_negative) {
        const QByteArray& ascii = t.words.front().ascii;
        const auto same = std::find_if(byField.begin(), byField.end(),
                                       [&t](const auto& f) { return f.first == t.field; });
        if (ascii.isEmpty())
            m_negativeLeft.push_back(t);
        else if (same != byField.end())
            same->second.push_back(ascii);
        else
            byField.emplace_back(t.field, std::vector<QByteArray>{ascii});
    }
    for (auto& [field, words] : byField) {
        if (words.size() == 1)
            m_negativeLeft.push_back(Terms{field, {word(QString::fromLatin1(words.front()))}});
        else
            m_exclusions.push_back(Exclusions{field, WordSet(words, !m_matchCase)});
    }
}

bool FieldMatcher::excludedBy(const Exclusions& exclusions, qsizetype row) const {
    const auto in = [&](QByteArrayView field) {
        return isAscii(field) ? exclusions.words.anyIn(field)
                              : exclusions.words.anyIn(QStringView(foldedText(field)));
    };
    if (exclusions.field >= 0)
        return in(m_catalogue->rawField(row, Field(exclusions.field)));
    const std::array<QByteArrayView, FieldCount> fields = m_catalogue->rawFields(row);
    // A record of plain ASCII is looked through once: a word holds no TAB, so wherever it
    // is found it lies within one field.
    const QByteArrayView whole(fields.front().data(),
                               fields.back().data() + fields.back().size() - fields.front().data());
    if (isAscii(whole))
        return exclusions.words.anyIn(whole);
    return std::any_of(fields.begin(), fields.end(), in);
}

void FieldMatcher::addPattern(const Condition& c) {
    Pattern p{c.field, c.negated, c.kind == Condition::Kind::Regex, c.text, {}};
    // A word with stars is folded as the filter folds words, and so is the text it is matched
    // on; a regular expression is not (folding would change what \D or \W mean): its
    // text has the accents dropped alone, and the expression ignores case.
    QString expression = p.expression
                             ? foldForFind(c.text, true, m_matchAccents)
                             : wildcardExpression(foldForFind(c.text, m_matchCase, m_matchAccents));
    QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption |
                                                 QRegularExpression::DotMatchesEverythingOption;
    if (p.expression && !m_matchCase)
        options |= QRegularExpression::CaseInsensitiveOption;
    // The step limit makes one that runs away an error rather than a hang.
    p.re = QRegularExpression(
        QStringLiteral("(*LIMIT_MATCH=%1)").arg(patternStepLimit) + expression, options);
    if (!p.re.isValid()) // its accents dropped it may not read as it did
        p.re = QRegularExpression(QStringLiteral("(*LIMIT_MATCH=%1)").arg(patternStepLimit) +
                                      (p.expression ? c.text : expression),
                                  options);
    p.re.optimize(); // compiled here, before the filter's threads share it
    m_patterns.push_back(std::move(p));
}

bool FieldMatcher::patternFound(const Pattern& pattern, qsizetype row) const {
    const auto foundIn = [&](QByteArrayView raw) {
        const QString& text = foldedText(raw, pattern.expression || m_matchCase);
        const QRegularExpressionMatch m = pattern.re.match(text);
        if (!m.isValid()) { // ran away: said once, for the first record it ran away on
            qint64 none = -1;
            if (m_runaway->row.compare_exchange_strong(none, row))
                m_runaway->pattern.store(&pattern);
            return false;
        }
        return m.hasMatch();
    };
    if (pattern.field >= 0)
        return foundIn(m_catalogue->rawField(row, Field(pattern.field)));
    return std::ranges::any_of(m_catalogue->rawFields(row), foundIn);
}

QString FieldMatcher::runawayError() const {
    const qint64 row = m_runaway->row.load();
    const Pattern* pattern = m_runaway->pattern.load();
    if (row < 0 || !pattern)
        return {};
    // Said of what the user wrote: a word with stars is no regular expression to them.
    return (pattern->expression
                ? QCoreApplication::translate("quarnel::Query",
                                              "The regular expression “%1” takes too long on "
                                              "record %2: write it more simply")
                : QCoreApplication::translate("quarnel::Query",
                                              "The pattern “%1” takes too long on record %2: "
                                              "write it with fewer stars"))
        .arg(pattern->source)
        .arg(row + 1);
}

FieldMatcher::Word FieldMatcher::word(const QString& text) const {
    Word w{foldForFind(text, m_matchCase, m_matchAccents), {}};
    bool ascii = true;
    for (const QChar c : std::as_const(w.folded))
        ascii = ascii && c.unicode() < 0x80;
    if (ascii)
        w.ascii = w.folded.toLatin1();
    return w;
}

quint64 FieldMatcher::wordsIn(std::span<const Word> words, QByteArrayView field,
                              quint64 wanted) const {
    return isAscii(field) ? asciiWordsIn(words, field, wanted)
                          : decodedWordsIn(words, field, wanted);
}

quint64 FieldMatcher::asciiWordsIn(std::span<const Word> words, QByteArrayView field,
                                   quint64 wanted) const {
    // Plain ASCII: folding changes nothing but the case of letters.
    quint64 found = 0;
    for (quint64 left = wanted; left; left &= left - 1) {
        const int i = std::countr_zero(left);
        const QByteArray& ascii = words[std::size_t(i)].ascii;
        if (ascii.isEmpty())
            continue; // a word with other characters cannot be in ASCII text
        if (m_matchCase ? field.contains(ascii) : containsIgnoringCase(field, ascii))
            found |= quint64(1) << i;
    }
    return found;
}

quint64 FieldMatcher::decodedWordsIn(std::span<const Word> words, QByteArrayView field,
                                     quint64 wanted) const {
    quint64 found = 0;
    qsizetype longest = 0;
    for (const Word& w : words)
        longest = std::max(longest, w.folded.size());
    // Pieces overlap by more than the longest word can take, in bytes, so that a word across
    // a piece's end is whole in the next one.
    const qsizetype overlap = 4 * (longest + 16);
    const bool utf8 = m_catalogue->storesUtf8();
    // Never inside a character: a piece ends, and the next starts, at a character's start.
    const auto atCharacter = [&](qsizetype at, qsizetype least) {
        while (utf8 && at > least && at < field.size() &&
               (static_cast<unsigned char>(field[at]) & 0xC0) == 0x80)
            --at;
        return at;
    };
    for (qsizetype from = 0; from < field.size();) {
        const qsizetype to = atCharacter(std::min(field.size(), from + pieceBytes + overlap), from);
        const QString& text = foldedText(field.sliced(from, to - from));
        for (quint64 left = wanted; left; left &= left - 1) {
            const int i = std::countr_zero(left);
            if (text.contains(words[std::size_t(i)].folded))
                found |= quint64(1) << i;
        }
        wanted &= ~found;
        if (!wanted || to == field.size())
            break;
        from = std::max(atCharacter(to - overlap, from), from + 1);
    }
    return found;
}

bool FieldMatcher::allFound(const Terms& terms, qsizetype row) const {
    const std::size_t count = terms.words.size();
    for (std::size_t first = 0; first < count; first += wordsPerPass) {
        const std::size_t n = std::min<std::size_t>(wordsPerPass, count - first);
        quint64 wanted = n == 64 ? ~quint64(0) : (quint64(1) << n) - 1;
        // Words beyond this pass are matched in the next one.
        const std::span<const Word> words(terms.words.data() + first, n);
        const auto pass = [&](QByteArrayView field) { return wordsIn(words, field, wanted); };
        if (terms.field >= 0) {
            if (pass(m_catalogue->rawField(row, Field(terms.field))) != wanted)
                return false;
            continue;
        }
        const std::array<QByteArrayView, FieldCount> fields = m_catalogue->rawFields(row);
        // A record of plain ASCII is looked through once, all six fields together: a word
        // or phrase holds no TAB, so wherever it is found it lies within one field.
        const QByteArrayView whole(fields.front().data(), fields.back().data() +
                                                              fields.back().size() -
                                                              fields.front().data());
        if (isAscii(whole)) {
            if (pass(whole) != wanted)
                return false;
            continue;
        }
        // Each word within one field: a word never matches across two.
        for (const QByteArrayView field : fields) {
            wanted &= ~pass(field);
            if (!wanted)
                break;
        }
        if (wanted)
            return false;
    }
    return true;
}

const QString& FieldMatcher::foldedText(QByteArrayView bytes, bool matchCase) const {
    // Each thread's buffers are kept from record to record: nothing is allocated per record
    // (where the allocator has no arena per thread, as under an address-space limit, every
    // allocation would be a call into the kernel).
    thread_local QString decoded, folded;
    if (decoded.capacity() < 1024) { // room for most fields from the start
        decoded.reserve(1024);
        folded.reserve(1024);
    }
    m_catalogue->decodeInto(bytes, decoded);
    foldForFindInto(decoded, matchCase, m_matchAccents, folded);
    return folded;
}

bool FieldMatcher::isExactly(const Exact& exact, qsizetype row) const {
    const QByteArrayView raw = m_catalogue->rawField(row, Field(exact.field));
    if (isAscii(raw)) {
        // Folding ASCII changes nothing but the case of its letters.
        const QByteArray& value = exact.value.ascii;
        if (value.size() != raw.size() || (value.isEmpty() && !exact.value.folded.isEmpty()))
            return false;
        if (m_matchCase)
            return raw == QByteArrayView(value);
        for (qsizetype i = 0; i < raw.size(); ++i) {
            if (lowerTable[static_cast<unsigned char>(raw[i])] !=
                static_cast<unsigned char>(value[i]))
                return false;
        }
        return true;
    }
    return foldedText(raw) == exact.value.folded;
}

bool FieldMatcher::meets(const Condition& c, qsizetype row) const {
    if (c.kind == Condition::Kind::Exact)
        return true; // met or not in matches(), from m_exact
    bool met = false;
    if (c.kind == Condition::Kind::Changed) {
        met = (changeOf(row) & c.from) != 0;
    } else if (c.kind == Condition::Kind::Empty) {
        met = c.field >= 0 ? m_catalogue->rawField(row, Field(c.field)).isEmpty()
                           : std::ranges::any_of(m_catalogue->rawFields(row),
                                                 [](QByteArrayView f) { return f.isEmpty(); });
    } else {
        thread_local QString text; // kept from record to record, as foldedText()'s
        m_catalogue->decodeInto(m_catalogue->rawField(row, Field::Date), text);
        const DateSpan date = readDate(text);
        met = date.readable() && (c.from == 0 || date.first >= c.from) &&
              (c.to == 0 || date.last <= c.to);
    }
    return met != c.negated;
}

int FieldMatcher::changeOf(qsizetype row) const {
    if (!m_changes)
        return 0;
    if (m_catalogue == m_changes->removedRecords.get())
        return ChangeRemoved;
    if (m_catalogue != m_changes->catalogue.get())
        return 0;
    switch (m_changes->markOf(quint32(row))) {
    case ChangeMarks::Added:
        return ChangeAdded;
    case ChangeMarks::Changed:
        return ChangeChanged;
    default:
        return 0;
    }
}

bool FieldMatcher::matches(qsizetype row) const {
    if (!m_error.isEmpty())
        return false;
    if (m_group)
        return m_group->matches(row);
    for (const Condition& c : m_other) {
        if (!meets(c, row))
            return false;
    }
    for (const Exact& exact : m_exact) {
        if (isExactly(exact, row) == exact.negated)
            return false;
    }
    for (const Pattern& pattern : m_patterns) {
        if (patternFound(pattern, row) == pattern.negated)
            return false;
    }
    for (const Terms& terms : m_positive) {
        if (!allFound(terms, row))
            return false;
    }
    for (const Exclusions& exclusions : m_exclusions) {
        if (excludedBy(exclusions, row))
            return false;
    }
    for (const Terms& terms : m_negativeLeft) {
        if (allFound(terms, row))
            return false;
    }
    return true;
}

bool FieldMatcher::narrows(const FieldMatcher& wider) const {
    if (m_catalogue != wider.m_catalogue || m_changes != wider.m_changes ||
        m_matchCase != wider.m_matchCase || m_matchAccents != wider.m_matchAccents ||
        !m_error.isEmpty() || !wider.m_error.isEmpty())
        return false;
    // With ORs or groups, clause by clause (a query of ORs typed on narrows the one before);
    // a flat query and one of groups are never compared.
    if (m_group || wider.m_group)
        return m_group && wider.m_group && m_group->narrows(*wider.m_group);
    // Every condition of wider must be implied by one of these: a word by a word of these
    // that holds it, in the same field; any other condition by the same one here.
    const auto holds = [](const Terms& mine, const Terms& theirs) {
        return mine.field == theirs.field &&
               std::all_of(theirs.words.begin(), theirs.words.end(), [&mine](const Word& w) {
                   return std::any_of(mine.words.begin(), mine.words.end(),
                                      [&w](const Word& m) { return m.folded.contains(w.folded); });
               });
    };
    const auto samePositive = [&](const Terms& theirs) {
        return std::any_of(m_positive.begin(), m_positive.end(),
                           [&](const Terms& mine) { return holds(mine, theirs); });
    };
    const auto sameNegative = [&](const Terms& theirs) {
        return std::any_of(m_negative.begin(), m_negative.end(), [&](const Terms& mine) {
            return mine.field == theirs.field &&
                   mine.words.front().folded == theirs.words.front().folded;
        });
    };
    const auto sameOther = [&](const Condition& theirs) {
        return std::find(m_other.begin(), m_other.end(), theirs) != m_other.end();
    };
    const auto samePattern = [&](const Pattern& theirs) {
        return std::any_of(m_patterns.begin(), m_patterns.end(), [&theirs](const Pattern& mine) {
            return mine.field == theirs.field && mine.negated == theirs.negated &&
                   mine.expression == theirs.expression && mine.source == theirs.source;
        });
    };
    return std::all_of(wider.m_positive.begin(), wider.m_positive.end(), samePositive) &&
           std::all_of(wider.m_negative.begin(), wider.m_negative.end(), sameNegative) &&
           std::all_of(wider.m_other.begin(), wider.m_other.end(), sameOther) &&
           std::all_of(wider.m_patterns.begin(), wider.m_patterns.end(), samePattern);
}

std::optional<RowList> findRecords(const Catalogue& catalogue, const FindQuery& query,
                                   const std::atomic<bool>* stop, unsigned workers,
                                   const RowList* within, QString* error,
                                   const ChangeMarks* changes) {
    const FieldMatcher matcher(query, catalogue, changes);
    if (!matcher.error().isEmpty())
        return RowList(); // no query: nothing found
    const qsizetype rows = within ? qsizetype(within->size()) : catalogue.size();
    const auto rowAt = [within](qsizetype i) { return within ? (*within)[std::size_t(i)] : i; };
    if (matcher.matchesEverything()) {
        RowList all(std::size_t(rows), 0);
        for (qsizetype i = 0; i < rows; ++i)
            all[std::size_t(i)] = quint32(rowAt(i));
        return all;
    }
    // Smaller parts than the name search: a record here costs up to six fields.
    const unsigned parts = partsFor(rows, workers, 20'000);
    RowMarks marks(rows);
    std::atomic<bool> stopped = false;
    runInParts(parts, [&](unsigned part) {
        const qsizetype to = marks.partBegin(part + 1, parts);
        for (qsizetype i = marks.partBegin(part, parts); i < to; ++i) {
            if ((i & 1023) == 0 &&
                ((stop && stop->load(std::memory_order_relaxed)) || matcher.ranAway())) {
                stopped = true;
                return;
            }
            if (matcher.matches(rowAt(i)))
                marks.mark(i);
        }
    });
    if (matcher.ranAway()) {
        if (error)
            *error = matcher.runawayError();
        return RowList();
    }
    if (stopped || (stop && stop->load()))
        return std::nullopt;
    return marks.list(rowAt);
}

} // namespace quarnel
