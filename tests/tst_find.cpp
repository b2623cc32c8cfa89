// SPDX-License-Identifier: MIT
// Find as you type in every field: what matches, how the table sorts, and the Find window
// driven as a user drives it, together with the main window.
#include "app/form1.h"
#include "boxanswer.h"
#include "finding/dates.h"
#include "finding/fieldfilter.h"
#include "finding/findtablemodel.h"
#include "finding/query.h"
#include "finding/rowsort.h"
#include "finding/savefound.h"
#include "findreference.h"
#include "generator.h"
#include "search/findwindow.h"
#include "search/form2.h"
#include "search/matchdelegate.h"
#include "testsupport.h"
#include "widgets/recordtableview.h"

#include <QAbstractItemModelTester>
#include <QAbstractTableModel>
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStringListModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <random>

using quarnel::Catalogue;
using quarnel::FindQuery;

namespace {

using quarnel::simplyFound;

[[nodiscard]] bool showActive(QWidget* window) {
    window->show();
    window->activateWindow();
    // Not qWaitForWindowActive: it also counts a window active while a window of its own
    // (the results, the Find window) is the active one.
    return QTest::qWaitFor([window] { return QApplication::activeWindow() == window; });
}

QString countText(const FindWindow& find) {
    return find.findChild<QLabel*>(QStringLiteral("findCount"))->text();
}

QStringList column(const FindWindow& find, int col) {
    QStringList out;
    const QAbstractItemModel* m = find.tableModel();
    for (int r = 0; r < m->rowCount(); ++r)
        out << m->index(r, col).data().toString();
    return out;
}

} // namespace

class TestFind : public QObject {
    Q_OBJECT

public:
    static void initMain() { keepSettingsApart(); }

private Q_SLOTS:
    void matching_data();
    void matching();
    void malformedQueries_data();
    void malformedQueries();
    void readingDates_data();
    void readingDates();
    void sortingDates();
    void sortKeysKeepTheOrder_data();
    void sortKeysKeepTheOrder();
    void narrowingALongOrderInParts();
    void sortingInEveryLocale_data();
    void sortingInEveryLocale();
    void partsGiveTheSimpleResult_data();
    void partsGiveTheSimpleResult();
    void hugeFieldIsMatchedInPieces();
    void sorting_data();
    void sorting();
    void sortInPartsGivesTheOnePartOrder();
    void modelIsSound();
    void filterAndChoose();
    void sortedFilteredRowShowsThatRecord();
    void staleResultNeverShown();
    void followsAReload();
    void chosenRowFollowsAReload();
    void keysAndCopy();
    void opensBesideTheMainWindow_data();
    void opensBesideTheMainWindow();
    void malformedQueryKeepsTheTable();
    void cellMenuWritesACondition();
    void csvFields_data();
    void csvFields();
    void matchesShown();
    void nameTakesTheRoom();
    void escStopsACopy();
    void saveKeepsTheFormat_data();
    void saveKeepsTheFormat();
    void saveFound_data();
    void saveFound();
    void saveRefusedOrFailed();
    void remembersItsPlace();
    void typeAheadLooksThroughSlices_data();
    void typingOnWhileLooking_data();
    void typingOnWhileLooking();
    void typeAheadLooksThroughSlices();
    void choosingEveryRowAsksNoRow();
};

void TestFind::matching_data() {
    QTest::addColumn<QString>("record"); // fields, TAB-separated
    QTest::addColumn<QString>("filter");
    QTest::addColumn<int>("field");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<bool>("matchAccents");
    QTest::addColumn<bool>("matches");
    const QString kart = QStringLiteral("Super Mario Kart\tNintendo\tSlow\tFaster PC\tOK\t1992");
    const auto row = [](const char* name, const QString& record, const QString& filter, int field,
                        bool matchCase, bool matchAccents, bool matches) {
        QTest::newRow(name) << record << filter << field << matchCase << matchAccents << matches;
    };
    row("every word, in any order", kart, QStringLiteral("kart mario"), -1, false, false, true);
    row("one word missing", kart, QStringLiteral("mario luigi"), -1, false, false, false);
    row("words in different fields", kart, QStringLiteral("nintendo kart 1992"), -1, false, false,
        true);
    row("extra white space", kart, QStringLiteral("  mario \t kart  "), -1, false, false, true);
    row("a word across two fields", QStringLiteral("Star\tCraft Co"), QStringLiteral("starcraft"),
        -1, false, false, false);
    row("case ignored", kart, QStringLiteral("MARIO"), -1, false, false, true);
    row("case matched", kart, QStringLiteral("MARIO"), -1, true, false, false);
    row("case matched, same case", kart, QStringLiteral("Mario"), -1, true, false, true);
    row("case ignored beyond ASCII", QStringLiteral("ÉCOLE DES JEUX"), QStringLiteral("école"), -1,
        false, true, true);
    // Case folding, not lowering: a final sigma is folded like any other sigma.
    row("Greek final sigma", QStringLiteral("ΟΔΥΣΣΕΥΣ"), QStringLiteral("οδυσσευς"), -1, false,
        false, true);
    row("accents ignored", QStringLiteral("Pokémon Red"), QStringLiteral("pokemon"), -1, false,
        false, true);
    row("accents ignored in the filter too", QStringLiteral("Pokemon Red"),
        QStringLiteral("pokémon"), -1, false, false, true);
    row("accents and case ignored", QStringLiteral("École"), QStringLiteral("ecole"), -1, false,
        false, true);
    row("accents matched", QStringLiteral("Pokémon Red"), QStringLiteral("pokemon"), -1, false,
        true, false);
    row("accents matched, two spellings of é", QStringLiteral("Poke\u0301mon"),
        QStringLiteral("pokémon"), -1, false, true, true);
    row("compatibility form", QStringLiteral("Final Fantasy"), QStringLiteral("\uFB01nal"), -1,
        false, false, true);
    row("compatibility form, accents matched", QStringLiteral("Final Fantasy"),
        QStringLiteral("\uFB01nal"), -1, false, true, false);
    row("full-width letters", QStringLiteral("Doom"), QStringLiteral("\uFF24\uFF4F\uFF4F\uFF4D"),
        -1, false, false, true);
    row("CJK as it is", QStringLiteral("ポケットモンスター 赤"), QStringLiteral("モンスター"), -1,
        false, false, true);
    row("CJK voicing marks kept", QStringLiteral("バイオハザード"), QStringLiteral("ハイオ"), -1,
        false, false, false);
    row("Hangul syllables kept", QStringLiteral("각"), QStringLiteral("가"), -1, false, false,
        false);
    row("Hangul found", QStringLiteral("스타크래프트"), QStringLiteral("크래"), -1, false, false,
        true);
    row("empty filter", kart, QString(), -1, false, false, true);
    row("white space alone", kart, QStringLiteral("   "), -1, true, true, true);
    row("empty fields", QStringLiteral("\t\t"), QStringLiteral("x"), -1, false, false, false);
    // Each field choice looks in that field alone.
    const QString tokens = QStringLiteral("n0\tc1\tk2\th3\ts4\td5");
    const char* fieldNames[] = {"name", "creator", "known problem", "how to fix", "sound", "date"};
    const char* fieldTokens[] = {"n0", "c1", "k2", "h3", "s4", "d5"};
    for (int f = 0; f < quarnel::FieldCount; ++f) {
        QTest::addRow("in %s: its own word", fieldNames[f])
            << tokens << QString(QLatin1String(fieldTokens[f])) << f << false << false << true;
        QTest::addRow("in %s: another field's word", fieldNames[f])
            << tokens << QString(QLatin1String(fieldTokens[(f + 1) % quarnel::FieldCount])) << f
            << false << false << false;
    }
    row("in name: all words there", kart, QStringLiteral("super kart"), 0, false, false, true);
    row("in name: one word elsewhere", kart, QStringLiteral("super nintendo"), 0, false, false,
        false);
    row("past the sixth field", QStringLiteral("a\tb\tc\td\te\tf\tseventh"),
        QStringLiteral("seventh"), -1, false, false, false);

    // The query language.
    const QString works = QStringLiteral("Zelda\tNintendo\tDoes not work\t\tOK\t199?");
    const QString named = QStringLiteral("Nintendo World Cup\tTecmo\tdoes not work\tx\tOK\t1985");
    row("a phrase", works, QStringLiteral("\"does not work\""), -1, false, false, true);
    row("a phrase's words in another order", works, QStringLiteral("\"work not does\""), -1, false,
        false, false);
    row("a phrase across two fields", works, QStringLiteral("\"nintendo does\""), -1, false, false,
        false);
    row("without a word", kart, QStringLiteral("-nintendo"), -1, false, false, false);
    row("without a word it lacks", kart, QStringLiteral("mario -sega"), -1, false, false, true);
    row("without a phrase", kart, QStringLiteral("-\"super mario\""), -1, false, false, false);
    row("in one field", kart, QStringLiteral("creator:nintendo"), -1, false, false, true);
    row("in another field", kart, QStringLiteral("name:nintendo"), -1, false, false, false);
    row("the German field name", kart, QStringLiteral("hersteller:nintendo"), -1, false, false,
        true);
    row("two fields' conditions", works,
        QStringLiteral("creator:nintendo problem:\"does not work\""), -1, false, false, true);
    row("two fields' conditions, one in the name instead", named,
        QStringLiteral("creator:nintendo problem:\"does not work\""), -1, false, false, false);
    row("an empty field", works, QStringLiteral("fix:="), -1, false, false, true);
    row("an empty field that is not", works, QStringLiteral("problem:="), -1, false, false, false);
    row("a field not empty", works, QStringLiteral("-fix:="), -1, false, false, false);
    row("an uncertain year within its decade", works, QStringLiteral("date:1990..1999"), -1, false,
        false, true);
    row("an uncertain year not within half of it", works, QStringLiteral("date:1990..1995"), -1,
        false, false, false);
    row("before a year", named, QStringLiteral("date:<1990"), -1, false, false, true);
    row("from a year on", QStringLiteral("X\ta\tb\tc\td\t21.02.2001"),
        QStringLiteral("date:>=2000"), -1, false, false, true);
    row("an uncertain century is not from 2000 on", QStringLiteral("X\ta\tb\tc\td\t19??"),
        QStringLiteral("date:>=2000"), -1, false, false, false);
    row("a malformed query finds nothing", kart, QStringLiteral("\"mario"), -1, false, false,
        false);
    row("an unknown field finds nothing", kart, QStringLiteral("maker:nintendo"), -1, false, false,
        false);
}

void TestFind::matching() {
    QFETCH(QString, record);
    QFETCH(QString, filter);
    QFETCH(int, field);
    QFETCH(bool, matchCase);
    QFETCH(bool, matchAccents);
    QFETCH(bool, matches);
    const Catalogue c = catalogueFrom({record});
    QCOMPARE(c.size(), 1);
    const FindQuery query{filter, field, matchCase, matchAccents};
    QCOMPARE(quarnel::FieldMatcher(query, c).matches(0), matches);
    // The same in a Windows-1252 file, where the text can be written in it.
    const QByteArray header = "Game Name\xA0\r\n"; // not UTF-8: read as Windows-1252
    const Catalogue probe = Catalogue::fromBytes(QByteArrayView(header + "x\r\n"));
    QCOMPARE(probe.storesUtf8(), false);
    if (const std::optional<QByteArray> bytes = probe.encode(record)) {
        const Catalogue latin = Catalogue::fromBytes(QByteArrayView(header + *bytes + "\r\n"));
        QCOMPARE(quarnel::FieldMatcher(query, latin).matches(0), matches);
    }
}

void TestFind::malformedQueries_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::newRow("words") << QStringLiteral("mario kart") << true;
    QTest::newRow("a colon after a digit") << QStringLiteral("2:1 12:30") << true;
    QTest::newRow("a lone minus") << QStringLiteral("a - b") << true;
    QTest::newRow("an open quote") << QStringLiteral("creator:\"nintendo") << false;
    QTest::newRow("an unknown field") << QStringLiteral("maker:nintendo") << false;
    QTest::newRow("a date that is none") << QStringLiteral("date:<soon") << false;
    QTest::newRow("a range with a date that is none")
        << QStringLiteral("date:1990..later") << false;
}

void TestFind::malformedQueries() {
    QFETCH(QString, text);
    QFETCH(bool, ok);
    const quarnel::ParsedQuery q = quarnel::parseQuery(text);
    QCOMPARE(q.ok(), ok);
    QCOMPARE(q.conditions.empty(), !ok);
}

void TestFind::readingDates_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::newRow("a year") << QStringLiteral("1995") << 19950101 << 19951231;
    QTest::newRow("an uncertain year") << QStringLiteral("199?") << 19900101 << 19991231;
    QTest::newRow("an uncertain century") << QStringLiteral("19??") << 19000101 << 19991231;
    QTest::newRow("day.month.year") << QStringLiteral("21.02.2001") << 20010221 << 20010221;
    QTest::newRow("two-digit year, 1900s") << QStringLiteral("1.2.95") << 19950201 << 19950201;
    QTest::newRow("two-digit year, 2000s") << QStringLiteral("1.2.05") << 20050201 << 20050201;
    QTest::newRow("year-month-day") << QStringLiteral(" 2001-02-21 ") << 20010221 << 20010221;
    QTest::newRow("year-month") << QStringLiteral("2000-02") << 20000201 << 20000229;
    QTest::newRow("no such day") << QStringLiteral("31.02.2001") << 0 << 0;
    QTest::newRow("a question mark inside") << QStringLiteral("1?95") << 0 << 0;
    QTest::newRow("text") << QStringLiteral("soon") << 0 << 0;
    QTest::newRow("empty") << QString() << 0 << 0;
}

void TestFind::readingDates() {
    QFETCH(QString, text);
    QFETCH(int, first);
    QFETCH(int, last);
    const quarnel::DateSpan d = quarnel::readDate(text);
    QCOMPARE(d.first, first);
    QCOMPARE(d.last, last);
}

void TestFind::sortingDates() {
    const Catalogue c =
        catalogueFrom({QStringLiteral("a\t\t\t\t\t19??"), QStringLiteral("b\t\t\t\t\t1995"),
                       QStringLiteral("c\t\t\t\t\t01.01.1986"), QStringLiteral("d\t\t\t\t\tsoon"),
                       QStringLiteral("e\t\t\t\t\t199?"), QStringLiteral("f\t\t\t\t\t1958"),
                       QStringLiteral("g\t\t\t\t\t01.01.1985"), QStringLiteral("h\t\t\t\t\t198?"),
                       QStringLiteral("i\t\t\t\t\t1999"), QStringLiteral("j\t\t\t\t\t"),
                       QStringLiteral("k\t\t\t\t\t2001-02-21")});
    quarnel::RowList all;
    for (qsizetype r = 0; r < c.size(); ++r)
        all.push_back(quint32(r));
    // Readable dates by their last day, the narrower first; then the unreadable ones, by
    // their text, after them in both directions.
    for (const bool descending : {false, true}) {
        const auto sorted = quarnel::sortRows(c, all, quarnel::Field::Date, descending,
                                              quarnel::findCollator(), nullptr, 2);
        QVERIFY(sorted);
        QString names;
        for (const quint32 r : *sorted)
            names += c.name(r);
        QCOMPARE(names, descending ? QStringLiteral("kaeibhcgfdj") : QStringLiteral("fgchbieakjd"));
    }
}

void TestFind::sortKeysKeepTheOrder_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<bool>("descending");
    QTest::addColumn<bool>("windows1252");
    for (const bool windows1252 : {false, true}) {
        for (const bool descending : {false, true}) {
            const char* how = descending ? ", descending" : "";
            const char* bytes = windows1252 ? ", Windows-1252" : "";
            QTest::addRow("C%s%s", how, bytes) << QLocale::c() << descending << windows1252;
            QTest::addRow("en_US%s%s", how, bytes)
                << QLocale(QLocale::English, QLocale::UnitedStates) << descending << windows1252;
            QTest::addRow("de_DE%s%s", how, bytes)
                << QLocale(QLocale::German, QLocale::Germany) << descending << windows1252;
            // Swedish has letters of its own after z (\u00e5, \u00e4, \u00f6) and holds
            // \u00fc as y: accented letters do not always weigh as their base letter.
            QTest::addRow("sv_SE%s%s", how, bytes)
                << QLocale(QLocale::Swedish, QLocale::Sweden) << descending << windows1252;
        }
    }
}

// Sorting on the compact keys gives the order sorting on the text gives, for names of
// letters of both cases, digits, spaces, punctuation and accented letters.
void TestFind::sortKeysKeepTheOrder() {
    QFETCH(QLocale, locale);
    QFETCH(bool, descending);
    QFETCH(bool, windows1252);
    const QLocale before;
    QLocale::setDefault(locale);
    const quint32 seed = 20261224;
    QRandomGenerator rng(seed);
    const QString alphabet = QStringLiteral(
        "aAbBcCzZoOuUyYe  09-_.,'!&()[]:/\u00e9\u00c9\u00fc\u00df\u00f8\u00f6\u00d6\u00e5"
        "\u00e4\u00e6\u00f0\u00fe\u00f1\u00e7\u00fd\u00ff\u00e0");
    QStringList lines;
    for (int i = 0; i < 3000; ++i) {
        QString name;
        const int length = 1 + int(rng.bounded(20u)); // some past what a key holds
        for (int k = 0; k < length; ++k)
            name += alphabet[int(rng.bounded(quint32(alphabet.size())))];
        if (rng.bounded(4u) == 0)
            name = QStringLiteral("Doom") + name; // many sharing a start
        lines << name + QStringLiteral("\tc");
    }
    // Every character here is one of Latin-1, which Windows-1252 holds as one byte.
    const Catalogue c = windows1252
                            ? Catalogue::fromBytes(QByteArrayView(
                                  QStringLiteral("h\r\n").append(lines.join(u"\r\n")).toLatin1()))
                            : catalogueFrom(lines);
    QCOMPARE(c.storesUtf8(), !windows1252);
    const QCollator collator = quarnel::findCollator();
    const auto keys = quarnel::makeSortKeys(c, quarnel::Field::Name, collator, nullptr, 3);
    QVERIFY(keys);
    quarnel::RowList all;
    for (qsizetype r = 0; r < c.size(); ++r)
        all.push_back(quint32(r));
    const auto plain =
        quarnel::sortRows(c, all, quarnel::Field::Name, descending, collator, nullptr, 1);
    const auto keyed =
        quarnel::sortRows(c, all, quarnel::Field::Name, descending, collator, nullptr, 4, &*keys);
    // Rows not in file order keep the order they came in among equal names, keys or not.
    quarnel::RowList shuffled = all;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(seed));
    const auto plainShuffled =
        quarnel::sortRows(c, shuffled, quarnel::Field::Name, descending, collator, nullptr, 1);
    const auto keyedShuffled = quarnel::sortRows(c, shuffled, quarnel::Field::Name, descending,
                                                 collator, nullptr, 4, &*keys);
    // The first screen alone, found before the whole order: the same rows.
    const auto first = quarnel::firstRows(c, all, quarnel::Field::Name, descending, collator, 100,
                                          nullptr, &*keys);
    QLocale::setDefault(before);
    QVERIFY(plain && keyed && first);
    QVERIFY2(*plain == *keyed, qPrintable(QStringLiteral("seed %1").arg(seed)));
    QVERIFY(plainShuffled && keyedShuffled);
    QVERIFY2(*plainShuffled == *keyedShuffled, qPrintable(QStringLiteral("seed %1").arg(seed)));
    QVERIFY(*plainShuffled != *plain); // equal names came in another order
    QVERIFY2(*first == quarnel::RowList(plain->begin(), plain->begin() + 100),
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
    const auto fromOrder = quarnel::fromFullOrder(c, *up, within, quarnel::Field::Name, descending,
                                                  collator, nullptr, &*keys);
    const auto direct =
        quarnel::sortRows(c, half, quarnel::Field::Name, descending, collator, nullptr, 1);
    // Where the values start, from the sort on keys and from the one on the text alike, and
    // every record backwards from them without a comparison.
    quarnel::ValueStarts keyedStarts, plainStarts;
    const auto upKeyed = quarnel::sortRows(c, all, quarnel::Field::Name, false, collator, nullptr,
                                           4, &*keys, &keyedStarts);
    const auto upPlain = quarnel::sortRows(c, all, quarnel::Field::Name, false, collator, nullptr,
                                           3, nullptr, &plainStarts);
    const auto down = quarnel::sortRows(c, all, quarnel::Field::Name, true, collator, nullptr, 1);
    QLocale::setDefault(before);
    QVERIFY(fromOrder && direct && upKeyed && upPlain && down);
    QVERIFY2(*fromOrder == *direct, qPrintable(QStringLiteral("seed %1").arg(seed)));
    quarnel::ValueStarts expectedStarts(upKeyed->size(), true);
    for (std::size_t i = 1; i < upKeyed->size(); ++i) {
        expectedStarts[i] = collator.compare(c.field((*upKeyed)[i - 1], quarnel::Field::Name),
                                             c.field((*upKeyed)[i], quarnel::Field::Name)) != 0;
    }
    QCOMPARE(keyedStarts, expectedStarts);
    QCOMPARE(plainStarts, expectedStarts);
    const auto backwards = quarnel::fromFullOrder(c, *upKeyed, {}, quarnel::Field::Name, true,
                                                  collator, nullptr, &*keys, &keyedStarts);
    QVERIFY(backwards);
    QCOMPARE(*backwards, *down);
}

// A kept order of more records than one part walks, narrowed by a filter: each part's
// records land where the parts before them end.
void TestFind::narrowingALongOrderInParts() {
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

void TestFind::sortingInEveryLocale_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::newRow("C") << QLocale::c();
    QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates);
    QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany);
}

// Numbers by value, accents after their base letters, in the C locale too (Debian's
// default for root and in containers): there the root collation.
void TestFind::sortingInEveryLocale() {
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

void TestFind::partsGiveTheSimpleResult_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<int>("field");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<bool>("matchAccents");
    for (const char* text : {"star", "odyssey keep", "e", "Star", "ü", "zzzz"}) {
        QTest::addRow("'%s', all fields", text)
            << QString(QLatin1String(text)) << -1 << false << false;
        QTest::addRow("'%s', case and accents", text)
            << QString(QLatin1String(text)) << -1 << true << true;
        QTest::addRow("'%s', creator", text) << QString(QLatin1String(text)) << 1 << false << false;
    }
}

// A generated Windows-1252 catalogue with accented names: the bytes' fast way, on several
// threads and narrowed from a wider result, agrees with decoding everything.
void TestFind::partsGiveTheSimpleResult() {
    QFETCH(QString, filter);
    QFETCH(int, field);
    QFETCH(bool, matchCase);
    QFETCH(bool, matchAccents);
    static const Catalogue generated = Catalogue::fromBytes(quarnel::generateCatalogue(30'001, 5));
    const FindQuery query{filter, field, matchCase, matchAccents};
    const quarnel::RowList expected = simplyFound(generated, query);
    for (const unsigned workers : {1u, 2u, 7u}) {
        const auto found = quarnel::findRecords(generated, query, nullptr, workers);
        QVERIFY(found);
        QCOMPARE(*found, expected);
    }
    // Narrowed: the result of the first word, searched for all of them.
    const QStringList words = quarnel::findWords(filter);
    if (!words.isEmpty()) {
        const FindQuery wider{words.first().left(1), field, matchCase, matchAccents};
        const auto widerFound = quarnel::findRecords(generated, wider);
        QVERIFY(widerFound);
        QVERIFY(quarnel::FieldMatcher(query, generated)
                    .narrows(quarnel::FieldMatcher(wider, generated)));
        const auto narrowed = quarnel::findRecords(generated, query, nullptr, 3, &*widerFound);
        QVERIFY(narrowed);
        QCOMPARE(*narrowed, expected);
    }
    // A stop before the end gives nothing, not a part.
    const std::atomic<bool> stop = true;
    QVERIFY(
        !quarnel::findRecords(generated, FindQuery{QStringLiteral("x"), -1, false, false}, &stop));
}

// A field of several megabytes is matched in pieces: a word across a piece's end is found.
void TestFind::hugeFieldIsMatchedInPieces() {
    QString huge(3 * (1 << 20), QLatin1Char('a'));
    huge[0] = QChar(0xE9); // not ASCII: the decoding way
    const qsizetype at = (1 << 20) - 3;
    huge.replace(at, 7, QStringLiteral("needlé!"));
    const Catalogue c = catalogueFrom({QStringLiteral("Big\t") + huge});
    QVERIFY(
        quarnel::FieldMatcher(FindQuery{QStringLiteral("NEEDLE"), -1, false, false}, c).matches(0));
    QVERIFY(!quarnel::FieldMatcher(FindQuery{QStringLiteral("needlex"), -1, false, false}, c)
                 .matches(0));
    QVERIFY(quarnel::FieldMatcher(FindQuery{QStringLiteral("aaaa needlé"), 1, true, true}, c)
                .matches(0));
}

void TestFind::sorting_data() {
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

void TestFind::sorting() {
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
void TestFind::sortInPartsGivesTheOnePartOrder() {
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

void TestFind::modelIsSound() {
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

void TestFind::filterAndChoose() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Data.txt"));
    QVERIFY(writeFile(path, catalogueBytes({QStringLiteral("Super Mario Kart\tNintendo"),
                                            QStringLiteral("Sonic\tSega\tDoes not work"),
                                            QStringLiteral("Mario Kart 64\tNintendo"),
                                            QStringLiteral("Pokémon Red\tGame Freak")})));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    Form1 w(path);
    QVERIFY(showActive(&w));
    QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
    FindWindow* find = w.findWindow();
    QVERIFY(find && find->isVisible());
    QCOMPARE(find->windowTitle(), QStringLiteral("Find in Catalogue"));
    auto* text = find->findChild<QLineEdit*>(QStringLiteral("findText"));
    QTRY_COMPARE(QApplication::focusWidget(), text);
    // The placeholder shows the query language.
    QVERIFY(text->placeholderText().contains(QStringLiteral("creator:")));
    QTRY_COMPARE(countText(*find), QStringLiteral("4 of 4 records"));
    auto* fieldChoice = find->findChild<QComboBox*>(QStringLiteral("findField"));
    QStringList choices;
    for (int i = 0; i < fieldChoice->count(); ++i)
        choices << fieldChoice->itemText(i);
    QCOMPARE(choices, QStringList({QStringLiteral("All fields"), QStringLiteral("Game Name"),
                                   QStringLiteral("Creator"), QStringLiteral("Known Problem"),
                                   QStringLiteral("How to fix it"), QStringLiteral("Sound"),
                                   QStringLiteral("Date")}));

    QTest::keyClicks(text, QStringLiteral("mario kart"));
    QTRY_COMPARE(countText(*find), QStringLiteral("2 of 4 records"));
    QCOMPARE(column(*find, 0),
             QStringList({QStringLiteral("Super Mario Kart"), QStringLiteral("Mario Kart 64")}));
    text->setText(QStringLiteral("pokemon"));
    QTRY_COMPARE(column(*find, 0), QStringList{QStringLiteral("Pokémon Red")});
    find->findChild<QCheckBox*>(QStringLiteral("matchAccents"))->setChecked(true);
    QTRY_COMPARE(countText(*find), QStringLiteral("0 of 4 records"));
    find->findChild<QCheckBox*>(QStringLiteral("matchAccents"))->setChecked(false);
    text->setText(QStringLiteral("sega"));
    fieldChoice->setCurrentIndex(1); // Game Name: Sega is a creator
    QTRY_COMPARE(countText(*find), QStringLiteral("0 of 4 records"));
    fieldChoice->setCurrentIndex(2);
    QTRY_COMPARE(column(*find, 0), QStringList{QStringLiteral("Sonic")});

    // A click on a row shows that record in the main window.
    auto* table = find->findChild<QTableView*>(QStringLiteral("findTable"));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier,
                      table->visualRect(find->tableModel()->index(0, 0)).center());
    QCOMPARE(w.selectedRow(), 1);
    QCOMPARE(w.findChild<QPlainTextEdit*>(QStringLiteral("Text3"))->toPlainText(),
             QStringLiteral("Does not work"));

    // The main window's name search is not changed by any of this: exact and by name.
    whenBoxOpens([](QMessageBox* box) { box->button(QMessageBox::Ok)->click(); });
    w.findChild<QLineEdit*>(QStringLiteral("Text8"))->setText(QStringLiteral("mario"));
    QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("Command5")), Qt::LeftButton);
    QTRY_VERIFY(w.resultsWindow()->isVisible());
    QCOMPARE(w.resultsWindow()->resultCount(), 0);
}

void TestFind::sortedFilteredRowShowsThatRecord() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Data.txt"));
    QVERIFY(
        writeFile(path, catalogueBytes({QStringLiteral("Doom 10\tid"), QStringLiteral("Quake\tid"),
                                        QStringLiteral("Doom 2\tid"), QStringLiteral("Doom\tid"),
                                        QStringLiteral("Heretic\tRaven")})));
    Form1 w(path);
    QVERIFY(showActive(&w));
    QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
    FindWindow* find = w.findWindow();
    QVERIFY(find);
    QSignalSpy shown(find, &FindWindow::resultShown);
    find->findChild<QLineEdit*>(QStringLiteral("findText"))->setText(QStringLiteral("doom"));
    QTRY_COMPARE(countText(*find), QStringLiteral("3 of 5 records"));
    auto* table = find->findChild<QTableView*>(QStringLiteral("findTable"));
    QHeaderView* header = table->horizontalHeader();
    const auto clickHeader = [&](int section) {
        const int before = shown.count();
        QTest::mouseClick(
            header->viewport(), Qt::LeftButton, Qt::NoModifier,
            QPoint(header->sectionViewportPosition(section) + 5, header->height() / 2));
        QTRY_VERIFY(shown.count() > before);
    };
    clickHeader(0);
    QCOMPARE(column(*find, 0), QStringList({QStringLiteral("Doom"), QStringLiteral("Doom 2"),
                                            QStringLiteral("Doom 10")}));
    QCOMPARE(header->sortIndicatorSection(), 0);
    QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
    clickHeader(0);
    QCOMPARE(column(*find, 0), QStringList({QStringLiteral("Doom 10"), QStringLiteral("Doom 2"),
                                            QStringLiteral("Doom")}));
    // Filtering keeps the order.
    find->findChild<QLineEdit*>(QStringLiteral("findText"))->setText(QStringLiteral("doom 1"));
    QTRY_COMPARE(column(*find, 0), QStringList{QStringLiteral("Doom 10")});
    find->findChild<QLineEdit*>(QStringLiteral("findText"))->setText(QStringLiteral("doom"));
    QTRY_COMPARE(column(*find, 0).size(), 3);
    QCOMPARE(column(*find, 0).first(), QStringLiteral("Doom 10"));

    // The second row of the sorted table is Doom 2, the file's third record.
    table->setFocus();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier,
                      table->visualRect(find->tableModel()->index(1, 2)).center());
    QCOMPARE(w.selectedRow(), 2);
    QCOMPARE(w.findChild<QPlainTextEdit*>(QStringLiteral("Text1"))->toPlainText(),
             QStringLiteral("Doom 2"));
    QTest::keyClick(table, Qt::Key_Down);
    QCOMPARE(w.selectedRow(), 3);

    // A third click: the file's order again.
    clickHeader(0);
    QCOMPARE(find->sortColumn(), -1);
    QCOMPARE(column(*find, 0), QStringList({QStringLiteral("Doom 10"), QStringLiteral("Doom 2"),
                                            QStringLiteral("Doom")}));
    QVERIFY(!header->isSortIndicatorShown());
}

void TestFind::staleResultNeverShown() {
    Form1 w(fixture("three_records.txt"));
    QVERIFY(showActive(&w));
    QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
    FindWindow* find = w.findWindow();
    QVERIFY(find);
    QTRY_VERIFY(!find->isBusy());
    QSignalSpy shown(find, &FindWindow::resultShown);
    auto* text = find->findChild<QLineEdit*>(QStringLiteral("findText"));
    // Three filters before any result can come back: only the last is ever shown.
    text->setText(QStringLiteral("alpha"));
    text->setText(QStringLiteral("a"));
    text->setText(QStringLiteral("gamma"));
    QTRY_VERIFY(!find->isBusy());
    QTest::qWait(50);
    QCOMPARE(shown.count(), 1);
    QCOMPARE(column(*find, 0), QStringList{QStringLiteral("Gamma")});
    QCOMPARE(countText(*find), QStringLiteral("1 of 3 records"));
}

void TestFind::followsAReload() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Data.txt"));
    QVERIFY(writeFile(path, catalogueBytes({QStringLiteral("Alpha"), QStringLiteral("Beta")})));
    Form1 w(path);
    QVERIFY(showActive(&w));
    QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
    FindWindow* find = w.findWindow();
    find->findChild<QLineEdit*>(QStringLiteral("findText"))->setText(QStringLiteral("beta"));
    QTRY_COMPARE(countText(*find), QStringLiteral("1 of 2 records"));
    QSignalSpy loaded(&w, &Form1::catalogueLoaded);
    QVERIFY(writeFile(path, catalogueBytes({QStringLiteral("Beta"), QStringLiteral("Gamma"),
                                            QStringLiteral("Beta II")})));
    w.reloadCatalogue();
    QTRY_VERIFY(loaded.count() >= 1);
    QTRY_COMPARE(countText(*find), QStringLiteral("2 of 3 records"));
    auto* table = find->findChild<QTableView*>(QStringLiteral("findTable"));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier,
                      table->visualRect(find->tableModel()->index(1, 0)).center());
    QCOMPARE(w.selectedRow(), 2);
}

// After a reload the chosen row is the same record, by its fields, wherever it went; the
// main window follows the same rule.
void TestFind::chosenRowFollowsAReload() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Data.txt"));
    QVERIFY(writeFile(path,
                      catalogueBytes({QStringLiteral("Beta\tOne"), QStringLiteral("Beta\tTwo")})));
    Form1 w(path);
    QVERIFY(showActive(&w));
    QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
    FindWindow* find = w.findWindow();
    find->findChild<QLineEdit*>(QStringLiteral("findText"))->setText(QStringLiteral("beta"));
    QTRY_COMPARE(countText(*find), QStringLiteral("2 of 2 records"));
    auto* table = find->findChild<QTableView*>(QStringLiteral("findTable"));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier,
                      table->visualRect(find->tableModel()->index(1, 0)).center());
    QCOMPARE(w.selectedRow(), 1);

    QSignalSpy shown(find, &FindWindow::resultShown);
    QVERIFY(writeFile(path, catalogueBytes({QStringLiteral("Beta\tTwo"), QStringLiteral("Gamma"),
                                            QStringLiteral("Beta\tOne")})));
    w.reloadCatalogue();
    QTRY_COMPARE(countText(*find), QStringLiteral("2 of 3 records"));
    QTRY_VERIFY(shown.count() >= 1);
    QCOMPARE(table->currentIndex().row(), 0);
    QCOMPARE(find->tableModel()->recordAt(table->currentIndex().row()), 0);
    QCOMPARE(w.selectedRow(), 0);
    QCOMPARE(w.findChild<QPlainTextEdit*>(QStringLiteral("Text2"))->toPlainText(),
             QStringLiteral("Two"));
}

void TestFind::keysAndCopy() {
    Form1 w(fixture("three_records.txt"));
    QVERIFY(showActive(&w));
    // From the results window too.
    whenBoxOpens([](QMessageBox* box) { box->button(QMessageBox::Ok)->click(); });
    w.findChild<QLineEdit*>(QStringLiteral("Text8"))->setText(QStringLiteral("Beta"));
    QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("Command5")), Qt::LeftButton);
    QTRY_VERIFY(w.resultsWindow()->isVisible());
    QVERIFY(showActive(w.resultsWindow()));
    QTest::keyClick(w.resultsWindow(), Qt::Key_F, Qt::ControlModifier);
    FindWindow* find = w.findWindow();
    QVERIFY(find && find->isVisible());
    auto* text = find->findChild<QLineEdit*>(QStringLiteral("findText"));
    QTest::keyClicks(text, QStringLiteral("a"));
    QTRY_COMPARE(countText(*find), QStringLiteral("3 of 3 records"));

    // Tab from the filter reaches the table too, and Shift+Tab comes back.
    QTest::keyClick(text, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(),
             find->findChild<QTableView*>(QStringLiteral("findTable")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), text);
    // Down from the filter: into the table, on its first row, which is chosen.
    QTest::keyClick(text, Qt::Key_Down);
    auto* table = find->findChild<QTableView*>(QStringLiteral("findTable"));
    QCOMPARE(QApplication::focusWidget(), table);
    QCOMPARE(w.selectedRow(), 0);
    QTest::keyClick(table, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
    // Written on a thread of its own, then put on the clipboard.
    QTRY_COMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("Alpha\tA Co\tA problem\tA fix\tA sound\t1991\n"
                                "Beta\tB Co\tB problem\tB fix\tB sound\t1992"));

    // Ctrl+F again: the same window, its text selected; it also comes from the menu.
    QVERIFY(showActive(&w));
    QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(w.findWindow(), find);
    QCOMPARE(text->selectedText(), QStringLiteral("a"));

    // Esc and Ctrl+W close it; the menu's entry opens it again.
    QVERIFY(showActive(find));
    QTest::keyClick(find, Qt::Key_Escape);
    QVERIFY(!find->isVisible());
    auto* entry = w.findChild<QAction*>(QStringLiteral("findAction"));
    QVERIFY(entry && w.commandMenu()->actions().contains(entry));
    entry->trigger();
    QVERIFY(find->isVisible());
    QVERIFY(showActive(find));
    QTest::keyClick(find, Qt::Key_W, Qt::ControlModifier);
    QVERIFY(!find->isVisible());
}

void TestFind::opensBesideTheMainWindow_data() {
    QTest::addColumn<bool>("atLeftEdge");
    QTest::newRow("room on the right") << true;
    QTest::newRow("room on the left") << false;
}

// The first time beside the main window, inside the screen and never over the record's
// boxes; Ctrl+F and Ctrl+L in it go back to the filter.
void TestFind::opensBesideTheMainWindow() {
    QFETCH(bool, atLeftEdge);
    QSettings(QStringLiteral("quarnel"), QStringLiteral("quarnel")).remove(QStringLiteral("find"));
    Form1 w(fixture("three_records.txt"));
    QVERIFY(showActive(&w));
    const QRect free = w.screen()->availableGeometry();
    w.move(atLeftEdge ? free.topLeft()
                      : QPoint(free.right() + 1 - w.frameGeometry().width(), free.top()));
    QTRY_COMPARE(w.frameGeometry().top(), free.top());
    QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
    FindWindow* find = w.findWindow();
    QVERIFY(find);
    QVERIFY(QTest::qWaitForWindowExposed(find));
    const QRect placed = find->frameGeometry();
    QVERIFY(free.contains(placed));
    QRect boxes;
    for (const char* name : {"Text1", "Text2", "Text3", "Text4", "Text5", "Text6", "Text7"}) {
        const auto* box = w.findChild<QWidget*>(QLatin1String(name));
        boxes |= QRect(box->mapToGlobal(QPoint(0, 0)), box->size());
    }
    if (free.width() >= w.frameGeometry().width() + find->minimumSizeHint().width() + 40)
        QVERIFY2(!placed.intersects(boxes), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                           .arg(placed.x())
                                                           .arg(placed.y())
                                                           .arg(placed.width())
                                                           .arg(placed.height())));
    QVERIFY(atLeftEdge ? placed.left() > w.frameGeometry().left()
                       : placed.right() < w.frameGeometry().right());

    auto* filter = find->findChild<QLineEdit*>(QStringLiteral("findText"));
    filter->setText(QStringLiteral("alpha"));
    auto* table = find->findChild<QTableView*>(QStringLiteral("findTable"));
    for (const QKeySequence& keys :
         {QKeySequence(QKeySequence::Find), QKeySequence(Qt::CTRL | Qt::Key_L)}) {
        table->setFocus();
        QTest::keySequence(find, keys);
        QTRY_VERIFY(filter->hasFocus());
        QCOMPARE(filter->selectedText(), QStringLiteral("alpha"));
    }
    // The clear button has a name, as every other control.
    bool named = false;
    for (const QToolButton* b : filter->findChildren<QToolButton*>())
        named = named || !b->accessibleName().isEmpty();
    QVERIFY(named);
}

void TestFind::malformedQueryKeepsTheTable() {
    Form1 w(fixture("three_records.txt"));
    QVERIFY(showActive(&w));
    QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
    FindWindow* find = w.findWindow();
    auto* filter = find->findChild<QLineEdit*>(QStringLiteral("findText"));
    auto* error = find->findChild<QLabel*>(QStringLiteral("findError"));
    filter->setText(QStringLiteral("beta"));
    QTRY_COMPARE(countText(*find), QStringLiteral("1 of 3 records"));
    QVERIFY(error->isHidden());
    filter->setText(QStringLiteral("beta creator:\"b"));
    QVERIFY(!error->isHidden());
    QVERIFY(error->text().contains(QStringLiteral("not closed")));
    QCOMPARE(find->tableModel()->rowCount(), 1);
    filter->setText(QStringLiteral("beta creator:\"b co\""));
    QVERIFY(error->isHidden());
    QTRY_COMPARE(countText(*find), QStringLiteral("1 of 3 records"));
    filter->setText(QStringLiteral("maker:b"));
    QVERIFY(error->text().contains(QStringLiteral("maker")));
}

void TestFind::cellMenuWritesACondition() {
    Form1 w(fixture("three_records.txt"));
    QVERIFY(showActive(&w));
    QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
    FindWindow* find = w.findWindow();
    auto* filter = find->findChild<QLineEdit*>(QStringLiteral("findText"));
    auto* table = find->findChild<QTableView*>(QStringLiteral("findTable"));
    QTRY_COMPARE(countText(*find), QStringLiteral("3 of 3 records"));
    const auto chooseFromMenu = [&](int item) {
        QTimer::singleShot(0, find, [item] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QVERIFY(menu);
            menu->actions().at(item)->trigger();
            menu->close();
        });
        const QPoint at = table->visualRect(find->tableModel()->index(1, 1)).center();
        emit table->customContextMenuRequested(at);
    };
    chooseFromMenu(1); // "Without this Creator" on Beta's "B Co"
    QCOMPARE(filter->text(), QStringLiteral("-creator:\"B Co\""));
    QTRY_COMPARE(countText(*find), QStringLiteral("2 of 3 records"));
    chooseFromMenu(0); // the second row is Gamma's now
    QCOMPARE(filter->text(), QStringLiteral("-creator:\"B Co\" creator:\"C Co\""));
    QTRY_COMPARE(countText(*find), QStringLiteral("1 of 3 records"));
}

void TestFind::csvFields_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("plain") << QStringLiteral("Doom") << QByteArray("Doom");
    QTest::newRow("a comma") << QStringLiteral("Doom, the") << QByteArray("\"Doom, the\"");
    QTest::newRow("quotes") << QStringLiteral("say \"hi\"") << QByteArray("\"say \"\"hi\"\"\"");
    QTest::newRow("a line end") << QStringLiteral("a\nb") << QByteArray("\"a\nb\"");
    QTest::newRow("UTF-8") << QStringLiteral("Pok\u00e9mon") << QByteArray("Pok\xc3\xa9mon");
}

void TestFind::csvFields() {
    QFETCH(QString, field);
    QFETCH(QByteArray, written);
    QCOMPARE(quarnel::csvField(field), written);
}

void TestFind::matchesShown() {
    using Ranges = QList<std::pair<qsizetype, qsizetype>>;
    QCOMPARE(MatchDelegate::matchesIn(QStringLiteral("Super Mario Kart, Mario"),
                                      {QStringLiteral("mario"), QStringLiteral("kart")},
                                      Qt::CaseInsensitive),
             (Ranges{{6, 5}, {12, 4}, {18, 5}}));
    QCOMPARE(MatchDelegate::matchesIn(QStringLiteral("Super Mario"), {QStringLiteral("mario")},
                                      Qt::CaseSensitive),
             Ranges());
}

// The name column takes the room the empty columns do not need.
void TestFind::nameTakesTheRoom() {
    QSettings(QStringLiteral("quarnel"), QStringLiteral("quarnel")).remove(QStringLiteral("find"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Data.txt"));
    QVERIFY(writeFile(path, catalogueBytes({QStringLiteral("Pok\u00e9mon - Gold Version\t\t\t\t\t"),
                                            QStringLiteral("Another game\t\t\t\t\t")})));
    Form1 w(path);
    QVERIFY(showActive(&w));
    QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
    FindWindow* find = w.findWindow();
    QTRY_COMPARE(countText(*find), QStringLiteral("2 of 2 records"));
    QHeaderView* header =
        find->findChild<QTableView*>(QStringLiteral("findTable"))->horizontalHeader();
    const QFontMetrics metrics(find->font());
    QVERIFY(header->sectionSize(0) >
            metrics.horizontalAdvance(QStringLiteral("Pok\u00e9mon - Gold Version")));
    for (int f = 1; f < quarnel::FieldCount - 1; ++f)
        QVERIFY(header->sectionSize(f) < header->sectionSize(0));
}

// A copy is written off the window's thread; Esc while it is stops it (the clipboard keeps
// what it had) and leaves the window open.
void TestFind::escStopsACopy() {
    Form1 w(fixture("three_records.txt"));
    QVERIFY(showActive(&w));
    QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
    FindWindow* find = w.findWindow();
    QVERIFY(QTest::qWaitForWindowActive(find));
    QTRY_COMPARE(countText(*find), QStringLiteral("3 of 3 records"));
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    auto* table = find->findChild<QTableView*>(QStringLiteral("findTable"));
    table->setFocus();
    table->selectAll();
    QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(table, Qt::Key_Escape); // before the copy's result is handled
    QTRY_VERIFY(!QGuiApplication::overrideCursor());
    QVERIFY(find->isVisible());
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    // Without Esc it comes.
    QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
    QTRY_VERIFY(QGuiApplication::clipboard()->text().startsWith(QStringLiteral("Alpha\t")));
    QTest::keyClick(table, Qt::Key_Escape);
    QTRY_VERIFY(!find->isVisible());
}

void TestFind::saveKeepsTheFormat_data() {
    QTest::addColumn<QByteArray>("file");
    const QByteArray header = "Game Name\tCreator\tKnown Problem\tHow to fix it\tSound\tDate";
    // With the other line end inside a field, which is the field's own.
    const auto lines = [&](const char* end, const char* inside) {
        return header + end + "Caf\xc3\xa9\tO" + inside + "ne" + end + "Two\tB\tp\tf\ts\t1999" +
               end;
    };
    QTest::newRow("UTF-8, LF, a CR inside a field") << lines("\n", "\r");
    QTest::newRow("UTF-8 with a byte-order mark, CR LF, an LF inside a field")
        << QByteArray("\xEF\xBB\xBF" + lines("\r\n", "\n"));
    QTest::newRow("Windows-1252, CR LF") << QByteArray(header + "\r\nCaf\xe9\tOne\r\nTwo\tB\r\n");
    QString text = QString::fromUtf8(lines("\r\n", "\n"));
    QByteArray utf16 = "\xFF\xFE";
    utf16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    QTest::newRow("UTF-16 LE with its mark") << utf16;
}

// Every record saved in the catalogue's format, in file order, gives back the file itself:
// its header, encoding, byte-order mark and line ends, each line's bytes as stored.
void TestFind::saveKeepsTheFormat() {
    QFETCH(QByteArray, file);
    const Catalogue c = Catalogue::fromBytes(QByteArrayView(file));
    QVERIFY(c.size() >= 2);
    quarnel::RowList all;
    for (qsizetype r = 0; r < c.size(); ++r)
        all.push_back(quint32(r));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("found.txt"));
    QCOMPARE(quarnel::saveRecords(c, all, quarnel::SaveFormat::Catalogue, path), QString());
    QFile in(path);
    QVERIFY(in.open(QIODevice::ReadOnly));
    QCOMPARE(in.readAll(), file);
}

void TestFind::saveFound_data() {
    QTest::addColumn<bool>("csv");
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("as the catalogue")
        << false
        << QByteArray("Game Name\tCreator\tKnown Problem\tHow to fix it\tSound\tDate\r\n"
                      "Gamma\tC Co\tC problem\tC fix\tC sound\t1993\r\n"
                      "Alpha\tA Co\tA problem\tA fix\tA sound\t1991\r\n");
    QTest::newRow("as CSV") << true
                            << QByteArray(
                                   "Game Name,Creator,Known Problem,How to fix it,Sound,Date\r\n"
                                   "Gamma,C Co,C problem,C fix,C sound,1993\r\n"
                                   "Alpha,A Co,A problem,A fix,A sound,1991\r\n");
}

// The records shown, in the order shown, replace the file only once whole; an existing
// file keeps its permissions.
void TestFind::saveFound() {
    QFETCH(bool, csv);
    QFETCH(QByteArray, written);
    QTemporaryDir dir;
    Form1 w(fixture("three_records.txt"));
    QVERIFY(showActive(&w));
    QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
    FindWindow* find = w.findWindow();
    find->findChild<QLineEdit*>(QStringLiteral("findText"))->setText(QStringLiteral("-beta"));
    QTRY_COMPARE(countText(*find), QStringLiteral("2 of 3 records"));
    QSignalSpy shown(find, &FindWindow::resultShown);
    auto* header = find->findChild<QTableView*>(QStringLiteral("findTable"))->horizontalHeader();
    for (int click = 0; click < 2; ++click) { // by name, backwards
        const int before = shown.count();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(header->sectionViewportPosition(0) + 5, header->height() / 2));
        QTRY_VERIFY(shown.count() > before);
    }
    const QString target = dir.filePath(QStringLiteral("found.txt"));
    QVERIFY(writeFile(target, "old"));
    QVERIFY(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QVERIFY(
        find->saveFoundAs(target, csv ? quarnel::SaveFormat::Csv : quarnel::SaveFormat::Catalogue));
    QFile in(target);
    QVERIFY(in.open(QIODevice::ReadOnly));
    QCOMPARE(in.readAll(), written);
    QCOMPARE(QFile::permissions(target), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                             QFileDevice::ReadUser | QFileDevice::WriteUser);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("found.txt")});
}

void TestFind::saveRefusedOrFailed() {
    QTemporaryDir dir;
    const QString open = dir.filePath(QStringLiteral("Data.txt"));
    QVERIFY(QFile::copy(fixture("three_records.txt"), open));
    QFile original(open);
    QVERIFY(original.open(QIODevice::ReadOnly));
    const QByteArray before = original.readAll();
    Form1 w(open);
    QVERIFY(showActive(&w));
    QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
    FindWindow* find = w.findWindow();
    find->findChild<QLineEdit*>(QStringLiteral("findText"))->setText(QStringLiteral("beta"));
    QTRY_COMPARE(countText(*find), QStringLiteral("1 of 3 records"));
    QString said;
    whenBoxOpens([&said](QMessageBox* box) {
        said = box->objectName();
        box->close();
    });
    // Over the open catalogue, also by another name for it: refused, the file untouched.
    QVERIFY(QFile::link(open, dir.filePath(QStringLiteral("link.txt"))));
    QVERIFY(!find->saveFoundAs(dir.filePath(QStringLiteral("link.txt")),
                               quarnel::SaveFormat::Catalogue));
    QTRY_COMPARE(said, QStringLiteral("saveRefusedBox"));
    QFile again(open);
    QVERIFY(again.open(QIODevice::ReadOnly));
    QCOMPARE(again.readAll(), before);
    // Into a folder that does not exist: said, nothing left behind.
    said.clear();
    whenBoxOpens([&said](QMessageBox* box) {
        said = box->objectName();
        box->close();
    });
    QVERIFY(!find->saveFoundAs(dir.filePath(QStringLiteral("no/such/folder/x.txt")),
                               quarnel::SaveFormat::Csv));
    QTRY_COMPARE(said, QStringLiteral("saveFailedBox"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::System),
             (QStringList{QStringLiteral("Data.txt"), QStringLiteral("link.txt")}));
}

void TestFind::remembersItsPlace() {
    {
        Form1 w(fixture("three_records.txt"));
        QVERIFY(showActive(&w));
        QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
        FindWindow* find = w.findWindow();
        QVERIFY(find);
        find->resize(640, 410);
        find->findChild<QTableView*>(QStringLiteral("findTable"))
            ->horizontalHeader()
            ->resizeSection(1, 77);
        find->close();
    }
    Form1 w(fixture("three_records.txt"));
    QVERIFY(showActive(&w));
    QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
    FindWindow* find = w.findWindow();
    QVERIFY(find);
    QCOMPARE(find->size(), QSize(640, 410));
    QCOMPARE(find->findChild<QTableView*>(QStringLiteral("findTable"))
                 ->horizontalHeader()
                 ->sectionSize(1),
             77);
    // Unlike the described windows it can be resized and minimised.
    QVERIFY(find->windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(find->minimumSize() != find->maximumSize());
}

void TestFind::typeAheadLooksThroughSlices_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("found"); // -1: none, the current row stays
    constexpr int slice = quarnel::RecordTableView::searchSlice;
    // The rows: "Row 0" ... with "Zebra" three slices on and "Yak" just past the start.
    QTest::newRow("three slices on") << "ze" << 3 * slice;
    QTest::newRow("in the first slice") << "ya" << 5;
    QTest::newRow("in no row") << "qq" << -1;
}

void TestFind::typeAheadLooksThroughSlices() {
    QFETCH(QString, typed);
    QFETCH(int, found);
    constexpr int slice = quarnel::RecordTableView::searchSlice;
    QStringList rows;
    for (int i = 0; i < 4 * slice; ++i)
        rows << QStringLiteral("Row %1").arg(i);
    rows[3 * slice] = QStringLiteral("Zebra");
    rows[5] = QStringLiteral("Yak");
    QStringListModel model(rows);
    quarnel::RecordTableView view;
    view.setModel(&model);
    view.setEditTriggers(QAbstractItemView::NoEditTriggers); // letters search, not edit
    view.resize(300, 200);
    QVERIFY(showActive(&view));
    view.setCurrentIndex(model.index(2, 0));

    QTest::keyClicks(&view, typed);
    if (found > slice) {
        // Not yet: the window went on while the rows were looked through.
        QVERIFY(view.isSearching());
        QCOMPARE(view.currentIndex().row(), 2);
    }
    QTRY_VERIFY(!view.isSearching());
    QCOMPARE(view.currentIndex().row(), found < 0 ? 2 : found);
    if (found >= 0)
        QVERIFY(view.viewport()->rect().intersects(view.visualRect(view.currentIndex())));
}

namespace {

// Rows that count how often the view asks about them.
class CountingModel : public QAbstractTableModel {
public:
    explicit CountingModel(int rows) : m_rows(rows) {}
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : m_rows;
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : 6;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        return role == Qt::DisplayRole ? QVariant(index.row()) : QVariant();
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        ++asked;
        return QAbstractTableModel::flags(index);
    }
    mutable qint64 asked = 0;

private:
    int m_rows;
};

} // namespace

void TestFind::choosingEveryRowAsksNoRow() {
    // Ctrl+A over a long table, then its paint: what is asked of the rows is about those
    // on screen, not every row (the column header asked each whether it was chosen).
    CountingModel model(200'000);
    quarnel::RecordTableView view;
    view.setModel(&model);
    view.resize(400, 300);
    QVERIFY(showActive(&view));
    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(view.selectionModel()->selection().size(), 1);
    model.asked = 0;
    view.horizontalHeader()->repaint();
    view.viewport()->repaint();
    QVERIFY2(model.asked < 10'000, qPrintable(QString::number(model.asked)));
}

void TestFind::typingOnWhileLooking_data() {
    QTest::addColumn<QStringList>("typed"); // keys typed at once; "\b" for Backspace
    QTest::addColumn<bool>("sorted");
    const QStringList narrowing{QStringLiteral("odyssey ke")};
    const QStringList changed{QStringLiteral("odyssey kx"), QStringLiteral("\b"),
                              QStringLiteral("e")};
    QTest::newRow("narrowing") << narrowing << false;
    QTest::newRow("narrowing, sorted") << narrowing << true;
    QTest::newRow("a letter taken back") << changed << false;
    QTest::newRow("a letter taken back, sorted") << changed << true;
}

// Keys typed faster than the records are looked through: each filter that narrows the one
// still looking waits for its records; the table ends with the last filter's records.
void TestFind::typingOnWhileLooking() {
    QFETCH(QStringList, typed);
    QFETCH(bool, sorted);
    static const QByteArray bytes = quarnel::generateCatalogue(200'000, 9);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Data.txt"));
    QVERIFY(writeFile(path, bytes));
    Form1 w(path);
    QVERIFY(showActive(&w));
    QTRY_VERIFY(!w.readingRest());
    QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
    FindWindow* find = w.findWindow();
    QVERIFY(find);
    QTRY_VERIFY(!find->isBusy());
    if (sorted) {
        QHeaderView* header =
            find->findChild<QTableView*>(QStringLiteral("findTable"))->horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(header->sectionViewportPosition(0) + 5, header->height() / 2));
        QTRY_VERIFY_WITH_TIMEOUT(!find->isBusy(), 20'000);
    }
    auto* text = find->findChild<QLineEdit*>(QStringLiteral("findText"));
    for (const QString& keys : typed) {
        if (keys == QLatin1String("\b"))
            QTest::keyClick(text, Qt::Key_Backspace);
        else
            QTest::keyClicks(text, keys);
    }
    QCOMPARE(text->text(), QStringLiteral("odyssey ke"));
    QTRY_VERIFY_WITH_TIMEOUT(!find->isBusy(), 20'000);

    const FindQuery query{text->text(), -1, false, false};
    quarnel::RowList expected = simplyFound(w.catalogue(), query);
    QVERIFY(!expected.empty());
    quarnel::RowList shown = find->tableModel()->records();
    if (sorted) {
        const auto order = quarnel::sortRows(w.catalogue(), expected, quarnel::Field::Name, false,
                                             quarnel::findCollator());
        QVERIFY(order);
        expected = *order;
    }
    QCOMPARE(shown, expected);
}

QTEST_MAIN(TestFind)
#include "tst_find.moc"
