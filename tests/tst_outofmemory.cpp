// SPDX-License-Identifier: MIT
// Out of memory is a message, never an end: with every allocation the size of a result
// refused, the Find window's filter, sort and copy and the main window's search each say
// "Not enough memory to ..." and leave the catalogue and the windows as they were.
#include "allocationlimit.h"
#include "app/form1.h"
#include "boxanswer.h"
#include "engine/fieldfilter.h"
#include "engine/findtablemodel.h"
#include "findwindow/findwindow.h"
#include "testsupport.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr int records = 600'000;

// Names "Play 0", "Game 1", "Game 2", "Play 3", ...: a search for "Game" finds two thirds.
// Creators in another order than the names, so that a sort by creator has work to do.
QByteArray catalogueOfSize(int count) {
    QByteArray bytes = "Game Name\tCreator\tKnown Problem\tHow to fix it\tSound\tDate\r\n";
    bytes.reserve(qsizetype(count) * 64);
    for (int i = 0; i < count; ++i)
        bytes += (i % 3 ? "Game " : "Play ") + QByteArray::number(i) + "\tCreator " +
                 QByteArray::number(qint64(i) * 7919 % count) +
                 "\tA known problem\tHow it is fixed\tSound\t1999\r\n";
    return bytes;
}

// Refused: any one block of 1 MiB or more, under half the positions of the records found
// (4 bytes each), of the sort keys (8 bytes), of the copied text. What Qt needs to paint
// and answer is smaller: a message box's pixels are a few hundred KiB.
constexpr std::size_t limit = std::size_t(1) << 20;
static_assert(limit < records / 3 * 2 * sizeof(quint32));

QString countText(const FindWindow& find) {
    return find.findChild<QLabel*>(QStringLiteral("findCount"))->text();
}

} // namespace

class TestOutOfMemory : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void findWindowSaysItAndGoesOn_data();
    void findWindowSaysItAndGoesOn();
    void searchSaysItAndGoesOn();
    void findTableNeedsNothingPerRow();
    void filterAllocatesNothingPerRecord_data();
    void filterAllocatesNothingPerRecord();

private:
    QTemporaryDir m_dir;
    QString m_path;
};

void TestOutOfMemory::initTestCase() {
    quietOffscreenPlatform();
    if (!allocationlimit::available())
        QSKIP("allocations cannot be limited here (a sanitizer build owns the allocator)");
    QVERIFY(m_dir.isValid());
    m_path = m_dir.filePath(QStringLiteral("Data.txt"));
    QVERIFY(writeFile(m_path, catalogueOfSize(records)));
}

void TestOutOfMemory::findWindowSaysItAndGoesOn_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("message");
    QTest::newRow("filter") << "filter"
                            << "Not enough memory to find these records.";
    QTest::newRow("sort") << "sort"
                          << "Not enough memory to sort these records.";
    QTest::newRow("copy") << "copy"
                          << "Not enough memory to copy these records.";
}

void TestOutOfMemory::findWindowSaysItAndGoesOn() {
    QFETCH(QString, action);
    QFETCH(QString, message);
    Form1 w(m_path);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTRY_VERIFY_WITH_TIMEOUT(!w.readingRest(), 20'000);
    w.findChild<QAction*>(QStringLiteral("findAction"))->trigger();
    QPointer<FindWindow> find = w.findWindow();
    QVERIFY(find);
    QVERIFY(QTest::qWaitForWindowExposed(find));
    QTRY_VERIFY_WITH_TIMEOUT(!find->isBusy() && find->tableModel()->rowCount() == records, 20'000);
    auto* filter = find->findChild<QLineEdit*>(QStringLiteral("findText"));
    auto* table = find->findChild<QTableView*>(QStringLiteral("findTable"));
    QHeaderView* header = table->horizontalHeader();

    {
        const allocationlimit::Scope outOfMemory(limit);
        if (action == QLatin1String("filter")) {
            filter->setText(QStringLiteral("game"));
        } else if (action == QLatin1String("sort")) {
            QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                              QPoint(header->sectionViewportPosition(1) + 5, header->height() / 2));
        } else {
            table->setFocus();
            table->selectAll();
            QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
        }
        QTRY_VERIFY_WITH_TIMEOUT(find->findChild<QMessageBox*>(QStringLiteral("outOfMemoryBox")),
                                 20'000);
        QTRY_VERIFY_WITH_TIMEOUT(!find->isBusy(), 20'000);
    }
    auto* box = find->findChild<QMessageBox*>(QStringLiteral("outOfMemoryBox"));
    QCOMPARE(box->text(), message);
    QVERIFY(box->isVisible());
    QCOMPARE(box->windowModality(), Qt::WindowModal);
    box->button(QMessageBox::Ok)->click();
    QTRY_VERIFY(!find->findChild<QMessageBox*>(QStringLiteral("outOfMemoryBox")));

    // A sort that failed shows no column as sorted: the rows are in the file's order.
    if (action == QLatin1String("sort")) {
        QCOMPARE(find->sortColumn(), -1);
        QVERIFY(!header->isSortIndicatorShown());
    }
    // The catalogue and the window as they were, and answering.
    QCOMPARE(w.catalogue().size(), records);
    QVERIFY(find->isVisible());
    filter->setText(QStringLiteral("play"));
    QTRY_COMPARE_WITH_TIMEOUT(countText(*find), QStringLiteral("200,000 of 600,000 records"),
                              20'000);
    QCOMPARE(find->tableModel()->rowCount(), records / 3);
}

void TestOutOfMemory::searchSaysItAndGoesOn() {
    Form1 w(m_path);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTRY_VERIFY_WITH_TIMEOUT(!w.readingRest(), 20'000);
    auto* text = w.findChild<QLineEdit*>(QStringLiteral("Text8"));
    auto* search = w.findChild<QPushButton*>(QStringLiteral("Command5"));
    text->setText(QStringLiteral("Game"));
    QString said;
    {
        const allocationlimit::Scope outOfMemory(limit);
        noteBoxAndPressOk(said);
        QTest::mouseClick(search, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!said.isEmpty(), 20'000);
    }
    QCOMPARE(said, QStringLiteral("Not enough memory to search the names."));

    // And the same search once there is memory again.
    said.clear();
    noteBoxAndPressOk(said);
    QTest::mouseClick(search, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!said.isEmpty(), 20'000);
    QCOMPARE(said, QStringLiteral("Search Complete! 400000 matches found!"));
    QCOMPARE(w.catalogue().size(), records);
}

void TestOutOfMemory::findTableNeedsNothingPerRow() {
    Form1 w(m_path);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTRY_VERIFY_WITH_TIMEOUT(!w.readingRest(), 20'000);
    // Every record's position (4 bytes, in a list that grows by doubling) fits; 8 bytes a
    // row for the table, as a plain table's row header takes, does not.
    const allocationlimit::Scope outOfMemory(std::size_t(records) * 8);
    w.findChild<QAction*>(QStringLiteral("findAction"))->trigger();
    QPointer<FindWindow> find = w.findWindow();
    QVERIFY(find);
    QVERIFY(QTest::qWaitForWindowExposed(find));
    QTRY_VERIFY_WITH_TIMEOUT(!find->isBusy(), 20'000);
    QVERIFY(!find->findChild<QMessageBox*>(QStringLiteral("outOfMemoryBox")));
    QCOMPARE(find->tableModel()->rowCount(), records);
    QCOMPARE(countText(*find), QStringLiteral("600,000 of 600,000 records"));

    // And the last rows are there to see and choose.
    auto* table = find->findChild<QTableView*>(QStringLiteral("findTable"));
    table->setFocus();
    QTest::keyClick(table, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(table->currentIndex().row(), records - 1);
    const QRect last = table->visualRect(table->currentIndex());
    QVERIFY(table->viewport()->rect().contains(last));
    QCOMPARE(table->indexAt(last.center()), table->currentIndex());
}

void TestOutOfMemory::filterAllocatesNothingPerRecord_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("windows1252");
    for (const bool windows1252 : {false, true}) {
        const char* how = windows1252 ? ", Windows-1252" : ", UTF-8";
        QTest::addRow("a word%s", how) << QStringLiteral("sp\u00e9cial") << windows1252;
        QTest::addRow("two words in one field%s", how)
            << QStringLiteral("creator:caf\u00e9 co") << windows1252;
        QTest::addRow("a date%s", how) << QStringLiteral("date:1990..1995") << windows1252;
    }
}

// A filter over records of accented text allocates what its parts need, never something
// for each record: ten times the records, about the same number of allocations.
void TestOutOfMemory::filterAllocatesNothingPerRecord() {
    QFETCH(QString, query);
    QFETCH(bool, windows1252);
    const auto allocationsFor = [&](int count) {
        QStringList lines;
        for (int i = 0; i < count; ++i)
            lines << QStringLiteral("Sp\u00e9cial %1\tCaf\u00e9 Co\tProbl\u00e8me\tfix\tson\t199%2")
                         .arg(i)
                         .arg(i % 10);
        QByteArray bytes = catalogueBytes(lines);
        if (windows1252)
            bytes = QStringLiteral("h\r\n").append(lines.join(u"\r\n")).toLatin1();
        const quarnel::Catalogue c = quarnel::Catalogue::fromBytes(QByteArrayView(bytes));
        const quarnel::FindQuery find{query, -1, false, false};
        (void)quarnel::findRecords(c, find, nullptr, 2); // the threads' buffers are made
        const std::size_t before = allocationlimit::allocations();
        const auto found = quarnel::findRecords(c, find, nullptr, 2);
        const std::size_t made = allocationlimit::allocations() - before;
        return std::pair(found ? found->size() : 0, made);
    };
    const auto [fewFound, few] = allocationsFor(2'000);
    const auto [manyFound, many] = allocationsFor(20'000);
    QVERIFY(fewFound > 0);
    QCOMPARE(manyFound, fewFound * 10);
    QVERIFY2(many < few + 200, qPrintable(QStringLiteral("%1 allocations for 2,000 records, %2 for "
                                                         "20,000")
                                              .arg(few)
                                              .arg(many)));
}

QTEST_MAIN(TestOutOfMemory)
#include "tst_outofmemory.moc"
