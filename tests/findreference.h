// SPDX-License-Identifier: MIT
#pragma once

// The Find filter's reference, shared by the tests and the fuzz target: every record that
// matches, found the slow way, each field decoded and folded whole.

#include "catalogue/catalogue.h"
#include "finding/fieldfilter.h"

namespace quarnel {

[[nodiscard]] inline RowList simplyFound(const Catalogue& c, const FindQuery& query) {
    const QStringList words = findWords(query.text);
    RowList out;
    for (qsizetype row = 0; row < c.size(); ++row) {
        bool all = true;
        for (const QString& word : words) {
            const QString w = foldForFind(word, query.matchCase, query.matchAccents);
            // A word that folds to nothing (marks alone, ignored) is in every record.
            bool any = w.isEmpty();
            for (int f = 0; f < FieldCount && !any; ++f) {
                if (query.field < 0 || f == query.field)
                    any = foldForFind(c.field(row, Field(f)), query.matchCase, query.matchAccents)
                              .contains(w);
            }
            all = all && any;
        }
        if (all)
            out.push_back(quint32(row));
    }
    return out;
}

} // namespace quarnel
