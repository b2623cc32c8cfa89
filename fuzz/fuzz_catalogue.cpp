// SPDX-License-Identifier: MIT
// libFuzzer target for the catalogue reader and the name search. The first byte sets how
// many of the following bytes are the search text (as UTF-8) and how the file is read;
// the rest is the file. For any file it checks:
//  - every record equals what a second, deliberately simple reading of the same bytes
//    gives (decode the whole text first, then split lines and fields with plain string
//    operations, following the README's rules), and so does the record count;
//  - the file reader itself (the bytes written to a file and read in small blocks, by
//    several threads) gives the same records as the in-memory parse;
//  - the search finds exactly the records whose name contains the text;
//  - the list shows each name whole or cut short with an ellipsis;
//  - the Find table's sort of a field (every record a few times over, so that it is sorted
//    on keys) and its first screen give the order a stable sort with the collator gives.
#include "catalogue/catalogue.h"
#include "catalogue/reader.h"
#include "engine/fieldfilter.h"
#include "engine/namesearch.h"
#include "engine/rowsort.h"
#include "fuzzcheck.h"
#include "slowfilter.h"

#include <QByteArray>
#include <QCollator>
#include <QDir>
#include <QString>
#include <QStringDecoder>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

using quarnel::Catalogue;
using quarnel::fuzz::check;

namespace {

// The reference reading: simple and slow, sharing no code with the reader.
QString decode1252(QByteArrayView bytes) {
    static const char16_t high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    QString out;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out.append(QChar(b >= 0x80 && b < 0xA0 ? high[b - 0x80] : char16_t(b)));
    }
    return out;
}

QList<QStringList> referenceRecords(QByteArrayView file) {
    QString text;
    if (file.startsWith("\xFF\xFE") || file.startsWith("\xFE\xFF")) {
        // The code units as they are (a second byte-order mark is text), then every
        // surrogate that is not half of a pair as U+FFFD.
        const bool little = file.startsWith("\xFF\xFE");
        const qsizetype even = 2 + (file.size() - 2) / 2 * 2;
        for (qsizetype i = 2; i < even; i += 2) {
            const auto a = static_cast<unsigned char>(file[i]);
            const auto b = static_cast<unsigned char>(file[i + 1]);
            text.append(QChar(char16_t(little ? (b << 8 | a) : (a << 8 | b))));
        }
        QString checked;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const bool pair = QChar::isHighSurrogate(text[i].unicode()) && i + 1 < text.size() &&
                              QChar::isLowSurrogate(text[i + 1].unicode());
            if (pair) {
                checked += text.mid(i, 2);
                ++i;
            } else {
                checked += text[i].isSurrogate() ? QChar(QChar::ReplacementCharacter) : text[i];
            }
        }
        text = checked;
        if (even < file.size())
            text.append(QChar::ReplacementCharacter);
    } else if (file.isValidUtf8()) {
        text = QString::fromUtf8(file);
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
    } else {
        text = decode1252(file);
    }

    qsizetype cr = 0, loneLf = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r')
            ++cr;
        else if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r'))
            ++loneLf;
    }
    // CR LF always ends a line; then the rest by the majority rule.
    const bool lfEnds = loneLf > cr;
    QString joined = text;
    joined.replace(QStringLiteral("\r\n"), lfEnds ? QStringLiteral("\n") : QStringLiteral("\r"));
    const QChar end = lfEnds ? u'\n' : u'\r';
    QList<QStringList> records;
    bool header = true;
    for (const QString& line : joined.split(end)) {
        if (line.isEmpty())
            continue;
        if (header) {
            header = false;
            continue;
        }
        QStringList fields = line.split(u'\t');
        while (fields.size() < quarnel::FieldCount)
            fields.append(QString());
        records.append(fields.first(quarnel::FieldCount));
    }
    return records;
}

QStringList fieldsOf(const Catalogue& c, qsizetype row) {
    const quarnel::Record r = c.record(row);
    return QStringList(r.fields.begin(), r.fields.end());
}

QByteArray scratchFile() {
    const QByteArray dir = QDir::tempPath().toLocal8Bit();
    return dir + "/quarnel-fuzz-" + QByteArray::number(qint64(::getpid())) + ".txt";
}

// Every record of c, each copies times over in file order, sorted by a text field as the
// Find table sorts it, against sorting the same rows stably with the collator on their text
// (cut at the thousand characters the table sorts by); and its first rows.
void checkSort(const Catalogue& c, quarnel::Field field, bool descending) {
    if (c.size() == 0)
        return;
    const qsizetype copies = (1000 + c.size() - 1) / c.size(); // enough for the sort on keys
    quarnel::RowList rows;
    for (qsizetype r = 0; r < c.size(); ++r)
        rows.insert(rows.end(), std::size_t(copies), quint32(r));
    const QCollator collator = quarnel::findCollator();
    QStringList texts;
    for (qsizetype r = 0; r < c.size(); ++r)
        texts.push_back(c.field(r, field).left(1000));
    quarnel::RowList expected = rows;
    std::stable_sort(expected.begin(), expected.end(), [&](quint32 a, quint32 b) {
        const int order = collator.compare(texts[a], texts[b]);
        return descending ? order > 0 : order < 0;
    });
    const auto sorted = quarnel::sortRows(c, rows, field, descending, collator, nullptr, 3);
    check(sorted && *sorted == expected, "sort on keys");
    const auto first = quarnel::firstRows(c, rows, field, descending, collator, 50);
    check(first && *first == quarnel::RowList(expected.begin(), expected.begin() + 50),
          "first screen of a sort");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::size_t textLength = std::min<std::size_t>(data[0] % 16, size - 1);
    const auto* text = reinterpret_cast<const char*>(data + 1);
    const auto* file = reinterpret_cast<const char*>(data + 1 + textLength);
    const std::size_t fileSize = size - 1 - textLength;
    const QByteArrayView fileBytes(file, qsizetype(fileSize));
    const QString needle = QString::fromUtf8(text, qsizetype(textLength));

    // Checked in parts, as the reader does: the same verdict as one check of the whole.
    const bool valid = fileBytes.isValidUtf8();
    for (unsigned parts = 1; parts <= 5; ++parts)
        check(quarnel::isValidUtf8(fileBytes, parts) == valid, "UTF-8 check in parts");

    const Catalogue c = Catalogue::fromBytes(fileBytes);
    const QList<QStringList> reference = referenceRecords(fileBytes);
    check(c.size() == reference.size(), "record count against the reference");
    for (qsizetype r = 0; r < c.size(); ++r)
        check(fieldsOf(c, r) == reference[r], "record against the reference");

    // The real loading path, in small blocks and parts.
    const QByteArray path = scratchFile();
    if (FILE* out = std::fopen(path.constData(), "wb")) {
        const bool written = std::fwrite(file, 1, fileSize, out) == fileSize;
        std::fclose(out);
        if (written) {
            quarnel::ReadOptions options;
            options.blockSize = 1 + (data[0] >> 4) % 7;
            options.workers = 1 + data[0] % 5;
            options.parallelWhenCached = (size & 1) != 0; // both ways of reading
            const quarnel::LoadResult loaded = quarnel::loadCatalogue(path, options);
            check(!loaded.failed() && loaded.warning.isEmpty(), "file read");
            check(loaded.catalogue.size() == c.size(), "file: record count");
            for (qsizetype r = 0; r < c.size(); ++r)
                check(fieldsOf(loaded.catalogue, r) == fieldsOf(c, r), "file: record");
            const Catalogue parts = Catalogue::fromBytes(Catalogue::Bytes(file, file + fileSize),
                                                         1 + unsigned(data[0] >> 4) % 5);
            check(parts.size() == c.size(), "parts: record count");
            // Line starts in a few bits, as past 4 GiB: still the reference's records.
            const Catalogue narrow = Catalogue::fromBytesInSegments(
                Catalogue::Bytes(file, file + fileSize), 1 + data[0] % 3, 1 + (data[0] >> 2) % 6);
            check(narrow.size() == c.size(), "narrow starts: record count");
            for (qsizetype r = 0; r < c.size(); ++r)
                check(fieldsOf(narrow, r) == reference[r], "narrow starts: record");
        }
        std::remove(path.constData());
    }

    quarnel::RowList expected;
    for (qsizetype r = 0; r < c.size(); ++r) {
        const QString name = c.name(r);
        // The list shows the name whole, or its first characters and an ellipsis, with
        // control characters as their symbols.
        const QString listed = c.listName(r);
        const QString shown = quarnel::visibleControls(name);
        check(listed == shown || (listed.endsWith(QChar(0x2026)) &&
                                  listed.size() <= Catalogue::listNameLimit + 1 &&
                                  shown.startsWith(listed.chopped(1))),
              "list name");
        if (!name.isEmpty() && name.contains(needle))
            expected.push_back(quint32(r));
    }
    const quarnel::RowList found = quarnel::findNames(c, needle).toList();
    check(found == expected, "search result");

    // The Find window's filter on the bytes (ASCII fields undecoded, long fields in pieces,
    // in parts) against decoding and folding every field whole. The same text as words,
    // in every field or one, with the case and accent choices from the first byte.
    const quarnel::FindQuery query{needle, (data[0] >> 4) % 7 == 6 ? -1 : (data[0] >> 4) % 7,
                                   (data[0] & 1) != 0, (data[0] & 2) != 0};
    const quarnel::RowList simplyFound = quarnel::simplyFound(c, query);
    QString error;
    const auto filtered = quarnel::findRecords(c, query, nullptr, 1 + data[0] % 4, nullptr, &error);
    // A regular expression that ran away on a record is said, not matched; a word with
    // stars never runs away.
    const bool ranAway = !error.isEmpty() && needle.contains(u'/');
    check(filtered && (*filtered == simplyFound || ranAway), "find in fields");
    checkSort(c, quarnel::Field(data[0] % 5), (data[0] & 4) != 0);
    return 0;
}
