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
// catalogue added and changed (in its order), how many were removed, and when.
struct ChangeMarks {
    enum Mark { None, Added, Changed };
    std::shared_ptr<const Catalogue> catalogue;
    RowList added, changed;
    std::size_t removed = 0;
    QDateTime since;
    [[nodiscard]] Mark markOf(quint32 row) const {
        if (std::binary_search(added.begin(), added.end(), row))
            return Added;
        return std::binary_search(changed.begin(), changed.end(), row) ? Changed : None;
    }
};

// The changes from before to after, worked out on every core the process may use (workers
// = 0). Nothing when stop was set first.
[[nodiscard]] std::optional<Changes> findChanges(const Catalogue& before, const Catalogue& after,
                                                 const std::atomic<bool>* stop = nullptr,
                                                 unsigned workers = 0);

} // namespace quarnel
