// SPDX-License-Identifier: MIT
// How the Find table sorts, on the core alone: the sort on keys, kept orders and their
// narrowing, the sort in parts, and the table's model.
#include "engine/fewvalues.h"
#include "engine/findtablemodel.h"
#include "engine/rowsort.h"
#include "generator.h"
#include "testsupport.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QTest>
#include <algorithm>
#include <numeric>
#include <random>

using quarnel::Catalogue;

class TestSort : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sortingDates_data();
    void sortingDates();
    void sortKeysKeepTheOrder_data();
    void sortKeysKeepTheOrder();
    void equalValuesOfBothKinds();
    void narrowingALongOrderInParts();
    void narrowingBackwardsInParts_data();
    void narrowingBackwardsInParts();
    void sortingInEveryLocale_data();
    void sortingInEveryLocale();
    void sorting_data();
    void sorting();
    void sortInPartsGivesTheOnePartOrder();
    void aLongKeyedSortInParts_data();
    void aLongKeyedSortInParts();
    void countingFewValues_data();
    void countingFewValues();
    void countingInTheLargerTable_data();
    void countingInTheLargerTable();
    void modelIsSound();
    void firstScreenThenTheOthersInFileOrder_data();
    void firstScreenThenTheOthersInFileOrder();
};

void TestSort::sortingDates_data() {
    QTest::addColumn<QStringList>("dates"); // of the records named a, b, c, ...
    QTest::addColumn<QString>("ascending"); // the names in order
    QTest::addColumn<QString>("descending");
    // Readable dates by their last day, the narrower first; then the unreadable ones, by
    // their text, after them in both directions.
    QTest::newRow("years, days, decades and text")
        << QStringList{QStringLiteral("19??"),       QStringLiteral("1995"),
                       QStringLiteral("01.01.1986"), QStringLiteral("soon"),
                       QStringLiteral("199?"),       QStringLiteral("1958"),
                       QStringLiteral("01.01.1985"), QStringLiteral("198?"),
                       QStringLiteral("1999"),       QString(),
                       QStringLiteral("2001-02-21")}
        << QStringLiteral("fgchbieakjd") << QStringLiteral("kaeibhcgfdj");
    // A year not quite sure after the sure dates of that year, both ways.
    QTest::newRow("a year not quite sure")
        << QStringList{QStringLiteral("1997?"), QStringLiteral("1997"), QStringLiteral("1998"),
                       QStringLiteral("1996"), QStringLiteral("0000")}
        << QStringLiteral("dbace") << QStringLiteral("cabde");
}

void TestSort::sortingDates() {
    QFETCH(QStringList, dates);
    QFETCH(QString, ascending);
    QFETCH(QString, descending);
    // Once, each record a hundred times over, and three hundred times, so that every row
    // (five dates and more) is sorted the way of a thousand rows and more too: the same
    // order, each date's records in file order.
    for (const int copies : {1, 100, 300}) {
        QStringList records;
        quarnel::RowList all;
        for (int k = 0; k < copies; ++k) {
            for (qsizetype r = 0; r < dates.size(); ++r) {
                records << QChar(char16_t(u'a' + r)) + QStringLiteral("\t\t\t\t\t") + dates[r];
                all.push_back(quint32(all.size()));
            }
        }
        const Catalogue c = catalogueFrom(records);
        for (const bool backwards : {false, true}) {
            const auto sorted = quarnel::sortRows(c, all, quarnel::Field::Date, backwards,
                                                  quarnel::findCollator(), nullptr, 2);
            QVERIFY(sorted);
            QString names, expected;
            for (const QChar name : backwards ? descending : ascending)
                expected += QString(copies, name);
            for (std::size_t i = 0; i < sorted->size(); ++i) {
                names += c.name((*sorted)[i]);
                if (i > 0 && c.name((*sorted)[i]) == c.name((*sorted)[i - 1]))
                    QVERIFY((*sorted)[i] > (*sorted)[i - 1]); // equal dates in file order
            }
            QCOMPARE(names, expected);
        }
    }
}

void TestSort::sortKeysKeepTheOrder_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<bool>("descending");
    QTest::addColumn<bool>("windows1252");
    QTest::addColumn<int>("records");
    QTest::addColumn<QString>("shared"); // the start a quarter of the names share
    const QString doom = QStringLiteral("Doom");
    const std::pair<const char*, QLocale> locales[] = {
        {"C", QLocale::c()},
        {"en_US", QLocale(QLocale::English, QLocale::UnitedStates)},
        {"de_DE", QLocale(QLocale::German, QLocale::Germany)},
        // Swedish has letters of its own after z (\u00e5, \u00e4, \u00f6) and holds
        // \u00fc as y: accented letters do not always weigh as their base letter.
        {"sv_SE", QLocale(QLocale::Swedish, QLocale::Sweden)},
        // Czech sorts ch as one letter after h, Danish aa as one after z, Hungarian cs
        // after c and before d: the pair does not sort as its letters' ranks say.
        {"cs_CZ", QLocale(QLocale::Czech, QLocale::CzechRepublic)},
        {"da_DK", QLocale(QLocale::Danish, QLocale::Denmark)},
        {"hu_HU", QLocale(QLocale::Hungarian, QLocale::Hungary)},
    };
    for (const bool windows1252 : {false, true}) {
        for (const bool descending : {false, true}) {
            const char* how = descending ? ", descending" : "";
            const char* bytes = windows1252 ? ", Windows-1252" : "";
            for (const auto& [name, locale] : locales) {
                QTest::addRow("%s%s%s", name, how, bytes)
                    << locale << descending << windows1252 << 3000 << doom;
            }
        }
    }
    // Ten thousand names that share their first four characters are sorted a rank at a
    // time: their keys made again at the first cut, as they are more than a sixth of the
    // records, then made once and kept while the thousands left of one start are cut.
    // Thousands that share all a key holds are one run of equal keys, ordered by the text.
    for (const bool descending : {false, true}) {
        const char* how = descending ? ", descending" : "";
        const QLocale english(QLocale::English, QLocale::UnitedStates);
        QTest::addRow("en_US, many of one start%s", how)
            << english << descending << false << 40'000 << doom;
        QTest::addRow("sv_SE, many of one key%s", how)
            << QLocale(QLocale::Swedish, QLocale::Sweden) << descending << false << 40'000
            << QStringLiteral("Doom of the Ancients ");
    }
}

// The order a stable sort of the names gives, compared as the collator compares them.
static quarnel::RowList byCollator(const Catalogue& c, quarnel::RowList rows, bool descending,
                                   const QCollator& collator) {
    std::stable_sort(rows.begin(), rows.end(), [&](quint32 a, quint32 b) {
        const int r = collator.compare(c.name(a), c.name(b));
        return descending ? r > 0 : r < 0;
    });
    return rows;
}

// Sorting on the compact keys gives the order sorting on the text gives, for names of
// letters of both cases, digits, spaces, punctuation and accented letters.
void TestSort::sortKeysKeepTheOrder() {
    QFETCH(QLocale, locale);
    QFETCH(bool, descending);
    QFETCH(bool, windows1252);
    QFETCH(int, records);
    QFETCH(QString, shared);
    const QLocale before;
    QLocale::setDefault(locale);
    const quint32 seed = 20261224;
    QRandomGenerator rng(seed);
    const QString alphabet = QStringLiteral(
        "aAbBcChHsSzZoOuUyYe  09-_.,'!&()[]:/\u00e9\u00c9\u00fc\u00df\u00f8\u00f6\u00d6\u00e5"
        "\u00e4\u00e6\u00f0\u00fe\u00f1\u00e7\u00fd\u00ff\u00e0");
    QStringList lines;
    for (int i = 0; i < records; ++i) {
        QString name;
        const int length = 1 + int(rng.bounded(20u)); // some past what a key holds
        for (int k = 0; k < length; ++k)
            name += alphabet[int(rng.bounded(quint32(alphabet.size())))];
        if (rng.bounded(4u) == 0)
            name = shared + name; // many sharing a start
        lines << name + QStringLiteral("\tc");
    }
    // Every character here is one of Latin-1, which Windows-1252 holds as one byte.
    const Catalogue c = windows1252
                            ? Catalogue::fromBytes(QByteArrayView(
                                  QStringLiteral("h\r\n").append(lines.join(u"\r\n")).toLatin1()))
                            : catalogueFrom(lines);
    QCOMPARE(c.storesUtf8(), !windows1252);
    const QCollator collator = quarnel::findCollator();
    quarnel::RowList all(std::size_t(c.size()));
    std::iota(all.begin(), all.end(), 0u);
    const quarnel::RowList plain = byCollator(c, all, descending, collator);
    const auto keyed =
        quarnel::sortRows(c, all, quarnel::Field::Name, descending, collator, nullptr, 4);
    // Rows not in file order keep the order they came in among equal names.
    quarnel::RowList shuffled = all;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(seed));
    const quarnel::RowList plainShuffled = byCollator(c, shuffled, descending, collator);
    const auto keyedShuffled =
        quarnel::sortRows(c, shuffled, quarnel::Field::Name, descending, collator, nullptr, 3);
    // The first screen alone, found before the whole order: the same rows.
    const auto first =
        quarnel::firstRows(c, all, quarnel::Field::Name, descending, collator, 100, nullptr);
    QLocale::setDefault(before);
    QVERIFY(keyed && first && keyedShuffled);
    QVERIFY2(plain == *keyed, qPrintable(QStringLiteral("seed %1").arg(seed)));
    QVERIFY2(plainShuffled == *keyedShuffled, qPrintable(QStringLiteral("seed %1").arg(seed)));
    QVERIFY(plainShuffled != plain); // equal names came in another order
    QVERIFY2(*first == quarnel::RowList(plain.begin(), plain.begin() + 100),
             qPrintable(QStringLiteral("seed %1").arg(seed)));
    // From the kept ascending order of every record: every other record, either direction.
    QLocale::setDefault(locale);
    const auto up = quarnel::sortRows(c, all, quarnel::Field::Name, false, collator, nullptr, 2);
    std::vector<bool> within(all.size(), false);
    quarnel::RowList half;
    for (std::size_t r = 0; r < all.size(); r += 2) {
        within[r] = true;
        half.push_back(quint32(r));
    }
    const auto fromOrder =
        quarnel::fromFullOrder(c, *up, within, quarnel::Field::Name, descending, collator, nullptr);
    // Where the values start, and every record backwards from them without a comparison.
    quarnel::ValueStarts starts;
    const auto upMarked =
        quarnel::sortRows(c, all, quarnel::Field::Name, false, collator, nullptr, 4, &starts);
    QLocale::setDefault(before);
    QVERIFY(fromOrder && upMarked);
    QVERIFY2(*fromOrder == byCollator(c, half, descending, collator),
             qPrintable(QStringLiteral("seed %1").arg(seed)));
    quarnel::ValueStarts expectedStarts(upMarked->size(), true);
    for (std::size_t i = 1; i < upMarked->size(); ++i) {
        expectedStarts[i] = collator.compare(c.field((*upMarked)[i - 1], quarnel::Field::Name),
                                             c.field((*upMarked)[i], quarnel::Field::Name)) != 0;
    }
    QCOMPARE(starts, expectedStarts);
    QLocale::setDefault(locale);
    const auto backwards = quarnel::fromFullOrder(c, *upMarked, {}, quarnel::Field::Name, true,
                                                  collator, nullptr, &starts);
    // Every other record backwards, from the value starts alone: no text read.
    const auto halfBackwards = quarnel::fromFullOrder(c, *upMarked, within, quarnel::Field::Name,
                                                      true, collator, nullptr, &starts);
    QLocale::setDefault(before);
    QVERIFY(backwards && halfBackwards);
    QCOMPARE(*backwards, byCollator(c, all, true, collator));
    QVERIFY2(*halfBackwards == byCollator(c, half, true, collator),
             qPrintable(QStringLiteral("seed %1").arg(seed)));
}

// Texts the collator holds equal though the keys tell only one of them (a control character
// weighs nothing): one value, its rows in file order either way round, with its start where
// it starts; and every record backwards from the starts alone.
void TestSort::equalValuesOfBothKinds() {
    const QString plain = QStringLiteral("e"), withControl = QStringLiteral("\u009de");
    QStringList records;
    quarnel::RowList es, fs;
    for (quint32 i = 0; i < 1200; ++i) {
        records << (i % 3 == 2 ? QStringLiteral("f")
                    : i % 3    ? withControl
                               : plain) +
                       QStringLiteral("\tc");
        (i % 3 == 2 ? fs : es).push_back(i);
    }
    const Catalogue c = catalogueFrom(records);
    const QCollator collator = quarnel::findCollator();
    QCOMPARE(collator.compare(plain, withControl), 0);
    quarnel::RowList all(1200);
    std::iota(all.begin(), all.end(), 0u);
    quarnel::ValueStarts starts;
    const auto up =
        quarnel::sortRows(c, all, quarnel::Field::Name, false, collator, nullptr, 3, &starts);
    const auto down = quarnel::sortRows(c, all, quarnel::Field::Name, true, collator, nullptr, 3);
    QVERIFY(up && down);
    quarnel::RowList ascending = es, descending = fs;
    ascending.insert(ascending.end(), fs.begin(), fs.end());
    descending.insert(descending.end(), es.begin(), es.end());
    QCOMPARE(*up, ascending);
    QCOMPARE(*down, descending);
    quarnel::ValueStarts expectedStarts(1200, false);
    expectedStarts[0] = expectedStarts[800] = true;
    QCOMPARE(starts, expectedStarts);
    const auto backwards =
        quarnel::fromFullOrder(c, *up, {}, quarnel::Field::Name, true, collator, nullptr, &starts);
    QVERIFY(backwards);
    QCOMPARE(*backwards, descending);
}

// A kept order of more records than one part walks, narrowed by a filter: each part's
// records land where the parts before them end.
void TestSort::narrowingALongOrderInParts() {
    const std::size_t count = 2'300'000; // over two parts' worth
    QByteArray bytes("h\n");
    bytes.reserve(qsizetype(4 * count + 2));
    for (std::size_t i = 0; i < count; ++i)
        bytes += "a\tb\n";
    const Catalogue c = Catalogue::fromBytes(QByteArrayView(bytes));
    QCOMPARE(std::size_t(c.size()), count);
    // Every name is the same: any order of the rows is an ascending order.
    quarnel::RowList order(count);
    for (std::size_t i = 0; i < count; ++i)
        order[i] = quint32((i * 7919) % count); // 7919 is prime and does not divide count
    std::vector<bool> within(count, false);
    quarnel::RowList expected;
    for (const quint32 row : order) {
        if (row % 3 == 0 || row > count - 5) {
            within[row] = true;
            expected.push_back(row);
        }
    }
    const auto narrowed = quarnel::fromFullOrder(c, order, within, quarnel::Field::Name, false,
                                                 quarnel::findCollator());
    QVERIFY(narrowed);
    QCOMPARE(narrowed->size(), expected.size());
    QVERIFY(*narrowed == expected);
}

void TestSort::narrowingBackwardsInParts_data() {
    QTest::addColumn<int>("valueSize"); // each value's records; 0: one value for all
    QTest::newRow("one value for every record") << 0;
    QTest::newRow("values across the parts' bounds") << 99'991;
    QTest::newRow("every record a value of its own") << 1;
}

// A kept order of more records than one part walks, backwards from where its values start,
// narrowed: the values last to first, each value's records in the order's order, whichever
// part they fall in. The starts alone say where the values are: the names are never read.
void TestSort::narrowingBackwardsInParts() {
    QFETCH(int, valueSize);
    const std::size_t count = 2'300'000;
    QByteArray bytes("h\n");
    bytes.reserve(qsizetype(4 * count + 2));
    for (std::size_t i = 0; i < count; ++i)
        bytes += "a\tb\n";
    const Catalogue c = Catalogue::fromBytes(QByteArrayView(bytes));
    quarnel::RowList order(count);
    for (std::size_t i = 0; i < count; ++i)
        order[i] = quint32((i * 7919) % count);
    quarnel::ValueStarts starts(count, false);
    for (std::size_t i = 0; i < count; ++i)
        starts[i] = i == 0 || (valueSize > 0 && i % std::size_t(valueSize) == 0);
    std::vector<bool> within(count, false);
    for (quint32 row = 0; row < count; ++row)
        within[row] = row % 3 == 0 || row > count - 5;
    // Value by value from the last: [from, end) of the order.
    quarnel::RowList expected;
    for (std::size_t end = count; end > 0;) {
        const std::size_t size = valueSize > 0 ? std::size_t(valueSize) : count;
        const std::size_t from = (end - 1) / size * size;
        for (std::size_t i = from; i < end; ++i) {
            if (within[order[i]])
                expected.push_back(order[i]);
        }
        end = from;
    }
    const auto narrowed = quarnel::fromFullOrder(c, order, within, quarnel::Field::Name, true,
                                                 quarnel::findCollator(), nullptr, &starts);
    QVERIFY(narrowed);
    QCOMPARE(narrowed->size(), expected.size());
    QVERIFY(*narrowed == expected);
}

void TestSort::sortingInEveryLocale_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::newRow("C") << QLocale::c();
    QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates);
    QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany);
}

// Numbers by value, accents after their base letters, in the C locale too (Debian's
// default for root and in containers): there the root collation.
void TestSort::sortingInEveryLocale() {
    QFETCH(QLocale, locale);
    const QLocale before;
    QLocale::setDefault(locale);
    const Catalogue c = catalogueFrom({QStringLiteral("Zelda"), QStringLiteral("Doom 10"),
                                       QStringLiteral("\u00c1bc"), QStringLiteral("Doom 2"),
                                       QStringLiteral("abd")});
    const auto sorted = quarnel::sortRows(c, quarnel::RowList{0, 1, 2, 3, 4}, quarnel::Field::Name,
                                          false, quarnel::findCollator(), nullptr, 1);
    QLocale::setDefault(before);
    QVERIFY(sorted);
    QStringList names;
    for (const quint32 r : *sorted)
        names << c.name(r);
    QCOMPARE(names, (QStringList{QStringLiteral("\u00c1bc"), QStringLiteral("abd"),
                                 QStringLiteral("Doom 2"), QStringLiteral("Doom 10"),
                                 QStringLiteral("Zelda")}));
}

void TestSort::sorting_data() {
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<int>("field");
    QTest::addColumn<bool>("descending");
    QTest::addColumn<QList<int>>("expected"); // positions, in the order shown
    const QStringList doom{QStringLiteral("Doom 10\tB"), QStringLiteral("doom 2\tA"),
                           QStringLiteral("Doom 2\tC"), QStringLiteral("Abuse\tA"),
                           QStringLiteral("Doom\tD")};
    QTest::newRow("numbers by value, ties in file order")
        << doom << 0 << false << QList<int>{3, 4, 1, 2, 0};
    QTest::newRow("descending, ties still in file order")
        << doom << 0 << true << QList<int>{0, 1, 2, 4, 3};
    QTest::newRow("another column") << doom << 1 << false << QList<int>{1, 3, 0, 2, 4};
    QTest::newRow("empty fields first")
        << QStringList{QStringLiteral("b\tx"), QStringLiteral("a"), QStringLiteral("c\t")} << 1
        << false << QList<int>{1, 2, 0};
}

void TestSort::sorting() {
    QFETCH(QStringList, records);
    QFETCH(int, field);
    QFETCH(bool, descending);
    QFETCH(QList<int>, expected);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const Catalogue c = catalogueFrom(records);
    quarnel::RowList rows(std::size_t(c.size()));
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i] = quint32(i);
    const quarnel::RowList want(expected.begin(), expected.end());
    // One part, and parts merged in rounds with one left over.
    for (const unsigned workers : {1u, 3u}) {
        const auto sorted = quarnel::sortRows(c, rows, quarnel::Field(field), descending,
                                              quarnel::findCollator(), nullptr, workers);
        QVERIFY(sorted);
        QCOMPARE(*sorted, want);
    }
}

// Merging sorted parts, with pieces cut across each merge, gives exactly the order of one
// sort over everything, ties included (the generated names repeat).
void TestSort::sortInPartsGivesTheOnePartOrder() {
    const Catalogue c = Catalogue::fromBytes(quarnel::generateCatalogue(30'001, 9));
    quarnel::RowList rows;
    for (qsizetype i = 0; i < c.size(); i += 2)
        rows.push_back(quint32(i)); // a filtered table: every other record
    for (const bool descending : {false, true}) {
        for (const quarnel::Field field : {quarnel::Field::Name, quarnel::Field::Date}) {
            const auto one =
                quarnel::sortRows(c, rows, field, descending, quarnel::findCollator(), nullptr, 1);
            QVERIFY(one);
            for (const unsigned workers : {2u, 5u, 8u}) {
                const auto parts = quarnel::sortRows(c, rows, field, descending,
                                                     quarnel::findCollator(), nullptr, workers);
                QVERIFY(parts);
                QVERIFY(*parts == *one);
            }
        }
    }
}

void TestSort::aLongKeyedSortInParts_data() {
    QTest::addColumn<unsigned>("workers");
    QTest::addColumn<bool>("descending");
    QTest::newRow("one part") << 1u << false;
    QTest::newRow("two parts") << 2u << false;
    QTest::newRow("five parts, descending") << 5u << true;
}

// Records of plain letters, all decided by their keys and all of one pair of first ranks,
// far more than are sorted on whole keys at once: sorted a rank at a time, four ranks deep.
// Record i is named "ab" and the four letters of (i * 7919) % count in base 26 (a for 0):
// by name, the records come in the order of those numbers.
void TestSort::aLongKeyedSortInParts() {
    QFETCH(unsigned, workers);
    QFETCH(bool, descending);
    const quint32 count = 300'000; // 7919 does not divide it
    QStringList records;
    std::vector<std::pair<quint32, quint32>> byNumber; // (number, record)
    for (quint32 i = 0; i < count; ++i) {
        const quint32 number = quint32((quint64(i) * 7919) % count);
        QString name = QStringLiteral("ab");
        for (quint32 digit = 26 * 26 * 26; digit > 0; digit /= 26)
            name += QLatin1Char(char('a' + number / digit % 26));
        records << name + QStringLiteral("\tc");
        byNumber.emplace_back(number, i);
    }
    std::sort(byNumber.begin(), byNumber.end());
    if (descending)
        std::reverse(byNumber.begin(), byNumber.end());
    quarnel::RowList expected;
    for (const auto& [number, row] : byNumber)
        expected.push_back(row);
    const Catalogue c = catalogueFrom(records);
    const QCollator collator = quarnel::findCollator();
    quarnel::RowList all(count);
    std::iota(all.begin(), all.end(), 0u);
    const auto sorted =
        quarnel::sortRows(c, all, quarnel::Field::Name, descending, collator, nullptr, workers);
    QVERIFY(sorted);
    QVERIFY(*sorted == expected);
}

void TestSort::countingFewValues_data() {
    QTest::addColumn<int>("field");
    QTest::addColumn<QStringList>("values"); // of the kinds of record a, b, c, ...
    QTest::addColumn<bool>("descending");
    QTest::addColumn<QString>("order"); // the kinds in order, those of one value together
    QTest::addColumn<int>("copies");    // of each kind, record i of kind i % kinds
    const auto creator = int(quarnel::Field::Creator), date = int(quarnel::Field::Date);
    const QStringList named{QStringLiteral("b"), QStringLiteral("B"), QStringLiteral("a10"),
                            QStringLiteral("a9"), QStringLiteral("c")};
    // Other bytes the collator holds equal are one value; numbers by their value.
    QTest::newRow("case and numbers")
        << creator << named << false << QStringLiteral("d c ab e") << 40;
    QTest::newRow("case and numbers, descending")
        << creator << named << true << QStringLiteral("e ab c d") << 40;
    QTest::newRow("names") << int(quarnel::Field::Name) << named << false
                           << QStringLiteral("d c ab e") << 40;
    // Dates as dates, those that cannot be read after them either way round.
    const QStringList dates{QStringLiteral("1995"), QStringLiteral("soon"), QStringLiteral("1990"),
                            QString(), QStringLiteral("later")};
    QTest::newRow("dates") << date << dates << false << QStringLiteral("c a d e b") << 40;
    QTest::newRow("dates, descending")
        << date << dates << true << QStringLiteral("a c b e d") << 40;
    // More than one value for every sixteen rows: not counted.
    QTest::newRow("too many values") << creator << named << false << QString() << 3;
}

// A column of few values sorted by counting them: the order of sortRows, each value's rows
// in the order they were given, on one part or several, and where each value starts.
void TestSort::countingFewValues() {
    QFETCH(int, field);
    QFETCH(QStringList, values);
    QFETCH(bool, descending);
    QFETCH(QString, order);
    QFETCH(int, copies);
    const auto kinds = quint32(values.size());
    QStringList records;
    for (quint32 i = 0; i < kinds * quint32(copies); ++i) {
        QStringList fields(quarnel::FieldCount, QStringLiteral("x"));
        fields[field] = values[qsizetype(i % kinds)];
        records << fields.join(QLatin1Char('\t'));
    }
    const Catalogue c = catalogueFrom(records);
    const auto kindOf = [&](quint32 row) { return QString(QChar(char16_t(u'a' + row % kinds))); };
    for (const bool backwardsIn : {false, true}) {
        quarnel::RowList rows(std::size_t(c.size()));
        std::iota(rows.begin(), rows.end(), 0u);
        if (backwardsIn)
            std::reverse(rows.begin(), rows.end());
        quarnel::RowList expected;
        std::vector<bool> expectedStarts;
        for (const QString& group : order.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            for (const quint32 row : rows) {
                if (group.contains(kindOf(row))) {
                    expectedStarts.push_back(expected.size() == 0 ||
                                             !group.contains(kindOf(expected.back())));
                    expected.push_back(row);
                }
            }
        }
        for (const unsigned workers : {1u, 3u}) {
            quarnel::ValueStarts starts;
            const auto sorted =
                quarnel::sortByFewValues(c, rows, quarnel::Field(field), descending,
                                         quarnel::findCollator(), nullptr, workers, &starts);
            QCOMPARE(sorted.has_value(), !order.isEmpty());
            if (!sorted)
                continue;
            QCOMPARE(*sorted, expected);
            QCOMPARE(starts, expectedStarts);
        }
    }
    // Stopped before it starts: nothing, values few or not.
    quarnel::RowList all(std::size_t(c.size()));
    std::iota(all.begin(), all.end(), 0u);
    const std::atomic<bool> stopped{true};
    QVERIFY(!quarnel::sortByFewValues(c, all, quarnel::Field(field), descending,
                                      quarnel::findCollator(), &stopped));
}

void TestSort::countingInTheLargerTable_data() {
    QTest::addColumn<quint32>("values");
    QTest::addColumn<bool>("counted");
    // 50,000 values: more than the first table holds, the larger one takes them.
    QTest::newRow("50,000 values of 800,000 rows") << quint32(50'000) << true;
    QTest::newRow("50,001 values of 800,000 rows") << quint32(50'001) << false;
}

// Rows of more values than the first table takes, in the larger table, each row's slot in
// four bytes: row i is by creator C(i % values), so value v's rows are v, v + values, ...
void TestSort::countingInTheLargerTable() {
    QFETCH(quint32, values);
    QFETCH(bool, counted);
    constexpr quint32 rows = 800'000;
    QByteArray bytes = "Game Name\tCreator\tKnown Problem\tHow to fix it\tSound\tDate\r\n";
    bytes.reserve(24'000'000);
    for (quint32 i = 0; i < rows; ++i)
        bytes +=
            "G\tC" + QByteArray::number(i % values).rightJustified(5, '0') + "\tp\tf\ts\t1999\r\n";
    const Catalogue c = Catalogue::fromBytes(QByteArrayView(bytes));
    quarnel::RowList all(rows);
    std::iota(all.begin(), all.end(), 0u);
    for (const bool descending : {false, true}) {
        const auto sorted = quarnel::sortByFewValues(c, all, quarnel::Field::Creator, descending,
                                                     quarnel::findCollator());
        QCOMPARE(sorted.has_value(), counted);
        if (!sorted)
            return;
        std::size_t i = 0;
        for (quint32 k = 0; k < values; ++k) {
            const quint32 value = descending ? values - 1 - k : k;
            for (quint32 row = value; row < rows; row += values) {
                if ((*sorted)[i] != row)
                    QFAIL(qPrintable(QStringLiteral("row %1 at %2").arg((*sorted)[i]).arg(i)));
                ++i;
            }
        }
        QCOMPARE(i, std::size_t(rows));
    }
}

void TestSort::modelIsSound() {
    quarnel::FindTableModel model;
    model.setCaptions({QStringLiteral("n"), QStringLiteral("c"), QStringLiteral("k"),
                       QStringLiteral("How to fix it"), QStringLiteral("s"), QStringLiteral("d")});
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    auto c = std::make_shared<const Catalogue>(
        catalogueFrom({QStringLiteral("A\tB\tC\tD\tE\tF"), QStringLiteral("G\tH")}));
    model.setRows(c, quarnel::RowList{1, 0});
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.columnCount(), 6);
    QCOMPARE(model.index(0, 1).data().toString(), QStringLiteral("H"));
    QCOMPARE(model.index(0, 2).data().toString(), QString());
    QCOMPARE(model.headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(),
             QStringLiteral("How to fix it"));
    model.setRows(c, nullptr);
    QCOMPARE(model.rowCount(), 0);
}

void TestSort::firstScreenThenTheOthersInFileOrder_data() {
    QTest::addColumn<QList<int>>("first"); // of the records found: 0, 2, 3, 5, 7, 8, 9
    QTest::addColumn<QString>("names");    // shown, in order
    QTest::newRow("two from the middle")
        << QList<int>{8, 2} << QStringLiteral("r8 r2 r0 r3 r5 r7 r9");
    QTest::newRow("the first found") << QList<int>{0} << QStringLiteral("r0 r2 r3 r5 r7 r8 r9");
    QTest::newRow("the last, the first and one between")
        << QList<int>{9, 0, 5} << QStringLiteral("r9 r0 r5 r2 r3 r7 r8");
    QTest::newRow("every record found")
        << QList<int>{9, 8, 7, 5, 3, 2, 0} << QStringLiteral("r9 r8 r7 r5 r3 r2 r0");
    QTest::newRow("a record not found: the found as they are")
        << QList<int>{4} << QStringLiteral("r0 r2 r3 r5 r7 r8 r9");
}

// While a large sort runs the table shows its first rows, then the other records found in
// file order, without a list of them all; a copy or a save of those rows lists them as shown.
void TestSort::firstScreenThenTheOthersInFileOrder() {
    QFETCH(QList<int>, first);
    QFETCH(QString, names);
    const QStringList shown = names.split(QLatin1Char(' '));
    QStringList records;
    for (int i = 0; i < 10; ++i)
        records << QStringLiteral("r%1").arg(i);
    const auto c = std::make_shared<const Catalogue>(catalogueFrom(records));
    quarnel::FindTableModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    quarnel::RowList firstRows;
    for (const int row : first)
        firstRows.push_back(quint32(row));
    // A view reads the rows as the reset ends: they are the new ones already.
    QString atReset;
    const QMetaObject::Connection reset =
        QObject::connect(&model, &QAbstractItemModel::modelReset, &model,
                         [&] { atReset = model.index(0, 0).data().toString(); });
    model.setFirstScreen(
        c, std::make_shared<const quarnel::RowList>(firstRows),
        std::make_shared<const quarnel::RowList>(quarnel::RowList{0, 2, 3, 5, 7, 8, 9}));
    QCOMPARE(model.rowCount(), int(shown.size()));
    QStringList painted, listed;
    for (int row = 0; row < model.rowCount(); ++row)
        painted << model.index(row, 0).data().toString();
    for (const quint32 record : model.records())
        listed << c->name(record);
    QCOMPARE(painted, shown);
    QCOMPARE(listed, shown);
    QCOMPARE(atReset, shown.first());
    QObject::disconnect(reset);
    QCOMPARE(model.recordCount(), std::size_t(shown.size()));
    // The whole order replaces it.
    model.setRows(c, quarnel::RowList{3, 0});
    QCOMPARE(model.index(1, 0).data().toString(), QStringLiteral("r0"));
    QCOMPARE(model.records(), (quarnel::RowList{3, 0}));
}

QTEST_GUILESS_MAIN(TestSort)
#include "tst_sort.moc"
