#pragma once

#include "catalogue.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <future>
#include <optional>

namespace quarnel {

// A catalogue read from disk, or the reason it could not be read.
struct LoadResult {
    Catalogue catalogue;
    // Why the file could not be read: an error number, or a reason of its own.
    int errorNumber = 0;
    QString reason;
    // Set when the file was read but not as one consistent version (it kept changing).
    QString warning;

    [[nodiscard]] bool failed() const { return errorNumber != 0 || !reason.isEmpty(); }
    // The reason in words; formed on the caller's thread, never on a reading thread.
    [[nodiscard]] QString error() const;
};

struct ReadOptions {
    // The file is read in blocks of this size while other threads count what has arrived.
    std::size_t blockSize = std::size_t(8) << 20;
    // Threads for counting and indexing; 0: as many as the cores the process may use.
    unsigned workers = 0;
    // A file that changes while it is read is read again, at most this many more times.
    int rereads = 3;
    // Called once per read, after its first block (for tests: a file changing meanwhile).
    std::function<void(int attempt)> afterFirstBlock;
};

// Reads the catalogue file at nativePath (the file name as the system's bytes). Only a
// regular file is opened; anything else (missing, a folder, a pipe, unreadable) gives an
// empty catalogue and the reason. At most the size the file had when opened is read.
[[nodiscard]] LoadResult loadCatalogue(const QByteArray& nativePath, const ReadOptions& options);
[[nodiscard]] LoadResult loadCatalogue(const QByteArray& nativePath);
[[nodiscard]] LoadResult loadCatalogue(const QString& path);

// The folder that holds the running executable, as the system's bytes, found from the
// executable's real path; nothing when the system does not say.
[[nodiscard]] std::optional<QByteArray> executableFolder();

// Where the program looks for its catalogue: Data.txt beside the executable, or nothing
// when the executable's folder is unknown (never the current folder in its place).
[[nodiscard]] std::optional<QByteArray> defaultCataloguePath();

// A catalogue being read on a thread of its own from the moment this is made, so that the
// read overlaps whatever the program does meanwhile (starting Qt, building windows).
// Without a thread to spare it is read when taken. Nothing to read (no path): the result
// says the program's own folder is unknown.
class PendingLoad {
public:
    explicit PendingLoad(std::optional<QByteArray> nativePath);
    PendingLoad(PendingLoad&&) noexcept = default;
    PendingLoad& operator=(PendingLoad&&) noexcept = default;
    ~PendingLoad();

    // The file's name as shown to the user.
    [[nodiscard]] QString shownPath() const;
    // Waits for the read and gives its result; once only.
    [[nodiscard]] LoadResult take();

private:
    std::optional<QByteArray> m_path;
    std::future<LoadResult> m_reading;
};

} // namespace quarnel
