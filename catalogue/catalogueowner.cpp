// SPDX-License-Identifier: MIT
#include "catalogueowner.h"

#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <system_error>
#include <unistd.h>

namespace quarnel {

CatalogueOwner::CatalogueOwner(PendingLoad startup, Reader reader, QObject* parent)
    : QObject(parent), m_reader(std::move(reader)),
      m_catalogue(std::make_shared<const Catalogue>()) {
    if (!m_reader)
        m_reader = [](const QByteArray& path, const ReadOptions& options) {
            return loadCatalogue(path, options);
        };
    m_path = startup.path().value_or(QByteArray());

    // The file is watched, and its folder: an editor's save often writes a new file and
    // renames it over the old one, which ends the watch on the file itself.
    m_clock.start();
    m_watcher = new QFileSystemWatcher(this);
    m_settle = new QTimer(this);
    m_settle->setSingleShot(true);
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &CatalogueOwner::fileMayHaveChanged);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this,
            &CatalogueOwner::fileMayHaveChanged);
    connect(m_settle, &QTimer::timeout, this, &CatalogueOwner::checkForChange);
    m_progress = new QTimer(this);
    m_progress->setInterval(250);
    connect(m_progress, &QTimer::timeout, this, [this] {
        const auto [done, total] = progress();
        emit progressChanged(done, total);
    });
    m_poll = new QTimer(this);
    m_poll->setInterval(1000);
    connect(m_poll, &QTimer::timeout, this, &CatalogueOwner::checkForChange);

    if (std::shared_ptr<const Catalogue> preview = startup.takePreview()) {
        // A large file: its first records now, the rest once asked for or soon after.
        m_catalogue = std::move(preview);
        m_whole = false;
        m_state = State::Partial;
        m_startup.emplace(std::move(startup));
        m_readStamp = stampOf(m_path);
        // A window that is never painted (started minimised, say) gets it all the same.
        QTimer::singleShot(250, this, &CatalogueOwner::readRest);
    } else {
        LoadResult loaded = startup.take();
        if (loaded.failed()) {
            // Said once on standard error, in English for a log; the window says it too.
            std::fprintf(stderr, "quarnel: cannot read catalogue %s: %s\n",
                         oneLine(shownPath()).toLocal8Bit().constData(),
                         oneLine(loaded.error()).toLocal8Bit().constData());
            fail(Request::Open, m_path, loaded);
        } else {
            m_readStamp = loaded.stamp;
            m_catalogue = std::make_shared<const Catalogue>(std::move(loaded.catalogue));
            if (!loaded.warning.isEmpty())
                std::fprintf(stderr, "quarnel: catalogue %s: %s\n",
                             oneLine(QFile::decodeName(m_path)).toLocal8Bit().constData(),
                             loaded.warning.toLocal8Bit().constData());
        }
    }
    watch();
}

CatalogueOwner::~CatalogueOwner() {
    m_wanted.reset();
    if (m_startup)
        m_startup->cancel();
    if (m_job)
        m_job->control->cancelled = true;
    // The job's thread is joined here, while this object still stands to be posted to.
}

QString CatalogueOwner::shownPath() const {
    return m_path.isEmpty() ? QStringLiteral("Data.txt") : QFile::decodeName(m_path);
}

std::pair<qint64, qint64> CatalogueOwner::progress() const {
    if (!m_job)
        return {0, 0};
    return {qint64(m_job->control->bytesDone.load()), qint64(m_job->control->bytesTotal.load())};
}

void CatalogueOwner::open(const QByteArray& path) {
    request(path, Request::Open);
}

void CatalogueOwner::reload() {
    if (!m_path.isEmpty())
        request(m_path, Request::Reload);
}

void CatalogueOwner::readRest() {
    if (!m_startup || m_job || m_wanted)
        return;
    auto reading = std::make_shared<PendingLoad>(std::move(*m_startup));
    m_startup.reset();
    Job job{++m_newest, Request::Rest, m_path, reading->control(), {}};
    runJob(std::move(job), [reading] { return reading->take(); });
}

void CatalogueOwner::request(QByteArray path, Request kind) {
    // The rest of the start-up file is not wanted any more: the new read supersedes it.
    if (m_startup) {
        m_startup->cancel();
        m_startup.reset();
    }
    m_wanted = Wanted{++m_newest, std::move(path), kind};
    setState(State::Reading);
    if (m_job)
        m_job->control->cancelled = true; // the wanted read starts when it has stopped
    else
        startWanted();
}

void CatalogueOwner::startWanted() {
    Wanted wanted = std::move(*m_wanted);
    m_wanted.reset();
    Job job{wanted.token, wanted.request, wanted.path, std::make_shared<ReadControl>(), {}};
    ReadOptions options;
    options.control = job.control;
    runJob(std::move(job),
           [reader = m_reader, path = wanted.path, options] { return reader(path, options); });
}

void CatalogueOwner::runJob(Job job, std::function<LoadResult()> read) {
    const quint64 token = job.token;
    m_job = std::move(job);
    m_progress->start();
    try {
        ++m_running;
        m_job->thread = std::jthread([this, token, read = std::move(read)] {
            auto loaded = std::make_shared<LoadResult>(read());
            QMetaObject::invokeMethod(
                this, [this, token, loaded] { finish(token, std::move(*loaded)); },
                Qt::QueuedConnection);
            --m_running; // its last step: a test that sees none running sees it posted
        });
    } catch (const std::system_error&) {
        --m_running;
        // No thread to spare: read here, then report as a thread would.
        auto loaded = std::make_shared<LoadResult>(read());
        QMetaObject::invokeMethod(
            this, [this, token, loaded] { finish(token, std::move(*loaded)); },
            Qt::QueuedConnection);
    }
}

void CatalogueOwner::finish(quint64 token, LoadResult loaded) {
    Job job = std::move(*m_job);
    m_job.reset();
    m_progress->stop();
    if (job.thread.joinable())
        job.thread.join(); // it has posted this: its end is near
    // The one rule: only the newest request's read is published.
    if (token != m_newest) {
        if (m_wanted)
            startWanted();
        return;
    }
    if (loaded.cancelled)
        return; // stopped by the owner going away
    if (loaded.failed()) {
        fail(job.request, job.path, loaded);
        return;
    }
    if (!loaded.warning.isEmpty())
        std::fprintf(stderr, "quarnel: catalogue %s: %s\n",
                     oneLine(QFile::decodeName(job.path)).toLocal8Bit().constData(),
                     loaded.warning.toLocal8Bit().constData());
    auto catalogue = std::make_shared<const Catalogue>(std::move(loaded.catalogue));
    Change change = Change::Reloaded;
    if (job.request == Request::Open)
        change = Change::Opened;
    else if (job.request == Request::Rest && loaded.warning.isEmpty() &&
             continues(*m_catalogue, *catalogue))
        change = Change::Extended;
    m_readStamp = loaded.stamp;
    m_error.clear();
    const bool newFile = job.path != m_path;
    m_path = job.path;
    m_whole = true;
    if (newFile || !m_watcher->files().contains(QFile::decodeName(m_path)))
        watch();
    publish(std::move(catalogue), change);
    setState(State::Whole);
    // Changed since the version read (however soon after it): read again once still.
    if (stampOf(m_path) != m_readStamp)
        fileMayHaveChanged();
}

void CatalogueOwner::publish(std::shared_ptr<const Catalogue> catalogue, Change change) {
    std::shared_ptr<const Catalogue> previous = std::exchange(m_catalogue, std::move(catalogue));
    emit catalogueChanged(std::move(previous), change);
}

void CatalogueOwner::fail(Request kind, const QByteArray& path, const LoadResult& loaded) {
    m_error = loaded.shownError();
    // Said once: the file as it is now is not read again until it changes.
    if (path == m_path)
        m_readStamp = stampOf(path);
    // The first records of a large file are on screen, their rest given up for this read:
    // another file that could not be opened leaves the rest to be read after all; the file
    // itself that could not be read leaves what is shown as all there will be.
    const bool restWanted = !m_whole && path != m_path && !m_job && !m_wanted;
    if (!m_whole && !restWanted)
        m_whole = true;
    setState(State::Failed);
    emit readFailed(kind, QFile::decodeName(path));
    if (restWanted)
        request(m_path, Request::Reload);
}

void CatalogueOwner::setState(State state) {
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged(state);
}

void CatalogueOwner::watch() {
    if (!m_watcher->files().isEmpty())
        m_watcher->removePaths(m_watcher->files());
    if (!m_watcher->directories().isEmpty())
        m_watcher->removePaths(m_watcher->directories());
    m_poll->stop();
    if (m_path.isEmpty())
        return;
    // The watcher takes names as text: a name whose bytes do not survive that would be
    // watched as another name. Such a file is looked at every second instead.
    if (QFile::encodeName(QFile::decodeName(m_path)) != m_path) {
        m_poll->start();
        return;
    }
    const QString file = QFile::decodeName(m_path);
    const QString folder = QFileInfo(file).absolutePath();
    if (QFileInfo::exists(folder))
        m_watcher->addPath(folder);
    // A file that cannot be read is not watched itself (Qt would say so on standard error,
    // a second line beside the one that says it cannot be read): its folder tells when it
    // is replaced, and a read that works watches it.
    if (QFileInfo::exists(file) && ::access(m_path.constData(), R_OK) == 0)
        m_watcher->addPath(file);
}

void CatalogueOwner::fileMayHaveChanged() {
    // A save is often several writes: one read for all, once the file is still, but no
    // later than the deadline after the first, however busy its writer.
    const qint64 now = m_timing.now ? m_timing.now() : m_clock.elapsed();
    if (!m_settle->isActive())
        m_changingSince = now;
    const qint64 left = m_timing.deadlineMs - (now - m_changingSince);
    m_settle->start(int(std::clamp<qint64>(left, 0, m_timing.settleMs)));
}

void CatalogueOwner::checkForChange() {
    // A rename over the file ends the watch on it: watch the new file.
    const QString file = QFile::decodeName(m_path);
    if (!m_path.isEmpty() && !m_poll->isActive() && !m_watcher->files().contains(file) &&
        QFileInfo::exists(file) && ::access(m_path.constData(), R_OK) == 0)
        m_watcher->addPath(file);
    // A read under way is checked against the file when it ends (see finish()).
    if (m_path.isEmpty() || m_state == State::Partial || isReading())
        return;
    if (stampOf(m_path) != m_readStamp)
        request(m_path, Request::Changed);
}

} // namespace quarnel
