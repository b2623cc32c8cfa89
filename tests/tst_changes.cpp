// SPDX-License-Identifier: MIT
// What changed between two versions of a catalogue, on the core alone: the records added,
// changed and removed, written out by hand for small fixtures.
#include "engine/changes.h"
#include "testsupport.h"

#include <QTest>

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

} // namespace

class TestChanges : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void changes_data();
    void changes();
    void keptHashesServeOnlyTheirVersion_data();
    void keptHashesServeOnlyTheirVersion();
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
        // The same from a's line hashes as a comparison that ended at a kept them.
        std::shared_ptr<const quarnel::LineHashes> kept;
        QVERIFY(quarnel::findChanges(b, a, nullptr, workers, nullptr, &kept));
        QVERIFY(kept);
        const std::optional<quarnel::Changes> fromKept =
            quarnel::findChanges(a, b, nullptr, workers, kept.get());
        QVERIFY(fromKept);
        QCOMPARE(written(a, b, *fromKept), expected);
    }
}

void TestChanges::keptHashesServeOnlyTheirVersion_data() {
    QTest::addColumn<QString>("keptOf"); // "before", or a fixture read apart
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QStringList>("expected");
    // Kept of the Windows-1252 version compared with itself, they hash its bytes as they
    // are; against the UTF-8 version its lines are hashed as UTF-8, where those bytes would
    // make every line with an accent look changed.
    QTest::newRow("hashed as another encoding") << "before"
                                                << "diff_1252.txt"
                                                << "diff_utf8.txt" << QStringList();
    // Those of another version are not taken for the one compared.
    QTest::newRow("of another version")
        << "diff_new.txt"
        << "diff_old.txt"
        << "diff_new.txt"
        << QStringList{QStringLiteral("~ Delta/f1 fixed from Delta/f1"), QStringLiteral("+ Zeta/n"),
                       QStringLiteral("+ Delta/f3"), QStringLiteral("- Beta/patch"),
                       QStringLiteral("- Omega/x")};
}

void TestChanges::keptHashesServeOnlyTheirVersion() {
    QFETCH(QString, keptOf);
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QStringList, expected);
    const Catalogue a = fixtureCatalogue(before.toUtf8().constData());
    const Catalogue b = fixtureCatalogue(after.toUtf8().constData());
    const Catalogue other = fixtureCatalogue(
        (keptOf == QLatin1String("before") ? before : keptOf).toUtf8().constData());
    const Catalogue& k = keptOf == QLatin1String("before") ? a : other;
    std::shared_ptr<const quarnel::LineHashes> kept;
    QVERIFY(quarnel::findChanges(k, k, nullptr, 2, nullptr, &kept));
    const std::optional<quarnel::Changes> changes =
        quarnel::findChanges(a, b, nullptr, 2, kept.get());
    QVERIFY(changes);
    QCOMPARE(written(a, b, *changes), expected);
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
