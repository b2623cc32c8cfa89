// SPDX-License-Identifier: MIT
// startup-probe [--stay | --searches] FILE: starts like the program does, on the given
// catalogue.
//   (no option)  quits as soon as the main window is on screen; tools/bench times it.
//   --stay       once the window is on screen, prints "LIST x y width height", the name
//                list's place on the screen, and runs until it is ended; names-probe
//                watches those pixels.
//   --searches   once the window is on screen, runs three searches through the Search
//                button, answering each message box, then prints the process's peak
//                resident memory in KiB and quits.
//   --first-search  as soon as the window is on screen, searches "Star" through the
//                Search button, as a user typing at once would, then prints in ms since
//                QUARNEL_PROBE_T0 (the launcher's clock before it started the program, in
//                ns of CLOCK_REALTIME; else since main): "EXPOSED", the window on screen;
//                "WHOLE", the whole file read; "ANSWER", the search's answer on screen
//                (its results or its message box); and quits. The phases of a start-up.
#include "app/form1.h"
#include "catalogue/largeallocator.h"
#include "search/form2.h"

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <time.h>

namespace {

// Presses OK on the next message box, looking for it every few milliseconds.
void answerBoxes(QApplication& app) {
    auto* poll = new QTimer(&app);
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, &app, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->button(QMessageBox::Ok)->click();
    });
    poll->start();
}

void runSearches(Form1& window) {
    auto* text = window.findChild<QLineEdit*>(QStringLiteral("Text8"));
    auto* search = window.findChild<QPushButton*>(QStringLiteral("Command5"));
    for (const QString& what :
         {QString(), QStringLiteral("Star"), QStringLiteral("Odyssey Keep")}) {
        text->setText(what);
        search->click();
    }
}

// Milliseconds since the start: the launcher's clock before it started the program
// (QUARNEL_PROBE_T0, in ns of CLOCK_REALTIME), else since this was made.
class StartClock {
public:
    StartClock() {
        const QByteArray t0 = qgetenv("QUARNEL_PROBE_T0");
        m_origin = t0.isEmpty() ? now() : t0.toLongLong();
    }
    [[nodiscard]] double ms() const { return double(now() - m_origin) / 1e6; }

private:
    static qint64 now() {
        timespec t{};
        clock_gettime(CLOCK_REALTIME, &t);
        return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
    }
    qint64 m_origin;
};

// Searches at once, then prints the phases as they come and quits at the answer.
void timeFirstSearch(Form1& window, const StartClock& clock) {
    std::printf("EXPOSED %.0f\n", clock.ms());
    auto* answered = new QTimer(&window);
    answered->setInterval(1);
    QObject::connect(
        answered, &QTimer::timeout, &window, [&window, &clock, answered, whole = false]() mutable {
            if (!whole && !window.readingRest()) {
                whole = true;
                std::printf("WHOLE %.0f\n", clock.ms());
            }
            const bool shown = QApplication::activeModalWidget() ||
                               (window.resultsWindow() && window.resultsWindow()->isVisible());
            if (!shown)
                return;
            std::printf("ANSWER %.0f\n", clock.ms());
            answered->stop();
            QCoreApplication::quit();
        });
    answered->start();
    window.findChild<QLineEdit*>(QStringLiteral("Text8"))->setText(QStringLiteral("Star"));
    window.findChild<QPushButton*>(QStringLiteral("Command5"))->click();
}

} // namespace

int main(int argc, char* argv[]) {
    const StartClock clock;
    quarnel::returnLargeBlocksWhenFreed();
    // Reads before Qt starts, as the program does, a large file's first records first.
    quarnel::PendingLoad reading(QByteArray(argv[argc - 1]), true);
    QApplication app(argc, argv);
    const bool stay = argc == 3 && std::strcmp(argv[1], "--stay") == 0;
    const bool searches = argc == 3 && std::strcmp(argv[1], "--searches") == 0;
    const bool firstSearch = argc == 3 && std::strcmp(argv[1], "--first-search") == 0;
    if (argc != 2 && !stay && !searches && !firstSearch)
        return 2;
    Form1 window(std::move(reading));
    window.show();
    // Acts at the first turn of the event loop at which the window is exposed.
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (!window.windowHandle() || !window.windowHandle()->isExposed())
            return;
        poll.stop();
        if (stay) {
            const QWidget* list = window.findChild<QListView*>(QStringLiteral("List1"))->viewport();
            const QPoint at = list->mapToGlobal(QPoint(0, 0));
            std::printf("LIST %d %d %d %d\n", at.x(), at.y(), list->width(), list->height());
            std::fflush(stdout);
            return;
        }
        if (firstSearch) {
            timeFirstSearch(window, clock);
            return;
        }
        if (searches) {
            // The whole of a large catalogue, not its first records only.
            while (window.readingRest())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            answerBoxes(app);
            runSearches(window);
            rusage usage{};
            getrusage(RUSAGE_SELF, &usage);
            std::printf("%ld\n", usage.ru_maxrss);
        }
        QCoreApplication::quit();
    });
    poll.start();
    return app.exec();
}
