// SPDX-License-Identifier: MIT
#include "catalogue.h"

#include "parallel.h"

#include <QStringDecoder>
#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>
#include <limits>
#include <new>
#include <thread>

#ifdef Q_OS_LINUX
#include <sched.h>
#endif
#ifdef __SSE2__
#include <emmintrin.h>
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

// The first of two bytes in [from, to), or nothing: how a name's end is found, at its TAB
// or at its line's end, without walking the rest of the line.
const char* findEither(const char* from, const char* to, char a, char b) noexcept {
#ifdef __SSE2__
    const __m128i as = _mm_set1_epi8(a), bs = _mm_set1_epi8(b);
    for (; to - from >= 16; from += 16) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        const int hits =
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(here, as), _mm_cmpeq_epi8(here, bs)));
        if (hits)
            return from + std::countr_zero(unsigned(hits));
    }
#endif
    for (; from < to; ++from) {
        if (*from == a || *from == b)
            return from;
    }
    return nullptr;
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

// Checks the part [from, to) of a larger text with Qt's check. A sequence that starts
// before `from` and reaches into it is the previous part's to check; one that starts here
// and reaches past `to` is this part's.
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
    if (start >= to)
        return true;
    // The last sequence that starts here may run past `to`: it is this part's to check.
    std::size_t cut = to;
    for (std::size_t back = to; back > start && to - back < 3;) {
        --back;
        if ((base[back] & 0xC0) == 0x80)
            continue;
        const int length = utf8SequenceLength(base[back]);
        if (length > 0 && back + std::size_t(length) > to)
            cut = back;
        break;
    }
    const auto view = [base](std::size_t a, std::size_t b) {
        return QByteArrayView(reinterpret_cast<const char*>(base) + a, qsizetype(b - a));
    };
    if (!view(start, cut).isValidUtf8())
        return false;
    if (cut == to)
        return true;
    const std::size_t end = cut + std::size_t(utf8SequenceLength(base[cut]));
    return end <= size && view(cut, end).isValidUtf8();
}

// Below this many bytes a part is not worth a thread.
constexpr std::size_t bytesPerWorker = std::size_t(8) << 20;

unsigned workersFor(std::size_t bytes) {
    return unsigned(std::clamp<std::size_t>(bytes / bytesPerWorker, 1, usableCores()));
}

// A UTF-16 file is turned into UTF-8 a block at a time, so the whole text is never held as
// a QString as well; what is not valid UTF-16 becomes U+FFFD.
Catalogue::Bytes utf16ToUtf8(const Catalogue::Bytes& bytes, QStringConverter::Encoding encoding) {
    const bool little = encoding == QStringConverter::Utf16LE;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    Catalogue::Bytes out;
    out.reserve(bytes.size()); // about half of it for ASCII text, more for CJK text
    // The byte-order mark goes (only the first: any that follows is text); a lone byte at
    // the end is half a character.
    const std::size_t end = 2 + (bytes.size() - 2) / 2 * 2;
    constexpr std::size_t chunk = std::size_t(1) << 20; // even, so no code unit is split
    QString text;
    for (std::size_t at = 2; at < end; at += chunk) {
        const std::size_t n = std::min(chunk, end - at);
        // A high surrogate carried from the chunk before, whose pair may start this one.
        const qsizetype carried = text.size();
        text.resize(carried + qsizetype(n / 2));
        for (std::size_t i = 0; i < n / 2; ++i) {
            const unsigned char* p = b + at + 2 * i;
            text[carried + qsizetype(i)] =
                QChar(char16_t(little ? p[0] | p[1] << 8 : p[0] << 8 | p[1]));
        }
        QString next;
        if (at + n < end && !text.isEmpty() && text.back().isHighSurrogate()) {
            next = text.back();
            text.chop(1);
        }
        // A surrogate without its pair is no character: U+FFFD, as for undecodable UTF-8.
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
                ++i;
            else if (text[i].isSurrogate())
                text[i] = QChar::ReplacementCharacter;
        }
        const QByteArray utf8 = text.toUtf8();
        out.insert(out.end(), utf8.begin(), utf8.end());
        text = std::move(next);
    }
    if (end < bytes.size()) {
        const char replacement[] = "\xEF\xBF\xBD";
        out.insert(out.end(), replacement, replacement + 3);
    }
    return out;
}

} // namespace

unsigned usableCores() noexcept {
#ifdef Q_OS_LINUX
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0)
            return unsigned(n);
    }
#endif
    return std::max(1u, std::thread::hardware_concurrency());
}

bool isValidUtf8(QByteArrayView bytes, unsigned parts) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto size = std::size_t(bytes.size());
    parts = std::max(parts, 1u);
    for (unsigned i = 0; i < parts; ++i) {
        if (!validUtf8Part(p, size * i / parts, size * (i + 1) / parts, size))
            return false;
    }
    return true;
}

ByteCounts countBytes(const char* base, std::size_t from, std::size_t to,
                      std::size_t size) noexcept {
    ByteCounts c;
    const auto* ubase = reinterpret_cast<const unsigned char*>(base);
    c.validUtf8 = validUtf8Part(ubase, from, to, size);
    // A CR LF is counted where its CR is.
    std::size_t cr = 0, lf = 0, crlf = 0;
    const std::size_t pairEnd = std::min(to, size - std::min<std::size_t>(size, 1));
    std::size_t i = from;
#ifdef __SSE2__
    // Sixteen bytes at a time: this pass runs over the whole file before anything shows,
    // and a byte at a time it would take longer than reading the file does. Each byte lane
    // counts up to 255 matches, then the lanes are summed.
    const __m128i crs = _mm_set1_epi8('\r'), lfs = _mm_set1_epi8('\n');
    const __m128i zero = _mm_setzero_si128();
    const auto sum = [zero](__m128i lanes) {
        const __m128i halves = _mm_sad_epu8(lanes, zero);
        return std::size_t(_mm_cvtsi128_si32(halves)) +
               std::size_t(_mm_cvtsi128_si32(_mm_srli_si128(halves, 8)));
    };
    while (i + 16 <= pairEnd) { // the bytes after these reach at most pairEnd
        __m128i crLanes = zero, lfLanes = zero, pairLanes = zero;
        for (int round = 0; round < 255 && i + 16 <= pairEnd; ++round, i += 16) {
            const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + i));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + i + 1));
            const __m128i isCR = _mm_cmpeq_epi8(here, crs);
            // A match is all ones, -1: subtracting it adds one.
            crLanes = _mm_sub_epi8(crLanes, isCR);
            lfLanes = _mm_sub_epi8(lfLanes, _mm_cmpeq_epi8(here, lfs));
            pairLanes = _mm_sub_epi8(pairLanes, _mm_and_si128(isCR, _mm_cmpeq_epi8(next, lfs)));
        }
        cr += sum(crLanes);
        lf += sum(lfLanes);
        crlf += sum(pairLanes);
    }
#endif
    for (; i < pairEnd; ++i) {
        const bool isCR = base[i] == '\r';
        cr += isCR;
        lf += base[i] == '\n';
        crlf += isCR & (base[i + 1] == '\n');
    }
    for (; i < to; ++i) { // the file's very last byte has no successor
        cr += base[i] == '\r';
        lf += base[i] == '\n';
    }
    c.cr = cr;
    c.lf = lf;
    c.crlf = crlf;
    return c;
}

Catalogue Catalogue::fromBytes(Bytes bytes) {
    const unsigned workers = workersFor(bytes.size());
    return fromBytes(std::move(bytes), workers);
}

Catalogue Catalogue::fromBytes(Bytes bytes, unsigned workers) {
    const std::size_t size = bytes.size();
    workers = unsigned(std::clamp<std::size_t>(workers, 1, std::max<std::size_t>(size, 1)));
    std::vector<ByteCounts> parts(workers);
    runInParts(workers, [&](unsigned i) {
        const std::size_t from = size / workers * i + std::min<std::size_t>(i, size % workers);
        const std::size_t to =
            size / workers * (i + 1) + std::min<std::size_t>(i + 1, size % workers);
        parts[i] = countBytes(bytes.data(), from, to, size);
    });
    ByteCounts total;
    for (const ByteCounts& p : parts)
        total += p;
    return fromCounted(std::move(bytes), total, workers);
}

Catalogue Catalogue::fromCounted(Bytes bytes, const ByteCounts& counts, unsigned workers) {
    return build(std::move(bytes), counts, workers, true, 32);
}

Catalogue Catalogue::fromBytesInSegments(Bytes bytes, unsigned workers, unsigned lowBits) {
    const ByteCounts counts = countBytes(bytes.data(), 0, bytes.size(), bytes.size());
    return build(std::move(bytes), counts, workers, true, std::clamp(lowBits, 1u, 32u));
}

// The lines of a catalogue's bytes, as its line ends make them.
struct Catalogue::Lines {
    const char* base;
    std::size_t size;
    bool lfEnds;

    [[nodiscard]] char lineEnd() const { return lfEnds ? '\n' : '\r'; }
    [[nodiscard]] std::size_t nextLineStart(std::size_t eol) const {
        std::size_t p = eol + 1;
        if (!lfEnds && p < size && base[p] == '\n')
            ++p;
        return p;
    }
    // Where the line that ends at eol (or at the file's end) stops holding text.
    [[nodiscard]] std::size_t textEnd(std::size_t lineStart, std::size_t eol) const {
        if (lfEnds && eol > lineStart && eol < size && base[eol - 1] == '\r')
            return eol - 1;
        return eol;
    }
    // Where each of parts parts begins: its first line starts after the first line end at
    // or after its own first byte's predecessor. One more entry: the end.
    [[nodiscard]] std::vector<std::size_t> partStarts(unsigned parts, std::size_t bodyStart) const {
        std::vector<std::size_t> starts(parts + 1, size);
        starts[0] = bodyStart;
        for (unsigned i = 1; i < parts; ++i) {
            const std::size_t bound = size / parts * i + std::min<std::size_t>(i, size % parts);
            const std::size_t from = std::max(bound - 1, starts[i - 1]);
            const void* eol =
                from < size ? std::memchr(base + from, lineEnd(), size - from) : nullptr;
            starts[i] =
                eol ? nextLineStart(std::size_t(static_cast<const char*>(eol) - base)) : size;
        }
        return starts;
    }
    // Walks the non-empty lines starting in [from, to): visit(start, textEnd).
    template <class Visit> void walk(std::size_t from, std::size_t to, const Visit& visit) const {
        std::size_t p = from;
        while (p < to) {
            const void* found = std::memchr(base + p, lineEnd(), size - p);
            const std::size_t eol =
                found ? std::size_t(static_cast<const char*>(found) - base) : size;
            const std::size_t end = textEnd(p, eol);
            if (end != p) // an empty line holds no record
                visit(p, end);
            p = nextLineStart(eol);
        }
    }
};

Catalogue Catalogue::build(Bytes bytes, const ByteCounts& counts, unsigned workers, bool bomAllowed,
                           unsigned lowBits) {
    Catalogue c;
    c.m_lowBits = lowBits;
    if (bytes.empty()) // no bytes, no lines; and no pointer to search from
        return c;

    std::size_t bodyStart = 0;
    const QByteArrayView whole(bytes.data(), qsizetype(bytes.size()));
    if (bomAllowed && (whole.startsWith("\xFF\xFE") || whole.startsWith("\xFE\xFF"))) {
        // Windows Notepad's "Unicode": UTF-16 with a byte-order mark. The line ends are
        // counted again on the text it turns into.
        const bool little = whole.startsWith("\xFF\xFE");
        Bytes utf8 =
            utf16ToUtf8(bytes, little ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        Bytes().swap(bytes);
        const ByteCounts utf8Counts = countBytes(utf8.data(), 0, utf8.size(), utf8.size());
        Catalogue u = build(std::move(utf8), utf8Counts, workers, false, lowBits);
        u.m_encoding = little ? Encoding::Utf16LE : Encoding::Utf16BE;
        return u;
    }
    if (counts.validUtf8) {
        c.m_encoding = Encoding::Utf8;
        if (bomAllowed && whole.startsWith("\xEF\xBB\xBF")) {
            bodyStart = 3;
            c.m_utf8Bom = true;
        }
    } else {
        c.m_encoding = Encoding::Windows1252;
    }

    // Windows-made files end lines at CR or CR LF and keep a lone LF inside a field; a file
    // whose lines mostly end at a lone LF was made elsewhere, and there a stray CR is the
    // field's own.
    const bool lfEnds = counts.lf - counts.crlf > counts.cr;
    c.m_lineEnds = lfEnds ? LineEnds::LF : LineEnds::CR;
    const Lines lines{bytes.data(), bytes.size(), lfEnds};
    workers = unsigned(std::clamp<std::size_t>(workers, 1, std::max<std::size_t>(lines.size, 1)));

    // Each part indexes the lines that start in it, in one walk, into lists of its own (5
    // bytes a record, for a moment): walking every line twice, once to count them so that
    // the index could be allocated first, took a fifth of the read.
    const std::vector<std::size_t> starts = lines.partStarts(workers, bodyStart);
    const double lineEnds = double(lfEnds ? counts.lf : counts.cr) + 1;
    std::vector<PartIndex> parts(workers);
    runInParts(workers, [&](unsigned i) {
        const std::size_t bytes = starts[i + 1] - starts[i];
        // A line is at least one byte and its end: a guess past that reserves for nothing.
        const auto guess = std::size_t(lineEnds * double(bytes) / double(lines.size)) + 64;
        parts[i] = c.indexPart(lines, starts[i], starts[i + 1], std::min(guess, bytes / 2 + 1));
    });
    c.placeParts(parts);
    c.m_bytes = std::move(bytes);
    return c;
}

void Catalogue::placeParts(std::vector<PartIndex>& parts) {
    const auto count = unsigned(parts.size());
    // The header is the first line of the whole file that is not empty.
    unsigned headerPart = count;
    std::vector<std::size_t> offset(count + 1, 0);
    for (unsigned i = 0; i < count; ++i) {
        const std::size_t lines = parts[i].starts.size();
        if (headerPart == count && lines > 0)
            headerPart = i;
        offset[i + 1] = offset[i] + lines - (i == headerPart ? 1 : 0);
    }
    // More records than a position holds would need 16 GB of index alone.
    if (offset[count] > maxRecords)
        throw std::bad_alloc();
    m_starts.resize(offset[count]);
    m_nameStarts.resize(offset[count]);
    std::vector<PartExtras> extras(count);
    runInParts(count, [&](unsigned i) {
        PartIndex& part = parts[i];
        const std::size_t skip = i == headerPart ? 1 : 0; // the header is no record
        std::copy(part.starts.begin() + qsizetype(skip), part.starts.end(),
                  m_starts.begin() + qsizetype(offset[i]));
        std::copy(part.nameStarts.begin() + qsizetype(skip), part.nameStarts.end(),
                  m_nameStarts.begin() + qsizetype(offset[i]));
        std::vector<quint32>().swap(part.starts);
        std::vector<char>().swap(part.nameStarts);
        // The part's rows as the catalogue's; the header's row becomes the first record's.
        const auto rowOf = [&](std::size_t local) {
            return offset[i] + std::max(local, skip) - skip;
        };
        PartExtras& e = extras[i];
        for (const HighStart& h : part.extras.highStarts) {
            if (rowOf(h.row) < offset[count])
                e.highStarts.push_back({h.high, rowOf(h.row)});
        }
        for (LongLine& l : part.extras.longLines) {
            if (std::size_t(l.row) >= skip) {
                l.row = qsizetype(rowOf(std::size_t(l.row)));
                e.longLines.push_back(l);
            }
        }
        if (skip)
            e.header = part.firstLine;
    });
    mergeExtras(extras);
}

Catalogue::LongLine Catalogue::longLine(const char* base, qsizetype row, std::size_t begin,
                                        std::size_t end) {
    // Every field's bounds, found once here rather than on every look.
    LongLine l{row, {}, {}};
    std::size_t at = begin;
    for (int f = 0; f < FieldCount; ++f) {
        const void* t = at < end ? std::memchr(base + at, '\t', end - at) : nullptr;
        const std::size_t stop = t ? std::size_t(static_cast<const char*>(t) - base) : end;
        l.begin[std::size_t(f)] = qint64(at);
        l.end[std::size_t(f)] = qint64(stop);
        at = t ? stop + 1 : end;
    }
    return l;
}

Catalogue::PartIndex Catalogue::indexPart(const Lines& lines, std::size_t from, std::size_t to,
                                          std::size_t expected) const {
    PartIndex part;
    part.starts.reserve(expected);
    part.nameStarts.reserve(expected);
    const quint64 lowMask = (quint64(1) << m_lowBits) - 1;
    quint64 high = 0;
    lines.walk(from, to, [&](std::size_t begin, std::size_t end) {
        const std::size_t row = part.starts.size();
        if (row == 0)
            part.firstLine = {begin, end};
        part.starts.push_back(quint32(quint64(begin) & lowMask));
        char first = begin < end ? lines.base[begin] : '\t';
        if (first >= 'A' && first <= 'Z')
            first = char(first - 'A' + 'a');
        part.nameStarts.push_back(first);
        if (quint64(begin) >> m_lowBits > high) [[unlikely]] {
            high = quint64(begin) >> m_lowBits;
            part.extras.highStarts.push_back({high, row});
        }
        if (end - begin >= longLineBytes) [[unlikely]]
            part.extras.longLines.push_back(longLine(lines.base, qsizetype(row), begin, end));
    });
    return part;
}

void Catalogue::mergeExtras(const std::vector<PartExtras>& parts) {
    for (const PartExtras& part : parts) {
        if (part.header) {
            m_headerStart = part.header->first;
            m_headerEnd = part.header->second;
        }
    }
    // A stretch of 4 GiB in which no line starts leaves two entries at the same row.
    quint64 high = 0;
    for (const PartExtras& part : parts) {
        for (const HighStart& h : part.highStarts) {
            for (; high < h.high; ++high)
                m_highStarts.push_back(qsizetype(h.row));
        }
    }
    for (const PartExtras& part : parts)
        m_long.insert(m_long.end(), part.longLines.begin(), part.longLines.end());
    if (!m_long.empty()) {
        m_longMarks.assign((m_starts.size() + 63) / 64, 0);
        for (const LongLine& l : m_long)
            m_longMarks[std::size_t(l.row / 64)] |= quint64(1) << (l.row % 64);
    }
}

QString Catalogue::decode(QByteArrayView bytes) const {
    if (storesUtf8()) {
        // A U+FEFF that starts a field is the field's own; only the file's first is a mark.
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
        return utf8(bytes);
    }
    return decode1252(bytes);
}

void Catalogue::decodeInto(QByteArrayView bytes, QString& out) const {
    if (storesUtf8()) {
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
        out.resize(utf8.requiredSpace(bytes.size()));
        const QChar* end = utf8.appendToBuffer(out.data(), bytes);
        out.resize(end - out.constData());
        return;
    }
    out.resize(bytes.size());
    char16_t* dst = reinterpret_cast<char16_t*>(out.data());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        *dst++ = (b >= 0x80 && b < 0xA0) ? cp1252High[b - 0x80] : char16_t(b);
    }
}

std::optional<QByteArray> Catalogue::encode(QStringView text) const {
    if (!storesUtf8())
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

const char* Catalogue::beforeLineEnd(const char* start, const char* eol) const noexcept {
    if (!eol)
        return m_bytes.data() + m_bytes.size(); // the last line, with no line end
    if (m_lineEnds == LineEnds::LF && eol > start && eol[-1] == '\r')
        return eol - 1; // CR LF
    return eol;
}

const char* Catalogue::nameEnd(const char* start) const noexcept {
    const char lineEnd = m_lineEnds == LineEnds::LF ? '\n' : '\r';
    const char* const stop = findEither(start, m_bytes.data() + m_bytes.size(), '\t', lineEnd);
    return stop && *stop == '\t' ? stop : beforeLineEnd(start, stop);
}

const char* Catalogue::textEnd(const char* start, const char* from) const noexcept {
    // The name holds no line end, so the first one after it ends the line.
    const char lineEnd = m_lineEnds == LineEnds::LF ? '\n' : '\r';
    return beforeLineEnd(start, findByte(from, m_bytes.data() + m_bytes.size(), lineEnd));
}

QByteArrayView Catalogue::rawLine(qsizetype row) const {
    const char* const start = m_bytes.data() + lineStart(row);
    // A long line's name may be past the index's reach: its line end is found from its
    // last indexed field's end. Any other line ends at the first line end from its start
    // (the name holds none): one scan, where looking for the name's end first took two.
    const char* const from =
        isLong(row) ? rawFields(row).back().data() + rawFields(row).back().size() : start;
    return QByteArrayView(start, textEnd(start, from) - start);
}

QByteArrayView Catalogue::rawHeader() const {
    if (m_headerEnd <= m_headerStart)
        return {};
    return QByteArrayView(m_bytes.data() + m_headerStart, qsizetype(m_headerEnd - m_headerStart));
}

QByteArrayView Catalogue::rawName(qsizetype row) const {
    if (isLong(row)) [[unlikely]]
        return rawField(row, Field::Name);
    const char* const start = m_bytes.data() + lineStart(row);
    return QByteArrayView(start, nameEnd(start) - start);
}

QByteArrayView Catalogue::rawField(qsizetype row, Field f) const {
    const char* const base = m_bytes.data();
    if (isLong(row)) {
        const auto hit = std::lower_bound(m_long.begin(), m_long.end(), row,
                                          [](const LongLine& x, qsizetype r) { return x.row < r; });
        const auto i = std::size_t(f);
        return QByteArrayView(base + hit->begin[i], hit->end[i] - hit->begin[i]);
    }
    const char* const start = base + lineStart(row);
    const char* from = nameEnd(start); // at the TAB after the name, or the end
    if (f == Field::Name)
        return QByteArrayView(start, from - start);
    const char* const lineEnd = textEnd(start, from);
    for (int i = 1; i <= int(f); ++i) {
        if (from == lineEnd)
            return QByteArrayView(lineEnd, 0); // a short line: its missing fields are empty
        ++from;                                // past the TAB
        if (i < int(f)) {
            from = findByte(from, lineEnd, '\t');
            if (!from)
                return QByteArrayView(lineEnd, 0);
        }
    }
    const char* to = findByte(from, lineEnd, '\t');
    return QByteArrayView(from, (to ? to : lineEnd) - from);
}

QString Catalogue::name(qsizetype row) const {
    return decode(rawName(row));
}

QString Catalogue::field(qsizetype row, Field f) const {
    return decode(rawField(row, f));
}

std::array<QByteArrayView, FieldCount> Catalogue::rawFields(qsizetype row) const {
    std::array<QByteArrayView, FieldCount> out;
    if (isLong(row)) {
        for (int f = 0; f < FieldCount; ++f)
            out[std::size_t(f)] = rawField(row, Field(f));
        return out;
    }
    const char* from = m_bytes.data() + lineStart(row);
    const char* to = nameEnd(from);
    const char* const lineEnd = textEnd(from, to);
    out[0] = QByteArrayView(from, to - from);
    for (std::size_t f = 1; f < FieldCount; ++f) {
        if (to == lineEnd) {
            out[f] = QByteArrayView(lineEnd, 0); // a short line: its missing fields are empty
            continue;
        }
        from = to + 1; // past the TAB
        to = findByte(from, lineEnd, '\t');
        if (!to)
            to = lineEnd;
        out[f] = QByteArrayView(from, to - from);
    }
    return out;
}

QString Catalogue::shownField(qsizetype row, Field f, qsizetype limit) const {
    QByteArrayView raw = rawField(row, f);
    // A character takes at most four bytes: decode no more than the limit can show.
    const qsizetype mostBytes = storesUtf8() ? 4 * (limit + 1) : limit + 1;
    if (raw.size() > mostBytes) {
        qsizetype cut = mostBytes;
        if (storesUtf8()) {
            while (cut > 0 && (static_cast<unsigned char>(raw[cut]) & 0xC0) == 0x80)
                --cut; // never inside a character
        }
        raw = raw.first(cut);
    }
    // A cut of the bytes always leaves more than the limit in characters, so it is marked.
    return visibleControls(cutText(decode(raw), limit));
}

Record Catalogue::record(qsizetype row) const {
    Record r;
    for (int f = 0; f < FieldCount; ++f)
        r.fields[std::size_t(f)] = field(row, Field(f));
    return r;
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

QString oneLine(QString text) {
    text = visibleControls(std::move(text));
    for (const char16_t control : {u'\t', u'\n', u'\r'})
        text.replace(QChar(control), QChar(char16_t(0x2400 + control)));
    return text;
}

QString visibleControls(QString text) {
    const auto isHidden = [](QChar c) {
        const char16_t u = c.unicode();
        return (u < 0x20 && u != u'\t' && u != u'\r' && u != u'\n') || (u >= 0x7F && u <= 0x9F) ||
               (u >= 0x2028 && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
    };
    if (std::none_of(text.cbegin(), text.cend(), isHidden))
        return text; // no copy for the usual text
    // The bidirectional controls by their names: shown, none of them reverses what follows.
    static constexpr std::array<const char*, 5> embeddings{"LRE", "RLE", "PDF", "LRO", "RLO"};
    static constexpr std::array<const char*, 4> isolates{"LRI", "RLI", "FSI", "PDI"};
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : std::as_const(text)) {
        const char16_t u = c.unicode();
        if (!isHidden(c))
            out += c;
        else if (u < 0x20)
            out += QChar(char16_t(0x2400 + u)); // the control pictures: NUL as U+2400
        else if (u == 0x7F)
            out += QChar(char16_t(0x2421)); // DEL
        else if (u <= 0x9F) {
            // A C1 control as the escape sequence it stands for (0x9B, CSI, is ESC [).
            out += QChar(char16_t(0x241B));
            out += QChar(char16_t(u - 0x80 + 0x40));
        } else if (u == 0x2028)
            out += QChar(char16_t(0x2424)); // line separator: the symbol for a new line
        else if (u == 0x2029)
            out += QChar(char16_t(0x00B6)); // paragraph separator: the pilcrow
        else
            out += QStringLiteral("\u2039%1\u203A")
                       .arg(QLatin1String(u <= 0x202E ? embeddings[u - 0x202A]
                                                      : isolates[u - 0x2066]));
    }
    return out;
}

void appendUtf8Of1252(QByteArrayView bytes, QByteArray& out) {
    out.reserve(out.size() + 3 * bytes.size());
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    while (p != end) {
        // Runs of ASCII, most of any text, as they are.
        const char* const run = p;
        while (p != end && static_cast<unsigned char>(*p) < 0x80)
            ++p;
        out.append(run, p - run);
        if (p == end)
            break;
        const auto b = static_cast<unsigned char>(*p++);
        const char16_t u = (b >= 0x80 && b < 0xA0) ? cp1252High[b - 0x80] : char16_t(b);
        if (u < 0x80) {
            out.append(char(u));
        } else if (u < 0x800) {
            out.append(char(0xC0 | (u >> 6)));
            out.append(char(0x80 | (u & 0x3F)));
        } else {
            out.append(char(0xE0 | (u >> 12)));
            out.append(char(0x80 | ((u >> 6) & 0x3F)));
            out.append(char(0x80 | (u & 0x3F)));
        }
    }
}

void appendRecordLine(const Catalogue& catalogue, qsizetype row, QString& text) {
    for (int f = 0; f < FieldCount; ++f) {
        if (f)
            text += QLatin1Char('\t');
        text += catalogue.field(row, Field(f));
    }
}

qsizetype sameRecord(const Catalogue& from, qsizetype row, const Catalogue& to) {
    if (row < 0 || row >= from.size() || to.isEmpty())
        return -1;
    // Rows are looked at outwards from row, so the first found is the nearest: a record
    // with all its fields the same ends the walk, the first of the same name is kept.
    // The same encoding compares the stored bytes as they are, without decoding.
    const bool sameEncoding = from.encoding() == to.encoding();
    const std::array<QByteArrayView, FieldCount> raw = from.rawFields(row);
    const Record record = sameEncoding ? Record{} : from.record(row);
    qsizetype byName = -1;
    const auto look = [&](qsizetype r) {
        bool sameName = false;
        bool sameAll = false;
        if (sameEncoding) {
            const std::array<QByteArrayView, FieldCount> other = to.rawFields(r);
            sameName = other[0] == raw[0];
            sameAll = sameName && std::equal(raw.begin(), raw.end(), other.begin());
        } else {
            const Record other = to.record(r);
            sameName = other.fields[0] == record.fields[0];
            sameAll = sameName && other.fields == record.fields;
        }
        if (sameName && byName < 0)
            byName = r;
        return sameAll;
    };
    const qsizetype start = std::min(row, to.size() - 1);
    for (qsizetype d = 0; start - d >= 0 || start + d < to.size(); ++d) {
        if (start - d >= 0 && look(start - d))
            return start - d;
        if (d > 0 && start + d < to.size() && look(start + d))
            return start + d;
    }
    return byName;
}

} // namespace quarnel
