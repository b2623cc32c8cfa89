#include "form1.h"

#include <QApplication>
#include <QStyle>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quarnel Database"));
    QApplication::setApplicationVersion(QStringLiteral("1.0"));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.Quarnel"));
    // One look on every desktop: Fusion with its light palette, also under a dark theme,
    // for the message box as much as for the windows.
    QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::setPalette(QApplication::style()->standardPalette());
    Form1 window;
    window.show();
    return app.exec();
}
