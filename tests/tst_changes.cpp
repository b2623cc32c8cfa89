// SPDX-License-Identifier: MIT
// What changed between two versions of a catalogue, on the core alone: the records added,
// changed and removed, written out by hand for small fixtures.
#include "engine/changes.h"
#include "testsupport.h"

#include <QRandomGenerator>
#include <QTest>
#include <map>

using quarnel::Catalogue;
using quarnel::Field;

namespace {

QString shown(const Catalogue& c, quint32 row) {
    return c.name(row) + u'/' + c.field(row, Field::HowToFix);
}

// "+ name/fix" added and "~ name/fix from name/fix" changed, in the new version's order,
// then "- name/fix" removed, in the old one's: as the shell prints them.
QStringList written(const Catalogue& before, const Catalogue& after,
                    const quarnel::Changes& changes) {
    QStringList out;
    std::size_t a = 0, c = 0;
    while (a < changes.added.size() || c < changes.changed.size()) {
        if (c == changes.changed.size() ||
            (a < changes.added.size() && changes.added[a] < changes.changed[c])) {
            out << QStringLiteral("+ ") + shown(after, changes.added[a++]);
        } else {
            out << QStringLiteral("~ ") + shown(after, changes.changed[c]) +
                       QStringLiteral(" from ") + shown(before, changes.changedFrom[c]);
            ++c;
        }
    }
    for (const quint32 row : changes.removed)
        out << QStringLiteral("- ") + shown(before, row);
    return out;
}

// Records G0000 ... G2999 (creator Co, fix f, problems of 0 to 149 bytes, so that the lines
// span several of the blocks a comparison reads at a time), then the steps of script, each on
// the list as it then is: "fix ROW FIX", "name ROW NAME", "insert ROW COUNT" (records B0000
// ... with fix x before ROW), "drop ROW", "move ROW COUNT" (to the end), "copy ROW" (to the
// end), "keep ROW COUNT", "fixEvery STEP FIX", "long ROW BYTES" (its problem that long) and
// "reverse". Its lines end in lineEnd.
Catalogue scripted(const QString& script, const QByteArray& lineEnd = "\r\n") {
    struct Line {
        QString name, fix, problem;
    };
    std::vector<Line> lines;
    for (int i = 0; i < 3000; ++i)
        lines.push_back({QStringLiteral("G%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("f"),
                         QString((i * 37) % 150, u'p')});
    for (const QString& step : script.split(u';', Qt::SkipEmptyParts)) {
        const QStringList w = step.split(u' ', Qt::SkipEmptyParts);
        const auto at = qsizetype(w.value(1).toInt());
        const auto row = lines.begin() + at;
        if (w[0] == QLatin1String("fix"))
            row->fix = w[2];
        else if (w[0] == QLatin1String("name"))
            row->name = w[2];
        else if (w[0] == QLatin1String("long"))
            row->problem = QString(w[2].toInt(), u'q');
        else if (w[0] == QLatin1String("drop"))
            lines.erase(row);
        else if (w[0] == QLatin1String("copy"))
            lines.push_back(*row);
        else if (w[0] == QLatin1String("keep"))
            lines = std::vector<Line>(row, row + w[2].toInt());
        else if (w[0] == QLatin1String("reverse"))
            std::reverse(lines.begin(), lines.end());
        else if (w[0] == QLatin1String("fixEvery"))
            for (std::size_t i = 0; i < lines.size(); i += std::size_t(at))
                lines[i].fix = w[2];
        else if (w[0] == QLatin1String("move"))
            std::rotate(row, row + w[2].toInt(), lines.end());
        else if (w[0] == QLatin1String("insert"))
            for (int i = w[2].toInt() - 1; i >= 0; --i)
                lines.insert(lines.begin() + at,
                             {QStringLiteral("B%1").arg(i, 4, 10, QLatin1Char('0')),
                              QStringLiteral("x"), QString((i * 11) % 90, u'p')});
    }
    QStringList records;
    for (const Line& l : lines)
        records << l.name + QStringLiteral("\tCo\t") + l.problem + u'\t' + l.fix +
                       QStringLiteral("\tOK\t1990");
    return Catalogue::fromBytes(catalogueBytes(records).replace("\r\n", lineEnd));
}

} // namespace

class TestChanges : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void changes_data();
    void changes();
    void walkedInStep_data();
    void walkedInStep();
    void randomEditsCountAsTheirRecords_data();
    void randomEditsCountAsTheirRecords();
    void stopped();
    void utf8Of1252_data();
    void utf8Of1252();
};

void TestChanges::changes_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QStringList>("expected");
    // The new version moves Gamma up, keeps one Beta of two, changes the first Delta's fix,
    // keeps the second Delta, adds Zeta and a third Delta, and drops Omega; its lines end in
    // LF where the old ones end in CRLF.
    QTest::newRow("moved, duplicates and same-named records")
        << "diff_old.txt"
        << "diff_new.txt"
        << QStringList{QStringLiteral("~ Delta/f1 fixed from Delta/f1"), QStringLiteral("+ Zeta/n"),
                       QStringLiteral("+ Delta/f3"), QStringLiteral("- Beta/patch"),
                       QStringLiteral("- Omega/x")};
    QTest::newRow("the other way")
        << "diff_new.txt"
        << "diff_old.txt"
        << QStringList{QStringLiteral("+ Beta/patch"),
                       QStringLiteral("~ Delta/f1 from Delta/f1 fixed"),
                       QStringLiteral("+ Omega/x"), QStringLiteral("- Zeta/n"),
                       QStringLiteral("- Delta/f3")};
    QTest::newRow("the same file") << "diff_old.txt"
                                   << "diff_old.txt" << QStringList();
    QTest::newRow("only the encoding changed") << "diff_1252.txt"
                                               << "diff_utf8.txt" << QStringList();
    QTest::newRow("from nothing") << "empty.txt"
                                  << "diff_1252.txt"
                                  << QStringList{QStringLiteral("+ Caf\u00e9 Racer/none"),
                                                 QStringLiteral("+ Plain/y")};
    QTest::newRow("to nothing") << "diff_utf8.txt"
                                << "empty.txt"
                                << QStringList{QStringLiteral("- Caf\u00e9 Racer/none"),
                                               QStringLiteral("- Plain/y")};
}

void TestChanges::changes() {
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QStringList, expected);
    const Catalogue a = fixtureCatalogue(before.toUtf8().constData());
    const Catalogue b = fixtureCatalogue(after.toUtf8().constData());
    for (const unsigned workers : {1u, 3u}) {
        const std::optional<quarnel::Changes> changes =
            quarnel::findChanges(a, b, nullptr, workers);
        QVERIFY(changes);
        QCOMPARE(written(a, b, *changes), expected);
        QCOMPARE(changes->any(), !expected.isEmpty());
    }
}

void TestChanges::walkedInStep_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("added");
    QTest::addColumn<int>("changed");
    QTest::addColumn<int>("removed");
    QTest::addColumn<QStringList>("first"); // the first of what is written
    QTest::newRow("nothing") << ""
                             << "" << 0 << 0 << 0 << QStringList();
    QTest::newRow("a line edited")
        << ""
        << "fix 1000 g" << 0 << 1 << 0 << QStringList{QStringLiteral("~ G1000/g from G1000/f")};
    QTest::newRow("a line added, another dropped")
        << ""
        << "insert 500 1; drop 1501" << 1 << 0 << 1
        << QStringList{QStringLiteral("+ B0000/x"), QStringLiteral("- G1500/f")};
    QTest::newRow("the first and last lines edited")
        << ""
        << "fix 0 g; fix 2999 g" << 0 << 2 << 0
        << QStringList{QStringLiteral("~ G0000/g from G0000/f"),
                       QStringLiteral("~ G2999/g from G2999/f")};
    QTest::newRow("a block moved to the end") << ""
                                              << "move 100 300" << 0 << 0 << 0 << QStringList();
    QTest::newRow("a block moved and one of its lines edited")
        << ""
        << "move 100 300; fix 2705 g" << 0 << 1 << 0
        << QStringList{QStringLiteral("~ G0105/g from G0105/f")};
    // Farther than the table of the next lines reaches at first.
    QTest::newRow("5,000 lines added at the start")
        << ""
        << "insert 0 5000" << 5000 << 0 << 0
        << QStringList{QStringLiteral("+ B0000/x"), QStringLiteral("+ B0001/x")};
    QTest::newRow("5,000 lines added in the middle, one edited after them")
        << ""
        << "insert 1500 5000; fix 6600 g" << 5000 << 1 << 0
        << QStringList{QStringLiteral("+ B0000/x")};
    QTest::newRow("all but ten dropped")
        << ""
        << "keep 1000 10" << 0 << 0 << 2990 << QStringList{QStringLiteral("- G0000/f")};
    QTest::newRow("reversed") << ""
                              << "reverse" << 0 << 0 << 0 << QStringList();
    QTest::newRow("reversed and a line edited")
        << ""
        << "reverse; fix 10 g" << 0 << 1 << 0
        << QStringList{QStringLiteral("~ G2989/g from G2989/f")};
    QTest::newRow("every tenth line edited")
        << ""
        << "fixEvery 10 g" << 0 << 300 << 0
        << QStringList{QStringLiteral("~ G0000/g from G0000/f"),
                       QStringLiteral("~ G0010/g from G0010/f")};
    // Two copies before, one after: the one left is kept, wherever it stands.
    QTest::newRow("a duplicate dropped from its place")
        << "copy 10"
        << "copy 10; drop 10" << 0 << 0 << 1 << QStringList{QStringLiteral("- G0010/f")};
    QTest::newRow("three copies moved apart") << "copy 7; copy 7"
                                              << "copy 7; copy 7; move 7 1; drop 1000" << 0 << 0
                                              << 1 << QStringList{QStringLiteral("- G1001/f")};
    // Same-named records, edited: paired in file order.
    const QString named = QStringLiteral("name 200 S; name 201 S; name 202 S; fix 200 a; "
                                         "fix 201 b; fix 202 c");
    QTest::newRow("same-named records edited")
        << named << named + QStringLiteral("; fix 200 A; fix 201 B") << 0 << 2 << 0
        << QStringList{QStringLiteral("~ S/A from S/a"), QStringLiteral("~ S/B from S/b")};
    QTest::newRow("same-named records edited, one dropped")
        << named << named + QStringLiteral("; drop 200; fix 200 B; fix 201 C") << 0 << 2 << 1
        << QStringList{QStringLiteral("~ S/B from S/a"), QStringLiteral("~ S/C from S/b"),
                       QStringLiteral("- S/c")};
    // Lines longer than the block a comparison reads at a time, and than a megabyte (whose
    // fields the store finds apart).
    for (const QString& bytes : {QStringLiteral("100000"), QStringLiteral("1100000")}) {
        const QString line = QStringLiteral("long 100 ") + bytes;
        QTest::addRow("a line of %s bytes, the line after it edited", qPrintable(bytes))
            << line << line + QStringLiteral("; fix 101 g") << 0 << 1 << 0
            << QStringList{QStringLiteral("~ G0101/g from G0101/f")};
        QTest::addRow("a line of %s bytes edited at its end", qPrintable(bytes))
            << line << line + QStringLiteral("; fix 100 g") << 0 << 1 << 0
            << QStringList{QStringLiteral("~ G0100/g from G0100/f")};
        QTest::addRow("a line of %s bytes made shorter", qPrintable(bytes))
            << line << QStringLiteral("long 100 99999; fix 2000 g") << 0 << 2 << 0
            << QStringList{QStringLiteral("~ G0100/f from G0100/f"),
                           QStringLiteral("~ G2000/g from G2000/f")};
    }
}

void TestChanges::walkedInStep() {
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(int, added);
    QFETCH(int, changed);
    QFETCH(int, removed);
    QFETCH(QStringList, first);
    const Catalogue a = scripted(before);
    // The new version's lines end alike (compared a block of bytes at a time), or in LF
    // where the old ones end in CR LF (line by line).
    for (const QByteArray& lineEnd : {QByteArray("\r\n"), QByteArray("\n")}) {
        const Catalogue b = scripted(after, lineEnd);
        // One part, and parts walked from where the versions meet.
        for (const unsigned workers : {1u, 3u, 7u, 16u}) {
            const std::optional<quarnel::Changes> changes =
                quarnel::findChanges(a, b, nullptr, workers);
            QVERIFY(changes);
            QCOMPARE(qsizetype(changes->added.size()), added);
            QCOMPARE(qsizetype(changes->changed.size()), changed);
            QCOMPARE(qsizetype(changes->removed.size()), removed);
            QCOMPARE(written(a, b, *changes).mid(0, first.size()), first);
        }
    }
}

namespace {

// A record line of n's name, creator and problem, the problem `length` letters long (some of
// them an accent).
QString randomRecord(QRandomGenerator& random, int length) {
    QString problem;
    for (int i = 0; i < length; ++i)
        problem += random.bounded(40) == 0 ? QChar(0xE9) : QChar(u'a' + random.bounded(26));
    return QStringLiteral("N%1\tC%2\t").arg(random.bounded(300)).arg(random.bounded(3)) + problem +
           QStringLiteral("\tfix\tOK\t1990");
}

// The records as a file: UTF-8 or Windows-1252 (an accent is then a byte of its own, not
// UTF-8, so that the reader takes it for Windows-1252), lines ending in CR LF or LF, and now
// and then an empty line between.
Catalogue randomFile(QRandomGenerator& random, const QStringList& records) {
    const bool cp1252 = random.bounded(4) == 0;
    const QByteArray end = random.bounded(2) ? "\r\n" : "\n";
    QByteArray bytes = "Game Name\tCreator\tKnown Problem\tHow to fix it\tSound\tDate" + end;
    for (const QString& r : records) {
        bytes += cp1252 ? r.toLatin1() : r.toUtf8();
        bytes += random.bounded(50) == 0 ? end + end : end;
    }
    return Catalogue::fromBytes(QByteArrayView(bytes));
}

// What changed, counted from the records themselves: a line in both is unchanged as many
// times as both hold it; of the rest, those of one name and creator are changed, as many as
// the side with fewer holds.
std::array<qsizetype, 3> referenceCounts(const QStringList& before, const QStringList& after) {
    std::map<QString, qsizetype> lines;
    for (const QString& r : before)
        ++lines[r];
    QStringList added;
    for (const QString& r : after) {
        if (lines[r] > 0)
            --lines[r];
        else
            added << r;
    }
    std::map<QString, std::pair<qsizetype, qsizetype>> named; // left in before, in after
    const auto nameOf = [](const QString& r) { return r.section(u'\t', 0, 1); };
    for (const auto& [line, left] : lines)
        named[nameOf(line)].first += left;
    for (const QString& r : added)
        ++named[nameOf(r)].second;
    qsizetype changed = 0, addedCount = 0, removed = 0;
    for (const auto& [name, left] : named) {
        changed += std::min(left.first, left.second);
        addedCount += left.second - std::min(left.first, left.second);
        removed += left.first - std::min(left.first, left.second);
    }
    return {addedCount, changed, removed};
}

} // namespace

void TestChanges::randomEditsCountAsTheirRecords_data() {
    QTest::addColumn<quint32>("seed");
    for (quint32 seed = 1; seed <= 24; ++seed)
        QTest::addRow("seed %u", seed) << seed;
}

// Random versions of 2,000 records (lines of 1 to 300 bytes, a few longer than the block a
// comparison reads at a time) edited, added, dropped, copied and moved in blocks, each
// version in its own encoding and line ends: the counts are those of the records.
void TestChanges::randomEditsCountAsTheirRecords() {
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    QStringList before;
    for (int i = 0; i < 2000; ++i)
        before << randomRecord(random, random.bounded(50) == 0 ? 70'000 : random.bounded(1, 300));
    QStringList after = before;
    for (int edits = random.bounded(1, 40); edits > 0; --edits) {
        const auto at = qsizetype(random.bounded(int(after.size())));
        const qsizetype count = std::min<qsizetype>(random.bounded(1, 200), after.size() - at);
        switch (random.bounded(6)) {
        case 0:
            after[at] = randomRecord(random, random.bounded(1, 300));
            break;
        case 1:
            after.insert(at, randomRecord(random, random.bounded(1, 300)));
            break;
        case 2: // up to 20 records dropped
            after.remove(at, std::min<qsizetype>(count % 20 + 1, after.size() - at));
            break;
        case 3:
            after.append(after[at]);
            break;
        case 4: { // a letter of the problem changed: the line keeps its length
            QString& line = after[at];
            const qsizetype letter = line.indexOf(u'\t', line.indexOf(u'\t') + 1) + 1;
            if (line[letter] != u'\t')
                line[letter] = line[letter] == u'z' ? u'y' : u'z';
            break;
        }
        default: {
            const QStringList block = after.mid(at, count);
            after.remove(at, count);
            after.append(block);
        }
        }
    }
    const Catalogue a = randomFile(random, before), b = randomFile(random, after);
    QCOMPARE(a.size(), before.size());
    QCOMPARE(b.size(), after.size());
    const std::array<qsizetype, 3> expected = referenceCounts(before, after);
    for (const unsigned workers : {1u, 4u, 16u}) {
        const std::optional<quarnel::Changes> changes =
            quarnel::findChanges(a, b, nullptr, workers);
        QVERIFY(changes);
        const std::array<qsizetype, 3> found{qsizetype(changes->added.size()),
                                             qsizetype(changes->changed.size()),
                                             qsizetype(changes->removed.size())};
        QCOMPARE(found, expected);
    }
}

void TestChanges::stopped() {
    const Catalogue a = fixtureCatalogue("diff_old.txt");
    const std::atomic<bool> stop = true;
    QVERIFY(!quarnel::findChanges(a, a, &stop, 2));
}

void TestChanges::utf8Of1252_data() {
    // Two versions in different encodings compare as UTF-8: each byte's character, written
    // by hand from the code page.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("utf8");
    QTest::newRow("ASCII") << QByteArray("Doom\t1993") << QByteArray("Doom\t1993");
    QTest::newRow("Latin-1 letters")
        << QByteArray("Caf\xe9 \xff") << QByteArray("Caf\xc3\xa9 \xc3\xbf");
    QTest::newRow("the euro and quotes")
        << QByteArray("\x80 \x93x\x94") << QByteArray("\xe2\x82\xac \xe2\x80\x9cx\xe2\x80\x9d");
    QTest::newRow("a byte the code page leaves undefined")
        << QByteArray("\x81") << QByteArray("\xc2\x81");
    QTest::newRow("no-break space") << QByteArray("a\xa0"
                                                  "b")
                                    << QByteArray("a\xc2\xa0"
                                                  "b");
}

void TestChanges::utf8Of1252() {
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, utf8);
    QByteArray out("kept ");
    quarnel::appendUtf8Of1252(bytes, out);
    QCOMPARE(out, "kept " + utf8);
}

QTEST_GUILESS_MAIN(TestChanges)
#include "tst_changes.moc"
