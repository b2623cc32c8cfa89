// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

// quarnel --find QUERY [FILE]: the Find window's query from a shell, with no display.
struct FindCommand {
    QString query;
    std::optional<QByteArray> file; // as the system's bytes ("-": standard input); none: the
                                    // usual lookup
    int field = -1;                 // plain words in this field (a Field), or -1
    bool matchCase = false;
    bool matchAccents = false;
    int sortColumn = -1; // a Field, or -1 for the file's order
    bool sortDescending = false;
    // Where the sort column's values are equal: further columns (Fields), each descending
    // or not.
    std::vector<std::pair<int, bool>> thenBy;
    bool reverse = false; // every column's order the other way (or the file's, backwards)
    bool count = false;   // only the number of records found
    bool header = false;  // the catalogue's header line first
    bool utf8 = false;    // the lines in UTF-8, ended by LF, whatever the file's encoding
    int countBy = -1;     // a Field: each distinct value of it and its number of records
    bool standardInputClosed = false; // the program was started with descriptor 0 closed
};

// Prints the records found as catalogue lines (their bytes as stored, in the order asked
// for) to standard output, or their number, or with countBy the counts of that field's
// values as COUNT<TAB>VALUE lines, most first. Returns the exit status, as grep's: 0 found,
// 1 none, 2 an error (said in one line on standard error). A closed pipe ends it quietly.
[[nodiscard]] int runFind(const FindCommand& command);

// quarnel --diff OLD NEW: what changed between two versions of a catalogue, as diff says it.
struct DiffCommand {
    QByteArray before, after;         // as the system's bytes ("-": standard input)
    bool count = false;               // ADDED<TAB>CHANGED<TAB>REMOVED only
    bool utf8 = false;                // the lines in UTF-8, whatever the files' encodings
    bool standardInputClosed = false; // the program was started with descriptor 0 closed
};

// Prints a line for each difference: "+<TAB>LINE" added and "~<TAB>LINE" changed (the new
// line), both in NEW's order, then "-<TAB>LINE" removed, in OLD's order. Returns diff's
// exit status: 0 no difference, 1 differences, 2 trouble (said in one line on standard
// error).
[[nodiscard]] int runDiff(const DiffCommand& command);
