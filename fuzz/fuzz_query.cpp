// SPDX-License-Identifier: MIT
// libFuzzer target for the Find query language over one small catalogue of awkward records
// (accents, digits, uncertain dates, empty and long fields). The first byte chooses the
// field for plain words and the case and accent choices; the rest is the query, as UTF-8.
// For any query it checks:
//  - reading it never crashes, and what it finds is the same on one core and on three,
//    rows in file order, and what the slow reading of each condition finds;
//  - a query that reads is read in a group too, "-(query)" and it split the records
//    between them, and "(query)" finds what the query does: grouping and negation work on
//    the records, not on how the query happens to be written.
#include "catalogue/catalogue.h"
#include "engine/fieldfilter.h"
#include "engine/query.h"
#include "fuzzcheck.h"
#include "slowfilter.h"

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>

using quarnel::Catalogue;
using quarnel::FindQuery;
using quarnel::RowList;
using quarnel::fuzz::check;

namespace {

const Catalogue& fixture() {
    static const Catalogue c = [] {
        QByteArray text =
            "Spielname\tHersteller\tProblem\tAbhilfe\tTon\tDatum\n"
            "Star Wars\tLucasArts\tcrashes on start\tpatch 1.2\tSound Blaster\t1995\n"
            "Pok\xC3\xA9mon Gelb\tNintendo\t\t\t\t199?\n"
            "super mario bros\tNINTENDO\tslow (very) slow\tuse /fast\tnone\t12.3.1997\n"
            "Stra\xC3\x9F"
            "e 2\tAtari\t\"quoted\" words\ta*b\tGUS\tsoon\n"
            "\tanonymous\tno name at all\t-\t\t\n"
            "Doom II\tid\tstar-field glitch\t\\/ slash\tAdLib\t1997?\n"
            "x\ty\tz\t\t\t1.1.1990\n";
        // A field longer than the filter's pieces of a long field.
        text += "Long\tLong Co\t" + QByteArray(5000, 'a') + " needle " + QByteArray(3000, 'b') +
                "\tfix\tnone\t2001\n";
        return Catalogue::fromBytes(text);
    }();
    return c;
}

// What the filter finds, or nothing when the query cannot be read or a record cannot be
// matched (a regular expression that takes too long).
std::optional<RowList> found(const FindQuery& query, unsigned workers) {
    if (!quarnel::parseQuery(query.text, query.field).ok())
        return std::nullopt;
    QString error;
    std::optional<RowList> rows =
        quarnel::findRecords(fixture(), query, nullptr, workers, nullptr, &error);
    if (!rows || !error.isEmpty())
        return std::nullopt;
    return rows;
}

bool inFileOrder(const RowList& rows, qsizetype size) {
    return std::adjacent_find(rows.begin(), rows.end(),
                              [](quint32 a, quint32 b) { return a >= b; }) == rows.end() &&
           (rows.empty() || qsizetype(rows.back()) < size);
}

void checkGrouping(const FindQuery& query, const RowList& rows) {
    const qsizetype size = fixture().size();
    FindQuery grouped = query;
    grouped.text = QStringLiteral("(") + query.text + QStringLiteral(")");
    const std::optional<RowList> same = found(grouped, 1);
    check(same || quarnel::parseQuery(grouped.text, grouped.field).ok(), "(query) reads");
    if (same)
        check(*same == rows, "(query) against query");
    FindQuery negated = query;
    negated.text = QStringLiteral("-(") + query.text + QStringLiteral(")");
    const std::optional<RowList> others = found(negated, 1);
    check(others || quarnel::parseQuery(negated.text, negated.field).ok(), "-(query) reads");
    if (others) {
        check(inFileOrder(*others, size), "-(query): rows in file order");
        RowList both;
        std::set_intersection(rows.begin(), rows.end(), others->begin(), others->end(),
                              std::back_inserter(both));
        check(both.empty(), "query and -(query) share no record");
        check(qsizetype(rows.size() + others->size()) == size,
              "query and -(query) hold every record");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > 4096)
        return 0;
    const int field = data[0] % 7 == 6 ? -1 : data[0] % 7;
    const FindQuery query{
        QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)), field,
        (data[0] & 0x10) != 0, (data[0] & 0x20) != 0};

    if (!quarnel::parseQuery(query.text, field).ok()) {
        const std::optional<RowList> none = quarnel::findRecords(fixture(), query, nullptr, 1);
        check(none && none->empty(), "a query that cannot be read finds nothing");
        return 0;
    }
    const std::optional<RowList> one = found(query, 1);
    if (!one)
        return 0; // too slow to match: said, not a result
    check(inFileOrder(*one, fixture().size()), "rows in file order");
    if (const std::optional<RowList> three = found(query, 3))
        check(*three == *one, "one core against three");
    check(quarnel::simplyFound(fixture(), query) == *one, "against the slow reading");
    checkGrouping(query, *one);
    return 0;
}
