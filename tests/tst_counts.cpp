// SPDX-License-Identifier: MIT
// The catalogue at a glance, on the core alone: the counts of a column's values (how records
// group and in which order) and the records per year, written out by hand for small
// catalogues.
#include "engine/fieldfilter.h"
#include "engine/valuecounts.h"
#include "engine/yearbins.h"
#include "testsupport.h"

#include <QTest>
#include <numeric>

using quarnel::Catalogue;
using quarnel::CountRequest;
using quarnel::Field;

namespace {

// "COUNT VALUE" for each value, in the order given.
QStringList written(const Catalogue& catalogue, Field field,
                    const std::vector<quarnel::ValueCount>& counts) {
    QStringList out;
    for (const quarnel::ValueCount& c : counts)
        out << QStringLiteral("%1 %2").arg(c.count).arg(c.value(catalogue, field));
    return out;
}

const Catalogue& countsFixture() {
    static const Catalogue c = fixtureCatalogue("counts.txt");
    return c;
}

// Every record's row, in file order.
quarnel::RowList everyRow(const Catalogue& catalogue) {
    quarnel::RowList rows(std::size_t(catalogue.size()));
    std::iota(rows.begin(), rows.end(), 0u);
    return rows;
}

} // namespace

class TestCounts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void countsOfTheRecordsFound_data();
    void countsOfTheRecordsFound();
    void lastCapitalsFolded_data();
    void lastCapitalsFolded();
    void byValue();
    void theSpellingMostHaveIsShown();
    void stopped();
    void yearBins();
};

void TestCounts::countsOfTheRecordsFound_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("field");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<bool>("matchAccents");
    QTest::addColumn<QStringList>("expected");
    const auto row = [](const char* name, const char* query, Field field, bool matchCase,
                        bool matchAccents, const QStringList& expected) {
        QTest::newRow(name) << QString::fromUtf8(query) << int(field) << matchCase << matchAccents
                            << expected;
    };
    // Atari twice, atari once: shown as Atari. Sega and SEGA once each: the first in the
    // file. The empty creator counts as a value; equal counts in the order of their bytes.
    row("case and accents folded", "", Field::Creator, false, false,
        {QStringLiteral("3 Atari"), QStringLiteral("2 Pok\u00e9mon Co"), QStringLiteral("2 Sega"),
         QStringLiteral("1 "), QStringLiteral("1 Zed")});
    row("case matched", "", Field::Creator, true, false,
        {QStringLiteral("2 Atari"), QStringLiteral("2 Pok\u00e9mon Co"), QStringLiteral("1 "),
         QStringLiteral("1 SEGA"), QStringLiteral("1 Sega"), QStringLiteral("1 Zed"),
         QStringLiteral("1 atari")});
    row("accents matched", "", Field::Creator, false, true,
        {QStringLiteral("3 Atari"), QStringLiteral("2 Sega"), QStringLiteral("1 "),
         QStringLiteral("1 Pokemon Co"), QStringLiteral("1 Pok\u00e9mon Co"),
         QStringLiteral("1 Zed")});
    row("the records found only", "\"does not work\"", Field::Creator, false, false,
        {QStringLiteral("2 Atari")});
    row("a sorted result counts the same", "-creator:=", Field::Creator, false, false,
        {QStringLiteral("3 Atari"), QStringLiteral("2 Pok\u00e9mon Co"), QStringLiteral("2 Sega"),
         QStringLiteral("1 Zed")});
    row("another column, empties among them", "", Field::Sound, false, false,
        {QStringLiteral("6 OK"), QStringLiteral("3 ")});
    row("nothing found, nothing counted", "zzz", Field::Creator, false, false, {});
}

void TestCounts::countsOfTheRecordsFound() {
    QFETCH(QString, query);
    QFETCH(int, field);
    QFETCH(bool, matchCase);
    QFETCH(bool, matchAccents);
    QFETCH(QStringList, expected);
    const Catalogue& c = countsFixture();
    std::optional<quarnel::RowList> found =
        quarnel::findRecords(c, {query, -1, matchCase, matchAccents}, nullptr, 1);
    QVERIFY(found);
    // The records need not come in file order: a sorted result is counted as it is.
    std::reverse(found->begin(), found->end());
    const CountRequest request{Field(field), matchCase, matchAccents};
    for (const unsigned workers : {1u, 4u}) {
        const auto counts = quarnel::countValues(c, *found, request, nullptr, workers);
        QVERIFY(counts);
        QCOMPARE(written(c, Field(field), *counts), expected);
    }
    if (query.isEmpty()) {
        const auto all = quarnel::countValues(c, everyRow(c), request, nullptr, 3);
        QVERIFY(all);
        QCOMPARE(written(c, Field(field), *all), expected);
    }
}

void TestCounts::lastCapitalsFolded_data() {
    // The ASCII fold's last capitals, Y and Z, fold as A does.
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("case folded") << false
                                 << QStringList{QStringLiteral("2 Yak"), QStringLiteral("2 Zed"),
                                                QStringLiteral("1 Z")};
    QTest::newRow("case matched") << true
                                  << QStringList{QStringLiteral("1 Yak"), QStringLiteral("1 Z"),
                                                 QStringLiteral("1 Zed"), QStringLiteral("1 yak"),
                                                 QStringLiteral("1 zed")};
}

void TestCounts::lastCapitalsFolded() {
    QFETCH(bool, matchCase);
    QFETCH(QStringList, expected);
    const Catalogue c =
        catalogueFrom({QStringLiteral("a\tZed"), QStringLiteral("b\tzed"), QStringLiteral("c\tYak"),
                       QStringLiteral("d\tyak"), QStringLiteral("e\tZ")});
    const auto counts = quarnel::countValues(
        c, everyRow(c), CountRequest{Field::Creator, matchCase, false}, nullptr, 1);
    QVERIFY(counts);
    QCOMPARE(written(c, Field::Creator, *counts), expected);
}

void TestCounts::byValue() {
    const Catalogue& c = countsFixture();
    auto counts = quarnel::countValues(c, everyRow(c), CountRequest{Field::Creator});
    QVERIFY(counts);
    quarnel::sortByValue(c, Field::Creator, *counts);
    QCOMPARE(written(c, Field::Creator, *counts),
             (QStringList{QStringLiteral("1 "), QStringLiteral("3 Atari"),
                          QStringLiteral("2 Pok\u00e9mon Co"), QStringLiteral("2 Sega"),
                          QStringLiteral("1 Zed")}));
    // Each value knows the first record that holds it: the pane shows it from there.
    QCOMPARE(counts->at(3).firstRow, 3u);
}

// A value's first record need not hold the spelling shown: each is kept apart.
void TestCounts::theSpellingMostHaveIsShown() {
    const Catalogue c = catalogueFrom({QStringLiteral("x\tatari"), QStringLiteral("y\tSega"),
                                       QStringLiteral("z\tAtari"), QStringLiteral("w\tAtari")});
    const auto counts =
        quarnel::countValues(c, everyRow(c), CountRequest{Field::Creator}, nullptr, 2);
    QVERIFY(counts);
    QCOMPARE(written(c, Field::Creator, *counts),
             (QStringList{QStringLiteral("3 Atari"), QStringLiteral("1 Sega")}));
    QCOMPARE(counts->at(0).firstRow, 0u);
    QCOMPARE(counts->at(0).shownRow, 2u);
}

void TestCounts::stopped() {
    const std::atomic<bool> stop = true;
    const Catalogue& c = countsFixture();
    QVERIFY(!quarnel::countValues(c, everyRow(c), CountRequest{}, &stop, 2));
}

void TestCounts::yearBins() {
    const Catalogue c = fixtureCatalogue("queries.txt");
    // Its dates run from 1.2.30 (1930) to 1.2.29 (2029): a century, so decades.
    const std::optional<quarnel::YearSpan> span = quarnel::yearSpan(c);
    QVERIFY(span);
    QCOMPARE(span->first, 1930);
    QCOMPARE(span->last, 2029);
    const std::optional<quarnel::YearBins> decades = quarnel::binYears(c, everyRow(c), *span);
    QVERIFY(decades);
    QVERIFY(decades->decades);
    QCOMPARE(decades->first, 1930);
    // 199? is surely in the 1990s; 1995? only maybe.
    QCOMPARE(decades->sure, (std::vector<qsizetype>{1, 0, 0, 0, 0, 1, 8, 0, 0, 1}));
    QCOMPARE(decades->maybe, (std::vector<double>{0, 0, 0, 0, 0, 0, 1, 0, 0, 0}));
    QCOMPARE(decades->undated, qsizetype(0));
    // The 1990s by year: 199? a tenth in each, 1995? whole in 1995.
    const quarnel::RowList nineties{0, 1, 2, 3, 5, 6, 7, 8, 11};
    const std::optional<quarnel::YearBins> years =
        quarnel::binYears(c, nineties, quarnel::YearSpan{1990, 1999});
    QVERIFY(years);
    QVERIFY(!years->decades);
    QCOMPARE(years->sure, (std::vector<qsizetype>{0, 0, 1, 1, 2, 2, 1, 0, 0, 0}));
    for (std::size_t y = 0; y < 10; ++y)
        QVERIFY2(qFuzzyCompare(years->maybe[y], y == 5 ? 1.1 : 0.1),
                 qPrintable(QString::number(y)));
    // Empty dates are counted aside.
    const std::optional<quarnel::YearBins> undated = quarnel::binYears(
        countsFixture(), quarnel::RowList{6, 7, 8}, quarnel::YearSpan{1980, 1997});
    QVERIFY(undated);
    QCOMPARE(undated->undated, qsizetype(2));
    QCOMPARE(undated->sure[17], qsizetype(1));
}

QTEST_GUILESS_MAIN(TestCounts)
#include "tst_counts.moc"
