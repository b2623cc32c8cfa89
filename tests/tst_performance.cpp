// SPDX-License-Identifier: MIT
// Guards the large-catalogue design without timing anything: a load must cost little
// more memory than the file itself, as holding the bytes plus an index of offsets does.
// One string per field, the easy design, costs well over twice the file.
#include "catalogue/catalogue.h"
#include "catalogue/reader.h"
#include "engine/namesearch.h"
#include "generator.h"
#include "testsupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A field of /proc/self/status in KiB, or -1.
qint64 statusKiB(const QByteArray& key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Starts a new peak: the high-water mark falls back to what is resident now.
bool resetPeak() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

} // namespace

class TestPerformance : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void loadPeakMemoryIsCloseToTheFileSize();
};

void TestPerformance::loadPeakMemoryIsCloseToTheFileSize() {
    constexpr qsizetype records = 300'000; // about 38 MB
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Data.txt"));
    qint64 fileBytes = 0;
    {
        const QByteArray bytes = quarnel::generateCatalogue(records, 7);
        QVERIFY(writeFile(path, bytes));
        fileBytes = bytes.size();
        QVERIFY(fileBytes > 30'000'000);
    }
    if (!resetPeak() || statusKiB("VmHWM") < 0)
        QSKIP("this system does not report peak memory");
    const qint64 before = statusKiB("VmRSS");

    const quarnel::LoadResult loaded = quarnel::loadCatalogue(path);
    QVERIFY(!loaded.failed());
    QCOMPARE(loaded.catalogue.size(), records);
    // Names are read from the stored bytes: a search touches them all and must not keep
    // decoded copies.
    QVERIFY(quarnel::findNames(loaded.catalogue, QStringLiteral("Star")).size() > 0);

    // A sanitizer's allocator and shadow memory are counted in the process's: there the load
    // runs, unmeasured (the build for use measures it).
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("AddressSanitizer's allocator is counted in the process's memory: the load ran, "
          "unmeasured");
#endif
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
    QSKIP("ThreadSanitizer's shadow memory is counted in the process's: the load ran, "
          "unmeasured");
#endif
#endif
    const qint64 peakGrowth = (statusKiB("VmHWM") - before) * 1024;
    qInfo("file %lld bytes, peak growth %lld bytes (%.2fx)", fileBytes, peakGrowth,
          double(peakGrowth) / double(fileBytes));
    QVERIFY2(peakGrowth < fileBytes * 3 / 2, "loading costs far more memory than the file");
    QVERIFY(peakGrowth >= fileBytes); // the measure sees the load at all
}

QTEST_GUILESS_MAIN(TestPerformance)
#include "tst_performance.moc"
