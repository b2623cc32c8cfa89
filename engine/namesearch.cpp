// SPDX-License-Identifier: MIT
#include "namesearch.h"

#include "catalogue/parallel.h"
#include "catalogue/rowmarks.h"

#include <cstring>

namespace quarnel {

namespace {

// Whether name holds needle; an empty needle is in every name that is not empty.
bool holds(QByteArrayView name, const QByteArray* needle) {
    if (!needle)
        return !name.isEmpty();
    // Compare bytes in the store's own encoding: both encodings map characters to bytes
    // one to one, and a UTF-8 match can only start on a character boundary, so a byte
    // match is exactly a character match, without decoding a single name.
    const char* const n = needle->constData();
    const auto length = std::size_t(needle->size());
    if (std::size_t(name.size()) < length)
        return false;
    const char* p = name.data();
    const char* const lastStart = p + (std::size_t(name.size()) - length);
    while (p <= lastStart) {
        p = static_cast<const char*>(std::memchr(p, n[0], std::size_t(lastStart - p) + 1));
        if (!p)
            return false;
        if (std::memcmp(p + 1, n + 1, length - 1) == 0)
            return true;
        ++p;
    }
    return false;
}

} // namespace

NameHits findNames(const Catalogue& catalogue, QStringView text, unsigned workers) {
    std::optional<QByteArray> encoded;
    if (!text.isEmpty()) {
        encoded = catalogue.encode(text);
        if (!encoded)
            return NameHits(); // no name of this catalogue can hold the text
    }
    const QByteArray* needle = encoded ? &*encoded : nullptr;
    const qsizetype count = catalogue.size();
    const unsigned parts = partsForRows(count, workers);
    RowMarks marks(count);
    runInParts(parts, [&](unsigned part) {
        const qsizetype to = marks.partBegin(part + 1, parts);
        for (qsizetype row = marks.partBegin(part, parts); row < to; ++row) {
            if (holds(catalogue.rawName(row), needle))
                marks.mark(row);
        }
    });
    if (count > 0 && marks.count() == count)
        return NameHits::everyRecord(count);
    return NameHits(marks.list([](qsizetype row) { return row; }));
}

} // namespace quarnel
