#include "namesearch.h"

#include <cstring>

namespace quarnel {

std::vector<qsizetype> findNames(const Catalogue& catalogue, QStringView text) {
    std::vector<qsizetype> hits;
    const qsizetype count = catalogue.size();

    if (text.isEmpty()) {
        hits.reserve(std::size_t(count));
        for (qsizetype row = 0; row < count; ++row) {
            if (!catalogue.rawName(row).isEmpty())
                hits.push_back(row);
        }
        return hits;
    }

    // Compare bytes in the file's own encoding: both encodings map characters to bytes
    // one to one, and a UTF-8 match can only start on a character boundary, so a byte
    // match is exactly a character match, without decoding a single name.
    const std::optional<QByteArray> encoded = catalogue.encode(text);
    if (!encoded)
        return hits;
    const char* const needle = encoded->constData();
    const auto length = std::size_t(encoded->size());

    for (qsizetype row = 0; row < count; ++row) {
        const QByteArrayView name = catalogue.rawName(row);
        if (std::size_t(name.size()) < length)
            continue;
        const char* p = name.data();
        const char* const lastStart = p + (std::size_t(name.size()) - length);
        while (p <= lastStart) {
            p = static_cast<const char*>(std::memchr(p, needle[0], std::size_t(lastStart - p) + 1));
            if (!p)
                break;
            if (std::memcmp(p + 1, needle + 1, length - 1) == 0) {
                hits.push_back(row);
                break;
            }
            ++p;
        }
    }
    return hits;
}

} // namespace quarnel
