// SPDX-License-Identifier: MIT
// A catalogue read from a stream (a pipe, standard input): all of it, up to a bound.
#include "reader.h"

#include <QCoreApplication>
#include <algorithm>
#include <cerrno>
#include <new>
#include <unistd.h>

namespace quarnel {

namespace {

// Grows bytes to hold at least one more read, never past cap; false when it is at cap.
bool makeRoom(Catalogue::Bytes& bytes, std::size_t have, std::size_t cap) {
    constexpr std::size_t first = std::size_t(1) << 20;
    constexpr std::size_t least = std::size_t(1) << 16;
    if (bytes.size() - have >= least || bytes.size() == cap)
        return bytes.size() > have;
    bytes.resize(std::min(cap, std::max(first, bytes.size() * 2)));
    return true;
}

[[nodiscard]] QString tooLarge(std::size_t limit) {
    return QStringLiteral("larger than %1 MiB, more than is read from a stream")
        .arg(qulonglong(limit >> 20));
}

} // namespace

LoadResult loadCatalogueFrom(int fd, std::size_t limit) {
    LoadResult result;
    try {
        Catalogue::Bytes bytes;
        std::size_t have = 0;
        // One byte past the limit tells a stream of exactly the limit from a longer one.
        const std::size_t cap = limit + 1;
        for (;;) {
            if (!makeRoom(bytes, have, cap)) {
                result.reason = tooLarge(limit);
                return result;
            }
            const ssize_t n = ::read(fd, bytes.data() + have, bytes.size() - have);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                result.errorNumber = errno;
                return result;
            }
            if (n == 0)
                break;
            have += std::size_t(n);
        }
        if (have > limit) {
            result.reason = tooLarge(limit);
            return result;
        }
        bytes.resize(have);
        result.catalogue = Catalogue::fromBytes(std::move(bytes));
    } catch (const std::bad_alloc&) {
        result = LoadResult{};
        result.reason = QStringLiteral(
            QT_TRANSLATE_NOOP("quarnel::LoadResult", "not enough memory to read it"));
    }
    return result;
}

} // namespace quarnel
