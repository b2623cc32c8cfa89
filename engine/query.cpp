// SPDX-License-Identifier: MIT
#include "query.h"

#include <QCoreApplication>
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

// A date condition from what follows "date:", or false when it is no date expression.
bool readDateCondition(QStringView value, Condition& c, QString& error) {
    const auto span = [&](QStringView text) {
        const DateSpan s = readDate(text);
        if (!s.readable())
            error = said(QT_TRANSLATE_NOOP("quarnel::Query", "“%1” is not a date: write a year "
                                                             "(1995), 21.02.2001 or 2001-02-21"))
                        .arg(text.toString());
        return s;
    };
    c.kind = Condition::Kind::Dates;
    if (const qsizetype dots = value.indexOf(u".."); dots >= 0) {
        const QStringView a = value.first(dots), b = value.sliced(dots + 2);
        const DateSpan from = a.isEmpty() ? DateSpan{} : span(a);
        const DateSpan to = b.isEmpty() ? DateSpan{} : span(b);
        c.from = from.first;
        c.to = to.last;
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
    const DateSpan s = readDate(value);
    if (!s.readable())
        return false; // plain text in the date field
    c.from = s.first;
    c.to = s.last;
    return true;
}

} // namespace

int queryField(QStringView name) {
    for (const FieldName& f : fieldNames) {
        if (name.compare(QLatin1StringView(f.name), Qt::CaseInsensitive) == 0)
            return int(f.field);
    }
    return -1;
}

ParsedQuery parseQuery(QStringView text, int chosenField) {
    ParsedQuery query;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        if (text[i].isSpace()) {
            ++i;
            continue;
        }
        Condition c;
        c.field = chosenField;
        const qsizetype start = i;
        if (text[i] == u'-' && i + 1 < n && !text[i + 1].isSpace()) {
            c.negated = true;
            ++i;
        }
        // field: before the value, a name of letters alone
        qsizetype j = i;
        while (j < n && text[j].isLetter())
            ++j;
        bool inField = false;
        if (j > i && j < n && text[j] == u':') {
            const int field = queryField(text.sliced(i, j - i));
            if (field < 0) {
                query.error =
                    said(QT_TRANSLATE_NOOP("quarnel::Query", "“%1” is no field: use name, creator, "
                                                             "problem, fix, sound or date"))
                        .arg(text.sliced(i, j - i).toString());
                query.conditions.clear();
                return query;
            }
            c.field = field;
            inField = true;
            i = j + 1;
        }
        QString value;
        bool quoted = false;
        if (i < n && text[i] == u'"') {
            const qsizetype close = text.indexOf(u'"', i + 1);
            if (close < 0) {
                query.error =
                    said(QT_TRANSLATE_NOOP("quarnel::Query",
                                           "The quote opened at “%1” is not closed"))
                        .arg(text.sliced(start, std::min<qsizetype>(n - start, 20)).toString());
                query.conditions.clear();
                return query;
            }
            value = joinedWords(text.sliced(i + 1, close - i - 1));
            quoted = true;
            i = close + 1;
        } else {
            const qsizetype from = i;
            while (i < n && !text[i].isSpace())
                ++i;
            value = text.sliced(from, i - from).toString();
        }
        if (inField && !quoted && value == u"=") {
            c.kind = Condition::Kind::Empty;
        } else if (inField && !quoted && c.field == int(Field::Date) && !value.isEmpty()) {
            QString error;
            if (!readDateCondition(value, c, error)) {
                if (!error.isEmpty()) {
                    query.error = error;
                    query.conditions.clear();
                    return query;
                }
                c.kind = Condition::Kind::Text;
                c.text = value;
            }
        } else {
            c.text = value;
            if (c.text.isEmpty() && !inField)
                continue; // "" asks for nothing
        }
        if (c.kind == Condition::Kind::Text && c.text.isEmpty())
            continue; // field: alone, or field:"", asks for nothing either
        query.conditions.push_back(std::move(c));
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
    QString written = value.isEmpty() ? QStringLiteral("=") : value;
    if (!value.isEmpty() &&
        (value.contains(u'"') ||
         std::any_of(value.begin(), value.end(), [](QChar c) { return c.isSpace(); }) ||
         value == u"=" || (field == Field::Date && readDate(value).readable())))
        written = u'"' + joinedWords(QString(value).remove(u'"')) + u'"';
    return (negated ? QStringLiteral("-") : QString()) + name + u':' + written;
}

} // namespace quarnel
