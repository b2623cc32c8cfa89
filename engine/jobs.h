// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <system_error>
#include <thread>
#include <utility>

namespace quarnel {

// run, shared rather than moved into a thread: a thread that cannot start has taken a
// moved job with it, and what would run in its place is the empty shell left behind.
template <class Run> auto sharedJob(Run run) {
    return [job = std::make_shared<Run>(std::move(run))] { (*job)(); };
}

// run on a thread of its own; with no thread to spare, here (its result still comes
// through the event loop). What stands for the work while it runs: none once it is done.
template <class Run> std::unique_ptr<std::jthread> startOrRun(Run run) {
    const auto job = sharedJob(std::move(run));
    try {
        return std::make_unique<std::jthread>(job);
    } catch (const std::system_error&) {
        job();
        return std::make_unique<std::jthread>(); // its end is posted, and resets it
    }
}

} // namespace quarnel
