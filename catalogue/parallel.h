// SPDX-License-Identifier: MIT
#pragma once

#include "catalogue.h"

#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace quarnel {

// How many parts a job over items is cut into, the one rule for every job: exactly workers
// when given (at most one an item: tests choose the split), otherwise one for each
// itemsPerPart (below that a part is not worth a thread), at most one for each core the
// process may use.
[[nodiscard]] inline unsigned partsFor(long long items, unsigned workers, long long itemsPerPart) {
    if (workers)
        return unsigned(items < 1 ? 1 : (workers > items ? items : workers));
    const long long most = usableCores();
    const long long parts = items / itemsPerPart;
    return unsigned(parts < 1 ? 1 : (parts > most ? most : parts));
}

// A search of names, for each name a few bytes to look at.
inline constexpr long long rowsPerWorker = 250'000;
[[nodiscard]] inline unsigned partsForRows(long long rows, unsigned workers) {
    return partsFor(rows, workers, rowsPerWorker);
}

// Runs work(0) ... work(count - 1) on as many threads as can be had, and waits for all.
template <class Work> void runInParts(unsigned count, const Work& work) {
    std::vector<std::exception_ptr> failures(count);
    {
        std::vector<std::jthread> threads;
        unsigned done = 1;
        for (unsigned i = 1; i < count; ++i) {
            try {
                threads.emplace_back([&work, &failures, i] {
                    try {
                        work(i);
                    } catch (...) {
                        failures[i] = std::current_exception();
                    }
                });
                done = i + 1;
            } catch (const std::system_error&) {
                break; // no more threads: this one does the rest
            }
        }
        try {
            work(0u);
            for (unsigned i = done; i < count; ++i)
                work(i);
        } catch (...) {
            failures[0] = std::current_exception();
        }
    }
    for (const std::exception_ptr& failure : failures) {
        if (failure)
            std::rethrow_exception(failure);
    }
}

} // namespace quarnel
