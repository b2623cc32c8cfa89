// SPDX-License-Identifier: MIT
// Damaged and odd catalogue files, end to end through the real main window: each loads in
// bounded time with the window up, lists the records it can read, and shows every
// record's fields in their own boxes.
#include "app/form1.h"
#include "stderrcapture.h"
#include "testsupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

using Rows = QList<QStringList>;

namespace {

constexpr qint64 boundMs = 30'000; // generous: a hang, not a slow machine, must fail

// Has no line end of its own, so each row adds the one it tests and "header only" can end right
// after the last column name.
const QByteArray header = "Game Name\tCreator\tKnown Problem\tHow to fix it\tSound\tDate";

// Reads the arguments as UTF-8. Each ends at its first NUL, so the row with NUL bytes builds its
// strings directly instead.
QStringList fields(const char* a, const char* b, const char* c, const char* d, const char* e,
                   const char* f) {
    return {QString::fromUtf8(a), QString::fromUtf8(b), QString::fromUtf8(c),
            QString::fromUtf8(d), QString::fromUtf8(e), QString::fromUtf8(f)};
}

// These two must match alphaLine and betaLine field for field: rows put the lines in the file and
// expect these lists back.
const QStringList alpha = fields("Alpha", "A Co", "A problem", "A fix", "A sound", "1991");
const QStringList beta = fields("Beta", "B Co", "B problem", "B fix", "B sound", "1992");
const QByteArray alphaLine = "Alpha\tA Co\tA problem\tA fix\tA sound\t1991";
const QByteArray betaLine = "Beta\tB Co\tB problem\tB fix\tB sound\t1992";

// What a box shows of a field, worked out here rather than by the code under test: at most
// 10,000 characters (never half a surrogate pair), then an ellipsis; C0 controls but TAB,
// CR and LF as their visible symbols.
QString inABox(QString field) {
    // Index 9,999 is the last character kept. If it is a high surrogate, its other half would be
    // cut off, so the cut moves back one, to 9,999 characters before the ellipsis.
    if (field.size() > 10'000) {
        field.truncate(field.at(9'999).isHighSurrogate() ? 9'999 : 10'000);
        field += QChar(0x2026);
    }
    // Adding 0x2400 maps a control to its picture: NUL becomes U+2400, 0x1F becomes U+241F. One
    // character replaces one, so the length set above holds.
    for (QChar& c : field) {
        if (c.unicode() < 0x20 && c != QLatin1Char('\t') && c != QLatin1Char('\r') &&
            c != QLatin1Char('\n'))
            c = QChar(char16_t(0x2400 + c.unicode()));
    }
    return field;
}

QStringList shown(const QStringList& record) {
    QStringList out;
    for (const QString& f : record)
        out << inABox(f);
    return out;
}

} // namespace

// Qt Test runs each test slot once per row of its _data slot. Every run makes its own folder, file
// and window, so rows share nothing that changes.
class TestDamaged : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void damagedFile_data();
    void damagedFile();
    void notAFile_data();
    void notAFile();
};

void TestDamaged::damagedFile_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Rows>("expected");

    QTest::newRow("empty file") << QByteArray() << Rows{};
    QTest::newRow("header only") << header << Rows{};
    // QByteArrayLiteral takes its length from the array, so the NULs reach the file; a plain char
    // pointer would end at the first.
    QTest::newRow("NUL bytes inside fields")
        << (header + QByteArrayLiteral("\r\nA\0B\tc\0\tp\tf\ts\td\r\n") + betaLine)
        << Rows{{QStringLiteral("A") + QChar(0) + QStringLiteral("B"),
                 QStringLiteral("c") + QChar(0), QStringLiteral("p"), QStringLiteral("f"),
                 QStringLiteral("s"), QStringLiteral("d")},
                beta};
    // Not valid UTF-8 as a whole, so every byte is read as Windows-1252.
    QTest::newRow("invalid UTF-8 in a UTF-8 file")
        << (header + "\r\nBj\xc3\xb8rn\tc\tp\tf\ts\td\r\nBad\xff\tc\tp\tf\ts\td\r\n")
        << Rows{fields("Bj\u00c3\u00b8rn", "c", "p", "f", "s", "d"),
                fields("Bad\u00ff", "c", "p", "f", "s", "d")};
    // The mark must not stop the header from being recognised, and the accented name shows that
    // the rest is still read as UTF-8.
    QTest::newRow("byte-order mark")
        << ("\xef\xbb\xbf" + header + "\r\n" + alphaLine + "\r\nCaf\xc3\xa9\tb\tc\td\te\tf\r\n")
        << Rows{alpha, fields("Caf\u00e9", "b", "c", "d", "e", "f")};
    QTest::newRow("CR-only line ends (old Mac)")
        << (header + "\r" + alphaLine + "\r" + betaLine + "\r") << Rows{alpha, beta};
    // In this file the lone LF is part of the creator's text, not a line end: Beta stays one
    // record with "B Co\nmore" in its second field.
    QTest::newRow("CR LF, CR and LF mixed")
        << (header + "\r\n" + alphaLine + "\r" +
            "Beta\tB Co\nmore\tB problem\tB fix\tB sound\t1992\r\n")
        << Rows{alpha, fields("Beta", "B Co\nmore", "B problem", "B fix", "B sound", "1992")};
    // The record after the huge line must still be found, with its fields intact.
    QTest::newRow("a line of 10 MB")
        << (header + "\r\n" + QByteArray(10'000'000, 'x') + "\tc\tp\tf\ts\td\r\n" + betaLine)
        << Rows{{QString(10'000'000, QLatin1Char('x')), QStringLiteral("c"), QStringLiteral("p"),
                 QStringLiteral("f"), QStringLiteral("s"), QStringLiteral("d")},
                beta};
    // Empty lines make no records: after five million of them the list holds one row.
    QTest::newRow("5,000,000 empty lines")
        << (header + "\r\n" + QByteArray("\r\n").repeated(5'000'000) + alphaLine) << Rows{alpha};
    QTest::newRow("last line without line end")
        << (header + "\r\n" + alphaLine + "\r\n" + betaLine) << Rows{alpha, beta};
    // A hundred TABs make 101 fields. The first six are kept, "Tabs" and five empty ones, and the
    // surplus must not spill into Beta.
    QTest::newRow("a line of 100 TABs")
        << (header + "\r\nTabs" + QByteArray(100, '\t') + "\r\n" + betaLine)
        << Rows{fields("Tabs", "", "", "", "", ""), beta};
    // The final C3 starts a two-byte character that never ends, so the whole file is read as
    // Windows-1252, and the valid C3 B8 in the first record also becomes two characters.
    QTest::newRow("truncated multi-byte character at the very end")
        << (header + "\r\nBj\xc3\xb8rn\tc\tp\tf\ts\td\r\nX\tb\tc\td\te\t\xc3")
        << Rows{fields("Bj\u00c3\u00b8rn", "c", "p", "f", "s", "d"),
                fields("X", "b", "c", "d", "e", "\u00c3")};
}

void TestDamaged::damagedFile() {
    QFETCH(QByteArray, bytes);
    QFETCH(Rows, expected);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Data.txt"));
    QVERIFY(writeFile(path, bytes));

    // Started after the file is written, so the bound covers loading, showing and stepping through
    // the records, not the test's own writing.
    QElapsedTimer timer;
    timer.start();
    Form1 w(path);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto* list = w.findChild<QListView*>(QStringLiteral("List1"));
    QCOMPARE(list->model()->rowCount(), expected.size());
    for (qsizetype r = 0; r < expected.size(); ++r) {
        // The list cuts a name of a damaged file's huge line; a box cuts it later still.
        const QString& name = expected[r][0];
        constexpr qsizetype limit = 1000; // what the list shows of a name
        // The cut comes before the controls are replaced: ten million letters show as 1,000 and an
        // ellipsis.
        QCOMPARE(list->model()->index(int(r), 0).data().toString(),
                 quarnel::visibleControls(name.size() > limit ? name.first(limit) + QChar(0x2026)
                                                              : name));
    }

    // Step through every record with the buttons, as a user would.
    auto* first = w.findChild<QPushButton*>(QStringLiteral("Command4"));
    auto* next = w.findChild<QPushButton*>(QStringLiteral("Command2"));
    // Selects row 0, so the loop clicks the next button only from its second turn on. With no
    // records the click must be harmless.
    QTest::mouseClick(first, Qt::LeftButton);
    for (qsizetype r = 0; r < expected.size(); ++r) {
        if (r > 0)
            QTest::mouseClick(next, Qt::LeftButton);
        QCOMPARE(w.selectedRow(), r);
        QCOMPARE(detailBoxes(w), shown(expected[r]));
    }
    // The loop above checked nothing in this case, so the six boxes are compared with empty
    // strings here.
    if (expected.isEmpty())
        QCOMPARE(detailBoxes(w), QStringList(6));
    QVERIFY2(timer.elapsed() < boundMs, qPrintable(QString::number(timer.elapsed())));
}

// Each reason is a part of the message expected on stderr; "missing" and "link" share one because
// both paths lead to no file.
void TestDamaged::notAFile_data() {
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << QStringLiteral("missing") << QStringLiteral("No such file");
    QTest::newRow("folder") << QStringLiteral("folder") << QStringLiteral("folder");
    QTest::newRow("named pipe") << QStringLiteral("fifo") << QStringLiteral("not a regular file");
    QTest::newRow("dangling link") << QStringLiteral("link") << QStringLiteral("No such file");
    QTest::newRow("unreadable") << QStringLiteral("unreadable")
                                << QStringLiteral("Permission denied");
}

void TestDamaged::notAFile() {
    QFETCH(QString, what);
    QFETCH(QString, reason);
    // Removing the read permission does not stop root, so the file would load and no message would
    // come.
    if (what == QLatin1String("unreadable") && ::geteuid() == 0)
        QSKIP("root reads every file whatever its permissions");

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Data.txt"));
    // "missing" matches no branch: nothing is created at the path.
    if (what == QLatin1String("folder")) {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Data.txt")));
    } else if (what == QLatin1String("fifo")) {
        // Opening a pipe for reading normally waits for a writer, and none comes here, so the
        // window has to refuse it without waiting. Mode 0600 keeps permissions from being the
        // reason.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (what == QLatin1String("link")) {
        // The link's target, gone.txt, is never created.
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone.txt")), path));
    } else if (what == QLatin1String("unreadable")) {
        QVERIFY(writeFile(path, header + "\r\n" + alphaLine));
        // Leaves the owner write permission only, so the file exists with good contents but cannot
        // be opened for reading.
        QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
    }

    QElapsedTimer timer;
    timer.start();
    // Has to be in place before the window is constructed, since the message is expected from the
    // constructor; the text is taken before show(), so later output does not count.
    StderrCapture err;
    Form1 w(path);
    const QByteArray said = err.text();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(timer.elapsed() < boundMs);
    QCOMPARE(w.findChild<QListView*>(QStringLiteral("List1"))->model()->rowCount(), 0);
    // Exactly one line is expected, naming the full path and the reason, while the window still
    // comes up with an empty list.
    QCOMPARE(said.count('\n'), 1);
    QVERIFY2(said.contains(QFile::encodeName(path)), said.constData());
    QVERIFY2(said.contains(reason.toUtf8()), said.constData());
}

// Unlike a guiless main, this creates the application object that widgets need.
QTEST_MAIN(TestDamaged)
#include "tst_damaged.moc"
