// SPDX-License-Identifier: MIT
#include "prefixsearch.h"

#include "parallel.h"

#include <algorithm>

namespace quarnel {

namespace {

char asciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

} // namespace

namespace {

// Whether a record's name starts with lowered, ASCII in lower case. ASCII letters fold among
// themselves; no other byte of either encoding equals one, so the raw bytes answer without
// decoding. The first byte is kept apart: most names are told from it, without their line
// being read.
bool startsWithAscii(const Catalogue& catalogue, qsizetype record, const QByteArray& lowered) {
    if (catalogue.nameStart(record) != lowered[0])
        return false;
    const QByteArrayView name = catalogue.rawName(record);
    if (name.size() < lowered.size())
        return false;
    for (qsizetype i = 0; i < lowered.size(); ++i) {
        if (asciiLower(name[i]) != lowered[i])
            return false;
    }
    return true;
}

} // namespace

qsizetype findNameStartingWith(const Catalogue& catalogue, QStringView prefix, qsizetype from,
                               std::span<const quint32> records, unsigned workers) {
    const qsizetype rows = records.empty() ? catalogue.size() : qsizetype(records.size());
    if (rows == 0 || prefix.isEmpty())
        return -1;
    from = std::clamp<qsizetype>(from, 0, rows - 1);
    const bool ascii =
        std::all_of(prefix.begin(), prefix.end(), [](QChar c) { return c.unicode() < 0x80; });
    const QByteArray lowered = ascii ? prefix.toLatin1().toLower() : QByteArray();
    const auto matches = [&](qsizetype row) {
        const qsizetype record = records.empty() ? row : qsizetype(records[std::size_t(row)]);
        return ascii ? startsWithAscii(catalogue, record, lowered)
                     : catalogue.shownField(record, Field::Name, prefix.size() + 1)
                           .startsWith(prefix, Qt::CaseInsensitive);
    };
    // The rows in search order, from `from` round to just before it, in parts.
    const unsigned parts = partsForRows(rows, workers);
    std::vector<qsizetype> first(parts, -1);
    runInParts(parts, [&](unsigned i) {
        const qsizetype begin = rows * i / parts, end = rows * (i + 1) / parts;
        for (qsizetype k = begin; k < end; ++k) {
            const qsizetype row = (from + k) % rows;
            if (matches(row)) {
                first[i] = row;
                return;
            }
        }
    });
    for (const qsizetype row : first) {
        if (row >= 0)
            return row;
    }
    return -1;
}

} // namespace quarnel
