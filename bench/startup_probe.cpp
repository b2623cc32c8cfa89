// startup-probe FILE: starts like the program does, on the given catalogue, and quits as
// soon as the main window is on screen. tools/bench times the whole process.
#include "app/form1.h"

#include <QApplication>
#include <QTimer>
#include <QWindow>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc != 2)
        return 2;
    Form1 window(QString::fromLocal8Bit(argv[1]));
    window.show();
    // Quit at the first turn of the event loop at which the window is exposed.
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, &app, [&window] {
        if (window.windowHandle() && window.windowHandle()->isExposed())
            QCoreApplication::quit();
    });
    poll.start();
    return app.exec();
}
