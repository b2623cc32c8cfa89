// SPDX-License-Identifier: MIT
#pragma once

#include "largeallocator.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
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
// index of where each record's line and name lie. Text is decoded only when asked for,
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

    [[nodiscard]] qsizetype size() const noexcept { return qsizetype(m_lines.size()); }
    [[nodiscard]] bool isEmpty() const noexcept { return m_lines.empty(); }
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

    // The undecoded bytes of a record's field, in the store's encoding.
    [[nodiscard]] QByteArrayView rawField(qsizetype row, Field f) const;
    [[nodiscard]] QByteArrayView rawName(qsizetype row) const {
        const Line l = m_lines[std::size_t(row)];
        if (l.isLong()) [[unlikely]]
            return rawField(row, Field::Name);
        return QByteArrayView(m_bytes.data() + l.begin(), qsizetype(l.nameLength()));
    }

    // All six fields' undecoded bytes, found in one walk over the line.
    [[nodiscard]] std::array<QByteArrayView, FieldCount> rawFields(qsizetype row) const;
    // Whether the store holds UTF-8 (else Windows-1252); ASCII bytes read the same in both.
    [[nodiscard]] bool storesUtf8() const noexcept { return m_encoding != Encoding::Windows1252; }
    [[nodiscard]] QString decode(QByteArrayView bytes) const;
    // The bytes that text has in this catalogue's encoding, or nothing when the encoding
    // cannot write it (then no name of this catalogue can contain it).
    [[nodiscard]] std::optional<QByteArray> encode(QStringView text) const;

    // Bytes held by the store beyond the file itself (the index), for memory checks.
    [[nodiscard]] std::size_t indexBytes() const noexcept {
        return m_lines.capacity() * sizeof(Line) + m_long.capacity() * sizeof(LongLine);
    }

    // Lines at least this long, and names too long for the index, keep every field's
    // bounds in a side table, so that finding a field never walks a huge line.
    static constexpr std::size_t longLineBytes = std::size_t(1) << 20;

private:
    // 8 bytes a record: where the line starts and how long its name is. The line's end is
    // found from its bytes when a field past the name is asked for: a record's six fields
    // are walked then anyway, and the index of ten million records is 80 MB smaller.
    struct Line {
        quint64 bits; // the line's first byte << 16 | the name's bytes (longName: m_long)

        static constexpr quint64 longName = 0xFFFF;
        [[nodiscard]] std::size_t begin() const noexcept { return std::size_t(bits >> 16); }
        [[nodiscard]] std::size_t nameLength() const noexcept {
            return std::size_t(bits & longName);
        }
        [[nodiscard]] bool isLong() const noexcept { return (bits & longName) == longName; }
    };
    // Line starts take 48 bits: more than the bytes any machine can hold.
    static constexpr std::size_t mostBytes = std::size_t(1) << 48;
    struct LongLine {
        qsizetype row;
        std::array<qint64, FieldCount> begin, end; // each field's bytes, 64-bit
    };

    // Where the text of a line that is not long ends, its line end excluded.
    [[nodiscard]] const char* textEnd(Line l) const noexcept;

    // bomAllowed: a UTF-8 byte-order mark at the start is dropped (not when the bytes were
    // made from a UTF-16 file, whose own mark is gone already).
    [[nodiscard]] static Catalogue build(Bytes bytes, const ByteCounts& counts, unsigned workers,
                                         bool bomAllowed);

    Bytes m_bytes;
    std::vector<Line, LargeAllocator<Line>> m_lines;
    std::vector<LongLine> m_long; // sorted by row
    Encoding m_encoding = Encoding::Utf8;
    LineEnds m_lineEnds = LineEnds::CR;
};

// The record of `to` that stands for record row of `from`, a catalogue read from an
// earlier version of the same file: that position when it holds the same name, otherwise
// the first record of that name; -1 when no record has it.
[[nodiscard]] qsizetype sameRecord(const Catalogue& from, qsizetype row, const Catalogue& to);

// text as it is, or, when longer than limit characters, its first limit characters (never
// half a surrogate pair) and an ellipsis: how a view shows a damaged file's huge field.
[[nodiscard]] QString cutText(QString text, qsizetype limit);

// C0 control characters other than TAB, CR and LF as their visible symbols (U+2400 to
// U+241F), so that what a screen shows and what a screen reader reads agree.
[[nodiscard]] QString visibleControls(QString text);

// Exposed for tests: whether bytes are well-formed UTF-8 (no overlongs, no surrogates), as
// checked when the file is read in the given number of parts at once.
[[nodiscard]] bool isValidUtf8(QByteArrayView bytes, unsigned parts = 1) noexcept;

// How many threads a large job may use: the cores this process may run on.
[[nodiscard]] unsigned usableCores() noexcept;

} // namespace quarnel
