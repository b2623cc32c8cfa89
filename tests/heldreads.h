// SPDX-License-Identifier: MIT
#pragma once

// What the tests of the catalogue's owner share: a reader that holds a read where the test
// says, a gate a read waits at, and a large catalogue (a preview and a rest).

#include "catalogue/catalogueowner.h"
#include "catalogue/reader.h"
#include "testsupport.h"

#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace heldreads {

using quarnel::CatalogueOwner;

QStringList namesOf(const quarnel::Catalogue& catalogue) {
    QStringList names;
    for (qsizetype r = 0; r < catalogue.size(); ++r)
        names << catalogue.name(r);
    return names;
}

// Reads files for real, but holds the read of any path the test holds, after reading it
// (so what it returns is the file as it was then) and deaf to being cancelled.
class HeldReader {
public:
    void hold(const QByteArray& path) {
        const std::lock_guard lock(m_mutex);
        m_held.insert(path);
    }
    void release(const QByteArray& path) {
        {
            const std::lock_guard lock(m_mutex);
            m_held.erase(path);
        }
        m_changed.notify_all();
    }
    // Waits until a read of path has been started count times.
    void waitStarted(const QByteArray& path, int count = 1) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] {
            return int(std::count(m_started.begin(), m_started.end(), path)) >= count;
        });
    }
    [[nodiscard]] int started() {
        const std::lock_guard lock(m_mutex);
        return int(m_started.size());
    }
    [[nodiscard]] CatalogueOwner::Reader reader() {
        return [this](const QByteArray& path, const quarnel::ReadOptions&) {
            quarnel::LoadResult loaded = quarnel::loadCatalogue(path);
            std::unique_lock lock(m_mutex);
            m_started.push_back(path);
            m_changed.notify_all();
            m_changed.wait(lock, [&] { return !m_held.contains(path); });
            return loaded;
        };
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::set<QByteArray> m_held;
    std::vector<QByteArray> m_started;
};

// Until the owner's running read has ended and posted its result (not yet handled).
void waitForReadToPost(const CatalogueOwner& owner) {
    while (owner.readsRunning() > 0)
        std::this_thread::yield();
}

// A large catalogue (a preview and a rest), its first record named first.
QString writeLarge(const QTemporaryDir& dir, const char* first) {
    QByteArray bytes =
        catalogueBytes({QString::fromUtf8(first) + QStringLiteral("\tc\tp\tf\ts\td")});
    for (int i = 0; bytes.size() < qsizetype(quarnel::PendingLoad::previewFrom) + 1000; ++i)
        bytes += "Game " + QByteArray::number(i) + "\tcreator\tproblem\tfix\tsound\t2001\r\n";
    const QString path = dir.filePath(QStringLiteral("large.txt"));
    return writeFile(path, bytes) ? path : QString();
}

// A read after its first block waits here until released.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool reached = false;
    bool open = false;
    void pass() {
        std::unique_lock lock(mutex);
        reached = true;
        changed.notify_all();
        changed.wait(lock, [this] { return open; });
    }
    void waitReached() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return reached; });
    }
    [[nodiscard]] bool hasReached() {
        const std::lock_guard lock(mutex);
        return reached;
    }
    void release() {
        {
            const std::lock_guard lock(mutex);
            open = true;
        }
        changed.notify_all();
    }
};

} // namespace heldreads
