// SPDX-License-Identifier: MIT
#pragma once

#include "catalogue/catalogue.h"

#include <QDateTime>
#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>

namespace quarnel {

// What changed between two versions of a catalogue. A record is unchanged when its whole
// line (as text: a change of encoding or of line ends alone changes nothing) is in both, as
// many times; of the rest, the records of the two versions with the same name and creator
// are changed, paired in file order; the others are added or removed.
struct Changes {
    RowList added;       // records of the new version, in its order
    RowList changed;     // records of the new version, in its order
    RowList changedFrom; // for each changed record, the old version's record it was
    RowList removed;     // records of the old version, in its order
    [[nodiscard]] bool any() const {
        return !added.empty() || !changed.empty() || !removed.empty();
    }
};

// What changed when a catalogue was last read again with differences: the records of
// catalogue added and changed (in its order), the records removed (those of the version
// before, a catalogue of their own: the version itself is not kept), and when.
//
// A Find result lists the catalogue's records by their rows and, from catalogue's size on,
// the removed ones: row catalogue->size() + i is removedRecords' record i.
struct ChangeMarks {
    enum Mark { None, Added, Changed, Removed };
    std::shared_ptr<const Catalogue> catalogue;
    RowList added, changed;
    std::size_t removed = 0;
    std::shared_ptr<const Catalogue> removedRecords;
    QDateTime since;
    [[nodiscard]] Mark markOf(quint32 row) const {
        if (catalogue && qsizetype(row) >= catalogue->size())
            return Removed;
        if (std::binary_search(added.begin(), added.end(), row))
            return Added;
        return std::binary_search(changed.begin(), changed.end(), row) ? Changed : None;
    }
};

// Where a row of a Find result over catalogue is read: in catalogue, or among the removed
// records of changes (when they are catalogue's). No catalogue for a row of neither.
struct ResultRecord {
    const Catalogue* catalogue = nullptr;
    qsizetype row = -1;
};
[[nodiscard]] inline ResultRecord resultRecord(const Catalogue& catalogue,
                                               const ChangeMarks* changes, quint32 row) {
    if (qsizetype(row) < catalogue.size())
        return {&catalogue, qsizetype(row)};
    const qsizetype removed = qsizetype(row) - catalogue.size();
    if (changes && changes->catalogue.get() == &catalogue && changes->removedRecords &&
        removed < changes->removedRecords->size())
        return {changes->removedRecords.get(), removed};
    return {};
}

// A Find result's rows in file order (the removed records last), split into the catalogue's
// own rows and the removed records' rows among them.
struct SplitRows {
    RowList own, removed;
};
[[nodiscard]] inline bool holdsRemoved(const Catalogue& catalogue, const RowList& rows) {
    return !rows.empty() && qsizetype(rows.back()) >= catalogue.size();
}
[[nodiscard]] inline SplitRows splitRemoved(const Catalogue& catalogue, const RowList& rows) {
    const auto cut = std::partition_point(
        rows.begin(), rows.end(), [&](quint32 row) { return qsizetype(row) < catalogue.size(); });
    SplitRows split{RowList(rows.begin(), cut), {}};
    for (auto i = cut; i != rows.end(); ++i)
        split.removed.push_back(quint32(qsizetype(*i) - catalogue.size()));
    return split;
}

// The removed records of changes when they are catalogue's, else none.
[[nodiscard]] inline const Catalogue* removedRecordsOf(const Catalogue& catalogue,
                                                       const ChangeMarks* changes) {
    return changes && changes->catalogue.get() == &catalogue ? changes->removedRecords.get()
                                                             : nullptr;
}

// The changes from before to after, worked out on every core the process may use (workers
// = 0). Nothing when stop was set first.
[[nodiscard]] std::optional<Changes> findChanges(const Catalogue& before, const Catalogue& after,
                                                 const std::atomic<bool>* stop = nullptr,
                                                 unsigned workers = 0);

// Whether the removed records of a change are worth keeping beside the catalogue now: while
// they take at most a quarter of its bytes, or 16 MiB. A file written anew would otherwise
// keep a second file's worth.
[[nodiscard]] bool keepsRemoved(const Catalogue& before, const RowList& removed,
                                const Catalogue& now);

// Where rows of before stand in now, a version of the very same lines (as text) in another
// order: the k-th line of a text in before is the k-th line of that text in now. A row's
// new place, in the order of rows; -1 where now holds no such line. Nothing when stop was
// set first. Costs a look at every line only when some row is not where it was.
[[nodiscard]] std::optional<std::vector<qint64>>
placesOfSameLines(const Catalogue& before, const Catalogue& now, const RowList& rows,
                  const std::atomic<bool>* stop = nullptr);

// Records of catalogue (its rows, in that order) as a catalogue of their own, under its
// header, held in UTF-8 whatever catalogue's encoding: what is kept of a version's records.
[[nodiscard]] std::shared_ptr<const Catalogue> recordsOf(const Catalogue& catalogue,
                                                         const RowList& rows);

} // namespace quarnel
