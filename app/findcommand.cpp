// SPDX-License-Identifier: MIT
#include "findcommand.h"

#include "catalogue/reader.h"
#include "finding/fieldfilter.h"
#include "finding/query.h"
#include "finding/rowsort.h"

#include <QFile>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// Standard output, written in large pieces and checked: a full disk is an error, a reader
// that went away (a closed pipe) the end.
class Output {
public:
    enum class State { Fine, Closed, Failed };

    void add(QByteArrayView bytes) {
        m_buffer.append(bytes.data(), bytes.size());
        if (m_buffer.size() >= (1 << 20))
            flush();
    }
    State flush() {
        const char* p = m_buffer.constData();
        qsizetype left = m_buffer.size();
        while (left > 0 && m_state == State::Fine) {
            const ssize_t n = ::write(STDOUT_FILENO, p, std::size_t(left));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                m_state = errno == EPIPE ? State::Closed : State::Failed;
                m_error = errno;
                break;
            }
            p += n;
            left -= n;
        }
        m_buffer.resize(0); // keeps its memory: no allocation per piece written
        return m_state;
    }
    [[nodiscard]] State state() const { return m_state; }
    [[nodiscard]] int error() const { return m_error; }

private:
    QByteArray m_buffer;
    State m_state = State::Fine;
    int m_error = 0;
};

int fail(const QString& what) {
    std::fprintf(stderr, "quarnel: %s\n", what.toLocal8Bit().constData());
    return 2;
}

} // namespace

int runFind(const FindCommand& command) {
    // A closed pipe is told by write's EPIPE, not by a signal that ends the process.
    std::signal(SIGPIPE, SIG_IGN);
    const quarnel::ParsedQuery parsed = quarnel::parseQuery(command.query, command.field);
    if (!parsed.ok())
        return fail(QStringLiteral("the query is malformed: %1").arg(parsed.error));
    const std::optional<QByteArray> path =
        command.file ? command.file : quarnel::defaultCataloguePath();
    if (!path)
        return fail(QStringLiteral("no catalogue: the program's own folder is unknown"));
    const quarnel::LoadResult loaded = quarnel::loadCatalogue(*path);
    if (loaded.failed())
        return fail(QStringLiteral("cannot read catalogue %1: %2")
                        .arg(QFile::decodeName(*path), loaded.error()));
    const quarnel::Catalogue& catalogue = loaded.catalogue;

    const quarnel::FindQuery query{command.query, command.field, command.matchCase,
                                   command.matchAccents};
    std::optional<quarnel::RowList> found;
    try {
        found = quarnel::findRecords(catalogue, query);
        if (found && command.sortColumn >= 0) {
            // Sorted on compact keys, as the Find window sorts: many times faster than
            // comparing the texts, for the same order.
            const auto field = quarnel::Field(command.sortColumn);
            const QCollator collator = quarnel::findCollator();
            const std::optional<quarnel::SortKeys> keys =
                quarnel::makeSortKeys(catalogue, field, collator);
            found = quarnel::sortRows(catalogue, *found, field, command.reverse, collator, nullptr,
                                      0, keys ? &*keys : nullptr);
        } else if (found && command.reverse)
            std::reverse(found->begin(), found->end());
    } catch (const std::bad_alloc&) {
        return fail(QStringLiteral("not enough memory to find the records"));
    }
    if (!found)
        return fail(QStringLiteral("the search was stopped"));

    Output out;
    if (command.count) {
        out.add(QByteArray::number(qulonglong(found->size())) + '\n');
    } else {
        // Each line as the file holds it (a UTF-16 file's as UTF-8), ended as the file's
        // lines end.
        const QByteArrayView end = catalogue.lineEnds() == quarnel::LineEnds::LF
                                       ? QByteArrayView("\n")
                                       : QByteArrayView("\r\n");
        if (command.header && !catalogue.rawHeader().isEmpty()) {
            out.add(catalogue.rawHeader());
            out.add(end);
        }
        for (const quint32 row : *found) {
            out.add(catalogue.rawLine(qsizetype(row)));
            out.add(end);
            if (out.state() != Output::State::Fine)
                break;
        }
    }
    if (out.flush() == Output::State::Failed)
        return fail(QStringLiteral("cannot write the records: %1")
                        .arg(QString::fromLocal8Bit(std::strerror(out.error()))));
    return found->empty() ? 1 : 0;
}
