// SPDX-License-Identifier: MIT
// The owner of the open catalogue, on the core alone: which read wins, that reads stop and
// never pile up, and that the file is compared with the version read. Every race is made
// by holding a read where the test says.
#include "catalogue/catalogueowner.h"
#include "catalogue/reader.h"
#include "heldreads.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <set>
#include <thread>

using quarnel::CatalogueOwner;
using namespace heldreads;

class TestOwner : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void newestRequestWins();
    void requestsWhileOneRunsMakeOneMoreRead();
    void restNeverOverwritesAnOpenedCatalogue();
    void failedOpenLeavesTheRestToBeRead();
    void readStopsAtItsNextBlock_data();
    void readStopsAtItsNextBlock();
    void startupReadNeverTakenStops();
    void changeRightAfterAReadIsPickedUp();
    void changeWhileOpeningIsPickedUp();
    void progressWhileReading();
    void writerThatNeverPausesIsShown();
    void nameThatIsNotTextIsFollowed();
    void sparseFileIsRefused();
};

void TestOwner::newestRequestWins() {
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("first.txt"));
    const QString a = dir.filePath(QStringLiteral("a.txt"));
    const QString b = dir.filePath(QStringLiteral("b.txt"));
    QVERIFY(writeFile(first, catalogueBytes({QStringLiteral("First")})));
    QVERIFY(writeFile(a, catalogueBytes({QStringLiteral("A")})));
    QVERIFY(writeFile(b, catalogueBytes({QStringLiteral("B")})));
    HeldReader held;
    CatalogueOwner owner(quarnel::PendingLoad(QFile::encodeName(first)), held.reader());
    QStringList published;
    connect(&owner, &CatalogueOwner::catalogueChanged, this,
            [&] { published << namesOf(*owner.catalogue()).join(u','); });

    held.hold(QFile::encodeName(a));
    owner.open(QFile::encodeName(a));
    held.waitStarted(QFile::encodeName(a));
    owner.open(QFile::encodeName(b));
    // One read at a time: b waits for a, which it has asked to stop.
    QCOMPARE(held.started(), 1);
    QCOMPARE(owner.readsRunning(), 1);
    held.release(QFile::encodeName(a)); // a ends, whole, after b was asked for
    QTRY_COMPARE(owner.state(), CatalogueOwner::State::Whole);
    QCOMPARE(published, QStringList{QStringLiteral("B")});
    QCOMPARE(owner.path(), QFile::encodeName(b));
}

void TestOwner::requestsWhileOneRunsMakeOneMoreRead() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Data.txt"));
    QVERIFY(writeFile(path, catalogueBytes({QStringLiteral("One")})));
    HeldReader held;
    CatalogueOwner owner(quarnel::PendingLoad(QFile::encodeName(path)), held.reader());
    QSignalSpy published(&owner, &CatalogueOwner::catalogueChanged);
    held.hold(QFile::encodeName(path));
    owner.reload();
    held.waitStarted(QFile::encodeName(path));
    for (int i = 0; i < 5; ++i)
        owner.reload(); // F5 held down
    QCOMPARE(owner.readsRunning(), 1);
    held.release(QFile::encodeName(path));
    QTRY_VERIFY(!owner.isReading());
    QCOMPARE(held.started(), 2);
    QCOMPARE(published.count(), 1);
}

void TestOwner::restNeverOverwritesAnOpenedCatalogue() {
    QTemporaryDir dir;
    const QString large = writeLarge(dir, "Large");
    const QString small = dir.filePath(QStringLiteral("small.txt"));
    QVERIFY(writeFile(small, catalogueBytes({QStringLiteral("Small")})));
    auto gate = std::make_shared<Gate>();
    quarnel::ReadOptions options;
    options.afterFirstBlock = [gate](int) { gate->pass(); };
    CatalogueOwner owner(quarnel::PendingLoad(QFile::encodeName(large), true, options));
    QCOMPARE(owner.state(), CatalogueOwner::State::Partial);
    QVERIFY(!owner.isWhole());
    owner.readRest();
    gate->waitReached();
    owner.open(QFile::encodeName(small));
    gate->release();
    QTRY_VERIFY(!owner.isReading());
    QCOMPARE(namesOf(*owner.catalogue()), QStringList{QStringLiteral("Small")});
    QVERIFY(owner.isWhole());
    QCOMPARE(owner.state(), CatalogueOwner::State::Whole);
}

// Another file opened while a large one's first records are shown, and not readable: the
// large one's rest is still read, never left pretending the first records are all.
void TestOwner::failedOpenLeavesTheRestToBeRead() {
    QTemporaryDir dir;
    const QString large = writeLarge(dir, "Large");
    const qsizetype all = quarnel::loadCatalogue(QFile::encodeName(large)).catalogue.size();
    CatalogueOwner owner(quarnel::PendingLoad(QFile::encodeName(large), true));
    QVERIFY(!owner.isWhole());
    QSignalSpy failed(&owner, &CatalogueOwner::readFailed);
    owner.open(QFile::encodeName(dir.filePath(QStringLiteral("missing.txt"))));
    QTRY_COMPARE(failed.count(), 1);
    QTRY_VERIFY(owner.isWhole() && owner.state() == CatalogueOwner::State::Whole);
    QCOMPARE(owner.catalogue()->size(), all);
    QCOMPARE(owner.path(), QFile::encodeName(large));
}

void TestOwner::readStopsAtItsNextBlock_data() {
    QTest::addColumn<bool>("cached");
    QTest::newRow("in order") << false;
    QTest::newRow("from the page cache, on several threads") << true;
}

void TestOwner::readStopsAtItsNextBlock() {
    QFETCH(bool, cached);
    QTemporaryDir dir;
    const QString path = writeLarge(dir, "Large");
    constexpr std::size_t block = 64 << 10;
    auto control = std::make_shared<quarnel::ReadControl>();
    quarnel::ReadOptions options;
    options.blockSize = block;
    options.workers = cached ? 1 : 2; // one reader, so "the next block" is one block
    options.parallelWhenCached = cached;
    options.control = control;
    options.afterFirstBlock = [control](int) { control->cancelled = true; };
    const quarnel::LoadResult loaded = quarnel::loadCatalogue(QFile::encodeName(path), options);
    QVERIFY(loaded.cancelled);
    QVERIFY(loaded.failed());
    QCOMPARE(loaded.catalogue.size(), 0);
    QVERIFY2(control->bytesDone <= 2 * block, qPrintable(QString::number(control->bytesDone)));
    QVERIFY(control->bytesTotal > 10 * block);
}

void TestOwner::startupReadNeverTakenStops() {
    QTemporaryDir dir;
    const QString path = writeLarge(dir, "Large");
    auto blocks = std::make_shared<std::atomic<int>>(0);
    quarnel::ReadOptions options;
    options.afterFirstBlock = [blocks](int) { ++*blocks; };
    {
        quarnel::PendingLoad reading(QFile::encodeName(path), true, options);
        QVERIFY(reading.takePreview());
    } // the window that was to take it is gone
    QCOMPARE(blocks->load(), 0);
}

void TestOwner::changeRightAfterAReadIsPickedUp() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Data.txt"));
    QVERIFY(writeFile(path, catalogueBytes({QStringLiteral("One")})));
    HeldReader held;
    CatalogueOwner owner(quarnel::PendingLoad(QFile::encodeName(path)), held.reader());
    held.hold(QFile::encodeName(path));
    owner.reload();
    held.waitStarted(QFile::encodeName(path)); // read as it was: One
    QVERIFY(writeFile(path, catalogueBytes({QStringLiteral("One"), QStringLiteral("Two")})));
    held.release(QFile::encodeName(path));
    QTRY_COMPARE(namesOf(*owner.catalogue()), QStringList{QStringLiteral("One")});
    // The file is compared with the version read, not with itself after the read.
    QTRY_COMPARE(namesOf(*owner.catalogue()),
                 (QStringList{QStringLiteral("One"), QStringLiteral("Two")}));
}

// A file opened is watched only once it is read: a change while it was read is found by
// comparing the file with the version read when the read ends.
void TestOwner::changeWhileOpeningIsPickedUp() {
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("first.txt"));
    const QString second = dir.filePath(QStringLiteral("second.txt"));
    QVERIFY(writeFile(first, catalogueBytes({QStringLiteral("First")})));
    QVERIFY(writeFile(second, catalogueBytes({QStringLiteral("One")})));
    HeldReader held;
    CatalogueOwner owner(quarnel::PendingLoad(QFile::encodeName(first)), held.reader());
    held.hold(QFile::encodeName(second));
    owner.open(QFile::encodeName(second));
    held.waitStarted(QFile::encodeName(second)); // read as it was: One
    QVERIFY(writeFile(second, catalogueBytes({QStringLiteral("One"), QStringLiteral("Two")})));
    held.release(QFile::encodeName(second));
    QTRY_COMPARE(namesOf(*owner.catalogue()),
                 (QStringList{QStringLiteral("One"), QStringLiteral("Two")}));
}

void TestOwner::progressWhileReading() {
    QTemporaryDir dir;
    const QString path = writeLarge(dir, "Large");
    auto gate = std::make_shared<Gate>();
    const auto held = [gate](const QByteArray& file, const quarnel::ReadOptions& options) {
        quarnel::ReadOptions o = options;
        o.blockSize = 64 << 10;
        o.parallelWhenCached = false;
        o.afterFirstBlock = [gate](int) { gate->pass(); };
        return quarnel::loadCatalogue(file, o);
    };
    CatalogueOwner owner(
        quarnel::PendingLoad(QFile::encodeName(dir.filePath(QStringLiteral("none")))), held);
    QSignalSpy progress(&owner, &CatalogueOwner::progressChanged);
    owner.open(QFile::encodeName(path));
    QTRY_VERIFY(gate->hasReached());
    QTRY_VERIFY(progress.count() >= 1);
    const QList<QVariant> last = progress.last();
    QCOMPARE(last.at(1).toLongLong(), QFileInfo(path).size());
    QVERIFY(last.at(0).toLongLong() >= (64 << 10) &&
            last.at(0).toLongLong() < last.at(1).toLongLong());
    QCOMPARE(owner.state(), CatalogueOwner::State::Reading);
    gate->release();
    QTRY_COMPARE(owner.state(), CatalogueOwner::State::Whole);
}

// Appended to every 30 ms without a pause: shown all the same, by the settle deadline.
// A writer that never pauses long enough for the file to settle is read all the same once
// the deadline after its first change has passed, by the clock the test sets.
void TestOwner::writerThatNeverPausesIsShown() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Data.txt"));
    QVERIFY(writeFile(path, catalogueBytes({QStringLiteral("First")})));
    CatalogueOwner owner(quarnel::PendingLoad(QFile::encodeName(path)));
    qint64 now = 0;
    // Never still for an hour: only the deadline reads it.
    owner.setChangeTiming({3'600'000, 2'000, [&now] { return now; }});
    QSignalSpy published(&owner, &CatalogueOwner::catalogueChanged);
    QFile out(path);
    QVERIFY(out.open(QIODevice::Append));
    int lines = 0;
    const auto writeOn = [&] {
        out.write("Game " + QByteArray::number(++lines) + "\tc\r\n");
        out.flush();
    };
    // Written on, well before the deadline: the change is not read yet (the watcher's word
    // of it is handled meanwhile).
    for (const qint64 at : {0, 500, 1'000, 1'500}) {
        now = at;
        writeOn();
        QTest::qWait(50);
        QCOMPARE(published.count(), 0);
    }
    // Past it: the next change is read at once.
    now = 2'000;
    writeOn();
    QTRY_VERIFY(published.count() >= 1);
    QVERIFY(owner.catalogue()->size() > 1);
}

// A name given as bytes that are not text (on the command line) is read and followed by
// those bytes.
void TestOwner::nameThatIsNotTextIsFollowed() {
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.path()) + "/bad\xff\xfe.txt";
    const auto write = [&path](const QByteArray& bytes) {
        FILE* f = std::fopen(path.constData(), "wb");
        const bool ok = f && std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), f) ==
                                 std::size_t(bytes.size());
        return (f ? std::fclose(f) == 0 : false) && ok;
    };
    QVERIFY(write(catalogueBytes({QStringLiteral("One")})));
    // Its twin, the name as text would turn it into, is another file.
    QVERIFY(writeFile(QFile::decodeName(path), catalogueBytes({QStringLiteral("Twin")})));
    CatalogueOwner owner{quarnel::PendingLoad(path)};
    QCOMPARE(namesOf(*owner.catalogue()), QStringList{QStringLiteral("One")});
    QVERIFY(write(catalogueBytes({QStringLiteral("One"), QStringLiteral("Two")})));
    QTRY_COMPARE(namesOf(*owner.catalogue()),
                 (QStringList{QStringLiteral("One"), QStringLiteral("Two")}));
    QCOMPARE(owner.path(), path);
}

void TestOwner::sparseFileIsRefused() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sparse.txt"));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.write(catalogueBytes({QStringLiteral("One")})) > 0);
        QVERIFY(f.resize(qint64(512) << 20)); // 512 MiB, of which a few bytes written
    }
    const quarnel::LoadResult loaded = quarnel::loadCatalogue(QFile::encodeName(path));
    if (!loaded.failed())
        QSKIP("this file system does not tell where a file's holes are");
    QVERIFY2(loaded.error().contains(QStringLiteral("sparse")), qPrintable(loaded.error()));
    QCOMPARE(loaded.catalogue.size(), 0);
}

QTEST_GUILESS_MAIN(TestOwner)
#include "tst_owner.moc"
