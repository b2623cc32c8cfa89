// SPDX-License-Identifier: MIT
// The Find query language and its filter, on the core alone: what each query finds in a
// small catalogue, written out by hand, and how text is folded and dates are read.
#include "engine/dates.h"
#include "engine/fieldfilter.h"
#include "engine/query.h"
#include "engine/queryhistory.h"
#include "engine/savefound.h"
#include "engine/userstore.h"
#include "generator.h"
#include "testsupport.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <array>
#include <sys/stat.h>

using quarnel::Catalogue;
using quarnel::FindQuery;

namespace {

// The names of the records found, in the order found.
QStringList namesFound(const Catalogue& c, const FindQuery& query) {
    // Turns row numbers into names, so that a table can state its expected records readably. The
    // order found is kept and compared too: an expected list with the right names in another order
    // fails.
    QStringList names;
    // The null third argument is the stop flag, so nothing can interrupt this search. The 2 asks
    // for two workers, which puts the tables that come through here on the shared-out search
    // rather than the one-part one.
    const std::optional<quarnel::RowList> found = quarnel::findRecords(c, query, nullptr, 2);
    // An empty optional means the search was stopped, which is not the same as finding nothing:
    // that is an optional holding an empty list. The marker text makes a stop fail even in the
    // rows that expect an empty list.
    if (!found)
        return {QStringLiteral("(stopped)")};
    for (const quint32 row : *found)
        names << c.name(row);
    return names;
}

// Hands out one shared catalogue by const reference, so that no row can change what the next one
// searches.
const Catalogue& queriesFixture() {
    // A local static is set up at the first call and kept until the program ends, so the file is
    // read once although the test function runs again for each row of its table.
    static const Catalogue c = fixtureCatalogue("queries.txt");
    return c;
}

// "w0 w1 ... w<count - 1>", the words a long query is made of.
QString numberedWords(int count, int from = 0) {
    // The range takes in from and leaves out count: numberedWords(3, 1) gives "w1 w2", and a from
    // not below count gives an empty text.
    QStringList words;
    for (int i = from; i < count; ++i)
        words << QStringLiteral("w%1").arg(i);
    return words.join(u' ');
}

} // namespace

// Qt Test runs the private slots as tests in the order they are declared. A slot called X_data is
// not a test itself: it fills the table for X, which then runs once for each row and fetches its
// columns by name. A column's name and type must therefore be the same in addColumn and in QFETCH,
// or the run is aborted.
class TestQuery : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void findsTheRecords_data();
    void findsTheRecords();
    void manyWords_data();
    void manyWords();
    void narrowing_data();
    void narrowing();
    void wordSet_data();
    void wordSet();
    void patterns_data();
    void patterns();
    void expressionsKeepTheirClasses_data();
    void expressionsKeepTheirClasses();
    void runawayExpressionIsAnError();
    void manyStarsAnswer_data();
    void manyStarsAnswer();
    void matching_data();
    void matching();
    void dateConditionReplaced_data();
    void dateConditionReplaced();
    void malformedQueries_data();
    void malformedQueries();
    void readingDates_data();
    void readingDates();
    void latin1Folds_data();
    void latin1Folds();
    void latin1TableIsTheGeneralFold();
    void partsGiveTheOnePartResult_data();
    void partsGiveTheOnePartResult();
    void hugeFieldIsMatchedInPieces();
    void historyKeepsReadableQueries();
    void savedQueriesByName();
    void saveRefusesWhatItMustNotReplace_data();
    void saveRefusesWhatItMustNotReplace();
    void twoInstancesKeepEachOthersQueries_data();
    void twoInstancesKeepEachOthersQueries();
    void saveTargets_data();
    void saveTargets();
    void savesStopAndMark();
    void csvFields_data();
    void csvFields();
};

// Rows over the queries catalogue. A field of -1 searches the whole record, and 0 or more picks
// one field. Expected names stand in the catalogue's order, since the comparison minds the order.
void TestQuery::findsTheRecords_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("field");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<QStringList>("expected");
    // The values must be streamed in the order the columns were added. Going through this one
    // lambda keeps that order in a single place and lets the compiler check the types of each row.
    const auto row = [](const char* name, const char* query, int field, bool matchCase,
                        const QStringList& expected) {
        QTest::newRow(name) << QString::fromUtf8(query) << field << matchCase << expected;
    };
    // These twelve names are the whole catalogue, in its order. This lets a row and its negation
    // be checked against each other: their two lists together must give the twelve.
    const QString doom = QStringLiteral("Doom"), doom2 = QStringLiteral("Doom II"),
                  zelda = QStringLiteral("Zelda"), kart = QStringLiteral("Super Mario Kart"),
                  cup = QStringLiteral("Nintendo World Cup"), eveDay = QStringLiteral("Eve Day"),
                  eveNight = QStringLiteral("Eve Night"), yearEnd = QStringLiteral("Year End"),
                  newYear = QStringLiteral("New Year"), old = QStringLiteral("Old Timer"),
                  older = QStringLiteral("Older Timer"), maybe = QStringLiteral("Maybe Later");
    // Unquoted words may stand anywhere in a record, in any order. The quoted rows after it need
    // the words side by side and in order, which is why "work not does" finds nothing there.
    row("words anywhere", "does not work", -1, false, {doom, zelda, cup});
    row("a phrase", "\"does not work\"", -1, false, {doom, zelda, cup});
    row("a phrase with its spaces doubled", "\"does   not work\"", -1, false, {doom, zelda, cup});
    row("a phrase's words in another order", "\"work not does\"", -1, false, {});
    // The complement of the phrase row: three records hold the phrase, so the other nine of the
    // twelve are expected here.
    row("without a phrase", "-\"does not work\"", -1, false,
        {doom2, kart, eveDay, eveNight, yearEnd, newYear, old, older, maybe});
    row("without a word", "doom -ii", -1, false, {doom});
    row("without a phrase among words", "y2k -\"patch =\"", -1, false, {eveDay, eveNight, newYear});
    // With case matched, "DOOM" finds nothing while "Doom" finds two, because a plain word also
    // matches within a longer name such as "Doom II".
    row("case matched", "DOOM", -1, true, {});
    row("case matched, same case", "Doom", -1, true, {doom, doom2});
    row("in the creator", "creator:nintendo", -1, false, {zelda, kart});
    // Nintendo World Cup has the word in its name but another creator. It tells a condition on the
    // name from one on the creator, where Zelda and Super Mario Kart are found instead.
    row("in the name", "name:nintendo", -1, false, {cup});
    row("the chosen field", "nintendo", 0, false, {cup});
    // Both conditions must hold in the same record. Super Mario Kart drops out for its problem and
    // Nintendo World Cup for its creator, which leaves Zelda.
    row("two fields' conditions", "creator:nintendo problem:\"does not work\"", -1, false, {zelda});
    // An equals sign with nothing after it asks for an empty field. The negated row that follows
    // lists the other ten records.
    row("an empty field", "fix:=", -1, false, {doom2, zelda});
    row("a field not empty", "-fix:=", -1, false,
        {doom, kart, cup, eveDay, eveNight, yearEnd, newYear, old, older, maybe});
    // Quoting takes the special meaning away: this looks for an equals sign as a character in the
    // field, not for an empty field.
    row("an equals sign quoted is text", "fix:\"=\"", -1, false, {doom, yearEnd});
    // The whole field, case and accents folded: not a field that holds more.
    // Exclusions of one field are looked for together.
    row("several exclusions", "-crashes -slow -hangs", -1, false, {doom, doom2, zelda, cup});
    // The fold tables' ends: "Zelda" and "Y2K" begin with the last capitals.
    row("exclusions of the last capitals", "-zelda -y2k -doom", -1, false,
        {kart, cup, old, older, maybe});
    row("words joined by OR of the last capitals", "zelda OR y2k", -1, false,
        {zelda, eveDay, eveNight, yearEnd, newYear});
    // Maybe Later stays in this result, unlike in the exclusions above, because its problem is
    // that it hangs, and "hangs" is not excluded here. Zelda and Super Mario Kart go because of
    // their creator.
    row("exclusions of two fields", "-problem:slow -problem:crashes -creator:nintendo", -1, false,
        {doom, doom2, cup, maybe});
    // With case matched, these capitals occur in no record, so nothing is excluded and all twelve
    // stay. The same words in the catalogue's own spelling leave four.
    row("exclusions, case matched", "-CRASHES -SLOW -HANGS", -1, true,
        {doom, doom2, zelda, kart, cup, eveDay, eveNight, yearEnd, newYear, old, older, maybe});
    row("exclusions, same case", "-Crashes -Slow -Hangs", -1, true, {doom, doom2, zelda, cup});
    // The second phrase takes away Doom, Zelda and Nintendo World Cup, the first Doom II. The
    // eight others stay.
    row("excluded phrases", "-\"too fast\" -\"not work\"", -1, false,
        {kart, eveDay, eveNight, yearEnd, newYear, old, older, maybe});
    row("an exact value", "creator:=nintendo", -1, false, {zelda, kart});
    // After ":=" the value must be the whole field. "y2k" is only the start of "Y2K Soft", so it
    // finds nothing, while the quoted full value in the next row finds four records.
    row("an exact value is not a part", "creator:=y2k", -1, false, {});
    row("an exact value of two words", "creator:=\"y2k soft\"", -1, false,
        {eveDay, eveNight, yearEnd, newYear});
    row("an exact name", "name:=doom", -1, false, {doom});
    // Doom holds this phrase too, as the phrase rows above show, but not as its whole problem
    // field, so an exact condition leaves it out.
    row("an exact phrase", "problem:=\"does not work\"", -1, false, {zelda, cup});
    row("without an exact value", "-creator:=\"Y2K Soft\" -creator:=retro", -1, false,
        {doom, doom2, zelda, kart, cup, maybe});
    row("an exact value, case matched", "name:=DOOM", -1, true, {});
    row("an exact value, same case", "name:=Doom", -1, true, {doom});
    // A single day on the bound: before a year is before its first day, after it after its
    // last.
    row("before a year", "date:<1995", -1, false, {doom, doom2, kart, cup, eveNight, older});
    // Zelda is missing from the four comparisons with 1995 although the decade row finds it. A
    // record's date is a span of days, and the whole span must meet the condition; Zelda's reaches
    // to both sides of the year.
    row("after a year", "date:>1995", -1, false, {newYear, old});
    // The records before 1995 together with those dated in it: six and three make nine.
    row("up to a year", "date:<=1995", -1, false,
        {doom, doom2, kart, cup, eveDay, eveNight, yearEnd, older, maybe});
    row("from a year on", "date:>=1995", -1, false, {eveDay, yearEnd, newYear, old, maybe});
    // The first day of the year gives the same records as the year itself did, since "before 1995"
    // means before its first day. The last day does the same for "after" in the next row.
    row("before a day", "date:<01.01.1995", -1, false, {doom, doom2, kart, cup, eveNight, older});
    row("after a day", "date:>31.12.1995", -1, false, {newYear, old});
    // Nintendo World Cup, Old Timer and Older Timer fall outside the decade. Zelda's uncertain
    // year lies wholly inside it and so counts.
    row("a decade, an uncertain year within it", "date:1990..1999", -1, false,
        {doom, doom2, zelda, kart, eveDay, eveNight, yearEnd, newYear, maybe});
    // "1995?" is the year 1995, not quite sure: found as 1995 is.
    row("a year", "date:1995", -1, false, {eveDay, yearEnd, maybe});
    row("two years with a dash", "date:1994-1995", -1, false,
        {doom2, eveDay, eveNight, yearEnd, maybe});
    // In quotes the value is compared with the date as written, not as a span of days, so Eve Day
    // and Year End, which the plain year finds, are not found here.
    row("a date's text quoted", "date:\"1995?\"", -1, false, {maybe});
    // Two-digit years: up to 29 in the 2000s, from 30 in the 1900s.
    row("a two-digit year of the 2000s", "date:2020..2039", -1, false, {old});
    row("a two-digit year of the 1900s", "date:1930", -1, false, {older});
    // OR between conditions or groups; conditions side by side bind tighter.
    row("either creator", "creator:nintendo OR creator:tecmo", -1, false, {zelda, kart, cup});
    row("either word", "doom OR zelda", -1, false, {doom, doom2, zelda});
    // Read as (doom ii) OR zelda, this finds Doom II and Zelda. If OR bound tighter, doom would be
    // needed in each record found and Zelda would be lost.
    row("side by side before OR", "doom ii OR zelda", -1, false, {doom2, zelda});
    row("three ways", "name:zelda OR name:kart OR name:\"new year\"", -1, false,
        {zelda, kart, newYear});
    // The condition beside the group applies to both of its sides. Super Mario Kart passes the
    // group but not the problem.
    row("a group and a condition", "(creator:nintendo OR creator:tecmo) problem:\"does not work\"",
        -1, false, {zelda, cup});
    // The group finds Zelda, Super Mario Kart and the four records of Y2K Soft; taking those six
    // from the twelve leaves the six listed.
    row("without a group", "-(creator:nintendo OR creator:\"y2k soft\")", -1, false,
        {doom, doom2, cup, old, older, maybe});
    row("groups in groups", "((name:doom -ii) OR name:zelda) OR date:2029", -1, false,
        {doom, zelda, old});
    row("OR of exact values", "creator:=retro OR creator:=tecmo", -1, false, {cup, old, older});
    // Clauses of one plain word, two or more of a field, are looked for together.
    row("words joined by OR", "crashes OR hangs OR music", -1, false,
        {doom2, eveDay, eveNight, yearEnd, newYear, maybe});
    row("words of one field joined by OR, and another's",
        "problem:crashes OR problem:hangs OR "
        "name:doom",
        -1, false, {doom, doom2, eveDay, eveNight, yearEnd, newYear, maybe});
    // The four records found are just those that the row of excluded phrases takes away, which
    // checks the joined search from the other side.
    row("phrases joined by OR", "\"too fast\" OR \"does not\"", -1, false,
        {doom, doom2, zelda, cup});
    // "HANGS" in capitals is in no record, so Maybe Later is missing, while the two other words
    // still find theirs: one unmatched word must not spoil a joined search.
    row("words joined by OR, case matched", "Crashes OR HANGS OR Slow", -1, true,
        {kart, eveDay, eveNight, yearEnd, newYear, old, older});
    // The last clause is more than a plain word, so it cannot join the search for the other two.
    // The results of both ways have to come together, in the catalogue's order.
    row("words joined by OR among other clauses", "beeps OR slow OR (doom -ii)", -1, false,
        {doom, kart, old, older});
    row("words joined by OR in a group", "(slow OR hangs OR beeps) -creator:retro", -1, false,
        {kart, maybe});
    // Excluding a group of ORs is the same as excluding each of its words, so the four names must
    // be those of the row "-crashes -slow -hangs".
    row("words joined by OR, the group excluded", "-(crashes OR hangs OR slow)", -1, false,
        {doom, doom2, zelda, cup});
    // OR is an operator in capitals only. In lower case it is one more word to find, so Doom is
    // not drawn in and the result stays at Zelda.
    row("or in lower case is a word", "zelda or", -1, false, {zelda});
    // A minus before nothing is the word "-" (none of these holds one), at a group's end too.
    row("a minus at the end is a word", "zelda - OR doom", -1, false, {doom, doom2});
    row("a minus at a group's end is a word", "(zelda -) OR doom", -1, false, {doom, doom2});
    row("an open quote finds nothing", "\"does not", -1, false, {});
    row("an unknown field finds nothing", "maker:nintendo", -1, false, {});
}

// The table has no column for accents, so matchAccents is false in each query here; the tests of
// patterns and matching vary it.
void TestQuery::findsTheRecords() {
    QFETCH(QString, query);
    QFETCH(int, field);
    QFETCH(bool, matchCase);
    QFETCH(QStringList, expected);
    QCOMPARE(namesFound(queriesFixture(), FindQuery{query, field, matchCase, false}), expected);
}

// Pairs of queries with the answer expected from narrows(). The answer true is a promise: whatever
// the narrower query finds is among what the wider one finds, so an earlier result may be searched
// instead of the whole catalogue.
void TestQuery::narrowing_data() {
    QTest::addColumn<QString>("narrower");
    QTest::addColumn<QString>("wider");
    QTest::addColumn<bool>("narrows");
    const auto row = [](const char* narrower, const char* wider, bool narrows) {
        QTest::addRow("%s | %s", narrower, wider)
            << QString::fromUtf8(narrower) << QString::fromUtf8(wider) << narrows;
    };
    // Another word is another condition, so the result can only shrink. The pair the other way
    // round must be refused, or records would be lost.
    row("doom ii", "doom", true);
    row("doom", "doom ii", false);
    // Whatever holds "zeld" also holds "zel", so typing on in a word narrows the query. With ORs,
    // each clause must lie within one of the other query's clauses, in whatever order they stand.
    row("doom OR zeld", "doom OR zel", true); // typed on in the last clause
    row("doom OR zel", "doom OR zeld", false);
    row("doom OR zel", "zel OR doom", true); // each clause within one of the other's
    // The clause "kart" lies within neither of the wider query's clauses, so records that hold
    // just that word would be missing from the earlier result.
    row("doom OR zel OR kart", "doom OR zel", false);
    row("does not OR slow", "does OR slow", true);
    row("(nintendo OR tecmo) work", "(nintendo OR tecmo)", true);
    row("(nintendo OR tecmo)", "(nintendo OR tecmo) work", false);
    // Under a minus the direction turns round: excluding two words leaves fewer records than
    // excluding one, so the longer group is the narrower query.
    row("-(crashes OR slow)", "-(crashes)", true); // without more
    row("-(crashes)", "-(crashes OR slow)", false);
    // The clauses for zelda agree, but one query excludes crashes where the other asks for it. A
    // minus must not be overlooked when the clauses are compared.
    row("-(crashes) OR zelda", "(crashes) OR zelda", false);
    row("doom OR zelda", "doom", false); // a query of ORs and a flat one: never compared
    // Whatever "doom" finds is in fact within "doom OR zelda", yet the answer expected is false. A
    // false answer costs a search of the whole catalogue and no more, while a wrong true would
    // lose records.
    row("doom", "doom OR zelda", false);
}

// Whether a query finds only records a wider one finds, and that narrowed it finds what it
// finds among every record.
void TestQuery::narrowing() {
    QFETCH(QString, narrower);
    QFETCH(QString, wider);
    QFETCH(bool, narrows);
    const Catalogue& c = queriesFixture();
    const FindQuery a{narrower, -1, false, false}, b{wider, -1, false, false};
    // The matcher of the newer query is asked about the matcher of the older one. Swapping the two
    // would turn the question round.
    QCOMPARE(quarnel::FieldMatcher(a, c).narrows(quarnel::FieldMatcher(b, c)), narrows);
    // An earlier result may be searched only when narrows() is true, so the second half of the
    // test is left out for the other rows.
    if (narrows) {
        const auto among = quarnel::findRecords(c, b);
        QVERIFY(among);
        // The fifth argument is a pointer to the rows to search among. The result must be the same
        // as that of a search through the whole catalogue.
        QCOMPARE(quarnel::findRecords(c, a, nullptr, 2, &*among), quarnel::findRecords(c, a));
    }
}

// Cases for a search that looks for several words in one pass, chosen for the places where a
// partly matched word fails and the search must go on with what it has already read.
void TestQuery::wordSet_data() {
    QTest::addColumn<QByteArrayList>("words");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("found");
    QTest::newRow("none") << QByteArrayList{"abc", "xyz"} << QStringLiteral("ab xy bc") << false;
    // "abc" could still become "abcd" until the "e" comes. The word "bc" has by then ended inside
    // that attempt, and it must be noticed although the longer word fails.
    QTest::newRow("a word inside another's start")
        << QByteArrayList{"abcd", "bc"} << QStringLiteral("abce") << true;
    // After "aa" the third "a" does not fit "aab", but the last two letters read are again its
    // start. A search that began afresh there would miss the word in "aaab".
    QTest::newRow("a repeated start") << QByteArrayList{"aab"} << QStringLiteral("aaab") << true;
    // The text holds "he" without the "s" before it. The shorter word must be found by itself, not
    // merely as the end of the longer one.
    QTest::newRow("the longer word's end is the shorter")
        << QByteArrayList{"she", "he"} << QStringLiteral("ahe") << true;
    QTest::newRow("case folded") << QByteArrayList{"doom"} << QStringLiteral("DooM II") << true;
    // Without its accented letter the text would read "ab". The letter must break off the match,
    // not be skipped.
    QTest::newRow("beyond ASCII breaks a word")
        << QByteArrayList{"ab"} << QStringLiteral("a\u00e9b") << false;
    // The match ends on the very last character, so there is no further step in which it could be
    // noticed late.
    QTest::newRow("at the very end") << QByteArrayList{"q", "zz"} << QStringLiteral("xyzz") << true;
}

void TestQuery::wordSet() {
    QFETCH(QByteArrayList, words);
    QFETCH(QString, text);
    QFETCH(bool, found);
    const quarnel::WordSet set(std::vector<QByteArray>(words.begin(), words.end()), true);
    QCOMPARE(set.anyIn(QStringView(text)), found);
    // The set reads both UTF-16 and bytes, and both ways must give the same answer. Only ASCII
    // texts are tried as bytes, since there one byte is one character and has the same value.
    if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 128; }))
        QCOMPARE(set.anyIn(QByteArrayView(text.toLatin1())), found);
}

// Rows on stars and regular expressions, with columns for case and accents. Expected names keep
// the catalogue's order, as in the table of plain queries.
void TestQuery::patterns_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<bool>("matchAccents");
    QTest::addColumn<QStringList>("expected");
    const auto row = [](const char* name, const char* query, bool matchCase, bool matchAccents,
                        const QStringList& expected) {
        QTest::newRow(name) << QString::fromUtf8(query) << matchCase << matchAccents << expected;
    };
    const QString starfall = QStringLiteral("Starfall"), lodestar = QStringLiteral("Lodestar"),
                  bros = QStringLiteral("Super Mario Bros."), wars = QStringLiteral("Star Wars"),
                  pokemon = QStringLiteral("Pok\u00e9mon Star"),
                  sesame = QStringLiteral("Sesamstra\u00dfe");
    // The pattern must begin where a word begins. That holds for "Starfall", "Star Wars" and the
    // second word of "Pokémon Star", but not inside "Lodestar".
    row("a word's start", "name:star*", false, false, {starfall, wars, pokemon});
    row("a word's end", "name:*star", false, false, {lodestar, wars, pokemon});
    // A star also runs across spaces and whole words, from "Super" to "Bros".
    row("a star across words", "name:super*bros", false, false, {bros});
    // Both ends must lie on word boundaries. The folded "sesamstrasse" has many an s but ends in
    // e, so it is not found.
    row("both ends on boundaries", "name:s*s", false, false, {bros, wars});
    row("case matched", "name:Star*", true, false, {starfall, wars, pokemon});
    row("case matched, other case", "name:STAR*", true, false, {});
    row("accents folded", "name:pokemon*", false, false, {pokemon});
    row("accents matched", "name:pokemon*", false, true, {});
    row("the sharp s as ss", "sesamstras*", false, false, {sesame});
    // Inside quotes a star is an ordinary character to be found in the text. The next row shows
    // the reverse: quoted, it does not stand for other characters.
    row("a quoted star is a star", "\"is *loud\"", false, false, {pokemon});
    row("a quoted star is no pattern", "\"is l*\"", false, false, {});
    row("a star pattern OR another", "name:star* OR name:*bros", false, false,
        {starfall, bros, wars, pokemon});
    // The caret ties the expression to the start of a field, not of a word. "Pokémon Star" was
    // found by "star*" but is not found here.
    row("a regular expression anywhere", "/^star/", false, false, {starfall, wars});
    row("a regular expression, case matched", "name:/^Star/", true, false, {starfall, wars});
    row("a regular expression, other case", "name:/^STAR/", true, false, {});
    // The spaces between the slashes belong to the expression and do not split the query into
    // words.
    row("a regular expression with spaces", "/mario bros/", false, false, {bros});
    // C++ takes away one level of backslashes first. The query is /c:\\games\/star/, and the text
    // it matches is c:\games/star.
    row("an escaped slash and backslash", "/c:\\\\games\\/star/", false, false, {wars});
    row("a slash in one field", "fix:/a\\/b/", false, false, {wars});
    // A slash opens an expression only at the start of a condition. In the middle of a word it is
    // a character like the others.
    row("a slash inside a word is text", "a/b", false, false, {wars});
    row("a regular expression on folded accents", "/pokemon/", false, false, {pokemon});
    // The letters of the expression are folded as the text is, so an accent in either of them
    // makes no difference unless accents are to be matched.
    row("an accent in the expression", "/pok\u00e9mon/", false, false, {pokemon});
    row("a regular expression, accents matched", "/pokemon/", false, true, {});
    // An "o" is in Lodestar, Super Mario Bros. and Pokémon Star; the three names without one are
    // left.
    row("without a regular expression", "-name:/o/", false, false, {starfall, wars, sesame});
    // An expression on the date is tried on the date as written, so the dot stands for one
    // character of that text and no span of days is worked out.
    row("a regular expression in the date", "date:/^19.5$/", false, false, {bros});
    // Beyond ASCII the record is folded first: the sharp s is ss.
    row("exclusions in folded text", "-loud -sesamstrasse", false, false,
        {starfall, lodestar, bros, wars});
}

void TestQuery::patterns() {
    QFETCH(QString, query);
    QFETCH(bool, matchCase);
    QFETCH(bool, matchAccents);
    QFETCH(QStringList, expected);
    // Static, so that the file is read for the first row and shared by those after it.
    static const Catalogue c = fixtureCatalogue("patterns.txt");
    QCOMPARE(namesFound(c, FindQuery{query, -1, matchCase, matchAccents}), expected);
}

void TestQuery::expressionsKeepTheirClasses_data() {
    // A regular expression is not folded with the words: with case ignored, \D is still
    // "not a digit", \W "not a word character", \S "not a space".
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<QStringList>("expected");
    // The same expectations are set with case matched and ignored, since a character class must
    // not depend on that choice.
    for (const bool matchCase : {false, true}) {
        const char* how = matchCase ? ", case matched" : ", case ignored";
        // If the expression were put in lower case together with the words, \D would become \d and
        // this row would find "123" instead of the two names without digits.
        QTest::addRow("not a digit%s", how)
            << QStringLiteral("name:/^\\D+$/") << matchCase
            << QStringList{QStringLiteral("Abc"), QStringLiteral("A b")};
        QTest::addRow("a digit%s", how)
            << QStringLiteral("name:/^\\d+$/") << matchCase << QStringList{QStringLiteral("123")};
        QTest::addRow("not a word character%s", how)
            << QStringLiteral("name:/\\W/") << matchCase << QStringList{QStringLiteral("A b")};
        QTest::addRow("not a space%s", how)
            << QStringLiteral("name:/^\\S+$/") << matchCase
            << QStringList{QStringLiteral("123"), QStringLiteral("Abc")};
    }
}

void TestQuery::expressionsKeepTheirClasses() {
    QFETCH(QString, query);
    QFETCH(bool, matchCase);
    QFETCH(QStringList, expected);
    // One text makes one record, its fields separated by TABs. The three names differ in kind:
    // digits alone, letters alone, and letters with a space.
    const Catalogue c = catalogueFrom(
        {QStringLiteral("123\tX"), QStringLiteral("Abc\tX"), QStringLiteral("A b\tX")});
    QCOMPARE(namesFound(c, FindQuery{query, -1, matchCase, false}), expected);
}

void TestQuery::runawayExpressionIsAnError() {
    // Nested repeats on a long run of a's without a match take exponential steps: the step
    // limit ends them, and the search says so instead of finding nothing in silence.
    const Catalogue c = fixtureCatalogue("patterns.txt");
    QString error;
    const std::optional<quarnel::RowList> found = quarnel::findRecords(
        c, FindQuery{QStringLiteral("/(a+)+$/"), -1, false, false}, nullptr, 2, nullptr, &error);
    // Reaching the step limit is not a stop: the search still gives a result, here an empty one,
    // and the reason comes through the error text. A caller that looks at the result alone would
    // take it for "nothing found".
    QVERIFY(found);
    QVERIFY(found->empty());
    QVERIFY2(error.contains(QStringLiteral("(a+)+$")) && error.contains(u'6'), qPrintable(error));
    // The same expression where it ends quickly is no error.
    error.clear();
    // Limited to the names, the same expression has no long run of a's to work through. No name
    // ends in an "a", so it fails quickly and finds nothing.
    QCOMPARE(quarnel::findRecords(c, FindQuery{QStringLiteral("name:/(a+)+$/"), -1, false, false},
                                  nullptr, 2, nullptr, &error)
                 ->size(),
             std::size_t(0));
    // The text was cleared before the second search, so anything in it now would come from that
    // one.
    QVERIFY(error.isEmpty());
}

// A word of many stars over a long field that holds its pieces: each piece is looked for
// once, where the field's every way of being cut was tried (and given up on as too long).
void TestQuery::manyStarsAnswer_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("expected");
    const QString sesame = QStringLiteral("Sesamstra\u00dfe");
    // The last piece, "ba", has to end a word. The pieces before it are found with ease, which
    // makes this the row where trying other cuts in vain would take longest.
    QTest::newRow("no match") << QStringLiteral("*a*a*a*a*a*a*a*ba") << QStringList{};
    // Several stars in a row mean the same as one, so this is "a*b".
    QTest::newRow("stars side by side") << QStringLiteral("a****b") << QStringList{sesame};
    QTest::newRow("a match at the end")
        << QStringLiteral("*a*a*a*a*a*a*a*b") << QStringList{sesame};
    // The last piece must end on a word boundary, and in this field no "a" stands right before
    // one.
    QTest::newRow("the end not on a boundary")
        << QStringLiteral("a*a*a*a*a*a*a*a") << QStringList{};
    QTest::newRow("pieces in the other order") << QStringLiteral("*b*a") << QStringList{};
}

void TestQuery::manyStarsAnswer() {
    QFETCH(QString, query);
    QFETCH(QStringList, expected);
    const Catalogue c = fixtureCatalogue("patterns.txt");
    QString error;
    // The search is called directly, with one worker, because namesFound passes no place for an
    // error text, and this test must see that none was given. The enumerator's value serves as the
    // field number.
    const std::optional<quarnel::RowList> found =
        quarnel::findRecords(c, FindQuery{query, int(quarnel::Field::KnownProblem), false, false},
                             nullptr, 1, nullptr, &error);
    // Checked before the names: a pattern given up on would also find nothing, and the rows that
    // expect an empty list would pass for the wrong reason.
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(found);
    QStringList names;
    for (const quint32 row : *found)
        names << c.name(row);
    QCOMPARE(names, expected);
}

// The counts 63, 64 and 65 lie around 64, and 130 is past twice that: the places where marks kept
// as the bits of 64-bit words would spill into another word. Four counts, two kinds of text and
// two field choices give sixteen rows.
void TestQuery::manyWords_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("field");
    QTest::addColumn<bool>("ascii");
    for (const int count : {63, 64, 65, 130}) {
        for (const bool ascii : {true, false}) {
            const char* how = ascii ? "ASCII" : "accented";
            QTest::addRow("%d words, all fields, %s", count, how) << count << -1 << ascii;
            QTest::addRow("%d words, the creator, %s", count, how) << count << 1 << ascii;
        }
    }
}

// However many words a query has, a record is found when it holds every one of them.
void TestQuery::manyWords() {
    QFETCH(int, count);
    QFETCH(int, field);
    QFETCH(bool, ascii);
    // The accented word is added to each of the four records while the query stays plain. It makes
    // the texts non-ASCII without changing which record should be found.
    const QString accent = ascii ? QString() : QStringLiteral(" Pok\u00e9mon");
    // The last word is missing from the second record, the first from the third.
    const Catalogue c = catalogueFrom({QStringLiteral("All\t") + numberedWords(count) + accent,
                                       QStringLiteral("Last\t") + numberedWords(count - 1) + accent,
                                       QStringLiteral("First\t") + numberedWords(count, 1) + accent,
                                       QStringLiteral("None\tnothing") + accent});
    const FindQuery query{numberedWords(count), field, false, false};
    // Words match inside longer ones, so "w6" is also found in "w60". The two words left out are
    // safe from that: "w0" is part of no other word here, and neither is the last one, such as
    // "w129" out of 130.
    QCOMPARE(namesFound(c, query), QStringList{QStringLiteral("All")});
    // Each word a negation: only records holding none of them.
    QString without = numberedWords(count);
    // The words consist of a "w" and digits, so putting a minus before each "w" negates each word:
    // "w0 w1" becomes "-w0 -w1".
    without.replace(QStringLiteral("w"), QStringLiteral("-w"));
    // Each of the first three records holds at least 62 of the excluded words, and one would be
    // enough to leave it out.
    QCOMPARE(namesFound(c, FindQuery{without, field, false, false}),
             QStringList{QStringLiteral("None")});
}

// Single characters from the upper half of Latin-1 and what they fold to in the different modes.
// The folded text is a string, not a character, because one character can become two.
void TestQuery::latin1Folds_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<bool>("matchAccents");
    QTest::addColumn<QString>("folded");
    const auto row = [](const char* name, char16_t c, bool matchCase, bool matchAccents,
                        const char16_t* folded) {
        QTest::newRow(name) << QString(QChar(c)) << matchCase << matchAccents
                            << QString::fromUtf16(folded);
    };
    row("y with diaeresis", u'\u00FF', false, false, u"y");
    row("y with diaeresis, accents matched", u'\u00FF', false, true, u"\u00FF");
    row("y with diaeresis, case matched", u'\u00FF', true, false, u"y");
    // Turning the sharp s into "ss" belongs to case folding, not to the accents: it happens with
    // accents matched as well and stops when case is matched.
    row("sharp s", u'\u00DF', false, false, u"ss");
    row("sharp s, accents matched", u'\u00DF', false, true, u"ss");
    row("sharp s, case matched", u'\u00DF', true, false, u"\u00DF");
    // The micro sign folds to the Greek letter mu, which lies beyond Latin-1. A text of Latin-1
    // characters can therefore fold to one that Latin-1 cannot hold.
    row("micro sign", u'\u00B5', false, false, u"\u03BC");
    row("micro sign, accents matched", u'\u00B5', false, true, u"\u03BC");
    row("micro sign, case and accents matched", u'\u00B5', true, true, u"\u00B5");
    row("feminine ordinal", u'\u00AA', false, false, u"a");
    row("feminine ordinal, accents matched", u'\u00AA', false, true, u"\u00AA");
    row("capital A with ring", u'\u00C5', false, false, u"a");
    // The two choices work apart from each other: the ring goes because accents are ignored, and
    // the capital stays because case is matched.
    row("capital A with ring, case matched", u'\u00C5', true, false, u"A");
    // Folded to an ordinary space, it separates words just as a typed space does.
    row("no-break space", u'\u00A0', false, false, u" ");
}

void TestQuery::latin1Folds() {
    QFETCH(QString, text);
    QFETCH(bool, matchCase);
    QFETCH(bool, matchAccents);
    QFETCH(QString, folded);
    QCOMPARE(quarnel::foldForFind(text, matchCase, matchAccents), folded);
}

// The first 256 characters fold through a table; a text with a character beyond them takes
// the general way. Both must agree on every character of the table, in every mode: "Ā"
// (U+0100) beside a character sends it the general way, and folds to what it folds to alone.
void TestQuery::latin1TableIsTheGeneralFold() {
    for (const bool matchCase : {false, true}) {
        for (const bool matchAccents : {false, true}) {
            const QString beyond(QChar(0x0100));
            // Folded anew in each mode, because what this letter becomes depends on both case and
            // accents, and the comparison below needs it in the same mode.
            const QString beyondFolded = quarnel::foldForFind(beyond, matchCase, matchAccents);
            for (char16_t c = 0; c < 256; ++c) {
                const QString alone(QChar{c});
                const QString table = quarnel::foldForFind(alone, matchCase, matchAccents);
                // The added letter lies beyond the table and sends the whole text the general way.
                // Its own folded form is put after the table's result below, so the two sides
                // differ only if the character under test folds differently.
                const QString general =
                    quarnel::foldForFind(alone + beyond, matchCase, matchAccents);
                // A failed check leaves the function at once, so the message has to name the
                // character and the mode: a sharp s would be shown as U+00df.
                QVERIFY2(table + beyondFolded == general,
                         qPrintable(QStringLiteral("U+%1, case %2, accents %3")
                                        .arg(int(c), 4, 16, QLatin1Char('0'))
                                        .arg(matchCase)
                                        .arg(matchAccents)));
            }
        }
    }
}

// One record and one query to a row, for folding, fields and the query language. The test takes
// each row through a UTF-8 catalogue and, where the text allows, through a Windows-1252 one.
void TestQuery::matching_data() {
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
    // Fields are searched one by one and not run together, so "Star" and "Craft" in neighbouring
    // fields do not make "starcraft".
    row("a word across two fields", QStringLiteral("Star\tCraft Co"), QStringLiteral("starcraft"),
        -1, false, false, false);
    row("case ignored", kart, QStringLiteral("MARIO"), -1, false, false, true);
    // Folding has to work on both sides: here the query has the sharp s and the record has "ss",
    // and in the next row it is the other way round.
    row("sharp s as ss", QStringLiteral("Sesamstrassen"), QStringLiteral("stra\u00dfe"), -1, false,
        false, true);
    row("ss as sharp s", QStringLiteral("Stra\u00dfenfeger"), QStringLiteral("strasse"), -1, false,
        false, true);
    row("capital sharp s", QStringLiteral("GROSSE FAHRT"), QStringLiteral("gro\u1e9e"), -1, false,
        false, true);
    row("sharp s, case matched", QStringLiteral("Sesamstrassen"), QStringLiteral("stra\u00dfe"), -1,
        true, false, false);
    row("case matched", kart, QStringLiteral("MARIO"), -1, true, false, false);
    row("case matched, same case", kart, QStringLiteral("Mario"), -1, true, false, true);
    // Accents are matched here, so É and é must be the same letter in another case and not merely
    // the same letter without its accent.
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
    // Words joined by OR are looked for together, folded as each word alone is.
    row("accents ignored, words joined by OR", QStringLiteral("Pokémon Red"),
        QStringLiteral("zelda OR pokemon OR doom"), -1, false, false, true);
    row("accents matched, words joined by OR", QStringLiteral("Pokémon Red"),
        QStringLiteral("zelda OR pokemon OR doom"), -1, false, true, false);
    row("sharp s, words joined by OR", QStringLiteral("Stra\u00dfenfeger"),
        QStringLiteral("zelda OR strasse"), -1, false, false, true);
    row("case ignored beyond ASCII, words joined by OR", QStringLiteral("ÉCOLE DES JEUX"),
        QStringLiteral("doom OR ecole"), -1, false, false, true);
    row("case matched, words joined by OR", kart, QStringLiteral("MARIO OR KART"), -1, true, false,
        false);
    // The record spells the letter as an e followed by a combining accent, the query as one
    // character. Unicode holds the two to be the same text, so they match even when accents count.
    row("accents matched, two spellings of é", QStringLiteral("Poke\u0301mon"),
        QStringLiteral("pokémon"), -1, false, true, true);
    row("compatibility form", QStringLiteral("Final Fantasy"), QStringLiteral("\uFB01nal"), -1,
        false, false, true);
    // Full case folding: the ligature is "fi" whatever the accents, as the sharp s is "ss".
    row("compatibility form, accents matched", QStringLiteral("Final Fantasy"),
        QStringLiteral("\uFB01nal"), -1, false, true, true);
    // With case matched as well, nothing turns the ligature into "fi", so it stays a character
    // that the record does not hold.
    row("compatibility form, accents and case matched", QStringLiteral("Final Fantasy"),
        QStringLiteral("\uFB01nal"), -1, true, true, false);
    row("an apostrophe n folded", QStringLiteral("\u02BCn the road"), QStringLiteral("\u0149"), -1,
        false, true, true);
    row("full-width letters", QStringLiteral("Doom"), QStringLiteral("\uFF24\uFF4F\uFF4F\uFF4D"),
        -1, false, false, true);
    row("CJK as it is", QStringLiteral("ポケットモンスター 赤"), QStringLiteral("モンスター"), -1,
        false, false, true);
    // In Japanese the voicing mark makes another letter, not an accented one. Dropping combining
    // marks throughout would turn バイオ into ハイオ and find this record wrongly.
    row("CJK voicing marks kept", QStringLiteral("バイオハザード"), QStringLiteral("ハイオ"), -1,
        false, false, false);
    // Taken apart, 각 begins with the same parts as 가. Comparing the parts would find the one
    // inside the other, although they are different syllables.
    row("Hangul syllables kept", QStringLiteral("각"), QStringLiteral("가"), -1, false, false,
        false);
    row("Hangul found", QStringLiteral("스타크래프트"), QStringLiteral("크래"), -1, false, false,
        true);
    // No condition at all lets each record through, unlike a query that cannot be read, which
    // finds nothing.
    row("empty filter", kart, QString(), -1, false, false, true);
    row("white space alone", kart, QStringLiteral("   "), -1, true, true, true);
    row("empty fields", QStringLiteral("\t\t"), QStringLiteral("x"), -1, false, false, false);
    // Each field choice looks in that field alone.
    const QString tokens = QStringLiteral("n0\tc1\tk2\th3\ts4\td5");
    const char* fieldNames[] = {"name", "creator", "known problem", "how to fix", "sound", "date"};
    const char* fieldTokens[] = {"n0", "c1", "k2", "h3", "s4", "d5"};
    // The two arrays have six entries and are read with the field number, so they must keep up
    // with FieldCount and stand in the order of the fields.
    for (int f = 0; f < quarnel::FieldCount; ++f) {
        QTest::addRow("in %s: its own word", fieldNames[f])
            << tokens << QString(QLatin1String(fieldTokens[f])) << f << false << false << true;
        // The neighbour's word is looked for, which is in the record but not in this field. The
        // remainder leads from the last field, 5, back to 0.
        QTest::addRow("in %s: another field's word", fieldNames[f])
            << tokens << QString(QLatin1String(fieldTokens[(f + 1) % quarnel::FieldCount])) << f
            << false << false << false;
    }
    row("in name: all words there", kart, QStringLiteral("super kart"), 0, false, false, true);
    row("in name: one word elsewhere", kart, QStringLiteral("super nintendo"), 0, false, false,
        false);
    // A record may have more fields than the catalogue knows; the seventh is not searched.
    row("past the sixth field", QStringLiteral("a\tb\tc\td\te\tf\tseventh"),
        QStringLiteral("seventh"), -1, false, false, false);

    // The query language.
    const QString works = QStringLiteral("Zelda\tNintendo\tDoes not work\t\tOK\t199?");
    // This record has "Nintendo" in its name and the right problem but another creator, so a
    // search that let the creator's condition look elsewhere would find it.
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
    row("an exact value beyond ASCII", QStringLiteral("Pok\u00e9mon Red\tGame Freak"),
        QStringLiteral("name:=\"pokemon red\""), -1, false, false, true);
    row("an exact value beyond ASCII, accents matched", QStringLiteral("Pok\u00e9mon Red"),
        QStringLiteral("name:=\"pokemon red\""), -1, false, true, false);
    row("an exact value beyond ASCII is not a part", QStringLiteral("Pok\u00e9mon Red"),
        QStringLiteral("name:=pok\u00e9mon"), -1, false, false, false);
    row("an empty field that is not", works, QStringLiteral("problem:="), -1, false, false, false);
    row("a field not empty", works, QStringLiteral("-fix:="), -1, false, false, false);
    // The date 199? covers 19900101 to 19991231, just the span asked for. In the next row the
    // range ends at 19951231, before the record's last day, so the record is not within it.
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

void TestQuery::matching() {
    QFETCH(QString, record);
    QFETCH(QString, filter);
    QFETCH(int, field);
    QFETCH(bool, matchCase);
    QFETCH(bool, matchAccents);
    QFETCH(bool, matches);
    const Catalogue c = catalogueFrom({record});
    // The matcher is asked about row 0 below, so there must be a record, and no more than the one
    // given.
    QCOMPARE(c.size(), 1);
    const FindQuery query{filter, field, matchCase, matchAccents};
    QCOMPARE(quarnel::FieldMatcher(query, c).matches(0), matches);
    // The same in a Windows-1252 file, where the text can be written in it.
    const QByteArray header = "Game Name\xA0\r\n"; // not UTF-8: read as Windows-1252
    // This catalogue is there for its encoding alone: it tells whether the record can be written
    // in Windows-1252, and how. The byte A0 by itself is not valid UTF-8, and the check below
    // makes sure it had that effect.
    const Catalogue probe = Catalogue::fromBytes(QByteArrayView(header + "x\r\n"));
    QCOMPARE(probe.storesUtf8(), false);
    // Without a value the text has characters that Windows-1252 lacks, such as the Japanese ones,
    // and the row ends with the UTF-8 half.
    if (const std::optional<QByteArray> bytes = probe.encode(record)) {
        const Catalogue latin = Catalogue::fromBytes(QByteArrayView(header + *bytes + "\r\n"));
        // The query and the expected answer stay the same: how the file stores its text must not
        // decide what is found.
        QCOMPARE(quarnel::FieldMatcher(query, latin).matches(0), matches);
    }
}

// Replacing or adding the one date condition of a filter while the rest stays as typed.
void TestQuery::dateConditionReplaced_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("expected");
    const auto row = [](const char* name, const char* filter, const char* expected) {
        QTest::newRow(name) << QString::fromUtf8(filter) << QString::fromUtf8(expected);
    };
    row("none: added", "doom", "doom date:1994");
    row("an empty filter", "", "date:1994");
    row("one: replaced where it stands", "doom date:1990..1999 -ii", "doom date:1994 -ii");
    row("the German name too", "datum:<1990 doom", "date:1994 doom");
    // A negated date takes years away and does not choose one, so it is kept and the new condition
    // is added after it.
    row("a negated one is not the one", "-date:1993 doom", "-date:1993 doom date:1994");
    // With two date conditions neither is the one to replace, so both stay and the new one joins
    // them.
    row("two: added", "date:>1990 date:<1999", "date:>1990 date:<1999 date:1994");
    row("one among ORs: replaced", "(a OR b) date:1990", "(a OR b) date:1994");
    row("a date's text is not a date condition", "date:\"soon\"", "date:\"soon\" date:1994");
    // Conditions side by side bind tighter than OR: without the parentheses, "a OR b date:1994"
    // would put the date on b alone.
    row("ORs without one: in parentheses", "a OR b", "(a OR b) date:1994");
}

void TestQuery::dateConditionReplaced() {
    QFETCH(QString, filter);
    QFETCH(QString, expected);
    QCOMPARE(quarnel::withDateCondition(filter, QStringLiteral("date:1994")), expected);
}

// Texts with whether they can be read as queries. Many come in pairs, one just allowed and one
// just refused, to fix where the line is.
void TestQuery::malformedQueries_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::newRow("words") << QStringLiteral("mario kart") << true;
    // What stands before these colons is a number and not a field name, so the texts are plain
    // words and not conditions on unknown fields.
    QTest::newRow("a colon after a digit") << QStringLiteral("2:1 12:30") << true;
    QTest::newRow("a lone minus") << QStringLiteral("a - b") << true;
    QTest::newRow("an open quote") << QStringLiteral("creator:\"nintendo") << false;
    QTest::newRow("an unknown field") << QStringLiteral("maker:nintendo") << false;
    QTest::newRow("a date that is none") << QStringLiteral("date:<soon") << false;
    QTest::newRow("a range with a date that is none")
        << QStringLiteral("date:1990..later") << false;
    QTest::newRow("a date that is text") << QStringLiteral("date:foo") << false;
    QTest::newRow("no year at all") << QStringLiteral("date:0000") << false;
    // PCRE2's option items would lift the program's step limit or change how text is read.
    QTest::newRow("a step limit of its own")
        << QStringLiteral("/(*LIMIT_MATCH=4000000000)(.?){25}[#%]/") << false;
    QTest::newRow("a depth limit of its own") << QStringLiteral("/(*LIMIT_DEPTH=9)a/") << false;
    QTest::newRow("UTF set by the query") << QStringLiteral("fix:/(*UTF)a/") << false;
    QTest::newRow("line ends set by the query") << QStringLiteral("/(*CR)(*UCP)a/") << false;
    QTest::newRow("a verb, not an option") << QStringLiteral("/(*FAIL)|a/") << true;
    // Such an item is refused wherever it stands in the expression, although PCRE2 gives it its
    // meaning at the start only.
    QTest::newRow("an option item past the start") << QStringLiteral("/a(*UTF)/") << false;
    QTest::newRow("a range backwards") << QStringLiteral("date:1995..1990") << false;
    QTest::newRow("two years backwards") << QStringLiteral("date:1996-1994") << false;
    QTest::newRow("two years with a dash") << QStringLiteral("date:1994-1996") << true;
    QTest::newRow("OR between two") << QStringLiteral("a OR b") << true;
    QTest::newRow("a group") << QStringLiteral("(a OR b) c") << true;
    QTest::newRow("a group not closed") << QStringLiteral("(a OR b") << false;
    QTest::newRow("a group never opened") << QStringLiteral("a OR b)") << false;
    // Builds groups within groups, closed as often as they are opened: nested("-(", 2) gives
    // "-(-(a))".
    const auto nested = [](const QString& open, int depth) {
        return open.repeated(depth) + QStringLiteral("a") + QStringLiteral(")").repeated(depth);
    };
    // A hundred levels are the most allowed, and negated groups count like the others. The limit
    // bounds how far the reading can call itself.
    QTest::newRow("groups 100 deep") << nested(QStringLiteral("("), 100) << true;
    QTest::newRow("groups 101 deep") << nested(QStringLiteral("("), 101) << false;
    QTest::newRow("negated groups 101 deep") << nested(QStringLiteral("-("), 101) << false;
    // This must come back as an ordinary refusal. Going one call deeper for each parenthesis could
    // use up the stack long before the end of the text.
    QTest::newRow("100,000 parentheses open") << QStringLiteral("(").repeated(100'000) << false;
    QTest::newRow("OR with nothing before") << QStringLiteral("OR b") << false;
    QTest::newRow("OR with nothing after") << QStringLiteral("a OR") << false;
    QTest::newRow("OR twice") << QStringLiteral("a OR OR b") << false;
    QTest::newRow("OR at a group's end") << QStringLiteral("(a OR) b") << false;
    // Two digits after the dash are a month and four are a second year, so this is December 1994
    // and not a range that runs backwards.
    QTest::newRow("a month") << QStringLiteral("date:1994-12") << true;
    QTest::newRow("a date's text quoted") << QStringLiteral("date:\"soon\"") << true;
    QTest::newRow("a regular expression") << QStringLiteral("/a(b|c)/ name:x*") << true;
    QTest::newRow("a regular expression not closed") << QStringLiteral("/ab c") << false;
    QTest::newRow("a regular expression that cannot be read") << QStringLiteral("/a(b/") << false;
    // The escaped slash belongs to the expression, so nothing closes it and the query is refused.
    QTest::newRow("a slash escaped to the end") << QStringLiteral("/ab\\/") << false;
    QTest::newRow("any change") << QStringLiteral("changed:") << true;
    QTest::newRow("a change in a group") << QStringLiteral("(changed:added) OR x") << true;
    QTest::newRow("a change in German") << QStringLiteral("Geändert:neu") << true;
    QTest::newRow("no such change") << QStringLiteral("changed:moved") << false;
}

void TestQuery::malformedQueries() {
    QFETCH(QString, text);
    QFETCH(bool, ok);
    const quarnel::ParsedQuery q = quarnel::parseQuery(text);
    QCOMPARE(q.ok(), ok);
    // A refused query leaves no conditions behind, not even those read before the mistake. An
    // empty list of conditions is therefore no sign of a query that finds everything; ok() has to
    // be asked.
    QCOMPARE(q.conditions.empty(), !ok);
}

// A date is read as a span from its first to its last possible day, both counted in, written as
// numbers of the form year, month, day: 19950101 is the first day of 1995. Two zeros stand for a
// text that cannot be read as a date.
void TestQuery::readingDates_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::newRow("a year") << QStringLiteral("1995") << 19950101 << 19951231;
    QTest::newRow("an uncertain year") << QStringLiteral("199?") << 19900101 << 19991231;
    QTest::newRow("an uncertain century") << QStringLiteral("19??") << 19000101 << 19991231;
    QTest::newRow("day.month.year") << QStringLiteral("21.02.2001") << 20010221 << 20010221;
    QTest::newRow("two-digit year, 1900s") << QStringLiteral("1.2.95") << 19950201 << 19950201;
    QTest::newRow("two-digit year, 2000s") << QStringLiteral("1.2.05") << 20050201 << 20050201;
    // The last two-digit year taken as 2000 and later is 29, and the first taken as 1900 and later
    // is 30; these two rows stand on either side of the change.
    QTest::newRow("two-digit year 29") << QStringLiteral("1.2.29") << 20290201 << 20290201;
    QTest::newRow("two-digit year 30") << QStringLiteral("1.2.30") << 19300201 << 19300201;
    QTest::newRow("year-month-day") << QStringLiteral(" 2001-02-21 ") << 20010221 << 20010221;
    // A month ends on its real last day, and 2000 was a leap year, so the span goes up to the
    // 29th.
    QTest::newRow("year-month") << QStringLiteral("2000-02") << 20000201 << 20000229;
    // A day that the month does not have makes the whole date unreadable; it is not moved to the
    // month's end.
    QTest::newRow("no such day") << QStringLiteral("31.02.2001") << 0 << 0;
    QTest::newRow("a year not quite sure") << QStringLiteral("1997?") << 19970101 << 19971231;
    QTest::newRow("no year") << QStringLiteral("0000") << 0 << 0;
    QTest::newRow("no digits") << QStringLiteral("????") << 0 << 0;
    // A question mark stands for a missing digit or, after four full digits, for doubt about the
    // year. Together they are not read as a date.
    QTest::newRow("an uncertain decade, unsure") << QStringLiteral("199??") << 0 << 0;
    QTest::newRow("a question mark inside") << QStringLiteral("1?95") << 0 << 0;
    QTest::newRow("text") << QStringLiteral("soon") << 0 << 0;
    QTest::newRow("empty") << QString() << 0 << 0;
}

void TestQuery::readingDates() {
    QFETCH(QString, text);
    QFETCH(int, first);
    QFETCH(int, last);
    const quarnel::DateSpan d = quarnel::readDate(text);
    QCOMPARE(d.first, first);
    QCOMPARE(d.last, last);
    // Doubt is marked for a full year with a question mark. For "199?" the mark is not set, since
    // its span of ten years already says how uncertain it is.
    QCOMPARE(d.unsure, text == u"1997?");
}

void TestQuery::partsGiveTheOnePartResult_data() {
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

// A generated Windows-1252 catalogue with accented names: the filter on several threads,
// and narrowed from a wider result, finds what it finds in one part.
void TestQuery::partsGiveTheOnePartResult() {
    QFETCH(QString, filter);
    QFETCH(int, field);
    QFETCH(bool, matchCase);
    QFETCH(bool, matchAccents);
    // Static, so that this large catalogue is made once and not again for each row.
    static const Catalogue generated = Catalogue::fromBytes(quarnel::generateCatalogue(30'001, 5));
    const FindQuery query{filter, field, matchCase, matchAccents};
    // One worker gives the result the others are measured by. The test does not say what should be
    // found, only that sharing out the work changes nothing.
    const auto onePart = quarnel::findRecords(generated, query, nullptr, 1);
    QVERIFY(onePart);
    const quarnel::RowList& expected = *onePart;
    // Comparing whole lists also checks the order: the rows found by several workers must come
    // back in the order that one worker finds them in.
    for (const unsigned workers : {2u, 7u}) {
        const auto found = quarnel::findRecords(generated, query, nullptr, workers);
        QVERIFY(found);
        QCOMPARE(*found, expected);
    }
    // Narrowed: the result of the first word, searched for all of them.
    const QStringList words = quarnel::findWords(filter);
    if (!words.isEmpty()) {
        // The wider query is the first letter of the first word, as if the user had just begun to
        // type: "odyssey keep" is narrowed from "o".
        const FindQuery wider{words.first().left(1), field, matchCase, matchAccents};
        const auto widerFound = quarnel::findRecords(generated, wider);
        QVERIFY(widerFound);
        // Checked before the narrowed search, because searching among an earlier result gives the
        // full answer only when this holds.
        QVERIFY(quarnel::FieldMatcher(query, generated)
                    .narrows(quarnel::FieldMatcher(wider, generated)));
        const auto narrowed = quarnel::findRecords(generated, query, nullptr, 3, &*widerFound);
        QVERIFY(narrowed);
        QCOMPARE(*narrowed, expected);
    }
    // A stop before the end gives nothing, not a part.
    const std::atomic<bool> stop = true;
    // The flag is set before the search begins, and a stopped search must give no value at all. A
    // partial list could not be told from a full one.
    QVERIFY(
        !quarnel::findRecords(generated, FindQuery{QStringLiteral("x"), -1, false, false}, &stop));
}

// A field of several megabytes is matched in pieces: a word across a piece's end is found.
void TestQuery::hugeFieldIsMatchedInPieces() {
    QString huge(3 * (1 << 20), QLatin1Char('a'));
    huge[0] = QChar(0xE9); // not ASCII: the decoding way
    // Three characters before the end of the first 2^20, so "nee" lies before that point and
    // "dlé!" from it on.
    const qsizetype at = (1 << 20) - 3;
    // Seven characters take the place of seven, so the length of the field and the positions after
    // the word stay as they were.
    huge.replace(at, 7, QStringLiteral("needlé!"));
    const Catalogue c = catalogueFrom({QStringLiteral("Big\t") + huge});
    QVERIFY(
        quarnel::FieldMatcher(FindQuery{QStringLiteral("NEEDLE"), -1, false, false}, c).matches(0));
    // The word in the text is followed by an exclamation mark, so one letter more must fail. This
    // makes sure that the match above rests on the text itself.
    QVERIFY(!quarnel::FieldMatcher(FindQuery{QStringLiteral("needlex"), -1, false, false}, c)
                 .matches(0));
    // Two words, in the creator's field alone and with case and accents matched: one occurs
    // throughout the field, the other just across the cut.
    QVERIFY(quarnel::FieldMatcher(FindQuery{QStringLiteral("aaaa needlé"), 1, true, true}, c)
                .matches(0));
}

// A field is put in quotes only when it holds a comma, a quote or a line end; a lone CR counts as
// one too. Quotes inside are doubled, so say "hi" becomes "say ""hi""".
void TestQuery::csvFields_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("plain") << QStringLiteral("Doom") << QByteArray("Doom");
    QTest::newRow("a comma") << QStringLiteral("Doom, the") << QByteArray("\"Doom, the\"");
    QTest::newRow("quotes") << QStringLiteral("say \"hi\"") << QByteArray("\"say \"\"hi\"\"\"");
    QTest::newRow("a line end") << QStringLiteral("a\nb") << QByteArray("\"a\nb\"");
    QTest::newRow("a lone CR") << QStringLiteral("a\rb") << QByteArray("\"a\rb\"");
    QTest::newRow("UTF-8") << QStringLiteral("Pok\u00e9mon") << QByteArray("Pok\xc3\xa9mon");
}

void TestQuery::historyKeepsReadableQueries() {
    QTemporaryDir dir;
    // In a folder not made yet, as on the first use ever.
    const QString file = dir.filePath(QStringLiteral("quarnel/quarnel.conf"));
    {
        // The store and the history live in this block alone, so what is read after it must have
        // come from the file.
        quarnel::UserStore settings(file);
        quarnel::QueryHistory history(settings);
        QVERIFY(history.remember(QStringLiteral("doom")));
        QVERIFY(!history.remember(QStringLiteral("  ")));
        QVERIFY(!history.remember(QStringLiteral("creator:\"open"))); // cannot be read
        // The space at the end is not kept: the list below has "zelda". A query that differs only
        // in such spaces is not a second entry.
        QVERIFY(history.remember(QStringLiteral("zelda ")));
        QVERIFY(history.remember(QStringLiteral("doom"))); // once, now the newest
        // The oldest comes first. Asking "doom" again moved it to the end, so "zelda" now stands
        // before it.
        QCOMPARE(history.recent(), (QStringList{QStringLiteral("zelda"), QStringLiteral("doom")}));
    }
    quarnel::UserStore settings(file);
    quarnel::QueryHistory history(settings);
    QCOMPARE(history.recent(), (QStringList{QStringLiteral("zelda"), QStringLiteral("doom")}));
    // At most a hundred: the oldest go.
    for (int i = 0; i < 105; ++i)
        history.remember(QStringLiteral("q%1").arg(i));
    QCOMPARE(history.recent().size(), qsizetype(100));
    QCOMPARE(history.recent().first(), QStringLiteral("q5"));
    QCOMPARE(history.recent().last(), QStringLiteral("q104"));
}

// Saving, renaming and removing under a name, with the results that tell a change from a refusal.
void TestQuery::savedQueriesByName() {
    QTemporaryDir dir;
    quarnel::UserStore settings(dir.filePath(QStringLiteral("quarnel.conf")));
    quarnel::QueryHistory history(settings);
    QVERIFY(history.save(QStringLiteral("broken"), QStringLiteral("problem:\"does not work\"")));
    QVERIFY(history.save(QStringLiteral("nineties"), QStringLiteral("date:1990..1999")));
    // A saved query needs both a name and a text that is not blank.
    QVERIFY(!history.save(QString(), QStringLiteral("x")));
    QVERIFY(!history.save(QStringLiteral("empty"), QStringLiteral(" ")));
    QVERIFY(history.save(QStringLiteral("nineties"), QStringLiteral("date:1990-1999"))); // replaced
    // Renaming onto a name in use is refused, while saving under one replaces the query. A rename
    // would otherwise lose a query the user did not mention.
    QVERIFY(!history.rename(QStringLiteral("broken"), QStringLiteral("nineties")));      // taken
    QVERIFY(!history.rename(QStringLiteral("none"), QStringLiteral("x")));
    QVERIFY(history.rename(QStringLiteral("broken"), QStringLiteral("not working")));
    QVERIFY(!history.remove(QStringLiteral("broken")));
    // A second history on the same store shows that the changes were written to it and not just
    // kept in the first object.
    const quarnel::QueryHistory again(settings);
    QCOMPARE(again.savedQuery(QStringLiteral("not working")),
             std::optional(QStringLiteral("problem:\"does not work\"")));
    QCOMPARE(again.savedQuery(QStringLiteral("nineties")),
             std::optional(QStringLiteral("date:1990-1999")));
    QVERIFY(!again.savedQuery(QStringLiteral("broken")));
    // The renamed query was saved first and keeps its place; neither the new name nor the replaced
    // query after it changes the order.
    QCOMPARE(again.saved().front().first, QStringLiteral("not working")); // in the order saved
    QVERIFY(history.remove(QStringLiteral("nineties")));
    QVERIFY(!quarnel::QueryHistory(settings).savedQuery(QStringLiteral("nineties")));
}

void TestQuery::saveRefusesWhatItMustNotReplace_data() {
    QTest::addColumn<QString>("target"); // in a folder holding Data.txt (the catalogue),
                                         // other.txt, a named pipe "fifo" and links
    QTest::addColumn<int>("refusal");    // a SaveRefusal
    using R = quarnel::SaveRefusal;
    QTest::newRow("a new file") << QStringLiteral("new.txt") << int(R::None);
    QTest::newRow("another file") << QStringLiteral("other.txt") << int(R::None);
    QTest::newRow("the catalogue") << QStringLiteral("Data.txt") << int(R::IsTheCatalogue);
    // A link is followed to the file behind it: writing through it would overwrite the catalogue
    // although the name is a different one.
    QTest::newRow("a link to it") << QStringLiteral("link.txt") << int(R::IsTheCatalogue);
    QTest::newRow("a named pipe") << QStringLiteral("fifo") << int(R::NotARegularFile);
    QTest::newRow("a link to a named pipe")
        << QStringLiteral("fifolink") << int(R::NotARegularFile);
    QTest::newRow("a device") << QStringLiteral("/dev/null") << int(R::NotARegularFile);
}

void TestQuery::saveRefusesWhatItMustNotReplace() {
    QFETCH(QString, target);
    QFETCH(int, refusal);
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("Data.txt"));
    const QByteArray bytes = catalogueBytes({QStringLiteral("Alpha\tA Co")});
    QVERIFY(writeFile(data, bytes));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("other.txt")), "x"));
    QVERIFY(QFile::link(data, dir.filePath(QStringLiteral("link.txt"))));
    const QByteArray fifo = QFile::encodeName(dir.filePath(QStringLiteral("fifo")));
    QVERIFY(::mkfifo(fifo.constData(), 0600) == 0);
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("fifo")),
                        dir.filePath(QStringLiteral("fifolink"))));
    // An absolute target, such as the device, is used as it is. The others are names inside the
    // temporary folder.
    const QString path = target.startsWith(u'/') ? target : dir.filePath(target);
    // Asked first as a question, as a caller can do before a save, then below by way of the save
    // itself; the two must agree.
    QCOMPARE(int(quarnel::saveRefusal(path, QFile::encodeName(data))), refusal);
    // The save itself refuses the same, writing nothing (a pipe is not opened: no reader
    // would ever come), and leaves what was there as it was.
    const quarnel::Catalogue c = catalogueFrom({QStringLiteral("Alpha\tA Co")});
    const QString said = quarnel::saveRecords(c, {0}, quarnel::SaveFormat::Csv, path, nullptr,
                                              nullptr, QFile::encodeName(data));
    // The save gives back a text that is empty when all went well. The rows without a refusal need
    // that as well, so the text for SaveRefusal::None has to be empty.
    QCOMPARE(said, quarnel::refusalText(quarnel::SaveRefusal(refusal)));
    // Read back in each row, also where the save was allowed: whatever the target, the catalogue
    // must have the same bytes as before.
    QFile again(data);
    QVERIFY(again.open(QIODevice::ReadOnly));
    QCOMPARE(again.readAll(), bytes);
    struct stat st {};
    // The pipe must still be a pipe, not an ordinary file put in its place.
    QVERIFY(::stat(fifo.constData(), &st) == 0 && S_ISFIFO(st.st_mode));
}

namespace {

// Texts written as C strings in a table.
[[nodiscard]] QStringList texts(std::initializer_list<const char*> list) {
    QStringList out;
    for (const char* t : list)
        out << QString::fromUtf8(t);
    return out;
}

} // namespace

void TestQuery::twoInstancesKeepEachOthersQueries_data() {
    // Two instances read the file at start, then change it in turns, each from what it read:
    // every change is applied to what the file holds by then. The file holds at first the
    // saved query alpha ("a") and the recent query "old".
    QTest::addColumn<QStringList>("steps");  // "A|B OP ARGS"
    QTest::addColumn<QString>("answers");    // each step's result, 1 or 0
    QTest::addColumn<QStringList>("recent"); // then, oldest first
    QTest::addColumn<QStringList>("saved");  // then, NAME=QUERY in order
    // B read the file before A changed it and knows neither beta nor konami. If B wrote back what
    // it had read, both would be lost.
    QTest::newRow("one saves, the other asks")
        << texts({"A save beta=konami", "A remember konami", "B remember mario"})
        << QStringLiteral("111") << texts({"old", "konami", "mario"})
        << texts({"alpha=a", "beta=konami"});
    QTest::newRow("both save") << texts({"A save x=1", "B save y=2", "A save z=3"})
                               << QStringLiteral("111") << texts({"old"})
                               << texts({"alpha=a", "x=1", "y=2", "z=3"});
    // Both save under one name, and the later one counts. The name must not appear twice.
    QTest::newRow("one name saved by both")
        << texts({"A save n=1", "B save n=2"}) << QStringLiteral("11") << texts({"old"})
        << texts({"alpha=a", "n=2"});
    // B still has alpha from its start, but the file no longer does, so its rename and its removal
    // both answer 0.
    QTest::newRow("renamed what the other removed")
        << texts({"A remove alpha", "B rename alpha>gamma", "B remove alpha"})
        << QStringLiteral("100") << texts({"old"}) << QStringList();
    // A took the name gamma after B had read the file. The rename is checked against the file as
    // it is by then, and alpha keeps its name.
    QTest::newRow("renamed onto a name the other took")
        << texts({"A save gamma=g", "B rename alpha>gamma"}) << QStringLiteral("10")
        << texts({"old"}) << texts({"alpha=a", "gamma=g"});
    // The last step asks a query that is already in the list, so "old" moves from the front to the
    // end and does not appear twice.
    QTest::newRow("asked in turns")
        << texts({"A remember a1", "B remember b1", "A remember a2", "B remember old"})
        << QStringLiteral("1111") << texts({"a1", "b1", "a2", "old"}) << texts({"alpha=a"});
}

void TestQuery::twoInstancesKeepEachOthersQueries() {
    QFETCH(QStringList, steps);
    QFETCH(QString, answers);
    QFETCH(QStringList, recent);
    QFETCH(QStringList, saved);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("quarnel.conf"));
    // Written before the stores are made, since both read it at their start. The names and the
    // texts are separate entries that belong together by position: alpha goes with a.
    QVERIFY(writeFile(file, "[queries]\nrecent=old\nsavedNames=alpha\nsavedTexts=a\n"));
    // Each history gets its own store on the same file, as in two running programs. With one store
    // between them, they would see each other's changes without the file.
    quarnel::UserStore storeA(file), storeB(file);
    quarnel::QueryHistory a(storeA), b(storeB);
    QString said;
    for (const QString& step : steps) {
        quarnel::QueryHistory& h = step.startsWith(u'A') ? a : b;
        // Splits a step at its spaces: "B rename alpha>gamma" gives the operation "rename" and the
        // argument "alpha>gamma". The argument runs to the end, so it could hold spaces of its
        // own.
        const QString op = step.section(u' ', 1, 1);
        const QString arg = step.section(u' ', 2);
        bool ok = false;
        if (op == QLatin1String("remember"))
            ok = h.remember(arg);
        else if (op == QLatin1String("save"))
            ok = h.save(arg.section(u'=', 0, 0), arg.section(u'=', 1));
        else if (op == QLatin1String("rename"))
            ok = h.rename(arg.section(u'>', 0, 0), arg.section(u'>', 1));
        else if (op == QLatin1String("remove"))
            ok = h.remove(arg);
        // One digit for each step makes the answers one text, and a failure shows at once which
        // step went wrong.
        said += ok ? u'1' : u'0';
    }
    QCOMPARE(said, answers);
    // A third reader, which took no part, shows what the file holds and not what either instance
    // remembers.
    quarnel::UserStore fresh(file);
    const quarnel::QueryHistory read(fresh);
    QCOMPARE(read.recent(), recent);
    QStringList pairs;
    for (const auto& [name, text] : read.saved())
        pairs << name + u'=' + text;
    QCOMPARE(pairs, saved);
    // The instance that changed last shows what the file holds.
    const quarnel::QueryHistory& last = steps.last().startsWith(u'A') ? a : b;
    // Having applied its change to the file's state, this instance must also have taken over the
    // other's queries. The other one may be behind until its own next change.
    QCOMPARE(last.recent(), recent);
}

// How the typed name and the chosen format settle the target together. A known extension decides
// the format; without one, the chosen format decides the extension.
void TestQuery::saveTargets_data() {
    using quarnel::SaveFormat;
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("chosen");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("format");
    const auto row = [](const char* name, const char* typed, SaveFormat chosen, const char* path,
                        SaveFormat format) {
        QTest::newRow(name) << QString::fromUtf8(typed) << int(chosen) << QString::fromUtf8(path)
                            << int(format);
    };
    row(".csv typed, catalogue chosen", "/d/found.csv", SaveFormat::Catalogue, "/d/found.csv",
        SaveFormat::Csv);
    // The extension is recognised whatever its case, and the path stays as typed. It fits both CSV
    // formats, so the choice of the one for spreadsheets stands.
    row(".csv typed, spreadsheets chosen", "/d/found.CSV", SaveFormat::CsvForSpreadsheets,
        "/d/found.CSV", SaveFormat::CsvForSpreadsheets);
    row(".txt typed, CSV chosen", "/d/found.txt", SaveFormat::Csv, "/d/found.txt",
        SaveFormat::Catalogue);
    row(".tsv typed, CSV chosen", "/d/found.tsv", SaveFormat::Csv, "/d/found.tsv",
        SaveFormat::Catalogue);
    // With no extension typed, the one of the chosen format is added: .txt for the catalogue's own
    // and .csv for CSV.
    row("none typed, catalogue chosen", "/d/found", SaveFormat::Catalogue, "/d/found.txt",
        SaveFormat::Catalogue);
    row("none typed, CSV chosen", "/d/found", SaveFormat::Csv, "/d/found.csv", SaveFormat::Csv);
    // An extension that names no format is left alone, and the chosen format is used.
    row("another extension", "/d/found.dat", SaveFormat::Csv, "/d/found.dat", SaveFormat::Csv);
}

void TestQuery::saveTargets() {
    QFETCH(QString, typed);
    QFETCH(int, chosen);
    QFETCH(QString, path);
    QFETCH(int, format);
    const quarnel::SaveTarget target = quarnel::saveTarget(typed, quarnel::SaveFormat(chosen));
    QCOMPARE(target.path, path);
    QCOMPARE(int(target.format), format);
}

// A save stopped before its end leaves nothing; one for spreadsheets starts with UTF-8's
// byte-order mark; a file is the same file by any name.
void TestQuery::savesStopAndMark() {
    QTemporaryDir dir;
    const Catalogue c = catalogueFrom({QStringLiteral("Pok\u00e9mon\tGame Freak")});
    const quarnel::RowList all{0};
    quarnel::SaveControl stopped;
    // Set before the save begins, so it stops at its first look at the flag.
    stopped.stop = true;
    const QString never = dir.filePath(QStringLiteral("never.txt"));
    // A stop is no error, so the text is empty just as after a full save. Whoever needs to tell
    // them apart has to look at the stop flag.
    QCOMPARE(quarnel::saveRecords(c, all, quarnel::SaveFormat::Catalogue, never, &stopped),
             QString());
    QVERIFY(!QFile::exists(never));
    // The folder must be quite empty: neither the target nor a temporary file may be left behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
    const QString sheet = dir.filePath(QStringLiteral("sheet.csv"));
    quarnel::SaveControl control;
    QCOMPARE(quarnel::saveRecords(c, all, quarnel::SaveFormat::CsvForSpreadsheets, sheet, &control),
             QString());
    // Counts the records and not the heading line, which is written as well.
    QCOMPARE(control.written.load(), std::size_t(1));
    QFile in(sheet);
    QVERIFY(in.open(QIODevice::ReadOnly));
    // Compared byte by byte: the mark, the heading, CR LF line ends and UTF-8 text. The record
    // gives two of the six fields, so four commas follow for the empty ones.
    QCOMPARE(in.readAll(),
             QByteArray("\xEF\xBB\xBFGame Name,Creator,Known Problem,How to fix it,Sound,Date\r\n"
                        "Pok\xC3\xA9mon,Game Freak,,,,\r\n"));
    QVERIFY(QFile::link(sheet, dir.filePath(QStringLiteral("link.csv"))));
    QVERIFY(quarnel::sameFile(QFile::encodeName(sheet),
                              QFile::encodeName(dir.filePath(QStringLiteral("link.csv")))));
    // The same file by another spelling of its path, so comparing the names as text would not do.
    QVERIFY(quarnel::sameFile(QFile::encodeName(sheet),
                              QFile::encodeName(dir.path() + QStringLiteral("/./sheet.csv"))));
    // The second file was not written, as the stopped save above made sure, and a file that does
    // not exist is not the same as one that does.
    QVERIFY(!quarnel::sameFile(QFile::encodeName(sheet), QFile::encodeName(never)));
}

void TestQuery::csvFields() {
    QFETCH(QString, field);
    QFETCH(QByteArray, written);
    QCOMPARE(quarnel::csvField(field), written);
}

// Makes a main() with a QCoreApplication, so the tests need no display. The moc file is included
// after it because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestQuery)
#include "tst_query.moc"
