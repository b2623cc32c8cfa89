// SPDX-License-Identifier: MIT
// The owner of the open catalogue: which read wins, that reads stop and never pile up, that
// the file is compared with the version read, and that the windows following it never show
// a result of another catalogue. Every race is made by holding a read where the test says.
#include "app/form1.h"
#include "boxanswer.h"
#include "catalogue/catalogueowner.h"
#include "catalogue/reader.h"
#include "findwindow/findwindow.h"
#include "search/form2.h"
#include "testsupport.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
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

namespace {

QStringList namesOf(const quarnel::Catalogue& catalogue) {
    QStringList names;
    for (qsizetype r = 0; r < catalogue.size(); ++r)
        names << catalogue.name(r);
    return names;
}

// Reads files for real, but holds the read of any path the test holds, after reading it
// (so what it returns is the file as it was then) and deaf to being cancelled.
class HeldReader {
public:
    void hold(const QByteArray& path) {
        const std::lock_guard lock(m_mutex);
        m_held.insert(path);
    }
    void release(const QByteArray& path) {
        {
            const std::lock_guard lock(m_mutex);
            m_held.erase(path);
        }
        m_changed.notify_all();
    }
    // Waits until a read of path has been started count times.
    void waitStarted(const QByteArray& path, int count = 1) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] {
            return int(std::count(m_started.begin(), m_started.end(), path)) >= count;
        });
    }
    [[nodiscard]] int started() {
        const std::lock_guard lock(m_mutex);
        return int(m_started.size());
    }
    [[nodiscard]] CatalogueOwner::Reader reader() {
        return [this](const QByteArray& path, const quarnel::ReadOptions&) {
            quarnel::LoadResult loaded = quarnel::loadCatalogue(path);
            std::unique_lock lock(m_mutex);
            m_started.push_back(path);
            m_changed.notify_all();
            m_changed.wait(lock, [&] { return !m_held.contains(path); });
            return loaded;
        };
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::set<QByteArray> m_held;
    std::vector<QByteArray> m_started;
};

// Until the owner's running read has ended and posted its result (not yet handled).
void waitForReadToPost(const CatalogueOwner& owner) {
    while (owner.readsRunning() > 0)
        std::this_thread::yield();
}

// A large catalogue (a preview and a rest), its first record named first.
QString writeLarge(const QTemporaryDir& dir, const char* first) {
    QByteArray bytes =
        catalogueBytes({QString::fromUtf8(first) + QStringLiteral("\tc\tp\tf\ts\td")});
    for (int i = 0; bytes.size() < qsizetype(quarnel::PendingLoad::previewFrom) + 1000; ++i)
        bytes += "Game " + QByteArray::number(i) + "\tcreator\tproblem\tfix\tsound\t2001\r\n";
    const QString path = dir.filePath(QStringLiteral("large.txt"));
    return writeFile(path, bytes) ? path : QString();
}

// A read after its first block waits here until released.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool reached = false;
    bool open = false;
    void pass() {
        std::unique_lock lock(mutex);
        reached = true;
        changed.notify_all();
        changed.wait(lock, [this] { return open; });
    }
    void waitReached() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return reached; });
    }
    [[nodiscard]] bool hasReached() {
        const std::lock_guard lock(mutex);
        return reached;
    }
    void release() {
        {
            const std::lock_guard lock(mutex);
            open = true;
        }
        changed.notify_all();
    }
};

} // namespace

class TestOwner : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { quietOffscreenPlatform(); }
    void newestRequestWins();
    void requestsWhileOneRunsMakeOneMoreRead();
    void restNeverOverwritesAnOpenedCatalogue();
    void failedOpenLeavesTheRestToBeRead();
    void readStopsAtItsNextBlock_data();
    void readStopsAtItsNextBlock();
    void startupReadNeverTakenStops();
    void changeRightAfterAReadIsPickedUp();
    void changeWhileOpeningIsPickedUp();
    void searchDuringAReloadIsOfTheNewCatalogue();
    void reloadSelectsTheSameRecordOfTwins();
    void nothingPretendsToBeWholeWhileTheRestIsRead();
    void progressWhileReading();
    void oneMessageAtATime();
    void writerThatNeverPausesIsShown();
    void nameThatIsNotTextIsRefused();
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

// A reload that lands while a search waits for its names: the results are of the catalogue
// on screen, never positions of the old one against the new (which overran its index).
void TestOwner::searchDuringAReloadIsOfTheNewCatalogue() {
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

void TestOwner::reloadSelectsTheSameRecordOfTwins() {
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

// While the rest of a large file is read, ">>" and the Find window's count wait for it, with
// the wait cursor; the busy cursor shows as long as it is read.
void TestOwner::nothingPretendsToBeWholeWhileTheRestIsRead() {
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

// A file on screen that keeps failing to read after changes on disk: one box, said once until
// a read works again; what the user asks for always gets its box.
void TestOwner::oneMessageAtATime() {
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

// Appended to every 30 ms without a pause: shown all the same, by the settle deadline.
void TestOwner::writerThatNeverPausesIsShown() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Data.txt"));
    QVERIFY(writeFile(path, catalogueBytes({QStringLiteral("First")})));
    CatalogueOwner owner(quarnel::PendingLoad(QFile::encodeName(path)));
    QSignalSpy published(&owner, &CatalogueOwner::catalogueChanged);
    QFile out(path);
    QVERIFY(out.open(QIODevice::Append));
    int lines = 0;
    QTimer writer;
    connect(&writer, &QTimer::timeout, this, [&] {
        out.write("Game " + QByteArray::number(++lines) + "\tc\r\n");
        out.flush();
    });
    writer.start(30);
    // Well past the deadline, well before the writer would stop on its own.
    QTRY_VERIFY_WITH_TIMEOUT(published.count() >= 1, CatalogueOwner::settleDeadlineMs * 4);
    QVERIFY(writer.isActive());
    QVERIFY(owner.catalogue()->size() > 1);
    writer.stop();
}

void TestOwner::nameThatIsNotTextIsRefused() {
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

QTEST_MAIN(TestOwner)
#include "tst_owner.moc"
