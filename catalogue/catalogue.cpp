#include "catalogue.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>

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

    QByteArray bytes;
    // The size is a hint only: the file may change while it is read.
    bytes.resize(qsizetype(st.st_size) + 1);
    qsizetype filled = 0;
    for (;;) {
        if (filled == bytes.size())
            bytes.resize(bytes.size() * 2);
        const ssize_t n = ::read(fd, bytes.data() + filled, std::size_t(bytes.size() - filled));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            result.error = QString::fromLocal8Bit(std::strerror(errno));
            return result;
        }
        if (n == 0)
            break;
        filled += n;
    }
    bytes.truncate(filled);
    bytes.squeeze();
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
    result.catalogue = Catalogue::fromBytes(file.readAll());
    return result;
}
#endif

} // namespace

bool isValidUtf8(QByteArrayView bytes) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = p + bytes.size();
    while (p < end) {
        // Catalogues are mostly ASCII: skip it eight bytes at a time.
        while (end - p >= 8) {
            std::uint64_t chunk;
            std::memcpy(&chunk, p, 8);
            if (chunk & 0x8080808080808080ULL)
                break;
            p += 8;
        }
        if (p == end)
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

Catalogue Catalogue::fromBytes(QByteArray bytes) {
    Catalogue c;
    const char* const base = bytes.constData();
    const char* const end = base + bytes.size();
    const char* p = base;

    if (isValidUtf8(bytes)) {
        c.m_encoding = Encoding::Utf8;
        if (bytes.startsWith("\xEF\xBB\xBF"))
            p += 3;
    } else {
        c.m_encoding = Encoding::Windows1252;
    }

    // Windows-made files end lines at CR or CR LF and keep a lone LF inside the line; a
    // file with no CR at all was made elsewhere and ends its lines at LF.
    const bool hasCR = findByte(p, end, '\r') != nullptr;
    const char lineEnd = hasCR ? '\r' : '\n';

    c.m_lines.reserve(std::size_t(bytes.size() / 96 + 16));
    bool headerSeen = false;
    while (p < end) {
        const char* eol = findByte(p, end, lineEnd);
        if (!eol)
            eol = end;
        if (eol != p) { // an empty line holds no record
            if (headerSeen) {
                const char* tab = findByte(p, eol, '\t');
                c.m_lines.push_back({p - base, (tab ? tab : eol) - base, eol - base});
            } else {
                headerSeen = true;
            }
        }
        p = eol + 1;
        if (hasCR && p < end && *p == '\n')
            ++p;
    }
    c.m_lines.shrink_to_fit();
    c.m_bytes = std::move(bytes);
    return c;
}

QString Catalogue::decode(QByteArrayView bytes) const {
    if (m_encoding == Encoding::Utf8)
        return QString::fromUtf8(bytes);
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

QString Catalogue::field(qsizetype row, Field f) const {
    const Line& l = m_lines[std::size_t(row)];
    if (f == Field::Name)
        return name(row);
    const char* const base = m_bytes.constData();
    const char* const lineEnd = base + l.end;
    const char* from = base + l.nameEnd; // at the TAB after the name, or the line's end
    for (int i = 1; i <= int(f); ++i) {
        if (from == lineEnd)
            return QString(); // a short line: its missing fields are empty
        ++from; // past the TAB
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

LoadResult loadCatalogue(const QString& path) {
    return readRegularFile(path);
}

QString defaultCataloguePath() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Data.txt"));
}

} // namespace quarnel
