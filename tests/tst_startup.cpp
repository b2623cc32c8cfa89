// The program as a user starts it: a real process, from a folder it does not own. Nothing
// from the current folder may stand in for the program's own folder, and no binary the
// build makes carries a run path that would let the loader look there.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

namespace {

// Starts program in folder, waits until it has said which catalogue it could not read
// (or has had time to), then ends it. Returns what it wrote to standard error.
QByteArray runUntilLoaded(const QString& program, const QString& folder) {
    QProcess p;
    p.setProgram(program);
    p.setWorkingDirectory(folder);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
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

} // namespace

class TestStartup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void ownFolderNotTheCurrentOne();
    void noRunPathIntoTheCurrentFolder();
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

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
