// SPDX-License-Identifier: MIT
#include "reader.h"

#include "parallel.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#endif

namespace quarnel {

namespace {

// The reasons are kept in English, as standard error says them, and marked for translation,
// as the window says them. The system's commonest errors are among them, in the words the
// C library uses for them.
constexpr char reasonContext[] = "quarnel::LoadResult";
struct SystemError {
    int number;
    const char* text;
};
constexpr SystemError systemErrors[] = {
    {ENOENT, QT_TRANSLATE_NOOP("quarnel::LoadResult", "No such file or directory")},
    {EACCES, QT_TRANSLATE_NOOP("quarnel::LoadResult", "Permission denied")},
    {EPERM, QT_TRANSLATE_NOOP("quarnel::LoadResult", "Operation not permitted")},
    {ENOTDIR, QT_TRANSLATE_NOOP("quarnel::LoadResult", "Not a directory")},
    {ELOOP, QT_TRANSLATE_NOOP("quarnel::LoadResult", "Too many levels of symbolic links")},
    {ENAMETOOLONG, QT_TRANSLATE_NOOP("quarnel::LoadResult", "File name too long")},
    {EIO, QT_TRANSLATE_NOOP("quarnel::LoadResult", "Input/output error")},
    {ENOMEM, QT_TRANSLATE_NOOP("quarnel::LoadResult", "Cannot allocate memory")},
    {EMFILE, QT_TRANSLATE_NOOP("quarnel::LoadResult", "Too many open files")},
    {EAGAIN, QT_TRANSLATE_NOOP("quarnel::LoadResult", "Resource temporarily unavailable")},
};

const QString notEnoughMemory =
    QStringLiteral(QT_TRANSLATE_NOOP("quarnel::LoadResult", "not enough memory to read it"));
const QString notARegularFile =
    QStringLiteral(QT_TRANSLATE_NOOP("quarnel::LoadResult", "not a regular file"));

} // namespace

QString LoadResult::error() const {
    if (errorNumber == 0)
        return reason;
    for (const SystemError& known : systemErrors) {
        if (known.number == errorNumber)
            return QString::fromLatin1(known.text);
    }
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}

QString LoadResult::shownError() const {
    const QString english = error();
    return QCoreApplication::translate(reasonContext, english.toUtf8().constData());
}

namespace {

#ifdef Q_OS_UNIX

// Closes a file descriptor at the end of its scope.
struct FdCloser {
    explicit FdCloser(int descriptor) : fd(descriptor) {}
    FdCloser(const FdCloser&) = delete;
    FdCloser& operator=(const FdCloser&) = delete;
    ~FdCloser() { ::close(fd); }
    int fd;
};

struct FileState {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};

    static FileState of(const struct stat& st) {
        return {st.st_dev, st.st_ino, st.st_size, st.st_mtim};
    }
    friend bool operator==(const FileState& a, const FileState& b) {
        return a.device == b.device && a.inode == b.inode && a.size == b.size &&
               a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec;
    }
};

// What is free for a new block of memory, or nothing when the system does not say. A file
// that cannot fit is refused at once, before the system would start to swap it in.
std::optional<std::size_t> availableMemory() {
#ifdef Q_OS_LINUX
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (!meminfo.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray& line : meminfo.readAll().split('\n')) {
        if (line.startsWith("MemAvailable:")) {
            bool ok = false;
            const qulonglong kib = line.mid(13).trimmed().split(' ').value(0).toULongLong(&ok);
            if (ok)
                return std::size_t(kib) * 1024;
        }
    }
#endif
    return std::nullopt;
}

struct Attempt {
    Catalogue::Bytes bytes;
    ByteCounts counts;
    bool counted = false; // counts cover all of bytes
    bool consistent = false;
    int errorNumber = 0;
    QString reason;
    bool cancelled = false;
    FileStamp stamp; // of the bytes read, from the open descriptor
};

FileStamp stampFrom(const struct stat& info) {
    FileStamp stamp;
    stamp.exists = true;
    stamp.device = quint64(info.st_dev);
    stamp.inode = quint64(info.st_ino);
    stamp.size = qint64(info.st_size);
    stamp.modifiedNs = qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    return stamp;
}

bool cancelled(const ReadOptions& options) {
    return options.control && options.control->cancelled.load(std::memory_order_relaxed);
}

// Whether a large file is mostly holes (a sparse file: its size set, little written): read,
// its zeros would take all that memory for no record. Where the file system cannot tell,
// it is read.
bool mostlyHoles(int fd, std::size_t size) {
#if defined(SEEK_DATA) && defined(SEEK_HOLE)
    if (size < (std::size_t(64) << 20))
        return false;
    std::size_t data = 0;
    off_t at = 0;
    while (at < off_t(size)) {
        const off_t start = ::lseek(fd, at, SEEK_DATA);
        if (start < 0) {
            if (errno != ENXIO)
                return false; // the file system does not say
            break;            // no data after at
        }
        const off_t end = ::lseek(fd, start, SEEK_HOLE);
        if (end < 0)
            return false;
        data += std::size_t(end - start);
        at = end;
    }
    ::lseek(fd, 0, SEEK_SET);
    return data < size / 2;
#else
    (void)fd;
    (void)size;
    return false;
#endif
}

// Whether the file's bytes are all in the page cache, judged by reading its first, middle
// and last blocks into their places without waiting for a disk (RWF_NOWAIT): a file read
// or written a moment ago is, a file on a cold disk is not.
bool cachedWhole(int fd, char* data, std::size_t size, std::size_t block) {
#if defined(RWF_NOWAIT)
    const std::size_t blocks = (size + block - 1) / block;
    for (const std::size_t k : {std::size_t(0), blocks / 2, blocks - 1}) {
        const std::size_t from = k * block, length = std::min(block, size - from);
        iovec into{data + from, length};
        const ssize_t n = ::preadv2(fd, &into, 1, off_t(from), RWF_NOWAIT);
        if (n < 0 || std::size_t(n) != length)
            return false;
    }
    return true;
#else
    (void)fd, (void)data, (void)size, (void)block;
    return false;
#endif
}

// One read of the file as it is now: at most the size it had when opened, read in order in
// large blocks (one sequential stream suits a disk best) while the other threads count
// each block as it arrives. Never mapped: another program may truncate the file.
// What a read of a file's blocks got: how many bytes from the start, the first error, and
// (when it counted them as they came) the counts of all of them.
struct BlockRead {
    std::size_t got = 0;
    int error = 0;
    bool counted = false;
    ByteCounts counts;
};

// A cached block is read and counted in slices of this many bytes, each counted while it
// is still in the core's cache rather than in one more pass over the whole file.
constexpr std::size_t sliceBytes = std::size_t(256) << 10;

// What a read past the page cache asks of its memory, offsets and lengths: a multiple of
// the device's block, which is at most this on the disks in use.
constexpr std::size_t directAlignment = 4096;

// A file read by all threads at once, each its own blocks. In the page cache, a read is a
// copy, and copies on every core at once are many times faster than one stream. Not in
// it, the blocks are read straight from the disk into their places (directFd, opened with
// O_DIRECT), many at a time: a read through the page cache would have the system find
// memory for the file twice, and on a virtual machine that is what a cold read waits on.
// Each block's inside is counted as it arrives; the few bytes around each block's end,
// which look into its neighbours, once all are in.
class ParallelRead {
public:
    ParallelRead(int fd, int directFd, char* data, std::size_t size, std::size_t block,
                 const ReadOptions& options, int attempt)
        : m_fd(fd), m_directFd(directFd), m_data(data), m_size(size), m_block(block),
          m_blocks((size + block - 1) / block),
          m_directEnd(directFd >= 0 ? size / directAlignment * directAlignment : 0),
          m_counting(block > 2 * reach), m_options(options), m_attempt(attempt),
          m_blockCounts(m_counting ? m_blocks : 0), m_shortAt(size) {}

    [[nodiscard]] BlockRead run(unsigned threads) {
        {
            std::vector<std::jthread> readers;
            try {
                for (unsigned i = 1; i < threads; ++i)
                    readers.emplace_back([this] { readBlocks(); });
            } catch (const std::system_error&) {
                // Fewer threads: this one reads what is left.
            }
            readBlocks();
        }
        BlockRead read{m_shortAt.load(), m_error.load(), false, {}};
        if (m_counting && read.got == m_size) {
            read.counted = true;
            for (std::size_t k = 0; k < m_blocks; ++k) {
                read.counts += m_blockCounts[k];
                if (k + 1 < m_blocks) // between this block's inside and the next one's
                    read.counts +=
                        countBytes(m_data, inside(k).second, inside(k + 1).first, m_size);
            }
        }
        return read;
    }

private:
    // A character or a CR LF reaches at most three bytes over a block's end.
    static constexpr std::size_t reach = 3;

    // The bytes of block k counted as it arrives: all but those within reach of its ends.
    [[nodiscard]] std::pair<std::size_t, std::size_t> inside(std::size_t k) const {
        const std::size_t from = k * m_block, to = std::min(m_size, from + m_block);
        const std::size_t end = k + 1 == m_blocks ? m_size : to - reach;
        return {k == 0 ? 0 : std::min(from + reach, end), end};
    }

    void readBlocks() {
        for (;;) {
            if (cancelled(m_options)) {
                m_shortAt = 0; // nothing of it is shown
                return;
            }
            const std::size_t k = m_nextBlock.fetch_add(1);
            if (k >= m_blocks)
                return;
            readBlock(k);
            if (k == 0 && m_options.afterFirstBlock)
                m_options.afterFirstBlock(m_attempt);
        }
    }

    // Block k, a slice at a time, each slice counted while it is in the core's cache (past
    // the page cache, the whole block at once: what the disk writes is in no core's cache).
    void readBlock(std::size_t k) {
        const std::size_t from = k * m_block, to = std::min(m_size, from + m_block);
        const auto [countFrom, countTo] = m_counting ? inside(k) : std::pair{from, from};
        std::size_t at = from, counted = countFrom;
        while (at < to) {
            const ssize_t n = readAt(at, to);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                int none = 0;
                m_error.compare_exchange_strong(none, errno);
                break;
            }
            if (n == 0)
                break; // the file shrank
            at += std::size_t(n);
            // What is counted may look three bytes past its end: those are in too.
            const std::size_t upTo =
                std::min(countTo, at == m_size ? at : at - std::min(at, reach));
            if (upTo > counted) {
                m_blockCounts[k] += countBytes(m_data, counted, upTo, m_size);
                counted = upTo;
            }
        }
        if (at < to) {
            std::size_t seen = m_shortAt.load();
            while (at < seen && !m_shortAt.compare_exchange_weak(seen, at)) {
            }
        }
        if (m_options.control)
            m_options.control->bytesDone += at - from;
    }

    // Some of [at, to): past the page cache in one read where the file's blocks allow it
    // (all but its last few bytes), else, and where the file system refuses that, through
    // the cache a slice at a time.
    ssize_t readAt(std::size_t at, std::size_t to) {
        if (at < m_directEnd && at % directAlignment == 0 && !m_directRefused.load()) {
            const std::size_t end = std::min(to, m_directEnd);
            const ssize_t n = ::pread(m_directFd, m_data + at, end - at, off_t(at));
            if (n >= 0 || errno != EINVAL)
                return n;
            m_directRefused = true;
        }
        return ::pread(m_fd, m_data + at, std::min(to - at, sliceBytes), off_t(at));
    }

    const int m_fd, m_directFd;
    char* const m_data;
    const std::size_t m_size, m_block, m_blocks, m_directEnd;
    const bool m_counting;
    const ReadOptions& m_options;
    const int m_attempt;
    std::vector<ByteCounts> m_blockCounts;
    std::atomic<std::size_t> m_nextBlock{0};
    std::atomic<std::size_t> m_shortAt;
    std::atomic<int> m_error{0};
    std::atomic<bool> m_directRefused{false};
};

BlockRead readInParallel(int fd, int directFd, char* data, std::size_t size, std::size_t block,
                         unsigned threads, const ReadOptions& options, int attempt) {
    return ParallelRead(fd, directFd, data, size, block, options, attempt).run(threads);
}

// A file read from the disk, in order, one block at a time, while the other threads count
// the blocks that have arrived.
class InOrderCountedRead {
public:
    InOrderCountedRead(int fd, char* data, std::size_t size, std::size_t block,
                       const ReadOptions& options, int attempt)
        : m_fd(fd), m_data(data), m_size(size), m_block(block),
          m_blocks((size + block - 1) / block), m_options(options), m_attempt(attempt),
          m_blockCounts(m_blocks) {}

    [[nodiscard]] BlockRead run(unsigned threads) {
        BlockRead read;
        {
            std::vector<std::jthread> counters;
            try {
                for (unsigned i = 1; i < threads; ++i)
                    counters.emplace_back([this] { countBlocks(); });
            } catch (const std::system_error&) {
                // Fewer threads: the blocks left over are counted below.
            }
            readAll(read);
            if (counters.empty())
                countBlocks();
        }
        if (read.got == m_size && m_nextBlock.load() >= m_blocks) {
            read.counted = true;
            for (const ByteCounts& c : m_blockCounts)
                read.counts += c;
        }
        return read;
    }

private:
    // Each block once the bytes it looks at have arrived.
    void countBlocks() {
        for (;;) {
            const std::size_t k = m_nextBlock.fetch_add(1);
            if (k >= m_blocks)
                return;
            const std::size_t from = k * m_block, to = std::min(m_size, from + m_block);
            // A character or a CR LF may reach three bytes into the next block.
            const std::size_t needed = std::min(m_size, to + 3);
            {
                std::unique_lock lock(m_mutex);
                m_arrivedMore.wait(lock, [&] { return m_arrived >= needed || m_finished; });
                if (m_arrived < needed)
                    return; // the read ended short: nothing left to count
            }
            m_blockCounts[k] = countBytes(m_data, from, to, m_size);
        }
    }

    void publish(std::size_t n, bool done) {
        {
            const std::lock_guard lock(m_mutex);
            m_arrived = n;
            m_finished = done;
        }
        m_arrivedMore.notify_all();
    }

    void readAll(BlockRead& read) {
        std::size_t& got = read.got;
        while (got < m_size && !cancelled(m_options)) {
            const ssize_t n =
                ::pread(m_fd, m_data + got, std::min(m_block, m_size - got), off_t(got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                read.error = errno;
                break;
            }
            if (n == 0)
                break; // the file shrank
            const bool firstBlock = got == 0;
            got += std::size_t(n);
            if (m_options.control)
                m_options.control->bytesDone = got;
            publish(got, false);
            if (firstBlock && m_options.afterFirstBlock)
                m_options.afterFirstBlock(m_attempt);
        }
        publish(got, true);
    }

    const int m_fd;
    char* const m_data;
    const std::size_t m_size, m_block, m_blocks;
    const ReadOptions& m_options;
    const int m_attempt;
    std::vector<ByteCounts> m_blockCounts;
    std::mutex m_mutex;
    std::condition_variable m_arrivedMore;
    std::size_t m_arrived = 0; // bytes read so far, guarded by m_mutex
    bool m_finished = false;   // the read has ended, whole or not
    std::atomic<std::size_t> m_nextBlock{0};
};

BlockRead readInOrderCounting(int fd, char* data, std::size_t size, std::size_t block,
                              unsigned threads, const ReadOptions& options, int attempt) {
    return InOrderCountedRead(fd, data, size, block, options, attempt).run(threads);
}

// Whether the opened file can be read as a catalogue: a regular file, not mostly holes,
// that fits in memory. Sets what it is, or why not, in a.
bool readable(int fd, const ReadOptions& options, Attempt& a, struct stat& before) {
    if (::fstat(fd, &before) != 0) {
        a.errorNumber = errno;
        return false;
    }
    if (S_ISDIR(before.st_mode)) {
        a.reason =
            QStringLiteral(QT_TRANSLATE_NOOP("quarnel::LoadResult", "is a folder, not a file"));
        return false;
    }
    if (!S_ISREG(before.st_mode)) {
        a.reason = notARegularFile;
        return false;
    }
    const auto size = std::size_t(before.st_size);
    a.stamp = stampFrom(before);
    if (options.control) {
        options.control->bytesTotal = size;
        options.control->bytesDone = 0;
    }
    if (cancelled(options)) {
        a.cancelled = true;
        return false;
    }
    if (mostlyHoles(fd, size)) {
        a.reason = QStringLiteral(QT_TRANSLATE_NOOP(
            "quarnel::LoadResult", "it is mostly empty space (a sparse file), not a catalogue"));
        return false;
    }
    if (const std::optional<std::size_t> free = availableMemory(); free && size > *free) {
        a.reason = notEnoughMemory;
        return false;
    }
    return true;
}

// A second descriptor of the file open as fd that reads past the page cache, or -1 where
// the file system has none. Opened through the first one's entry in /proc, not by its
// name: that name may be another file's by now.
int openDirect(int fd, const struct stat& opened) {
#if defined(O_DIRECT)
    char entry[40];
    std::snprintf(entry, sizeof entry, "/proc/self/fd/%d", fd);
    const int direct = ::open(entry, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_DIRECT);
    struct stat st {};
    if (direct >= 0 &&
        (::fstat(direct, &st) != 0 || st.st_dev != opened.st_dev || st.st_ino != opened.st_ino)) {
        ::close(direct);
        return -1;
    }
    return direct;
#else
    (void)fd, (void)opened;
    return -1;
#endif
}

// The file's bytes into a.bytes: in parallel when it is in the page cache, or can be read
// past it; otherwise in order.
BlockRead readBytes(int fd, const struct stat& opened, const ReadOptions& options, int attempt,
                    Attempt& a) {
    const auto size = std::size_t(opened.st_size);
#ifdef POSIX_FADV_SEQUENTIAL
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    a.bytes.resize(size);
    char* const data = a.bytes.data();
    const std::size_t block = std::max<std::size_t>(options.blockSize, 1);
    const std::size_t blocks = (size + block - 1) / block;
    const unsigned threads = unsigned(std::min<std::size_t>(
        options.workers ? options.workers : usableCores(), std::max<std::size_t>(blocks, 1)));
    if (options.parallelWhenCached && blocks > 1) {
        if (!options.readAsCold && cachedWhole(fd, data, size, block))
            return readInParallel(fd, -1, data, size, block, threads, options, attempt);
        const bool aligned = block % directAlignment == 0 &&
                             reinterpret_cast<std::uintptr_t>(data) % directAlignment == 0;
        if (const int direct = aligned ? openDirect(fd, opened) : -1; direct >= 0) {
            const FdCloser closer{direct};
            return readInParallel(fd, direct, data, size, block, threads, options, attempt);
        }
    }
#ifdef POSIX_FADV_WILLNEED
    // All of it is read: asked for at once, the whole file is queued for the disk (in a few
    // milliseconds) rather than a read-ahead window at a time. From a cold cache, half the
    // reads of 10,000,000 records took 3.4 to 4.6 s without this, and none over 0.5 s with it.
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_WILLNEED);
#endif
    return readInOrderCounting(fd, a.bytes.data(), size, block, threads, options, attempt);
}

Attempt readOnce(const QByteArray& path, const ReadOptions& options, int attempt) {
    Attempt a;
    // Without blocking (a named pipe would otherwise wait for a writer); the opened file
    // itself is checked, so what is read is what was checked.
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        a.errorNumber = errno;
        return a;
    }
    const FdCloser closer{fd};
    struct stat before {};
    if (!readable(fd, options, a, before))
        return a;
    const auto size = std::size_t(before.st_size);
    const BlockRead read = readBytes(fd, before, options, attempt, a);
    if (read.error != 0 || cancelled(options)) {
        a.errorNumber = read.error;
        a.cancelled = read.error == 0;
        a.bytes = {};
        return a;
    }
    // Changed meanwhile: grown, shrunk, rewritten or replaced by another file.
    struct stat after {
    }, named{};
    const bool same = read.got == size && ::fstat(fd, &after) == 0 &&
                      FileState::of(after) == FileState::of(before) &&
                      ::stat(path.constData(), &named) == 0 && named.st_dev == before.st_dev &&
                      named.st_ino == before.st_ino;
    a.consistent = same;
    if (read.got < size)
        a.bytes.resize(read.got); // keeps the block: trimming it would copy the whole file
    if (same && read.counted) {
        a.counted = true;
        a.counts = read.counts;
    }
    return a;
}

LoadResult readFile(const QByteArray& path, const ReadOptions& options) {
    LoadResult result;
    Attempt a;
    for (int attempt = 0;; ++attempt) {
        a = readOnce(path, options, attempt);
        if (a.cancelled || a.errorNumber != 0 || !a.reason.isEmpty()) {
            result.cancelled = a.cancelled;
            result.errorNumber = a.errorNumber;
            result.reason = a.reason;
            return result;
        }
        if (a.consistent)
            break;
        if (attempt >= options.rereads) {
            result.warning = QStringLiteral("the file kept changing while it was read; "
                                            "showing what was read");
            break;
        }
        a.bytes = {}; // before the next read allocates its own
    }
    result.stamp = a.stamp;
    if (cancelled(options)) {
        result.cancelled = true; // not indexed: nobody is waiting for it any more
        return result;
    }
    // A part for each 8 MiB (small files in one: threads cost more than they save there),
    // never more than the threads asked for.
    const unsigned parts = std::min(partsFor(qint64(a.bytes.size()), 0, qint64(8) << 20),
                                    options.workers ? options.workers : usableCores());
    result.catalogue = a.counted ? Catalogue::fromCounted(std::move(a.bytes), a.counts, parts)
                                 : Catalogue::fromBytes(std::move(a.bytes), parts);
    return result;
}

#else

LoadResult readFile(const QByteArray& path, const ReadOptions&) {
    LoadResult result;
    const QString name = QFile::decodeName(path);
    const QFileInfo info(name);
    if (!info.isFile()) {
        result.reason =
            info.exists() ? notARegularFile : QStringLiteral("No such file or directory");
        return result;
    }
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) {
        result.reason = file.errorString();
        return result;
    }
    result.catalogue = Catalogue::fromBytes(QByteArrayView(file.readAll()));
    return result;
}

#endif

} // namespace

LoadResult loadCatalogue(const QByteArray& nativePath, const ReadOptions& options) {
    try {
        return readFile(nativePath, options);
    } catch (const std::bad_alloc&) {
        // A file larger than memory leaves the program running with an empty list.
        LoadResult result;
        result.reason = notEnoughMemory;
        return result;
    } catch (const std::system_error& e) { // no thread to read a part with
        LoadResult result;
        result.errorNumber = e.code().value() ? e.code().value() : EAGAIN;
        return result;
    }
}

LoadResult loadCatalogue(const QByteArray& nativePath) {
    return loadCatalogue(nativePath, ReadOptions{});
}

LoadResult loadCatalogue(const QString& path) {
    return loadCatalogue(QFile::encodeName(path));
}

std::optional<QByteArray> executableFolder() {
#ifdef Q_OS_LINUX
    // The link's bytes as they are: a folder whose name is not valid in the locale's
    // encoding must not turn into some other folder on the way through a QString.
    QByteArray target(4096, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", target.data(), std::size_t(target.size()));
        if (n < 0)
            return std::nullopt;
        if (n < target.size()) {
            target.truncate(n);
            break;
        }
        target.resize(target.size() * 2);
    }
    // A deleted executable (replaced by an upgrade while running) is no folder to read from.
    if (!target.startsWith('/') || target.endsWith(" (deleted)"))
        return std::nullopt;
    const qsizetype slash = target.lastIndexOf('/');
    return slash == 0 ? QByteArray("/") : target.left(slash);
#else
    const QString dir = QCoreApplication::applicationDirPath();
    if (dir.isEmpty() || !QFileInfo(dir).isAbsolute())
        return std::nullopt;
    return QFile::encodeName(dir);
#endif
}

namespace {

QByteArray inFolder(const QByteArray& folder, const char* name) {
    return folder + (folder.endsWith('/') ? "" : "/") + name;
}

// A path relative to folder, each leading "../" taking one folder off: the folder is a real
// path (no links in it), so this names what the system would reach too.
QByteArray besideFolder(QByteArray folder, QByteArrayView relative) {
    while (relative.startsWith("../")) {
        while (folder.size() > 1 && folder.endsWith('/'))
            folder.chop(1);
        const qsizetype slash = folder.lastIndexOf('/');
        folder = slash <= 0 ? QByteArray("/") : folder.left(slash);
        relative = relative.sliced(3);
    }
    return inFolder(folder, relative.toByteArray().constData());
}

// Anything by that name, even one that cannot be read: its reader says why.
bool exists(const QByteArray& path) {
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0;
}

} // namespace

CataloguePlaces systemCataloguePlaces() {
    CataloguePlaces places;
    places.programFolder = executableFolder();
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!data.isEmpty() && QFileInfo(data).isAbsolute())
        places.userDataFolder = QFile::encodeName(data);
    return places;
}

std::optional<QByteArray> chooseCatalogue(const CataloguePlaces& places) {
    const std::optional<QByteArray>& own = places.programFolder;
    const std::optional<QByteArray> beside =
        own ? std::optional<QByteArray>(inFolder(*own, "Data.txt")) : std::nullopt;
    if (beside && exists(*beside))
        return beside;
    if (places.userDataFolder.startsWith('/')) {
        const QByteArray users = inFolder(places.userDataFolder, "quarnel/Data.txt");
        if (exists(users))
            return users;
    }
    if (own) {
        // From the executable's real folder, where the install put the sample relative to
        // it (../share/quarnel/sample/Data.txt for bin/ and share/ of one prefix).
        const QByteArray sample = besideFolder(*own, QUARNEL_SAMPLE_FROM_PROGRAM);
        if (exists(sample))
            return sample;
    }
    return beside;
}

std::optional<QByteArray> defaultCataloguePath() {
    return chooseCatalogue(systemCataloguePlaces());
}

namespace {

LoadResult loadOrSay(const std::optional<QByteArray>& path, const ReadOptions& options) {
    if (path)
        return loadCatalogue(*path, options);
    LoadResult none;
    none.reason = QStringLiteral(
        QT_TRANSLATE_NOOP("quarnel::LoadResult", "the program's own folder is unknown"));
    return none;
}

// The records of a file's first bytes, up to its last line end there: the line it cuts
// may go on past them. Nothing when they hold no whole record.
std::shared_ptr<const Catalogue> previewOf(QByteArrayView head) {
    if (head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF"))
        return nullptr; // UTF-16: a line end's byte there is half a character
    qsizetype cut = head.lastIndexOf('\n');
    if (cut < 0)
        cut = head.lastIndexOf('\r');
    if (cut < 0)
        return nullptr;
    auto preview = std::make_shared<Catalogue>(Catalogue::fromBytes(head.first(cut + 1)));
    if (preview->isEmpty())
        return nullptr;
    return preview;
}

// The preview of a regular file of at least previewFrom bytes; nothing for any other. The
// whole read that follows checks the file again and says what is wrong with it.
std::shared_ptr<const Catalogue> readPreview(const QByteArray& path) {
#ifdef Q_OS_UNIX
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    const FdCloser closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        std::size_t(info.st_size) < PendingLoad::previewFrom)
        return nullptr;
    QByteArray head(qsizetype(PendingLoad::previewBytes), Qt::Uninitialized);
    qsizetype have = 0;
    while (have < head.size()) {
        const ssize_t n = ::pread(fd, head.data() + have, std::size_t(head.size() - have), have);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        have += qsizetype(n);
    }
    return previewOf(QByteArrayView(head).first(have));
#else
    (void)path;
    return nullptr;
#endif
}

} // namespace

bool continues(const Catalogue& head, const Catalogue& whole) {
    if (head.encoding() != whole.encoding() || head.size() > whole.size())
        return false;
    for (qsizetype row = 0; row < head.size(); ++row) {
        const std::array<QByteArrayView, FieldCount> a = head.rawFields(row);
        const std::array<QByteArrayView, FieldCount> b = whole.rawFields(row);
        if (!std::equal(a.begin(), a.end(), b.begin()))
            return false;
    }
    return true;
}

PendingLoad::PendingLoad(std::optional<QByteArray> nativePath)
    : PendingLoad(std::move(nativePath), false) {}

PendingLoad::PendingLoad(std::optional<QByteArray> nativePath, bool preview, ReadOptions options)
    : m_path(std::move(nativePath)), m_progress(std::make_shared<Progress>()) {
    if (!options.control)
        options.control = std::make_shared<ReadControl>();
    m_control = options.control;
    // Qt takes the first thread that asks for its thread data as the program's main
    // thread: this one asks before the reading thread can (which would otherwise, racing
    // with QApplication, sometimes be taken for it).
    (void)QThread::currentThread();
    try {
        m_reading =
            std::async(std::launch::async, [path = m_path, preview, options = std::move(options),
                                            progress = m_progress] {
                // Said done however the read ends, so that no one waits for a preview forever.
                struct Done {
                    Progress& p;
                    ~Done() {
                        const std::lock_guard lock(p.mutex);
                        p.done = true;
                        p.changed.notify_all();
                    }
                } done{*progress};
                if (preview && path) {
                    if (std::shared_ptr<const Catalogue> first = readPreview(*path)) {
                        std::unique_lock lock(progress->mutex);
                        progress->preview = std::move(first);
                        progress->changed.notify_all();
                        progress->changed.wait(lock, [&] { return progress->goOn; });
                    }
                }
                if (options.control->cancelled) {
                    LoadResult stopped;
                    stopped.cancelled = true;
                    return stopped;
                }
                return loadOrSay(path, options);
            });
    } catch (const std::system_error&) {
    }
}

void PendingLoad::goOn() {
    if (!m_progress)
        return; // moved from
    const std::lock_guard lock(m_progress->mutex);
    m_progress->goOn = true;
    m_progress->changed.notify_all();
}

PendingLoad::~PendingLoad() {
    cancel(); // a read for a window that is gone stops now (the future waits for it)
}

void PendingLoad::cancel() {
    if (m_control)
        m_control->cancelled = true;
    goOn();
}

QString PendingLoad::shownPath() const {
    return m_path ? QFile::decodeName(*m_path) : QStringLiteral("Data.txt");
}

LoadResult PendingLoad::take() {
    goOn();
    if (m_reading.valid())
        return m_reading.get();
    return loadOrSay(m_path, {});
}

std::shared_ptr<const Catalogue> PendingLoad::takePreview() {
    if (!m_reading.valid())
        return nullptr;
    std::unique_lock lock(m_progress->mutex);
    m_progress->changed.wait(lock, [this] { return m_progress->preview || m_progress->done; });
    if (m_progress->done)
        return nullptr; // the whole catalogue is there: no need for a part of it
    return std::move(m_progress->preview);
}

FileStamp stampOf(const QByteArray& nativePath) {
    struct stat info {};
    if (::stat(nativePath.constData(), &info) != 0)
        return {};
    return stampFrom(info);
}

} // namespace quarnel
