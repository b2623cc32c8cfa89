// SPDX-License-Identifier: MIT
#include "app/form1.h"
#include "boxanswer.h"
#include "catalogue/namelistmodel.h"
#include "catalogue/prefixsearch.h"
#include "catalogue/reader.h"
#include "engine/namesearch.h"
#include "generator.h"
#include "search/form2.h"
#include "testsupport.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

using quarnel::Catalogue;

using Positions = quarnel::RowList;
// Declares the row list to Qt's meta-type system, through which match_data() hands each expected
// result to match(). The macro specialises a Qt template, so it has to stay at global scope,
// outside the unnamed namespace below.
Q_DECLARE_METATYPE(Positions)

namespace {

// A catalogue of the given names (raw bytes, one per line), with empty detail fields.
Catalogue namesCatalogue(const QByteArrayList& names) {
    // The header row does not count as a record: the first name given becomes position 0, and
    // match() checks that the catalogue has just as many records as names. An empty name still
    // makes a record. A name must hold no tab or line break, or it would spill into other columns
    // or rows.
    QByteArray bytes = "Game Name\tCreator\tKnown Problem\tHow to fix it\tSound\tDate\r\n";
    // Each row fills the header's six columns, with a one-letter filler in the five after the
    // name.
    for (const QByteArray& name : names)
        bytes += name + "\tc\tp\tf\ts\td\r\n";
    return Catalogue::fromBytes(bytes);
}

// What the search's message box showed, read while it was open.
struct SeenBox {
    // Stays false when no box opened, which tells a missing box from one with an empty text.
    bool seen = false;
    QString title;
    QString text;
    bool onlyOk = false;
    bool noIcon = false;
    // Starts as true, the failing value, so a check that the results were still hidden cannot pass
    // unless a box was really looked at.
    bool resultsVisibleBeforeOk = true;
};

// Answers the next modal box with OK, noting what it showed.
void answerNextBox(SeenBox& seen, const QWidget* results) {
    whenBoxOpens([&seen, results](QMessageBox* box) {
        seen.seen = true;
        seen.title = box->windowTitle();
        seen.text = box->text();
        // Both halves are needed: OK with Cancel fails on the count of 2, and a lone Close button
        // fails because button() returns null for OK.
        seen.onlyOk = box->buttons().size() == 1 && box->button(QMessageBox::Ok);
        seen.noIcon = box->icon() == QMessageBox::NoIcon;
        // Must be read before the click below, since answering the box is what lets the results
        // appear.
        seen.resultsVisibleBeforeOk = results->isVisible();
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
}

} // namespace

// Checks the name search at three levels: the search functions on catalogues built in memory, the
// list model that shows their hits, and the real windows driven by mouse and keyboard. A slot
// ending in _data supplies the rows for the slot of the same name without it, which QtTest runs
// once per row. The window tests each build their own Form1, so no search text, selection or
// window position carries over from one to the next.
class TestSearch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QtTest runs this once, before the first test, so the platform is set up before a window is
    // shown.
    void initTestCase() { quietOffscreenPlatform(); }
    void match_data();
    void match();
    void resultModel();
    void threadsGiveTheOneThreadResult_data();
    void threadsGiveTheOneThreadResult();
    void typeAheadComesRoundToTheRowBeforeItsStart_data();
    void typeAheadComesRoundToTheRowBeforeItsStart();
    void searchShowsBoxThenResults();
    void secondSearchReplacesFirst();
    void enterSearches();
    void closedResultsComeBack();
    void largeCatalogueEmptySearch();
    void resultLeadsToTheRecordClicked_data();
    void resultLeadsToTheRecordClicked();
    void sameNameClickedAfterAResultShowsAfresh();
    void resultsBesideTheRecord_data();
    void resultsBesideTheRecord();

private:
    // Reads the model and not the view, so rows scrolled out of sight or not yet laid out are
    // included. It builds a string per row, which is why the large catalogue test asks for
    // rowCount() instead.
    static QStringList resultNames(const Form1& w) {
        QStringList out;
        const QAbstractItemModel* m = resultsList(w)->model();
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->index(r, 0).data().toString();
        return out;
    }
    // Looks under the results window because the main window has a list named List1 as well.
    static QListView* resultsList(const Form1& w) {
        return w.resultsWindow()->findChild<QListView*>(QStringLiteral("List1"));
    }
    // Runs one whole search by mouse and returns once the box has been answered, so callers can
    // check the results window straight away. setText() replaces whatever an earlier search left
    // in the box.
    static SeenBox search(Form1& w, const QString& text) {
        auto* box = w.findChild<QLineEdit*>(QStringLiteral("Text8"));
        box->setText(text);
        SeenBox seen;
        answerNextBox(seen, w.resultsWindow());
        QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("Command5")), Qt::LeftButton);
        return seen;
    }
};

// Expected positions count from 0 in catalogue order. Together the rows fix the rule: a name
// matches when it contains the text exactly, with case, accents and spaces all counting.
void TestSearch::match_data() {
    QTest::addColumn<QByteArrayList>("names");
    QTest::addColumn<QString>("text");
    QTest::addColumn<Positions>("expected");

    const QByteArrayList three = {"Space Quest", "Quest for Glory", "Doom"};
    QTest::newRow("same case, two of three, in order")
        << three << QStringLiteral("Quest") << Positions{0, 1};
    QTest::newRow("other case finds nothing") << three << QStringLiteral("quest") << Positions{};
    QTest::newRow("exactly one") << three << QStringLiteral("oo") << Positions{2};
    QTest::newRow("first record is found") << three << QStringLiteral("Space") << Positions{0};
    QTest::newRow("whole name") << three << QStringLiteral("Doom") << Positions{2};
    QTest::newRow("longer than every name")
        << three << QStringLiteral("Quest for Glory II") << Positions{};
    // "Doom" and "Big Doom" end right after the m, so only "Doom II" at position 1 has the space.
    // Trimming the text would wrongly give all three.
    QTest::newRow("trailing space needs a space after")
        << QByteArrayList{"Doom", "Doom II", "Big Doom"} << QStringLiteral("Doom ") << Positions{1};
    QTest::newRow("leading space is kept")
        << QByteArrayList{"Doom", "Big Doom"} << QStringLiteral(" Doom") << Positions{1};
    // Empty text is contained in every name, yet the empty name at position 1 is left out, which
    // gives 0 and 2.
    QTest::newRow("empty text lists every non-empty name")
        << QByteArrayList{"A", "", "B"} << QString() << Positions{0, 2};
    QTest::newRow("empty name matches no text")
        << QByteArrayList{"", "x"} << QStringLiteral("x") << Positions{1};
    // Comparing from the first letter fails at the third, a against b. The match starts at the
    // second letter, so a search that skipped all the letters already compared would miss it.
    QTest::newRow("repeated first letter")
        << QByteArrayList{"aaab"} << QStringLiteral("aab") << Positions{0};

    // Windows-1252 catalogue (0xF8 is not valid UTF-8): the text is matched in that encoding.
    const QByteArrayList cp1252 = {"Bj\xf8rn's Quest", "Caf\xe9 Racer", "Bjorn"};
    // The ø becomes the single byte F8, which fits the first name; the plain o of "Bjorn" at
    // position 2 does not match it.
    QTest::newRow("o-slash, Windows-1252")
        << cp1252 << QStringLiteral("Bj\u00f8rn") << Positions{0};
    QTest::newRow("e-acute, Windows-1252") << cp1252 << QStringLiteral("\u00e9") << Positions{1};
    QTest::newRow("accent is not folded") << cp1252 << QStringLiteral("Cafe") << Positions{};
    QTest::newRow("character Windows-1252 cannot hold")
        << cp1252 << QStringLiteral("\u4e16") << Positions{};

    // The same letters now take two or three bytes each, é being C3 A9. A \x escape takes in every
    // hex digit that follows it, so a name with a letter from a to f right after an escape needs
    // its literal split in two.
    const QByteArrayList utf8 = {"Bj\xc3\xb8rn's Quest", "Caf\xc3\xa9 Racer", "\xe4\xb8\x96 Land"};
    QTest::newRow("o-slash, UTF-8") << utf8 << QStringLiteral("\u00f8rn") << Positions{0};
    QTest::newRow("e-acute, UTF-8") << utf8 << QStringLiteral("\u00e9 R") << Positions{1};
    QTest::newRow("CJK, UTF-8") << utf8 << QStringLiteral("\u4e16") << Positions{2};
    // Half a surrogate pair has no UTF-8 form. It has to find nothing; if it were dropped, the
    // text would become empty and list every name.
    QTest::newRow("lone surrogate") << utf8 << QString(QChar(0xD800)) << Positions{};
}

void TestSearch::match() {
    QFETCH(QByteArrayList, names);
    QFETCH(QString, text);
    QFETCH(Positions, expected);
    const Catalogue c = namesCatalogue(names);
    // Guards the positions: a lost or extra record would shift every row after it and make the
    // next comparison misleading.
    QCOMPARE(c.size(), names.size());
    QCOMPARE(quarnel::findNames(c, text).toList(), expected);
}

// Nine fixtures with three texts each and five texts on the generated catalogue make 32 rows. The
// empty text is among them because it takes in all the non-empty names.
void TestSearch::threadsGiveTheOneThreadResult_data() {
    QTest::addColumn<QString>("file"); // a fixture, or empty for a generated catalogue
    QTest::addColumn<QString>("text");
    const char* files[] = {"three_records.txt", "duplicates.txt",  "windows1252.txt",
                           "utf8_bom.txt",      "utf16le_bom.txt", "lf_stray_cr.txt",
                           "short_lines.txt",   "empty_lines.txt", "header_only.txt"};
    for (const char* file : files) {
        for (const QString& text : {QString(), QStringLiteral("e"), QStringLiteral("Quest")})
            QTest::addRow("%s, '%s'", file, qPrintable(text)) << fixture(file) << text;
    }
    for (const QString& text : {QString(), QStringLiteral("Star"), QStringLiteral("Odyssey Keep"),
                                QStringLiteral("Fj\u00f8rd"), QStringLiteral("no such name")})
        QTest::addRow("generated, '%s'", qPrintable(text)) << QString() << text;
}

void TestSearch::threadsGiveTheOneThreadResult() {
    QFETCH(QString, file);
    QFETCH(QString, text);
    // Generated once: big enough that every worker gets thousands of rows.
    static const Catalogue generated =
        Catalogue::fromBytes(quarnel::generateCatalogue(300'001, 11));
    // Declared outside the if because c goes on using its catalogue until the end of the test.
    quarnel::LoadResult loaded;
    if (!file.isEmpty()) {
        loaded = quarnel::loadCatalogue(file);
        QVERIFY(!loaded.failed());
    }
    const Catalogue& c = file.isEmpty() ? generated : loaded.catalogue;
    // The result with one worker is the yardstick; match() checks separately that the hits
    // themselves are right.
    const Positions one = quarnel::findNames(c, text, 1).toList();
    // 300'001 records divide evenly by neither 2 nor 7 (remainders 1 and 2), so the parts cannot
    // all be the same size and a row lost at a seam would show. A count of 0 has to give the same
    // list too.
    for (unsigned workers : {0u, 2u, 7u})
        QCOMPARE(quarnel::findNames(c, text, workers).toList(), one);
    // Without this, two empty lists would agree and prove nothing. Fixtures are exempt, since some
    // of them may rightly have no hit.
    if (file.isEmpty())
        QVERIFY(text == QStringLiteral("no such name") || !one.empty()); // the texts do occur

    // Type-ahead is searched in parts too: the same first hit from every start.
    const QString prefix = text.left(3);
    // Starts at the first, middle and last row: 0, 150'000 and 300'000 for the generated names. A
    // catalogue with no records gives 0, 0 and -1, so the search must also cope with a start
    // outside the rows.
    for (qsizetype from : {qsizetype(0), c.size() / 2, c.size() - 1}) {
        const qsizetype expected = quarnel::findNameStartingWith(c, prefix, from, {}, 1);
        QCOMPARE(quarnel::findNameStartingWith(c, prefix, from, {}, 7), expected);
        // Passing the hit list may change the answer, so the one-part result is worked out anew
        // here and expected is not reused.
        QCOMPARE(quarnel::findNameStartingWith(c, prefix, from, one, 7),
                 quarnel::findNameStartingWith(c, prefix, from, one, 1));
    }
}

void TestSearch::typeAheadComesRoundToTheRowBeforeItsStart_data() {
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<unsigned>("workers");
    for (const unsigned workers : {1u, 3u}) {
        QTest::addRow("ASCII, %u part(s)", workers) << QStringLiteral("x") << workers;
        QTest::addRow("beyond ASCII, %u part(s)", workers) << QStringLiteral("\u00e9") << workers;
    }
}

// For "x" the start is row 3, so rows 3, 4 and 5 come first, then 0 and 1, and row 2 last. Rows 2
// and 3 each contain the other's first letter further on, so matching anywhere in the name would
// stop at the wrong row. Unlike findNames(), type-ahead ignores case: "x" finds "Xeno".
void TestSearch::typeAheadComesRoundToTheRowBeforeItsStart() {
    QFETCH(QString, prefix);
    QFETCH(unsigned, workers);
    // Only the row just before the start matches: the search goes round to it.
    const Catalogue c = namesCatalogue(
        {"Alpha", "Beta", "Xeno \xc3\xa9", "\xc3\xa9t\xc3\xa9 Xeno", "Gamma", "Delta"});
    const qsizetype expected = prefix == QLatin1String("x") ? 2 : 3;
    QCOMPARE(quarnel::findNameStartingWith(c, prefix, expected + 1, {}, workers), expected);
    // The start row itself is looked at first, so a start on the matching row stays there.
    QCOMPARE(quarnel::findNameStartingWith(c, prefix, expected, {}, workers), expected);
}

void TestSearch::resultModel() {
    quarnel::NameListModel model;
    // Watches the model through every setRecords() below and reports a broken model rule, such as
    // a wrong row-change signal, as a failure of this test. Being declared after the model, it is
    // destroyed before it.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    auto c = std::make_shared<const Catalogue>(namesCatalogue({"Twin", "Other", "Twin"}));
    model.setRecords(c, quarnel::NameHits({0, 2}));
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.index(1).data().toString(), QStringLiteral("Twin"));
    // Rows of the list and records of the catalogue are numbered apart: with hits 0 and 2, row 1
    // stands for record 2. A row past the end gives -1.
    QCOMPARE(model.recordAt(1), 2);
    QCOMPARE(model.recordAt(2), -1);
    model.setRecords(c, {});
    QCOMPARE(model.rowCount(), 0);

    // Every record found is kept as no list at all, and reads as the whole catalogue.
    const quarnel::NameHits all = quarnel::findNames(*c, QString());
    QVERIFY(all.isEveryRecord());
    QCOMPARE(all.toList(), (Positions{0, 1, 2}));
    model.setRecords(c, all);
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.index(1).data().toString(), QStringLiteral("Other"));
    QCOMPARE(model.recordAt(2), 2);
    QCOMPARE(model.recordAt(3), -1);
    // From row 1, "Other" does not fit "tw", and row 2, "Twin", does regardless of case. Row 0 is
    // a "Twin" too but would come only after wrapping round, so with a limit of one hit the answer
    // is row 2.
    const QModelIndexList typed = model.match(model.index(1), Qt::DisplayRole, QStringLiteral("tw"),
                                              1, Qt::MatchStartsWith | Qt::MatchWrap);
    QCOMPARE(typed.size(), 1);
    QCOMPARE(typed.first().row(), 2);
    // One empty name: then the others are listed.
    const Catalogue gap = namesCatalogue({"A", "", "B"});
    // Here the empty text finds two of three records, so the short form for a whole catalogue
    // would wrongly bring in the empty name.
    QVERIFY(!quarnel::findNames(gap, QString()).isEveryRecord());
}

void TestSearch::searchShowsBoxThenResults() {
    Form1 w(fixture("three_records.txt"));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    const SeenBox seen = search(w, QStringLiteral("a"));
    QVERIFY(seen.seen);
    QCOMPARE(seen.text, QStringLiteral("Search Complete! 3 matches found!"));
    QCOMPARE(seen.title, QStringLiteral("Quarnel Database"));
    QVERIFY(seen.onlyOk);
    QVERIFY(seen.noIcon);
    // Fixes the order: the box reports first, and the results appear only after OK.
    QVERIFY(!seen.resultsVisibleBeforeOk);
    QVERIFY(w.resultsWindow()->isVisible());
    QCOMPARE(w.resultsWindow()->windowTitle(), QStringLiteral("Your Search Results"));
    QCOMPARE(resultNames(w), (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta"),
                                          QStringLiteral("Gamma")}));
    QVERIFY(!w.resultsWindow()->isModal());

    // No match at all still reports, then shows the empty window.
    QCOMPARE(search(w, QStringLiteral("alpha")).text,
             QStringLiteral("Search Complete! 0 matches found!"));
    // Case counts here as well: lower-case "alpha" does not find "Alpha", so the three earlier
    // names must be gone from the list.
    QVERIFY(w.resultsWindow()->isVisible());
    QCOMPARE(resultNames(w), QStringList());
}

void TestSearch::secondSearchReplacesFirst() {
    Form1 w(fixture("three_records.txt"));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(search(w, QStringLiteral("ta")).text,
             QStringLiteral("Search Complete! 1 matches found!"));
    QCOMPARE(resultNames(w), QStringList{QStringLiteral("Beta")});
    QCOMPARE(search(w, QStringLiteral("mm")).text,
             QStringLiteral("Search Complete! 1 matches found!"));
    // Comparing the whole list shows that Beta was replaced and Gamma not merely added to it.
    QCOMPARE(resultNames(w), QStringList{QStringLiteral("Gamma")});
}

// Types and presses Return itself, because the search() helper clicks the button and would not
// exercise the key.
void TestSearch::enterSearches() {
    Form1 w(fixture("three_records.txt"));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto* box = w.findChild<QLineEdit*>(QStringLiteral("Text8"));
    box->setFocus();
    QTest::keyClicks(box, QStringLiteral("Gam"));
    SeenBox seen;
    answerNextBox(seen, w.resultsWindow());
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(seen.text, QStringLiteral("Search Complete! 1 matches found!"));
    QCOMPARE(resultNames(w), QStringList{QStringLiteral("Gamma")});
    // Enter must not also press a button (no default button): nothing else happened.
    QCOMPARE(w.selectedRow(), -1);
    QVERIFY(!w.aboutWindow());
}

void TestSearch::closedResultsComeBack() {
    Form1 w(fixture("three_records.txt"));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    search(w, QStringLiteral("Beta"));
    Form2* first = w.resultsWindow();
    // close() must only hide the window. Were it deleted on closing, first would dangle and the
    // checks below would read freed memory.
    QVERIFY(first->close());
    QVERIFY(!first->isVisible());
    search(w, QStringLiteral("Alpha"));
    QCOMPARE(w.resultsWindow(), first);
    QVERIFY(first->isVisible());
    QCOMPARE(resultNames(w), QStringList{QStringLiteral("Alpha")});
}

void TestSearch::largeCatalogueEmptySearch() {
    // Declared before the window, so the folder is removed only after the window that uses its
    // file has gone.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Data.txt"));
    QVERIFY(writeFile(path, quarnel::generateCatalogue(200'000, 5)));
    Form1 w(path);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    QElapsedTimer timer;
    // Started once the window is up, so loading the file is not part of the measured time.
    timer.start();
    const SeenBox seen = search(w, QString());
    QCOMPARE(seen.text, QStringLiteral("Search Complete! 200000 matches found!"));
    QCOMPARE(resultsList(w)->model()->rowCount(), 200'000);
    QVERIFY(w.resultsWindow()->isVisible());
    // Far more than it takes; only a stall (a layout of every row, say) gets near it.
    QVERIFY2(timer.elapsed() < 10'000, qPrintable(QString::number(timer.elapsed())));

    // The last result leads to the last record.
    QListView* results = resultsList(w);
    results->setFocus();
    // At once, before the list can have laid out all its rows.
    QTest::keyClick(results, Qt::Key_End);
    QCOMPARE(w.selectedRow(), 199'999);
    const QModelIndex last = results->model()->index(199'999, 0);
    // Retried because the view may still be laying out rows when the key is handled; the selection
    // above must be right at once, but scrolling there may take a moment.
    QTRY_VERIFY(results->viewport()->rect().intersects(results->visualRect(last)));
}

void TestSearch::resultLeadsToTheRecordClicked_data() {
    QTest::addColumn<bool>("byKeyboard");
    QTest::newRow("mouse") << false;
    QTest::newRow("arrow key") << true;
}

// Both hits are called "Twin", so a lookup by name would always land on the first. The creator box
// tells them apart: result 0 is record 0 and result 1 is record 2.
void TestSearch::resultLeadsToTheRecordClicked() {
    QFETCH(bool, byKeyboard);
    Form1 w(fixture("duplicates.txt"));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    search(w, QStringLiteral("Twin"));
    QCOMPARE(resultNames(w), (QStringList{QStringLiteral("Twin"), QStringLiteral("Twin")}));
    QListView* results = resultsList(w);
    auto* creator = w.findChild<QPlainTextEdit*>(QStringLiteral("Text2"));

    // Showing the results window selects nothing in the main window by itself.
    QCOMPARE(w.selectedRow(), -1);

    // Clicks go to the viewport, the child widget that receives an item view's mouse events and
    // whose coordinates visualRect() uses. The row has to be in view for its centre to be a place
    // that can be clicked.
    const auto clickResult = [results](int row) {
        const QRect rect = results->visualRect(results->model()->index(row, 0));
        QTest::mouseClick(results->viewport(), Qt::LeftButton, {}, rect.center());
    };
    clickResult(0);
    QCOMPARE(w.selectedRow(), 0);
    QCOMPARE(creator->toPlainText(), QStringLiteral("First Co"));

    // The arrow key moves on from the current row, so it relies on the click on row 0 above.
    if (byKeyboard)
        QTest::keyClick(results, Qt::Key_Down);
    else
        clickResult(1);
    QCOMPARE(w.selectedRow(), 2);
    QCOMPARE(creator->toPlainText(), QStringLiteral("Second Co"));
}

// A result chosen by mouse, then the same record's name clicked in the main list: that click
// rewrites the boxes from the catalogue, undoing what was typed, as any click on the selected
// name does.
void TestSearch::sameNameClickedAfterAResultShowsAfresh() {
    Form1 w(fixture("three_records.txt"));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    search(w, QStringLiteral("B"));
    QListView* results = resultsList(w);
    QCOMPARE(results->model()->rowCount(), 1);
    QTest::mouseClick(results->viewport(), Qt::LeftButton, {},
                      results->visualRect(results->model()->index(0, 0)).center());
    QCOMPARE(w.selectedRow(), 1);

    auto* creator = w.findChild<QPlainTextEdit*>(QStringLiteral("Text2"));
    creator->setFocus();
    // Puts the cursor behind "B Co", so that the typing is appended and gives "B Co typed".
    QTest::keyClick(creator, Qt::Key_End);
    QTest::keyClicks(creator, QStringLiteral(" typed"));
    QCOMPARE(creator->toPlainText(), QStringLiteral("B Co typed"));
    auto* names = w.findChild<QListView*>(QStringLiteral("List1"));
    QTest::mouseClick(names->viewport(), Qt::LeftButton, {},
                      names->visualRect(names->model()->index(1, 0)).center());
    // The selected row is 1 before and after the click, so code that reacted only to a change of
    // selection would leave the typed text in place.
    QCOMPARE(w.selectedRow(), 1);
    QCOMPARE(creator->toPlainText(), QStringLiteral("B Co"));
}

void TestSearch::resultsBesideTheRecord_data() {
    QTest::addColumn<QString>("mainAt"); // where the main window stands on the screen
    QTest::addColumn<QString>("side");
    QTest::newRow("room on the right") << QStringLiteral("left edge") << QStringLiteral("right");
    QTest::newRow("room on the left only")
        << QStringLiteral("right edge") << QStringLiteral("left");
}

// The results open beside the main window, inside the screen, never over its boxes; once
// moved, they come back where the user left them.
void TestSearch::resultsBesideTheRecord() {
    QFETCH(QString, mainAt);
    QFETCH(QString, side);
    Form1 w(fixture("three_records.txt"));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QRect free = w.screen()->availableGeometry();
    // QRect::right() is the last column inside the rectangle, hence the + 1. With columns 0 to 799
    // free and a frame 300 wide, x is 799 + 1 - 300 = 500, and the window covers 500 to 799.
    w.move(mainAt == QLatin1String("left edge")
               ? free.topLeft()
               : QPoint(free.right() + 1 - w.frameGeometry().width(), free.top()));
    // A move may take effect late, so this waits for it before the results are placed relative to
    // the window.
    QTRY_COMPARE(w.frameGeometry().top(), free.top());
    const auto search = [&] {
        whenBoxOpens([](QMessageBox* box) { box->button(QMessageBox::Ok)->click(); });
        w.findChild<QLineEdit*>(QStringLiteral("Text8"))->setText(QStringLiteral("a"));
        QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("Command5")), Qt::LeftButton);
        QTRY_VERIFY(w.resultsWindow()->isVisible());
    };
    search();
    Form2* results = w.resultsWindow();
    const QRect placed = results->frameGeometry();
    QVERIFY2(free.contains(placed), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                   .arg(placed.x())
                                                   .arg(placed.y())
                                                   .arg(placed.width())
                                                   .arg(placed.height())));
    QRect boxes;
    for (const char* name : {"Text1", "Text2", "Text3", "Text4", "Text5", "Text6", "Text7"}) {
        const auto* box = w.findChild<QWidget*>(QLatin1String(name));
        // The boxes' positions are relative to their parents, so they are turned into screen
        // coordinates to compare with frameGeometry(). The union starts from a null rectangle,
        // which adds nothing to it.
        boxes |= QRect(box->mapToGlobal(QPoint(0, 0)), box->size());
    }
    QVERIFY(!placed.intersects(boxes));
    // The strict comparisons still allow windows that touch: if the main window's last column is
    // 499, results starting at 500 pass.
    if (side == QLatin1String("right"))
        QVERIFY(placed.left() > w.frameGeometry().right());
    else
        QVERIFY(placed.right() < w.frameGeometry().left());

    // Moved by the user (through the window system, as a window manager does), closed,
    // and opened by the next search: where the user left it.
    const QPoint left(free.left() + 5, free.top() + 7);
    results->windowHandle()->setFramePosition(left);
    QTRY_COMPARE(results->frameGeometry().topLeft(), left);
    QTest::keyClick(results, Qt::Key_Escape);
    QVERIFY(!results->isVisible());
    search();
    QTRY_COMPARE(results->frameGeometry().topLeft(), left);
}

QTEST_MAIN(TestSearch)
#include "tst_search.moc"
