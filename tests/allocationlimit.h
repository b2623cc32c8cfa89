// SPDX-License-Identifier: MIT
#pragma once

// Runs out of memory on request, the same way every time. While a limit is set, every
// allocation of at least that many bytes fails, from any library and thread, as it would
// in a process whose address space is used up; smaller ones go on, so Qt keeps painting
// and answering. (A real address-space limit also starves thread stacks and Qt's own
// pools at moments nobody chooses.)
//
// The test executable that links allocationlimit.cpp takes malloc, calloc, realloc and
// anonymous mmap over from the C library for the whole process. Not in sanitizer builds,
// whose allocators own those calls.

#include <cstddef>

namespace allocationlimit {

[[nodiscard]] bool available();
void set(std::size_t bytes);
void clear();
// How many allocations (malloc, calloc, realloc) the process has made so far.
[[nodiscard]] std::size_t allocations();

// Clears the limit when the scope ends, whatever way it ends.
struct Scope {
    explicit Scope(std::size_t bytes) { set(bytes); }
    ~Scope() { clear(); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
};

} // namespace allocationlimit
