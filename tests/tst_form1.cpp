// SPDX-License-Identifier: MIT
#include "about/frmabout.h"
#include "app/form1.h"
#include "boxanswer.h"
#include "engine/namesearch.h"
#include "fits.h"
#include "generator.h"
#include "search/form2.h"
#include "stderrcapture.h"
#include "testsupport.h"
#include "widgets/boxedit.h"
#include "widgets/namelistview.h"

#include <QAbstractItemModelTester>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <semaphore>

// Drives the main window with real mouse and key events and checks what the user gets: the chosen
// row, the six detail boxes, the list with its scroll bar, and the results window. Each test
// function builds its own window on a fixture or on a file it writes, so no state passes from one
// test to the next. The static helpers find widgets by object name and read or click them. A
// function ending in _data fills a table, and Qt Test runs the function of the same stem once per
// row. Where timing matters, a semaphore holds the background read until the test has acted.
class TestForm1 : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this once, before the first test function and so before any window is built.
    void initTestCase() { quietOffscreenPlatform(); }
    void startUp();
    void fixedSizeWithoutMinimiseOrMaximise();
    void clickShowsRecord();
    void arrowKeysShowRecord();
    void navigation_data();
    void navigation();
    void typingIsUndoneByShowingAgain_data();
    void typingIsUndoneByShowingAgain();
    void oSlashStaysInItsField();
    void descriptionStaysEmpty();
    void tabOrder();
    void captionsFitTheirBoxes();
    void largeCatalogueScrollsToTheChosenRecord_data();
    void largeCatalogueScrollsToTheChosenRecord();
    void longListRightAfterLoad();
    void largeCatalogueShowsItsFirstRecordsFirst_data();
    void largeCatalogueShowsItsFirstRecordsFirst();
    void endWhileTheRestIsRead();
    void restIsReadWithoutAPaint();
    void scrollBarReachesEveryRecord_data();
    void scrollBarReachesEveryRecord();
    void typeAheadFindsANameNearTheEnd_data();
    void typeAheadFindsANameNearTheEnd();
    void missingCatalogue();
    void closingEndsTheOtherWindows();
    void oneUpdatePerAction_data();
    void oneUpdatePerAction();
    void firstDownSelectsTheFirstEntry();
    void textFitsItsBox_data();
    void textFitsItsBox();

private:
    // The name must belong to a text box of the window: findChild gives null for any other name,
    // and the result is used unchecked.
    static QString box(const Form1& w, const QString& name) {
        return w.findChild<QPlainTextEdit*>(name)->toPlainText();
    }
    static QStringList boxes(const Form1& w) { return detailBoxes(w); }
    static QListView* list(const Form1& w) {
        return w.findChild<QListView*>(QStringLiteral("List1"));
    }
    // Scrolls to the row before asking for its rectangle, since a row out of sight lies outside
    // the viewport and a click at its centre would hit nothing.
    static void clickRow(const Form1& w, int row) {
        QListView* view = list(w);
        view->scrollTo(view->model()->index(row, 0));
        const QRect rect = view->visualRect(view->model()->index(row, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    }
    // The record in each row place of the list, top to bottom, checked against what the
    // model shows for it.
    // The start-up read of a large file at path, its rest held after its first block until
    // goOn is released.
    static quarnel::PendingLoad heldStartup(const QString& path,
                                            const std::shared_ptr<std::binary_semaphore>& goOn) {
        quarnel::ReadOptions options;
        // The semaphore works as a gate: the reader blocks in acquire until the test releases
        // once, then puts the token back so that a further pass does not block. The lambda holds
        // its own shared pointer, so the semaphore lives as long as a reader may still use it.
        options.afterFirstBlock = [goOn](int) {
            goOn->acquire();
            goOn->release();
        };
        return quarnel::PendingLoad(QFile::encodeName(path), true, options);
    }
    // Probes the middle of each whole row place, so a row cut off at the bottom is left out. With
    // rows 16 high and a viewport of 100, it looks at y = 8, 24, 40, 56, 72 and 88 and stops at
    // 104: six places. A place with no entry gives -1. The list needs a first row, because the
    // loop steps by that row's height.
    static QList<int> shownRows(const QListView* view) {
        QList<int> rows;
        const int height = view->sizeHintForRow(0);
        for (int y = height / 2; y + height / 2 <= view->viewport()->height(); y += height) {
            const QModelIndex index = view->indexAt(QPoint(4, y));
            rows << (index.isValid() ? index.row() : -1);
        }
        return rows;
    }
    // The counterpart to compare shownRows with: rowsFrom(5, 3) gives 5, 6, 7.
    static QList<int> rowsFrom(int first, int count) {
        QList<int> rows;
        for (int i = 0; i < count; ++i)
            rows << first + i;
        return rows;
    }
    // Whether the list's viewport paints anything but its background.
    static bool paintsNames(QListView* view) {
        // grab() renders the viewport anew, so this tells what painting gives at this moment. More
        // than 50 pixels must differ from the base colour, so that a few stray ones do not pass
        // for names.
        const QImage image = view->viewport()->grab().toImage();
        const QRgb base = view->palette().color(QPalette::Base).rgb();
        int other = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                other += image.pixel(x, y) != base;
        return other > 50;
    }
    // The tail goes straight after the generated records, so its first record has the row number
    // given by rows. An empty path means the write failed; callers check for it before opening a
    // window.
    static QString writeLongCatalogue(const QTemporaryDir& dir, int rows, const QByteArray& tail) {
        const QString path = dir.filePath(QStringLiteral("Data.txt"));
        return writeFile(path, quarnel::generateCatalogue(rows, 3) + tail) ? path : QString();
    }
    static void click(const Form1& w, const char* button) {
        QTest::mouseClick(w.findChild<QPushButton*>(QLatin1String(button)), Qt::LeftButton);
    }
};

void TestForm1::startUp() {
    Form1 w(fixture("three_records.txt"));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    QAbstractItemModel* model = list(w)->model();
    QCOMPARE(model->rowCount(), 3);
    QStringList names;
    for (int r = 0; r < 3; ++r)
        names << model->index(r, 0).data().toString();
    QCOMPARE(names, (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta"),
                                 QStringLiteral("Gamma")}));
    // The list is filled but no record is chosen: -1 stands for no row, and the boxes stay empty
    // until the user picks one.
    QCOMPARE(w.selectedRow(), -1);
    // QStringList(6) is six empty strings, one for each detail box.
    QCOMPARE(boxes(w), QStringList(6));
    QCOMPARE(box(w, QStringLiteral("Text7")), QString());
    QVERIFY(w.resultsWindow());
    QVERIFY(!w.resultsWindow()->isVisible());
    QCOMPARE(w.windowTitle(), QStringLiteral("Quarnel Database"));
    QCOMPARE(QApplication::focusWidget(), w.findChild<QWidget*>(QStringLiteral("Text1")));
}

void TestForm1::fixedSizeWithoutMinimiseOrMaximise() {
    Form1 w(fixture("three_records.txt"));
    // The window is not shown here: size and flags must already be set when the constructor
    // returns.
    QCOMPARE(w.size(), QSize(433, 484));
    // Equal minimum and maximum sizes are what keeps the user from resizing the window.
    QCOMPARE(w.minimumSize(), w.maximumSize());
    QVERIFY(!(w.windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(w.windowFlags() & Qt::WindowCloseButtonHint);
}

void TestForm1::clickShowsRecord() {
    Form1 w(fixture("three_records.txt"));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    clickRow(w, 2);
    QCOMPARE(w.selectedRow(), 2);
    QCOMPARE(boxes(w), (QStringList{QStringLiteral("Gamma"), QStringLiteral("C Co"),
                                    QStringLiteral("C problem"), QStringLiteral("C fix"),
                                    QStringLiteral("C sound"), QStringLiteral("1993")}));
}

void TestForm1::arrowKeysShowRecord() {
    Form1 w(fixture("three_records.txt"));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The click gives the list a current row for the arrow keys to move from; the keys are then
    // sent straight to the list.
    clickRow(w, 0);
    QTest::keyClick(list(w), Qt::Key_Down);
    QCOMPARE(w.selectedRow(), 1);
    QCOMPARE(box(w, QStringLiteral("Text1")), QStringLiteral("Beta"));
    QCOMPARE(box(w, QStringLiteral("Text6")), QStringLiteral("1992"));
    QTest::keyClick(list(w), Qt::Key_Up);
    QCOMPARE(box(w, QStringLiteral("Text1")), QStringLiteral("Alpha"));
}

// Command4 goes to the first record, Command1 to the last, Command2 one on and Command3 one back.
// Steps stop at the ends instead of wrapping round. With nothing selected the row is -1, so one
// step on gives 0, while one step back has nowhere to go and leaves -1.
void TestForm1::navigation_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("start"); // -1: nothing selected
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("expected");

    const QString three = fixture("three_records.txt");
    QTest::newRow("<< selects the first") << three << 2 << QStringLiteral("Command4") << 0;
    QTest::newRow(">> selects the last") << three << 0 << QStringLiteral("Command1") << 2;
    QTest::newRow(">> with nothing selected") << three << -1 << QStringLiteral("Command1") << 2;
    QTest::newRow("> from the first") << three << 0 << QStringLiteral("Command2") << 1;
    QTest::newRow("< from the second") << three << 1 << QStringLiteral("Command3") << 0;
    QTest::newRow("> with nothing selected") << three << -1 << QStringLiteral("Command2") << 0;
    QTest::newRow("> on the last stays") << three << 2 << QStringLiteral("Command2") << 2;
    QTest::newRow("< on the first stays") << three << 0 << QStringLiteral("Command3") << 0;
    QTest::newRow("< with nothing selected") << three << -1 << QStringLiteral("Command3") << -1;

    const QString empty = fixture("header_only.txt");
    // Each button gets a row name of its own, so a failure tells which one moved on an empty list.
    // All four must leave the selection at -1.
    for (const char* button : {"Command1", "Command2", "Command3", "Command4"})
        QTest::addRow("%s on an empty list", button)
            << empty << -1 << QString::fromLatin1(button) << -1;
}

void TestForm1::navigation() {
    QFETCH(QString, file);
    QFETCH(int, start);
    QFETCH(QString, button);
    QFETCH(int, expected);

    Form1 w(file);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    if (start >= 0)
        clickRow(w, start);
    // Checks the starting row first, so that a click that missed is not taken for a fault of the
    // button.
    QCOMPARE(w.selectedRow(), start);

    click(w, qPrintable(button));
    QCOMPARE(w.selectedRow(), expected);
    if (expected < 0) {
        QCOMPARE(boxes(w), QStringList(6));
    } else {
        // The expected texts come from the catalogue itself, so the row number and the boxes are
        // checked against the same record.
        const quarnel::Record r = w.catalogue().record(expected);
        QCOMPARE(boxes(w), fieldsOf(r));
    }
}

// All three actions end on row 2, which is already selected. The selection therefore does not
// change, and the boxes must be written again without a change of selection to prompt it.
void TestForm1::typingIsUndoneByShowingAgain_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("click the same name") << QStringLiteral("click");
    QTest::newRow("> on the last record") << QStringLiteral("Command2");
    QTest::newRow(">> on the last record") << QStringLiteral("Command1");
}

void TestForm1::typingIsUndoneByShowingAgain() {
    QFETCH(QString, how);
    Form1 w(fixture("three_records.txt"));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    clickRow(w, 2);

    auto* creator = w.findChild<QPlainTextEdit*>(QStringLiteral("Text2"));
    creator->setFocus();
    // End puts the caret behind the text, so the typed words are added to "C Co" and not put
    // before it.
    QTest::keyClick(creator, Qt::Key_End);
    QTest::keyClicks(creator, QStringLiteral(" typed"));
    QCOMPARE(creator->toPlainText(), QStringLiteral("C Co typed"));
    // Typing changes the box alone; the catalogue keeps the text it read, and that is what makes
    // the undo possible.
    QCOMPARE(w.catalogue().field(2, quarnel::Field::Creator), QStringLiteral("C Co"));

    if (how == QLatin1String("click"))
        clickRow(w, 2);
    else
        click(w, qPrintable(how));
    QCOMPARE(creator->toPlainText(), QStringLiteral("C Co"));
}

void TestForm1::oSlashStaysInItsField() {
    Form1 w(fixture("windows1252.txt"));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    click(w, "Command4");
    QCOMPARE(boxes(w),
             (QStringList{QStringLiteral("M\u00e9ridor"), QStringLiteral("Bj\u00f8rn Soft"),
                          QStringLiteral("A problem"), QStringLiteral("A fix"),
                          QStringLiteral("A sound"), QStringLiteral("1995")}));
}

void TestForm1::descriptionStaysEmpty() {
    Form1 w(fixture("eight_fields.txt"));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    clickRow(w, 0);
    // The filled Text6 proves that the record was shown, so the empty Text7 below is not just a
    // window with nothing chosen.
    QCOMPARE(box(w, QStringLiteral("Text6")), QStringLiteral("1991"));
    QCOMPARE(box(w, QStringLiteral("Text7")), QString());
}

void TestForm1::tabOrder() {
    Form1 w(fixture("three_records.txt"));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Text1 stands at both ends, so the walk also checks that Tab goes from the last stop back to
    // the first.
    const QStringList order = {
        QStringLiteral("Text1"),    QStringLiteral("Text2"),    QStringLiteral("Text3"),
        QStringLiteral("Text4"),    QStringLiteral("Text5"),    QStringLiteral("Text6"),
        QStringLiteral("Text7"),    QStringLiteral("Command1"), QStringLiteral("Command2"),
        QStringLiteral("Command3"), QStringLiteral("Command4"), QStringLiteral("List1"),
        QStringLiteral("Text8"),    QStringLiteral("Command5"), QStringLiteral("Command6"),
        QStringLiteral("Text1")};
    QCOMPARE(QApplication::focusWidget()->objectName(), order.first());
    for (qsizetype i = 1; i < order.size(); ++i) {
        // The key goes to whichever widget has the focus now, so each stop depends on the one
        // before. The text boxes must hand Tab on: a plain text edit left at its defaults would
        // insert it as a character.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), order[i]);
    }
}

void TestForm1::captionsFitTheirBoxes() {
    Form1 w(fixture("three_records.txt"));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(captionsThatDoNotFit(w), QStringList());
    // One line of text fits the smallest boxes without being cut at the bottom.
    for (const QPlainTextEdit* box : w.findChildren<QPlainTextEdit*>()) {
        // Each box is measured with its own font. A font with a line spacing of 15 needs a
        // viewport at least 17 high.
        const QFontMetrics fm(box->font());
        QVERIFY2(fm.lineSpacing() + 2 <= box->viewport()->height(), qPrintable(box->objectName()));
    }
}

void TestForm1::largeCatalogueScrollsToTheChosenRecord_data() {
    QTest::addColumn<bool>("byKey");
    QTest::newRow(">> button") << false;
    QTest::newRow("End key in the list") << true;
}

void TestForm1::largeCatalogueScrollsToTheChosenRecord() {
    QFETCH(bool, byKey);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Data.txt"));
    QVERIFY(writeFile(path, quarnel::generateCatalogue(200'000, 3)));
    Form1 w(path);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // At once, before the list can have laid out all its rows.
    if (byKey) {
        list(w)->setFocus();
        QTest::keyClick(list(w), Qt::Key_End);
    } else {
        click(w, "Command1");
    }
    // Rows count from 0, so the last of 200,000 records is row 199,999. This is checked without
    // waiting: the selection may not depend on the list having finished its layout.
    QCOMPARE(w.selectedRow(), 199'999);
    QCOMPARE(box(w, QStringLiteral("Text1")), w.catalogue().name(199'999));
    QListView* view = list(w);
    const QModelIndex last = view->model()->index(199'999, 0);
    // Unlike the selection, the scrolling may take some turns of the event loop, so this check is
    // retried.
    QTRY_VERIFY(view->viewport()->rect().intersects(view->visualRect(last)));
    // visualRect and indexAt must be each other's inverse: the point where the last row is drawn
    // has to lead back to the last row, or clicks would choose another record.
    QCOMPARE(view->indexAt(view->visualRect(last).center()), last);
}

// The continued column says how the rest arrives: true when it is added behind the rows on screen,
// false when the whole list has to be replaced.
void TestForm1::largeCatalogueShowsItsFirstRecordsFirst_data() {
    QTest::addColumn<QByteArray>("tail");
    QTest::addColumn<bool>("continued");
    QTest::newRow("the rest goes on from them") << QByteArray() << true;
    // A byte no UTF-8 holds, far past the first records: Windows-1252 after all, so the
    // first records read otherwise too.
    QTest::newRow("another encoding after all")
        << QByteArray("Caf\xe9\tc\tp\tf\ts\td\r\n") << false;
}

void TestForm1::largeCatalogueShowsItsFirstRecordsFirst() {
    QFETCH(QByteArray, tail);
    QFETCH(bool, continued);
    QByteArray bytes = "Name\tCreator\tProblem\tFix\tSound\tDate\r\n"
                       "Caf\xc3\xa9\tc\tp\tf\ts\td\r\n";
    // The file is made 1000 bytes or more larger than previewFrom, the size from which the first
    // records are shown ahead of the rest.
    for (int i = 0; bytes.size() < qsizetype(quarnel::PendingLoad::previewFrom) + 1000; ++i)
        bytes += "Game " + QByteArray::number(i) + "\tcreator\tproblem\tfix\tsound\t2001\r\n";
    bytes += tail;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Data.txt"));
    QVERIFY(writeFile(path, bytes));
    // The same bytes read in one go serve as the reference for everything the window shows after
    // its two-part read.
    const quarnel::Catalogue whole = quarnel::Catalogue::fromBytes(bytes);

    // The rest is read once the first records are on screen; here it is held after its
    // first block until the test lets it go on.
    auto goOn = std::make_shared<std::binary_semaphore>(0);
    // The constructor returns with the first records in the model, while the reader waits at the
    // gate.
    Form1 w(heldStartup(path, goOn));
    QListView* view = list(w);
    QAbstractItemModel* model = view->model();
    const int first = model->rowCount();
    // More than a screenful, yet not everything: if the whole file were already here, the checks
    // below would prove nothing.
    QVERIFY(first > 100 && first < whole.size());
    QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("Caf\u00e9"));
    QCOMPARE(model->index(first - 1, 0).data().toString(), whole.listName(first - 1));
    // The tester follows the model's signals and fails the test when rows are inserted or reset in
    // a way that breaks the rules of item models.
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Both spies are made after the first records are in and before the gate opens, so they count
    // only how the rest arrives.
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(model, &QAbstractItemModel::modelReset);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    // Meanwhile the window answers: a click shows its record; a search waits for every name.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(model->index(2, 0)).center());
    QCOMPARE(w.selectedRow(), 2);
    QCOMPARE(box(w, QStringLiteral("Text1")), whole.name(2));
    w.findChild<QLineEdit*>(QStringLiteral("Text8"))->setText(QStringLiteral("Game 1"));
    click(w, "Command5");
    // No message box may be open yet: a count of matches made now would cover only the first
    // records.
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(model->rowCount(), first);

    QString said;
    // Set up before the gate opens, because the search finishes inside the event loop run by the
    // retried check below, and its box must be answered there.
    whenBoxOpens([&said](QMessageBox* b) {
        said = b->text();
        b->accept();
    });
    goOn->release();
    QTRY_COMPARE(model->rowCount(), int(whole.size()));
    // Rows added behind the old ones give one insertion and no reset, which lets the view keep its
    // place. A changed encoding alters rows already shown, so there it has to be one reset and no
    // insertion.
    QCOMPARE(inserted.count(), continued ? 1 : 0);
    QCOMPARE(reset.count(), continued ? 0 : 1);
    // The rows on each side of the seam, first - 1 and first, would show a record lost or doubled
    // where the two parts meet.
    for (const int row : {0, first - 1, first, int(whole.size()) - 1})
        QCOMPARE(model->index(row, 0).data().toString(), whole.listName(row));
    QCOMPARE(w.catalogue().encoding(), whole.encoding());
    // The record clicked earlier stays selected in both cases, even though a reset by itself
    // clears a view's selection.
    QCOMPARE(w.selectedRow(), 2);
    QVERIFY(w.startError().isEmpty());
    // The search ran once every name was read.
    QTRY_VERIFY(!said.isEmpty());
    const qsizetype hits = quarnel::findNames(whole, QStringLiteral("Game 1")).size();
    QCOMPARE(said, QStringLiteral("Search Complete! %1 matches found!").arg(hits));
}

// End pressed in the list while the rest of a large catalogue is read: once it is read, the
// real last record is selected in the list, scrolled to, and shown in the boxes.
void TestForm1::endWhileTheRestIsRead() {
    QByteArray bytes = "Name\tCreator\tProblem\tFix\tSound\tDate\r\n";
    for (int i = 0; bytes.size() < qsizetype(quarnel::PendingLoad::previewFrom) + 1000; ++i)
        bytes += "Game " + QByteArray::number(i) + "\tcreator\tproblem\tfix\tsound\t2001\r\n";
    // The last record has a name unlike the numbered ones, so the text in the box proves that the
    // real end was reached.
    bytes += "The Last\tc\tp\tf\ts\td\r\n";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Data.txt"));
    QVERIFY(writeFile(path, bytes));
    auto goOn = std::make_shared<std::binary_semaphore>(0);
    Form1 w(heldStartup(path, goOn));
    QListView* view = list(w);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The test has a point only while the rest is still being read; otherwise End would simply
    // find the last row.
    QVERIFY(w.readingRest());
    view->setFocus();
    QTest::keyClick(view, Qt::Key_End);
    goOn->release();
    QTRY_VERIFY(!w.readingRest());
    // Read from the model after the rest is in. The last row at the time of the key press was a
    // smaller number.
    const int last = view->model()->rowCount() - 1;
    QTRY_COMPARE(w.selectedRow(), last);
    // Qt keeps the current entry and the selected entries apart, so both are checked: one is where
    // the keys go on from, the other is what is highlighted.
    QCOMPARE(view->currentIndex().row(), last);
    QVERIFY(view->selectionModel()->isSelected(view->model()->index(last, 0)));
    QCOMPARE(box(w, QStringLiteral("Text1")), QStringLiteral("The Last"));
    QVERIFY(shownRows(view).contains(last));
}

void TestForm1::restIsReadWithoutAPaint() {
    // A window never shown (started minimised, say) still reads all of a large catalogue.
    QTemporaryDir dir;
    const QString path = writeLongCatalogue(dir, 60'000, {});
    // A file below previewFrom would not test the two-part read, so its size is made sure of
    // first.
    QVERIFY(QFileInfo(path).size() >= qint64(quarnel::PendingLoad::previewFrom));
    // There is no show() in this test, so no paint can start the read of the rest; running the
    // event loop, as the retried check below does, must be enough.
    Form1 w(quarnel::PendingLoad(QFile::encodeName(path), true));
    QVERIFY(w.readingRest());
    QVERIFY(list(w)->model()->rowCount() < 60'000);
    QTRY_VERIFY(!w.readingRest());
    QCOMPARE(list(w)->model()->rowCount(), 60'000);
}

void TestForm1::longListRightAfterLoad() {
    QTemporaryDir dir;
    const QString path = writeLongCatalogue(dir, 200'000, {});
    QVERIFY(!path.isEmpty());
    Form1 w(path);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QListView* view = list(w);
    // The number of whole rows in sight is measured, not assumed, since it depends on the font and
    // style. The rows expected below are worked out from it.
    const int rows = int(shownRows(view).size());
    QVERIFY(rows >= 3);
    QCOMPARE(shownRows(view), rowsFrom(0, rows));
    QVERIFY(paintsNames(view));

    // Straight after the reset, with no wait for any layout.
    view->setFocus();
    QTest::keyClick(view, Qt::Key_End);
    QCOMPARE(w.selectedRow(), 199'999);
    // With 10 rows in sight this expects 199,990 to 199,999: the last record stands in the bottom
    // place, with no gap below it.
    QCOMPARE(shownRows(view), rowsFrom(200'000 - rows, rows));
    QVERIFY(paintsNames(view));

    // A click on the top row place chooses the record shown there.
    const int rowHeight = view->sizeHintForRow(0);
    // Half a row height down is the middle of the top place. With 10 rows in sight that is row
    // 199,990, the first one shown after End.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(10, rowHeight / 2));
    QCOMPARE(w.selectedRow(), 200'000 - rows);
    QCOMPARE(box(w, QStringLiteral("Text1")), w.catalogue().name(200'000 - rows));

    // Page Up moves a page of whole rows and keeps the chosen record in sight.
    QTest::keyClick(view, Qt::Key_PageUp);
    // A page is as many rows as are in sight: from 199,990 with 10 rows, Page Up goes to 199,980.
    QCOMPARE(w.selectedRow(), 200'000 - 2 * rows);
    QVERIFY(shownRows(view).contains(200'000 - 2 * rows));
    QTest::keyClick(view, Qt::Key_PageDown);
    // Two pages on from 199,980 would be row 200,000, one past the end, so the second step has to
    // stop at 199,999.
    QTest::keyClick(view, Qt::Key_PageDown);
    QCOMPARE(w.selectedRow(), 199'999);
    QCOMPARE(shownRows(view).last(), 199'999);
    QTest::keyClick(view, Qt::Key_Home);
    QCOMPARE(w.selectedRow(), 0);
    QCOMPARE(shownRows(view), rowsFrom(0, rows));
    QCOMPARE(box(w, QStringLiteral("Text1")), w.catalogue().name(0));
}

// Ten records only just need a scroll bar and give a large thumb; 200,000 give a tiny share in
// sight. The same drags and clicks must work for both.
void TestForm1::scrollBarReachesEveryRecord_data() {
    QTest::addColumn<int>("records");
    QTest::newRow("10") << 10;
    QTest::newRow("200,000") << 200'000;
}

void TestForm1::scrollBarReachesEveryRecord() {
    QFETCH(int, records);
    QTemporaryDir dir;
    const QString path = writeLongCatalogue(dir, records, {});
    QVERIFY(!path.isEmpty());
    Form1 w(path);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QListView* view = list(w);
    QScrollBar* bar = view->verticalScrollBar();
    QVERIFY(bar->isVisible());
    const int rows = int(shownRows(view).size());

    // QScrollBar keeps its own style option protected, so the same values are collected here to
    // ask the style where the thumb and the track are.
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = Qt::Vertical;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = option.sliderValue = bar->value();
    option.pageStep = bar->pageStep();
    option.singleStep = bar->singleStep();
    const auto part = [&](QStyle::SubControl control) {
        // The value is read anew at each call, so the rectangle is right after a drag has moved
        // the thumb.
        option.sliderPosition = option.sliderValue = bar->value();
        return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, control, bar);
    };
    const QRect groove = part(QStyle::SC_ScrollBarGroove);
    const QRect thumb = part(QStyle::SC_ScrollBarSlider);
    // The thumb leaves room to move in: a drag has somewhere to go.
    QVERIFY2(thumb.height() < groove.height() / 2,
             qPrintable(QStringLiteral("%1 of %2").arg(thumb.height()).arg(groove.height())));

    // Drag the thumb half way: the list moves about half way through the catalogue.
    const auto drag = [&](int toY) {
        const QPoint from = part(QStyle::SC_ScrollBarSlider).center();
        QTest::mousePress(bar, Qt::LeftButton, {}, from);
        // A drag is a move with no button of its own while the left button is held, so the event
        // carries NoButton and LeftButton. It is built by hand to state exactly that.
        QMouseEvent move(QEvent::MouseMove, QPointF(from.x(), toY),
                         bar->mapToGlobal(QPointF(from.x(), toY)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(bar, &move);
        QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(from.x(), toY));
    };
    // The thumb can travel the height of the track less its own height. With a track of 200 and a
    // thumb of 20 that is 180, so half way is 90 pixels down.
    drag(thumb.center().y() + (groove.height() - thumb.height()) / 2);
    const double half = double(bar->value()) / bar->maximum();
    // The bar counts whole rows and the drag whole pixels, so an exact half cannot be expected.
    QVERIFY2(half > 0.4 && half < 0.6, qPrintable(QString::number(half)));
    // The value of the bar is the number of the top row in sight, not a count of pixels.
    QCOMPARE(shownRows(view).first(), bar->value());

    // To the bottom: the last record is shown, and a click on it chooses it.
    drag(groove.bottom() + 20);
    QCOMPARE(bar->value(), bar->maximum());
    QCOMPARE(shownRows(view).last(), records - 1);
    const int rowHeight = view->sizeHintForRow(0);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      QPoint(10, (rows - 1) * rowHeight + rowHeight / 2));
    QCOMPARE(w.selectedRow(), records - 1);
    QCOMPARE(box(w, QStringLiteral("Text1")), w.catalogue().name(records - 1));

    // A click on the track above the thumb pages up by the rows in sight.
    const int before = bar->value();
    // The thumb is at the bottom after the last drag, so a point just below the top of the track
    // is above it.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(groove.center().x(), groove.top() + 2));
    // A page from near the top stops at 0: from value 2 with a page of 8, the result is 0 and not
    // -6.
    QCOMPARE(bar->value(), std::max(0, before - bar->pageStep()));
    QCOMPARE(bar->pageStep(), rows);
}

void TestForm1::typeAheadFindsANameNearTheEnd_data() {
    QTest::addColumn<bool>("inResults");
    QTest::newRow("main list") << false;
    QTest::newRow("results list") << true;
}

void TestForm1::typeAheadFindsANameNearTheEnd() {
    QFETCH(bool, inResults);
    QTemporaryDir dir;
    // No generated name starts with "Zeb"; this one is second from the end.
    const QString path = writeLongCatalogue(
        dir, 200'000, "Zebra Keep\tc\tp\tf\ts\td\r\nStar Quest\tc\tp\tf\ts\td\r\n");
    QVERIFY(!path.isEmpty());
    Form1 w(path);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The generated records take rows 0 to 199,999, so the first record of the tail is row
    // 200,000. Another record follows it, so a mere jump to the end would not pass.
    QCOMPARE(w.catalogue().name(200'000), QStringLiteral("Zebra Keep"));
    QListView* view = list(w);
    if (inResults) {
        auto* text = w.findChild<QLineEdit*>(QStringLiteral("Text8"));
        text->setText(QStringLiteral("e")); // Zebra Keep is among the results, not at the end
        // The answer is arranged before the click, since the message box would otherwise wait for
        // a user.
        whenBoxOpens([](QMessageBox* box) { box->button(QMessageBox::Ok)->click(); });
        QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("Command5")), Qt::LeftButton);
        QVERIFY(w.resultsWindow()->isVisible());
        view = w.resultsWindow()->findChild<QListView*>(QStringLiteral("List1"));
    }
    view->setFocus();
    // The three letters go to the list in one run, so they count as one beginning of a name. Lower
    // case must find "Zebra Keep" as well.
    QTest::keyClicks(view, QStringLiteral("zeb"));
    // Also when typed in the results list, this is the row in the catalogue, not the place among
    // the results.
    QCOMPARE(w.selectedRow(), 200'000);
    QCOMPARE(box(w, QStringLiteral("Text1")), QStringLiteral("Zebra Keep"));
    QVERIFY(view->viewport()->rect().contains(view->visualRect(view->currentIndex())));
}

void TestForm1::missingCatalogue() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Data.txt"));
    // The capture starts before the window is built, because the message is written during
    // construction, and its text is taken before show() so that nothing later is counted.
    StderrCapture err;
    Form1 w(path);
    const QByteArray said = err.text();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(list(w)->model()->rowCount(), 0);
    // One line break means one message: the failure is said once on the terminal.
    QCOMPARE(said.count('\n'), 1);
    QVERIFY2(said.contains(QFile::encodeName(path)), said.constData());
    QVERIFY2(said.contains("No such file"), said.constData());

    // The list says it too, in grey in its own area, for a user who sees no terminal.
    auto* names = static_cast<quarnel::NameListView*>(list(w));
    QVERIFY2(names->emptyHint().startsWith(QStringLiteral("No catalogue: ") + path),
             qPrintable(names->emptyHint()));
    QVERIFY(names->emptyHint().contains(QStringLiteral("No such file")));
    // The accessible description repeats the hint, so a screen reader gets what is otherwise only
    // painted.
    QCOMPARE(names->accessibleDescription(), names->emptyHint());
    const auto inked = [names] {
        const QImage shot = names->viewport()->grab().toImage();
        // The bottom right pixel is taken as the background, which holds as long as the hint
        // leaves that corner free.
        const QRgb background = shot.pixel(shot.width() - 1, shot.height() - 1);
        int count = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                count += shot.pixel(x, y) != background;
        return count;
    };
    QVERIFY(inked() > 50);

    // Gone as soon as a catalogue is shown.
    QVERIFY(writeFile(path, "Game Name\r\nAlpha\r\n"));
    // The spy has to exist before the reload, or a signal sent early would be missed.
    QSignalSpy loaded(&w, &Form1::catalogueLoaded);
    w.reloadCatalogue();
    QTRY_COMPARE(loaded.count(), 1);
    QCOMPARE(names->emptyHint(), QString());
    QCOMPARE(list(w)->model()->rowCount(), 1);
}

void TestForm1::closingEndsTheOtherWindows() {
    Form1 w(fixture("three_records.txt"));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.resultsWindow()->show();
    QVERIFY(w.resultsWindow()->isVisible());
    click(w, "Command6");
    // A QPointer turns null when its object is deleted, so it can be asked after the close; a
    // plain pointer would be left dangling.
    QPointer<frmAbout> about = w.aboutWindow();
    QVERIFY(about && about->isVisible());

    // The program ends when its last window closes: the main window takes the others along.
    QVERIFY(w.close());
    // The results window is only hidden and can still be asked, whereas the about window is
    // deleted, which may take a turn of the event loop.
    QVERIFY(!w.resultsWindow()->isVisible());
    QTRY_VERIFY(about.isNull());
    for (const QWidget* window : QApplication::topLevelWidgets())
        QVERIFY2(!window->isVisible(), qPrintable(window->objectName()));
}

// The action names are also the test's instructions: the function below picks the list, the button
// and the expected row from their wording, so a renamed action must be changed there too.
void TestForm1::oneUpdatePerAction_data() {
    QTest::addColumn<QString>("action");
    for (const char* action : {"click another name", "click the selected name", "Down key",
                               "> button", "< button", "<< button", ">> button",
                               "> button on the last", "click a result", "Down in the results"})
        QTest::newRow(action) << QString(QLatin1String(action));
}

// Every action writes the boxes once, and selects at most once: a second write would
// flicker and costs a decode of every field again.
void TestForm1::oneUpdatePerAction() {
    QFETCH(QString, action);
    Form1 w(fixture("three_records.txt"));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto* list = w.findChild<QListView*>(QStringLiteral("List1"));
    const auto clickRow = [](QListView* view, int row) {
        const QRect r = view->visualRect(view->model()->index(row, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    };
    QListView* results = nullptr;
    int expectedRow = -1;
    if (action.contains(QLatin1String("result"))) {
        whenBoxOpens([](QMessageBox* box) { box->button(QMessageBox::Ok)->click(); });
        w.findChild<QLineEdit*>(QStringLiteral("Text8"))->setText(QStringLiteral("a"));
        QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("Command5")), Qt::LeftButton);
        QTRY_VERIFY(w.resultsWindow()->isVisible());
        results = w.resultsWindow()->findChild<QListView*>(QStringLiteral("List1"));
        // Alpha, Beta and Gamma each contain an "a", so all three are found and the rows in the
        // results equal those in the catalogue.
        QTRY_COMPARE(results->model()->rowCount(), 3);
    }
    // Row 1 has a neighbour on either side, so each step has somewhere to go. The selection is
    // made before the spies exist and so is not counted.
    w.selectRecord(action == QLatin1String("> button on the last") ? 2 : 1);
    // Text1 stands for all the boxes: one change of its text is one showing of a record.
    QSignalSpy writes(w.findChild<QPlainTextEdit*>(QStringLiteral("Text1")),
                      &QPlainTextEdit::textChanged);
    QSignalSpy selections(list->selectionModel(), &QItemSelectionModel::selectionChanged);
    if (action == QLatin1String("click another name")) {
        clickRow(list, 0);
        expectedRow = 0;
    } else if (action == QLatin1String("click the selected name")) {
        clickRow(list, 1);
        expectedRow = 1;
    } else if (action == QLatin1String("Down key")) {
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Down);
        expectedRow = 2;
    } else if (action.endsWith(QLatin1String("button")) ||
               action.contains(QLatin1String("on the last"))) {
        // The double arrows are tested first, because ">>" also starts with ">" and would
        // otherwise be taken for the single step.
        const char* button = action.startsWith(QLatin1String(">>"))   ? "Command1"
                             : action.startsWith(QLatin1String("<<")) ? "Command4"
                             : action.startsWith(QLatin1Char('>'))    ? "Command2"
                                                                      : "Command3";
        QTest::mouseClick(w.findChild<QPushButton*>(QLatin1String(button)), Qt::LeftButton);
        expectedRow = action.startsWith(QLatin1String(">>"))            ? 2
                      : action.startsWith(QLatin1String("<<"))          ? 0
                      : action == QLatin1String("> button on the last") ? 2
                      : action.startsWith(QLatin1Char('>'))             ? 2
                                                                        : 0;
    } else if (action == QLatin1String("click a result")) {
        clickRow(results, 2);
        expectedRow = 2;
    } else if (action == QLatin1String("Down in the results")) {
        results->setFocus();
        // Gives the results list a place to step from. This moves the main window too, so the
        // spies are cleared next and count the key press alone.
        results->selectionModel()->setCurrentIndex(results->model()->index(0, 0),
                                                   QItemSelectionModel::ClearAndSelect);
        writes.clear();
        selections.clear();
        QTest::keyClick(results, Qt::Key_Down);
        expectedRow = 1;
    }
    QCOMPARE(w.selectedRow(), expectedRow);
    // Exactly one, also when the same record is shown again: the boxes are then rewritten although
    // the selection stays, which is why the selection below may change once or not at all.
    QCOMPARE(writes.count(), 1);
    QVERIFY2(selections.count() <= 1, qPrintable(QString::number(selections.count())));
}

// In either list, with no entry selected, the first Down selects the first entry.
void TestForm1::firstDownSelectsTheFirstEntry() {
    Form1 w(fixture("three_records.txt"));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto* list = w.findChild<QListView*>(QStringLiteral("List1"));
    list->setFocus();
    // In Qt, taking the focus can make the first entry current without selecting it. A Down that
    // merely moved on from there would skip row 0.
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(w.selectedRow(), 0);
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(w.selectedRow(), 1);

    whenBoxOpens([](QMessageBox* box) { box->button(QMessageBox::Ok)->click(); });
    w.findChild<QLineEdit*>(QStringLiteral("Text8"))->setText(QStringLiteral("a"));
    QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("Command5")), Qt::LeftButton);
    QTRY_VERIFY(w.resultsWindow()->isVisible());
    auto* results = w.resultsWindow()->findChild<QListView*>(QStringLiteral("List1"));
    results->setFocus();
    QTest::keyClick(results, Qt::Key_Down);
    // value(0) gives an invalid index with row -1 when nothing is selected, so the check fails
    // cleanly instead of reading past the end of an empty list.
    QCOMPARE(results->selectionModel()->selectedRows().value(0).row(), 0);
    QCOMPARE(w.selectedRow(), 0);
}

void TestForm1::textFitsItsBox_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("whole"); // shown whole, or cut with the whole text as tool tip
    for (const char* date : {"21.02.2001", "2001-02-21", "12/31/1999", "1995"})
        QTest::addRow("date %s", date)
            << QStringLiteral("Text6") << QString(QLatin1String(date)) << true;
    QTest::newRow("a long name") << QStringLiteral("Text1")
                                 << QStringLiteral(
                                        "The Very Long Adventures of a Game Whose Name Goes On")
                                 << false;
    QTest::newRow("a short name") << QStringLiteral("Text1") << QStringLiteral("Doom") << true;
    QTest::newRow("a long problem")
        << QStringLiteral("Text3") << QString(QStringLiteral("It crashes. ")).repeated(40) << false;
}

// A box shows its text whole where it can, never half a line, and the whole text as its
// tool tip where it cannot.
void TestForm1::textFitsItsBox() {
    QFETCH(QString, box);
    QFETCH(QString, text);
    QFETCH(bool, whole);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Data.txt"));
    // The column titles serve as filler text for the fields the test does not look at.
    QString line = QStringLiteral("Name\tCreator\tProblem\tFix\tSound\tDate");
    QStringList fields = line.split(QLatin1Char('\t'));
    // Turns the box into its field: Text6 is field 5, Text3 is field 2, and Text1 is field 0.
    fields[box == QLatin1String("Text6") ? 5 : box == QLatin1String("Text3") ? 2 : 0] = text;
    // The line "h" takes the place of the header, so the line built above is record 0.
    QVERIFY(writeFile(path, "h\r\n" + fields.join(QLatin1Char('\t')).toUtf8() + "\r\n"));
    Form1 w(path);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.selectRecord(0);
    auto* shown = w.findChild<quarnel::BoxEdit*>(box);
    QCOMPARE(shown->toPlainText(), text);
    const qreal margin = shown->document()->documentMargin();
    const QFontMetricsF metrics(shown->font());
    // Whole lines: the text area below the margins is a whole number of lines high, lines
    // as the box's own layout makes them.
    const QTextBlock first = shown->document()->firstBlock();
    // The line height is read from the first laid out line, so there must be one before lineAt(0)
    // may be asked.
    QVERIFY(first.layout() && first.layout()->lineCount() > 0);
    const qreal lineHeight = first.layout()->lineAt(0).height();
    // With a viewport of 38, a margin of 4 and lines of 15, the area is 30 and holds 2 lines. An
    // area of 35 would give 2.33 and fail, since part of a third line would show.
    const qreal area = shown->viewport()->height() - 2 * margin;
    const qreal lines = area / lineHeight;
    QVERIFY2(std::abs(lines - std::round(lines)) < 0.1, qPrintable(QString::number(lines)));
    // Being near a whole number is not enough, as 0 is one too: there must be room for at least
    // one line.
    QVERIFY2(lines >= 0.99,
             qPrintable(QStringLiteral("lines %1 viewport %2 box %3 frame %4 line %5")
                            .arg(lines)
                            .arg(shown->viewport()->height())
                            .arg(shown->height())
                            .arg(shown->frameWidth())
                            .arg(lineHeight)));
    if (shown->isOneLine()) {
        QCOMPARE(shown->lineWrapMode(), QPlainTextEdit::NoWrap);
        // Only a box of one line can be judged by width alone. It compares the room between the
        // margins with the text's full width, and this must agree with the table.
        const bool fits =
            metrics.horizontalAdvance(text) <= shown->viewport()->width() - 2 * margin;
        QCOMPARE(fits, whole);
    }
    // The tool tip is there only when text is cut: an empty one says that the box already shows
    // everything.
    QCOMPARE(shown->toolTip(), whole ? QString() : text);
}

// QTEST_MAIN supplies the main function with a QApplication, which widgets need. The moc file is
// included below it because the class with Q_OBJECT is declared in a source file and not in a
// header.
QTEST_MAIN(TestForm1)
#include "tst_form1.moc"
