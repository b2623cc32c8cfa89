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
#include "app/form1.h"
#include "catalogue/largeallocator.h"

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

} // namespace

int main(int argc, char* argv[]) {
    quarnel::returnLargeBlocksWhenFreed();
    // Reads before Qt starts, as the program does, a large file's first records first.
    quarnel::PendingLoad reading(QByteArray(argv[argc - 1]), true);
    QApplication app(argc, argv);
    const bool stay = argc == 3 && std::strcmp(argv[1], "--stay") == 0;
    const bool searches = argc == 3 && std::strcmp(argv[1], "--searches") == 0;
    if (argc != 2 && !stay && !searches)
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
