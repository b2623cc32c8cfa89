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

// How the bytes of a catalogue file are turned into text.
enum class Encoding { Utf8, Windows1252 };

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

// The record store: the catalogue file's bytes, read once and never changed, plus an
// index of where each record's line and name lie. Text is decoded only when asked for,
// so a catalogue of millions of records costs little more than its file size.
class Catalogue {
public:
    Catalogue() = default;

    using Bytes = std::vector<char, LargeAllocator<char>>;

    // Parses a whole catalogue file: drops the header (the first non-empty line), skips
    // empty lines and keeps every other line as one record, in file order.
    [[nodiscard]] static Catalogue fromBytes(Bytes bytes);
    // The same, read in the given number of parts at once (the result never depends on it).
    [[nodiscard]] static Catalogue fromBytes(Bytes bytes, unsigned workers);
    [[nodiscard]] static Catalogue fromBytes(QByteArrayView bytes) {
        return fromBytes(Bytes(bytes.begin(), bytes.end()));
    }

    [[nodiscard]] qsizetype size() const noexcept { return qsizetype(m_lines.size()); }
    [[nodiscard]] bool isEmpty() const noexcept { return m_lines.empty(); }
    [[nodiscard]] Encoding encoding() const noexcept { return m_encoding; }

    // row must lie in [0, size()).
    [[nodiscard]] QString name(qsizetype row) const;
    [[nodiscard]] QString field(qsizetype row, Field f) const;
    // The name as a list shows it: a name longer than listNameLimit characters is cut
    // there and ends in an ellipsis, so a damaged file's megabyte-long line cannot stall
    // the list that measures and paints it.
    static constexpr qsizetype listNameLimit = 1000;
    [[nodiscard]] QString listName(qsizetype row) const;
    [[nodiscard]] Record record(qsizetype row) const;

    // The undecoded bytes of a record's name, in the file's encoding.
    [[nodiscard]] QByteArrayView rawName(qsizetype row) const {
        const Line& l = m_lines[std::size_t(row)];
        return QByteArrayView(m_bytes.data() + l.begin, qsizetype(l.nameLength));
    }

    [[nodiscard]] QString decode(QByteArrayView bytes) const;
    // The bytes that text has in this catalogue's encoding, or nothing when the encoding
    // cannot write it (then no name of this catalogue can contain it).
    [[nodiscard]] std::optional<QByteArray> encode(QStringView text) const;

    // Bytes held by the store beyond the file itself (the index), for memory checks.
    [[nodiscard]] std::size_t indexBytes() const noexcept {
        return m_lines.capacity() * sizeof(Line);
    }

private:
    // 16 bytes a record. A line longer than 4 GiB is cut to its first 4 GiB.
    struct Line {
        qint64 begin;       // first byte of the line
        quint32 nameLength; // bytes of field 0, up to the first TAB or the line's end
        quint32 length;     // bytes of the line, its line end excluded
    };

    Bytes m_bytes;
    std::vector<Line, LargeAllocator<Line>> m_lines;
    Encoding m_encoding = Encoding::Utf8;
};

// A catalogue read from disk, or the reason it could not be read.
struct LoadResult {
    Catalogue catalogue;
    QString error; // empty when the file was read
};

// Reads the catalogue file at path. Only a regular file is opened; anything else (missing,
// a folder, a pipe, unreadable) gives an empty catalogue and the reason.
[[nodiscard]] LoadResult loadCatalogue(const QString& path);

// Where the program looks for its catalogue: Data.txt beside the executable.
[[nodiscard]] QString defaultCataloguePath();

// text as it is, or, when longer than limit characters, its first limit characters (never
// half a surrogate pair) and an ellipsis: how a view shows a damaged file's huge field.
[[nodiscard]] QString cutText(QString text, qsizetype limit);

// Exposed for tests: whether bytes are well-formed UTF-8 (no overlongs, no surrogates).
[[nodiscard]] bool isValidUtf8(QByteArrayView bytes) noexcept;

} // namespace quarnel
