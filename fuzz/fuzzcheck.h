// SPDX-License-Identifier: MIT
#pragma once

#include <cstdio>
#include <cstdlib>

namespace quarnel::fuzz {

// An invariant a fuzz target holds: broken, it says which and aborts, so that libFuzzer
// keeps the input.
inline void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

} // namespace quarnel::fuzz
