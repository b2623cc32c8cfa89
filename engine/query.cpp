// SPDX-License-Identifier: MIT
#include "query.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <algorithm>
#include <array>

namespace quarnel {

namespace {

constexpr char context[] = "quarnel::Query";

struct FieldName {
    const char* name;
    Field field;
};
constexpr std::array<FieldName, 11> fieldNames{{
    {"name", Field::Name},
    {"creator", Field::Creator},
    {"problem", Field::KnownProblem},
    {"fix", Field::HowToFix},
    {"sound", Field::Sound},
    {"date", Field::Date},
    {"spielname", Field::Name},
    {"hersteller", Field::Creator},
    {"abhilfe", Field::HowToFix},
    {"ton", Field::Sound},
    {"datum", Field::Date}, // the German "problem" is the English one
}};

QString said(const char* text) {
    return QCoreApplication::translate(context, text);
}

// The words of text joined by single spaces: a phrase matches its words in order, each
// next to the one before.
QString joinedWords(QStringView text) {
    QString out;
    for (const QStringView word : text.split(u' ', Qt::SkipEmptyParts)) {
        for (const QStringView piece : word.split(u'\t', Qt::SkipEmptyParts)) {
            if (!out.isEmpty())
                out += u' ';
            out += piece;
        }
    }
    return out;
}

// A date condition from what follows "date:"; false when it reads as no date, error saying
// why (date:"text" looks for the text instead).
bool readDateCondition(QStringView value, Condition& c, QString& error) {
    const auto span = [&](QStringView text) {
        const DateSpan s = readDate(text);
        if (!s.readable())
            error = said(QT_TRANSLATE_NOOP("quarnel::Query", "“%1” is not a date: write a year "
                                                             "(1995, 1995?), 21.02.2001, "
                                                             "2001-02-21 or 1990..1995"))
                        .arg(text.toString());
        return s;
    };
    c.kind = Condition::Kind::Dates;
    // A range: 1990..1995, and two years with a dash, 1994-1996 (1994-12 is a month).
    qsizetype cut = value.indexOf(u"..");
    qsizetype gap = 2;
    if (cut < 0 && value.size() == 9 && value[4] == u'-' && readDate(value.first(4)).readable() &&
        readDate(value.sliced(5)).readable()) {
        cut = 4;
        gap = 1;
    }
    if (cut >= 0) {
        const QStringView a = value.first(cut), b = value.sliced(cut + gap);
        const DateSpan from = a.isEmpty() ? DateSpan{} : span(a);
        const DateSpan to = b.isEmpty() || !error.isEmpty() ? DateSpan{} : span(b);
        c.from = from.first;
        c.to = to.last;
        if (error.isEmpty() && c.from && c.to && c.to < c.from)
            error = said(QT_TRANSLATE_NOOP("quarnel::Query",
                                           "The dates “%1” end before they start: write the "
                                           "earlier one first"))
                        .arg(value.toString());
        return error.isEmpty();
    }
    for (const char* op : {"<=", ">=", "<", ">"}) {
        const QLatin1StringView o(op);
        if (!value.startsWith(o))
            continue;
        const DateSpan s = span(value.sliced(o.size()));
        if (!error.isEmpty())
            return false;
        if (o == QLatin1StringView("<"))
            c.to = s.first - 1; // a day number one less still sorts before it
        else if (o == QLatin1StringView("<="))
            c.to = s.last;
        else if (o == QLatin1StringView(">"))
            c.from = s.last + 1;
        else
            c.from = s.first;
        return true;
    }
    const DateSpan s = span(value); // what reads as no date is said, never searched as text
    c.from = s.first;
    c.to = s.last;
    return error.isEmpty();
}

// A regular expression's condition; false with error set when it cannot be read.
bool readExpressionCondition(const QString& expression, Condition& c, QString& error) {
    if (expression.isEmpty())
        return false;
    // PCRE2 takes option items at a pattern's very start ("(*LIMIT_MATCH=...)", "(*UTF)",
    // "(*CR)"): they would lift the step limit the program sets, or change what the text is
    // taken as. None is taken from a query.
    static const QRegularExpression optionItem(QStringLiteral(
        "^\\(\\*(UTF8?|UCP|NOTEMPTY(_ATSTART)?|NO_[A-Z_]+|LIMIT_[A-Z_]+=[^)]*|CR|LF|CRLF|"
        "ANYCRLF|ANY|NUL|BSR_[A-Z_]+|[A-Z_]+=[^)]*)\\)"));
    if (const QRegularExpressionMatch item = optionItem.match(expression); item.hasMatch()) {
        error = said(QT_TRANSLATE_NOOP("quarnel::Query",
                                       "“%1” begins with the option item “%2”, which a query "
                                       "cannot set: leave it out"))
                    .arg(expression, item.captured(0));
        return false;
    }
    const QRegularExpression re(expression, QRegularExpression::UseUnicodePropertiesOption);
    if (!re.isValid()) {
        error = said(QT_TRANSLATE_NOOP("quarnel::Query",
                                       "“%1” is no regular expression that can be read: %2 "
                                       "(at character %3)"))
                    .arg(expression, re.errorString())
                    .arg(re.patternErrorOffset() + 1);
        return false;
    }
    c.kind = Condition::Kind::Regex;
    c.text = expression;
    return true;
}

} // namespace

namespace {

// text matched as it is: every character but an ASCII letter or digit by its number.
// QRegularExpression::escape() writes a NUL as "\\0", which a digit after it turns into
// another character ("\\01" is U+0001).
QString literalExpression(QStringView text) {
    QString out;
    for (const char32_t ch : text.toUcs4()) {
        if (ch < 0x80 && QChar::isLetterOrNumber(ch))
            out += QChar(ch);
        else
            out += QStringLiteral("\\x{%1}").arg(quint32(ch), 0, 16);
    }
    return out;
}

} // namespace

QString wildcardExpression(QStringView folded) {
    const auto wordCharacter = [](QChar ch) { return ch.isLetterOrNumber() || ch == u'_'; };
    // An end without a star lies on a word boundary, where the word has a letter there.
    const bool startsWord = !folded.isEmpty() && wordCharacter(folded.front());
    const bool endsWord = !folded.isEmpty() && wordCharacter(folded.back());
    // Each piece between stars is taken at its first place after the piece before, and never
    // tried elsewhere ((?>...) keeps what it matched): the first place leaves the most room
    // for the rest. With ".*" between the pieces, a field without a match was tried every
    // way it can be cut, millions of steps for four stars on 100 characters. Stars side by
    // side are one.
    QString out = QStringLiteral("^");
    const QList<QStringView> pieces = folded.split(u'*');
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (pieces[i].isEmpty())
            continue;
        out += QLatin1StringView("(?>.*?");
        if (i == 0 && startsWord)
            out += QLatin1StringView("\\b");
        out += literalExpression(pieces[i]);
        if (i + 1 == pieces.size() && endsWord)
            out += QLatin1StringView("\\b");
        out += u')';
    }
    return out;
}

int queryField(QStringView name) {
    for (const FieldName& f : fieldNames) {
        if (name.compare(QLatin1StringView(f.name), Qt::CaseInsensitive) == 0)
            return int(f.field);
    }
    return -1;
}

namespace {

// Reads one condition of a query from text[i], moving i past it. What it asks for is in c
// (kept: false when it asks for nothing); a malformed one sets error.
class ConditionReader {
public:
    ConditionReader(QStringView text, int chosenField) : m_text(text), m_chosen(chosenField) {}

    // Past white space; whether anything is left.
    bool skipSpaces() {
        while (m_i < m_text.size() && m_text[m_i].isSpace())
            ++m_i;
        return m_i < m_text.size();
    }
    [[nodiscard]] QChar at(qsizetype ahead = 0) const {
        return m_i + ahead < m_text.size() ? m_text[m_i + ahead] : QChar();
    }
    void advance(qsizetype by) { m_i += by; }
    // The word OR, alone, at the position: between two conditions or groups.
    [[nodiscard]] bool atOr() const {
        return at() == u'O' && at(1) == u'R' &&
               (m_i + 2 >= m_text.size() || at(2).isSpace() || at(2) == u'(' || at(2) == u')');
    }

    // false at the query's end.
    bool next(Condition& c, bool& kept, QString& error) {
        const qsizetype n = m_text.size();
        if (!skipSpaces())
            return false;
        c = Condition{};
        c.field = m_chosen;
        m_start = m_i;
        // A minus before nothing (white space, the end, a group's end) is the word "-".
        if (m_text[m_i] == u'-' && m_i + 1 < n && !m_text[m_i + 1].isSpace() &&
            m_text[m_i + 1] != u')') {
            c.negated = true;
            ++m_i;
        }
        if (atChangeField()) {
            kept = readChange(c, error);
            return true;
        }
        bool inField = false;
        ValueKind kind = ValueKind::Plain;
        QString value;
        if (!readField(c, inField, error))
            return true;
        // field:= and field:=value: the whole field, empty or that value.
        if (inField && m_i < n && m_text[m_i] == u'=') {
            ++m_i;
            if (m_i >= n || m_text[m_i].isSpace() || m_text[m_i] == u')') {
                c.kind = Condition::Kind::Empty;
                c.textStart = m_start;
                c.textEnd = m_i;
                kept = true;
                return true;
            }
            if (!readValue(value, kind, error, false))
                return true;
            c.kind = value.isEmpty() ? Condition::Kind::Empty : Condition::Kind::Exact;
            c.text = value;
            c.textStart = m_start;
            c.textEnd = m_i;
            kept = true;
            return true;
        }
        if (!readValue(value, kind, error, true))
            return true;
        kept = meaning(c, value, inField, kind, error);
        c.textStart = m_start;
        c.textEnd = m_i;
        return true;
    }

private:
    enum class ValueKind { Plain, Quoted, Expression };

    // changed: (or the German geändert:) at the position.
    [[nodiscard]] bool atChangeField() const {
        for (const QStringView name : {QStringView(u"changed:"), QStringView(u"geändert:")}) {
            if (m_text.sliced(m_i).startsWith(name, Qt::CaseInsensitive))
                return true;
        }
        return false;
    }

    // changed: and its kind, to the next white space or closing parenthesis.
    bool readChange(Condition& c, QString& error) {
        m_i = m_text.indexOf(u':', m_i) + 1;
        const qsizetype from = m_i;
        while (m_i < m_text.size() && !m_text[m_i].isSpace() && m_text[m_i] != u')')
            ++m_i;
        const QStringView kind = m_text.sliced(from, m_i - from);
        c.kind = Condition::Kind::Changed;
        c.field = -1;
        c.textStart = m_start;
        c.textEnd = m_i;
        const auto is = [&](std::initializer_list<QStringView> names) {
            return std::ranges::any_of(
                names, [&](QStringView n) { return kind.compare(n, Qt::CaseInsensitive) == 0; });
        };
        if (kind.isEmpty())
            c.from = AnyChange;
        else if (is({u"added", u"neu"}))
            c.from = ChangeAdded;
        else if (is({u"changed", u"geändert"}))
            c.from = ChangeChanged;
        else if (is({u"removed", u"entfernt"}))
            c.from = ChangeRemoved;
        else
            error = said(QT_TRANSLATE_NOOP("quarnel::Query",
                                           "“%1” is no kind of change: write changed:added, "
                                           "changed:changed, changed:removed or changed: alone"))
                        .arg(kind.toString());
        return error.isEmpty();
    }

    // field: before the value, a name of letters alone.
    bool readField(Condition& c, bool& inField, QString& error) {
        qsizetype j = m_i;
        while (j < m_text.size() && m_text[j].isLetter())
            ++j;
        if (j == m_i || j >= m_text.size() || m_text[j] != u':')
            return true;
        const int field = queryField(m_text.sliced(m_i, j - m_i));
        if (field < 0) {
            error = said(QT_TRANSLATE_NOOP("quarnel::Query", "“%1” is no field: use name, creator, "
                                                             "problem, fix, sound or date"))
                        .arg(m_text.sliced(m_i, j - m_i).toString());
            return false;
        }
        c.field = field;
        inField = true;
        m_i = j + 1;
        return true;
    }

    bool readValue(QString& value, ValueKind& kind, QString& error, bool expressions) {
        const qsizetype n = m_text.size();
        if (expressions && m_i < n && m_text[m_i] == u'/')
            return readExpression(value, kind, error);
        if (m_i < n && m_text[m_i] == u'"') {
            const qsizetype close = m_text.indexOf(u'"', m_i + 1);
            if (close < 0) {
                error = said(QT_TRANSLATE_NOOP("quarnel::Query",
                                               "The quote opened at “%1” is not closed"))
                            .arg(m_text.sliced(m_start, std::min<qsizetype>(n - m_start, 20))
                                     .toString());
                return false;
            }
            value = joinedWords(m_text.sliced(m_i + 1, close - m_i - 1));
            kind = ValueKind::Quoted;
            m_i = close + 1;
            return true;
        }
        const qsizetype from = m_i;
        // A word ends at white space, or where the group it stands in closes.
        while (m_i < n && !m_text[m_i].isSpace() && m_text[m_i] != u')')
            ++m_i;
        value = m_text.sliced(from, m_i - from).toString();
        return true;
    }

    // A regular expression, from the / at m_i to the next one not written \/ (spaces
    // and all).
    bool readExpression(QString& value, ValueKind& kind, QString& error) {
        qsizetype j = m_i + 1;
        while (j < m_text.size() && m_text[j] != u'/')
            j += m_text[j] == u'\\' ? 2 : 1;
        if (j >= m_text.size()) {
            error =
                said(QT_TRANSLATE_NOOP("quarnel::Query",
                                       "The regular expression opened at “%1” is not closed"))
                    .arg(m_text.sliced(m_start, std::min<qsizetype>(m_text.size() - m_start, 20))
                             .toString());
            return false;
        }
        value = m_text.sliced(m_i + 1, j - m_i - 1).toString();
        kind = ValueKind::Expression;
        m_i = j + 1;
        return true;
    }

    // What the value asks for; false when nothing ("", field: alone, field:"", //).
    static bool meaning(Condition& c, const QString& value, bool inField, ValueKind kind,
                        QString& error) {
        if (kind == ValueKind::Expression)
            return readExpressionCondition(value, c, error);
        if (kind == ValueKind::Plain && value.contains(u'*')) {
            c.kind = Condition::Kind::Wildcard;
            c.text = value;
            return true;
        }
        if (inField && kind == ValueKind::Plain && c.field == int(Field::Date) && !value.isEmpty())
            return readDateCondition(value, c, error);
        c.text = value;
        return !c.text.isEmpty();
    }

    QStringView m_text;
    int m_chosen;
    qsizetype m_i = 0;
    qsizetype m_start = 0; // where the condition being read starts
};

} // namespace

namespace {

// Groups within groups are read, matched and let go by calls within calls: a bound on
// their depth keeps a query of thousands of parentheses from running out of stack.
constexpr int deepestGroup = 100;

// Reads conditions, groups and ORs into a group, up to its closing parenthesis (depth > 0)
// or the query's end. Conditions side by side all hold, and bind tighter than OR.
class GroupReader {
public:
    GroupReader(ConditionReader& reader, ParsedQuery& query) : m_reader(reader), m_query(query) {}

    bool read(QueryGroup& group, int depth) {
        QueryGroup::Clause clause;
        bool afterOr = false;
        while (m_reader.skipSpaces()) {
            if (m_reader.at() == u')') {
                if (depth == 0)
                    return fail(QT_TRANSLATE_NOOP("quarnel::Query",
                                                  "A parenthesis closes that was never opened"));
                m_reader.advance(1);
                return close(group, clause, afterOr);
            }
            if (m_reader.atOr()) {
                if (clause.conditions.empty() && clause.groups.empty())
                    return fail(QT_TRANSLATE_NOOP("quarnel::Query", "OR with nothing before it"));
                group.clauses.push_back(std::exchange(clause, {}));
                m_reader.advance(2);
                afterOr = true;
                continue;
            }
            afterOr = false;
            if (!readItem(clause, depth))
                return false;
        }
        if (depth > 0)
            return fail(QT_TRANSLATE_NOOP("quarnel::Query", "A parenthesis is not closed"));
        return close(group, clause, afterOr);
    }

private:
    // A group, "(…)" or "-(…)", or a condition.
    bool readItem(QueryGroup::Clause& clause, int depth) {
        const bool negated = m_reader.at() == u'-' && m_reader.at(1) == u'(';
        if (negated || m_reader.at() == u'(') {
            if (depth >= deepestGroup) {
                m_query.error =
                    said(QT_TRANSLATE_NOOP("quarnel::Query", "Parentheses nest more than %1 deep"))
                        .arg(deepestGroup);
                return false;
            }
            m_reader.advance(negated ? 2 : 1);
            QueryGroup inner;
            inner.negated = negated;
            if (!read(inner, depth + 1))
                return false;
            clause.groups.push_back(std::move(inner));
            return true;
        }
        Condition c;
        bool kept = false;
        m_reader.next(c, kept, m_query.error);
        if (!m_query.error.isEmpty())
            return false;
        if (kept) {
            m_query.conditions.push_back(c);
            clause.conditions.push_back(std::move(c));
        }
        return true;
    }

    bool close(QueryGroup& group, QueryGroup::Clause& clause, bool afterOr) {
        if (afterOr)
            return fail(QT_TRANSLATE_NOOP("quarnel::Query", "OR with nothing after it"));
        group.clauses.push_back(std::move(clause));
        return true;
    }

    bool fail(const char* why) {
        m_query.error = said(why);
        return false;
    }

    ConditionReader& m_reader;
    ParsedQuery& m_query;
};

} // namespace

bool ParsedQuery::isFlat() const {
    return root.clauses.size() == 1 && root.clauses.front().groups.empty() && !root.negated;
}

bool ParsedQuery::asksForChanges() const {
    return std::ranges::any_of(
        conditions, [](const Condition& c) { return c.kind == Condition::Kind::Changed; });
}

bool ParsedQuery::asksForRemoved() const {
    return std::ranges::any_of(conditions, [](const Condition& c) {
        return c.kind == Condition::Kind::Changed && !c.negated && (c.from & ChangeRemoved);
    });
}

ParsedQuery parseQuery(QStringView text, int chosenField) {
    ParsedQuery query;
    ConditionReader reader(text, chosenField);
    GroupReader groups(reader, query);
    if (!groups.read(query.root, 0)) {
        query.conditions.clear();
        query.root = {};
    }
    return query;
}

QString conditionText(Field field, const QString& value, bool negated) {
    QString name;
    for (const FieldName& f : fieldNames) {
        if (f.field == field) {
            name = QLatin1StringView(f.name);
            break;
        }
    }
    // The whole value: field:=value, quoted when it holds white space or a quote.
    QString written = value;
    if (value.contains(u'"') || value.startsWith(u'=') ||
        std::any_of(value.begin(), value.end(), [](QChar c) { return c.isSpace(); }))
        written = u'"' + joinedWords(QString(value).remove(u'"')) + u'"';
    return (negated ? QStringLiteral("-") : QString()) + name + QStringLiteral(":=") + written;
}

QString joinedCondition(QStringView filter, const QString& condition) {
    QString text = filter.trimmed().toString();
    const ParsedQuery held = parseQuery(text);
    if (held.ok() && held.root.clauses.size() > 1)
        text = u'(' + text + u')';
    if (!text.isEmpty())
        text += u' ';
    return text + condition;
}

QString withDateCondition(QStringView filter, const QString& dateCondition) {
    const ParsedQuery held = parseQuery(filter);
    const Condition* date = nullptr;
    int dates = 0;
    for (const Condition& c : held.conditions) {
        if (c.kind == Condition::Kind::Dates && !c.negated) {
            date = &c;
            ++dates;
        }
    }
    if (!held.ok() || dates != 1)
        return joinedCondition(filter, dateCondition);
    return filter.first(date->textStart).toString() + dateCondition +
           filter.sliced(date->textEnd).toString();
}

} // namespace quarnel
