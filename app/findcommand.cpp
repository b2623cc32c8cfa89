// SPDX-License-Identifier: MIT
#include "findcommand.h"

#include "catalogue/reader.h"
#include "engine/fieldfilter.h"
#include "engine/findsession.h"
#include "engine/query.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <algorithm>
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

// The records found and ordered by the Find window's own session, run here without a
// window: the same filter, the same sort on compact keys. Nothing when memory ran out.
std::optional<quarnel::RowList> findAndOrder(std::shared_ptr<const quarnel::Catalogue> catalogue,
                                             const quarnel::FindQuery& query,
                                             const FindCommand& command) {
    quarnel::FindSession session;
    session.publishFirstScreens(false); // no one to show them to
    session.setCatalogue(std::move(catalogue));
    QEventLoop loop;
    std::optional<quarnel::RowList> found;
    QObject::connect(&session, &quarnel::FindSession::resultReady, &loop,
                     [&](const quarnel::FindSession::Result& result) {
                         found = *result.shown;
                         loop.quit();
                     });
    QObject::connect(&session, &quarnel::FindSession::outOfMemory, &loop, &QEventLoop::quit);
    const bool sorted = command.sortColumn >= 0;
    session.find(query, command.sortColumn, sorted && command.reverse);
    loop.exec();
    if (found && command.reverse && !sorted)
        std::reverse(found->begin(), found->end()); // the file's order, backwards
    return found;
}

int fail(const QString& what) {
    std::fprintf(stderr, "quarnel: %s\n", what.toLocal8Bit().constData());
    return 2;
}

} // namespace

int runFind(const FindCommand& command) {
    // A closed pipe is told by write's EPIPE, not by a signal that ends the process.
    std::signal(SIGPIPE, SIG_IGN);
    // The find session answers through an event loop: Qt Core's, with no display.
    int argc = 1;
    char name[] = "quarnel";
    char* argv[] = {name, nullptr};
    const QCoreApplication app(argc, argv);
    const quarnel::ParsedQuery parsed = quarnel::parseQuery(command.query, command.field);
    if (!parsed.ok())
        return fail(QStringLiteral("the query is malformed: %1").arg(parsed.error));
    const std::optional<QByteArray> path =
        command.file ? command.file : quarnel::defaultCataloguePath();
    if (!path)
        return fail(QStringLiteral("no catalogue: the program's own folder is unknown"));
    quarnel::LoadResult loaded = quarnel::loadCatalogue(*path);
    if (loaded.failed())
        return fail(QStringLiteral("cannot read catalogue %1: %2")
                        .arg(QFile::decodeName(*path), loaded.error()));
    auto shared = std::make_shared<const quarnel::Catalogue>(std::move(loaded.catalogue));
    const quarnel::Catalogue& catalogue = *shared;

    const quarnel::FindQuery query{command.query, command.field, command.matchCase,
                                   command.matchAccents};
    std::optional<quarnel::RowList> found;
    try {
        found = findAndOrder(shared, query, command);
    } catch (const std::bad_alloc&) {
        found.reset();
    }
    if (!found)
        return fail(QStringLiteral("not enough memory to find the records"));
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
