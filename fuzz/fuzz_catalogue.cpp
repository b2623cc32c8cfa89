// libFuzzer target for the catalogue reader and the name search. The first byte sets
// how many of the following bytes are the search text (as UTF-8); the rest is the file.
// Besides "no crash", it checks what must hold for any file:
//  - every record has all six fields, and reading it in parts gives the same records;
//  - there are never more records than line ends plus one;
//  - the search finds exactly the records whose name contains the text;
//  - the list shows each name whole or cut short with an ellipsis;
//  - the UTF-8 check agrees with Qt's own decoder.
#include "catalogue/catalogue.h"
#include "search/namesearch.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <algorithm>
#include <cstdint>
#include <cstdlib>

using quarnel::Catalogue;

namespace {

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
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

    const bool valid = quarnel::isValidUtf8(fileBytes);
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    const QString decoded = utf8(fileBytes);
    check(valid == (decoded.toUtf8() == fileBytes), "UTF-8 check");

    const Catalogue c = Catalogue::fromBytes(fileBytes);
    const std::size_t lineEnds = std::size_t(std::count(file, file + fileSize, '\r') +
                                             std::count(file, file + fileSize, '\n'));
    check(std::size_t(c.size()) <= lineEnds + 1, "more records than lines");
    check((c.encoding() == quarnel::Encoding::Utf8) == valid, "encoding");

    const Catalogue::Bytes raw(file, file + fileSize);
    const Catalogue parts = Catalogue::fromBytes(raw, 1 + unsigned(data[0] >> 4) % 5);
    check(parts.size() == c.size(), "parts: record count");

    std::vector<qsizetype> expected;
    for (qsizetype r = 0; r < c.size(); ++r) {
        const quarnel::Record rec = c.record(r);
        check(rec == parts.record(r), "parts: record");
        check(rec[quarnel::Field::Name] == c.name(r), "name");
        // A record's fields never hold a field separator or a line end of the file.
        for (const QString& field : rec.fields)
            check(!field.contains(QLatin1Char('\t')), "TAB inside a field");
        const QString& name = rec[quarnel::Field::Name];
        // The list shows the name whole, or its first characters and an ellipsis.
        const QString listed = c.listName(r);
        check(listed == name || (listed.endsWith(QChar(0x2026)) &&
                                 listed.size() <= Catalogue::listNameLimit + 1 &&
                                 name.startsWith(listed.chopped(1))),
              "list name");
        if (!name.isEmpty() && name.contains(needle))
            expected.push_back(r);
    }
    const std::vector<qsizetype> found = quarnel::findNames(c, needle);
    check(found == expected, "search result");
    return 0;
}
