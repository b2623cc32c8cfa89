// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <memory>
#include <new>

namespace quarnel {

// Memory for a whole catalogue file and its index. A large catalogue is read into fresh
// memory, and faulting that in one small page at a time costs more than the read itself:
// large blocks are therefore aligned for, and asked to use, huge pages where the system
// offers them.
void* allocateLarge(std::size_t bytes);
void freeLarge(void* block, std::size_t bytes) noexcept;

// Gives the whole pages inside [from, from + bytes) back to the system: for the part of a
// block that is read no more while the rest of it still is. Touched again, they read as
// zeros; the block is freed as it would be.
void releasePages(void* from, std::size_t bytes) noexcept;

// Has the C library give every block of 256 KiB or more its own mapping, returned to the
// system when freed. Left to itself, glibc raises that bound as large blocks are freed and
// then keeps freed lists of positions (a search's, a sort's) in the heap of the thread that
// made them, where no other thread reuses them: the program's memory only ever grows.
// Call once, at the start of main.
void returnLargeBlocksWhenFreed() noexcept;

// Elements default-initialised, so sizing a buffer writes nothing: from allocateLarge()
// (Large), or from the C library, whose blocks of 256 KiB or more are fresh pages (once
// returnLargeBlocksWhenFreed() is called), touched only where they are written, in small
// pages.
template <class T, bool Large> struct UnwrittenAllocator {
    using value_type = T;
    template <class U> struct rebind { using other = UnwrittenAllocator<U, Large>; };

    UnwrittenAllocator() = default;
    template <class U> UnwrittenAllocator(const UnwrittenAllocator<U, Large>&) noexcept {}

    [[nodiscard]] T* allocate(std::size_t n) {
        if (n > std::size_t(-1) / sizeof(T))
            throw std::bad_array_new_length();
        if constexpr (Large)
            return static_cast<T*>(allocateLarge(n * sizeof(T)));
        else
            return std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, std::size_t n) noexcept {
        if constexpr (Large)
            freeLarge(p, n * sizeof(T));
        else
            std::allocator<T>().deallocate(p, n);
    }

    template <class U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template <class U, class... Args> void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(static_cast<Args&&>(args)...);
    }

    template <class U>
    friend bool operator==(const UnwrittenAllocator&,
                           const UnwrittenAllocator<U, Large>&) noexcept {
        return true;
    }
};

template <class T> using LargeAllocator = UnwrittenAllocator<T, true>;
template <class T> using UntouchedAllocator = UnwrittenAllocator<T, false>;

} // namespace quarnel
