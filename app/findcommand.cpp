// SPDX-License-Identifier: MIT
#include "findcommand.h"

#include "catalogue/reader.h"
#include "engine/changes.h"
#include "engine/fieldfilter.h"
#include "engine/findsession.h"
#include "engine/query.h"
#include "engine/queryhistory.h"
#include "engine/userstore.h"
#include "engine/valuecounts.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Standard output, written in large pieces and checked: a full disk is an error, a reader
// that went away (a closed pipe) the end.
class Output {
public:
    enum class State { Fine, Closed, Failed };

    void add(QByteArrayView bytes) {
        if (bytes.size() >= (1 << 20)) {
            // A large piece (records side by side in the store) goes out as it is.
            flush();
            write(bytes);
            return;
        }
        m_buffer.append(bytes.data(), bytes.size());
        if (m_buffer.size() >= (1 << 20))
            flush();
    }
    State flush() {
        write(m_buffer);
        m_buffer.resize(0); // keeps its memory: no allocation per piece written
        return m_state;
    }
    [[nodiscard]] State state() const { return m_state; }
    [[nodiscard]] int error() const { return m_error; }

private:
    void write(QByteArrayView bytes) {
        const char* p = bytes.data();
        qsizetype left = bytes.size();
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
    }

    QByteArray m_buffer;
    State m_state = State::Fine;
    int m_error = 0;
};

// The records found and ordered by the Find window's own session, run here without a
// window: the same filter, the same sort on compact keys. Nothing when memory ran out.
std::optional<quarnel::RowList> findAndOrder(std::shared_ptr<const quarnel::Catalogue> catalogue,
                                             const quarnel::FindQuery& query,
                                             const FindCommand& command, QString& error) {
    quarnel::FindSession session;
    session.publishFirstScreens(false); // no one to show them to
    session.setCatalogue(std::move(catalogue));
    QEventLoop loop;
    std::optional<quarnel::RowList> found;
    QObject::connect(&session, &quarnel::FindSession::resultReady, &loop,
                     [&](const quarnel::FindSession::Result& result) {
                         found = *result.shown;
                         error = result.error;
                         loop.quit();
                     });
    QObject::connect(&session, &quarnel::FindSession::outOfMemory, &loop, &QEventLoop::quit);
    const bool sorted = command.sortColumn >= 0;
    // --reverse turns every column's order the other way.
    std::vector<quarnel::FindSession::SortBy> thenBy;
    for (const auto& [column, descending] : command.thenBy)
        thenBy.push_back({column, descending != command.reverse});
    session.find(query, command.sortColumn, sorted && (command.sortDescending != command.reverse),
                 {}, std::move(thenBy));
    loop.exec();
    if (found && command.reverse && !sorted)
        std::reverse(found->begin(), found->end()); // the file's order, backwards
    return found;
}

// A record's line, or the header, as printed: the bytes as the file holds them, or with
// --utf8 in UTF-8 whatever the file's encoding.
void addLine(Output& out, const quarnel::Catalogue& catalogue, QByteArrayView line, bool utf8,
             QByteArrayView end) {
    if (utf8 && !catalogue.storesUtf8())
        out.add(catalogue.decode(line).toUtf8());
    else
        out.add(line);
    out.add(end);
}

// One line whatever the names and queries it quotes hold (see oneLine).
int fail(const QString& what) {
    std::fprintf(stderr, "quarnel: %s\n", quarnel::oneLine(what).toLocal8Bit().constData());
    return 2;
}

// The catalogue to find in: a file, or standard input for "-". Nothing when it cannot be
// read, error saying why.
std::shared_ptr<const quarnel::Catalogue> catalogueFor(const QByteArray& path, bool inputClosed,
                                                       QString& error) {
    if (path == "-") {
        if (inputClosed) {
            error = QStringLiteral("cannot read the catalogue from standard input: it is closed");
            return nullptr;
        }
        quarnel::LoadResult read = quarnel::loadCatalogueFrom(STDIN_FILENO);
        if (read.failed()) {
            error = QStringLiteral("cannot read the catalogue from standard input: %1")
                        .arg(read.error());
            return nullptr;
        }
        return std::make_shared<const quarnel::Catalogue>(std::move(read.catalogue));
    }
    quarnel::LoadResult loaded = quarnel::loadCatalogue(path);
    if (loaded.failed()) {
        error = QStringLiteral("cannot read catalogue %1: %2")
                    .arg(QFile::decodeName(path), loaded.error());
        return nullptr;
    }
    return std::make_shared<const quarnel::Catalogue>(std::move(loaded.catalogue));
}

// Whether standard output is the file at path (the same device and file number): output
// written onto the catalogue being read would grow it while it is read, or empty it.
bool outputIsFile(const QByteArray& path) {
    struct stat out {
    }, file{};
    return path != "-" && ::fstat(STDOUT_FILENO, &out) == 0 && S_ISREG(out.st_mode) &&
           ::stat(path.constData(), &file) == 0 && out.st_dev == file.st_dev &&
           out.st_ino == file.st_ino;
}

int failOntoInput(const QByteArray& path) {
    return fail(QStringLiteral("the output is catalogue %1 itself: nothing is written onto the "
                               "file that is read")
                    .arg(QFile::decodeName(path)));
}

// The records found, or their number, to standard output.
void printFound(Output& out, const quarnel::Catalogue& catalogue, const quarnel::RowList& found,
                const FindCommand& command) {
    if (command.count) {
        out.add(QByteArray::number(qulonglong(found.size())) + '\n');
        return;
    }
    // Each line as the file holds it (a UTF-16 file's as UTF-8), ended as the file's lines
    // end; with --utf8 in UTF-8, ended by LF.
    const QByteArrayView end = command.utf8 || catalogue.lineEnds() == quarnel::LineEnds::LF
                                   ? QByteArrayView("\n")
                                   : QByteArrayView("\r\n");
    if (command.header && !catalogue.rawHeader().isEmpty())
        addLine(out, catalogue, catalogue.rawHeader(), command.utf8, end);
    if (command.utf8 && !catalogue.storesUtf8()) {
        for (const quint32 row : found) {
            addLine(out, catalogue, catalogue.rawLine(qsizetype(row)), true, end);
            if (out.state() != Output::State::Fine)
                break;
        }
        return;
    }
    // Records that lie side by side in the store, their line ends between them as printed,
    // go out as one piece: every record of a file in its order is nearly a copy.
    const char* from = nullptr;
    const char* to = nullptr;
    for (const quint32 row : found) {
        const QByteArrayView line = catalogue.rawLine(qsizetype(row));
        if (from && line.data() == to + end.size() && QByteArrayView(to, end.size()) == end) {
            to = line.data() + line.size();
            continue;
        }
        if (from) {
            out.add(QByteArrayView(from, to));
            out.add(end);
        }
        if (out.state() != Output::State::Fine)
            return;
        from = line.data();
        to = line.data() + line.size();
    }
    if (from) {
        out.add(QByteArrayView(from, to));
        out.add(end);
    }
}

// COUNT<TAB>VALUE for each distinct value of the records found, most first; each value
// in its most common spelling, as the file holds it (or with --utf8 in UTF-8).
void printCounts(Output& out, const quarnel::Catalogue& catalogue, const quarnel::RowList& found,
                 const FindCommand& command) {
    // Nothing stops them: there are always counts.
    const std::vector<quarnel::ValueCount> counts =
        quarnel::countValues(catalogue, found,
                             quarnel::CountRequest{quarnel::Field(command.countBy),
                                                   command.matchCase, command.matchAccents})
            .value_or(std::vector<quarnel::ValueCount>());
    for (const quarnel::ValueCount& value : counts) {
        out.add(QByteArray::number(qlonglong(value.count)) + '\t');
        addLine(out, catalogue, value.bytes(catalogue, quarnel::Field(command.countBy)),
                command.utf8, "\n");
        if (out.state() != Output::State::Fine)
            break;
    }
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
    // @NAME: the query saved under that name in the Find window.
    QString text = command.query;
    if (text.startsWith(u'@')) {
        quarnel::UserStore store;
        const std::optional<QString> saved =
            quarnel::QueryHistory(store).savedQuery(text.sliced(1));
        if (!saved)
            return fail(QStringLiteral("no saved query is named %1").arg(text.sliced(1)));
        text = *saved;
    }
    const quarnel::ParsedQuery parsed = quarnel::parseQuery(text, command.field);
    if (!parsed.ok())
        return fail(QStringLiteral("the query is malformed: %1").arg(parsed.error));
    // One file read once has no version before it to have changed from.
    if (parsed.asksForChanges())
        return fail(QStringLiteral("changed: needs the version read before, which only the Find "
                                   "window keeps; compare two files with: quarnel --diff OLD "
                                   "NEW"));
    const std::optional<QByteArray> path =
        command.file ? command.file : quarnel::defaultCataloguePath();
    if (!path)
        return fail(QStringLiteral("no catalogue: the program's own folder is unknown"));
    if (outputIsFile(*path))
        return failOntoInput(*path);
    QString error;
    const std::shared_ptr<const quarnel::Catalogue> catalogue =
        catalogueFor(*path, command.standardInputClosed, error);
    if (!catalogue)
        return fail(error);
    const quarnel::FindQuery query{text, command.field, command.matchCase, command.matchAccents};
    std::optional<quarnel::RowList> found;
    try {
        found = findAndOrder(catalogue, query, command, error);
    } catch (const std::bad_alloc&) {
        found.reset();
    }
    if (!error.isEmpty())
        return fail(error);
    if (!found)
        return fail(QStringLiteral("not enough memory to find the records"));
    Output out;
    if (command.countBy >= 0) {
        try {
            printCounts(out, *catalogue, *found, command);
        } catch (const std::bad_alloc&) {
            return fail(QStringLiteral("not enough memory to count the values"));
        }
    } else {
        printFound(out, *catalogue, *found, command);
    }
    if (out.flush() == Output::State::Failed)
        return fail(QStringLiteral("cannot write the records: %1")
                        .arg(QString::fromLocal8Bit(std::strerror(out.error()))));
    return found->empty() ? 1 : 0;
}

namespace {

// The differences' lines, added and changed merged in the new version's order.
void printChanges(Output& out, const quarnel::Catalogue& before, const quarnel::Catalogue& after,
                  const quarnel::Changes& changes, bool utf8) {
    const auto line = [&](const char* mark, const quarnel::Catalogue& c, quint32 row) {
        out.add(QByteArrayView(mark));
        addLine(out, c, c.rawLine(row), utf8, "\n");
    };
    std::size_t a = 0, c = 0;
    while ((a < changes.added.size() || c < changes.changed.size()) &&
           out.state() == Output::State::Fine) {
        const bool added = c == changes.changed.size() ||
                           (a < changes.added.size() && changes.added[a] < changes.changed[c]);
        if (added)
            line("+\t", after, changes.added[a++]);
        else
            line("~\t", after, changes.changed[c++]);
    }
    for (const quint32 row : changes.removed) {
        if (out.state() != Output::State::Fine)
            break;
        line("-\t", before, row);
    }
}

} // namespace

int runDiff(const DiffCommand& command) {
    std::signal(SIGPIPE, SIG_IGN);
    if (command.before == "-" && command.after == "-")
        return fail(QStringLiteral("only one of OLD and NEW can be standard input"));
    for (const QByteArray& path : {command.before, command.after}) {
        if (outputIsFile(path))
            return failOntoInput(path);
    }
    QString error;
    const std::shared_ptr<const quarnel::Catalogue> before =
        catalogueFor(command.before, command.standardInputClosed, error);
    if (!before)
        return fail(error);
    const std::shared_ptr<const quarnel::Catalogue> after =
        catalogueFor(command.after, command.standardInputClosed, error);
    if (!after)
        return fail(error);
    std::optional<quarnel::Changes> changes;
    try {
        changes = quarnel::findChanges(*before, *after);
    } catch (const std::bad_alloc&) {
        return fail(QStringLiteral("not enough memory to compare the catalogues"));
    }
    Output out;
    if (command.count) {
        out.add(QByteArray::number(qulonglong(changes->added.size())) + '\t' +
                QByteArray::number(qulonglong(changes->changed.size())) + '\t' +
                QByteArray::number(qulonglong(changes->removed.size())) + '\n');
    } else {
        printChanges(out, *before, *after, *changes, command.utf8);
    }
    if (out.flush() == Output::State::Failed)
        return fail(QStringLiteral("cannot write the differences: %1")
                        .arg(QString::fromLocal8Bit(std::strerror(out.error()))));
    return changes->any() ? 1 : 0;
}
