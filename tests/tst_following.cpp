// SPDX-License-Identifier: MIT
// The windows following the owner of the open catalogue: they never show a result of
// another catalogue, a reload keeps the record selected, nothing pretends to be whole while
// the rest is read, and one message box says one failure. Every race is made by holding a
// read where the test says.
#include "app/form1.h"
#include "boxanswer.h"
#include "catalogue/catalogueowner.h"
#include "findwindow/findwindow.h"
#include "heldreads.h"
#include "search/form2.h"
#include "testsupport.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using quarnel::CatalogueOwner;
using namespace heldreads;

class TestFollowing : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { quietOffscreenPlatform(); }
    void searchDuringAReloadIsOfTheNewCatalogue();
    void reloadSelectsTheSameRecordOfTwins();
    void resultsAreSearchedAgainAfterARead();
    void nothingPretendsToBeWholeWhileTheRestIsRead();
    void oneMessageAtATime();
    void nameThatIsNotTextIsRefused();
};

// A reload that lands while a search waits for its names: the results are of the catalogue
// on screen, never positions of the old one against the new (which overran its index).
void TestFollowing::searchDuringAReloadIsOfTheNewCatalogue() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Data.txt"));
    QStringList many;
    for (int i = 0; i < 2000; ++i)
        many << QStringLiteral("Game %1\tc\tp\tf\ts\td").arg(i);
    QVERIFY(writeFile(path, catalogueBytes(many)));
    HeldReader held;
    auto* owner = new CatalogueOwner(quarnel::PendingLoad(QFile::encodeName(path)), held.reader());
    Form1 w(owner);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    held.hold(QFile::encodeName(path));
    QVERIFY(writeFile(path, catalogueBytes({QStringLiteral("Game X\tc\tp\tf\ts\td")})));
    owner->reload();
    held.waitStarted(QFile::encodeName(path));
    held.release(QFile::encodeName(path));
    waitForReadToPost(*owner); // posted, handled only once the search waits for its names

    QString said;
    noteBoxAndPressOk(said);
    w.findChild<QLineEdit*>(QStringLiteral("Text8"))->setText(QStringLiteral("Game"));
    QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("Command5")), Qt::LeftButton);
    QTRY_VERIFY(w.resultsWindow()->isVisible());
    QCOMPARE(w.catalogue().size(), 1);
    QCOMPARE(said, QStringLiteral("Search Complete! 1 matches found!"));
    QCOMPARE(w.resultsWindow()->resultsCatalogue(), owner->catalogue());
    auto* results = w.resultsWindow()->findChild<QListView*>(QStringLiteral("List1"));
    QCOMPARE(results->model()->rowCount(), 1);
    QCOMPARE(results->model()->index(0, 0).data().toString(), QStringLiteral("Game X"));
}

void TestFollowing::reloadSelectsTheSameRecordOfTwins() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Data.txt"));
    const QString spectrum = QStringLiteral("Tetris\tSpectrum Holobyte\tp\tf\ts\t1988");
    const QString tandy = QStringLiteral("Tetris\tTandy\tp\tf\ts\t1987");
    QVERIFY(writeFile(path, catalogueBytes({spectrum, tandy})));
    Form1 w(path);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.selectRecord(1);
    QSignalSpy loaded(&w, &Form1::catalogueLoaded);
    QVERIFY(writeFile(
        path, catalogueBytes({QStringLiteral("Alpha\tA\tp\tf\ts\t1990"), spectrum, tandy})));
    w.reloadCatalogue();
    QTRY_VERIFY(loaded.count() >= 1);
    QCOMPARE(w.selectedRow(), 2);
    QCOMPARE(w.findChild<QPlainTextEdit*>(QStringLiteral("Text2"))->toPlainText(),
             QStringLiteral("Tandy"));
}

// The results window after a read again: its search made again on the new version, off
// the GUI thread, the result chosen before chosen again where its record now is.
void TestFollowing::resultsAreSearchedAgainAfterARead() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Data.txt"));
    const QString doom = QStringLiteral("Doom\tid\tp\tf\ts\t1993");
    const QString doom2 = QStringLiteral("Doom II\tid\tp\tf\ts\t1994");
    QVERIFY(
        writeFile(path, catalogueBytes({doom, QStringLiteral("Quake\tid\tp\tf\ts\t1996"), doom2})));
    Form1 w(path);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QString said;
    noteBoxAndPressOk(said);
    w.findChild<QLineEdit*>(QStringLiteral("Text8"))->setText(QStringLiteral("Doom"));
    QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("Command5")), Qt::LeftButton);
    QTRY_VERIFY(w.resultsWindow()->isVisible());
    auto* results = w.resultsWindow()->findChild<QListView*>(QStringLiteral("List1"));
    results->selectionModel()->select(results->model()->index(1, 0),
                                      QItemSelectionModel::ClearAndSelect); // Doom II
    QCOMPARE(w.selectedRow(), 2);
    // Doom II moves up, a third Doom comes first.
    QVERIFY(writeFile(path, catalogueBytes({QStringLiteral("Doom 3\tid\tp\tf\ts\t2004"), doom2,
                                            QStringLiteral("Quake\tid\tp\tf\ts\t1996"), doom})));
    const auto before = w.owner()->catalogue();
    w.reloadCatalogue();
    QTRY_VERIFY(w.owner()->catalogue() != before);
    QTRY_COMPARE(w.resultsWindow()->resultsCatalogue(), w.owner()->catalogue());
    QCOMPARE(results->model()->rowCount(), 3);
    QCOMPARE(results->model()->index(0, 0).data().toString(), QStringLiteral("Doom 3"));
    const QModelIndexList chosen = results->selectionModel()->selectedRows();
    QCOMPARE(chosen.size(), 1);
    QCOMPARE(chosen.first().data().toString(), QStringLiteral("Doom II"));
    QCOMPARE(w.selectedRow(), 1); // the main window followed by itself
}

// While the rest of a large file is read, ">>" and the Find window's count wait for it, with
// the wait cursor; the busy cursor shows as long as it is read.
void TestFollowing::nothingPretendsToBeWholeWhileTheRestIsRead() {
    QTemporaryDir dir;
    const QString path = writeLarge(dir, "Large");
    const quarnel::LoadResult whole = quarnel::loadCatalogue(QFile::encodeName(path));
    auto gate = std::make_shared<Gate>();
    quarnel::ReadOptions options;
    options.afterFirstBlock = [gate](int) { gate->pass(); };
    Form1 w(quarnel::PendingLoad(QFile::encodeName(path), true, options));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTRY_VERIFY(gate->hasReached()); // the rest is read once the first records are painted
    QVERIFY(QGuiApplication::overrideCursor());
    QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);

    QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
    FindWindow* find = w.findWindow();
    QVERIFY(find);
    auto* count = find->findChild<QLabel*>(QStringLiteral("findCount"));
    QTRY_VERIFY2(count->text().contains(QStringLiteral("at least")), qPrintable(count->text()));

    QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("Command1")), Qt::LeftButton);
    QCOMPARE(w.selectedRow(), -1); // not the last of the first records
    QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);

    gate->release();
    QTRY_COMPARE(w.selectedRow(), whole.catalogue.size() - 1);
    QCOMPARE(w.findChild<QPlainTextEdit*>(QStringLiteral("Text1"))->toPlainText(),
             whole.catalogue.name(whole.catalogue.size() - 1));
    QTRY_VERIFY(!count->text().contains(QStringLiteral("at least")));
    QVERIFY(!QGuiApplication::overrideCursor());
}

// A file on screen that keeps failing to read after changes on disk: one box, said once until
// a read works again; what the user asks for always gets its box.
void TestFollowing::oneMessageAtATime() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Data.txt"));
    QVERIFY(writeFile(path, catalogueBytes({QStringLiteral("One")})));
    Form1 w(path);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QSignalSpy failed(w.owner(), &CatalogueOwner::readFailed);
    const auto boxes = [&w] {
        int open = 0;
        for (QMessageBox* box : w.findChildren<QMessageBox*>())
            open += box->isVisible() ? 1 : 0;
        return open;
    };
    // Replaced by a folder of its name, twice: two failed reads, one box.
    QVERIFY(QFile::remove(path));
    QVERIFY(QDir().mkdir(path));
    QTRY_COMPARE(failed.count(), 1);
    QTRY_COMPARE(boxes(), 1);
    QVERIFY(QDir().rmdir(path));
    QVERIFY(QDir().mkdir(path));
    QTRY_COMPARE(failed.count(), 2);
    QCOMPARE(boxes(), 1);
    // Answered, a third failure says nothing more; F5 is the user's, and is answered.
    for (QMessageBox* box : w.findChildren<QMessageBox*>())
        box->close();
    QTRY_COMPARE(boxes(), 0);
    QVERIFY(QDir().rmdir(path));
    QVERIFY(QDir().mkdir(path));
    QTRY_COMPARE(failed.count(), 3);
    QCOMPARE(boxes(), 0);
    w.reloadCatalogue();
    QTRY_COMPARE(failed.count(), 4);
    QTRY_COMPARE(boxes(), 1);
    for (QMessageBox* box : w.findChildren<QMessageBox*>())
        box->close();
    // A read that works, then a failure: said again.
    QVERIFY(QDir().rmdir(path));
    QVERIFY(writeFile(path, catalogueBytes({QStringLiteral("Two")})));
    QTRY_COMPARE(namesOf(w.catalogue()), QStringList{QStringLiteral("Two")});
    QVERIFY(QFile::remove(path));
    QVERIFY(QDir().mkdir(path));
    QTRY_COMPARE(failed.count(), 5);
    QTRY_COMPARE(boxes(), 1);
}

void TestFollowing::nameThatIsNotTextIsRefused() {
    Form1 w(fixture("three_records.txt"));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QString said;
    whenBoxOpens([&said](QMessageBox* box) {
        said = box->objectName();
        box->close();
    });
    // What a dialog gives for the name bad\xff\xfe.txt.
    w.openCatalogue(QDir::tempPath() + QStringLiteral("/bad\ufffd\ufffd.txt"));
    QVERIFY(!w.owner()->isReading());
    QTRY_COMPARE(said, QStringLiteral("badNameBox"));
    QCOMPARE(w.catalogue().size(), 3);
}

QTEST_MAIN(TestFollowing)
#include "tst_following.moc"
