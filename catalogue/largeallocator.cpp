// SPDX-License-Identifier: MIT
#include "largeallocator.h"

#include <QtGlobal>
#include <cstdint>
#include <cstdlib>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#endif

namespace quarnel {

namespace {
#ifdef Q_OS_LINUX
constexpr std::size_t hugePage = std::size_t(2) << 20;
// Below this, ordinary allocation is as fast and wastes nothing.
constexpr std::size_t largeThreshold = std::size_t(4) << 20;

std::size_t mappedSize(std::size_t bytes) {
    return (bytes + hugePage - 1) & ~(hugePage - 1);
}
#endif
} // namespace

void* allocateLarge(std::size_t bytes) {
#ifdef Q_OS_LINUX
    if (bytes >= largeThreshold) {
        const std::size_t size = mappedSize(bytes);
        // Map one huge page more than needed, then trim both ends to a huge-page boundary.
        void* raw = ::mmap(nullptr, size + hugePage, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED)
            throw std::bad_alloc();
        const auto start = reinterpret_cast<std::uintptr_t>(raw);
        const auto aligned = (start + hugePage - 1) & ~(std::uintptr_t(hugePage) - 1);
        if (aligned > start)
            ::munmap(raw, aligned - start);
        const std::size_t tail = hugePage - (aligned - start);
        if (tail > 0)
            ::munmap(reinterpret_cast<void*>(aligned + size), tail);
#ifdef MADV_HUGEPAGE
        // Only the huge pages the block fills: a huge page for its last few bytes would
        // hold up to 2 MB the block never uses.
        if (const std::size_t whole = bytes & ~(hugePage - 1))
            ::madvise(reinterpret_cast<void*>(aligned), whole, MADV_HUGEPAGE);
#endif
        return reinterpret_cast<void*>(aligned);
    }
#endif
    if (void* p = std::malloc(bytes ? bytes : 1))
        return p;
    throw std::bad_alloc();
}

void freeLarge(void* block, std::size_t bytes) noexcept {
    if (!block)
        return;
#ifdef Q_OS_LINUX
    if (bytes >= largeThreshold) {
        ::munmap(block, mappedSize(bytes));
        return;
    }
#else
    (void)bytes;
#endif
    std::free(block);
}

void releasePages(void* from, std::size_t bytes) noexcept {
#ifdef Q_OS_LINUX
    const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(from);
    const std::uintptr_t first = (start + page - 1) & ~(page - 1);
    const std::uintptr_t end = (start + bytes) & ~(page - 1);
    if (end > first)
        ::madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
#else
    (void)from;
    (void)bytes;
#endif
}

void returnLargeBlocksWhenFreed() noexcept {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
}

} // namespace quarnel
