// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

namespace quarnel {

// Runs work on a thread of its own and waits for it to end, the calling thread's event loop
// running meanwhile without user input: the windows keep painting, and no click or key is
// handled until it is done (as a modal box holds its handler). What work throws is thrown
// here. With no thread to spare, work runs on the calling thread.
void waitFor(const std::function<void()>& work);

} // namespace quarnel
