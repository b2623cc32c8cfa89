// SPDX-License-Identifier: MIT
#pragma once

#include "catalogue.h"
#include "reader.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

class QFileSystemWatcher;
class QTimer;

namespace quarnel {

// The open catalogue and its whole life: which file it is, the start-up read in its two
// steps (a large file's first records at once, the rest once they are on screen), Open,
// Reload and the reload when the file changes on disk. Every window shows what this
// publishes and asks it for reads; none reads a file itself.
//
// Every read is a request with a token, and the newest request wins: a read whose token is
// not the newest when it ends is dropped (see finish()). One read runs at a time: a newer
// request stops the running one at its next block and starts when it has ended, and any
// number of requests meanwhile make one more read.
//
//   state    | the catalogue published             | moves to
//   ---------+-------------------------------------+-----------------------------------------
//   Partial  | the first records of the file read  | Whole when the rest is read (extended,
//            | at start-up; the rest is to come    | or shown afresh if it reads otherwise);
//            |                                     | Failed if the rest cannot be read;
//            |                                     | Reading on a request (the rest stops)
//   Whole    | the whole file, as last read        | Reading on Open, Reload or a change
//   Reading  | what was published before           | Whole when read; Failed when it cannot
//            |                                     | be (the published one stays); Reading
//            |                                     | again on a newer request
//   Failed   | what was published before (maybe    | Reading on Open, Reload or a change
//            | nothing); error() says why          |
class CatalogueOwner : public QObject {
    Q_OBJECT

public:
    enum class State { Partial, Whole, Reading, Failed };
    enum class Request { Rest, Open, Reload, Changed };
    // How a newly published catalogue relates to the one before it.
    enum class Change {
        Extended, // the same rows and more: what a view shows and selects stays
        Reloaded, // the same file read again: a selection moves to the same record
        Opened,   // another file: nothing is selected
    };
    // Reads a file; a test gives one that holds a read where it chooses.
    using Reader = std::function<LoadResult(const QByteArray& path, const ReadOptions& options)>;

    // Publishes what startup reads (waiting for it, or for its first records of a large
    // file; the rest is read on readRest(), or a moment after construction).
    explicit CatalogueOwner(PendingLoad startup, Reader reader = {}, QObject* parent = nullptr);
    // Stops every read and waits for none to its end.
    ~CatalogueOwner() override;

    [[nodiscard]] const std::shared_ptr<const Catalogue>& catalogue() const { return m_catalogue; }
    [[nodiscard]] State state() const { return m_state; }
    // Whether the published catalogue is a whole file (not just its first records).
    [[nodiscard]] bool isWhole() const { return m_whole; }
    // Whether a read runs or waits to run.
    [[nodiscard]] bool isReading() const { return m_job || m_wanted; }
    // Threads that read now; at most one.
    [[nodiscard]] int readsRunning() const { return m_running.load(); }
    // The published catalogue's file (as the system's bytes), or the one to be read;
    // empty when there is none.
    [[nodiscard]] const QByteArray& path() const { return m_path; }
    [[nodiscard]] QString shownPath() const;
    // Why the last read failed, in the user's language; empty when it did not.
    [[nodiscard]] const QString& error() const { return m_error; }
    // Bytes read of the running read's file (0 of 0 when none runs).
    [[nodiscard]] std::pair<qint64, qint64> progress() const;

    // Reads the file at path and publishes it (Opened); the published one stays until then,
    // and stays when it cannot be read.
    void open(const QByteArray& path);
    // Reads the published file again (Reloaded).
    void reload();
    // Starts reading the rest of a large file whose first records are published.
    void readRest();

    // A change on disk is read once the file has been still for this long, and at the
    // latest this long after the first change: a writer that never pauses is shown too.
    static constexpr int settleMs = 200;
    static constexpr int settleDeadlineMs = 2000;
    // Those two, and the clock in milliseconds they are measured by (none: the owner's own);
    // a test sets its own.
    struct ChangeTiming {
        int settleMs = CatalogueOwner::settleMs;
        int deadlineMs = CatalogueOwner::settleDeadlineMs;
        std::function<qint64()> now;
    };
    void setChangeTiming(ChangeTiming timing) { m_timing = std::move(timing); }

signals:
    // catalogue() is new; previous is what was published before.
    void catalogueChanged(std::shared_ptr<const quarnel::Catalogue> previous,
                          quarnel::CatalogueOwner::Change change);
    void stateChanged(quarnel::CatalogueOwner::State state);
    // While a read runs, every few tenths of a second: its bytes read of the file's.
    void progressChanged(qint64 done, qint64 total);
    // A requested read failed (error() says why); the published catalogue stays.
    void readFailed(quarnel::CatalogueOwner::Request request, const QString& shownPath);

private:
    struct Wanted {
        quint64 token;
        QByteArray path;
        Request request;
    };
    struct Job {
        quint64 token;
        Request request;
        QByteArray path;
        std::shared_ptr<ReadControl> control;
        std::jthread thread;
    };

    void request(QByteArray path, Request kind);
    void startWanted();
    void runJob(Job job, std::function<LoadResult()> read);
    void finish(quint64 token, LoadResult loaded);
    void publish(std::shared_ptr<const Catalogue> catalogue, Change change);
    void fail(Request kind, const QByteArray& path, const LoadResult& loaded);
    void setState(State state);
    void watch();
    void fileMayHaveChanged();
    void checkForChange();

    Reader m_reader;
    std::shared_ptr<const Catalogue> m_catalogue;
    State m_state = State::Whole;
    bool m_whole = true;
    QByteArray m_path;
    QString m_error;
    // The file as the published catalogue was read from it.
    FileStamp m_readStamp;

    // The start-up read of a large file's rest, until it is started.
    std::optional<PendingLoad> m_startup;
    quint64 m_newest = 0;           // the newest request's token
    std::optional<Wanted> m_wanted; // a request waiting for the running read to end
    std::atomic<int> m_running{0};  // (before m_job: its thread counts down as it ends)
    std::optional<Job> m_job;       // the running read

    QFileSystemWatcher* m_watcher = nullptr;
    QTimer* m_settle = nullptr;
    QTimer* m_poll = nullptr; // for a name the watcher cannot take
    QTimer* m_progress = nullptr;
    ChangeTiming m_timing;
    QElapsedTimer m_clock;
    qint64 m_changingSince = 0; // by the clock: when the changes being settled began
};

} // namespace quarnel
