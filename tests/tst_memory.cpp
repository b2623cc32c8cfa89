// SPDX-License-Identifier: MIT
// Memory, never time: a reload gives the old catalogue back (the results and the Find table
// move to the new one), and opening the Find window adds nothing for each record.
#include "app/form1.h"
#include "boxanswer.h"
#include "catalogue/largeallocator.h"
#include "engine/findtablemodel.h"
#include "findwindow/findwindow.h"
#include "search/form2.h"
#include "testsupport.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

namespace {

// The process's resident memory, from /proc.
qint64 residentBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    return statm.readAll().split(' ').value(1).toLongLong() * ::sysconf(_SC_PAGESIZE);
}

constexpr int records = 600'000;

QByteArray catalogueOfSize(int count, const char* tag) {
    QByteArray bytes = "Game Name\tCreator\tKnown Problem\tHow to fix it\tSound\tDate\r\n";
    bytes.reserve(qsizetype(count) * 60);
    for (int i = 0; i < count; ++i)
        bytes += "Game " + QByteArray::number(i) + tag +
                 "\tSome Creator\tA known problem\tHow it is fixed\tSound\t1999\r\n";
    return bytes;
}

} // namespace

class TestMemory : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void reloadGivesTheOldCatalogueBack();
};

void TestMemory::initTestCase() {
    quietOffscreenPlatform();
    // As the program does: a freed large block goes back to the system, so that the
    // process's memory shows what it holds.
    quarnel::returnLargeBlocksWhenFreed();
}

void TestMemory::reloadGivesTheOldCatalogueBack() {
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("AddressSanitizer keeps freed memory in quarantine");
#endif
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Data.txt"));
    const QByteArray first = catalogueOfSize(records, "");
    QVERIFY(writeFile(path, first));
    const qint64 fileSize = first.size();
    Form1 w(path);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTRY_VERIFY_WITH_TIMEOUT(!w.readingRest(), 20'000);

    // A search that finds every record, and the Find window showing all of them.
    whenBoxOpens([](QMessageBox* box) { box->button(QMessageBox::Ok)->click(); });
    w.findChild<QLineEdit*>(QStringLiteral("Text8"))->setText(QStringLiteral("Game"));
    QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("Command5")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(w.resultsWindow()->isVisible(), 20'000);
    w.findChild<QAction*>(QStringLiteral("findAction"))->trigger();
    FindWindow* find = w.findWindow();
    QVERIFY(find);
    QTRY_VERIFY_WITH_TIMEOUT(!find->isBusy() && find->tableModel()->rowCount() == records, 20'000);
    const qint64 before = residentBytes();
    QVERIFY(before > 0);

    // Read again twice, another version each time: what stays is one catalogue's worth.
    QSignalSpy loaded(&w, &Form1::catalogueLoaded);
    for (const char* tag : {"a", "b"}) {
        QVERIFY(writeFile(path, catalogueOfSize(records, tag)));
        const int done = loaded.count();
        w.reloadCatalogue();
        QTRY_VERIFY_WITH_TIMEOUT(loaded.count() > done, 20'000);
        QTRY_VERIFY_WITH_TIMEOUT(!find->isBusy() && find->tableModel()->rowCount() == records,
                                 20'000);
        // What changed is worked out with both versions at hand; then the old one goes.
        QTRY_VERIFY_WITH_TIMEOUT(!find->session()->isComparing(), 20'000);
    }
    QCOMPARE(w.resultsWindow()->resultsCatalogue().get(), &w.catalogue());
    QCOMPARE(find->tableModel()->catalogue().get(), &w.catalogue());
    const qint64 grown = residentBytes() - before;
    // The new version is a little longer; anything near a second file's size is a
    // catalogue kept alive.
    QVERIFY2(grown < fileSize / 4, qPrintable(QStringLiteral("grew by %1 MiB, the file is %2 MiB")
                                                  .arg(grown >> 20)
                                                  .arg(fileSize >> 20)));
}

QTEST_MAIN(TestMemory)
#include "tst_memory.moc"
