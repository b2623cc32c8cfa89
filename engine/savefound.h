// SPDX-License-Identifier: MIT
#pragma once

#include "catalogue/catalogue.h"

#include <QString>

namespace quarnel {

enum class SaveFormat {
    Catalogue, // as the open catalogue: its header line, encoding and line ends, each line's bytes
    Csv,       // RFC 4180 in UTF-8: the header's six fields, then each record's
};

// Writes rows of catalogue, in that order, to the file at path: to a new file in the same
// folder, renamed over path only once it is whole (an existing file keeps its
// permissions). Returns why it could not, in the user's language; empty when it did. Never
// leaves a half-written file behind.
[[nodiscard]] QString saveRecords(const Catalogue& catalogue, const RowList& rows,
                                  SaveFormat format, const QString& path);

// A CSV line's field: quoted when it holds a comma, a quote or a line end, quotes doubled.
[[nodiscard]] QByteArray csvField(const QString& field);

} // namespace quarnel
