// SPDX-License-Identifier: MIT
#include "namesearch.h"

#include "catalogue/parallel.h"

#include <algorithm>
#include <cstring>

namespace quarnel {

namespace {

void findInRows(const Catalogue& catalogue, const QByteArray* needle, qsizetype from, qsizetype to,
                std::vector<qsizetype>& hits) {
    if (!needle) {
        for (qsizetype row = from; row < to; ++row) {
            if (!catalogue.rawName(row).isEmpty())
                hits.push_back(row);
        }
        return;
    }
    // Compare bytes in the store's own encoding: both encodings map characters to bytes
    // one to one, and a UTF-8 match can only start on a character boundary, so a byte
    // match is exactly a character match, without decoding a single name.
    const char* const n = needle->constData();
    const auto length = std::size_t(needle->size());
    for (qsizetype row = from; row < to; ++row) {
        const QByteArrayView name = catalogue.rawName(row);
        if (std::size_t(name.size()) < length)
            continue;
        const char* p = name.data();
        const char* const lastStart = p + (std::size_t(name.size()) - length);
        while (p <= lastStart) {
            p = static_cast<const char*>(std::memchr(p, n[0], std::size_t(lastStart - p) + 1));
            if (!p)
                break;
            if (std::memcmp(p + 1, n + 1, length - 1) == 0) {
                hits.push_back(row);
                break;
            }
            ++p;
        }
    }
}

} // namespace

std::vector<qsizetype> findNames(const Catalogue& catalogue, QStringView text, unsigned workers) {
    std::vector<qsizetype> hits;
    const qsizetype count = catalogue.size();
    std::optional<QByteArray> encoded;
    if (!text.isEmpty()) {
        encoded = catalogue.encode(text);
        if (!encoded)
            return hits; // no name of this catalogue can hold the text
    }
    const QByteArray* needle = encoded ? &*encoded : nullptr;
    const unsigned parts = partsForRows(count, workers);
    if (parts == 1) {
        findInRows(catalogue, needle, 0, count, hits);
        return hits;
    }
    std::vector<std::vector<qsizetype>> found(parts);
    runInParts(parts, [&](unsigned i) {
        findInRows(catalogue, needle, count * i / parts, count * (i + 1) / parts, found[i]);
    });
    std::size_t total = 0;
    for (const auto& f : found)
        total += f.size();
    hits.reserve(total);
    for (auto& f : found) {
        hits.insert(hits.end(), f.begin(), f.end());
        std::vector<qsizetype>().swap(f);
    }
    return hits;
}

} // namespace quarnel
