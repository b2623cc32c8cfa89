// SPDX-License-Identifier: MIT
#include "namesearch.h"

#include "catalogue/parallel.h"
#include "catalogue/rowmarks.h"
#include "jobs.h"

#include <QMetaObject>
#include <cstring>
#include <optional>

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

NamesAgain::~NamesAgain() {
    m_jobs.clear(); // joins: each reports to this object
}

void NamesAgain::search(std::shared_ptr<const Catalogue> now, QString text,
                        std::shared_ptr<const Catalogue> before, qsizetype chosen) {
    // Those that have ended are let go; one still searching runs on, its answer unused.
    std::erase_if(m_jobs, [](const Job& job) { return job.done->load(); });
    const quint64 serial = ++m_serial;
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto run = [this, serial, done, now = std::move(now), text = std::move(text),
                before = std::move(before), chosen] {
        std::optional<NameHits> records;
        qsizetype again = -1;
        try {
            records = findNames(*now, text);
            again = before ? sameRecord(*before, chosen, *now) : -1;
        } catch (const std::bad_alloc&) {
            records.reset(); // the results shown stay as they were
        }
        QMetaObject::invokeMethod(
            this,
            [this, serial, now, records = std::move(records), again] {
                if (serial == m_serial && records)
                    emit found(now, *records, again);
            },
            Qt::QueuedConnection);
        done->store(true);
    };
    m_jobs.push_back({startOrRun(std::move(run)), done});
}

} // namespace quarnel
