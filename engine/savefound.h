// SPDX-License-Identifier: MIT
#pragma once

#include "catalogue/catalogue.h"

#include <QString>
#include <atomic>

namespace quarnel {

enum class SaveFormat {
    Catalogue, // as the open catalogue: its header line, encoding and line ends, each line's bytes
    Csv,       // RFC 4180 in UTF-8: the header's six fields, then each record's
    // The same, the file starting with UTF-8's byte-order mark: how spreadsheets know the
    // text is UTF-8 ("Pokémon" stays "Pokémon").
    CsvForSpreadsheets,
};

// Where a save goes and in which format, from the name typed and the format chosen in the
// dialog: the extension decides (.csv a CSV, the kind chosen when it is one; .txt and .tsv
// the catalogue's format); without one, the chosen format's is added; any other extension
// keeps the format chosen.
struct SaveTarget {
    QString path;
    SaveFormat format;
    friend bool operator==(const SaveTarget&, const SaveTarget&) = default;
};
[[nodiscard]] SaveTarget saveTarget(const QString& typed, SaveFormat chosen);

// How a save that runs on another thread is followed and stopped.
struct SaveControl {
    std::atomic<bool> stop{false};
    std::atomic<std::size_t> written{0}; // records written so far
};

// Why a save to path is refused before anything is written.
enum class SaveRefusal {
    None,
    // path names the catalogue the records were found in (the same device and file
    // number, by whatever name: a link, a bind mount, a file system that ignores case):
    // it would lose every record not found.
    IsTheCatalogue,
    // path is there but is no regular file (a named pipe, a device, a socket): a save
    // would put a file in its place.
    NotARegularFile,
};
// protect: the catalogue's file, as the system's bytes; empty for none.
[[nodiscard]] SaveRefusal saveRefusal(const QString& path, const QByteArray& protect);
// The refusal in the user's language; empty for None.
[[nodiscard]] QString refusalText(SaveRefusal refusal);

// Writes rows of catalogue, in that order, to the file at path: to a new file in the same
// folder, renamed over path only once it is whole (an existing file keeps its
// permissions). Refuses what saveRefusal refuses, checked before the write and again
// before the rename. Returns why it could not, in the user's language; empty when it did,
// or when control's stop was set before the end (then nothing is written). Never leaves a
// half-written file behind. Rows from catalogue's size on are records of removed (the
// records removed at the last read, see ChangeMarks), written as catalogue's.
[[nodiscard]] QString saveRecords(const Catalogue& catalogue, const RowList& rows,
                                  SaveFormat format, const QString& path,
                                  SaveControl* control = nullptr,
                                  const Catalogue* removed = nullptr,
                                  const QByteArray& protect = {});

// Whether two paths name one file (the same device and file number), whatever their names:
// through a link, a bind mount or a file system that ignores case.
[[nodiscard]] bool sameFile(const QByteArray& a, const QByteArray& b);

// A CSV line's field: quoted when it holds a comma, a quote or a line end, quotes doubled.
[[nodiscard]] QByteArray csvField(const QString& field);

} // namespace quarnel
