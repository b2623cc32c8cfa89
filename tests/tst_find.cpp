// SPDX-License-Identifier: MIT
// Find as you type in every field: what matches, how the table sorts, and the Find window
// driven as a user drives it, together with the main window.
#include "app/form1.h"
#include "boxanswer.h"
#include "engine/dates.h"
#include "engine/fieldfilter.h"
#include "engine/findtablemodel.h"
#include "engine/query.h"
#include "engine/queryhistory.h"
#include "engine/rowsort.h"
#include "engine/savefound.h"
#include "findwindow/countspane.h"
#include "findwindow/findwindow.h"
#include "findwindow/matchdelegate.h"
#include "findwindow/yearchart.h"
#include "generator.h"
#include "search/form2.h"
#include "testsupport.h"
#include "widgets/recordtableview.h"

#include <QAbstractItemModelTester>
#include <QAbstractTableModel>
#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScopeGuard>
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
#include <semaphore>

using quarnel::Catalogue;
using quarnel::FindQuery;

namespace {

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

// The main window shown and active, and its Find window opened with Ctrl+F; none when the
// main window could not be shown.
FindWindow* openFind(Form1& w) {
    if (!showActive(&w))
        return nullptr;
    QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
    return w.findWindow();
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

private Q_SLOTS:
    void initTestCase() { quietOffscreenPlatform(); }
    void filterAndChoose();
    void sortedFilteredRowShowsThatRecord();
    void staleResultNeverShown();
    void followsAReload();
    void chosenRowFollowsAReload();
    void keysAndCopy();
    void opensBesideTheMainWindow_data();
    void opensBesideTheMainWindow();
    void malformedQueryKeepsTheTable();
    void runawayExpressionIsSaid();
    void countAndErrorAreAnnounced();
    void countsPaneFollowsAndWritesConditions();
    void yearChartSetsTheDates();
    void columnsFitUntilSizedAndAreRemembered();
    void queriesAskedBeforeAndSaved();
    void changesOfAReadAreSaid();
    void shiftClickSortsByAnotherColumn();
    void cellMenuWritesACondition();
    void matchesShown();
    void nameTakesTheRoom();
    void escStopsACopy();
    void saveKeepsTheFormat_data();
    void saveKeepsTheFormat();
    void saveFound_data();
    void saveFound();
    void saveRefusedOrFailed();
    void remembersItsPlace();
    void countWaitsForTheRowsItCounts();
    void typeAheadLooksThroughSlices_data();
    void typingOnWhileLooking_data();
    void typingOnWhileLooking();
    void typeAheadLooksThroughSlices();
    void choosingEveryRowAsksNoRow();
};

void TestFind::filterAndChoose() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Data.txt"));
    QVERIFY(writeFile(path, catalogueBytes({QStringLiteral("Super Mario Kart\tNintendo"),
                                            QStringLiteral("Sonic\tSega\tDoes not work"),
                                            QStringLiteral("Mario Kart 64\tNintendo"),
                                            QStringLiteral("Pokémon Red\tGame Freak")})));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    Form1 w(path);
    FindWindow* find = openFind(w);
    QVERIFY(find);
    QVERIFY(find && find->isVisible());
    QCOMPARE(find->windowTitle(), QStringLiteral("Find in Data.txt (4 records)"));
    QCOMPARE(w.windowTitle(), QStringLiteral("Quarnel Database"));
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
    FindWindow* find = openFind(w);
    QVERIFY(find);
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
    FindWindow* find = openFind(w);
    QVERIFY(find);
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
    FindWindow* find = openFind(w);
    QVERIFY(find);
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
    FindWindow* find = openFind(w);
    QVERIFY(find);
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

    // Another file opened: it holds no record of the one before, however alike.
    const QString other = dir.filePath(QStringLiteral("Other.txt"));
    QVERIFY(
        writeFile(other, catalogueBytes({QStringLiteral("Beta\tTwo"), QStringLiteral("Delta")})));
    w.openCatalogue(other);
    QTRY_COMPARE(countText(*find), QStringLiteral("1 of 2 records"));
    QVERIFY(!table->currentIndex().isValid());
    QCOMPARE(w.selectedRow(), -1);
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

    // Tab goes through the controls in the order they stand, and Shift+Tab comes back.
    const char* order[] = {"findField",     "matchCase",  "matchAccents",
                           "queriesButton", "showCounts", "findTable"};
    for (const char* name : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QLatin1String(name));
    }
    for (int back = 0; back < 6; ++back)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), text);
    QCOMPARE(find->findChild<QComboBox*>(QStringLiteral("findField"))->accessibleName(),
             QStringLiteral("Field to find in"));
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
    FindWindow* find = openFind(w);
    QVERIFY(find);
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

// What a screen reader reads of the count and the error. (The offscreen platform has no
// accessibility bridge, so the events that tell a reader of a change cannot be seen here.)
void TestFind::countAndErrorAreAnnounced() {
    Form1 w(fixture("three_records.txt"));
    FindWindow* find = openFind(w);
    QVERIFY(find);
    auto* filter = find->findChild<QLineEdit*>(QStringLiteral("findText"));
    auto* table = find->findChild<QTableView*>(QStringLiteral("findTable"));
    const auto said = [](QWidget* widget, QAccessible::Text what) {
        return QAccessible::queryAccessibleInterface(widget)->text(what);
    };
    filter->setText(QStringLiteral("beta"));
    QTRY_COMPARE(countText(*find), QStringLiteral("1 of 3 records"));
    QCOMPARE(said(table, QAccessible::Description), QStringLiteral("1 of 3 records"));
    filter->setText(QStringLiteral("creator:\"b"));
    auto* error = find->findChild<QLabel*>(QStringLiteral("findError"));
    QVERIFY(said(error, QAccessible::Name).contains(QStringLiteral("not closed")));
}

void TestFind::runawayExpressionIsSaid() {
    Form1 w(fixture("patterns.txt"));
    FindWindow* find = openFind(w);
    QVERIFY(find);
    auto* filter = find->findChild<QLineEdit*>(QStringLiteral("findText"));
    auto* error = find->findChild<QLabel*>(QStringLiteral("findError"));
    filter->setText(QStringLiteral("/(a+)+$/"));
    // It reads, so nothing is said until the search has run away on the sixth record.
    QTRY_VERIFY(!error->isHidden());
    QVERIFY2(error->text().contains(QStringLiteral("record 6")), qPrintable(error->text()));
    QCOMPARE(find->tableModel()->rowCount(), 0);
    filter->setText(QStringLiteral("/^star/"));
    QTRY_COMPARE(countText(*find), QStringLiteral("2 of 6 records"));
    QVERIFY(error->isHidden());
}

void TestFind::countsPaneFollowsAndWritesConditions() {
    Form1 w(fixture("counts.txt"));
    FindWindow* find = openFind(w);
    QVERIFY(find);
    auto* filter = find->findChild<QLineEdit*>(QStringLiteral("findText"));
    QTRY_COMPARE(countText(*find), QStringLiteral("9 of 9 records"));
    CountsPane* pane = find->countsPane();
    auto* counts = pane->findChild<QTableView*>(QStringLiteral("countsTable"));
    QAbstractItemModelTester tester(counts->model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    const auto shown = [counts] {
        QStringList rows;
        for (int r = 0; r < counts->model()->rowCount(); ++r)
            rows << counts->model()->index(r, 0).data().toString() + u' ' +
                        counts->model()->index(r, 1).data().toString();
        return rows;
    };
    QTest::keyClick(find, Qt::Key_K, Qt::ControlModifier);
    QVERIFY(pane->isVisible());
    QTRY_COMPARE(shown(),
                 (QStringList{QStringLiteral("3 Atari"), QStringLiteral("2 Pok\u00e9mon Co"),
                              QStringLiteral("2 Sega"), QStringLiteral("1 (empty)"),
                              QStringLiteral("1 Zed")}));
    // A new order of the same records counts nothing again.
    auto* summary = pane->findChild<QLabel*>(QStringLiteral("countsSummary"));
    QTRY_VERIFY(summary->text().endsWith(QStringLiteral(" among 9 records")));
    const QString counted = summary->text();
    QSignalSpy sorted(find, &FindWindow::resultShown);
    QHeaderView* tableHeader =
        find->findChild<QTableView*>(QStringLiteral("findTable"))->horizontalHeader();
    QTest::mouseClick(
        tableHeader->viewport(), Qt::LeftButton, {},
        QPoint(tableHeader->sectionViewportPosition(0) + 5, tableHeader->height() / 2));
    QVERIFY(sorted.wait(10'000));
    QCOMPARE(summary->text(), counted); // not "Counting…"
    // The counts follow the filter.
    filter->setText(QStringLiteral("crash"));
    QTRY_COMPARE(shown(), QStringList{QStringLiteral("2 Sega")});
    // Another column, most first, then by value.
    filter->clear();
    auto* field = pane->findChild<QComboBox*>(QStringLiteral("countsField"));
    field->setCurrentIndex(int(quarnel::Field::Sound));
    QTRY_COMPARE(shown(), (QStringList{QStringLiteral("6 OK"), QStringLiteral("3 (empty)")}));
    QHeaderView* header = counts->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(1) + 5, header->height() / 2));
    QTRY_COMPARE(shown(), (QStringList{QStringLiteral("3 (empty)"), QStringLiteral("6 OK")}));
    // A click asks for the value's records, Ctrl+click for the others.
    filter->setText(QStringLiteral("crash"));
    QTRY_COMPARE(shown(), (QStringList{QStringLiteral("1 (empty)"), QStringLiteral("1 OK")}));
    QTest::mouseClick(counts->viewport(), Qt::LeftButton, {},
                      counts->visualRect(counts->model()->index(1, 1)).center());
    QCOMPARE(filter->text(), QStringLiteral("crash sound:=OK"));
    QTRY_COMPARE(countText(*find), QStringLiteral("1 of 9 records"));
    // Joined so that the filter keeps its meaning: a filter of ORs in parentheses.
    filter->setText(QStringLiteral("atari OR sega"));
    QTRY_COMPARE(shown(), (QStringList{QStringLiteral("2 (empty)"), QStringLiteral("3 OK")}));
    QTest::mouseClick(counts->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      counts->visualRect(counts->model()->index(0, 1)).center());
    QCOMPARE(filter->text(), QStringLiteral("(atari OR sega) -sound:="));
    QTRY_COMPARE(countText(*find), QStringLiteral("3 of 9 records"));
    // Enter on a value does what a click does (the values still in their order, the empty
    // one first).
    filter->setText(QString());
    field->setCurrentIndex(int(quarnel::Field::Creator));
    QTRY_COMPARE(counts->model()->rowCount(), 5);
    counts->setFocus();
    counts->setCurrentIndex(counts->model()->index(1, 1));
    QTest::keyClick(counts, Qt::Key_Return);
    QCOMPARE(filter->text(), QStringLiteral("creator:=Atari"));
    QTRY_COMPARE(countText(*find), QStringLiteral("3 of 9 records"));
    QTest::keyClick(find, Qt::Key_K, Qt::ControlModifier);
    QVERIFY(pane->isHidden());
}

void TestFind::yearChartSetsTheDates() {
    Form1 w(fixture("queries.txt"));
    FindWindow* find = openFind(w);
    QVERIFY(find);
    auto* filter = find->findChild<QLineEdit*>(QStringLiteral("findText"));
    QTRY_COMPARE(countText(*find), QStringLiteral("12 of 12 records"));
    QTest::keyClick(find, Qt::Key_K, Qt::ControlModifier);
    auto* chart = find->findChild<YearChart*>(QStringLiteral("yearChart"));
    QTRY_VERIFY(chart->bins());
    // From 1930 to 2029: decades, the 1990s the seventh.
    QVERIFY(chart->bins()->decades);
    QCOMPARE(chart->bins()->size(), std::size_t(10));
    filter->setText(QStringLiteral("-doom"));
    QTRY_COMPARE(countText(*find), QStringLiteral("10 of 12 records"));
    QTest::mouseClick(chart, Qt::LeftButton, {}, chart->barArea(6).center());
    QCOMPARE(filter->text(), QStringLiteral("-doom date:1990..1999"));
    // 1995? is one of them.
    QTRY_COMPARE(countText(*find), QStringLiteral("7 of 12 records"));
    // The next decade replaces it; Shift+Left widens back over the 1990s.
    QTest::keyClick(chart, Qt::Key_Right);
    QCOMPARE(filter->text(), QStringLiteral("-doom date:2000..2009"));
    QTest::keyClick(chart, Qt::Key_Left, Qt::ShiftModifier);
    QCOMPARE(filter->text(), QStringLiteral("-doom date:1990..2009"));
    // A span dragged from the 1930s to the 1980s.
    const QPoint from = chart->barArea(0).center(), to = chart->barArea(5).center();
    QTest::mousePress(chart, Qt::LeftButton, {}, from);
    QMouseEvent move(QEvent::MouseMove, to, chart->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(chart, &move);
    QTest::mouseRelease(chart, Qt::LeftButton, {}, to);
    QCOMPARE(filter->text(), QStringLiteral("-doom date:1930..1989"));
    QTRY_COMPARE(countText(*find), QStringLiteral("2 of 12 records"));
    // The bars count the records found: Older Timer (1930) and the World Cup (1985).
    QTRY_COMPARE(chart->bins()->sure, (std::vector<qsizetype>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0}));
    QVERIFY(chart->accessibleDescription().contains(QStringLiteral("1930 to 2029")));
    QTest::keyClick(find, Qt::Key_K, Qt::ControlModifier);
}

void TestFind::columnsFitUntilSizedAndAreRemembered() {
    QSettings(QStringLiteral("quarnel"), QStringLiteral("quarnel")).remove(QStringLiteral("find"));
    using quarnel::Field;
    {
        Form1 w(fixture("queries.txt"));
        QVERIFY(showActive(&w));
        QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
        FindWindow* find = w.findWindow();
        QTRY_COMPARE(countText(*find), QStringLiteral("12 of 12 records"));
        QHeaderView* header =
            find->findChild<QTableView*>(QStringLiteral("findTable"))->horizontalHeader();
        const auto size = [header](Field f) { return header->sectionSize(int(f)); };
        const int date = size(Field::Date), name = size(Field::Name), fix = size(Field::HowToFix);
        // A wider window: the room goes to the name and the fix.
        // A window much wider than its columns need: they fill the table, the name and the
        // fix taking the room, the other columns as they were.
        auto* table = find->findChild<QTableView*>(QStringLiteral("findTable"));
        find->resize(find->width() + 800, find->height());
        QTRY_VERIFY(size(Field::Name) > name);
        QVERIFY(size(Field::HowToFix) > fix);
        QCOMPARE(size(Field::Date), date);
        QCOMPARE(header->length(), table->viewport()->width());
        // Once the user sizes a column, the columns keep their widths.
        header->resizeSection(int(Field::Sound), 200);
        const int named = size(Field::Name);
        find->resize(find->width() + 100, find->height());
        QTest::qWait(0);
        QCOMPARE(size(Field::Name), named);
        // The header's menu hides a column (not the last one shown), and fits them again.
        QTimer::singleShot(0, find, [] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QVERIFY(menu);
            menu->actions().at(int(Field::Sound))->trigger();
            menu->close();
        });
        emit header->customContextMenuRequested(QPoint(10, 5));
        QVERIFY(header->isSectionHidden(int(Field::Sound)));
        header->moveSection(header->visualIndex(int(Field::Date)), 0);
        find->close();
    }
    // Remembered: hidden, moved and sized by the user.
    Form1 again(fixture("queries.txt"));
    QVERIFY(showActive(&again));
    QTest::keyClick(&again, Qt::Key_F, Qt::ControlModifier);
    QTRY_COMPARE(countText(*again.findWindow()), QStringLiteral("12 of 12 records"));
    QHeaderView* header =
        again.findWindow()->findChild<QTableView*>(QStringLiteral("findTable"))->horizontalHeader();
    QVERIFY(header->isSectionHidden(int(Field::Sound)));
    QCOMPARE(header->logicalIndex(0), int(Field::Date));
    QSettings(QStringLiteral("quarnel"), QStringLiteral("quarnel")).remove(QStringLiteral("find"));
}

void TestFind::queriesAskedBeforeAndSaved() {
    Form1 w(fixture("queries.txt"));
    FindWindow* find = openFind(w);
    QVERIFY(find);
    auto* filter = find->findChild<QLineEdit*>(QStringLiteral("findText"));
    filter->setFocus();
    // Entered with Enter (a second without typing does the same).
    for (const char* query : {"doom", "creator:\"open", "zelda", "nintendo"}) {
        filter->setText(QString::fromUtf8(query));
        QTest::keyClick(filter, Qt::Key_Return);
    }
    filter->setText(QStringLiteral("mario"));
    // Up: the queries before, the newest first (the unreadable one not among them).
    QTest::keyClick(filter, Qt::Key_Up);
    QCOMPARE(filter->text(), QStringLiteral("nintendo"));
    QTest::keyClick(filter, Qt::Key_Up);
    QTest::keyClick(filter, Qt::Key_Up);
    QCOMPARE(filter->text(), QStringLiteral("doom"));
    QTest::keyClick(filter, Qt::Key_Up);
    QCOMPARE(filter->text(), QStringLiteral("doom")); // the oldest stays
    QTRY_COMPARE(countText(*find), QStringLiteral("2 of 12 records"));
    // Down goes back to what was typed, then on to the table.
    QTest::keyClick(filter, Qt::Key_Down);
    QTest::keyClick(filter, Qt::Key_Down);
    QTest::keyClick(filter, Qt::Key_Down);
    QCOMPARE(filter->text(), QStringLiteral("mario"));
    QVERIFY(filter->hasFocus());
    QTest::keyClick(filter, Qt::Key_Down);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("findTable"));

    // Saved under a name from the Queries menu, and set from it.
    filter->setText(QStringLiteral("creator:nintendo"));
    auto* button = find->findChild<QToolButton*>(QStringLiteral("queriesButton"));
    QMenu* menu = button->menu();
    QTimer::singleShot(0, find, [] {
        auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        dialog->setTextValue(QStringLiteral("big N"));
        dialog->accept();
    });
    emit menu->aboutToShow();
    menu->findChild<QAction*>(QStringLiteral("saveQuery"))->trigger();
    QCOMPARE(find->history().savedQuery(QStringLiteral("big N")),
             std::optional(QStringLiteral("creator:nintendo")));
    filter->clear();
    emit menu->aboutToShow();
    QAction* use = nullptr;
    for (QAction* a : menu->actions())
        use = a->text() == QStringLiteral("big N") ? a : use;
    QVERIFY(use);
    use->trigger();
    QCOMPARE(filter->text(), QStringLiteral("creator:nintendo"));
    QTRY_COMPARE(countText(*find), QStringLiteral("2 of 12 records"));
    QVERIFY(find->history().remove(QStringLiteral("big N")));
}

void TestFind::shiftClickSortsByAnotherColumn() {
    Form1 w(fixture("queries.txt"));
    FindWindow* find = openFind(w);
    QVERIFY(find);
    QTRY_COMPARE(countText(*find), QStringLiteral("12 of 12 records"));
    auto* table = find->findChild<QTableView*>(QStringLiteral("findTable"));
    QHeaderView* header = table->horizontalHeader();
    const auto click = [header](quarnel::Field f, Qt::KeyboardModifiers keys) {
        const int x = header->sectionViewportPosition(int(f)) + header->sectionSize(int(f)) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, keys,
                          QPoint(x, header->height() / 2));
    };
    const auto names = [find] {
        QStringList out;
        for (int r = 0; r < find->tableModel()->rowCount(); ++r)
            out << find->tableModel()->index(r, 0).data().toString();
        return out;
    };
    click(quarnel::Field::Creator, {});
    click(quarnel::Field::Date, Qt::ShiftModifier);
    click(quarnel::Field::Date, Qt::ShiftModifier); // the date descending
    QCOMPARE(find->thenBy().size(), std::size_t(1));
    QVERIFY(find->thenBy().front().descending);
    QTRY_VERIFY(!find->isBusy());
    // By creator, and among one creator's records the latest first.
    QTRY_COMPARE(names(),
                 (QStringList{QStringLiteral("Doom II"), QStringLiteral("Doom"),
                              QStringLiteral("Zelda"), QStringLiteral("Super Mario Kart"),
                              QStringLiteral("Old Timer"), QStringLiteral("Older Timer"),
                              QStringLiteral("Maybe Later"), QStringLiteral("Nintendo World Cup"),
                              QStringLiteral("New Year"), QStringLiteral("Year End"),
                              QStringLiteral("Eve Day"), QStringLiteral("Eve Night")}));
    // The captions say which is first.
    QCOMPARE(
        find->tableModel()->headerData(int(quarnel::Field::Date), Qt::Horizontal, Qt::DisplayRole),
        QVariant(QStringLiteral("Date 2\u25BC")));
    // A click without Shift starts again from that column alone.
    click(quarnel::Field::Name, {});
    QVERIFY(find->thenBy().empty());
    QCOMPARE(
        find->tableModel()->headerData(int(quarnel::Field::Date), Qt::Horizontal, Qt::DisplayRole),
        QVariant(QStringLiteral("Date")));
}

void TestFind::changesOfAReadAreSaid() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Data.txt"));
    const auto copy = [&path](const char* fixtureName) {
        QFile from(fixture(fixtureName));
        return from.open(QIODevice::ReadOnly) && writeFile(path, from.readAll());
    };
    QVERIFY(copy("diff_old.txt"));
    Form1 w(path);
    FindWindow* find = openFind(w);
    QVERIFY(find);
    QTRY_COMPARE(countText(*find), QStringLiteral("7 of 7 records"));
    const QDateTime at = QDateTime(QDate(2026, 3, 4), QTime(14, 2));
    find->session()->setClock([at] { return at; });
    auto* changes = find->findChild<QLabel*>(QStringLiteral("findChanges"));
    QVERIFY(changes->isHidden());
    QVERIFY(copy("diff_new.txt"));
    QTest::keyClick(&w, Qt::Key_F5);
    QTRY_COMPARE(countText(*find), QStringLiteral("7 of 7 records"));
    QTRY_VERIFY(!changes->isHidden());
    QCOMPARE(changes->text(), QStringLiteral("2 added, 1 changed, 2 removed since %1")
                                  .arg(QLocale().toString(QTime(14, 2), QLocale::ShortFormat)));
    // Rows marked, in the new version's order: the first Delta changed, Zeta and the third
    // Delta added; a screen reader reads which.
    // (The line can come before the table shows the new version's rows: waited for.)
    quarnel::FindTableModel* model = find->tableModel();
    const auto marks = [model] {
        QList<int> all;
        for (int r = 0; r < model->rowCount(); ++r)
            all << model->index(r, 0).data(quarnel::FindTableModel::ChangeRole).toInt();
        return all;
    };
    QTRY_COMPARE(marks(), (QList<int>{0, 0, 0, quarnel::ChangeMarks::Changed, 0,
                                      quarnel::ChangeMarks::Added, quarnel::ChangeMarks::Added}));
    QCOMPARE(model->index(5, 0).data(Qt::AccessibleDescriptionRole).toString(),
             QStringLiteral("Added at the last read"));
    QVERIFY(model->index(0, 0).data(Qt::AccessibleDescriptionRole).isNull());

    // changed: lists them, the removed records of the version before after the others: not
    // the catalogue's, and choosing one leaves the main window as it is.
    auto* filter = find->findChild<QLineEdit*>(QStringLiteral("findText"));
    filter->setText(QStringLiteral("changed:"));
    QTRY_COMPARE(countText(*find), QStringLiteral("3 of 7 records, and 2 removed"));
    QCOMPARE(column(*find, 0),
             (QStringList{QStringLiteral("Delta"), QStringLiteral("Zeta"), QStringLiteral("Delta"),
                          QStringLiteral("Beta"), QStringLiteral("Omega")}));
    QCOMPARE(column(*find, 2).last(), QStringLiteral("gone"));
    QCOMPARE(model->index(4, 0).data(quarnel::FindTableModel::ChangeRole).toInt(),
             int(quarnel::ChangeMarks::Removed));
    QCOMPARE(model->index(4, 0).data(Qt::AccessibleDescriptionRole).toString(),
             QStringLiteral("Removed at the last read"));
    auto* table = find->findChild<QTableView*>(QStringLiteral("findTable"));
    table->setFocus();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier,
                      table->visualRect(model->index(1, 0)).center());
    QCOMPARE(w.selectedRow(), 5); // Zeta
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier,
                      table->visualRect(model->index(4, 0)).center());
    QCOMPARE(table->currentIndex().row(), 4);
    QCOMPARE(w.selectedRow(), 5);
    QCOMPARE(w.findChild<QPlainTextEdit*>(QStringLiteral("Text1"))->toPlainText(),
             QStringLiteral("Zeta"));
    // The old version back: the filter finds what this read changed, once it is known.
    QVERIFY(copy("diff_old.txt"));
    QTest::keyClick(&w, Qt::Key_F5);
    QTRY_COMPARE(column(*find, 0), (QStringList{QStringLiteral("Beta"), QStringLiteral("Delta"),
                                                QStringLiteral("Omega"), QStringLiteral("Zeta"),
                                                QStringLiteral("Delta")}));
    QTRY_COMPARE(countText(*find), QStringLiteral("3 of 7 records, and 2 removed"));
    QCOMPARE(column(*find, 2).last(), QStringLiteral("p3"));
    // Another file: nothing of this one's changes.
    w.openCatalogue(fixture("three_records.txt"));
    QTRY_COMPARE(countText(*find), QStringLiteral("0 of 3 records"));
    QVERIFY(changes->isHidden());
}

void TestFind::cellMenuWritesACondition() {
    Form1 w(fixture("three_records.txt"));
    FindWindow* find = openFind(w);
    QVERIFY(find);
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
    QCOMPARE(filter->text(), QStringLiteral("-creator:=\"B Co\""));
    QTRY_COMPARE(countText(*find), QStringLiteral("2 of 3 records"));
    chooseFromMenu(0); // the second row is Gamma's now
    QCOMPARE(filter->text(), QStringLiteral("-creator:=\"B Co\" creator:=\"C Co\""));
    QTRY_COMPARE(countText(*find), QStringLiteral("1 of 3 records"));
    // A filter of ORs is kept as one group: the condition holds for all it finds.
    filter->setText(QStringLiteral("alpha OR beta"));
    QTRY_COMPARE(countText(*find), QStringLiteral("2 of 3 records"));
    chooseFromMenu(0); // "Only records with this Creator" on Beta's "B Co"
    QCOMPARE(filter->text(), QStringLiteral("(alpha OR beta) creator:=\"B Co\""));
    QTRY_COMPARE(countText(*find), QStringLiteral("1 of 3 records"));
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
    FindWindow* find = openFind(w);
    QVERIFY(find);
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
    FindWindow* find = openFind(w);
    QVERIFY(find);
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
    FindWindow* find = openFind(w);
    QVERIFY(find);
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
    QSignalSpy ended(find, &FindWindow::saveEnded);
    QVERIFY(
        find->saveFoundAs(target, csv ? quarnel::SaveFormat::Csv : quarnel::SaveFormat::Catalogue));
    QTRY_COMPARE(ended.count(), 1);
    QCOMPARE(ended.first().first().toBool(), true);
    // What it did is said, with where it went.
    auto* status = find->findChild<QLabel*>(QStringLiteral("findStatus"));
    QVERIFY(status->isVisible());
    QVERIFY2(status->text().contains(QStringLiteral("2 records")) &&
                 status->text().contains(QDir::toNativeSeparators(target)),
             qPrintable(status->text()));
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
    FindWindow* find = openFind(w);
    QVERIFY(find);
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
    QSignalSpy ended(find, &FindWindow::saveEnded);
    QVERIFY(find->saveFoundAs(dir.filePath(QStringLiteral("no/such/folder/x.txt")),
                              quarnel::SaveFormat::Csv));
    QTRY_COMPARE(said, QStringLiteral("saveFailedBox"));
    QCOMPARE(ended.count(), 1);
    QCOMPARE(ended.first().first().toBool(), false);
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
    FindWindow* find = openFind(w);
    QVERIFY(find);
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

// While a filter runs longer than a moment the count says so, and never gives the count of
// another query than the rows shown; the filter is held where the test chooses.
void TestFind::countWaitsForTheRowsItCounts() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Data.txt"));
    QVERIFY(writeFile(path, catalogueBytes({QStringLiteral("Alpha\tA"), QStringLiteral("Beta\tB"),
                                            QStringLiteral("Gamma\tA")})));
    Form1 w(path);
    FindWindow* find = openFind(w);
    QVERIFY(find);
    QTRY_COMPARE(countText(*find), QStringLiteral("3 of 3 records"));
    auto hold = std::make_shared<std::binary_semaphore>(0);
    find->session()->setBeforeLooking([hold] {
        hold->acquire();
        hold->release();
    });
    find->findChild<QLineEdit*>(QStringLiteral("findText"))->setText(QStringLiteral("creator:a"));
    // The rows and the count of the last query, together, until it says it is looking.
    QCOMPARE(find->tableModel()->rowCount(), 3);
    QCOMPARE(countText(*find), QStringLiteral("3 of 3 records"));
    QTRY_COMPARE(countText(*find), QStringLiteral("Looking\u2026"));
    QCOMPARE(find->cursor().shape(), Qt::BusyCursor);
    hold->release();
    QTRY_COMPARE(countText(*find), QStringLiteral("2 of 3 records"));
    QCOMPARE(find->tableModel()->rowCount(), 2);
    QVERIFY(find->cursor().shape() != Qt::BusyCursor);
    find->session()->setBeforeLooking({});
}

void TestFind::typeAheadLooksThroughSlices_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("found"); // -1: none, the current row stays
    constexpr int slice = quarnel::RecordTableView::searchSlice;
    // The rows: "Row 0" ... with "Zebra" three slices on and "Yak" just past the start.
    QTest::newRow("three slices on") << "ze" << 3 * slice;
    QTest::newRow("in the first slice") << "ya" << 5;
    QTest::newRow("in no row") << "qq" << -1;
    // The same letter again and again: each row that starts with it in turn ("Yak" between).
    QTest::newRow("one letter three times") << "rrr" << 6;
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

    // The letters count as typed in quick succession however slow the machine.
    const int interval = QApplication::keyboardInputInterval();
    QApplication::setKeyboardInputInterval(3'600'000);
    const auto restore =
        qScopeGuard([interval] { QApplication::setKeyboardInputInterval(interval); });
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
    // What one search of the whole text finds, without the window's chain of narrowings.
    std::optional<quarnel::RowList> fresh = quarnel::findRecords(w.catalogue(), query);
    QVERIFY(fresh);
    quarnel::RowList expected = std::move(*fresh);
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
