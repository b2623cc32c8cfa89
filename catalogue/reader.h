// SPDX-License-Identifier: MIT
#pragma once

#include "catalogue.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>

namespace quarnel {

// What a file was like at one moment, to tell whether it has changed since.
struct FileStamp {
    bool exists = false;
    quint64 device = 0, inode = 0;
    qint64 size = 0, modifiedNs = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};
[[nodiscard]] FileStamp stampOf(const QByteArray& nativePath);

// Shared by a read and whoever waits for it: how far it has come, and a way to stop it at
// its next block.
struct ReadControl {
    std::atomic<bool> cancelled{false};
    std::atomic<std::size_t> bytesDone{0};
    std::atomic<std::size_t> bytesTotal{0};
};

// A catalogue read from disk, or the reason it could not be read.
struct LoadResult {
    Catalogue catalogue;
    // The file as it was when the bytes shown were read (its descriptor's, checked again
    // after the read): a change after that differs from it, however soon it came.
    FileStamp stamp;
    // Stopped on request before it was whole: nothing to show, nothing to say.
    bool cancelled = false;
    // Why the file could not be read: an error number, or a reason of its own.
    int errorNumber = 0;
    QString reason;
    // Set when the file was read but not as one consistent version (it kept changing).
    QString warning;

    [[nodiscard]] bool failed() const { return cancelled || errorNumber != 0 || !reason.isEmpty(); }
    // The reason in words, in English as standard error says it; formed on the caller's
    // thread, never on a reading thread.
    [[nodiscard]] QString error() const;
    // The same in the user's language, as the window says it.
    [[nodiscard]] QString shownError() const;
};

struct ReadOptions {
    // The file is read in blocks of this size while other threads count what has arrived.
    std::size_t blockSize = std::size_t(8) << 20;
    // Threads for counting and indexing; 0: as many as the cores the process may use.
    unsigned workers = 0;
    // A file that changes while it is read is read again, at most this many more times.
    int rereads = 3;
    // A file is read by all threads at once, each its own blocks: copied from the page
    // cache when all of it is there (judged by its start, middle and end), else straight
    // from the disk past the cache, where the file system can and the blocks are of whole
    // pages. Otherwise, or when this is false, it is read in order through the cache.
    bool parallelWhenCached = true;
    // For tests: a file is read as one not in the page cache is, whatever the cache holds.
    bool readAsCold = false;
    // Called once per read, after its first block (for tests: a file changing meanwhile).
    std::function<void(int attempt)> afterFirstBlock;
    // Progress and cancellation; none: the read cannot be stopped.
    std::shared_ptr<ReadControl> control;
};

// Reads the catalogue file at nativePath (the file name as the system's bytes). Only a
// regular file is opened; anything else (missing, a folder, a pipe, unreadable) gives an
// empty catalogue and the reason. At most the size the file had when opened is read.
[[nodiscard]] LoadResult loadCatalogue(const QByteArray& nativePath, const ReadOptions& options);
[[nodiscard]] LoadResult loadCatalogue(const QByteArray& nativePath);
[[nodiscard]] LoadResult loadCatalogue(const QString& path);

// What a catalogue read from a stream (FILE "-": standard input) may hold at the most:
// more than a 10,000,000-record catalogue needs (1.3 GB), less than an endless input
// ("yes |") could take of the machine's memory.
inline constexpr std::size_t streamLimit = std::size_t(2) << 30; // 2 GiB

// Reads the catalogue in all that descriptor fd gives until its end, up to limit bytes: a
// longer input is refused ("larger than ..."), and so is one there is not memory for, with
// the reason; nothing is read past limit + 1 bytes.
[[nodiscard]] LoadResult loadCatalogueFrom(int fd, std::size_t limit = streamLimit);

// The folder that holds the running executable, as the system's bytes, found from the
// executable's real path; nothing when the system does not say.
[[nodiscard]] std::optional<QByteArray> executableFolder();

// The places the program may find its catalogue in, as the system's bytes.
struct CataloguePlaces {
    // The executable's folder; nothing when unknown.
    std::optional<QByteArray> programFolder;
    // The user's data folder ($XDG_DATA_HOME, normally ~/.local/share); empty: none.
    QByteArray userDataFolder;
};
[[nodiscard]] CataloguePlaces systemCataloguePlaces();

// Which catalogue to read when none is named, the first that exists:
//   Data.txt beside the executable (a portable copy),
//   the user's own, quarnel/Data.txt in the user's data folder,
//   the sample installed with the program, ../share/quarnel/sample/Data.txt from the
//   executable's folder.
// With none of them there, Data.txt beside the executable, so that the message names it;
// nothing when the executable's folder is unknown and the user has no catalogue (never
// the current folder in its place).
[[nodiscard]] std::optional<QByteArray> chooseCatalogue(const CataloguePlaces& places);
[[nodiscard]] std::optional<QByteArray> defaultCataloguePath();

// A catalogue being read on a thread of its own from the moment this is made, so that the
// read overlaps whatever the program does meanwhile (starting Qt, building windows).
// Without a thread to spare it is read when taken. Nothing to read (no path): the result
// says the program's own folder is unknown.
class PendingLoad {
public:
    explicit PendingLoad(std::optional<QByteArray> nativePath);
    // The same, but a file of at least previewFrom bytes gives a preview first: a
    // catalogue of the records in its first previewBytes. The rest is read only once
    // take() is called: read meanwhile, it would slow the start of the window that shows
    // the preview several times over (all the memory it fills is fresh).
    PendingLoad(std::optional<QByteArray> nativePath, bool preview, ReadOptions options = {});
    static constexpr std::size_t previewFrom = std::size_t(4) << 20;
    static constexpr std::size_t previewBytes = std::size_t(64) << 10;
    PendingLoad(PendingLoad&&) noexcept = default;
    PendingLoad& operator=(PendingLoad&& other) noexcept {
        if (this != &other) {
            cancel(); // the read replaced here stops rather than waits forever
            m_path = std::move(other.m_path);
            m_reading = std::move(other.m_reading);
            m_progress = std::move(other.m_progress);
            m_control = std::move(other.m_control);
        }
        return *this;
    }
    // A read never taken is stopped at its next block, not read to its end.
    ~PendingLoad();

    // Stops the read at its next block; take() then says it was cancelled. Any thread.
    void cancel();
    // How far the read has come; shared with it.
    [[nodiscard]] const std::shared_ptr<ReadControl>& control() const { return m_control; }

    // The file's name as shown to the user.
    [[nodiscard]] QString shownPath() const;
    // The file's name as the system's bytes; nothing when there is no file to read.
    [[nodiscard]] const std::optional<QByteArray>& path() const { return m_path; }
    // Waits for the read and gives its result; once only.
    [[nodiscard]] LoadResult take();
    // Waits for the preview or the whole read, whichever comes first: the preview, or
    // nothing when the whole read is there first (or there is no preview to make).
    [[nodiscard]] std::shared_ptr<const Catalogue> takePreview();

private:
    void goOn();

    struct Progress {
        std::mutex mutex;
        std::condition_variable changed;
        std::shared_ptr<const Catalogue> preview;
        bool goOn = false; // the whole file may be read
        bool done = false;
    };

    std::optional<QByteArray> m_path;
    std::future<LoadResult> m_reading;
    std::shared_ptr<Progress> m_progress;
    std::shared_ptr<ReadControl> m_control;
};

// Whether the first records of whole are those of head, field for field, byte for byte,
// in the same encoding: then a view of head can go on as a view of whole.
[[nodiscard]] bool continues(const Catalogue& head, const Catalogue& whole);

} // namespace quarnel
