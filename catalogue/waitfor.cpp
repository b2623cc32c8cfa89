// SPDX-License-Identifier: MIT
#include "waitfor.h"

#include <QEventLoop>
#include <QMetaObject>
#include <exception>
#include <system_error>
#include <thread>

namespace quarnel {

// Keeps a local event loop running until the worker posts its quit, and carries an exception from
// work across to the caller.
void waitFor(const std::function<void()>& work) {
    QEventLoop waiting;
    std::exception_ptr failure;
    std::jthread worker;
    try {
        worker = std::jthread([&] {
            try {
                work();
            } catch (...) {
                failure = std::current_exception();
            }
            // Queued, so that when work ends before exec starts, the quit still waits there;
            // called directly, it would be lost.
            QMetaObject::invokeMethod(&waiting, &QEventLoop::quit, Qt::QueuedConnection);
        });
    } catch (const std::system_error&) {
        work(); // no thread to spare
        return;
    }
    waiting.exec(QEventLoop::ExcludeUserInputEvents);
    // After the join, the worker no longer touches waiting or failure.
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace quarnel
