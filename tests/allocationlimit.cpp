// SPDX-License-Identifier: MIT
#include "allocationlimit.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <limits>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUARNEL_NO_ALLOCATION_LIMIT
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUARNEL_NO_ALLOCATION_LIMIT
#endif
#endif

namespace {
// The largest value stands for no limit: refused() fails requests of at least limit bytes. Atomic,
// like calls, because other threads allocate while a test sets or clears it.
std::atomic<std::size_t> limit{std::numeric_limits<std::size_t>::max()};
std::atomic<std::size_t> calls{0}; // of malloc, calloc and realloc
} // namespace

namespace allocationlimit {

bool available() {
#if defined(QUARNEL_NO_ALLOCATION_LIMIT) || !defined(__GLIBC__)
    return false;
#else
    return true;
#endif
}

void set(std::size_t bytes) {
    limit.store(bytes);
}

void clear() {
    limit.store(std::numeric_limits<std::size_t>::max());
}

std::size_t allocations() {
    return calls.load();
}

} // namespace allocationlimit

#if !defined(QUARNEL_NO_ALLOCATION_LIMIT) && defined(__GLIBC__)
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

// The C library's own entry points, which these stand in front of.
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);

namespace {
// Counts the request before deciding, so a refused one is counted too. After set(1000), 999 bytes
// go through and 1000 fail with ENOMEM.
bool refused(std::size_t bytes) {
    calls.fetch_add(1, std::memory_order_relaxed);
    if (bytes < limit.load(std::memory_order_relaxed))
        return false;
    errno = ENOMEM;
    return true;
}
} // namespace

void* malloc(std::size_t bytes) {
    return refused(bytes) ? nullptr : __libc_malloc(bytes);
}

void* calloc(std::size_t count, std::size_t size) {
    // Without this, count * size could wrap round to a small number and pass the limit. size is
    // tested first because it is the divisor.
    if (size && count > std::numeric_limits<std::size_t>::max() / size) {
        errno = ENOMEM;
        return nullptr;
    }
    return refused(count * size) ? nullptr : __libc_calloc(count, size);
}

void* realloc(void* block, std::size_t bytes) {
    // A refusal must leave block as it was, still the caller's to free, so the C library is not
    // called.
    return refused(bytes) ? nullptr : __libc_realloc(block, bytes);
}

// Large blocks of the program's own come straight from mmap.
void* mmap(void* address, std::size_t length, int protection, int flags, int fd, off_t offset) {
    // File mappings pass uncounted and unlimited.
    if ((flags & MAP_ANONYMOUS) && refused(length))
        return MAP_FAILED;
    // The system call itself, because mmap by name would come back here.
    const long mapped = ::syscall(SYS_mmap, address, length, protection, flags, fd, offset);
    return mapped == -1 ? MAP_FAILED : reinterpret_cast<void*>(mapped);
}
}
#endif
