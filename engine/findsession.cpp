// SPDX-License-Identifier: MIT
#include "findsession.h"

#include "dates.h"
#include "fewvalues.h"
#include "jobs.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>
#include <chrono>
#include <numeric>

namespace quarnel {

namespace {

using Jobs = std::vector<std::pair<quint64, std::jthread>>;

// run on a thread of its own, kept in jobs under serial until its end is handled; with no
// thread to spare, here (its result still comes through the event loop).
template <class Run> void startJob(Jobs& jobs, quint64 serial, Run run) {
    const auto job = sharedJob(std::move(run));
    try {
        jobs.emplace_back(serial, std::jthread(job));
    } catch (const std::system_error&) {
        job();
    }
}

// Whether query's records are all among wider's result: its filter narrows wider's, and it
// asks for removed records only where wider's did (a result holds them only then).
bool narrowsResult(const FindQuery& query, const FindQuery& wider, const Catalogue& catalogue,
                   const ChangeMarks* changes) {
    const auto asksForRemoved = [](const FindQuery& q) {
        return parseQuery(q.text, q.field).asksForRemoved();
    };
    return FieldMatcher(query, catalogue, changes)
               .narrows(FieldMatcher(wider, catalogue, changes)) &&
           (!asksForRemoved(query) || asksForRemoved(wider));
}

// The job of serial, joined at once: its last step was to send what is handled now.
void forgetJobIn(Jobs& jobs, quint64 serial) {
    const auto it = std::find_if(jobs.begin(), jobs.end(),
                                 [serial](const auto& job) { return job.first == serial; });
    if (it != jobs.end())
        jobs.erase(it);
}

} // namespace

FindSession::FindSession(QObject* parent) : QObject(parent) {
    // The fold's table is made on first use, in a thousand small allocations: here, on the
    // session's thread, rather than in a job's, where an allocator without an arena for it
    // (under an address-space limit, say) makes each a call into the kernel.
    (void)foldForFind(QStringView(), false, false);
    m_saveTicker = new QTimer(this);
    m_saveTicker->setInterval(100);
    connect(m_saveTicker, &QTimer::timeout, this, [this] {
        const auto [written, total] = saveProgress();
        emit saveProgressed(written, total);
    });
}

FindSession::~FindSession() {
    m_stop->store(true);
    if (m_copyStop)
        m_copyStop->store(true);
    m_copy.reset(); // joins: it reports to this session
    if (m_saveControl)
        m_saveControl->stop.store(true); // nothing of it is left
    m_save.reset();
    m_jobs.clear(); // joins, as a job reports to this session
    m_countStop->store(true);
    m_countJobs.clear();
    m_changeStop->store(true);
    m_changeJobs.clear();
}

void FindSession::SortCache::clear(const std::shared_ptr<const Catalogue>& now) {
    catalogue = now;
    orders = {};
    descending = {};
    starts = {};
    keptAt = {};
    manyValues = {};
    counted = {};
}

std::size_t FindSession::columnsKept() const {
    const std::lock_guard lock(m_sorts->mutex);
    return m_sorts->held();
}

bool FindSession::orderKept(Field column) const {
    const std::lock_guard lock(m_sorts->mutex);
    return m_sorts->orders[std::size_t(column)] != nullptr;
}

bool FindSession::SortCache::holds(std::size_t column) const {
    return orders[column] || descending[column];
}

std::size_t FindSession::SortCache::held() const {
    std::size_t n = 0;
    for (std::size_t c = 0; c < FieldCount; ++c)
        n += holds(c) ? 1 : 0;
    return n;
}

void FindSession::SortCache::kept(std::size_t column, bool coming) {
    keptAt[column] = ++keeps;
    // The other columns keep their ascending orders only: their descending orders would be
    // most of the memory a new sort takes.
    for (std::size_t c = 0; c < FieldCount; ++c) {
        if (c != column)
            descending[c] = nullptr;
    }
    // A column whose order is coming counts as kept already: no more orders than that stay
    // beside the sort that makes it.
    for (std::size_t left = held() + (coming && !holds(column) ? 1 : 0); left > keptColumns;
         --left) {
        // The one kept longest ago goes (its jobs that hold it still may finish with it),
        // of those whose values were counted first: counted again in a moment, where the
        // others take a sort.
        std::size_t oldest = column;
        const auto goesFirst = [&](std::size_t c) {
            if (oldest == column)
                return true;
            if (counted[c] != counted[oldest])
                return counted[c];
            return keptAt[c] < keptAt[oldest];
        };
        for (std::size_t c = 0; c < FieldCount; ++c) {
            if (c != column && holds(c) && goesFirst(c))
                oldest = c;
        }
        orders[oldest] = nullptr;
        counted[oldest] = false;
        descending[oldest] = nullptr;
        starts[oldest] = nullptr;
    }
}

void FindSession::setCatalogue(std::shared_ptr<const Catalogue> catalogue, bool sameFile,
                               bool whole) {
    if (catalogue == m_catalogue)
        return;
    stop(); // what they would find is of the catalogue before
    m_catalogue = std::move(catalogue);
    m_doneRows.reset();
    {
        const std::lock_guard lock(m_sorts->mutex);
        m_sorts->clear(nullptr);
    }
    if (!sameFile) {
        // Another file: nothing of the one before is compared or marked.
        m_changeStop->store(true);
        m_changeStop = std::make_shared<std::atomic<bool>>(false);
        ++m_changeSerial;
        m_lastWhole = whole ? m_catalogue : nullptr;
        if (std::exchange(m_changes, nullptr))
            emit changesFound(nullptr);
        return;
    }
    if (!whole || !m_catalogue)
        return; // compared once it is all read
    if (!m_lastWhole) {
        m_lastWhole = m_catalogue;
        return;
    }
    compareVersions(m_catalogue);
}

void FindSession::compareVersions(std::shared_ptr<const Catalogue> now) {
    // A newer version stops the comparison still running: the next compares from the same
    // version before.
    m_changeStop->store(true);
    m_changeStop = std::make_shared<std::atomic<bool>>(false);
    const quint64 serial = ++m_changeSerial;
    auto run = [this, serial, before = m_lastWhole, now = std::move(now), stop = m_changeStop,
                marks = m_changes] {
        Compared compared;
        try {
            compared.changes = findChanges(*before, *now, stop.get());
            // The same records again: the marks follow their records where the lines moved.
            if (compared.changes && !compared.changes->any() && marks &&
                marks->catalogue == before) {
                compared.addedNow = placesOfSameLines(*before, *now, marks->added, stop.get());
                compared.changedNow = placesOfSameLines(*before, *now, marks->changed, stop.get());
            }
            // What is kept of the version before: the records it lost.
            const std::optional<Changes>& changes = compared.changes;
            if (changes && !changes->removed.empty() &&
                keepsRemoved(*before, changes->removed, *now))
                compared.removed = recordsOf(*before, changes->removed);
        } catch (const std::bad_alloc&) {
            compared = {}; // nothing to tell: the marks stay as they were
        }
        QMetaObject::invokeMethod(
            this,
            [this, serial, now, compared = std::move(compared)]() mutable {
                finishChanges(serial, now, std::move(compared));
            },
            Qt::QueuedConnection);
    };
    startJob(m_changeJobs, serial, std::move(run));
}

void FindSession::finishChanges(quint64 serial, std::shared_ptr<const Catalogue> now,
                                Compared compared) {
    forgetJobIn(m_changeJobs, serial); // it has sent what is handled now
    std::optional<Changes>& changes = compared.changes;
    if (serial != m_changeSerial || !changes)
        return; // a newer version came, or it could not be compared
    const std::shared_ptr<const Catalogue> before = std::exchange(m_lastWhole, now);
    if (changes->any()) {
        auto marks = std::make_shared<ChangeMarks>();
        marks->catalogue = std::move(now);
        marks->added = std::move(changes->added);
        marks->changed = std::move(changes->changed);
        marks->removed = changes->removed.size();
        marks->removedRecords = std::move(compared.removed);
        marks->since = m_clock();
        m_changes = std::move(marks);
    } else if (m_changes) {
        // The same records again: the marks and their time stay, now of this version, each
        // on its record where it stands now (the lines may have moved).
        auto kept = std::make_shared<ChangeMarks>(*m_changes);
        const auto follow = [&](RowList& rows, const std::optional<std::vector<qint64>>& places) {
            if (!places || places->size() != rows.size()) {
                // Not worked out (a mark of another version, or stopped): only the marks
                // whose records stand where they stood stay.
                std::erase_if(rows, [&](quint32 row) {
                    return qsizetype(row) >= now->size() ||
                           before->decode(before->rawLine(row)) != now->decode(now->rawLine(row));
                });
                return;
            }
            RowList moved;
            for (const qint64 place : *places) {
                if (place >= 0)
                    moved.push_back(quint32(place));
            }
            std::sort(moved.begin(), moved.end());
            rows = std::move(moved);
        };
        follow(kept->added, compared.addedNow);
        follow(kept->changed, compared.changedNow);
        kept->catalogue = std::move(now);
        m_changes = std::move(kept);
    } else {
        return;
    }
    // What changed: found before is of other marks: neither narrowed nor waited for.
    m_doneRows.reset();
    m_running.reset();
    emit changesFound(m_changes);
}

void FindSession::abandonJobs() {
    m_stop->store(true);
    m_stop = std::make_shared<std::atomic<bool>>(false);
    m_running.reset();
}

void FindSession::stop() {
    abandonJobs();
    m_answered = ++m_serial; // nothing is coming
}

FindQuery FindSession::chain(Job& job) {
    // A job still looking whose filter this one narrows (the user typed on) goes on: this
    // one waits for its records and looks among them only, sooner than a look through
    // every record could end. Any other job before is abandoned: its result would be
    // stale.
    const bool narrows =
        m_running && m_running->catalogue == job.catalogue &&
        (job.query == m_running->query ||
         narrowsResult(job.query, m_running->query, *job.catalogue, job.changes.get()));
    if (!narrows) {
        abandonJobs();
        return {};
    }
    FindQuery afterQuery;
    int waiting = FoundLater::Waiting;
    if (m_running->after &&
        m_running->found->state.compare_exchange_strong(waiting, FoundLater::Skipped)) {
        // The newest job still waits: this one waits in its place, for the same records
        // (its filter narrows that one's, which narrows theirs).
        job.after = m_running->after;
        afterQuery = m_running->afterQuery;
    } else {
        job.after = m_running->found;
        afterQuery = m_running->query;
    }
    job.filterAfter = !(job.query == afterQuery);
    job.after->taken.store(true);
    return afterQuery;
}

FindSession::Started FindSession::find(const FindQuery& query, int column, bool descending,
                                       Chosen chosen) {
    return find(query, column, descending, std::move(chosen), {});
}

FindSession::Started FindSession::find(const FindQuery& query, int column, bool descending,
                                       Chosen chosen, std::vector<SortBy> thenBy) {
    Job job;
    job.thenBy = column >= 0 ? std::move(thenBy) : std::vector<SortBy>();
    job.chosen = std::move(chosen);
    job.query = query;
    job.catalogue = m_catalogue;
    job.column = column;
    job.descending = descending;
    job.changes = changesOf(m_catalogue);
    const FindQuery afterQuery = chain(job);
    job.serial = ++m_serial;
    // What the job starts from: the last result when the filter is the same (a new order
    // only) or narrower (the user typed on), else the whole catalogue.
    if (m_doneRows) {
        if (query == m_doneQuery) {
            job.base = m_doneRows;
            job.filter = false;
        } else if (narrowsResult(query, m_doneQuery, *m_catalogue, job.changes.get())) {
            job.base = m_doneRows;
        }
    }
    const Started started{job.serial,
                          job.base ? job.base->size() : std::size_t(m_catalogue->size())};
    job.collator = findCollator();
    job.firstScreen = m_firstScreens;
    job.beforeLooking = m_beforeLooking;
    job.stop = m_stop;
    job.found = std::make_shared<FoundLater>();
    if (!job.after)
        job.found->state.store(FoundLater::Looking); // nothing to wait for
    m_running = Running{query, m_catalogue, job.found, job.after, afterQuery};
    start(std::move(job));
    return started;
}

void FindSession::start(Job job) {
    const quint64 serial = job.serial;
    // Only a new order asked for: what fails is a sort, not a find.
    const Work what = job.filter ? Work::Find : Work::Sort;
    const std::shared_ptr<FoundLater> found = job.found;
    auto run = [this, job = std::move(job), what, found]() mutable {
        const quint64 serial = job.serial;
        try {
            work(std::move(job));
        } catch (const std::bad_alloc&) {
            found->publish(nullptr);
            // Abandoned, the last result stays.
            QMetaObject::invokeMethod(
                this, [this, serial, what] { failed(serial, what); }, Qt::QueuedConnection);
        }
    };
    startJob(m_jobs, serial, std::move(run));
}

void FindSession::FoundLater::publish(std::shared_ptr<const RowList> found) {
    {
        const std::lock_guard lock(mutex);
        if (done)
            return;
        rows = std::move(found);
        done = true;
    }
    ready.notify_all();
}

bool FindSession::waitForBefore(Job& job) {
    {
        std::unique_lock lock(job.after->mutex);
        while (!job.after->ready.wait_for(lock, std::chrono::milliseconds(20),
                                          [&] { return job.after->done; })) {
            if (job.stop->load())
                break;
        }
    }
    int waiting = FoundLater::Waiting;
    if (!job.found->state.compare_exchange_strong(waiting, FoundLater::Looking))
        return false; // a later job took this one's place: nothing to look for or show
    if (job.after->rows) {
        job.base = job.after->rows;
        job.filter = job.filterAfter;
    }
    return true;
}

void FindSession::work(Job job) {
    if (job.beforeLooking)
        job.beforeLooking();
    if (job.after && !waitForBefore(job)) {
        job.found->publish(nullptr);
        forgetJobLater(job.serial);
        return;
    }
    std::shared_ptr<const RowList> matched = job.base;
    QString error;
    if (job.filter) {
        std::optional<RowList> rows = findWithRemoved(job, &error);
        matched = rows ? std::make_shared<const RowList>(std::move(*rows)) : nullptr;
    }
    job.found->publish(job.stop->load() ? nullptr : matched);
    if (job.found->taken.load()) {
        // A later job narrows these: this result is never published, its order not needed.
        forgetJobLater(job.serial);
        return;
    }
    // In the file's order the result shares the found positions.
    std::shared_ptr<const RowList> shown = matched;
    if (matched && !job.stop->load() && job.column >= 0) {
        try {
            shown = sortWithRemoved(job, matched);
        } catch (const std::bad_alloc&) {
            // What failed is the order, whatever else the request asked for.
            QMetaObject::invokeMethod(
                this, [this, serial = job.serial] { failed(serial, Work::Sort); },
                Qt::QueuedConnection);
            return;
        }
    }
    Result result{job.serial, job.query,  job.catalogue,  matched,
                  shown,      job.column, job.descending, false,
                  -1,         error,      job.changes};
    if (job.chosen.catalogue && matched)
        result.chosen = sameRecord(*job.chosen.catalogue, job.chosen.record, *job.catalogue);
    QMetaObject::invokeMethod(
        this, [this, result = std::move(result)]() mutable { finish(std::move(result)); },
        Qt::QueuedConnection);
}

std::optional<RowList> FindSession::findWithRemoved(const Job& job, QString* error) {
    const Catalogue& catalogue = *job.catalogue;
    const Catalogue* removed = job.changes ? job.changes->removedRecords.get() : nullptr;
    const RowList* base = job.base.get();
    // A result to narrow lists the removed records it holds after the catalogue's own.
    const bool mixed = base && holdsRemoved(catalogue, *base);
    const SplitRows split = mixed ? splitRemoved(catalogue, *base) : SplitRows();
    std::optional<RowList> rows = findRecords(catalogue, job.query, job.stop.get(), 0,
                                              mixed ? &split.own : base, error, job.changes.get());
    // Removed records are found only where the query asks for them, and only among those of
    // the result it narrows.
    if (!rows || !removed || (base && !mixed) ||
        !parseQuery(job.query.text, job.query.field).asksForRemoved())
        return rows;
    const std::optional<RowList> gone =
        findRecords(*removed, job.query, job.stop.get(), 0, mixed ? &split.removed : nullptr,
                    nullptr, job.changes.get());
    if (!gone)
        return std::nullopt;
    for (const quint32 row : *gone)
        rows->push_back(quint32(catalogue.size() + qsizetype(row)));
    return rows;
}

std::shared_ptr<const RowList>
FindSession::sortWithRemoved(const Job& job, const std::shared_ptr<const RowList>& matched) {
    if (!holdsRemoved(*job.catalogue, *matched) || !job.changes || !job.changes->removedRecords)
        return job.thenBy.empty() ? sortFound(job, matched) : sortByColumns(job, matched);
    // The catalogue's records sorted as ever (no first screen: it would lack the others),
    // then the few removed ones placed among them.
    Job ownJob = job;
    ownJob.firstScreen = false;
    SplitRows split = splitRemoved(*job.catalogue, *matched);
    const auto ownRows = std::make_shared<const RowList>(std::move(split.own));
    const std::shared_ptr<const RowList> sorted =
        job.thenBy.empty() ? sortFound(ownJob, ownRows) : sortByColumns(ownJob, ownRows);
    if (!sorted)
        return nullptr;
    std::vector<SortColumn> columns{{Field(job.column), job.descending}};
    for (const SortBy& by : job.thenBy)
        columns.push_back({Field(by.column), by.descending});
    std::optional<RowList> placed =
        placeAmong(*job.catalogue, *sorted, *job.changes->removedRecords, split.removed,
                   quint32(job.catalogue->size()), columns, job.collator, job.stop.get());
    return placed ? std::make_shared<const RowList>(std::move(*placed)) : nullptr;
}

namespace {

// Dates descending, read from their ascending order: the dated ones backwards, then the
// undated ones backwards (by their text), which stay last either way round.
std::optional<RowList> datesDescending(const Catalogue& catalogue, const RowList& order,
                                       const std::vector<bool>& within, const QCollator& collator,
                                       const std::atomic<bool>* stop, const ValueStarts* starts) {
    QString text;
    const auto dated = [&](quint32 row) {
        catalogue.decodeInto(catalogue.rawField(row, Field::Date), text);
        return readDate(text).readable();
    };
    const auto cut =
        std::size_t(std::partition_point(order.begin(), order.end(), dated) - order.begin());
    const RowList first(order.begin(), order.begin() + qsizetype(cut));
    const RowList last(order.begin() + qsizetype(cut), order.end());
    std::optional<ValueStarts> firstStarts, lastStarts;
    if (starts && starts->size() == order.size()) {
        firstStarts.emplace(starts->begin(), starts->begin() + qsizetype(cut));
        lastStarts.emplace(starts->begin() + qsizetype(cut), starts->end());
    }
    std::optional<RowList> rows =
        fromFullOrder(catalogue, first, within, Field::Date, true, collator, stop,
                      firstStarts ? &*firstStarts : nullptr);
    const std::optional<RowList> undated =
        fromFullOrder(catalogue, last, within, Field::Date, true, collator, stop,
                      lastStarts ? &*lastStarts : nullptr);
    if (!rows || !undated)
        return std::nullopt;
    rows->insert(rows->end(), undated->begin(), undated->end());
    return rows;
}

} // namespace

std::shared_ptr<const RowList>
FindSession::fromKeptOrder(const Job& job, const std::shared_ptr<const RowList>& matched,
                           const std::shared_ptr<const RowList>& order,
                           const std::shared_ptr<const RowList>& backwards,
                           const std::shared_ptr<const ValueStarts>& starts) {
    const Catalogue& catalogue = *job.catalogue;
    const bool everyRecord = qsizetype(matched->size()) == catalogue.size();
    std::vector<bool> within;
    if (!everyRecord) {
        within.assign(std::size_t(catalogue.size()), false);
        for (const quint32 row : *matched)
            within[row] = true;
    }
    const bool kept = job.descending && backwards;
    if (everyRecord && (kept || !job.descending))
        return kept ? backwards : order; // the very list kept, not a copy of it
    auto rows =
        Field(job.column) == Field::Date && job.descending && !kept
            ? datesDescending(catalogue, *order, within, job.collator, job.stop.get(), starts.get())
            : fromFullOrder(catalogue, kept ? *backwards : *order, within, Field(job.column),
                            job.descending && !kept, job.collator, job.stop.get(),
                            kept ? nullptr : starts.get());
    if (!rows)
        return nullptr;
    auto shown = std::make_shared<const RowList>(std::move(*rows));
    if (job.descending && !kept && everyRecord) {
        const std::lock_guard lock(m_sorts->mutex);
        if (m_sorts->catalogue.lock() == job.catalogue) {
            m_sorts->descending[std::size_t(job.column)] = shown;
            m_sorts->kept(std::size_t(job.column));
        }
    }
    return shown;
}

void FindSession::publishFirstScreen(const Job& job,
                                     const std::shared_ptr<const RowList>& matched) {
    auto first = firstRows(*job.catalogue, *matched, Field(job.column), job.descending,
                           job.collator, firstScreenRows, job.stop.get());
    if (!first)
        return;
    Result result{job.serial,
                  job.query,
                  job.catalogue,
                  matched,
                  std::make_shared<const RowList>(std::move(*first)),
                  job.column,
                  job.descending,
                  true,
                  -1,
                  {},
                  {}};
    QMetaObject::invokeMethod(
        this, [this, result = std::move(result)]() mutable { finish(std::move(result)); },
        Qt::QueuedConnection);
}

std::shared_ptr<const RowList>
FindSession::sortFound(const Job& job, const std::shared_ptr<const RowList>& matched) {
    const auto column = std::size_t(job.column);
    const auto field = Field(job.column);
    const std::shared_ptr<SortCache> cache = m_sorts;
    std::shared_ptr<const RowList> order, backwards;
    std::shared_ptr<const ValueStarts> starts;
    {
        const std::lock_guard lock(cache->mutex);
        if (cache->catalogue.lock() == job.catalogue) {
            order = cache->orders[column];
            backwards = cache->descending[column];
            starts = cache->starts[column];
        }
    }
    const auto keep = [&](auto what) {
        const std::lock_guard lock(cache->mutex);
        if (cache->catalogue.lock() != job.catalogue)
            cache->clear(job.catalogue);
        what(*cache);
    };
    const Catalogue& catalogue = *job.catalogue;
    const bool everyRecord = qsizetype(matched->size()) == catalogue.size();
    // Kept when ascending over every record: the order every later filter and the other
    // direction read from, with where its values start, so that backwards needs no
    // comparison.
    const bool keeping = everyRecord && !job.descending;
    keep([&](SortCache& c) { c.kept(column, keeping); }); // the others go before the sort
    // The whole catalogue's order of this column, kept: a filter narrows it, and the other
    // direction reads it backwards, without a sort; that one is kept too. A few records are
    // sorted sooner than every record's order is walked.
    if (order && (everyRecord || matched->size() * 1024 >= std::size_t(catalogue.size())))
        return fromKeptOrder(job, matched, order, backwards, starts);
    auto madeStarts = keeping ? std::make_shared<ValueStarts>() : nullptr;
    std::optional<RowList> sorted =
        byFewValues(job, *matched, field, job.descending, madeStarts.get());
    const bool counted = sorted.has_value();
    if (!sorted && !job.stop->load(std::memory_order_relaxed))
        sorted = sortAll(job, matched, madeStarts.get());
    if (!sorted)
        return nullptr;
    auto shown = std::make_shared<const RowList>(std::move(*sorted));
    if (keeping) {
        keep([&](SortCache& c) {
            c.orders[column] = shown;
            c.counted[column] = counted;
            c.starts[column] = std::move(madeStarts);
            c.kept(column);
        });
    }
    return shown;
}

std::optional<RowList> FindSession::sortAll(const Job& job,
                                            const std::shared_ptr<const RowList>& matched,
                                            ValueStarts* starts) {
    // A large result publishes its first screen first, the rest in the file's order until
    // the whole order is done.
    if (job.firstScreen && matched->size() >= firstScreenFrom)
        publishFirstScreen(job, matched);
    return sortRows(*job.catalogue, *matched, Field(job.column), job.descending, job.collator,
                    job.stop.get(), 0, starts);
}

std::optional<RowList> FindSession::byFewValues(const Job& job, const RowList& rows, Field field,
                                                bool descending, ValueStarts* starts) {
    const std::shared_ptr<SortCache> cache = m_sorts;
    const auto column = std::size_t(field);
    const bool everyRecord = qsizetype(rows.size()) == job.catalogue->size();
    if (rows.size() <= 1000)
        return std::nullopt; // sorted sooner than counted
    {
        const std::lock_guard lock(cache->mutex);
        if (cache->catalogue.lock() == job.catalogue && cache->manyValues[column])
            return std::nullopt;
    }
    std::optional<RowList> sorted = sortByFewValues(*job.catalogue, rows, field, descending,
                                                    job.collator, job.stop.get(), 0, starts);
    // A column of many values over every record is not counted again: a part of its
    // records may still hold few.
    if (!sorted && everyRecord && !job.stop->load(std::memory_order_relaxed)) {
        const std::lock_guard lock(cache->mutex);
        if (cache->catalogue.lock() == job.catalogue)
            cache->manyValues[column] = true;
    }
    return sorted;
}

std::shared_ptr<const RowList>
FindSession::sortByColumns(const Job& job, const std::shared_ptr<const RowList>& matched) {
    // Equal values keep the order they came in: sorted by the last key first and by the
    // first key last, the rows come in the order of all the keys together.
    std::vector<SortBy> order{SortBy{job.column, job.descending}};
    order.insert(order.end(), job.thenBy.begin(), job.thenBy.end());
    RowList rows = *matched;
    for (auto key = order.rbegin(); key != order.rend(); ++key) {
        const auto field = Field(key->column);
        std::optional<RowList> sorted = byFewValues(job, rows, field, key->descending, nullptr);
        if (!sorted && !job.stop->load(std::memory_order_relaxed))
            sorted = sortRows(*job.catalogue, rows, field, key->descending, job.collator,
                              job.stop.get());
        if (!sorted)
            return nullptr;
        rows = std::move(*sorted);
    }
    return std::make_shared<const RowList>(std::move(rows));
}

void FindSession::forgetJobLater(quint64 serial) {
    // From the job's own thread: its thread is joined on the session's, once it has ended.
    QMetaObject::invokeMethod(
        this, [this, serial] { forgetJob(serial); }, Qt::QueuedConnection);
}

void FindSession::forgetJob(quint64 serial) {
    forgetJobIn(m_jobs, serial);
}

void FindSession::failed(quint64 serial, Work what) {
    forgetJob(serial);
    if (serial != m_serial)
        return;          // typed past: it would have been dropped anyway
    m_answered = serial; // nothing more is coming
    emit outOfMemory(what);
}

void FindSession::finish(Result result) {
    if (!result.firstScreen)
        forgetJob(result.serial);
    if (result.serial != m_serial || !result.matched || !result.shown ||
        result.catalogue != m_catalogue)
        return; // typed past, stopped or of another catalogue: never published
    if (!result.firstScreen) {
        m_answered = result.serial;
        m_doneQuery = result.query;
        m_doneRows = result.matched;
    }
    emit resultReady(result);
}

std::optional<QString> FindSession::recordsText(const Catalogue& catalogue, const RowList& rows,
                                                const std::atomic<bool>* stop,
                                                const ChangeMarks* changes) {
    QString text;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (stop && stop->load(std::memory_order_relaxed))
            return std::nullopt;
        if (i)
            text += QLatin1Char('\n');
        if (const ResultRecord r = resultRecord(catalogue, changes, rows[i]); r.catalogue)
            appendRecordLine(*r.catalogue, r.row, text);
    }
    return text;
}

std::shared_ptr<const ChangeMarks>
FindSession::changesOf(const std::shared_ptr<const Catalogue>& catalogue) const {
    return m_changes && m_changes->catalogue == catalogue ? m_changes : nullptr;
}

bool FindSession::copy(std::shared_ptr<const Catalogue> catalogue, RowList rows,
                       std::shared_ptr<const ChangeMarks> changes) {
    const int last = int(std::min<std::size_t>(rows.size(), std::numeric_limits<int>::max())) - 1;
    return copy(std::move(catalogue),
                Selection{std::make_shared<const RowList>(std::move(rows)), {{0, last}}},
                std::move(changes));
}

bool FindSession::copy(std::shared_ptr<const Catalogue> catalogue, Selection chosen,
                       std::shared_ptr<const ChangeMarks> changes) {
    if (m_copy || !catalogue || !chosen.shown)
        return false;
    auto stop = std::make_shared<std::atomic<bool>>(false);
    auto run = [this, changes = std::move(changes), catalogue = std::move(catalogue),
                chosen = std::move(chosen), stop] {
        std::shared_ptr<QString> result;
        bool failed = false;
        try {
            const RowList rows = chosenRecords(*catalogue, chosen, changes.get());
            if (std::optional<QString> text =
                    recordsText(*catalogue, rows, stop.get(), changes.get()))
                result = std::make_shared<QString>(std::move(*text));
        } catch (const std::bad_alloc&) {
            failed = true;
        }
        QMetaObject::invokeMethod(
            this, [this, result, failed] { finishCopy(result, failed); }, Qt::QueuedConnection);
    };
    m_copyStop = stop;
    m_copy = startOrRun(std::move(run));
    return true;
}

RowList FindSession::chosenRecords(const Catalogue& catalogue, const Selection& chosen,
                                   const ChangeMarks* changes) {
    std::vector<std::pair<int, int>> ranges = chosen.ranges;
    std::sort(ranges.begin(), ranges.end());
    const RowList& shown = *chosen.shown;
    const int rows = int(std::min<std::size_t>(shown.size(), std::numeric_limits<int>::max()));
    RowList records;
    int done = -1; // the last row taken: ranges may overlap
    for (const auto& [top, bottom] : ranges) {
        for (int row = std::max({top, done + 1, 0}); row <= std::min(bottom, rows - 1); ++row) {
            if (resultRecord(catalogue, changes, shown[std::size_t(row)]).catalogue)
                records.push_back(shown[std::size_t(row)]);
        }
        done = std::max(done, bottom);
    }
    return records;
}

void FindSession::stopCopy() {
    if (m_copyStop)
        m_copyStop->store(true);
}

void FindSession::finishCopy(const std::shared_ptr<QString>& text, bool failed) {
    const bool stopped = m_copyStop && m_copyStop->load();
    m_copy.reset(); // its last step was to send this
    m_copyStop.reset();
    if (failed)
        emit copyFailed();
    else
        emit copyReady(text && !stopped ? *text : QString()); // stopped: nothing
}

bool FindSession::save(std::shared_ptr<const Catalogue> catalogue, RowList rows, SaveFormat format,
                       const QString& path, std::shared_ptr<const ChangeMarks> changes,
                       QByteArray protect) {
    if (m_save || !catalogue)
        return false;
    auto control = std::make_shared<SaveControl>();
    m_saveTotal = rows.size();
    auto run = [this, changes = std::move(changes), catalogue = std::move(catalogue),
                rows = std::move(rows), format, path, control, protect = std::move(protect)] {
        QString error;
        try {
            error = saveRecords(*catalogue, rows, format, path, control.get(),
                                removedRecordsOf(*catalogue, changes.get()), protect);
        } catch (const std::bad_alloc&) {
            error = QCoreApplication::translate("quarnel::FindSession", "not enough memory");
        }
        const bool stopped = error.isEmpty() && control->stop.load();
        const std::size_t records = rows.size();
        QMetaObject::invokeMethod(
            this,
            [this, path, records, stopped, error] { finishSave(path, records, stopped, error); },
            Qt::QueuedConnection);
    };
    m_saveControl = control;
    m_save = startOrRun(std::move(run));
    m_saveTicker->start();
    emit saveProgressed(0, m_saveTotal);
    return true;
}

void FindSession::stopSave() {
    if (m_saveControl)
        m_saveControl->stop.store(true);
}

std::pair<std::size_t, std::size_t> FindSession::saveProgress() const {
    if (!m_saveControl)
        return {0, 0};
    return {m_saveControl->written.load(std::memory_order_relaxed), m_saveTotal};
}

void FindSession::finishSave(const QString& path, std::size_t records, bool stopped,
                             const QString& error) {
    m_saveTicker->stop();
    m_save.reset(); // its last step was to send this
    m_saveControl.reset();
    m_saveTotal = 0;
    emit saveFinished(path, records, stopped, error);
}

namespace {

// The years of the catalogue, from the cache or worked out (nothing when stopped first, or
// when no date is readable).
std::optional<YearSpan> cachedYearSpan(const std::shared_ptr<const Catalogue>& catalogue,
                                       auto& cache, const std::atomic<bool>* stop) {
    {
        const std::lock_guard lock(cache.mutex);
        if (cache.known && cache.catalogue.lock() == catalogue)
            return cache.span;
    }
    const std::optional<YearSpan> span = yearSpan(*catalogue, stop);
    if (stop && stop->load())
        return std::nullopt;
    const std::lock_guard lock(cache.mutex);
    cache.catalogue = catalogue;
    cache.span = span;
    cache.known = true;
    return span;
}

} // namespace

quint64 FindSession::count(std::shared_ptr<const Catalogue> catalogue,
                           std::shared_ptr<const RowList> rows, CountRequest request,
                           bool byValue) {
    stopCounting();
    const quint64 serial = ++m_countSerial;
    // The records removed at the last read are not the catalogue's: not counted.
    if (rows && catalogue && holdsRemoved(*catalogue, *rows))
        rows = std::make_shared<const RowList>(splitRemoved(*catalogue, *rows).own);
    auto run = [this, serial, catalogue = std::move(catalogue), rows = std::move(rows), request,
                byValue, stop = m_countStop, spans = m_yearSpan] {
        std::optional<Counts> counts;
        try {
            counts = makeCounts(serial, catalogue, rows, request, byValue, *spans, stop.get());
        } catch (const std::bad_alloc&) {
            counts.reset();
        }
        QMetaObject::invokeMethod(
            this,
            [this, serial, counts = std::move(counts)]() mutable {
                finishCounts(serial, std::move(counts));
            },
            Qt::QueuedConnection);
    };
    startJob(m_countJobs, serial, std::move(run));
    return serial;
}

std::optional<FindSession::Counts>
FindSession::makeCounts(quint64 serial, const std::shared_ptr<const Catalogue>& catalogue,
                        const std::shared_ptr<const RowList>& rows, CountRequest request,
                        bool byValue, YearSpanCache& spans, const std::atomic<bool>* stop) {
    RowList all;
    if (!rows) { // every record
        all.resize(std::size_t(catalogue->size()));
        std::iota(all.begin(), all.end(), 0u);
    }
    const RowList& counted = rows ? *rows : all;
    std::optional<std::vector<ValueCount>> values = countValues(*catalogue, counted, request, stop);
    if (!values)
        return std::nullopt;
    if (byValue)
        sortByValue(*catalogue, request.field, *values);
    Counts counts{serial,
                  catalogue,
                  request,
                  byValue,
                  std::make_shared<const std::vector<ValueCount>>(std::move(*values)),
                  counted.size(),
                  std::nullopt};
    if (const std::optional<YearSpan> span = cachedYearSpan(catalogue, spans, stop))
        counts.years = binYears(*catalogue, counted, *span, stop);
    if (stop->load())
        return std::nullopt;
    return counts;
}

void FindSession::stopCounting() {
    m_countStop->store(true);
    m_countStop = std::make_shared<std::atomic<bool>>(false);
    m_countsAnswered = m_countSerial;
}

void FindSession::finishCounts(quint64 serial, std::optional<Counts> counts) {
    forgetJobIn(m_countJobs, serial); // it has sent what is handled now
    if (serial != m_countSerial || m_countsAnswered == serial)
        return; // asked past, or stopped
    m_countsAnswered = serial;
    if (counts)
        emit countsReady(*counts);
    else
        emit outOfMemory(Work::Count);
}

} // namespace quarnel
