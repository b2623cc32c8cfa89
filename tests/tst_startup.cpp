// SPDX-License-Identifier: MIT
// The program as a user starts it: a real process, from a folder it does not own. Nothing
// from the current folder may stand in for the program's own folder, and no binary the
// build makes carries a run path that would let the loader look there.
#include "engine/queryhistory.h"
#include "engine/userstore.h"
#include "testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

namespace {

// Starts program in folder, waits until it has said which catalogue it could not read
// (or has had time to), then ends it. Returns what it wrote to standard error. The user's
// own data folder is a private empty one unless env names another.
QByteArray runUntilLoaded(const QString& program, const QString& folder,
                          const QStringList& arguments = {},
                          QProcessEnvironment env = QProcessEnvironment::systemEnvironment()) {
    QTemporaryDir noUserData;
    QProcess p;
    p.setProgram(program);
    p.setArguments(arguments);
    p.setWorkingDirectory(folder);
    if (!env.contains(QStringLiteral("XDG_DATA_HOME")) &&
        env.value(QStringLiteral("HOME")) == QDir::homePath())
        env.insert(QStringLiteral("XDG_DATA_HOME"), noUserData.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_DEBUG_PLUGINS"), QStringLiteral("1"));
    env.remove(QStringLiteral("QT_PLUGIN_PATH"));
    p.setProcessEnvironment(env);
    p.start();
    if (!p.waitForStarted(10'000))
        return "not started: " + p.errorString().toUtf8();
    QByteArray err;
    for (int waited = 0; waited < 20'000 && p.state() == QProcess::Running; waited += 100) {
        p.waitForReadyRead(100);
        err += p.readAllStandardError();
        if (err.contains("quarnel: "))
            break;
    }
    p.kill();
    p.waitForFinished(5'000);
    return err + p.readAllStandardError();
}

// An environment with no display of any kind.
QProcessEnvironment withoutDisplay() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"})
        env.remove(QLatin1String(name));
    return env;
}

QStringList places(std::initializer_list<const char*> names) {
    QStringList out;
    for (const char* name : names)
        out << QLatin1String(name);
    return out;
}

[[nodiscard]] bool copyProgram(const QString& to) {
    QFile::remove(to);
    return QFile::copy(QStringLiteral(QUARNEL_PROGRAM), to) &&
           QFile::setPermissions(to, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                         QFileDevice::ExeOwner);
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void ownFolderNotTheCurrentOne();
    void noRunPathIntoTheCurrentFolder();
    void findFromAShell_data();
    void findFromAShell();
    void findInAPipe_data();
    void findInAPipe();
    void findFailsInOneLine_data();
    void findFailsInOneLine();
    void commandLine_data();
    void commandLine();
    void lookupOrder_data();
    void lookupOrder();
};

void TestStartup::ownFolderNotTheCurrentOne() {
    QTemporaryDir top;
    QVERIFY(top.isValid());
    // A folder whose name is not valid UTF-8: no QString can hold it.
    const QByteArray ownFolder = QFile::encodeName(top.path()) + "/bad\xff\xfename";
    QCOMPARE(::mkdir(ownFolder.constData(), 0700), 0);
    const QByteArray program = ownFolder + "/quarnel";
    QFile source(QStringLiteral(QUARNEL_PROGRAM));
    QVERIFY(source.open(QIODevice::ReadOnly));
    {
        FILE* out = std::fopen(program.constData(), "wb");
        QVERIFY(out);
        const QByteArray bytes = source.readAll();
        QCOMPARE(std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), out),
                 std::size_t(bytes.size()));
        std::fclose(out);
        QCOMPARE(::chmod(program.constData(), 0700), 0);
    }
    // Both catalogues are named pipes: the program names the one it opened and reads neither.
    QCOMPARE(::mkfifo((ownFolder + "/Data.txt").constData(), 0600), 0);

    // The current folder holds a decoy catalogue, a qt.conf and a plugin folder.
    const QString cwd = top.filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(cwd + QStringLiteral("/platforms")));
    QCOMPARE(::mkfifo(QFile::encodeName(cwd + QStringLiteral("/Data.txt")).constData(), 0600), 0);
    QFile conf(cwd + QStringLiteral("/qt.conf"));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write("[Paths]\nPrefix=" + QFile::encodeName(cwd) + "\nPlugins=" + QFile::encodeName(cwd) +
               "/evil\n");
    conf.close();
    QFile junk(cwd + QStringLiteral("/platforms/libqoffscreen.so"));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write("not a plugin");
    junk.close();

    // Started through a link with a plain name; the program still finds its real folder.
    const QString link = top.filePath(QStringLiteral("quarnel-link"));
    QCOMPARE(::symlink(program.constData(), QFile::encodeName(link).constData()), 0);
    const QByteArray err = runUntilLoaded(link, cwd);
    // QTemporaryDir cannot name the folder to remove it.
    ::unlink(program.constData());
    ::unlink((ownFolder + "/Data.txt").constData());
    ::rmdir(ownFolder.constData());
    const QByteArray cwdBytes = QFile::encodeName(cwd);
    QVERIFY2(err.contains("quarnel: cannot read catalogue "), err.constData());
    QVERIFY2(!err.contains(cwdBytes), err.constData()); // no plugin, conf or catalogue there
    QVERIFY2(!err.contains("evil"), err.constData());
    // The own folder's pipe was opened (and refused), by a name that kept the folder's
    // bytes apart from any other folder.
    QVERIFY2(err.contains("not a regular file"), err.constData());
    QCOMPARE(err.count("quarnel: "), 1);
}

void TestStartup::noRunPathIntoTheCurrentFolder() {
    QStringList binaries;
    QDirIterator it(QStringLiteral(QUARNEL_BUILD_DIR), QDir::Files | QDir::Executable,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (f.open(QIODevice::ReadOnly) && f.read(4) == "\x7f"
                                                        "ELF")
            binaries << path;
    }
    QVERIFY(binaries.contains(QStringLiteral(QUARNEL_PROGRAM)));
    for (const QString& binary : binaries) {
        QProcess readelf;
        readelf.start(QStringLiteral("readelf"), {QStringLiteral("-d"), binary});
        QVERIFY(readelf.waitForFinished(30'000));
        QCOMPARE(readelf.exitCode(), 0);
        const QList<QByteArray> lines = readelf.readAllStandardOutput().split('\n');
        for (const QByteArray& line : lines) {
            if (!line.contains("(RPATH)") && !line.contains("(RUNPATH)"))
                continue;
            // Library r[un]path: [a:b]: every entry must be an absolute folder or $ORIGIN.
            const qsizetype open = line.indexOf('['), close = line.lastIndexOf(']');
            const QList<QByteArray> entries = line.mid(open + 1, close - open - 1).split(':');
            for (const QByteArray& entry : entries) {
                QVERIFY2(entry.startsWith('/') || entry.startsWith("$ORIGIN"),
                         qPrintable(binary + QStringLiteral(": ") + QString::fromUtf8(line)));
            }
        }
    }
}

void TestStartup::findFromAShell_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("out");
    const QString three = QStringLiteral(QUARNEL_TEST_DATA "/three_records.txt");
    const QByteArray alpha = "Alpha\tA Co\tA problem\tA fix\tA sound\t1991\r\n";
    const QByteArray beta = "Beta\tB Co\tB problem\tB fix\tB sound\t1992\r\n";
    const QByteArray gamma = "Gamma\tC Co\tC problem\tC fix\tC sound\t1993\r\n";
    const auto row = [](const char* name, QStringList arguments, int exitCode, QByteArray out) {
        QTest::newRow(name) << arguments << exitCode << out;
    };
    row("one record", {QStringLiteral("--find"), QStringLiteral("beta"), three}, 0, beta);
    row("its count",
        {QStringLiteral("--find"), QStringLiteral("beta"), QStringLiteral("--count"), three}, 0,
        "1\n");
    row("every record in file order", {QStringLiteral("--find"), QStringLiteral("co"), three}, 0,
        alpha + beta + gamma);
    row("records apart", {QStringLiteral("--find"), QStringLiteral("-beta"), three}, 0,
        alpha + gamma);
    row("none", {QStringLiteral("--find"), QStringLiteral("zzz"), three}, 1, {});
    row("none counted",
        {QStringLiteral("--count"), QStringLiteral("--find"), QStringLiteral("zzz"), three}, 1,
        "0\n");
    row("with the header",
        {QStringLiteral("--find"), QStringLiteral("gamma"), QStringLiteral("--header"), three}, 0,
        "Game Name\tCreator\tKnown Problem\tHow to fix it\tSound\tDate\r\n" + gamma);
    row("sorted backwards",
        {QStringLiteral("--find"), QString(), QStringLiteral("--sort"), QStringLiteral("name"),
         QStringLiteral("--reverse"), three},
        0, gamma + beta + alpha);
    row("backwards without a sort: the file's order reversed",
        {QStringLiteral("--find"), QStringLiteral("a"), QStringLiteral("--reverse"), three}, 0,
        gamma + beta + alpha);
    row("counted with the header: the records alone",
        {QStringLiteral("--find"), QStringLiteral("co"), QStringLiteral("--count"),
         QStringLiteral("--header"), three},
        0, "3\n");
    row("the header of an empty file: nothing",
        {QStringLiteral("--find"), QString(), QStringLiteral("--header"),
         QStringLiteral(QUARNEL_TEST_DATA "/empty.txt")},
        1, {});
    row("a date condition", {QStringLiteral("--find"), QStringLiteral("date:<1992"), three}, 0,
        alpha);
    // "b" is in every record's problem, and in one creator.
    row("in one field",
        {QStringLiteral("--find"), QStringLiteral("b"), QStringLiteral("--field"),
         QStringLiteral("creator"), QStringLiteral("--count"), three},
        0, "1\n");
    row("case matched",
        {QStringLiteral("--find"), QStringLiteral("BETA"), QStringLiteral("--match-case"), three},
        1, {});
    const QString counts = QStringLiteral(QUARNEL_TEST_DATA "/counts.txt");
    row("counts of a column, most first, ties by value",
        {QStringLiteral("--find"), QString(), QStringLiteral("--count-by"),
         QStringLiteral("creator"), counts},
        0, "3\tAtari\n2\tPok\xc3\xa9mon Co\n2\tSega\n1\t\n1\tZed\n");
    row("counts of the records found",
        {QStringLiteral("--find"), QStringLiteral("crash"), QStringLiteral("--count-by"),
         QStringLiteral("creator"), QStringLiteral("--match-case"), counts},
        0, "1\tSEGA\n1\tSega\n");
    row("counts of nothing found",
        {QStringLiteral("--find"), QStringLiteral("zzz"), QStringLiteral("--count-by"),
         QStringLiteral("sound"), counts},
        1, {});
    // Ordered by creator, then among one creator's records by date, the latest first.
    row("sorted by two columns",
        {QStringLiteral("--find"), QStringLiteral("y2k OR tecmo"), QStringLiteral("--sort"),
         QStringLiteral("creator,-date"), QStringLiteral(QUARNEL_TEST_DATA "/queries.txt")},
        0,
        "Nintendo World Cup\tTecmo\tdoes not work\tx\tOK\t1985\r\n"
        "New Year\tY2K Soft\tCrashes\tPatch\tNone\t01.01.1996\r\n"
        "Year End\tY2K Soft\tCrashes\tPatch =\tNone\t31.12.1995\r\n"
        "Eve Day\tY2K Soft\tCrashes\tPatch\tNone\t01.01.1995\r\n"
        "Eve Night\tY2K Soft\tCrashes\tPatch\tNone\t31.12.1994\r\n");
    row("two columns, the whole reversed",
        {QStringLiteral("--find"), QStringLiteral("y2k"), QStringLiteral("--sort"),
         QStringLiteral("creator,-date"), QStringLiteral("--reverse"),
         QStringLiteral(QUARNEL_TEST_DATA "/queries.txt")},
        0,
        "Eve Night\tY2K Soft\tCrashes\tPatch\tNone\t31.12.1994\r\n"
        "Eve Day\tY2K Soft\tCrashes\tPatch\tNone\t01.01.1995\r\n"
        "Year End\tY2K Soft\tCrashes\tPatch =\tNone\t31.12.1995\r\n"
        "New Year\tY2K Soft\tCrashes\tPatch\tNone\t01.01.1996\r\n");
    // A query saved in the Find window, by its name (the settings are this test's own).
    {
        quarnel::UserStore store;
        quarnel::QueryHistory(store).save(QStringLiteral("the b one"), QStringLiteral("name:beta"));
    }
    row("a saved query", {QStringLiteral("--find"), QStringLiteral("@the b one"), three}, 0, beta);
    row("a saved query's count",
        {QStringLiteral("--find"), QStringLiteral("@the b one"), QStringLiteral("--count"), three},
        0, "1\n");
    const QString diffOld = QStringLiteral(QUARNEL_TEST_DATA "/diff_old.txt");
    const QString diffNew = QStringLiteral(QUARNEL_TEST_DATA "/diff_new.txt");
    row("differences, as diff says them", {QStringLiteral("--diff"), diffOld, diffNew}, 1,
        "~\tDelta\tD Co\tp1\tf1 fixed\tOK\t1993\n"
        "+\tZeta\tZ Co\tnew\tn\tOK\t2000\n"
        "+\tDelta\tD Co\tp3\tf3\tOK\t1995\n"
        "-\tBeta\tB Co\tcrash\tpatch\tOK\t1991\n"
        "-\tOmega\tO Co\tgone\tx\tx\t1999\n");
    row("differences counted",
        {QStringLiteral("--diff"), QStringLiteral("--count"), diffOld, diffNew}, 1, "2\t1\t2\n");
    row("no difference but the encoding",
        {QStringLiteral("--diff"), QStringLiteral(QUARNEL_TEST_DATA "/diff_1252.txt"),
         QStringLiteral(QUARNEL_TEST_DATA "/diff_utf8.txt")},
        0, {});
    // The bytes as stored: a Windows-1252 line comes out as it is in the file.
    QFile cp1252(QStringLiteral(QUARNEL_TEST_DATA "/windows1252.txt"));
    QVERIFY(cp1252.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = cp1252.readAll().split('\n');
    row("bytes as stored", {QStringLiteral("--find"), QStringLiteral("meridor"), cp1252.fileName()},
        0, lines.value(1).trimmed() + "\r\n");
}

// The Find window's query from a shell: grep's exit status, no display, nothing on
// standard error unless it fails.
void TestStartup::findFromAShell() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, out);
    QProcess p;
    p.setProcessEnvironment(withoutDisplay());
    p.start(QStringLiteral(QUARNEL_PROGRAM), arguments);
    QVERIFY(p.waitForFinished(10'000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.readAllStandardError(), QByteArray());
    QCOMPARE(p.exitCode(), exitCode);
    QCOMPARE(p.readAllStandardOutput(), out);
}

void TestStartup::findInAPipe_data() {
    QTest::addColumn<QString>("command"); // for sh, $0 the program, $1 the fixtures' folder
    QTest::addColumn<QByteArray>("out");
    QTest::newRow("the catalogue from standard input")
        << QStringLiteral("\"$0\" --find beta - < \"$1/three_records.txt\"")
        << QByteArray("Beta\tB Co\tB problem\tB fix\tB sound\t1992\r\n");
    QTest::newRow("counted from standard input")
        << QStringLiteral("cat \"$1/three_records.txt\" | \"$0\" --find co --count -")
        << QByteArray("3\n");
    // The plain C locale (no LANG at all, or LC_ALL=C, as in scripts) gets no word from Qt
    // on standard error about its character encoding.
    QTest::newRow("with no locale set")
        << QStringLiteral("env -u LANG -u LC_ALL -u LC_CTYPE -u LANGUAGE \"$0\" --find co --count "
                          "\"$1/three_records.txt\"")
        << QByteArray("3\n");
    QTest::newRow("in the C locale")
        << QStringLiteral("LC_ALL=C \"$0\" --find beta --count \"$1/three_records.txt\"")
        << QByteArray("1\n");
    // Windows-1252 bytes and CR LF in the file; UTF-8 and LF on the terminal.
    QTest::newRow("in UTF-8")
        << QStringLiteral("\"$0\" --find meridor --utf8 \"$1/windows1252.txt\"")
        << QByteArray("M\xc3\xa9ridor\tBj\xc3\xb8rn Soft\tA problem\tA fix\tA sound\t1995\n");
}

// The shell mode in a pipe: the catalogue from standard input, the lines in UTF-8.
void TestStartup::findInAPipe() {
    QFETCH(QString, command);
    QFETCH(QByteArray, out);
    QProcess p;
    p.setProcessEnvironment(withoutDisplay());
    p.start(QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"), command, QStringLiteral(QUARNEL_PROGRAM),
             QStringLiteral(QUARNEL_TEST_DATA)});
    QVERIFY(p.waitForFinished(10'000));
    QCOMPARE(p.readAllStandardError(), QByteArray());
    QCOMPARE(p.exitCode(), 0);
    QCOMPARE(p.readAllStandardOutput(), out);
}

void TestStartup::findFailsInOneLine_data() {
    QTest::addColumn<QString>("command"); // for sh, $0 the program, $1 a large catalogue
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("errHas");
    QTest::newRow("a malformed query")
        << QStringLiteral("\"$0\" --find '\"open' \"$1\"") << 2 << QStringLiteral("not closed");
    QTest::newRow("an unreadable file")
        << QStringLiteral("\"$0\" --find x /nonexistent/Data.txt") << 2
        << QStringLiteral("cannot read catalogue /nonexistent/Data.txt");
    QTest::newRow("a full disk") << QStringLiteral("\"$0\" --find '' \"$1\" >/dev/full") << 2
                                 << QStringLiteral("cannot write");
    QTest::newRow("--help onto a full disk")
        << QStringLiteral("\"$0\" --help >/dev/full") << 2 << QStringLiteral("cannot write");
    QTest::newRow("--version onto a full disk")
        << QStringLiteral("\"$0\" --version >/dev/full") << 2 << QStringLiteral("cannot write");
    // The window with no display at all: one line, not Qt's abort and a core dump.
    QTest::newRow("no display") << QStringLiteral("\"$0\" \"$1\"") << 2
                                << QStringLiteral("no display could be opened");
    QTest::newRow("an unknown field")
        << QStringLiteral("\"$0\" --find x --field maker \"$1\"") << 2 << QStringLiteral("maker");
    QTest::newRow("no saved query of that name")
        << QStringLiteral("\"$0\" --find @nothing \"$1\"") << 2
        << QStringLiteral("no saved query is named nothing");
    // One file read once has no version before: the diff compares two.
    QTest::newRow("what changed") << QStringLiteral("\"$0\" --find 'name:a changed:removed' \"$1\"")
                                  << 2 << QStringLiteral("quarnel --diff OLD NEW");

    // Standard input: closed, endless, or past the bound (2 GiB) of what a stream may hold.
    QTest::newRow("standard input closed")
        << QStringLiteral("\"$0\" --find star --count - <&-") << 2
        << QStringLiteral("cannot read the catalogue from standard input: it is closed");
    QTest::newRow("diff with standard input closed")
        << QStringLiteral("\"$0\" --diff - \"$1\" <&-") << 2
        << QStringLiteral("cannot read the catalogue from standard input: it is closed");
#if !defined(__SANITIZE_ADDRESS__)
    // Not under AddressSanitizer: its shadow memory cannot be had under such a limit. (The
    // bound's every edge is tested on the core, with small bounds: 2 GiB through a pipe
    // takes seconds of the kernel's time, and a minute on a busy machine.)
    QTest::newRow("endless standard input, memory short")
        << QStringLiteral("ulimit -v 1500000; yes | \"$0\" --find star --count -") << 2
        << QStringLiteral("standard input: not enough memory to read it");
#endif

    // What an error quotes is shown as plain text, on one line: no escape reaches the
    // terminal, no line break splits the line.
    QTest::newRow("a query with a terminal's escapes")
        << QStringLiteral("\"$0\" --find \"$(printf '@\\033]0;T\\007\\033[2J')\" \"$1\"") << 2
        << QStringLiteral("no saved query is named \u241B]0;T\u2407\u241B[2J");
    QTest::newRow("a line break in a file's name")
        << QStringLiteral("\"$0\" --find x \"$(printf '/no/such\\nfile')\"") << 2
        << QStringLiteral("cannot read catalogue /no/such\u240Afile");
    QTest::newRow("an option with a line break")
        << QStringLiteral("\"$0\" \"$(printf -- '--x\\ny')\"") << 2
        << QStringLiteral("Unknown option 'x\u240Ay'");

    // Output onto the catalogue read, by its name or another: refused before a byte is
    // written (the file stays as it was: the next row reads it whole).
    QTest::newRow("output appended to the catalogue")
        << QStringLiteral("\"$0\" --find '' \"$1\" >> \"$1\"; rc=$?; "
                          "n=$(\"$0\" --find '' --count \"$1\"); "
                          "[ \"$n\" = 20000 ] || echo \"it grew to $n\" >&2; exit $rc")
        << 2 << QStringLiteral("is catalogue");
    QTest::newRow("output onto a link to it")
        << QStringLiteral("ln -s \"$1\" \"$1.link\" && \"$0\" --diff \"$1\" \"$1\" >> \"$1.link\"")
        << 2 << QStringLiteral("nothing is written onto the file that is read");

    // A reader that stops early ends it quietly.
    QTest::newRow("a closed pipe")
        << QStringLiteral("(\"$0\" --find '' \"$1\"; echo \"exit $?\" >&2) | head -c 10 >/dev/null")
        << 0 << QStringLiteral("exit 0");
}

void TestStartup::findFailsInOneLine() {
    QFETCH(QString, command);
    QFETCH(int, exitCode);
    QFETCH(QString, errHas);
    QTemporaryDir dir;
    const QString large = dir.filePath(QStringLiteral("large.txt"));
    QByteArray bytes = "h\r\n";
    for (int i = 0; i < 20'000; ++i)
        bytes += "Game " + QByteArray::number(i) + "\tc\tp\tf\ts\t1999\r\n";
    QVERIFY(writeFile(large, bytes));
    QProcess p;
    p.setProcessEnvironment(withoutDisplay());
    p.start(QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"), command, QStringLiteral(QUARNEL_PROGRAM), large});
    QVERIFY(p.waitForFinished(60'000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QCOMPARE(p.exitCode(), exitCode);
    QVERIFY2(err.contains(errHas), qPrintable(err));
    const bool twoLines =
        errHas == QLatin1String("maker") || errHas.startsWith(QLatin1String("Unknown option"));
    QCOMPARE(err.count(QLatin1Char('\n')), twoLines ? 2 : 1); // the second: "Try --help"
}

void TestStartup::commandLine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("outHas");
    QTest::addColumn<QStringList>("errHas");
    const QStringList usage{QStringLiteral("Usage: quarnel [options] [FILE]"),
                            QStringLiteral("--help"), QStringLiteral("--version"),
                            QStringLiteral("$XDG_DATA_HOME/quarnel/Data.txt"),
                            QStringLiteral("../share/quarnel/sample/Data.txt")};
    // The version first, alone on its line, then the copyright and the licence.
    const QStringList version{QStringLiteral("quarnel " QUARNEL_VERSION "\nCopyright (C) 2026 "),
                              QStringLiteral("Licence MIT")};
    QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << 0 << usage << QStringList();
    QTest::newRow("-h") << QStringList{QStringLiteral("-h")} << 0 << usage << QStringList();
    QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << 0 << version
                               << QStringList();
    QTest::newRow("-v") << QStringList{QStringLiteral("-v")} << 0 << version << QStringList();
    QTest::newRow("--help with a file")
        << QStringList{QStringLiteral("x.txt"), QStringLiteral("--help")} << 0 << usage
        << QStringList();
    const QString hint = QStringLiteral("Try 'quarnel --help' for more information.\n");
    QTest::newRow("unknown option")
        << QStringList{QStringLiteral("--frobnicate")} << 2 << QStringList()
        << QStringList{QStringLiteral("quarnel: Unknown option 'frobnicate'.\n") + hint};
    QTest::newRow("--count without --find")
        << QStringList{QStringLiteral("--count")} << 2 << QStringList()
        << QStringList{QStringLiteral("quarnel: --count goes with --find QUERY\n") + hint};
    QTest::newRow("--utf8 without --find")
        << QStringList{QStringLiteral("--utf8"), QStringLiteral("x.txt")} << 2 << QStringList()
        << QStringList{QStringLiteral("quarnel: --utf8 goes with --find QUERY\n") + hint};
    QTest::newRow("--sort with --count-by")
        << QStringList{QStringLiteral("--find"),     QStringLiteral("x"),
                       QStringLiteral("--count-by"), QStringLiteral("creator"),
                       QStringLiteral("--sort"),     QStringLiteral("name")}
        << 2 << QStringList()
        << QStringList{QStringLiteral("quarnel: --sort does not go with --count-by\n") + hint};
    QTest::newRow("--count-by of no field")
        << QStringList{QStringLiteral("--find"), QStringLiteral("x"), QStringLiteral("--count-by"),
                       QStringLiteral("maker")}
        << 2 << QStringList() << QStringList{QStringLiteral("no field maker"), hint};
    QTest::newRow("--diff with one file")
        << QStringList{QStringLiteral("--diff"), QStringLiteral("a.txt")} << 2 << QStringList()
        << QStringList{QStringLiteral("quarnel --diff OLD NEW"), hint};
    QTest::newRow("--diff with --find")
        << QStringList{QStringLiteral("--diff"), QStringLiteral("--find"), QStringLiteral("x"),
                       QStringLiteral("a.txt"), QStringLiteral("b.txt")}
        << 2 << QStringList()
        << QStringList{QStringLiteral("quarnel: --find does not go with --diff\n") + hint};
    QTest::newRow("two files") << QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt")} << 2
                               << QStringList() << QStringList{QStringLiteral("one FILE"), hint};
}

// Run as processes with no display at all: none is needed to answer these.
void TestStartup::commandLine() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QStringList, outHas);
    QFETCH(QStringList, errHas);
    QProcess p;
    p.setProcessEnvironment(withoutDisplay());
    p.start(QStringLiteral(QUARNEL_PROGRAM), arguments);
    QVERIFY(p.waitForFinished(10'000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), exitCode);
    for (const QString& part : outHas)
        QVERIFY2(out.contains(part), qPrintable(part + QStringLiteral(" not in: ") + out));
    for (const QString& part : errHas)
        QVERIFY2(err.contains(part), qPrintable(part + QStringLiteral(" not in: ") + err));
    if (exitCode == 0)
        QCOMPARE(err, QString());
    else
        QCOMPARE(out, QString());
    if (outHas.value(0).startsWith(QStringLiteral("quarnel " QUARNEL_VERSION "\n")))
        QVERIFY(out.startsWith(outHas.first())); // the version is the first line
    if (exitCode == 2)
        QCOMPARE(err.count(QLatin1Char('\n')), 2); // one line naming it, then the hint
}

void TestStartup::lookupOrder_data() {
    // Which places hold a catalogue: FILE on the command line, Data.txt beside the
    // executable, the user's own (XDG_DATA_HOME, or HOME's .local/share when unset), the
    // installed sample. Then which one is read.
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QString>("read");
    QTest::newRow("all four") << places({"file", "beside", "user", "sample"})
                              << QStringLiteral("file");
    QTest::newRow("file alone") << places({"file"}) << QStringLiteral("file");
    QTest::newRow("beside, user, sample")
        << places({"beside", "user", "sample"}) << QStringLiteral("beside");
    QTest::newRow("beside, sample") << places({"beside", "sample"}) << QStringLiteral("beside");
    QTest::newRow("user, sample") << places({"user", "sample"}) << QStringLiteral("user");
    QTest::newRow("user alone") << places({"user"}) << QStringLiteral("user");
    QTest::newRow("user by HOME") << places({"home user", "sample"}) << QStringLiteral("home user");
    QTest::newRow("sample alone") << places({"sample"}) << QStringLiteral("sample");
    // Nothing anywhere: the portable place is named as the one missing.
    QTest::newRow("none") << QStringList() << QStringLiteral("beside");
}

void TestStartup::lookupOrder() {
    QFETCH(QStringList, present);
    QFETCH(QString, read);
    QTemporaryDir top;
    QVERIFY(top.isValid());
    const QDir t(top.path());
    const QMap<QString, QString> place{
        {QStringLiteral("file"), t.filePath(QStringLiteral("elsewhere/mine.tsv"))},
        {QStringLiteral("beside"), t.filePath(QStringLiteral("prefix/bin/Data.txt"))},
        {QStringLiteral("user"), t.filePath(QStringLiteral("data/quarnel/Data.txt"))},
        {QStringLiteral("home user"),
         t.filePath(QStringLiteral("home/.local/share/quarnel/Data.txt"))},
        {QStringLiteral("sample"),
         t.filePath(QStringLiteral("prefix/share/quarnel/sample/Data.txt"))}};
    QVERIFY(t.mkpath(QStringLiteral("prefix/bin")));
    QVERIFY(t.mkpath(QStringLiteral("elsewhere")));
    QVERIFY(t.mkpath(QStringLiteral("home")));
    QVERIFY(copyProgram(t.filePath(QStringLiteral("prefix/bin/quarnel"))));
    // Each catalogue present is a folder, which cannot be read: the program names the one
    // it chose in its single line on standard error.
    for (const QString& which : present)
        QVERIFY(t.mkpath(place[which]));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), t.filePath(QStringLiteral("home")));
    if (present.contains(QStringLiteral("home user")))
        env.remove(QStringLiteral("XDG_DATA_HOME"));
    else
        env.insert(QStringLiteral("XDG_DATA_HOME"), t.filePath(QStringLiteral("data")));
    QStringList arguments;
    if (present.contains(QStringLiteral("file")))
        arguments << place[QStringLiteral("file")];
    const QByteArray err = runUntilLoaded(t.filePath(QStringLiteral("prefix/bin/quarnel")),
                                          t.filePath(QStringLiteral("elsewhere")), arguments, env);
    const QByteArray expected =
        "quarnel: cannot read catalogue " + QFile::encodeName(place[read]) + ":";
    QVERIFY2(err.contains(expected), err.constData());
    QCOMPARE(err.count("quarnel: "), 1);
    // The reading thread, started first, is never taken for the main one.
    QVERIFY2(!err.contains("not created in the main() thread"), err.constData());
}

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
