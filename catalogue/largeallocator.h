// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <new>

namespace quarnel {

// Memory for a whole catalogue file and its index. A large catalogue is read into fresh
// memory, and faulting that in one small page at a time costs more than the read itself:
// large blocks are therefore aligned for, and asked to use, huge pages where the system
// offers them. Elements are default-initialised, so sizing a byte buffer writes nothing.
void* allocateLarge(std::size_t bytes);
void freeLarge(void* block, std::size_t bytes) noexcept;

// Has the C library give every block of 256 KiB or more its own mapping, returned to the
// system when freed. Left to itself, glibc raises that bound as large blocks are freed and
// then keeps freed lists of positions (a search's, a sort's) in the heap of the thread that
// made them, where no other thread reuses them: the program's memory only ever grows.
// Call once, at the start of main.
void returnLargeBlocksWhenFreed() noexcept;

template <class T> struct LargeAllocator {
    using value_type = T;

    LargeAllocator() = default;
    template <class U> LargeAllocator(const LargeAllocator<U>&) noexcept {}

    [[nodiscard]] T* allocate(std::size_t n) {
        if (n > std::size_t(-1) / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T*>(allocateLarge(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { freeLarge(p, n * sizeof(T)); }

    template <class U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template <class U, class... Args> void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(static_cast<Args&&>(args)...);
    }

    template <class U>
    friend bool operator==(const LargeAllocator&, const LargeAllocator<U>&) noexcept {
        return true;
    }
};

} // namespace quarnel
