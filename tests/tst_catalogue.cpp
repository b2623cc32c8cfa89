// SPDX-License-Identifier: MIT
#include "catalogue/catalogue.h"
#include "catalogue/namelistmodel.h"
#include "catalogue/reader.h"
#include "testsupport.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using quarnel::Catalogue;
using quarnel::Encoding;
using quarnel::Field;

using Rows = QList<QStringList>;
// The tests carry an Encoding in their data columns, which QTest keeps as a QVariant, so the enum
// must be a known metatype. Rows needs no such line, because Qt registers lists of known types
// itself.
Q_DECLARE_METATYPE(quarnel::Encoding)

namespace {

// Flattens a catalogue into plain lists of decoded fields, in row order. Two catalogues built in
// different ways can then be compared record by record with one QCOMPARE, however each of them
// holds its index.
Rows allRecords(const Catalogue& c) {
    Rows rows;
    for (qsizetype r = 0; r < c.size(); ++r) {
        rows.append(fieldsOf(c.record(r)));
    }
    return rows;
}

// bytes read back from a file of their own, in blocks of block bytes on workers threads;
// cold: read as a file that is not in the page cache. Empty when it cannot be written.
std::optional<quarnel::LoadResult> readBack(const QByteArray& bytes, std::size_t block,
                                            unsigned workers, bool cold = false) {
    // The folder and the file in it are deleted when the function returns. The callers go on
    // reading records from the returned result after that, so the result has to stand without the
    // file.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Data.txt"));
    // An empty optional means the test could not set itself up. It is kept apart from a failed
    // load, which comes back inside the LoadResult, so the callers check first the one and then
    // the other.
    if (!writeFile(path, bytes))
        return std::nullopt;
    quarnel::ReadOptions options;
    options.blockSize = block;
    options.workers = workers;
    options.readAsCold = cold;
    return quarnel::loadCatalogue(QFile::encodeName(path), options);
}

// Builds the six fields of a record from one letter: rec("Alpha", "A", "1991") gives Alpha, A Co,
// A problem, A fix, A sound, 1991. The fixture files spell their records the same way, so a change
// here needs the same change there.
QStringList rec(const char* name, const char* letter, const char* date) {
    const QString l = QLatin1String(letter);
    return {
        QLatin1String(name),        l + QStringLiteral(" Co"),    l + QStringLiteral(" problem"),
        l + QStringLiteral(" fix"), l + QStringLiteral(" sound"), QLatin1String(date)};
}

} // namespace

// QTest runs the private slots in the order they are declared, and a slot with a partner ending in
// _data once for each row the partner adds. The class has no members, so every test builds the
// catalogue it needs. Most tests check a special way of reading against fromBytes in one part,
// which the tests with written-out expectations check in turn.
class TestCatalogue : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void messagesQuoteOnOneLine_data();
    void messagesQuoteOnOneLine();
    void streamReadWholeWithinItsBound_data();
    void streamReadWholeWithinItsBound();
    void shownSafely_data();
    void shownSafely();
    void utf16KeepsWhatItCannotDecodeVisible_data();
    void utf16KeepsWhatItCannotDecodeVisible();
    void longLineAtEveryBitOfAWord_data();
    void longLineAtEveryBitOfAWord();
    void lineEndMajority_data();
    void lineEndMajority();
    void windows1252AsQtDecodesIt();
    void load_data();
    void load();
    void loadFailures_data();
    void loadFailures();
    void unreadableFile();
    void beyondSixteenBitCounts();
    void sameResultInAnyNumberOfParts_data();
    void sameResultInAnyNumberOfParts();
    void startsPastLowBits_data();
    void startsPastLowBits();
    void utf8Validation_data();
    void utf8Validation();
    void lineEndCounts_data();
    void lineEndCounts();
    void encodeRoundTrip();
    void listNameIsCut_data();
    void listNameIsCut();
    void nameModel();
    void previewOfLargeFiles_data();
    void previewOfLargeFiles();
    void readInSmallBlocks_data();
    void readInSmallBlocks();
    void countedAcrossSlices();
    void sameRecordByItsFields_data();
    void sameRecordByItsFields();
    void continuesWhatWasShown_data();
    void continuesWhatWasShown();
    void charactersAcrossBlockEnds_data();
    void charactersAcrossBlockEnds();
    void readPastTheCache_data();
    void readPastTheCache();
    void changingFile_data();
    void changingFile();
    void hugeFieldKeepsLaterFields_data();
    void hugeFieldKeepsLaterFields();
    void controlsShownAsSymbols();
};

// Each row names a fixture, the complete list of records it must give and the encoding it must be
// recognised as. The header line is not among the expected records, so a header taken for a record
// fails the row.
void TestCatalogue::load_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<Rows>("expected");
    QTest::addColumn<Encoding>("encoding");

    const QStringList alpha = rec("Alpha", "A", "1991");
    const QStringList beta = rec("Beta", "B", "1992");

    QTest::newRow("header and three records, file order")
        << fixture("three_records.txt") << Rows{alpha, beta, rec("Gamma", "C", "1993")}
        << Encoding::Utf8;
    QTest::newRow("fields after the sixth are dropped")
        << fixture("eight_fields.txt") << Rows{alpha} << Encoding::Utf8;
    // The line still has its sixth field, only with nothing in it, so the record keeps all six
    // fields and the date is an empty string.
    QTest::newRow("empty last field is an empty date")
        << fixture("empty_last_field.txt") << Rows{rec("Alpha", "A", "")} << Encoding::Utf8;
    QTest::newRow("empty lines add nothing")
        << fixture("empty_lines.txt") << Rows{alpha, beta} << Encoding::Utf8;
    QTest::newRow("empty file") << fixture("empty.txt") << Rows{} << Encoding::Utf8;
    QTest::newRow("header only") << fixture("header_only.txt") << Rows{} << Encoding::Utf8;
    // The first line of this file has the form of a record, but the expectation holds Alpha alone:
    // what decides is the line's place, not its content.
    QTest::newRow("first line dropped even when it looks like a record")
        << fixture("header_like_record.txt") << Rows{alpha} << Encoding::Utf8;
    // The two Twin records differ in every other field and stand on both sides of Other, so the
    // row also shows that records of one name are neither merged nor moved together.
    QTest::newRow("duplicate names are kept")
        << fixture("duplicates.txt")
        << Rows{{QStringLiteral("Twin"), QStringLiteral("First Co"),
                 QStringLiteral("First problem"), QStringLiteral("First fix"),
                 QStringLiteral("First sound"), QStringLiteral("1991")},
                rec("Other", "O", "1992"),
                {QStringLiteral("Twin"), QStringLiteral("Second Co"),
                 QStringLiteral("Second problem"), QStringLiteral("Second fix"),
                 QStringLiteral("Second sound"), QStringLiteral("1993")}}
        << Encoding::Utf8;

    // Short lines keep names and details of each record together: missing fields are empty.
    const QString e;
    // The missing fields are expected as a null QString. Its comparison treats null and empty as
    // equal, so the row does not depend on which of the two the catalogue returns.
    QTest::newRow("lines of one to five fields keep their record")
        << fixture("short_lines.txt")
        << Rows{{QStringLiteral("One"), e, e, e, e, e},
                {QStringLiteral("Two"), QStringLiteral("T Co"), e, e, e, e},
                {QStringLiteral("Three"), QStringLiteral("T Co"), QStringLiteral("T problem"), e, e,
                 e},
                {QStringLiteral("Four"), QStringLiteral("F Co"), QStringLiteral("F problem"),
                 QStringLiteral("F fix"), e, e},
                {QStringLiteral("Five"), QStringLiteral("V Co"), QStringLiteral("V problem"),
                 QStringLiteral("V fix"), QStringLiteral("V sound"), e},
                rec("Six", "S", "1996")}
        << Encoding::Utf8;

    // "ø" inside a field stays in that field, whichever encoding carries it.
    const QStringList meridor = {QStringLiteral("M\u00e9ridor"), QStringLiteral("Bj\u00f8rn Soft"),
                                 QStringLiteral("A problem"),    QStringLiteral("A fix"),
                                 QStringLiteral("A sound"),      QStringLiteral("1995")};
    // 0xF8 cannot occur in UTF-8 at all, so one such byte is enough for the whole file to be read
    // as Windows-1252. The next row expects the same record from UTF-8, where the same letter
    // takes two bytes.
    QTest::newRow("Windows-1252 file, 0xF8 is a field's own o-slash")
        << fixture("windows1252.txt") << Rows{meridor} << Encoding::Windows1252;
    QTest::newRow("UTF-8 with byte-order mark")
        << fixture("utf8_bom.txt") << Rows{meridor} << Encoding::Utf8;

    QTest::newRow("no CR at all: lines end at LF")
        << fixture("lf_only.txt") << Rows{alpha, beta} << Encoding::Utf8;
    QTest::newRow("CR alone ends a line, last line without line end")
        << fixture("cr_only.txt") << Rows{alpha, beta} << Encoding::Utf8;
    // Windows Notepad's "Unicode", in both byte orders.
    const QStringList pokemon = {QStringLiteral("Pok\u00e9mon \u4e16"),
                                 QStringLiteral("B Co"),
                                 QStringLiteral("B problem"),
                                 QStringLiteral("B fix"),
                                 QStringLiteral("B sound"),
                                 QStringLiteral("1992")};
    // U+4E16 has no place in Windows-1252, and with its two bytes swapped it would be U+164E. The
    // expected name therefore comes out only if both the encoding and its byte order were
    // recognised.
    QTest::newRow("UTF-16 LE with byte-order mark")
        << fixture("utf16le_bom.txt") << Rows{alpha, pokemon} << Encoding::Utf16LE;
    QTest::newRow("UTF-16 BE with byte-order mark")
        << fixture("utf16be_bom.txt") << Rows{alpha, pokemon} << Encoding::Utf16BE;
    // Mostly LF: a stray CR is the field's own, and CR LF still ends a line.
    QTest::newRow("LF file with a stray CR and one CR LF")
        << fixture("lf_stray_cr.txt")
        << Rows{{QStringLiteral("Alpha"), QStringLiteral("A Co"),
                 QStringLiteral("A problem\rstill the problem"), QStringLiteral("A fix"),
                 QStringLiteral("A sound"), QStringLiteral("1991")},
                beta,
                rec("Gamma", "C", "1993")}
        << Encoding::Utf8;
    // The reverse of the row before: here CR LF is the usual line end, so an LF without a CR
    // belongs to the field and must not start a new record.
    QTest::newRow("lone LF stays inside the field in a CR LF file")
        << fixture("lone_lf.txt")
        << Rows{{QStringLiteral("Alpha"), QStringLiteral("A Co"),
                 QStringLiteral("A problem\nstill the problem"), QStringLiteral("A fix"),
                 QStringLiteral("A sound"), QStringLiteral("1991")},
                beta}
        << Encoding::Utf8;
}

// Loads through the overload that takes a QString and no options, so the reader's defaults are
// what is tested here.
void TestCatalogue::load() {
    QFETCH(QString, file);
    QFETCH(Rows, expected);
    QFETCH(Encoding, encoding);

    const quarnel::LoadResult loaded = quarnel::loadCatalogue(file);
    // The failure is checked first, so that a fixture which cannot be read reports the reader's
    // own reason and not a puzzling difference in records.
    QVERIFY2(!loaded.failed(), qPrintable(loaded.error()));
    QCOMPARE(allRecords(loaded.catalogue), expected);
    QCOMPARE(loaded.catalogue.encoding(), encoding);
    // name() is a separate way to a record's first field, so it is checked against the same
    // expectation. Indexing expected[r] is within bounds because the comparison of all records
    // above has already returned if the counts differ.
    for (qsizetype r = 0; r < loaded.catalogue.size(); ++r)
        QCOMPARE(loaded.catalogue.name(r), expected[r][0]);
}

// The first column says what stands at the path when it is loaded, the second is a part of the
// message that must come back. "missing" has no branch in the test: nothing is created for it.
void TestCatalogue::loadFailures_data() {
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << QStringLiteral("missing") << QStringLiteral("No such file");
    QTest::newRow("folder") << QStringLiteral("folder") << QStringLiteral("folder");
    QTest::newRow("named pipe") << QStringLiteral("fifo") << QStringLiteral("not a regular file");
    QTest::newRow("dangling link") << QStringLiteral("link") << QStringLiteral("No such file");
}

// Each case puts something other than a readable regular file at the same path. The dangling link
// points to gone.txt, which is not created, so opening it follows the link and ends with the same
// reason as a missing file.
void TestCatalogue::loadFailures() {
    QFETCH(QString, what);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Data.txt"));
    if (what == QLatin1String("folder"))
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Data.txt")));
    else if (what == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (what == QLatin1String("link"))
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone.txt")), path));

    // A pipe with no writer must not block the load.
    const quarnel::LoadResult loaded = quarnel::loadCatalogue(path);
    // Only a part of the message is compared, so its other words may change. This check also fails
    // when the load succeeds, unless the message contains the reason anyway.
    QVERIFY2(loaded.error().contains(reason), qPrintable(loaded.error()));
    // A failed load must leave an empty catalogue, so that a caller who goes on to use it finds no
    // records.
    QCOMPARE(loaded.catalogue.size(), 0);
}

void TestCatalogue::unreadableFile() {
    // Permission bits do not stop root from reading, so the load would succeed and the test would
    // fail for a reason that has nothing to do with the reader.
    if (::geteuid() == 0)
        QSKIP("root reads every file whatever its permissions");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Data.txt"));
    QVERIFY(QFile::copy(fixture("three_records.txt"), path));
    // The owner keeps only the right to write, so opening the file for reading is refused although
    // the file exists and is a valid catalogue.
    QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
    const quarnel::LoadResult loaded = quarnel::loadCatalogue(path);
    QVERIFY2(loaded.error().contains(QLatin1String("Permission denied")),
             qPrintable(loaded.error()));
    QCOMPARE(loaded.catalogue.size(), 0);
}

void TestCatalogue::beyondSixteenBitCounts() {
    // 40000 rows are more than a signed 16-bit count can hold (32767). A count or row number
    // narrowed to that type somewhere would turn negative.
    constexpr int count = 40000;
    QByteArray bytes = "header\r\n";
    for (int i = 0; i < count; ++i)
        bytes += "Game " + QByteArray::number(i) + "\tc\tp\tf\ts\td\r\n";
    const Catalogue c = Catalogue::fromBytes(bytes);
    QCOMPARE(c.size(), count);
    // Row 32767 is the last one a signed 16-bit index reaches, and row 39999 lies beyond it. Each
    // name holds its own row number, so a wrong row shows at once.
    QCOMPARE(c.name(32767), QStringLiteral("Game 32767"));
    QCOMPARE(c.name(count - 1), QStringLiteral("Game 39999"));
    QCOMPARE(c.field(count - 1, Field::Date), QStringLiteral("d"));
}

// Small files in which a cut at some byte is awkward: inside a character, between CR and LF, or in
// a run of empty lines. startsPastLowBits_data takes these rows over as well, so a row added here
// is run by both tests.
void TestCatalogue::sameResultInAnyNumberOfParts_data() {
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray rec = "Bj\xc3\xb8rn\tc\xc3\xa9\tp\tf\ts\td";
    QTest::newRow("CR LF") << ("h\r\n" + rec + "\r\n" + rec + "\r\n\r\nx\ty\r\n" + rec);
    QTest::newRow("byte-order mark") << ("\xef\xbb\xbfh\r\n" + rec + "\r\n" + rec + "\r\n");
    QTest::newRow("empty lines before the header") << ("\r\n\r\n\r\nh\r\n" + rec + "\r\n" + rec);
    QTest::newRow("LF only") << ("h\n" + rec + "\n\n" + rec + "\n" + rec);
    QTest::newRow("CR only, lone LF inside")
        << ("h\r" + rec + "\r\n\n" + rec + "\r" + rec + "\n\r");
    // The invalid byte stands near the end, so a part holding only the beginning sees nothing
    // wrong. The verdict must still cover the whole file: the two bytes of each earlier o-slash
    // are then read as two Windows-1252 characters.
    QTest::newRow("invalid UTF-8 late") << ("h\r\n" + rec + "\r\n" + rec + "\xf8\r\n" + rec);
    QTest::newRow("stray continuation byte") << ("h\r\n" + rec + "\x80" + rec + "\r\n");
    // 0xC3 announces one more byte, and the file ends there. The sequence is incomplete, so the
    // file does not count as UTF-8.
    QTest::newRow("truncated sequence at the end") << ("h\r\n" + rec + "\r\n" + rec + "\xc3");
    QTest::newRow("only line ends") << QByteArray("\r\n\r\n\n\r\r\r");
    // Every split point falls once inside each four-byte character, at each of its bytes.
    const QByteArray game = "\xf0\x9f\x8e\xae";
    QTest::newRow("four-byte characters across part ends")
        << ("h\r\n" + game + " Quest\t" + game + "\r\n" + game + game + "\tx\r\n");
}

// The file read in one part is the reference, and every other number of parts must give the same
// encoding and records. The last round asks for one part more than there are bytes, so not every
// part can have a byte of its own.
void TestCatalogue::sameResultInAnyNumberOfParts() {
    QFETCH(QByteArray, bytes);
    const Catalogue::Bytes raw(bytes.begin(), bytes.end());
    const Catalogue one = Catalogue::fromBytes(raw, 1);
    // Ties the reference itself to Qt's own check. Without this, a validation that is wrong in the
    // same way for every number of parts would go unnoticed. It holds for these rows because none
    // of them starts with a UTF-16 mark.
    QCOMPARE(one.encoding() == quarnel::Encoding::Utf8, QByteArrayView(bytes).isValidUtf8());
    // Every split point of a small file is covered by some number of parts.
    for (unsigned parts = 2; parts <= unsigned(bytes.size()) + 1; ++parts) {
        const Catalogue many = Catalogue::fromBytes(raw, parts);
        QCOMPARE(many.encoding(), one.encoding());
        QCOMPARE(allRecords(many), allRecords(one));
    }
}

void TestCatalogue::startsPastLowBits_data() {
    // Calling the other data function adds its rows to this test, and its bytes column with them,
    // so no column is declared here.
    sameResultInAnyNumberOfParts_data();
    const QByteArray rec = "Name\tc\tp\tf\ts\td";
    // The 40 CR LF make 80 bytes in which no record starts, more than twice the 32 offsets that 5
    // bits tell apart. So there are whole ranges of offsets without a single line start, and the
    // last line is 70 bytes long for the same reason.
    QTest::newRow("long stretches without a line start")
        << ("h\r\n" + rec + QByteArray("\r\n").repeated(40) + rec + "\r\n" + QByteArray(70, 'x'));
    QTest::newRow("LF only, stretches without a line start")
        << ("h\n" + rec + QByteArray("\n").repeated(33) + rec + "\r\n" + rec);
    // Parts of empty lines only before the header's: its part is not the first.
    QTest::newRow("the header after a stretch of empty lines")
        << (QByteArray("\r\n").repeated(40) + "h\r\n" + rec + "\r\n" + rec);
    // The only line with content is the header, at byte 50, so the expected result is no record at
    // all.
    QTest::newRow("only a header, far in") << (QByteArray("\n").repeated(50) + "h\n");
}

void TestCatalogue::startsPastLowBits() {
    // Line starts past what 32 bits hold, as in a file of over 4 GiB, tried on small files
    // with starts kept in a few bits: the same records, in any number of parts.
    QFETCH(QByteArray, bytes);
    const Catalogue::Bytes raw(bytes.begin(), bytes.end());
    // The reference comes from the ordinary reading in one part, which does not get the reduced
    // number of bits.
    const Rows expected = allRecords(Catalogue::fromBytes(raw, 1));
    // One bit tells only offsets 0 and 1 apart, so nearly every line start goes past it. Eight
    // bits reach offset 255, and the longest file here has 183 bytes, so the last round covers the
    // case in which nothing goes past.
    for (const unsigned lowBits : {1u, 2u, 3u, 5u, 8u}) {
        for (const unsigned parts : {1u, 2u, 3u, 7u}) {
            const Catalogue c = Catalogue::fromBytesInSegments(raw, parts, lowBits);
            QVERIFY2(allRecords(c) == expected,
                     qPrintable(QStringLiteral("%1 bits, %2 parts").arg(lowBits).arg(parts)));
        }
    }
}

// Beside valid text, each kind of malformed sequence has a row of its own, so a failure names the
// rule that is broken.
void TestCatalogue::utf8Validation_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");
    QTest::newRow("ascii") << QByteArray("plain ascii text, longer than eight bytes") << true;
    QTest::newRow("two-byte") << QByteArray("Bj\xc3\xb8rn") << true;
    QTest::newRow("four-byte") << QByteArray("\xf0\x9f\x8e\xae game") << true;
    QTest::newRow("lone 0xF8") << QByteArray("Bj\xf8rn") << false;
    // The two bytes would decode to 0x2F, the slash, which has a one-byte form. UTF-8 allows only
    // the shortest form.
    QTest::newRow("overlong") << QByteArray("\xc0\xaf") << false;
    // These bytes would decode to U+D800, half of a UTF-16 pair, which UTF-8 does not allow as a
    // character.
    QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80") << false;
    // The sequence is well formed but would decode to U+110000, one past the last code point there
    // is.
    QTest::newRow("beyond U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << false;
    QTest::newRow("truncated at end") << QByteArray("abcdefgh\xc3") << false;
    // 0xE2 needs two continuation bytes after it, and 0x28 is an ordinary ASCII parenthesis. The
    // 0xA1 after it then belongs to no character.
    QTest::newRow("bad continuation") << QByteArray("\xe2\x28\xa1") << false;
}

void TestCatalogue::utf8Validation() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);
    // Whole, and cut at every point: a sequence across a part's end is checked once.
    for (unsigned parts = 1; parts <= unsigned(bytes.size()) + 1; ++parts)
        QCOMPARE(quarnel::isValidUtf8(bytes, parts), valid);
}

void TestCatalogue::lineEndCounts_data() {
    QTest::addColumn<QByteArray>("bytes");
    // Line ends on both sides of every 16-byte step, a CR LF split across one, and a CR
    // as the very last byte, which has no LF after it.
    QByteArray steps(70, 'a');
    // Together with the LFs set next, this text has 9 CRs, 7 LFs and 5 CR LF pairs, which start at
    // 0, 16, 32, 48 and 63. The pair at 63 is the one split across a step: its LF is byte 64. The
    // CRs at 14, 15, 31 and 47 and the LFs at 20 and 50 stand alone.
    for (const int at : {0, 14, 15, 16, 31, 32, 47, 48, 63})
        steps[at] = '\r';
    for (const int at : {1, 17, 20, 33, 49, 50, 64})
        steps[at] = '\n';
    QTest::newRow("around each step") << steps;
    // 46 bytes with 3 CRs, 3 LFs and 2 pairs. The last CR has nothing after it, so looking for its
    // LF would mean reading past the end of the text.
    QTest::newRow("CR last") << QByteArray(40, 'x').append("\r\n\r\n\n\r");
    QTest::newRow("all CR LF") << QByteArray("\r\n").repeated(40);
    QTest::newRow("no line end") << QByteArray(50, 'z');
    // More line ends than a byte can count, in every lane.
    QTest::newRow("thousands of CR LF") << QByteArray("\r\n").repeated(10000);
}

// Compares the counting of bytes in a part with a loop simple enough to be checked by eye, for
// many choices of where the part begins and ends.
void TestCatalogue::lineEndCounts() {
    QFETCH(QByteArray, bytes);
    const auto size = std::size_t(bytes.size());
    // Every part [from, to) of a short text is compared with a plain count of its bytes;
    // of a long one, parts from near its start to near its end.
    std::vector<std::size_t> starts, ends;
    // For the 20,000 bytes of the longest text, all pairs of start and end would be about 200
    // million. Taking starts 0 to 19 and ends 19981 to 20000 leaves 400, which still cover every
    // alignment to 16 bytes at both ends.
    for (std::size_t i = 0; i <= size; ++i) {
        if (size < 200 || i < 20)
            starts.push_back(i);
        if (size < 200 || i + 20 > size)
            ends.push_back(i);
    }
    for (const std::size_t from : starts) {
        for (const std::size_t to : ends) {
            // An end before the start is no part. Equal ends are kept: an empty part must count
            // nothing.
            if (to < from)
                continue;
            std::size_t cr = 0, lf = 0, crlf = 0;
            for (std::size_t i = from; i < to; ++i) {
                cr += bytes[qsizetype(i)] == '\r';
                lf += bytes[qsizetype(i)] == '\n';
                // A pair is counted where its CR lies, and the byte after it is looked up within
                // the whole text, not within the part. In the first text, the part from 48 to 64
                // has the CR at 63 and counts that pair although its LF is byte 64. The next part
                // counts only the LF, so the sums over neighbouring parts are right.
                crlf +=
                    bytes[qsizetype(i)] == '\r' && i + 1 < size && bytes[qsizetype(i + 1)] == '\n';
            }
            const quarnel::ByteCounts c = quarnel::countBytes(bytes.constData(), from, to, size);
            QVERIFY2(c.cr == cr && c.lf == lf && c.crlf == crlf,
                     qPrintable(QStringLiteral("bytes %1 to %2").arg(from).arg(to)));
        }
    }
}

// The search for names encodes the text looked for and compares bytes, so encoding must be the
// exact reverse of decoding, for control characters and odd byte values too.
void TestCatalogue::encodeRoundTrip() {
    // Every byte of a Windows-1252 file decodes to a character that encodes back to it.
    QByteArray all = "h\r\n";
    for (int b = 1; b < 256; ++b) {
        // TAB, CR and LF would end the field or the line. What is left of 1 to 255 are 252 bytes,
        // which form one single name.
        if (b != '\t' && b != '\r' && b != '\n')
            all.append(char(b));
    }
    const Catalogue c = Catalogue::fromBytes(all);
    // The bytes from 0x80 upwards stand in rising order, which is not valid UTF-8, so the file is
    // read as Windows-1252 without being told so.
    QCOMPARE(c.encoding(), Encoding::Windows1252);
    QCOMPARE(c.size(), 1);
    const std::optional<QByteArray> back = c.encode(c.name(0));
    QVERIFY(back.has_value());
    // The first three bytes are the header line, so the rest is exactly the name.
    QCOMPARE(*back, all.mid(3));
    QCOMPARE(c.name(0).count(QChar(0x20AC)), 1); // 0x80 is the euro sign
    // This character does not exist in Windows-1252. The result must be no value, not an empty or
    // approximate one: findNames takes it as proof that no name can match and returns without
    // searching.
    QVERIFY(!c.encode(QStringLiteral("\u4e16")).has_value());
}

// A name up to the limit is listed whole. A longer one gives its first 1000 characters and an
// ellipsis, so 1001 characters in all.
void TestCatalogue::listNameIsCut_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("listed");
    constexpr qsizetype limit = 1000; // what a list shows of a name
    QTest::newRow("short name whole") << QByteArray("Doom") << QStringLiteral("Doom");
    QTest::newRow("exactly at the limit")
        << QByteArray(limit, 'x') << QString(limit, QLatin1Char('x'));
    QTest::newRow("one past the limit")
        << QByteArray(limit + 1, 'x') << QString(limit, QLatin1Char('x')) + QChar(0x2026);
    // The limit counts characters, not bytes: the 1000 characters shown take 2000 of the name's
    // 200,000 bytes. Were it counted in bytes, the list would show only half as many.
    QTest::newRow("huge UTF-8 name, cut between characters")
        << QByteArray("\xc3\xb8").repeated(100'000) << QString(limit, QChar(0xF8)) + QChar(0x2026);
    QTest::newRow("huge Windows-1252 name")
        << QByteArray("\xf8").repeated(100'000) << QString(limit, QChar(0xF8)) + QChar(0x2026);
}

void TestCatalogue::listNameIsCut() {
    QFETCH(QByteArray, name);
    QFETCH(QString, listed);
    const Catalogue c = Catalogue::fromBytes("h\r\n" + name + "\tc\r\n");
    QCOMPARE(c.listName(0), listed);
    // The full name is still decoded, here up to 100,000 characters, so the cut affects only what
    // a list shows.
    QCOMPARE(c.name(0).size(), c.decode(name).size()); // the record itself is whole
}

// Checks the model as a view would use it: empty at first, then given a catalogue, with one reset
// to tell views that all rows are new.
void TestCatalogue::nameModel() {
    quarnel::NameListModel model;
    // The tester follows the model's signals and reports a broken rule of item models as a failure
    // of this test. It is attached before the catalogue is set so that it sees the change from
    // empty to filled.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.rowCount(), 0);

    const quarnel::LoadResult loaded = quarnel::loadCatalogue(fixture("three_records.txt"));
    int resets = 0;
    connect(&model, &QAbstractItemModel::modelReset, this, [&resets] { ++resets; });
    model.setCatalogue(std::make_shared<const Catalogue>(
        quarnel::loadCatalogue(fixture("three_records.txt")).catalogue));
    // Exactly one reset: with none a view would keep showing the old rows, and with more it would
    // lose its selection and position needlessly.
    QCOMPARE(resets, 1);
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.index(2).data().toString(), QStringLiteral("Gamma"));
    // Row 3 is one past the last. The model gives an invalid index for it, and an invalid index
    // has invalid data.
    QVERIFY(!model.index(3).data().isValid());
}

void TestCatalogue::previewOfLargeFiles_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("previewed");
    QByteArray large = "h\r\n";
    // Stops at the first line that brings the file to the threshold or just past it, so the row
    // tests a file barely large enough for a preview.
    while (large.size() < qsizetype(quarnel::PendingLoad::previewFrom))
        large += "Game\tc\tp\tf\ts\t2001\r\n";
    QTest::newRow("large") << large << true;
    QTest::newRow("small: read whole at once") << large.first(100'000) << false;
    // UTF-16: a line end's byte in the first bytes may be half a character.
    QString text = QString::fromLatin1(large);
    QByteArray utf16("\xff\xfe");
    // The units are copied as they lie in memory, so the mark FF FE is right on a little-endian
    // machine. The file is twice as long as the large one, so its encoding and not its size is why
    // no preview is expected.
    utf16 += QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    QTest::newRow("UTF-16") << utf16 << false;
}

void TestCatalogue::previewOfLargeFiles() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, previewed);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Data.txt"));
    QVERIFY(writeFile(path, bytes));
    // With a preview, the whole file is read only once it is taken.
    quarnel::PendingLoad reading(QFile::encodeName(path), true);
    // The preview is asked for before the whole result, the order in which a window would show
    // them. For files read in one go it is null, and only the full load is checked further.
    const std::shared_ptr<const Catalogue> preview = reading.takePreview();
    const quarnel::LoadResult loaded = reading.take();
    QVERIFY(!loaded.failed());
    QCOMPARE(bool(preview), previewed);
    if (preview) {
        // A preview has some records but not all: an empty one would show nothing, and a complete
        // one would mean that the whole file had been read for it.
        QVERIFY(preview->size() > 0 && preview->size() < loaded.catalogue.size());
        QVERIFY(quarnel::continues(*preview, loaded.catalogue));
        // The relation has a direction. The whole file has more records than the preview, so the
        // preview cannot be its continuation.
        QVERIFY(!quarnel::continues(loaded.catalogue, *preview));
    }
}

// Every fixture is taken from the folder by listing it, so a new file there is tested without a
// change here. Each gives 12 rows: six pairs of block size and thread count, each read in order
// and all at once.
void TestCatalogue::readInSmallBlocks_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("block");
    QTest::addColumn<int>("workers");
    QTest::addColumn<bool>("parallel");
    const QStringList files = QDir(fixture("")).entryList(QDir::Files);
    for (const QString& f : files) {
        // With blocks of one byte, every CR LF and every character of several bytes is spread over
        // different blocks. The larger odd sizes shift the cuts to other places in the line.
        for (const auto& [block, workers] : {std::pair{1, 1}, std::pair{1, 3}, std::pair{2, 2},
                                             std::pair{3, 4}, std::pair{7, 7}, std::pair{64, 2}}) {
            for (const bool parallel : {false, true}) {
                QTest::addRow("%s, %d-byte blocks, %d threads, %s", qPrintable(f), block, workers,
                              parallel ? "all at once" : "in order")
                    << fixture(qPrintable(f)) << block << workers << parallel;
            }
        }
    }
}

void TestCatalogue::readInSmallBlocks() {
    // Blocks counted as they arrive, by several threads, give what one pass over the
    // whole file gives.
    QFETCH(QString, file);
    QFETCH(int, block);
    QFETCH(int, workers);
    QFETCH(bool, parallel);
    QFile in(file);
    QVERIFY(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    const Catalogue one = Catalogue::fromBytes(Catalogue::Bytes(bytes.begin(), bytes.end()), 1);
    quarnel::ReadOptions options;
    options.blockSize = std::size_t(block);
    options.workers = unsigned(workers);
    options.parallelWhenCached = parallel; // a fixture just read is in the page cache
    const quarnel::LoadResult loaded = quarnel::loadCatalogue(QFile::encodeName(file), options);
    QVERIFY2(!loaded.failed(), qPrintable(loaded.error()));
    // Nobody changes the file during this read, so there is nothing to warn about.
    QVERIFY(loaded.warning.isEmpty());
    QCOMPARE(loaded.catalogue.encoding(), one.encoding());
    // The line end is decided by counts over the whole file. Comparing it apart from the records
    // shows whether blocks were added up wrongly even where the records happen to agree.
    QCOMPARE(loaded.catalogue.lineEnds(), one.lineEnds());
    QCOMPARE(allRecords(loaded.catalogue), allRecords(one));
}

void TestCatalogue::countedAcrossSlices() {
    // A file in the page cache is counted a slice of 256 KiB at a time as it is read: a
    // character and a CR LF across the slices' ends count as they do in one pass. Blocks of
    // 320 KiB: the second and the fourth are the ones read only then (the first, the
    // middle and the last are read once before, to see whether the file is cached).
    const QByteArray line = "Name\tc\tp\tf\ts\td\r\n";
    QByteArray bytes = "h\r\n";
    // Fills with whole lines and then with 1 to 16 letters x, so that the next byte appended lies
    // exactly at the given offset. The letters have no line end, so what is appended next
    // continues their line.
    const auto fillTo = [&](qsizetype end) {
        while (bytes.size() + line.size() < end)
            bytes += line;
        bytes += QByteArray(end - bytes.size(), 'x');
    };
    // The second block starts at 320 KiB and its first slice ends 256 KiB later, at byte 589824.
    // The euro sign starts at 589823, so its other two bytes are in the next slice.
    fillTo(((320 + 256) << 10) - 1);
    bytes += "\xe2\x82\xac\tc\tp\tf\ts\td\r\n"; // the euro sign's first byte ends a slice
    // The fourth block starts at 960 KiB and its first slice ends at byte 1245184. The CR is the
    // byte before that and the LF the first byte after it. Counted as a lone CR and a lone LF, the
    // pair would give wrong totals.
    fillTo(((3 * 320 + 256) << 10) - 1);
    bytes += "\r\n"; // the CR ends a slice
    // Four full blocks make 1280 KiB, so the fifth has 170 KiB. That makes the third the middle
    // block and the fifth the last, which leaves the second and the fourth to the read under test.
    fillTo(1450 << 10);
    const std::optional<quarnel::LoadResult> read = readBack(bytes, std::size_t(320) << 10, 2);
    QVERIFY(read);
    const quarnel::LoadResult& loaded = *read;
    QVERIFY2(!loaded.failed(), qPrintable(loaded.error()));
    const Catalogue one = Catalogue::fromBytes(Catalogue::Bytes(bytes.begin(), bytes.end()), 1);
    // The reference is checked as well: if both readings gave up UTF-8 because of the euro sign,
    // comparing them with each other would still succeed.
    QCOMPARE(one.encoding(), Encoding::Utf8);
    QCOMPARE(loaded.catalogue.encoding(), Encoding::Utf8);
    QCOMPARE(loaded.catalogue.lineEnds(), one.lineEnds());
    QCOMPARE(allRecords(loaded.catalogue), allRecords(one));
}

void TestCatalogue::charactersAcrossBlockEnds_data() {
    QTest::addColumn<QByteArray>("character");
    // With the character's length this fixes the split: a three-byte character starting two bytes
    // before the end leaves its third byte to the next block.
    QTest::addColumn<int>("before"); // how many bytes before a block's end it starts
    QTest::newRow("two bytes, one before") << QByteArray("\xc3\xa9") << 1;
    QTest::newRow("three bytes, two before") << QByteArray("\xe2\x82\xac") << 2;
    QTest::newRow("three bytes, one before") << QByteArray("\xe2\x82\xac") << 1;
    QTest::newRow("four bytes, three before") << QByteArray("\xf0\x9f\x98\x80") << 3;
    QTest::newRow("four bytes, two before") << QByteArray("\xf0\x9f\x98\x80") << 2;
}

// A file in the page cache is read in blocks on several threads, each block counted as it
// arrives: a character whose bytes straddle two blocks is still one valid character.
void TestCatalogue::charactersAcrossBlockEnds() {
    QFETCH(QByteArray, character);
    QFETCH(int, before);
    const qsizetype block = qsizetype(320) << 10;
    const QByteArray line = "Name\tc\tp\tf\ts\td\r\n";
    QByteArray bytes = "h\r\n";
    // At the ends of the second and the fourth block: those are read only in parallel.
    for (const qsizetype end : {2 * block, 4 * block}) {
        // Leaves room for at least two letters x before the character, so the fill length below
        // cannot become negative.
        while (bytes.size() + line.size() < end - before - 1)
            bytes += line;
        // Brings the file to exactly `before` bytes short of the block's end. For the second
        // block, which ends at byte 655360, and a value of 2, the character starts at 655358 and
        // its third byte is the first of the next block.
        bytes += QByteArray(end - before - bytes.size(), 'x');
        bytes += character + "\tc\tp\tf\ts\td\r\n";
    }
    // More lines after the fourth block's end give the last split character a complete following
    // block, so that it is not cut by the end of the file.
    while (bytes.size() < 5 * block)
        bytes += line;
    const std::optional<quarnel::LoadResult> read = readBack(bytes, std::size_t(block), 2);
    QVERIFY(read);
    const quarnel::LoadResult& loaded = *read;
    QVERIFY2(!loaded.failed(), qPrintable(loaded.error()));
    // A character seen as two broken halves would make the file Windows-1252, so the encoding is
    // what shows such an error first.
    QCOMPARE(loaded.catalogue.encoding(), Encoding::Utf8);
    const Catalogue one = Catalogue::fromBytes(Catalogue::Bytes(bytes.begin(), bytes.end()), 1);
    QCOMPARE(one.encoding(), Encoding::Utf8);
    QCOMPARE(allRecords(loaded.catalogue), allRecords(one));
}

void TestCatalogue::readPastTheCache_data() {
    QTest::addColumn<QByteArray>("bytes"); // placed at `at`, the rest lines of filler
    QTest::addColumn<qsizetype>("at");
    QTest::addColumn<qsizetype>("size");
    QTest::addColumn<qsizetype>("block");
    // 1200 pages are 4,915,200 bytes. The sizes below add a few bytes to that or none, which
    // decides whether the file ends in a part of a page.
    const qsizetype page = 4096, block = qsizetype(64) << 10, pages = 1200; // 4.7 MiB
    const QByteArray euro = "\xe2\x82\xac\tc\tp\tf\ts\td\r\n";
    // The seventh block ends at byte 458752 and the euro sign starts one byte earlier, so its
    // first byte is read with one block and the other two with the next. The file ends with a
    // whole page, so nothing is left over.
    QTest::newRow("whole pages, a character across a block's end")
        << euro << 7 * block - 1 << pages * page << block;
    // The last few bytes are not a whole page: those are read through the cache.
    QTest::newRow("a character across the start of the last part page")
        << euro << pages * page - 2 << pages * page + 777 << block;
    // The CR is the last byte of the whole pages and the LF the first of the 100 bytes after them.
    // The two are read in different ways and must still count as one line end.
    QTest::newRow("a CR LF across the start of the last part page")
        << QByteArray("\r\nName\tc\tp\tf\ts\td\r\n") << pages * page - 1 << pages * page + 100
        << block;
    // The filler's CR the last byte of a whole page, its LF all of the last part page.
    QTest::newRow("ends a byte into a page")
        << euro << pages * page - 40 << pages * page + 1 << block;
    // Blocks the disk cannot read into their places: in order, through the cache.
    QTest::newRow("blocks not of whole pages")
        << euro << qsizetype(5 * 65'000 - 1) << pages * page + 10 << qsizetype(65'000);
}

// A file not in the page cache is read by several threads straight from the disk, a block
// of whole pages at a time, and its last part page through the cache: what they make of
// it is what one pass over the bytes makes.
void TestCatalogue::readPastTheCache() {
    QFETCH(QByteArray, bytes);
    QFETCH(qsizetype, at);
    QFETCH(qsizetype, size);
    QFETCH(qsizetype, block);
    const QByteArray line = "Name\tc\tp\tf\ts\td\r\n";
    QByteArray file = "h\r\n";
    // Unlike the fillers of the tests above, this one ends with a complete line, so the bytes
    // placed next start a record of their own. It needs at least two free bytes for the CR LF.
    const auto fillTo = [&](qsizetype end) {
        while (file.size() + line.size() < end)
            file += line;
        file += QByteArray(end - file.size() - 2, 'x') + "\r\n";
    };
    fillTo(at);
    file += bytes;
    fillTo(size);
    // The rows depend on where the last page begins and ends. A file of another size would still
    // be read correctly but would no longer test that place.
    QCOMPARE(file.size(), size);
    // The cold flag makes the reader treat the file as not cached although it has just been
    // written. Waiting for the system to drop it would not be repeatable.
    const std::optional<quarnel::LoadResult> read = readBack(file, std::size_t(block), 3, true);
    QVERIFY(read);
    const quarnel::LoadResult& loaded = *read;
    QVERIFY2(!loaded.failed(), qPrintable(loaded.error()));
    QVERIFY(loaded.warning.isEmpty());
    const Catalogue one = Catalogue::fromBytes(Catalogue::Bytes(file.begin(), file.end()), 1);
    // As both readings are compared with each other, the expected encoding is also stated
    // outright.
    QCOMPARE(one.encoding(), Encoding::Utf8);
    QCOMPARE(loaded.catalogue.encoding(), Encoding::Utf8);
    QCOMPARE(loaded.catalogue.lineEnds(), one.lineEnds());
    QCOMPARE(loaded.catalogue.size(), one.size());
    QCOMPARE(allRecords(loaded.catalogue), allRecords(one));
}

void TestCatalogue::changingFile_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("warned");
    QTest::addColumn<bool>("parallel");
    QTest::addColumn<bool>("cold"); // read as a file not in the page cache, past it
    // The four kinds of change are each tried with the three ways of reading. Cold without
    // parallel is not among them.
    for (const auto& [parallel, cold] :
         {std::pair{false, false}, std::pair{true, false}, std::pair{true, true}}) {
        const char* how = cold ? "past the cache" : parallel ? "all at once" : "in order";
        // Each read sees one version of the file, never a mix of two.
        QTest::addRow("rewritten once, %s", how)
            << QStringLiteral("rewrite") << QStringList{QStringLiteral("New")} << false << parallel
            << cold;
        QTest::addRow("replaced by a rename, %s", how)
            << QStringLiteral("rename") << QStringList{QStringLiteral("New")} << false << parallel
            << cold;
        QTest::addRow("truncated once, %s", how)
            << QStringLiteral("truncate") << QStringList{} << false << parallel << cold;
        // Bounded by the size at each open: what the last read saw, and a word of warning.
        QTest::addRow("keeps growing, %s", how)
            << QStringLiteral("grow")
            << QStringList{QStringLiteral("Old"), QStringLiteral("More"), QStringLiteral("More"),
                           QStringLiteral("More")}
            << true << parallel << cold;
    }
}

// The file is changed at a fixed moment, after the first block of a read, by a function the reader
// calls. That makes a race with another program happen the same way every time.
void TestCatalogue::changingFile() {
    QFETCH(QString, change);
    QFETCH(QStringList, names);
    QFETCH(bool, warned);
    QFETCH(bool, parallel);
    QFETCH(bool, cold);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Data.txt"));
    // Past the cache, blocks of whole pages, in a block of memory aligned for them.
    const qsizetype filler = cold ? qsizetype(5) << 20 : 4000;
    // The filler is a record of its own, a name of many x, placed after Old. It makes the file
    // much longer than one block, so that a change after the first block comes while most of the
    // file is still unread.
    const QByteArray oldBytes = "h\r\nOld\tc\tp\tf\ts\td\r\n" + QByteArray(filler, 'x') + "\r\n";
    QVERIFY(writeFile(path, oldBytes));

    quarnel::ReadOptions options;
    options.blockSize = cold ? std::size_t(1) << 20 : 16;
    options.parallelWhenCached = parallel;
    options.readAsCold = cold;
    int reads = 0;
    bool changed = true; // every change made (checked here, not on the reading thread)
    // Called once in each attempt, and the attempts are counted from 0. A change made only in
    // attempt 0 leaves the file quiet for the second read, while growing in every attempt gives
    // the reader no quiet file.
    options.afterFirstBlock = [&](int attempt) {
        ++reads;
        if (change == QLatin1String("rewrite") && attempt == 0) {
            changed = changed && writeFile(path, "h\r\nNew\tc\tp\tf\ts\td\r\n");
        } else if (change == QLatin1String("rename") && attempt == 0) {
            // The rename puts another file at the path, while a reader that already has the old
            // one open still sees its unchanged bytes. The expected name New shows that the reader
            // must notice this as well.
            const QString saved = dir.filePath(QStringLiteral("Data.txt.new"));
            changed = changed && writeFile(saved, "h\r\nNew\tc\tp\tf\ts\td\r\n") &&
                      ::rename(QFile::encodeName(saved).constData(),
                               QFile::encodeName(path).constData()) == 0;
        } else if (change == QLatin1String("truncate") && attempt == 0) {
            changed = changed && writeFile(path, "h\r\n");
        } else if (change == QLatin1String("grow")) {
            // Appending leaves the bytes already read as they were, so each attempt is a valid but
            // shorter version of the file.
            QFile out(path);
            changed =
                changed && out.open(QIODevice::Append) && out.write("More\tc\tp\tf\ts\td\r\n") > 0;
        }
    };
    const quarnel::LoadResult loaded = quarnel::loadCatalogue(QFile::encodeName(path), options);
    QVERIFY(changed);
    QVERIFY2(!loaded.failed(), qPrintable(loaded.error()));
    QStringList got;
    for (qsizetype r = 0; r < loaded.catalogue.size(); ++r) {
        // Leaves out the filler record, which is there only for its length. Whether it appears
        // depends on the kind of change.
        if (!loaded.catalogue.name(r).startsWith(QLatin1Char('x')))
            got << loaded.catalogue.name(r);
    }
    QCOMPARE(got, names);
    QCOMPARE(!loaded.warning.isEmpty(), warned);
    // A single change costs one more read, so two in all. The growing file uses up every reread:
    // the first read opens it with no More, and each later one finds one more, so the three
    // expected names belong to the fourth read. Another default for rereads needs another list of
    // names.
    QCOMPARE(reads, warned ? 1 + options.rereads : 2);
}

// The two columns are the lengths of the first two fields. The sizes are built from longLineBytes
// where that bound matters, so the rows move along if it changes.
void TestCatalogue::hugeFieldKeepsLaterFields_data() {
    QTest::addColumn<qsizetype>("nameBytes");
    QTest::addColumn<qsizetype>("creatorBytes");
    const auto bound = qsizetype(Catalogue::longLineBytes);
    QTest::newRow("creator past the long-line bound") << qsizetype(3) << 3 * bound;
    QTest::newRow("name longer than the index holds") << qsizetype(70'000) << qsizetype(2);
    QTest::newRow("name past the long-line bound") << 2 * bound << qsizetype(2);
}

void TestCatalogue::hugeFieldKeepsLaterFields() {
    // A huge field: its later fields stay, and a box decodes only what it shows.
    QFETCH(qsizetype, nameBytes);
    QFETCH(qsizetype, creatorBytes);
    QByteArray bytes = "h\r\n" + QByteArray(nameBytes, 'n') + '\t';
    bytes += QByteArray(creatorBytes, 'c');
    // The short fields after the huge one must still be found, and the second record must not be
    // disturbed by the long line before it.
    bytes += "\tproblem\tfix\tsound\t2001-02-21\r\nSmall\ta\tb\tc\td\te\r\n";
    const Catalogue c = Catalogue::fromBytes(bytes);
    QCOMPARE(c.size(), 2);
    // The length is checked through three accessors, which must agree on where the huge field
    // begins and ends. None of them needs to decode it.
    QCOMPARE(c.rawName(0).size(), nameBytes);
    QCOMPARE(c.rawField(0, Field::Name).size(), nameBytes);
    QCOMPARE(c.rawField(0, Field::Creator).size(), creatorBytes);
    QCOMPARE(c.rawFields(0)[1].size(), creatorBytes);
    QCOMPARE(c.field(0, Field::KnownProblem), QStringLiteral("problem"));
    QCOMPARE(c.field(0, Field::Date), QStringLiteral("2001-02-21"));
    // A limit of 1 shows one character and then the ellipsis that says more follows. A field of
    // exactly one character would have no ellipsis.
    QCOMPARE(c.shownField(0, Field::Creator, 1),
             creatorBytes > 1 ? QStringLiteral("c\u2026") : QStringLiteral("c"));
    QCOMPARE(c.shownField(0, Field::Name, 1), QStringLiteral("n\u2026"));
    QCOMPARE(c.name(1), QStringLiteral("Small"));
    QCOMPARE(c.field(1, Field::Date), QStringLiteral("e"));
    // 4 bytes a record, plus one side entry for the long line: never a copy of the index.
    QVERIFY(c.indexBytes() <= std::size_t(c.size()) * 4 + 200);
}

void TestCatalogue::controlsShownAsSymbols() {
    // QByteArrayLiteral takes the length from the literal itself, so the zero byte stays in the
    // data. Built from a plain pointer, the file would end after the A.
    const Catalogue c =
        Catalogue::fromBytes(QByteArrayLiteral("h\r\nA\0B\x1b\tc\x01\x1f\n\tp\r\n"));
    // The LF inside the second field stands in a file whose lines end with CR LF, so it belongs to
    // the field and there is one record, not two.
    QCOMPARE(c.size(), 1);
    // What a list and a box show, and so what a screen reader says...
    QCOMPARE(c.listName(0), QStringLiteral("A\u2400B\u241b"));
    // A control character is shown as U+2400 plus its own code: 0x01 becomes U+2401 and 0x1F
    // becomes U+241F. The LF stays as it is, because a box can show a field over several lines.
    QCOMPARE(c.shownField(0, Field::Creator, 100), QStringLiteral("c\u2401\u241f\n"));
    // ...while the record itself keeps its own characters.
    QCOMPARE(c.name(0), QStringLiteral("A") + QChar(0) + QStringLiteral("B\x1b"));
    // What is stored must not contain the symbols, or a copy of the field would differ from the
    // file.
    QCOMPARE(c.field(0, Field::Creator), QStringLiteral("c\x01\x1f\n"));
}

void TestCatalogue::longLineAtEveryBitOfAWord_data() {
    // A bit a row marks the long lines, 64 rows to a word: every part of a word, and the next.
    QTest::addColumn<int>("longRow");
    // Rows 0 and 63 are the first and last bit of a word, 31 and 32 lie on both sides of its
    // middle, and 64 is the first bit of the next word.
    for (const int row : {0, 31, 32, 40, 63, 64})
        QTest::addRow("row %d", row) << row;
}

void TestCatalogue::longLineAtEveryBitOfAWord() {
    QFETCH(int, longRow);
    QByteArray bytes = "h\r\n";
    const QByteArray huge(qsizetype(Catalogue::longLineBytes) + 10, 'p');
    // 70 rows need a second word of marks. Name, creator and date hold the row's number, so a
    // field taken from a neighbouring row shows as a wrong value and not as an equal one.
    for (int r = 0; r < 70; ++r) {
        bytes += "Game " + QByteArray::number(r) + "\tc" + QByteArray::number(r) + '\t';
        bytes +=
            (r == longRow ? huge : QByteArray("p")) + "\tf\ts\t" + QByteArray::number(r) + "\r\n";
    }
    const Catalogue c = Catalogue::fromBytes(bytes);
    QCOMPARE(c.size(), 70);
    for (int r = 0; r < 70; ++r) {
        QCOMPARE(c.name(r), QStringLiteral("Game %1").arg(r));
        QCOMPARE(c.field(r, Field::Creator), QStringLiteral("c%1").arg(r));
        // Only the marked row may have the huge field. Were the mark on another bit, the long row
        // or one of the short ones would come back with the wrong length.
        QCOMPARE(c.rawField(r, Field::KnownProblem).size(), r == longRow ? huge.size() : 1);
        QCOMPARE(c.field(r, Field::Date), QString::number(r));
    }
}

// The rule is seen through the names that come out, since the choice of line end decides which
// bytes form the header. In the tie the header is everything up to the CR, with h, the LF and A in
// it, which leaves B alone.
void TestCatalogue::lineEndMajority_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("names");
    // As many lone LFs as lone CRs: not a majority of LFs, so lines end at CR (and CR LF).
    QTest::newRow("a tie goes to CR")
        << QByteArray("h\nA\tx\rB\ty") << QStringList{QStringLiteral("B")};
    // Two LFs against one CR: the lines are h, then A with the CR inside its second field, then C.
    // B is part of A's record and so not a name.
    QTest::newRow("one LF more goes to LF")
        << QByteArray("h\nA\tx\rB\ty\nC")
        << (QStringList{QStringLiteral("A"), QStringLiteral("C")});
}

void TestCatalogue::lineEndMajority() {
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, names);
    const Catalogue c = Catalogue::fromBytes(bytes);
    QStringList got;
    for (qsizetype r = 0; r < c.size(); ++r)
        got << c.name(r);
    QCOMPARE(got, names);
}

void TestCatalogue::windows1252AsQtDecodesIt() {
    // Every byte above ASCII reads as Qt's own Windows-1252 decoder reads it.
    QStringDecoder oracle("windows-1252");
    // A converter looked up by name may be absent from a given Qt. The test then stops here and
    // does not blame the catalogue.
    QVERIFY(oracle.isValid());
    // Each byte gets a file of its own. A single byte from this range followed by a TAB is not
    // valid UTF-8, so every one of these files is recognised as Windows-1252.
    for (int b = 0x80; b < 0x100; ++b) {
        const QByteArray name(1, char(b));
        const Catalogue c = Catalogue::fromBytes("h\r\n" + name + "\tx\r\n");
        QCOMPARE(c.encoding(), Encoding::Windows1252);
        QCOMPARE(c.name(0), oracle.decode(name));
    }
}

void TestCatalogue::shownSafely_data() {
    QTest::addColumn<QByteArray>("name"); // the name's bytes in a UTF-8 file
    QTest::addColumn<QString>("shown");
    QTest::newRow("DEL") << QByteArray("A\x7f"
                                       "B")
                         << QStringLiteral("A\u2421B");
    // A C1 control is shown as the two-character sequence it stands for: ESC and the character
    // 0x40 below its code. Here 0x9B gives 0x5B, the opening bracket.
    QTest::newRow("C1 control: CSI as ESC [") << QByteArray("A\xc2\x9b"
                                                            "31m")
                                              << QStringLiteral("A\u241b[31m");
    // By the same rule 0x85 gives 0x45, the letter E.
    QTest::newRow("C1 control: NEL") << QByteArray("\xc2\x85") << QStringLiteral("\u241bE");
    QTest::newRow("line separator") << QByteArray("A\xe2\x80\xa8"
                                                  "B")
                                    << QStringLiteral("A\u2424B");
    QTest::newRow("paragraph separator") << QByteArray("A\xe2\x80\xa9"
                                                       "B")
                                         << QStringLiteral("A\u00b6B");
    // The control is replaced by its short name in angle quotes. Left in place, it would reverse
    // the display of the text after it, and the reader could not see why.
    QTest::newRow("right-to-left override") << QByteArray("RLO[\xe2\x80\xae"
                                                          "abc")
                                            << QStringLiteral("RLO[\u2039RLO\u203aabc");
    QTest::newRow("left-to-right embedding") << QByteArray("\xe2\x80\xaa"
                                                           "x")
                                             << QStringLiteral("\u2039LRE\u203ax");
    QTest::newRow("pop directional isolate")
        << QByteArray("x\xe2\x81\xa9") << QStringLiteral("x\u2039PDI\u203a");
    QTest::newRow("first strong isolate")
        << QByteArray("\xe2\x81\xa8") << QStringLiteral("\u2039FSI\u203a");
    // Right-to-left letters are ordinary text and stay. Only the invisible controls that steer the
    // direction are replaced.
    QTest::newRow("Arabic, shown as it is") << QByteArray("\xd8\xb9\xd8\xb1\xd8\xa8\xd9\x8a")
                                            << QStringLiteral("\u0639\u0631\u0628\u064a");
}

// The same bytes are put in the name and in the creator, so that the list and the box are held to
// the same result.
void TestCatalogue::shownSafely() {
    QFETCH(QByteArray, name);
    QFETCH(QString, shown);
    const Catalogue c = Catalogue::fromBytes("h\r\n" + name + "\t" + name + "\r\n");
    // Had one of the byte strings been mistyped, the file would count as Windows-1252 and the
    // failure would point to the display. This check names the real cause.
    QCOMPARE(c.encoding(), Encoding::Utf8);
    QCOMPARE(c.listName(0), shown);
    QCOMPARE(c.shownField(0, Field::Creator, 100), shown);
    QCOMPARE(c.name(0), QString::fromUtf8(name)); // stored and copied as it is
}

void TestCatalogue::utf16KeepsWhatItCannotDecodeVisible_data() {
    QTest::addColumn<QByteArray>("bytes"); // UTF-16 LE
    QTest::addColumn<QStringList>("names");
    // Copies the UTF-16 units as they lie in memory, which gives little-endian bytes on a
    // little-endian machine. The length is doubled because size() counts units of two bytes.
    const auto le = [](const QString& text) {
        return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    };
    const QByteArray bom("\xff\xfe");
    // The bytes 00 D8 are the unit 0xD800, which must be followed by a low surrogate. B comes
    // instead, so the half is shown as U+FFFD and the B after it is kept. The explicit length 2 is
    // needed because the first byte is zero.
    QTest::newRow("a lone high surrogate")
        << (bom + le(QStringLiteral("h\r\nA")) + QByteArray("\x00\xd8", 2) +
            le(QStringLiteral("B\tx\r\n")))
        << QStringList{QStringLiteral("A\ufffdB")};
    // 00 DC is the unit 0xDC00, the second half of a pair without its first. The TAB right after
    // it must still end the name.
    QTest::newRow("a lone low surrogate")
        << (bom + le(QStringLiteral("h\r\nA")) + QByteArray("\x00\xdc", 2) +
            le(QStringLiteral("\tx\r\n")))
        << QStringList{QStringLiteral("A\ufffd")};
    // This character is stored as the units D83C and DFAE. Together they must give it back whole,
    // without a replacement character for either half.
    QTest::newRow("a pair is one character") << (bom + le(QStringLiteral("h\r\n\U0001F3AE\tx\r\n")))
                                             << QStringList{QStringLiteral("\U0001F3AE")};
    // Only the first mark is the file's: a second is the header's own first character.
    QTest::newRow("two byte-order marks")
        << (bom + bom + le(QStringLiteral("h\r\nA\tx\r\nB\ty\r\n")))
        << QStringList{QStringLiteral("A"), QStringLiteral("B")};
}

void TestCatalogue::utf16KeepsWhatItCannotDecodeVisible() {
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, names);
    const Catalogue c = Catalogue::fromBytes(bytes);
    QCOMPARE(c.encoding(), Encoding::Utf16LE);
    QStringList got;
    for (qsizetype r = 0; r < c.size(); ++r)
        got << c.name(r);
    QCOMPARE(got, names);
}

// The rows show an order of preference: a record with all fields equal first, then one with the
// same name, and among equals the one nearest to the old row. With no such record the answer is
// -1.
void TestCatalogue::sameRecordByItsFields_data() {
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<int>("expected");
    const QString spectrum = QStringLiteral("Tetris\tSpectrum Holobyte\tp\tf\ts\t1988");
    const QString tandy = QStringLiteral("Tetris\tTandy\tp\tf\ts\t1987");
    const QString other = QStringLiteral("Alpha\tA\tp\tf\ts\t1990");
    // The old row is 1, where the new catalogue has the other Tetris. That one is nearer, but
    // Tandy's record at row 2 has all fields equal, and this counts for more than the distance.
    QTest::newRow("a line inserted above twins")
        << QStringList{spectrum, tandy} << 1 << QStringList{other, spectrum, tandy} << 2;
    QTest::newRow("twins swapped")
        << QStringList{spectrum, tandy} << 0 << QStringList{tandy, spectrum} << 1;
    // The line is found at rows 0 and 3. Seen from the old row 4, which the shorter catalogue no
    // longer has, they are 4 and 1 away, so the answer is 3.
    QTest::newRow("the same line twice, nearest")
        << QStringList{tandy, other, other, other, tandy} << 4
        << QStringList{tandy, other, other, tandy} << 3;
    QTest::newRow("fields changed: the same name nearest")
        << QStringList{other, tandy} << 1
        << QStringList{QStringLiteral("Tetris\tTandy\tnew problem\tf\ts\t1987"), other} << 0;
    // No record has the same fields any more, so the name decides. It occurs at rows 0, 3 and 7,
    // which are 2, 1 and 5 away from the old row 2.
    QTest::newRow("fields changed, two of that name: the nearer")
        << QStringList{other, other, tandy, other, other} << 2
        << QStringList{QStringLiteral("Tetris\tTandy\tfirst\tf\ts\t1987"),
                       other,
                       other,
                       QStringLiteral("Tetris\tTandy\tsecond\tf\ts\t1987"),
                       other,
                       other,
                       other,
                       QStringLiteral("Tetris\tTandy\tthird\tf\ts\t1987")}
        << 3;
    QTest::newRow("gone") << QStringList{other, tandy} << 1 << QStringList{other} << -1;
}

void TestCatalogue::sameRecordByItsFields() {
    QFETCH(QStringList, before);
    QFETCH(int, row);
    QFETCH(QStringList, after);
    QFETCH(int, expected);
    const auto from = quarnel::Catalogue::fromBytes(catalogueBytes(before));
    const auto to = quarnel::Catalogue::fromBytes(catalogueBytes(after));
    // The comparison is made in qsizetype, the type of a row, because -1 is one of the expected
    // results.
    QCOMPARE(quarnel::sameRecord(from, row, to), qsizetype(expected));
}

// The first catalogue is continued when each of its records stands in the second at the same row
// with the same fields. Only additions at the end are allowed, so a row number noted before stays
// valid.
void TestCatalogue::continuesWhatWasShown_data() {
    QTest::addColumn<QStringList>("head");
    QTest::addColumn<QStringList>("whole");
    QTest::addColumn<bool>("continues");
    const QString a = QStringLiteral("Alpha\tA Co\tp\tf\ts\t1990");
    const QString b = QStringLiteral("Beta\tB Co\tp\tf\ts\t1991");
    const QString c = QStringLiteral("Gamma\tC Co\tp\tf\ts\t1992");
    QTest::newRow("the same records and more") << QStringList{a, b} << QStringList{a, b, c} << true;
    QTest::newRow("the same records") << QStringList{a, b} << QStringList{a, b} << true;
    QTest::newRow("fewer records") << QStringList{a, b} << QStringList{a} << false;
    QTest::newRow("one record's creator changed")
        << QStringList{a, b} << QStringList{a, QStringLiteral("Beta\tOther Co\tp\tf\ts\t1991"), c}
        << false;
    QTest::newRow("one record's date changed")
        << QStringList{a, b} << QStringList{QStringLiteral("Alpha\tA Co\tp\tf\ts\t1999"), b, c}
        << false;
    // Both old records are still there, but row 1 is now Gamma and no longer Beta, so anything
    // that refers to a row would point to the wrong record.
    QTest::newRow("a record inserted") << QStringList{a, b} << QStringList{a, c, b} << false;
}

// Whether the rest of a large file read at start-up only adds to the records shown first.
void TestCatalogue::continuesWhatWasShown() {
    QFETCH(QStringList, head);
    QFETCH(QStringList, whole);
    QFETCH(bool, continues);
    QCOMPARE(quarnel::continues(catalogueFrom(head), catalogueFrom(whole)), continues);
}

void TestCatalogue::streamReadWholeWithinItsBound_data() {
    QTest::addColumn<int>("records");  // of 32 bytes each, after a header of 8
    QTest::addColumn<qint64>("limit"); // bytes
    QTest::addColumn<int>("shown");    // records read, or -1: refused as too large
    QTest::newRow("empty") << 0 << qint64(100) << 0;
    QTest::newRow("within") << 2 << qint64(100) << 2;
    // The bound is inclusive: 8 bytes of header and two records of 32 make 72, which a limit of 72
    // lets through and the limit of 71 in the next row refuses.
    QTest::newRow("exactly the bound") << 2 << qint64(8 + 2 * 32) << 2;
    QTest::newRow("one byte past it") << 2 << qint64(8 + 2 * 32 - 1) << -1;
    // Many reads, each of what the pipe holds at the time (64 KiB), and many growths.
    QTest::newRow("several MiB") << 200'000 << qint64(1) * 1024 * 1024 * 1024 << 200'000;
    // The excess shows only with the last of 6,400,008 bytes, after nearly everything has been
    // read. The result must still be a refusal and not a catalogue cut short.
    QTest::newRow("several MiB, one byte short") << 200'000 << qint64(8 + 200'000 * 32 - 1) << -1;
}

void TestCatalogue::streamReadWholeWithinItsBound() {
    QFETCH(int, records);
    QFETCH(qint64, limit);
    QFETCH(int, shown);
    QByteArray bytes = "Header\r\n";
    for (int i = 0; i < records; ++i)
        bytes += QByteArray("Game ").append(QByteArray::number(i).rightJustified(7, '0')) +
                 "\tMakers\tP\tF\tS\t1999\r\n"; // 32 bytes
    // The limits in the rows are worked out from records of 32 bytes. If the text of a record is
    // changed, this stops the test before the limits become meaningless.
    QCOMPARE(bytes.size(), qsizetype(8) + qsizetype(records) * 32);
    // A refused stream's writer is told by EPIPE, not ended by the signal.
    std::signal(SIGPIPE, SIG_IGN);
    int ends[2];
    QVERIFY(::pipe(ends) == 0);
    // A pipe holds only a small amount. Written from this thread, the larger streams would fill it
    // and wait for a reader that has not started yet.
    std::thread writer([&] {
        qsizetype at = 0;
        while (at < bytes.size()) {
            const ssize_t n =
                ::write(ends[1], bytes.constData() + at, std::size_t(bytes.size() - at));
            if (n <= 0)
                break; // the reader stopped reading (refused): the rest is not wanted
            // A write to a pipe may take fewer bytes than it was given, so the loop goes on from
            // where the last one ended. The writer then closes its end, which is how the reader
            // learns that the stream is complete.
            at += n;
        }
        ::close(ends[1]);
    });
    const quarnel::LoadResult read = quarnel::loadCatalogueFrom(ends[0], std::size_t(limit));
    ::close(ends[0]);
    // The reading end is closed before the join. After a refusal the writer may be waiting in a
    // write, and only the closed end makes that write fail and the thread finish. The other way
    // round, the two would wait for each other.
    writer.join();
    if (shown < 0) {
        QVERIFY(read.failed());
        // Makes sure the stream was refused for its size and not for some other failure.
        QVERIFY2(read.error().startsWith(QLatin1String("larger than")), qPrintable(read.error()));
        return;
    }
    QVERIFY2(!read.failed(), qPrintable(read.error()));
    QCOMPARE(read.catalogue.size(), qsizetype(shown));
    // Looks at the last record, which is lost or cut first if reading stops early: 200,000 records
    // must end with Game 0199999. An empty stream has no last record to look at.
    if (shown > 0)
        QCOMPARE(read.catalogue.record(shown - 1).fields[0],
                 QStringLiteral("Game %1").arg(shown - 1, 7, 10, QLatin1Char('0')));
}

// Text quoted in a message must stay on one line, so here even LF and TAB become symbols, while
// shownField keeps an LF. CR LF gives two symbols, one for each character.
void TestCatalogue::messagesQuoteOnOneLine_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << QStringLiteral("Data.txt") << QStringLiteral("Data.txt");
    QTest::newRow("line breaks") << QStringLiteral("a\nb\r\nc")
                                 << QStringLiteral("a\u240Ab\u240D\u240Ac");
    QTest::newRow("a TAB") << QStringLiteral("a\tb") << QStringLiteral("a\u2409b");
    // Printed raw on a terminal, these sequences would set the window's title and clear the
    // screen. With ESC and BEL replaced by symbols, only harmless characters remain.
    QTest::newRow("a title and a clear screen")
        << QStringLiteral("\x1b]0;T\x07\x1b[2J") << QStringLiteral("\u241B]0;T\u2407\u241B[2J");
    QTest::newRow("a C1 CSI") << QStringLiteral("a\u009B2J") << QStringLiteral("a\u241B[2J");
    QTest::newRow("a right-to-left override")
        << QStringLiteral("txt.\u202Eexe") << QStringLiteral("txt.\u2039RLO\u203Aexe");
    QTest::newRow("a line separator") << QStringLiteral("a\u2028b") << QStringLiteral("a\u2424b");
}

void TestCatalogue::messagesQuoteOnOneLine() {
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(quarnel::oneLine(text), shown);
}

// Runs the tests with a QCoreApplication, so they need no display. That is enough for the list
// model too, which is tested without a view.
QTEST_GUILESS_MAIN(TestCatalogue)
#include "tst_catalogue.moc"
