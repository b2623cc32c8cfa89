#include "catalogue.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <limits>
#include <system_error>
#include <thread>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quarnel {

namespace {

// Windows-1252 bytes 0x80 to 0x9F; the five bytes the code page leaves undefined map to
// the C1 control of the same value, as Windows itself does, so every byte round-trips.
constexpr std::array<char16_t, 32> cp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

QString decode1252(QByteArrayView bytes) {
    QString out(bytes.size(), Qt::Uninitialized);
    char16_t* dst = reinterpret_cast<char16_t*>(out.data());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        *dst++ = (b >= 0x80 && b < 0xA0) ? cp1252High[b - 0x80] : char16_t(b);
    }
    return out;
}

std::optional<QByteArray> encode1252(QStringView text) {
    QByteArray out;
    out.reserve(text.size());
    for (const QChar qc : text) {
        const char16_t u = qc.unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            out.append(char(u));
            continue;
        }
        const auto* hit = std::find(cp1252High.begin(), cp1252High.end(), u);
        if (hit == cp1252High.end())
            return std::nullopt;
        out.append(char(0x80 + (hit - cp1252High.begin())));
    }
    return out;
}

const char* findByte(const char* from, const char* to, char c) {
    return static_cast<const char*>(std::memchr(from, c, std::size_t(to - from)));
}

// The walk over bytes [from, to) that checks UTF-8 sequences starting there; a sequence
// may end past `to`, up to `end`.
bool validUtf8Sequences(const unsigned char* p, const unsigned char* to,
                        const unsigned char* end) noexcept {
    while (p < to) {
        // Catalogues are mostly ASCII: skip it eight bytes at a time.
        while (to - p >= 8) {
            std::uint64_t chunk;
            std::memcpy(&chunk, p, 8);
            if (chunk & 0x8080808080808080ULL)
                break;
            p += 8;
        }
        if (p == to)
            break;
        const unsigned char b = *p;
        if (b < 0x80) {
            ++p;
            continue;
        }
        int extra;
        unsigned char lo = 0x80, hi = 0xBF; // allowed range of the second byte
        if (b >= 0xC2 && b <= 0xDF) {
            extra = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            extra = 2;
            if (b == 0xE0)
                lo = 0xA0; // overlong
            else if (b == 0xED)
                hi = 0x9F; // surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            extra = 3;
            if (b == 0xF0)
                lo = 0x90; // overlong
            else if (b == 0xF4)
                hi = 0x8F; // beyond U+10FFFF
        } else {
            return false;
        }
        if (end - p <= extra)
            return false;
        if (p[1] < lo || p[1] > hi)
            return false;
        for (int i = 2; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
        }
        p += extra + 1;
    }
    return true;
}

int utf8SequenceLength(unsigned char lead) noexcept {
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

// Checks the part [from, to) of a larger text. A sequence that starts before `from` and
// reaches into it is the previous part's to check; anything else there is checked here.
bool validUtf8Part(const unsigned char* base, std::size_t from, std::size_t to,
                   std::size_t size) noexcept {
    std::size_t start = from;
    std::size_t lead = from;
    while (lead > 0 && from - lead < 3 && (base[lead] & 0xC0) == 0x80)
        --lead;
    if (lead < from) {
        const int length = utf8SequenceLength(base[lead]);
        if (length > 0 && lead + std::size_t(length) > from)
            start = std::min(lead + std::size_t(length), std::max(to, from));
    }
    return validUtf8Sequences(base + start, base + std::max(start, to), base + size);
}

// Large catalogues are read and indexed in parts, one thread each.
constexpr std::size_t bytesPerWorker = std::size_t(8) << 20;

unsigned workersFor(std::size_t bytes) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return unsigned(std::clamp<std::size_t>(bytes / bytesPerWorker, 1, std::min(cores, 8u)));
}

// Runs work(0) ... work(count - 1) at once, each on its own thread, and waits for all.
// The first exception a part throws is thrown here once all have ended.
template <class Work> void runInParts(unsigned count, const Work& work) {
    if (count <= 1) {
        work(0u);
        return;
    }
    std::vector<std::exception_ptr> failures(count);
    {
        std::vector<std::jthread> threads;
        threads.reserve(count - 1);
        for (unsigned i = 1; i < count; ++i) {
            threads.emplace_back([&work, &failures, i] {
                try {
                    work(i);
                } catch (...) {
                    failures[i] = std::current_exception();
                }
            });
        }
        try {
            work(0u);
        } catch (...) {
            failures[0] = std::current_exception();
        }
    }
    for (const std::exception_ptr& failure : failures) {
        if (failure)
            std::rethrow_exception(failure);
    }
}

} // namespace

bool isValidUtf8(QByteArrayView bytes) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    return validUtf8Sequences(p, p + bytes.size(), p + bytes.size());
}

Catalogue Catalogue::fromBytes(Bytes bytes) {
    const unsigned workers = workersFor(bytes.size());
    return fromBytes(std::move(bytes), workers);
}

Catalogue Catalogue::fromBytes(Bytes bytes, unsigned workers) {
    Catalogue c;
    if (bytes.empty()) // no bytes, no lines; and no pointer to search from
        return c;
    const char* const base = bytes.data();
    const std::size_t size = bytes.size();
    const auto* const ubase = reinterpret_cast<const unsigned char*>(base);

    // The parts of the file, [bounds[i], bounds[i + 1]), one for each worker.
    workers = unsigned(std::clamp<std::size_t>(workers, 1, std::max<std::size_t>(size, 1)));
    std::vector<std::size_t> bounds(workers + 1);
    for (unsigned i = 0; i <= workers; ++i)
        bounds[i] = size / workers * i + std::min<std::size_t>(i, size % workers);

    std::vector<char> partValid(workers), partHasCR(workers);
    runInParts(workers, [&](unsigned i) {
        partValid[i] = validUtf8Part(ubase, bounds[i], bounds[i + 1], size);
        partHasCR[i] = std::memchr(base + bounds[i], '\r', bounds[i + 1] - bounds[i]) != nullptr;
    });

    std::size_t bodyStart = 0;
    if (std::all_of(partValid.begin(), partValid.end(), [](char v) { return v; })) {
        c.m_encoding = Encoding::Utf8;
        if (QByteArrayView(base, qsizetype(size)).startsWith("\xEF\xBB\xBF"))
            bodyStart = 3;
    } else {
        c.m_encoding = Encoding::Windows1252;
    }

    // Windows-made files end lines at CR or CR LF and keep a lone LF inside the line; a
    // file with no CR at all was made elsewhere and ends its lines at LF.
    const bool hasCR = std::any_of(partHasCR.begin(), partHasCR.end(), [](char v) { return v; });
    const char lineEnd = hasCR ? '\r' : '\n';
    const auto nextLineStart = [=](std::size_t eol) {
        std::size_t p = eol + 1;
        if (hasCR && p < size && base[p] == '\n')
            ++p;
        return p;
    };

    // Each part indexes the lines that start in it; a part's first line starts after the
    // first line end at or after its own first byte's predecessor.
    std::vector<std::size_t> starts(workers + 1, size);
    starts[0] = bodyStart;
    for (unsigned i = 1; i < workers; ++i) {
        const std::size_t from = std::max(bounds[i] - 1, starts[i - 1]);
        const void* eol = std::memchr(base + from, lineEnd, size - from);
        starts[i] = eol ? nextLineStart(std::size_t(static_cast<const char*>(eol) - base)) : size;
    }

    using Lines = std::vector<Line, LargeAllocator<Line>>;
    std::vector<Lines> parts(workers);
    runInParts(workers, [&](unsigned i) {
        Lines& lines = parts[i];
        lines.reserve((starts[i + 1] - std::min(starts[i], starts[i + 1])) / 100 + 16);
        // Read in one part, the header is simply passed over; otherwise the merge drops it.
        bool header = workers == 1;
        std::size_t p = starts[i];
        while (p < starts[i + 1]) {
            const void* found = std::memchr(base + p, lineEnd, size - p);
            const std::size_t eol =
                found ? std::size_t(static_cast<const char*>(found) - base) : size;
            if (eol != p && header) {
                header = false;
            } else if (eol != p) { // an empty line holds no record
                const void* tab = std::memchr(base + p, '\t', eol - p);
                const std::size_t nameEnd =
                    tab ? std::size_t(static_cast<const char*>(tab) - base) : eol;
                constexpr std::size_t most = std::numeric_limits<quint32>::max();
                lines.push_back({qint64(p), quint32(std::min(nameEnd - p, most)),
                                 quint32(std::min(eol - p, most))});
            }
            p = nextLineStart(eol);
        }
    });

    // The header is the first line of the whole file that is not empty.
    std::size_t total = 0;
    for (const Lines& lines : parts)
        total += lines.size();
    if (workers == 1) {
        c.m_lines = std::move(parts[0]);
    } else if (total > 0) {
        c.m_lines.resize(total - 1);
        std::vector<std::size_t> offsets(workers + 1, 0);
        bool headerDropped = false;
        std::vector<std::size_t> skip(workers, 0);
        for (unsigned i = 0; i < workers; ++i) {
            if (!headerDropped && !parts[i].empty()) {
                skip[i] = 1;
                headerDropped = true;
            }
            offsets[i + 1] = offsets[i] + parts[i].size() - skip[i];
        }
        // One part after another, each freed once copied, so that the index is never held
        // twice over.
        for (unsigned i = 0; i < workers; ++i) {
            std::copy(parts[i].begin() + qsizetype(skip[i]), parts[i].end(),
                      c.m_lines.begin() + qsizetype(offsets[i]));
            Lines().swap(parts[i]);
        }
    }
    c.m_bytes = std::move(bytes);
    return c;
}

QString Catalogue::decode(QByteArrayView bytes) const {
    if (m_encoding == Encoding::Utf8) {
        // A U+FEFF that starts a field is the field's own; only the file's first is a mark.
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
        return utf8(bytes);
    }
    return decode1252(bytes);
}

std::optional<QByteArray> Catalogue::encode(QStringView text) const {
    if (m_encoding == Encoding::Windows1252)
        return encode1252(text);
    // A lone surrogate has no UTF-8 form, and a valid file cannot hold one.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (ch.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (ch.isSurrogate())
            return std::nullopt;
    }
    return text.toUtf8();
}

QString Catalogue::name(qsizetype row) const {
    return decode(rawName(row));
}

QString Catalogue::listName(qsizetype row) const {
    QByteArrayView raw = rawName(row);
    // A character takes at most four bytes: decode no more than the limit can show.
    constexpr qsizetype mostBytes = 4 * (listNameLimit + 1);
    if (raw.size() > mostBytes) {
        qsizetype cut = mostBytes;
        if (m_encoding == Encoding::Utf8) {
            while (cut > 0 && (static_cast<unsigned char>(raw[cut]) & 0xC0) == 0x80)
                --cut; // never inside a character
        }
        raw = raw.first(cut);
    }
    // A cut of the bytes always leaves more than the limit in characters, so it is marked.
    return cutText(decode(raw), listNameLimit);
}

QString cutText(QString text, qsizetype limit) {
    if (text.size() > limit) {
        text.truncate(limit);
        if (!text.isEmpty() && text.back().isHighSurrogate())
            text.chop(1);
        text.append(QChar(0x2026));
    }
    return text;
}

QString Catalogue::field(qsizetype row, Field f) const {
    const Line& l = m_lines[std::size_t(row)];
    if (f == Field::Name)
        return name(row);
    const char* const base = m_bytes.data();
    const char* const lineEnd = base + l.begin + l.length;
    const char* from = base + l.begin + l.nameLength; // at the TAB after the name, or the end
    for (int i = 1; i <= int(f); ++i) {
        if (from == lineEnd)
            return QString(); // a short line: its missing fields are empty
        ++from;               // past the TAB
        if (i < int(f)) {
            from = findByte(from, lineEnd, '\t');
            if (!from)
                return QString();
        }
    }
    const char* to = findByte(from, lineEnd, '\t');
    return decode(QByteArrayView(from, (to ? to : lineEnd) - from));
}

Record Catalogue::record(qsizetype row) const {
    Record r;
    for (int f = 0; f < FieldCount; ++f)
        r.fields[std::size_t(f)] = field(row, Field(f));
    return r;
}

namespace {

#ifdef Q_OS_UNIX
// Opens without blocking (a named pipe would otherwise wait for a writer) and checks the
// opened file itself, so what is read is what was checked.
LoadResult readRegularFile(const QString& path) {
    LoadResult result;
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        result.error = QString::fromLocal8Bit(std::strerror(errno));
        return result;
    }
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};

    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        result.error = QString::fromLocal8Bit(std::strerror(errno));
        return result;
    }
    if (S_ISDIR(st.st_mode)) {
        result.error = QStringLiteral("is a folder, not a file");
        return result;
    }
    if (!S_ISREG(st.st_mode)) {
        result.error = QStringLiteral("not a regular file");
        return result;
    }

    // Read the size the file has now in parts at once, then whatever it may have grown by.
    const auto expected = std::size_t(st.st_size);
    Catalogue::Bytes bytes(expected + 1);
    const unsigned workers = workersFor(expected);
    std::vector<int> partErrors(workers, 0);
    std::vector<std::size_t> partRead(workers, 0);
    const auto partStart = [&](unsigned i) {
        return i == workers ? expected : expected / workers * i;
    };
    runInParts(workers, [&](unsigned i) {
        const std::size_t from = partStart(i);
        const std::size_t to = partStart(i + 1);
        std::size_t done = 0;
        while (from + done < to) {
            const ssize_t n =
                ::pread(fd, bytes.data() + from + done, to - from - done, off_t(from + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                partErrors[i] = errno;
                break;
            }
            if (n == 0)
                break; // the file shrank
            done += std::size_t(n);
        }
        partRead[i] = done;
    });
    for (unsigned i = 0; i < workers; ++i) {
        if (partErrors[i] != 0) {
            result.error = QString::fromLocal8Bit(std::strerror(partErrors[i]));
            return result;
        }
    }
    // A part that came up short means the file shrank meanwhile: keep what was read in one
    // piece, up to the first gap.
    std::size_t filled = 0;
    for (unsigned i = 0; i < workers; ++i) {
        filled += partRead[i];
        if (partRead[i] < partStart(i + 1) - partStart(i))
            break;
    }
    if (filled == expected) {
        if (::lseek(fd, off_t(expected), SEEK_SET) < 0) {
            result.error = QString::fromLocal8Bit(std::strerror(errno));
            return result;
        }
        for (;;) {
            if (filled == bytes.size())
                bytes.resize(bytes.size() * 2);
            const ssize_t n = ::read(fd, bytes.data() + filled, bytes.size() - filled);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                result.error = QString::fromLocal8Bit(std::strerror(errno));
                return result;
            }
            if (n == 0)
                break;
            filled += std::size_t(n);
        }
    }
    bytes.resize(filled); // keeps the block: trimming it would copy the whole file
    result.catalogue = Catalogue::fromBytes(std::move(bytes));
    return result;
}
#else
LoadResult readRegularFile(const QString& path) {
    LoadResult result;
    const QFileInfo info(path);
    if (!info.isFile()) {
        result.error = info.exists() ? QStringLiteral("not a regular file")
                                     : QStringLiteral("No such file or directory");
        return result;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = file.errorString();
        return result;
    }
    result.catalogue = Catalogue::fromBytes(QByteArrayView(file.readAll()));
    return result;
}
#endif

} // namespace

LoadResult loadCatalogue(const QString& path) {
    try {
        return readRegularFile(path);
    } catch (const std::bad_alloc&) {
        // A file larger than memory leaves the program running with an empty list.
        LoadResult result;
        result.error = QStringLiteral("not enough memory to read it");
        return result;
    } catch (const std::system_error& e) { // no thread to read a part with
        LoadResult result;
        result.error = QString::fromLocal8Bit(e.what());
        return result;
    }
}

QString defaultCataloguePath() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Data.txt"));
}

} // namespace quarnel
