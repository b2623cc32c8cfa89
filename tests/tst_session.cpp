// SPDX-License-Identifier: MIT
// The find session on the core alone: what a request publishes, that only the newest
// request is answered, and the text of records copied.
#include "engine/findsession.h"
#include "testsupport.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <numeric>

using quarnel::Catalogue;
using quarnel::FindQuery;
using quarnel::FindSession;

Q_DECLARE_METATYPE(FindSession::Result)
Q_DECLARE_METATYPE(FindSession::Counts)
Q_DECLARE_METATYPE(quarnel::RowList)

namespace {

std::shared_ptr<const Catalogue> sharedFixture(const char* name) {
    return std::make_shared<const Catalogue>(fixtureCatalogue(name));
}

QStringList namesOf(const Catalogue& c, const quarnel::RowList& rows) {
    QStringList names;
    for (const quint32 row : rows)
        names << c.name(row);
    return names;
}

// Runs the event loop until the session has answered its newest request.
[[nodiscard]] bool answered(const FindSession& session) {
    return QTest::qWaitFor([&session] { return !session.isBusy(); }, 10'000);
}

// The session after a whole version was read again as another, once it has compared them.
[[nodiscard]] bool readAgain(FindSession& session, const char* before, const char* now) {
    qRegisterMetaType<std::shared_ptr<const FindSession::ChangeMarks>>();
    QSignalSpy found(&session, &FindSession::changesFound);
    session.setCatalogue(sharedFixture(before), false, true);
    session.setCatalogue(sharedFixture(now), true, true);
    return found.wait(10'000) && session.changes();
}

} // namespace

class TestSession : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        qRegisterMetaType<FindSession::Result>();
        qRegisterMetaType<FindSession::Counts>();
    }
    void onlyTheNewestCountsArePublished();
    void changesOfAFileReadAgain();
    void aLargeFileReadAgainIsComparedWithTheVersionBefore();
    void changedFindsWhatTheLastReadChanged_data();
    void changedFindsWhatTheLastReadChanged();
    void removedRecordsAreCopiedAndSavedAsTheCatalogues();
    void aDateOrderKeptIsNarrowed();
    void onlyTheLatestSortedColumnsAreKept();
    void aSortedColumnKeepsItsOrderNotItsKeys();
    void aColumnOfFewValuesIsCountedAndGoesFirst();
    void publishesTheRecordsInTheOrderAsked_data();
    void publishesTheRecordsInTheOrderAsked();
    void onlyTheNewestRequestIsAnswered();
    void aResultOfAnotherCatalogueIsNeverPublished();
    void copiesRecordsAsLines();
    void chosenRowsAreListedInTheTablesOrder_data();
    void chosenRowsAreListedInTheTablesOrder();
    void savesOffItsThread();
};

void TestSession::publishesTheRecordsInTheOrderAsked_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("descending");
    QTest::addColumn<QStringList>("matched");
    QTest::addColumn<QStringList>("shown");
    const QStringList y2k{QStringLiteral("Eve Day"), QStringLiteral("Eve Night"),
                          QStringLiteral("Year End"), QStringLiteral("New Year")};
    QTest::newRow("file order") << QStringLiteral("y2k") << -1 << false << y2k << y2k;
    QTest::newRow("by name") << QStringLiteral("y2k") << 0 << false << y2k
                             << QStringList{QStringLiteral("Eve Day"), QStringLiteral("Eve Night"),
                                            QStringLiteral("New Year"), QStringLiteral("Year End")};
    QTest::newRow("by date, descending")
        << QStringLiteral("y2k") << 5 << true << y2k
        << QStringList{QStringLiteral("New Year"), QStringLiteral("Year End"),
                       QStringLiteral("Eve Day"), QStringLiteral("Eve Night")};
    QTest::newRow("nothing found")
        << QStringLiteral("zzz") << 0 << false << QStringList() << QStringList();
}

void TestSession::publishesTheRecordsInTheOrderAsked() {
    QFETCH(QString, query);
    QFETCH(int, column);
    QFETCH(bool, descending);
    QFETCH(QStringList, matched);
    QFETCH(QStringList, shown);
    const auto catalogue = sharedFixture("queries.txt");
    FindSession session;
    session.setCatalogue(catalogue);
    QSignalSpy results(&session, &FindSession::resultReady);
    const FindQuery asked{query, -1, false, false};
    const FindSession::Started started = session.find(asked, column, descending);
    QCOMPARE(started.rows, std::size_t(catalogue->size()));
    QVERIFY(answered(session));
    QCOMPARE(results.size(), 1);
    const auto result = results.first().first().value<FindSession::Result>();
    QCOMPARE(result.serial, started.serial);
    QVERIFY(result.query == asked);
    QCOMPARE(result.catalogue, catalogue);
    QCOMPARE(result.column, column);
    QCOMPARE(result.descending, descending);
    QCOMPARE(namesOf(*catalogue, *result.matched), matched);
    QCOMPARE(namesOf(*catalogue, *result.shown), shown);
    // The same filter in another order starts from the records found, not from all.
    QCOMPARE(session.find(asked, -1, false).rows, std::size_t(matched.size()));
    QVERIFY(answered(session));
}

void TestSession::onlyTheNewestRequestIsAnswered() {
    const auto catalogue = sharedFixture("queries.txt");
    FindSession session;
    session.setCatalogue(catalogue);
    QSignalSpy results(&session, &FindSession::resultReady);
    // Typed on, and then something else: the first two are never published.
    session.find(FindQuery{QStringLiteral("y"), -1, false, false}, -1, false);
    session.find(FindQuery{QStringLiteral("y2k"), -1, false, false}, -1, false);
    const quint64 newest =
        session.find(FindQuery{QStringLiteral("nintendo"), -1, false, false}, 0, false).serial;
    QVERIFY(answered(session));
    QTest::qWait(0); // anything still queued is handled
    QCOMPARE(results.size(), 1);
    const auto result = results.first().first().value<FindSession::Result>();
    QCOMPARE(result.serial, newest);
    QCOMPARE(namesOf(*catalogue, *result.shown),
             (QStringList{QStringLiteral("Nintendo World Cup"), QStringLiteral("Super Mario Kart"),
                          QStringLiteral("Zelda")}));
}

void TestSession::onlyTheNewestCountsArePublished() {
    const auto catalogue = sharedFixture("counts.txt");
    FindSession session;
    QSignalSpy counts(&session, &FindSession::countsReady);
    // Asked for again before the first are made: only the second come, whatever the order
    // the threads end in.
    session.count(catalogue, nullptr, quarnel::CountRequest{quarnel::Field::Sound}, false);
    const auto rows = std::make_shared<const quarnel::RowList>(quarnel::RowList{0, 1, 3, 8});
    const quint64 newest =
        session.count(catalogue, rows, quarnel::CountRequest{quarnel::Field::Creator}, true);
    QVERIFY(QTest::qWaitFor([&session] { return !session.isCounting(); }, 10'000));
    QTest::qWait(0);
    QCOMPARE(counts.size(), 1);
    const auto made = counts.first().first().value<FindSession::Counts>();
    QCOMPARE(made.serial, newest);
    QCOMPARE(made.records, std::size_t(4));
    QStringList values;
    for (const quarnel::ValueCount& v : *made.values)
        values << QStringLiteral("%1 %2").arg(v.count).arg(
            v.value(*catalogue, quarnel::Field::Creator));
    // By value: A1, A2 (Atari twice, first spelt so), B1 and E1.
    QCOMPARE(values, (QStringList{QStringLiteral("2 Atari"), QStringLiteral("1 Sega"),
                                  QStringLiteral("1 Zed")}));
    // Stopped: nothing comes.
    session.count(catalogue, rows, quarnel::CountRequest{}, false);
    session.stopCounting();
    QTest::qWait(50);
    QCOMPARE(counts.size(), 1);
    QVERIFY(!session.isCounting());
}

// Sorted by date over every record, the order is kept: a filter under it and the filter
// cleared read it, ascending; descending is sorted again (the undated stay last).
void TestSession::aDateOrderKeptIsNarrowed() {
    const auto catalogue = sharedFixture("queries.txt");
    FindSession session;
    session.setCatalogue(catalogue);
    QSignalSpy results(&session, &FindSession::resultReady);
    const auto shown = [&](const char* query, bool descending) {
        session.find(FindQuery{QString::fromUtf8(query), -1, false, false},
                     int(quarnel::Field::Date), descending);
        if (!answered(session))
            return QStringList{QStringLiteral("(no answer)")};
        QTest::qWait(0);
        return namesOf(*catalogue, *results.last().first().value<FindSession::Result>().shown);
    };
    const QStringList byDate{QStringLiteral("Older Timer"),
                             QStringLiteral("Nintendo World Cup"),
                             QStringLiteral("Super Mario Kart"),
                             QStringLiteral("Doom"),
                             QStringLiteral("Doom II"),
                             QStringLiteral("Eve Night"),
                             QStringLiteral("Eve Day"),
                             QStringLiteral("Year End"),
                             QStringLiteral("Maybe Later"),
                             QStringLiteral("New Year"),
                             QStringLiteral("Zelda"),
                             QStringLiteral("Old Timer")};
    QCOMPARE(shown("", false), byDate);
    QCOMPARE(shown("y2k", false),
             (QStringList{QStringLiteral("Eve Night"), QStringLiteral("Eve Day"),
                          QStringLiteral("Year End"), QStringLiteral("New Year")}));
    QCOMPARE(shown("", false), byDate);
    QStringList backwards = byDate;
    std::reverse(backwards.begin(), backwards.end());
    QCOMPARE(shown("", true), backwards);

    // With undated records: last both ways, among themselves by their text; equal dates in
    // file order both ways.
    const auto mixed = std::make_shared<const Catalogue>(
        catalogueFrom({QStringLiteral("a\t\t\t\t\t1995"), QStringLiteral("b\t\t\t\t\tsoon"),
                       QStringLiteral("c\t\t\t\t\t1990"), QStringLiteral("d\t\t\t\t\t"),
                       QStringLiteral("e\t\t\t\t\t1995"), QStringLiteral("f\t\t\t\t\tlater"),
                       QStringLiteral("g\t\t\t\t\t1990")}));
    session.setCatalogue(mixed);
    const auto letters = [&](const char* query, bool descending) {
        session.find(FindQuery{QString::fromUtf8(query), -1, false, false},
                     int(quarnel::Field::Date), descending);
        if (!answered(session))
            return QStringLiteral("(no answer)");
        QTest::qWait(0);
        return namesOf(*mixed, *results.last().first().value<FindSession::Result>().shown)
            .join(QString());
    };
    QCOMPARE(letters("", false), QStringLiteral("cgaedfb"));
    QCOMPARE(letters("", true), QStringLiteral("aecgbfd"));
    QCOMPARE(letters("-name:=b", true), QStringLiteral("aecgfd"));
    QCOMPARE(letters("-name:=b", false), QStringLiteral("cgaedf"));
}

void TestSession::onlyTheLatestSortedColumnsAreKept() {
    // Each column sorted over every record keeps its keys and orders; a third column sorted
    // lets the one sorted longest ago go.
    const auto catalogue = sharedFixture("queries.txt");
    FindSession session;
    session.setCatalogue(catalogue);
    const auto sortBy = [&](quarnel::Field field, bool descending) {
        session.find(FindQuery{}, int(field), descending);
        return answered(session);
    };
    QSignalSpy results(&session, &FindSession::resultReady);
    QCOMPARE(session.columnsKept(), std::size_t(0));
    QVERIFY(sortBy(quarnel::Field::Name, false));
    const quarnel::RowList byName = *results.last().first().value<FindSession::Result>().shown;
    QCOMPARE(session.columnsKept(), std::size_t(1));
    QVERIFY(sortBy(quarnel::Field::Creator, false));
    QVERIFY(sortBy(quarnel::Field::Creator, true));
    QCOMPARE(session.columnsKept(), std::size_t(2));
    QVERIFY(sortBy(quarnel::Field::Date, false));
    QCOMPARE(session.columnsKept(), std::size_t(FindSession::keptColumns));
    // The name's order went: sorted again, it is the same order, made anew.
    QVERIFY(sortBy(quarnel::Field::Name, false));
    QCOMPARE(session.columnsKept(), std::size_t(2));
    QCOMPARE(*results.last().first().value<FindSession::Result>().shown, byName);
}

// A column sorted keeps its ascending order and where its values start, not its keys (12
// bytes a record, most of what a new sort takes); of the columns sorted before the last,
// only the ascending order of one stays. A column's other direction and a narrower result
// come from its order alone.
void TestSession::aSortedColumnKeepsItsOrderNotItsKeys() {
    // Record i is named N(2999 - i), by creator C(i % 3): by name, the file backwards.
    QStringList records;
    for (int i = 0; i < 3000; ++i)
        records << QStringLiteral("N%1\tC%2\tp\tf\ts\t1990")
                       .arg(2999 - i, 4, 10, QLatin1Char('0'))
                       .arg(i % 3);
    const auto catalogue = std::make_shared<const Catalogue>(catalogueFrom(records));
    FindSession session;
    session.setCatalogue(catalogue);
    QSignalSpy results(&session, &FindSession::resultReady);
    const auto sortBy = [&](const char* query, quarnel::Field field, bool descending) {
        session.find(FindQuery{QString::fromLatin1(query), -1, false, false}, int(field),
                     descending);
        return answered(session) ? *results.last().first().value<FindSession::Result>().shown
                                 : quarnel::RowList();
    };
    quarnel::RowList fileOrder(3000), everyThird;
    std::iota(fileOrder.begin(), fileOrder.end(), 0u);
    for (quint32 row = 2; row < 3000; row += 3)
        everyThird.push_back(row);
    const quarnel::RowList backwards(fileOrder.rbegin(), fileOrder.rend());
    // Descending first: no order of every record is kept for it.
    QCOMPARE(sortBy("", quarnel::Field::Name, true), fileOrder);
    QCOMPARE(session.columnsKept(), std::size_t(0));
    // Ascending: the order and where its values start are kept.
    QCOMPARE(sortBy("", quarnel::Field::Name, false), backwards);
    QCOMPARE(session.columnsKept(), std::size_t(1));
    (void)sortBy("", quarnel::Field::Creator, false);
    QCOMPARE(session.columnsKept(), std::size_t(2));
    // The names again, from their order alone: narrowed either way, then every record
    // backwards.
    QCOMPARE(sortBy("creator:C2", quarnel::Field::Name, true), everyThird);
    QCOMPARE(sortBy("creator:C2", quarnel::Field::Name, false),
             quarnel::RowList(everyThird.rbegin(), everyThird.rend()));
    QCOMPARE(sortBy("", quarnel::Field::Name, true), fileOrder);
    QCOMPARE(session.columnsKept(), std::size_t(2));
}

// A column of few values is sorted by counting them, and of the orders kept, a counted one
// goes before a sorted one.
void TestSession::aColumnOfFewValuesIsCountedAndGoesFirst() {
    // Record i is named N(2999 - i), by creator C(i % 3), dated 1990 + i % 2.
    QStringList records;
    for (int i = 0; i < 3000; ++i)
        records << QStringLiteral("N%1\tC%2\tp\tf\ts\t%3")
                       .arg(2999 - i, 4, 10, QLatin1Char('0'))
                       .arg(i % 3)
                       .arg(1990 + i % 2);
    const auto catalogue = std::make_shared<const Catalogue>(catalogueFrom(records));
    FindSession session;
    session.setCatalogue(catalogue);
    QSignalSpy results(&session, &FindSession::resultReady);
    const auto sortBy = [&](quarnel::Field field, bool descending) {
        session.find(FindQuery{}, int(field), descending);
        return answered(session) ? *results.last().first().value<FindSession::Result>().shown
                                 : quarnel::RowList();
    };
    quarnel::RowList fileOrder(3000), byCreatorDescending;
    std::iota(fileOrder.begin(), fileOrder.end(), 0u);
    for (quint32 creator : {2u, 1u, 0u}) {
        for (quint32 row = creator; row < 3000; row += 3)
            byCreatorDescending.push_back(row);
    }
    QCOMPARE(sortBy(quarnel::Field::Creator, true), byCreatorDescending);
    QCOMPARE(sortBy(quarnel::Field::Name, false),
             quarnel::RowList(fileOrder.rbegin(), fileOrder.rend()));
    (void)sortBy(quarnel::Field::Creator, false);
    (void)sortBy(quarnel::Field::Date, false);
    QCOMPARE(session.columnsKept(), std::size_t(2));
    // The dates' order took the creators' place, not the names'.
    QVERIFY(session.orderKept(quarnel::Field::Name));
    QVERIFY(!session.orderKept(quarnel::Field::Creator));
    QVERIFY(session.orderKept(quarnel::Field::Date));
    QCOMPARE(sortBy(quarnel::Field::Name, true), fileOrder);
}

namespace {

// A million records, each "G<i>" by one creator, record changed (if any) with another fix.
std::shared_ptr<const Catalogue> millionRecords(std::initializer_list<int> changed) {
    QByteArray bytes = "Game Name\tCreator\tKnown Problem\tHow to fix it\tSound\tDate\r\n";
    bytes.reserve(28'000'000);
    for (int i = 0; i < 1'000'000; ++i) {
        const bool other = std::find(changed.begin(), changed.end(), i) != changed.end();
        bytes += 'G' + QByteArray::number(i) +
                 (other ? "\tC\tp\tg\ts\t1999\r\n" : "\tC\tp\tf\ts\t1999\r\n");
    }
    return std::make_shared<const Catalogue>(Catalogue::fromBytes(QByteArrayView(bytes)));
}

} // namespace

// Each version read is compared with the one read before it, a million records each, the
// comparison's parts walked from where the versions meet.
void TestSession::aLargeFileReadAgainIsComparedWithTheVersionBefore() {
    qRegisterMetaType<std::shared_ptr<const FindSession::ChangeMarks>>();
    FindSession session;
    QSignalSpy found(&session, &FindSession::changesFound);
    session.setCatalogue(millionRecords({}), false, true);
    session.setCatalogue(millionRecords({10}), true, true);
    QVERIFY(found.wait(20'000));
    QCOMPARE(session.changes()->changed, (quarnel::RowList{10}));
    // What changed since the version before, not since the first.
    session.setCatalogue(millionRecords({10, 500'000, 999'999}), true, true);
    QVERIFY(found.wait(20'000));
    QCOMPARE(session.changes()->changed, (quarnel::RowList{500'000, 999'999}));
    QCOMPARE(session.changes()->added, quarnel::RowList());
    QCOMPARE(session.changes()->removed, std::size_t(0));
}

void TestSession::changesOfAFileReadAgain() {
    using Marks = std::shared_ptr<const FindSession::ChangeMarks>;
    qRegisterMetaType<Marks>();
    FindSession session;
    const QDateTime at(QDate(2026, 3, 4), QTime(14, 2));
    session.setClock([&at] { return at; });
    QSignalSpy found(&session, &FindSession::changesFound);
    const auto old = sharedFixture("diff_old.txt");
    session.setCatalogue(old, false, true);
    // A version not yet whole is not compared.
    session.setCatalogue(sharedFixture("diff_new.txt"), true, false);
    QCoreApplication::processEvents();
    QCOMPARE(found.size(), 0);
    const auto now = sharedFixture("diff_new.txt");
    session.setCatalogue(now, true, true);
    QVERIFY(found.wait(10'000));
    // Delta's fix changed (the first Delta); Zeta and a third Delta added; a Beta and Omega
    // removed.
    Marks marks = session.changes();
    QVERIFY(marks);
    QCOMPARE(marks->catalogue, now);
    QCOMPARE(marks->changed, (quarnel::RowList{3}));
    QCOMPARE(marks->added, (quarnel::RowList{5, 6}));
    QCOMPARE(marks->removed, std::size_t(2));
    QCOMPARE(marks->since, at);
    // The same records read again: the marks and their time stay.
    const QDateTime later = at.addSecs(3600);
    session.setClock([&later] { return later; });
    const auto again = sharedFixture("diff_new.txt");
    session.setCatalogue(again, true, true);
    QVERIFY(found.wait(10'000));
    marks = session.changes();
    QCOMPARE(marks->catalogue, again);
    QCOMPARE(marks->added, (quarnel::RowList{5, 6}));
    QCOMPARE(marks->since, at);
    // The same lines again in another order (Gamma moved to the end): each mark follows its
    // record to where it stands now.
    const auto moved = std::make_shared<const Catalogue>(
        catalogueFrom({QStringLiteral("Alpha\tA Co\tslow\twait\tOK\t1990"),
                       QStringLiteral("Beta\tB Co\tcrash\tpatch\tOK\t1991"),
                       QStringLiteral("Delta\tD Co\tp1\tf1 fixed\tOK\t1993"),
                       QStringLiteral("Delta\tD Co\tp2\tf2\tOK\t1994"),
                       QStringLiteral("Zeta\tZ Co\tnew\tn\tOK\t2000"),
                       QStringLiteral("Delta\tD Co\tp3\tf3\tOK\t1995"),
                       QStringLiteral("Gamma\tC Co\thangs\treboot\tOK\t1992")}));
    session.setCatalogue(moved, true, true);
    QVERIFY(found.wait(10'000));
    marks = session.changes();
    QCOMPARE(marks->catalogue, moved);
    QCOMPARE(marks->changed, (quarnel::RowList{2}));
    QCOMPARE(marks->added, (quarnel::RowList{4, 5}));
    QCOMPARE(marks->removed, std::size_t(2));
    QCOMPARE(marks->since, at);
    // Another file: no marks.
    session.setCatalogue(old, false, true);
    QCOMPARE(found.size(), 4);
    QVERIFY(!found.last().first().value<Marks>());
    QVERIFY(!session.changes());
}

void TestSession::changedFindsWhatTheLastReadChanged_data() {
    // From diff_old.txt to diff_new.txt: the first Delta changed (row 3); Zeta and the third
    // Delta added (5, 6); a Beta and Omega removed, listed as rows 7 and 8 after the seven of
    // the new version.
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("descending");
    // A query found first (none when null), whose result this may narrow.
    QTest::addColumn<QString>("narrowed");
    QTest::addColumn<quarnel::RowList>("rows");
    const int none = -1, name = int(quarnel::Field::Name), date = int(quarnel::Field::Date);
    QTest::newRow("any change") << QStringLiteral("changed:") << none << false << QString()
                                << quarnel::RowList{3, 5, 6, 7, 8};
    QTest::newRow("added") << QStringLiteral("changed:added") << none << false << QString()
                           << quarnel::RowList{5, 6};
    QTest::newRow("changed") << QStringLiteral("changed:changed") << none << false << QString()
                             << quarnel::RowList{3};
    QTest::newRow("removed") << QStringLiteral("changed:removed") << none << false << QString()
                             << quarnel::RowList{7, 8};
    QTest::newRow("German") << QStringLiteral("geändert:entfernt") << none << false << QString()
                            << quarnel::RowList{7, 8};
    QTest::newRow("a removed one by name") << QStringLiteral("changed:removed name:omega") << none
                                           << false << QString() << quarnel::RowList{8};
    QTest::newRow("unchanged, never the removed") << QStringLiteral("-changed:") << none << false
                                                  << QString() << quarnel::RowList{0, 1, 2, 4};
    QTest::newRow("removed or a name") << QStringLiteral("changed:removed OR name:alpha") << none
                                       << false << QString() << quarnel::RowList{1, 7, 8};
    QTest::newRow("a word, never the removed")
        << QStringLiteral("crash") << none << false << QString() << quarnel::RowList{2};
    QTest::newRow("by name") << QStringLiteral("changed:") << name << false << QString()
                             << quarnel::RowList{7, 3, 6, 8, 5};
    QTest::newRow("by name, descending") << QStringLiteral("changed:") << name << true << QString()
                                         << quarnel::RowList{5, 8, 3, 6, 7};
    QTest::newRow("by date, descending") << QStringLiteral("changed:") << date << true << QString()
                                         << quarnel::RowList{5, 8, 6, 3, 7};
    // Every record found first holds no removed one: a query that asks for them looks
    // beyond that result.
    QTest::newRow("any change, after every record")
        << QStringLiteral("changed:") << none << false << QStringLiteral("")
        << quarnel::RowList{3, 5, 6, 7, 8};
    QTest::newRow("removed, after every record, sorted")
        << QStringLiteral("changed:removed") << name << false << QStringLiteral("")
        << quarnel::RowList{7, 8};
    QTest::newRow("a word, after every record")
        << QStringLiteral("crash") << none << false << QStringLiteral("") << quarnel::RowList{2};
    QTest::newRow("narrowing a result with removed ones")
        << QStringLiteral("changed: -name:delta") << none << false << QStringLiteral("changed:")
        << quarnel::RowList{5, 7, 8};
    QTest::newRow("narrowing, sorted")
        << QStringLiteral("changed: -name:zeta") << name << false << QStringLiteral("changed:")
        << quarnel::RowList{7, 3, 6, 8};
}

void TestSession::changedFindsWhatTheLastReadChanged() {
    QFETCH(QString, query);
    QFETCH(int, column);
    QFETCH(bool, descending);
    QFETCH(QString, narrowed);
    QFETCH(quarnel::RowList, rows);
    FindSession session;
    QVERIFY(readAgain(session, "diff_old.txt", "diff_new.txt"));
    QSignalSpy results(&session, &FindSession::resultReady);
    if (!narrowed.isNull()) {
        session.find(FindQuery{narrowed, -1, false, false}, -1, false);
        QVERIFY(answered(session));
    }
    const FindSession::Started started =
        session.find(FindQuery{query, -1, false, false}, column, descending);
    if (!narrowed.isEmpty())
        QCOMPARE(started.rows, std::size_t(5)); // it looked among the last result only
    QVERIFY(answered(session));
    const auto result = results.last().first().value<FindSession::Result>();
    QCOMPARE(*result.shown, rows);
    QCOMPARE(result.changes, session.changes());
}

void TestSession::removedRecordsAreCopiedAndSavedAsTheCatalogues() {
    // A UTF-8 version with Pokémon Ω read again as Windows-1252 without it: the removed
    // record is kept in UTF-8, and saved in the catalogue's encoding, the Ω it cannot write
    // as "?".
    FindSession session;
    QVERIFY(readAgain(session, "removed_utf8.txt", "diff_1252.txt"));
    const std::shared_ptr<const FindSession::ChangeMarks> marks = session.changes();
    QCOMPARE(marks->removed, std::size_t(1));
    QVERIFY(marks->removedRecords);
    const quarnel::RowList rows{2, 0}; // the removed record, then Café Racer
    QSignalSpy copied(&session, &FindSession::copyReady);
    QVERIFY(session.copy(session.catalogue(), rows, marks));
    QTRY_COMPARE(copied.size(), 1);
    QCOMPARE(copied.first().first().toString(),
             QStringLiteral("Pokémon Ω\tGame Freak\tslow\twait\tOK\t1998\n"
                            "Café Racer\tMüller\tzürich\tnone\tOK\t1995"));
    QTemporaryDir dir;
    QSignalSpy finished(&session, &FindSession::saveFinished);
    // What a save of the rows in a format writes (empty when it failed).
    const auto saved = [&](quarnel::SaveFormat format, const char* name) {
        const QString path = dir.filePath(QLatin1StringView(name));
        const qsizetype before = finished.size();
        QFile in(path);
        if (!session.save(session.catalogue(), rows, format, path, marks) ||
            !QTest::qWaitFor([&] { return finished.size() > before; }, 10'000) ||
            !in.open(QIODevice::ReadOnly))
            return QByteArray();
        return in.readAll();
    };
    QCOMPARE(saved(quarnel::SaveFormat::Catalogue, "found.txt"),
             QByteArray("Game Name\tCreator\tKnown Problem\tHow to fix it\tSound\tDate\r\n"
                        "Pok\xe9mon ?\tGame Freak\tslow\twait\tOK\t1998\r\n"
                        "Caf\xe9 Racer\tM\xfcller\tz\xfcrich\tnone\tOK\t1995\r\n"));
    QCOMPARE(saved(quarnel::SaveFormat::Csv, "found.csv"),
             QByteArray("Game Name,Creator,Known Problem,How to fix it,Sound,Date\r\n"
                        "Pok\xc3\xa9mon \xce\xa9,Game Freak,slow,wait,OK,1998\r\n"
                        "Caf\xc3\xa9 Racer,M\xc3\xbcller,z\xc3\xbcrich,none,OK,1995\r\n"));
}

void TestSession::aResultOfAnotherCatalogueIsNeverPublished() {
    const auto first = sharedFixture("queries.txt");
    const auto second = sharedFixture("three_records.txt");
    FindSession session;
    session.setCatalogue(first);
    QSignalSpy results(&session, &FindSession::resultReady);
    session.find(FindQuery{QStringLiteral("a"), -1, false, false}, -1, false);
    session.setCatalogue(second); // before the first answer is handled
    QTest::qWait(50);
    QCOMPARE(results.size(), 0);
    session.find(FindQuery{QStringLiteral("a"), -1, false, false}, -1, false);
    QVERIFY(answered(session));
    QCOMPARE(results.size(), 1);
    const auto result = results.first().first().value<FindSession::Result>();
    QCOMPARE(result.catalogue, second);
    QCOMPARE(
        namesOf(*second, *result.shown),
        (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")}));
}

void TestSession::copiesRecordsAsLines() {
    const auto catalogue = sharedFixture("three_records.txt");
    FindSession session;
    QSignalSpy copied(&session, &FindSession::copyReady);
    QVERIFY(session.copy(catalogue, quarnel::RowList{2, 0}));
    QVERIFY(session.isCopying());
    QVERIFY(!session.copy(catalogue, quarnel::RowList{1})); // one copy at a time
    QTRY_COMPARE(copied.size(), 1);
    QCOMPARE(copied.first().first().toString(),
             QStringLiteral("Gamma\tC Co\tC problem\tC fix\tC sound\t1993\n"
                            "Alpha\tA Co\tA problem\tA fix\tA sound\t1991"));
    QVERIFY(!session.isCopying());
    // Stopped before it starts: nothing.
    const std::atomic<bool> stop = true;
    QVERIFY(!FindSession::recordsText(*catalogue, quarnel::RowList{0}, &stop));
}

using Ranges = std::vector<std::pair<int, int>>;
Q_DECLARE_METATYPE(Ranges)

void TestSession::chosenRowsAreListedInTheTablesOrder_data() {
    QTest::addColumn<Ranges>("ranges");
    QTest::addColumn<quarnel::RowList>("records");
    // The table shows records 2, 0, 1, then a row past the catalogue's three records with
    // no removed record kept for it.
    QTest::newRow("every row") << Ranges{{0, 3}} << quarnel::RowList{2, 0, 1};
    QTest::newRow("ranges out of order") << Ranges{{2, 2}, {0, 0}} << quarnel::RowList{2, 1};
    QTest::newRow("overlapping") << Ranges{{0, 1}, {1, 2}, {0, 2}} << quarnel::RowList{2, 0, 1};
    QTest::newRow("past the last row") << Ranges{{1, 40}} << quarnel::RowList{0, 1};
    QTest::newRow("before the first row") << Ranges{{-5, 0}} << quarnel::RowList{2};
    QTest::newRow("none") << Ranges{} << quarnel::RowList{};
}

void TestSession::chosenRowsAreListedInTheTablesOrder() {
    QFETCH(Ranges, ranges);
    QFETCH(quarnel::RowList, records);
    const auto catalogue = sharedFixture("three_records.txt");
    const FindSession::Selection chosen{
        std::make_shared<const quarnel::RowList>(quarnel::RowList{2, 0, 1, 3}), ranges};
    QCOMPARE(FindSession::chosenRecords(*catalogue, chosen, nullptr), records);
}

void TestSession::savesOffItsThread() {
    const auto catalogue = sharedFixture("three_records.txt");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("found.txt"));
    FindSession session;
    QSignalSpy progressed(&session, &FindSession::saveProgressed);
    QSignalSpy finished(&session, &FindSession::saveFinished);
    QVERIFY(session.save(catalogue, quarnel::RowList{2, 0}, quarnel::SaveFormat::Catalogue, path));
    QVERIFY(session.isSaving());
    QVERIFY(!session.save(catalogue, quarnel::RowList{1}, quarnel::SaveFormat::Catalogue, path));
    QTRY_COMPARE(finished.size(), 1);
    QVERIFY(!session.isSaving());
    QVERIFY(progressed.size() >= 1);
    QCOMPARE(progressed.first().at(1).value<std::size_t>(), std::size_t(2));
    const QList<QVariant> ended = finished.first();
    QCOMPARE(ended.at(0).toString(), path);
    QCOMPARE(ended.at(1).value<std::size_t>(), std::size_t(2));
    QCOMPARE(ended.at(2).toBool(), false); // not stopped
    QCOMPARE(ended.at(3).toString(), QString());
    QFile in(path);
    QVERIFY(in.open(QIODevice::ReadOnly));
    QCOMPARE(in.readAll(),
             QByteArray("Game Name\tCreator\tKnown Problem\tHow to fix it\tSound\tDate\r\n"
                        "Gamma\tC Co\tC problem\tC fix\tC sound\t1993\r\n"
                        "Alpha\tA Co\tA problem\tA fix\tA sound\t1991\r\n"));
}

QTEST_GUILESS_MAIN(TestSession)
#include "tst_session.moc"
