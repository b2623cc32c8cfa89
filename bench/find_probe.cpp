// SPDX-License-Identifier: MIT
// find-probe FILE: the Find window as a user works it, timed from inside the program.
// Starts like the program does on FILE, opens the Find window and prints, in ms:
//   FIRST_ONE   the first filter after the load, one word ("star"), to the table shown
//   TWO         a two-word filter ("odyssey keep"), typed over the first
//   ONE_AGAIN   the one-word filter again, after the empty filter
//   STALL       the longest the GUI thread was late, while "odyssey ke" is typed at ten
//               characters a second (a 2 ms timer that records its own lateness)
//   LAST_KEY    from the last of those keys to the table and count showing its result
//   SORT        a click on the Game Name header (or the column QUARNEL_PROBE_SORT
//               names), every record shown, to the sorted table
//   FIRST_SCREEN  from that click to the table's first rows shown in order
//   REVERSE     a second click (descending), to the table shown backwards
//   QUERY       the filter creator:bluewick problem:"crashes on start", to the table shown
//   SORTED_STALL, SORTED_LAST_KEY  as STALL and LAST_KEY, with the table sorted by name
//   SORTED_CLEAR  the filter cleared under that sort, to every record shown sorted
//   OPEN_STALL  the longest the GUI thread was late from Ctrl+F to the first table shown
//   AHEAD_STALL the same while type-ahead in the table looks through every row for
//               letters no name starts with
//   LIST_AHEAD_STALL  the same in the main window's list of names
// and PEAK, the process's peak resident memory in KiB; then, with at most 2,000,000
// records, Ctrl+A in the table of every record and, once that is painted, Ctrl+C:
//   SELECT_STALL  the longest the GUI thread was late in the 200 ms from Ctrl+A on
//   COPY_STALL  the longest the GUI thread was late from Ctrl+C to the text on the clipboard
//   COPY_EXTRA  the peak resident memory meanwhile above what was resident before, in KiB
//   COPY_TEXT   the copied text's size as the clipboard holds it (UTF-16), in KiB
// (-1 each with more records, unless QUARNEL_PROBE_COPY_ALL is set); then, the table back
// in file order, every record saved as
// a catalogue into a temporary folder (TMPDIR's):
//   SAVE        from the save asked to the file whole, in ms
//   SAVE_STALL  the longest the GUI thread was late meanwhile
// and, every record shown, the value counts of the creators (Ctrl+K) and then of the names:
//   COUNTS, COUNTS_STALL         from "Value counts" to the creators' counts shown, and the longest
//                                stall meanwhile
//   NAME_COUNTS, NAME_COUNTS_STALL  the same from choosing the names' column
// and, with QUARNEL_PROBE_OTHER naming another catalogue, a row chosen in the table and that
// file opened (as Ctrl+O does):
//   OTHER_OPEN, OTHER_STALL  from the open asked to the Find window's table of the other
//                            file, and the longest the GUI thread was late meanwhile
// and, with QUARNEL_PROBE_RELOAD naming a later version of FILE, a copy of FILE opened in a
// temporary folder, the later version put in its place and read again (F5):
//   RELOAD_CHANGES, RELOAD_AFTER_READ, RELOAD_STALL  from F5 to the changes shown in the
//               Find window, from the new version shown to them, and the longest the GUI
//               thread was late meanwhile
// and the same with QUARNEL_PROBE_CHANGE, read as a file changed on disk is, once still:
//   CHANGE_CHANGES, CHANGE_AFTER_READ, CHANGE_STALL  (from the change on)
// and, before that, every record sorted by Creator, then by Date, then by Game Name again
// (or by the columns QUARNEL_PROBE_SORTS names by number, as "2,3,0"):
//   SORTS_BEFORE, SORTS_PEAK, SORTS_AFTER  the resident memory before them (the clipboard
//               emptied first), the peak from the first of them on, and after, in KiB
// and quits.
#include "app/form1.h"
#include "catalogue/largeallocator.h"
#include "engine/findtablemodel.h"
#include "findwindow/countspane.h"
#include "findwindow/findwindow.h"
#include "widgets/recordtableview.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// Runs the event loop until the Find window shows the result of what was just asked.
// firstShown: when the table first showed anything new (a sort's first screen), in ms.
double untilShown(FindWindow& find, const std::function<void()>& ask,
                  double* firstShown = nullptr) {
    QElapsedTimer clock;
    bool shown = false;
    const QMetaObject::Connection c =
        QObject::connect(&find, &FindWindow::resultShown, &find, [&] { shown = !find.isBusy(); });
    // A sort's first screen is a new set of rows in the table before the job is done.
    const QMetaObject::Connection first =
        QObject::connect(find.tableModel(), &QAbstractItemModel::modelReset, &find, [&] {
            if (firstShown && *firstShown <= 0)
                *firstShown = double(clock.nsecsElapsed()) / 1e6;
        });
    clock.start();
    ask();
    while (!shown)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QObject::disconnect(c);
    QObject::disconnect(first);
    return double(clock.nsecsElapsed()) / 1e6;
}

// Runs the event loop for ms milliseconds at most, or until done() says so.
void runEvents(
    qint64 ms, const std::function<bool()>& done = [] { return false; }) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms && !done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void type(QWidget* target, QChar c) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
    QCoreApplication::sendEvent(target, &press);
    QCoreApplication::sendEvent(target, &release);
}

// A line of /proc/self/status ("VmRSS", "VmHWM") in KiB, or -1.
long statusKib(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0)
            return std::stol(line.substr(prefix.size()));
    }
    return -1;
}

// Notes how late a 2 ms timer comes, from start() on: the GUI thread's longest stall.
class Heartbeat {
public:
    Heartbeat() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(2);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_worst = std::max(m_worst, now - m_last - 2'000'000);
            m_last = now;
        });
    }
    void start() {
        m_worst = m_last = 0;
        m_clock.start();
        m_timer.start();
    }
    // The longest stall so far, in ms; also counts one still going on.
    double stop() {
        m_worst = std::max(m_worst, m_clock.nsecsElapsed() - m_last - 2'000'000);
        m_timer.stop();
        return double(m_worst) / 1e6;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0, m_worst = 0;
};

// Types at ten characters a second into the filter, then waits for the result: the
// longest stall meanwhile and the time from the last key to the result, in ms.
std::pair<double, double> typeInto(FindWindow& find, QLineEdit* text, const QString& typed) {
    Heartbeat heart;
    text->setFocus();
    QElapsedTimer sinceKey;
    heart.start();
    for (const QChar c : typed) {
        runEvents(100);
        type(text, c);
        sinceKey.start();
    }
    bool settled = false;
    const QMetaObject::Connection c =
        QObject::connect(&find, &FindWindow::resultShown, &find, [&] { settled = !find.isBusy(); });
    while (!settled && find.isBusy())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double lastKey = double(sinceKey.nsecsElapsed()) / 1e6;
    QObject::disconnect(c);
    return {heart.stop(), lastKey};
}

// A copy of file opened and a later version put in its place, then read again by F5, or
// (onDisk) as the program reads a file changed on disk, once it is still: from the F5 or
// the change to the changes shown in the Find window, from the new version shown to them,
// and the longest the GUI thread was late meanwhile, in ms.
struct ReloadFigures {
    double changes = -1, afterRead = -1, stall = -1;
};
ReloadFigures reloadFigures(Form1& window, FindWindow& find, const QString& file,
                            const QString& later, bool onDisk) {
    QTemporaryDir dir; // in TMPDIR
    const QString copy = dir.filePath(QStringLiteral("Data.txt"));
    const QString next = dir.filePath(QStringLiteral("next.txt"));
    if (!QFile::copy(file, copy) || !QFile::copy(later, next))
        return {};
    const auto tableOfWindow = [&] {
        return !window.readingRest() && !window.owner()->isReading() && !find.isBusy() &&
               find.tableModel()->catalogue().get() == &window.catalogue();
    };
    window.openCatalogue(copy);
    runEvents(600'000, tableOfWindow);
    const quarnel::Catalogue* shown = &window.catalogue();
    // Renamed before the clock starts: the rename drops the old file's pages from the cache,
    // on this thread, as another program's save would on its own.
    if (std::rename(QFile::encodeName(next).constData(), QFile::encodeName(copy).constData()))
        return {};
    Heartbeat heart;
    heart.start();
    QElapsedTimer clock;
    clock.start();
    if (!onDisk)
        window.reloadCatalogue();
    ReloadFigures figures;
    runEvents(600'000, [&] {
        if (figures.afterRead < 0 && &window.catalogue() != shown)
            figures.afterRead = double(clock.nsecsElapsed()) / 1e6;
        const auto& changes = find.session()->changes();
        return tableOfWindow() && changes && changes->catalogue.get() == &window.catalogue();
    });
    figures.changes = double(clock.nsecsElapsed()) / 1e6;
    figures.afterRead = figures.changes - figures.afterRead;
    figures.stall = heart.stop();
    return figures;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 2)
        return 2;
    quarnel::returnLargeBlocksWhenFreed(); // as the program does
    // Every run starts from no settings: a counts pane a run before left open would be
    // closed by this one's click, and its counts waited for in vain.
    const QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    quarnel::PendingLoad reading{QByteArray(argv[1])};
    QApplication app(argc, argv);
    Form1 window(std::move(reading));
    window.show();
    QTimer::singleShot(0, &window, [&] {
        // Ctrl+F's command, as a user opens it; the empty filter shows every record first.
        Heartbeat heart;
        heart.start();
        window.findChild<QAction*>(QStringLiteral("findAction"))->trigger();
        FindWindow* find = window.findWindow();
        if (!find) {
            std::fputs("no Find window\n", stderr);
            QCoreApplication::exit(1);
            return;
        }
        while (find->isBusy())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double openStall = heart.stop();
        auto* text = find->findChild<QLineEdit*>(QStringLiteral("findText"));
        const double firstOne = untilShown(*find, [&] { text->setText(QStringLiteral("star")); });
        const double two =
            untilShown(*find, [&] { text->setText(QStringLiteral("odyssey keep")); });
        untilShown(*find, [&] { text->clear(); });
        const double oneAgain = untilShown(*find, [&] { text->setText(QStringLiteral("star")); });
        untilShown(*find, [&] { text->clear(); });

        const double query = untilShown(*find, [&] {
            text->setText(QStringLiteral("creator:bluewick problem:\"crashes on start\""));
        });
        untilShown(*find, [&] { text->clear(); });

        // What is typed at ten keys a second; QUARNEL_PROBE_TYPED says other words (rare
        // ones, say).
        const QString typed = qEnvironmentVariableIsSet("QUARNEL_PROBE_TYPED")
                                  ? qEnvironmentVariable("QUARNEL_PROBE_TYPED")
                                  : QStringLiteral("odyssey ke");
        const auto [stall, lastKey] = typeInto(*find, text, typed);

        untilShown(*find, [&] { text->clear(); });
        auto* table = find->findChild<QTableView*>(QStringLiteral("findTable"));
        QHeaderView* header = table->horizontalHeader();
        // The column the sorted figures are of: Game Name unless QUARNEL_PROBE_SORT names
        // another (5: Date).
        const int sortColumn = qEnvironmentVariableIntValue("QUARNEL_PROBE_SORT");
        double firstScreen = 0;
        const double sort = untilShown(
            *find, [&] { emit header->sectionClicked(sortColumn); }, &firstScreen);
        const double reverse = untilShown(*find, [&] { emit header->sectionClicked(sortColumn); });
        const auto [sortedStall, sortedLastKey] = typeInto(*find, text, typed);
        const double sortedClear = untilShown(*find, [&] { text->clear(); });

        // Type-ahead for letters no name starts with: every row is looked at.
        table->setFocus();
        table->setCurrentIndex(table->model()->index(0, 0));
        heart.start();
        type(table, QLatin1Char('~'));
        type(table, QLatin1Char('q'));
        runEvents(20'000,
                  [&] { return !static_cast<quarnel::RecordTableView*>(table)->isSearching(); });
        const double aheadStall = heart.stop();

        // The same in the main window's list of names.
        auto* names = window.findChild<QAbstractItemView*>(QStringLiteral("List1"));
        double listStall = -1;
        if (names && names->model() && names->model()->rowCount() > 0) {
            window.activateWindow();
            names->setFocus();
            names->setCurrentIndex(names->model()->index(0, 0));
            heart.start();
            type(names, QLatin1Char('~'));
            type(names, QLatin1Char('q'));
            runEvents(200);
            listStall = heart.stop();
        }

        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);

        // Ctrl+A, Ctrl+C over every record. The peak is measured from here on: writing 5
        // to clear_refs sets it back to what is resident now.
        long selectStall = -1, copyStall = -1, copyExtra = -1, copyText = -1;
        if (table->model()->rowCount() <= 2'000'000 ||
            qEnvironmentVariableIsSet("QUARNEL_PROBE_COPY_ALL")) {
            find->activateWindow();
            table->setFocus();
            heart.start();
            table->selectAll(); // Ctrl+A, and a moment for its paint, before the copy
            runEvents(200);
            selectStall = long(heart.stop() * 1000);
            const long before = statusKib("VmRSS");
            std::ofstream("/proc/self/clear_refs") << "5";
            bool copied = false;
            QClipboard* clipboard = QGuiApplication::clipboard();
            const QMetaObject::Connection c =
                QObject::connect(clipboard, &QClipboard::dataChanged, find, [&] { copied = true; });
            heart.start();
            QKeyEvent press(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, QStringLiteral("c"));
            QCoreApplication::sendEvent(table, &press);
            runEvents(60'000, [&] { return copied; });
            copyStall = long(heart.stop() * 1000);
            QObject::disconnect(c);
            copyExtra = statusKib("VmHWM") - before;
            copyText = long(clipboard->text().size()) * 2 / 1024;
        }
        // Every record saved, in file order: a third click on the header.
        untilShown(*find, [&] { emit header->sectionClicked(sortColumn); });
        double save = -1, saveStall = -1;
        {
            const QTemporaryDir into;
            bool ended = false;
            const QMetaObject::Connection c =
                QObject::connect(find, &FindWindow::saveEnded, find, [&] { ended = true; });
            QElapsedTimer clock;
            clock.start();
            heart.start();
            if (find->saveFoundAs(into.filePath(QStringLiteral("saved.txt")),
                                  quarnel::SaveFormat::Catalogue))
                runEvents(600'000, [&] { return ended; });
            saveStall = heart.stop();
            save = double(clock.nsecsElapsed()) / 1e6;
            QObject::disconnect(c);
        }
        // The value counts, as Ctrl+K shows them, then of another column.
        double counts = -1, countsStall = -1, nameCounts = -1, nameCountsStall = -1;
        {
            CountsPane* pane = find->countsPane();
            bool shown = false;
            const QMetaObject::Connection c =
                QObject::connect(find->session(), &quarnel::FindSession::countsReady, find,
                                 [&] { QTimer::singleShot(0, find, [&] { shown = true; }); });
            const auto timed = [&](const std::function<void()>& ask, double& ms, double& stall) {
                shown = false;
                QElapsedTimer clock;
                clock.start();
                heart.start();
                ask();
                runEvents(600'000, [&] { return shown; });
                stall = heart.stop();
                ms = double(clock.nsecsElapsed()) / 1e6;
            };
            timed([&] { find->findChild<QToolButton*>(QStringLiteral("showCounts"))->click(); },
                  counts, countsStall);
            auto* field = pane->findChild<QComboBox*>(QStringLiteral("countsField"));
            timed([&] { field->setCurrentIndex(int(quarnel::Field::Name)); }, nameCounts,
                  nameCountsStall);
            QObject::disconnect(c);
        }
        // Three columns sorted one after another: what their kept keys and orders cost, the
        // copied text let go first.
        QGuiApplication::clipboard()->clear();
        runEvents(200);
        const long sortsBefore = statusKib("VmRSS");
        std::ofstream("/proc/self/clear_refs") << "5";
        std::vector<int> sorts{int(quarnel::Field::Creator), int(quarnel::Field::Date),
                               int(quarnel::Field::Name)};
        if (const QByteArray asked = qgetenv("QUARNEL_PROBE_SORTS"); !asked.isEmpty()) {
            sorts.clear();
            for (const QByteArray& column : asked.split(','))
                sorts.push_back(std::clamp(column.toInt(), 0, int(quarnel::FieldCount) - 1));
        }
        for (const int column : sorts)
            untilShown(*find, [&] { emit header->sectionClicked(column); });
        const long sortsPeak = statusKib("VmHWM");
        const long sortsAfter = statusKib("VmRSS");
        untilShown(*find, [&] { emit header->sectionClicked(int(quarnel::Field::Name)); });
        untilShown(*find, [&] { emit header->sectionClicked(int(quarnel::Field::Name)); });
        // Another file opened while a row is chosen: nothing of it may be walked on this thread.
        double otherOpen = -1, otherStall = -1;
        if (const QByteArray other = qgetenv("QUARNEL_PROBE_OTHER"); !other.isEmpty()) {
            table->clearSelection();
            table->setCurrentIndex(table->model()->index(5, 0));
            heart.start();
            const quarnel::Catalogue* before = &window.catalogue();
            QElapsedTimer clock;
            clock.start();
            window.openCatalogue(QString::fromLocal8Bit(other));
            // Shown once the whole file is read and the table is of it.
            runEvents(600'000, [&] {
                return &window.catalogue() != before && !window.readingRest() && !find->isBusy() &&
                       find->tableModel()->catalogue().get() == &window.catalogue();
            });
            otherOpen = double(clock.nsecsElapsed()) / 1e6;
            otherStall = heart.stop();
        }
        for (const char* name : {"QUARNEL_PROBE_RELOAD", "QUARNEL_PROBE_CHANGE"}) {
            const QByteArray later = qgetenv(name);
            const bool onDisk = std::strcmp(name, "QUARNEL_PROBE_CHANGE") == 0;
            const ReloadFigures f =
                later.isEmpty() ? ReloadFigures{}
                                : reloadFigures(window, *find, QString::fromLocal8Bit(argv[1]),
                                                QString::fromLocal8Bit(later), onDisk);
            const char* what = onDisk ? "CHANGE" : "RELOAD";
            std::printf("%s_CHANGES %.3f\n%s_AFTER_READ %.3f\n%s_STALL %.3f\n", what, f.changes,
                        what, f.afterRead, what, f.stall);
        }
        std::printf(
            "FIRST_ONE %.3f\nTWO %.3f\nONE_AGAIN %.3f\nSTALL %.3f\nLAST_KEY %.3f\nSORT "
            "%.3f\nSORTED_STALL %.3f\nSORTED_LAST_KEY %.3f\nSORTED_CLEAR %.3f\n"
            "OPEN_STALL %.3f\nAHEAD_STALL %.3f\nFIRST_SCREEN %.3f\nREVERSE %.3f\n"
            "QUERY %.3f\nLIST_AHEAD_STALL %.3f\nPEAK %ld\nSELECT_STALL %.3f\nCOPY_STALL %.3f\n"
            "COPY_EXTRA %ld\nCOPY_TEXT %ld\nSAVE %.3f\nSAVE_STALL %.3f\nCOUNTS %.3f\n"
            "COUNTS_STALL %.3f\nNAME_COUNTS %.3f\nNAME_COUNTS_STALL %.3f\nOTHER_OPEN %.3f\n"
            "OTHER_STALL %.3f\nSORTS_BEFORE %ld\nSORTS_PEAK %ld\nSORTS_AFTER %ld\n",
            firstOne, two, oneAgain, stall, lastKey, sort, sortedStall, sortedLastKey, sortedClear,
            openStall, aheadStall, firstScreen, reverse, query, listStall, usage.ru_maxrss,
            double(selectStall) / 1000, double(copyStall) / 1000, copyExtra, copyText, save,
            saveStall, counts, countsStall, nameCounts, nameCountsStall, otherOpen, otherStall,
            sortsBefore, sortsPeak, sortsAfter);
        std::fflush(stdout);
        QCoreApplication::quit();
    });
    return app.exec();
}
