// SPDX-License-Identifier: MIT
#pragma once

#include "catalogue/catalogue.h"
#include "changes.h"
#include "fieldfilter.h"
#include "rowsort.h"
#include "savefound.h"
#include "valuecounts.h"
#include "yearbins.h"

#include <QCollator>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>
#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace quarnel {

// One catalogue's Find work, done off the thread the session lives on: the filter, the
// order of what it found, and the text of records copied. A window shows what the session
// publishes and asks it for work; the shell mode runs the same session without one.
//
// Every request has a serial, and only the newest is answered: a filter the user typed
// past is abandoned, never published. A newer filter that narrows the one still looking
// (the user typed on) waits for that one's records and looks among them only; any other
// stops the one before. Once a column has been sorted over every record, its order is kept:
// a later filter narrows it and the other direction reads it backwards, while the
// catalogue stays the same.
class FindSession : public QObject {
    Q_OBJECT

public:
    using ChangeMarks = quarnel::ChangeMarks;
    // What a request gives: the records found, in file order and in the order asked for,
    // tagged with the request and the catalogue they were found in.
    struct Result {
        quint64 serial = 0;
        FindQuery query;
        std::shared_ptr<const Catalogue> catalogue;
        std::shared_ptr<const RowList> matched; // in file order
        std::shared_ptr<const RowList> shown;   // in the order asked for
        int column = -1;                        // a Field, or -1 for the file's order
        bool descending = false;
        // Only the first screen of rows is in its order yet: shown holds those rows alone
        // (the rest are matched's others, in file order); the whole order is published
        // after it.
        bool firstScreen = false;
        // The record of this catalogue that stands for the one chosen before (see
        // sameRecord), when the request asked; -1 when none does.
        qsizetype chosen = -1;
        // Why nothing was found though the query reads (a regular expression ran away on a
        // record), in the user's language.
        QString error;
        // The changes it was found with: the rows past the catalogue's own are their removed
        // records (see ChangeMarks).
        std::shared_ptr<const ChangeMarks> changes;
    };
    // A column to order by, and which way.
    struct SortBy {
        int column = 0; // a Field
        bool descending = false;
        friend bool operator==(const SortBy&, const SortBy&) = default;
    };
    // A record chosen in the catalogue before, to be found again in the new one.
    struct Chosen {
        std::shared_ptr<const Catalogue> catalogue;
        qsizetype record = -1;
    };
    // What could not be done for want of memory.
    enum class Work { Find, Sort, Copy, Count };
    // The distinct values of a column among some records, and how many have each.
    struct Counts {
        quint64 serial = 0;
        std::shared_ptr<const Catalogue> catalogue;
        CountRequest request;
        bool byValue = false; // ordered by value, else most first
        std::shared_ptr<const std::vector<ValueCount>> values;
        std::size_t records = 0; // how many records were counted
        // The same records by year, over the years of the whole catalogue (none when no
        // date in it is readable).
        std::optional<YearBins> years;
    };
    // From this many rows a sorted result publishes its first rows before the whole order.
    static constexpr std::size_t firstScreenFrom = 200'000;
    static constexpr std::size_t firstScreenRows = 500;
    // The column sorted last keeps about 8 bytes a record (its order both ways and where its
    // values start); the one before it its ascending order and where its values start,
    // about 4 bytes a record; the rest nothing.
    static constexpr std::size_t keptColumns = 2;

    explicit FindSession(QObject* parent = nullptr);
    // Stops every job and waits for each to end.
    ~FindSession() override;
    FindSession(const FindSession&) = delete;
    FindSession& operator=(const FindSession&) = delete;

    // The catalogue to find in. Another one abandons every request, and drops what was
    // kept of the one before (its orders and last result): their memory goes back
    // at once.
    void setCatalogue(std::shared_ptr<const Catalogue> catalogue) {
        setCatalogue(std::move(catalogue), false, true);
    }
    // The same, saying whether it is the same file as the one before (read again, or more
    // of it read) and whether it is whole. A whole version of the same file is compared with
    // the whole one before, off this thread: changesFound() says what changed. The marks stay
    // until a read finds differences again; another file drops them.
    void setCatalogue(std::shared_ptr<const Catalogue> catalogue, bool sameFile, bool whole);
    // The changes found last, none before any (or after another file).
    [[nodiscard]] const std::shared_ptr<const ChangeMarks>& changes() const { return m_changes; }
    // The changes found last when they are catalogue's, else none.
    [[nodiscard]] std::shared_ptr<const ChangeMarks>
    changesOf(const std::shared_ptr<const Catalogue>& catalogue) const;
    // Where the time of a change comes from (the wall clock unless a test sets its own).
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    [[nodiscard]] QDateTime now() const { return m_clock(); }
    // Whether two versions are being compared (both are held until it ends).
    [[nodiscard]] bool isComparing() const { return !m_changeJobs.empty(); }
    [[nodiscard]] const std::shared_ptr<const Catalogue>& catalogue() const { return m_catalogue; }

    struct Started {
        quint64 serial = 0;
        std::size_t rows = 0; // how many records it starts from (all, or the last result)
    };
    // Finds query's records and orders them by column (-1: the file's order), on a thread
    // of its own; resultReady() gives them. Needs a catalogue.
    // With chosen, the job also finds the record that stands for it (Result::chosen):
    // a walk of the whole catalogue, off this thread too.
    Started find(const FindQuery& query, int column, bool descending, Chosen chosen);
    Started find(const FindQuery& query, int column, bool descending) {
        return find(query, column, descending, Chosen());
    }
    // The same, ordered by column and then, where its values are equal, by each of thenBy
    // in turn.
    Started find(const FindQuery& query, int column, bool descending, Chosen chosen,
                 std::vector<SortBy> thenBy);
    // Whether a large sorted result publishes its first screen before the whole (a window
    // shows it at once); on unless turned off.
    void publishFirstScreens(bool publish) { m_firstScreens = publish; }
    // Called on each filter's thread before it looks: a test holds the work there.
    void setBeforeLooking(std::function<void()> hold) { m_beforeLooking = std::move(hold); }
    // How many columns have their orders kept (at most keptColumns).
    [[nodiscard]] std::size_t columnsKept() const;
    // Whether a column's ascending order of every record is kept.
    [[nodiscard]] bool orderKept(Field column) const;
    // Abandons every request: none of them is published.
    void stop();
    [[nodiscard]] quint64 newest() const { return m_serial; }
    // Whether the newest request is still unanswered.
    [[nodiscard]] bool isBusy() const { return m_answered != m_serial; }
    // The last result published whole is the start of the next request (a new order needs
    // no new filter, a narrower filter looks among it): forgotten when it could not be shown.
    void forgetLastResult() { m_doneRows.reset(); }

    // The records' fields as lines of TAB-separated fields, in the order given, written on a
    // thread of its own: copyReady() gives the text. false when a copy runs already. Rows
    // past the catalogue's own are the removed records of changes (see ChangeMarks).
    bool copy(std::shared_ptr<const Catalogue> catalogue, RowList rows,
              std::shared_ptr<const ChangeMarks> changes = nullptr);
    // Rows chosen in a table: those of shown in ranges (first and last, both taken; in any
    // order, overlapping or not).
    struct Selection {
        std::shared_ptr<const RowList> shown;
        std::vector<std::pair<int, int>> ranges;
    };
    // The same for the chosen rows that are records, in shown's order: the rows are listed
    // on the copy's thread too, since every row of ten million is a list of 40 MB.
    bool copy(std::shared_ptr<const Catalogue> catalogue, Selection chosen,
              std::shared_ptr<const ChangeMarks> changes = nullptr);
    // The chosen rows that are records of catalogue or its removed records of changes.
    [[nodiscard]] static RowList chosenRecords(const Catalogue& catalogue, const Selection& chosen,
                                               const ChangeMarks* changes);
    // Stops the copy that runs; it publishes nothing.
    void stopCopy();
    [[nodiscard]] bool isCopying() const { return m_copy != nullptr; }

    // Writes the records, in the order given, to path (see saveRecords) on a thread of its
    // own: saveFinished() says how it ended. false when a save runs already. Rows past the
    // catalogue's own are the removed records of changes. protect: the catalogue's file,
    // never saved over.
    bool save(std::shared_ptr<const Catalogue> catalogue, RowList rows, SaveFormat format,
              const QString& path, std::shared_ptr<const ChangeMarks> changes = nullptr,
              QByteArray protect = {});
    // Stops the save that runs: nothing of it is left.
    void stopSave();
    [[nodiscard]] bool isSaving() const { return m_save != nullptr; }
    // Records written of the running save's, 0 of 0 when none runs.
    [[nodiscard]] std::pair<std::size_t, std::size_t> saveProgress() const;

    // Counts the values of request.field among rows, and the rows by year, on a thread of
    // its own; countsReady() gives them. A newer request stops the one before, which is never
    // published.
    quint64 count(std::shared_ptr<const Catalogue> catalogue, std::shared_ptr<const RowList> rows,
                  CountRequest request, bool byValue);
    // Stops the counts that run; they publish nothing.
    void stopCounting();
    [[nodiscard]] bool isCounting() const { return m_countsAnswered != m_countSerial; }

    // The text copy() writes, made on the calling thread; nothing when stop is set first.
    // Rows past the catalogue's own are the removed records of changes (see ChangeMarks).
    [[nodiscard]] static std::optional<QString> recordsText(const Catalogue& catalogue,
                                                            const RowList& rows,
                                                            const std::atomic<bool>* stop,
                                                            const ChangeMarks* changes = nullptr);

signals:
    // The newest request's records (a first screen, then the whole order), on the
    // session's thread.
    void resultReady(const quarnel::FindSession::Result& result);
    // A request ran out of memory and is abandoned; the last result stays.
    void outOfMemory(quarnel::FindSession::Work what);
    // The text of a copy (empty when it was stopped), or its failure for want of memory.
    void copyReady(const QString& text);
    void copyFailed();
    // A save ended: written (records of them), stopped (nothing left), or failed (error,
    // in the user's language, says why).
    void saveFinished(const QString& path, std::size_t records, bool stopped, const QString& error);
    // While a save runs, every tenth of a second: records written of those it writes.
    void saveProgressed(std::size_t written, std::size_t total);
    // The newest counts asked for.
    void countsReady(const quarnel::FindSession::Counts& counts);
    // The changes of the catalogue now (none: another file, nothing to tell).
    void changesFound(const std::shared_ptr<const quarnel::FindSession::ChangeMarks>& changes);

private:
    // A job's found records, for a job after it that narrows its filter: that one waits for
    // them instead of looking through more records from scratch.
    struct FoundLater {
        std::mutex mutex;
        std::condition_variable ready;
        bool done = false;
        std::shared_ptr<const RowList> rows; // none: stopped or failed
        // Set when a later job takes these: the result is not published, so not sorted.
        std::atomic<bool> taken{false};
        // Waiting for the job before, looking, or skipped: a later job that narrows it
        // waits in its place while it has not begun to look.
        enum State { Waiting, Looking, Skipped };
        std::atomic<int> state{Waiting};
        void publish(std::shared_ptr<const RowList> found);
    };
    // The orders of the columns sorted over every record, kept while the catalogue is the
    // same; shared with the jobs, which keep them as they sort.
    struct SortCache {
        std::mutex mutex;
        std::weak_ptr<const Catalogue> catalogue;
        // Every record in each column's ascending order, once it has been sorted whole.
        std::array<std::shared_ptr<const RowList>, FieldCount> orders;
        // And descending, once asked for over every record.
        std::array<std::shared_ptr<const RowList>, FieldCount> descending;
        // Where each value starts in the ascending order.
        std::array<std::shared_ptr<const ValueStarts>, FieldCount> starts;
        // When each column was last kept, for keeping the few most recent ones only.
        std::array<quint64, FieldCount> keptAt{};
        quint64 keeps = 0;
        // Columns whose values were too many to sort by counting them.
        std::array<bool, FieldCount> manyValues{};
        // Columns whose order kept was made by counting their values.
        std::array<bool, FieldCount> counted{};
        void clear(const std::shared_ptr<const Catalogue>& now);
        // Something of column is kept now (or it is about to be sorted, its order coming
        // when coming): of the columns before, only one ascending order stays, the most
        // recent one's of those sorted if there are any (a counted one is soon made again).
        void kept(std::size_t column, bool coming = false);
        // Whether something of a column is kept, and of how many columns.
        [[nodiscard]] bool holds(std::size_t column) const;
        [[nodiscard]] std::size_t held() const;
    };

    // What a job is asked to do, fixed when it starts.
    struct Job {
        quint64 serial = 0;
        FindQuery query;
        std::shared_ptr<const Catalogue> catalogue;
        std::shared_ptr<const RowList> base; // where it starts: none for every record
        bool filter = true;                  // false: a new order of base only
        int column = -1;
        bool descending = false;
        std::vector<SortBy> thenBy; // where the column's values are equal
        bool firstScreen = true;    // a large sorted result publishes its first rows first
        std::function<void()> beforeLooking;
        Chosen chosen;
        QCollator collator;
        std::shared_ptr<std::atomic<bool>> stop;
        // The job before, whose records this one narrows (filterAfter: with another
        // filter; else only a new order); found: this one's records, for the job after.
        std::shared_ptr<FoundLater> after;
        bool filterAfter = true;
        std::shared_ptr<FoundLater> found;
        // What changed at the last read, when of this catalogue: what changed: asks, and
        // the removed records a result may list after the catalogue's.
        std::shared_ptr<const ChangeMarks> changes;
    };
    struct Running {
        FindQuery query;
        std::shared_ptr<const Catalogue> catalogue;
        std::shared_ptr<FoundLater> found;
        // The job it waits for, and that one's filter; none when it looks from the start.
        std::shared_ptr<FoundLater> after;
        FindQuery afterQuery;
    };

    // Every job running stops at its next look, and none of them is published.
    void abandonJobs();
    // Sets the job before that this one waits for, when it narrows that one's filter, and
    // returns the filter of the records it waits for; else every job before stops.
    FindQuery chain(Job& job);
    void start(Job job);
    // On a job's thread.
    void work(Job job);
    // false: a later job took this one's place.
    [[nodiscard]] bool waitForBefore(Job& job);
    // The job's filter, and the removed records it asks for after the catalogue's own.
    [[nodiscard]] static std::optional<RowList> findWithRemoved(const Job& job, QString* error);
    // The order asked for, removed records placed among the catalogue's.
    [[nodiscard]] std::shared_ptr<const RowList>
    sortWithRemoved(const Job& job, const std::shared_ptr<const RowList>& matched);
    [[nodiscard]] std::shared_ptr<const RowList>
    sortFound(const Job& job, const std::shared_ptr<const RowList>& matched);
    // By several columns: each a stable sort, the last key first.
    [[nodiscard]] std::shared_ptr<const RowList>
    sortByColumns(const Job& job, const std::shared_ptr<const RowList>& matched);
    // The rest of sortFound: the first screen published first for a large result, then
    // the whole order.
    [[nodiscard]] std::optional<RowList>
    sortAll(const Job& job, const std::shared_ptr<const RowList>& matched, ValueStarts* starts);
    // Rows sorted by counting a column's values (sortByFewValues); nothing for 1,000 rows or
    // fewer, when stopped, or when the values are too many, which is remembered for the
    // column of every record.
    [[nodiscard]] std::optional<RowList> byFewValues(const Job& job, const RowList& rows,
                                                     Field field, bool descending,
                                                     ValueStarts* starts);
    [[nodiscard]] std::shared_ptr<const RowList>
    fromKeptOrder(const Job& job, const std::shared_ptr<const RowList>& matched,
                  const std::shared_ptr<const RowList>& order,
                  const std::shared_ptr<const RowList>& backwards,
                  const std::shared_ptr<const ValueStarts>& starts);
    void publishFirstScreen(const Job& job, const std::shared_ptr<const RowList>& matched);
    // Back on the session's thread.
    void finish(Result result);
    void failed(quint64 serial, Work what);
    void forgetJob(quint64 serial);
    void forgetJobLater(quint64 serial);
    void finishCopy(const std::shared_ptr<QString>& text, bool failed);
    void finishSave(const QString& path, std::size_t records, bool stopped, const QString& error);
    void finishCounts(quint64 serial, std::optional<Counts> counts);
    struct YearSpanCache;
    // On a counting job's thread.
    [[nodiscard]] static std::optional<Counts>
    makeCounts(quint64 serial, const std::shared_ptr<const Catalogue>& catalogue,
               const std::shared_ptr<const RowList>& rows, CountRequest request, bool byValue,
               YearSpanCache& spans, const std::atomic<bool>* stop);

    // Compares the last whole version with the whole one now, on a thread of its own.
    void compareVersions(std::shared_ptr<const Catalogue> now);
    // What a comparison hands back: the changes and the removed records kept.
    struct Compared {
        std::optional<Changes> changes;
        std::shared_ptr<const Catalogue> removed;
        // With no change at all: where the marked records stand now (their lines may have
        // moved), for the marks' added and changed rows; -1 for one that is gone.
        std::optional<std::vector<qint64>> addedNow, changedNow;
    };
    void finishChanges(quint64 serial, std::shared_ptr<const Catalogue> now, Compared compared);

    std::shared_ptr<const Catalogue> m_catalogue;
    // The last whole version of the file, what the next whole one is compared with.
    std::shared_ptr<const Catalogue> m_lastWhole;
    std::shared_ptr<const ChangeMarks> m_changes;
    std::function<QDateTime()> m_clock = [] { return QDateTime::currentDateTime(); };
    std::vector<std::pair<quint64, std::jthread>> m_changeJobs;
    std::shared_ptr<std::atomic<bool>> m_changeStop = std::make_shared<std::atomic<bool>>(false);
    quint64 m_changeSerial = 0;
    std::shared_ptr<SortCache> m_sorts = std::make_shared<SortCache>();
    // The last result published whole and its filter: the next filter may narrow it, and
    // a new order needs no new filter.
    FindQuery m_doneQuery;
    std::shared_ptr<const RowList> m_doneRows;
    std::optional<Running> m_running; // the newest job that filters
    std::vector<std::pair<quint64, std::jthread>> m_jobs;
    std::shared_ptr<std::atomic<bool>> m_stop = std::make_shared<std::atomic<bool>>(false);
    quint64 m_serial = 0;
    quint64 m_answered = 0;
    bool m_firstScreens = true;
    std::function<void()> m_beforeLooking;
    // A copy being written, and how to stop it; none while no copy runs.
    std::unique_ptr<std::jthread> m_copy;
    std::shared_ptr<std::atomic<bool>> m_copyStop;
    // A save being written, how far it is and how to stop it; none while none runs.
    std::unique_ptr<std::jthread> m_save;
    std::shared_ptr<SaveControl> m_saveControl;
    std::size_t m_saveTotal = 0;
    QTimer* m_saveTicker = nullptr;
    // The years the catalogue spans, worked out once by the first counts.
    struct YearSpanCache {
        std::mutex mutex;
        std::weak_ptr<const Catalogue> catalogue;
        std::optional<YearSpan> span;
        bool known = false;
    };
    std::shared_ptr<YearSpanCache> m_yearSpan = std::make_shared<YearSpanCache>();
    // Counts being made, and how to stop the newest.
    std::vector<std::pair<quint64, std::jthread>> m_countJobs;
    std::shared_ptr<std::atomic<bool>> m_countStop = std::make_shared<std::atomic<bool>>(false);
    quint64 m_countSerial = 0;
    quint64 m_countsAnswered = 0;
};

} // namespace quarnel
