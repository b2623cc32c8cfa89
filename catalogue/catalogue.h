// SPDX-License-Identifier: MIT
#pragma once

#include "largeallocator.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace quarnel {

// How the bytes of a catalogue file are turned into text. A UTF-16 file is turned into
// UTF-8 as it is read, so the store itself only ever holds UTF-8 or Windows-1252.
enum class Encoding { Utf8, Windows1252, Utf16LE, Utf16BE };

// Where a catalogue's lines end: at CR and CR LF (a lone LF stays inside its field, as in
// files made on Windows), or at LF and CR LF (a lone CR stays inside its field).
enum class LineEnds { CR, LF };

// Records by their positions in the catalogue, 32 bits each: half the memory of a list of
// 64-bit positions. A catalogue holds at most maxRecords records.
using RowList = std::vector<quint32>;
inline constexpr std::size_t maxRecords = 0xFFFFFFFFu;

// The six fields a record line carries; later fields of a line are ignored.
enum class Field { Name = 0, Creator, KnownProblem, HowToFix, Sound, Date };
inline constexpr int FieldCount = 6;

struct Record {
    std::array<QString, FieldCount> fields;

    [[nodiscard]] const QString& operator[](Field f) const {
        return fields[static_cast<std::size_t>(f)];
    }
    friend bool operator==(const Record&, const Record&) = default;
};

// What a first pass over some bytes of a file found: whether they hold valid UTF-8 and how
// many line-end characters of each kind. Counted while the file is still being read.
struct ByteCounts {
    bool validUtf8 = true;
    std::size_t cr = 0, lf = 0, crlf = 0;

    ByteCounts& operator+=(const ByteCounts& o) {
        validUtf8 = validUtf8 && o.validUtf8;
        cr += o.cr;
        lf += o.lf;
        crlf += o.crlf;
        return *this;
    }
};

// Counts bytes [from, to) of a text of size bytes; a UTF-8 sequence or a CR LF that starts
// there may reach up to three bytes past `to`.
[[nodiscard]] ByteCounts countBytes(const char* base, std::size_t from, std::size_t to,
                                    std::size_t size) noexcept;

// The record store: the catalogue file's bytes, read once and never changed, plus an
// index of where each record's line starts. Text is decoded only when asked for,
// so a catalogue of millions of records costs little more than its file size.
class Catalogue {
public:
    Catalogue() = default;
    // A copy would duplicate the whole file's bytes: a store is only ever moved or shared.
    Catalogue(const Catalogue&) = delete;
    Catalogue& operator=(const Catalogue&) = delete;
    Catalogue(Catalogue&&) noexcept = default;
    Catalogue& operator=(Catalogue&&) noexcept = default;
    ~Catalogue() = default;

    using Bytes = std::vector<char, LargeAllocator<char>>;

    // Parses a whole catalogue file: drops the header (the first non-empty line), skips
    // empty lines and keeps every other line as one record, in file order.
    [[nodiscard]] static Catalogue fromBytes(Bytes bytes);
    // The same, read in the given number of parts at once (the result never depends on it).
    [[nodiscard]] static Catalogue fromBytes(Bytes bytes, unsigned workers);
    // The same, for bytes whose counts were taken already (while they were read).
    [[nodiscard]] static Catalogue fromCounted(Bytes bytes, const ByteCounts& counts,
                                               unsigned workers);
    [[nodiscard]] static Catalogue fromBytes(QByteArrayView bytes) {
        return fromBytes(Bytes(bytes.begin(), bytes.end()));
    }
    // Exposed for tests: fromBytes(bytes, workers) with line starts kept in lowBits bits
    // (at most 32, as always otherwise), so that starts past 4 GiB are tried on small files.
    [[nodiscard]] static Catalogue fromBytesInSegments(Bytes bytes, unsigned workers,
                                                       unsigned lowBits);

    [[nodiscard]] qsizetype size() const noexcept { return qsizetype(m_starts.size()); }
    [[nodiscard]] bool isEmpty() const noexcept { return m_starts.empty(); }
    // The file's encoding, as detected.
    [[nodiscard]] Encoding encoding() const noexcept { return m_encoding; }
    [[nodiscard]] LineEnds lineEnds() const noexcept { return m_lineEnds; }

    // row must lie in [0, size()). These decode the whole field, however long.
    [[nodiscard]] QString name(qsizetype row) const;
    [[nodiscard]] QString field(qsizetype row, Field f) const;
    [[nodiscard]] Record record(qsizetype row) const;

    // A field as a box or a list shows it: at most limit characters, then an ellipsis, and
    // control characters as their visible symbols. Only the bytes shown are decoded, so a
    // damaged file's gigabyte-long field costs no more than a short one.
    [[nodiscard]] QString shownField(qsizetype row, Field f, qsizetype limit) const;
    static constexpr qsizetype listNameLimit = 1000;
    [[nodiscard]] QString listName(qsizetype row) const {
        return shownField(row, Field::Name, listNameLimit);
    }

    // The undecoded bytes of a record's whole line, its line end excluded (all its fields,
    // the seventh and later too), and of the header line; in the store's encoding.
    [[nodiscard]] QByteArrayView rawLine(qsizetype row) const;
    [[nodiscard]] QByteArrayView rawHeader() const;

    // The undecoded bytes of a record's field, in the store's encoding.
    [[nodiscard]] QByteArrayView rawField(qsizetype row, Field f) const;
    [[nodiscard]] QByteArrayView rawName(qsizetype row) const;
    // The first byte of a record's name, an ASCII letter in lower case (a TAB for an empty
    // name): type-ahead looks here before it reads the line.
    [[nodiscard]] char nameStart(qsizetype row) const noexcept {
        return m_nameStarts[std::size_t(row)];
    }

    // All six fields' undecoded bytes, found in one walk over the line.
    [[nodiscard]] std::array<QByteArrayView, FieldCount> rawFields(qsizetype row) const;
    // Whether the store holds UTF-8 (else Windows-1252); ASCII bytes read the same in both.
    [[nodiscard]] bool storesUtf8() const noexcept { return m_encoding != Encoding::Windows1252; }
    // Whether the file began with a byte-order mark (UTF-16 always does), written again
    // when records are saved in its format.
    [[nodiscard]] bool hadByteOrderMark() const noexcept {
        return m_utf8Bom || m_encoding == Encoding::Utf16LE || m_encoding == Encoding::Utf16BE;
    }
    [[nodiscard]] QString decode(QByteArrayView bytes) const;
    // The same into out, whose memory is kept from call to call: a loop over records that
    // decodes with one buffer allocates nothing per record.
    void decodeInto(QByteArrayView bytes, QString& out) const;
    // The bytes that text has in this catalogue's encoding, or nothing when the encoding
    // cannot write it (then no name of this catalogue can contain it).
    [[nodiscard]] std::optional<QByteArray> encode(QStringView text) const;

    // The bytes of the file the store holds (UTF-16 as UTF-8).
    [[nodiscard]] std::size_t byteSize() const noexcept { return m_bytes.size(); }
    [[nodiscard]] const char* data() const noexcept { return m_bytes.data(); }
    // Where in data() a record's line starts.
    [[nodiscard]] std::size_t lineOffset(qsizetype row) const noexcept { return lineStart(row); }
    // Asks the memory for where a record's line starts, for a walk over records in an order
    // of their own that looks some way ahead: first the record's place in the index, then
    // (once that has come) the line's first bytes.
    void prefetchIndex(qsizetype row) const noexcept { __builtin_prefetch(m_starts.data() + row); }
    void prefetchLine(qsizetype row) const noexcept {
        const char* const line = m_bytes.data() + lineStart(row);
        __builtin_prefetch(line);
        __builtin_prefetch(line + 64);
    }
    // Bytes held by the store beyond the file itself (the index), for memory checks.
    [[nodiscard]] std::size_t indexBytes() const noexcept {
        return m_starts.capacity() * sizeof(quint32) + m_highStarts.capacity() * sizeof(qsizetype) +
               m_longMarks.capacity() * sizeof(quint64) + m_long.capacity() * sizeof(LongLine);
    }

    // Lines at least this long keep every field's bounds in a side table, so that finding a
    // field never walks a huge line.
    static constexpr std::size_t longLineBytes = std::size_t(1) << 20;

private:
    // The index takes 4 bytes a record: the low 32 bits of where its line starts. The bits
    // above change only every 4 GiB, at rows kept in m_highStarts. A name's end and a
    // line's are found from the bytes when asked for: reading a field walks them anyway.
    [[nodiscard]] std::size_t lineStart(qsizetype row) const noexcept {
        std::size_t high = 0;
        if (!m_highStarts.empty()) [[unlikely]]
            high = std::size_t(std::upper_bound(m_highStarts.begin(), m_highStarts.end(), row) -
                               m_highStarts.begin());
        return high << m_lowBits | m_starts[std::size_t(row)];
    }
    [[nodiscard]] bool isLong(qsizetype row) const noexcept {
        return !m_longMarks.empty() && (m_longMarks[std::size_t(row / 64)] >> (row % 64) & 1);
    }
    struct LongLine {
        qsizetype row;
        std::array<qint64, FieldCount> begin, end; // each field's bytes, 64-bit
    };

    // Of a line that is not long, starting at start: where its name ends (at a TAB or its
    // text's end), and where its text ends, its line end excluded (from: its name's end).
    [[nodiscard]] const char* nameEnd(const char* start) const noexcept;
    [[nodiscard]] const char* textEnd(const char* start, const char* from) const noexcept;
    // Where the text of the line starting at start ends, given its line end (or nothing
    // for the file's end): before it, and before a CR that pairs with an LF one.
    [[nodiscard]] const char* beforeLineEnd(const char* start, const char* eol) const noexcept;

    // A long line's fields' bounds, from its bytes [begin, end) of base.
    [[nodiscard]] static LongLine longLine(const char* base, qsizetype row, std::size_t begin,
                                           std::size_t end);
    struct Lines;
    // What a part of the index build finds beside the starts: the rows at which the starts'
    // high bits grow, and the long lines.
    struct HighStart {
        quint64 high;
        std::size_t row;
    };
    struct PartExtras {
        std::vector<HighStart> highStarts;
        std::vector<LongLine> longLines;
        std::optional<std::pair<std::size_t, std::size_t>> header; // its bytes, in its part
    };
    // The lines that start in a part of the bytes, as one walk over them finds them: their
    // starts' low bits, their names' first letters, and the extras, by rows counted from
    // the part's first line (which may be the header: the part cannot tell).
    struct PartIndex {
        std::vector<quint32> starts;
        std::vector<char> nameStarts;
        PartExtras extras;
        std::optional<std::pair<std::size_t, std::size_t>> firstLine; // its bytes
    };
    [[nodiscard]] PartIndex indexPart(const Lines& lines, std::size_t from, std::size_t to,
                                      std::size_t expected) const;
    // The parts' lines as the index, allocated once at its size, the header left out.
    void placeParts(std::vector<PartIndex>& parts);
    void mergeExtras(const std::vector<PartExtras>& parts);

    // bomAllowed: a UTF-8 byte-order mark at the start is dropped (not when the bytes were
    // made from a UTF-16 file, whose own mark is gone already).
    [[nodiscard]] static Catalogue build(Bytes bytes, const ByteCounts& counts, unsigned workers,
                                         bool bomAllowed, unsigned lowBits);

    Bytes m_bytes;
    std::vector<quint32, LargeAllocator<quint32>> m_starts; // low bits of each line's start
    std::vector<char, LargeAllocator<char>> m_nameStarts;   // see nameStart()
    std::vector<qsizetype> m_highStarts; // [k]: the first row starting at (k + 1) << m_lowBits
    unsigned m_lowBits = 32;
    std::vector<quint64> m_longMarks; // a bit a row: in m_long; empty when no line is long
    std::vector<LongLine> m_long;     // sorted by row
    std::size_t m_headerStart = 0, m_headerEnd = 0;
    Encoding m_encoding = Encoding::Utf8;
    bool m_utf8Bom = false;
    LineEnds m_lineEnds = LineEnds::CR;
};

// The record of `to` that stands for record row of `from`, a catalogue read from an
// earlier version of the same file: the record with the same six fields nearest row, else
// the record of the same name nearest row; -1 when no record has that name.
[[nodiscard]] qsizetype sameRecord(const Catalogue& from, qsizetype row, const Catalogue& to);

// A record as a line of the catalogue, as it is copied: its six fields separated by TABs,
// appended to text (without a line end).
void appendRecordLine(const Catalogue& catalogue, qsizetype row, QString& text);

// Windows-1252 bytes as UTF-8, appended to out: no text decoded between.
void appendUtf8Of1252(QByteArrayView bytes, QByteArray& out);

// text as it is, or, when longer than limit characters, its first limit characters (never
// half a surrogate pair) and an ellipsis: how a view shows a damaged file's huge field.
[[nodiscard]] QString cutText(QString text, qsizetype limit);

// What a screen shows of a text, so that no character hides or reverses what follows and
// what a screen shows and a screen reader reads agree: C0 controls other than TAB, CR and
// LF as their symbols (U+2400 to U+241F), DEL as U+2421, a C1 control as the escape
// sequence it stands for ("\u241B[" for CSI), the line and paragraph separators as U+2424
// and a pilcrow, and the bidirectional embeddings, overrides and isolates by their names
// ("\u2039RLO\u203A"). What is stored and copied keeps the characters themselves.
[[nodiscard]] QString visibleControls(QString text);

// What a message (an error line, a message box) shows of a text it names, such as a file
// name or a query: as visibleControls shows it, and TAB, CR and LF too as their symbols
// (U+2409, U+240D, U+240A), so that a message is always one line and nothing in it steers
// a terminal (an escape sequence, a bell) or reverses what follows.
[[nodiscard]] QString oneLine(QString text);

// Exposed for tests: whether bytes are well-formed UTF-8 (no overlongs, no surrogates), as
// checked when the file is read in the given number of parts at once.
[[nodiscard]] bool isValidUtf8(QByteArrayView bytes, unsigned parts = 1) noexcept;

// How many threads a large job may use: the cores this process may run on.
[[nodiscard]] unsigned usableCores() noexcept;

} // namespace quarnel
