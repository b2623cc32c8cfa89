// SPDX-License-Identifier: MIT
// find-probe FILE: the Find window as a user works it, timed from inside the program.
// Starts like the program does on FILE, opens the Find window and prints, in ms:
//   FIRST_ONE   the first filter after the load, one word ("star"), to the table shown
//   TWO         a two-word filter ("odyssey keep"), typed over the first
//   ONE_AGAIN   the one-word filter again, after the empty filter
//   STALL       the longest the GUI thread was late, while "odyssey ke" is typed at ten
//               characters a second (a 2 ms timer that records its own lateness)
//   LAST_KEY    from the last of those keys to the table and count showing its result
//   SORT        a click on the Game Name header, every record shown, to the sorted table
// and PEAK, the process's peak resident memory in KiB, then quits.
#include "app/form1.h"
#include "catalogue/largeallocator.h"
#include "search/findwindow.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <sys/resource.h>

namespace {

// Runs the event loop until the Find window shows the result of what was just asked.
double untilShown(FindWindow& find, const std::function<void()>& ask) {
    QElapsedTimer clock;
    bool shown = false;
    const QMetaObject::Connection c =
        QObject::connect(&find, &FindWindow::resultShown, &find, [&] { shown = !find.isBusy(); });
    clock.start();
    ask();
    while (!shown)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QObject::disconnect(c);
    return double(clock.nsecsElapsed()) / 1e6;
}

void type(QWidget* target, QChar c) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
    QCoreApplication::sendEvent(target, &press);
    QCoreApplication::sendEvent(target, &release);
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 2)
        return 2;
    quarnel::returnLargeBlocksWhenFreed(); // as the program does
    quarnel::PendingLoad reading{QByteArray(argv[1])};
    QApplication app(argc, argv);
    Form1 window(std::move(reading));
    window.show();
    QTimer::singleShot(0, &window, [&] {
        // Ctrl+F's command, as a user opens it; the empty filter shows every record first.
        window.findChild<QAction*>(QStringLiteral("findAction"))->trigger();
        FindWindow* find = window.findWindow();
        if (!find) {
            std::fputs("no Find window\n", stderr);
            QCoreApplication::exit(1);
            return;
        }
        while (find->isBusy())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        auto* text = find->findChild<QLineEdit*>(QStringLiteral("findText"));
        const double firstOne = untilShown(*find, [&] { text->setText(QStringLiteral("star")); });
        const double two =
            untilShown(*find, [&] { text->setText(QStringLiteral("odyssey keep")); });
        untilShown(*find, [&] { text->clear(); });
        const double oneAgain = untilShown(*find, [&] { text->setText(QStringLiteral("star")); });
        untilShown(*find, [&] { text->clear(); });

        // Typing at ten characters a second, with a heartbeat that notes its lateness.
        QElapsedTimer beat;
        qint64 lastBeat = 0, worst = 0;
        QTimer heart;
        heart.setTimerType(Qt::PreciseTimer);
        heart.setInterval(2);
        QObject::connect(&heart, &QTimer::timeout, &heart, [&] {
            const qint64 now = beat.nsecsElapsed();
            worst = std::max(worst, now - lastBeat - 2'000'000);
            lastBeat = now;
        });
        text->setFocus();
        const QString typed = QStringLiteral("odyssey ke");
        QElapsedTimer sinceKey;
        beat.start();
        heart.start();
        for (const QChar c : typed) {
            QElapsedTimer wait;
            wait.start();
            while (wait.elapsed() < 100)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            type(text, c);
            sinceKey.start();
        }
        bool settled = false;
        const QMetaObject::Connection c = QObject::connect(find, &FindWindow::resultShown, find,
                                                           [&] { settled = !find->isBusy(); });
        while (!settled && find->isBusy())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double lastKey = double(sinceKey.nsecsElapsed()) / 1e6;
        QObject::disconnect(c);
        heart.stop();
        const double stall = double(worst) / 1e6;

        untilShown(*find, [&] { text->clear(); });
        QHeaderView* header =
            find->findChild<QTableView*>(QStringLiteral("findTable"))->horizontalHeader();
        const double sort = untilShown(*find, [&] { emit header->sectionClicked(0); });

        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("FIRST_ONE %.3f\nTWO %.3f\nONE_AGAIN %.3f\nSTALL %.3f\nLAST_KEY %.3f\nSORT "
                    "%.3f\nPEAK %ld\n",
                    firstOne, two, oneAgain, stall, lastKey, sort, usage.ru_maxrss);
        std::fflush(stdout);
        QCoreApplication::quit();
    });
    return app.exec();
}
