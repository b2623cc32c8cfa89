#include "catalogue/reader.h"
#include "form1.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStyle>
#include <cstdio>
#include <unistd.h>

namespace {

// Qt knows the program's folder only as a QString. When the folder's name does not survive
// that (not valid in the locale's encoding) or is unknown, Qt takes the current folder in
// its place and would look for plugins there: leave for the root folder first, which no
// user can write to.
void leaveCurrentFolderIfMistaken() {
    const std::optional<QByteArray> own = quarnel::executableFolder();
    if (own && QFile::encodeName(QFile::decodeName(*own)) == *own)
        return;
    if (::chdir("/") != 0)
        std::perror("quarnel: cannot leave the current folder");
}

// Plugins come only from absolute folders: never from a relative or empty entry, which
// would mean the current folder.
void keepAbsoluteLibraryPaths() {
    QStringList kept;
    for (const QString& path : QCoreApplication::libraryPaths()) {
        if (!path.isEmpty() && QDir::isAbsolutePath(path))
            kept << path;
    }
    QCoreApplication::setLibraryPaths(kept);
}

} // namespace

int main(int argc, char* argv[]) {
    leaveCurrentFolderIfMistaken();
    // The catalogue is read while Qt starts up: both take about as long.
    quarnel::PendingLoad reading(quarnel::defaultCataloguePath());
    keepAbsoluteLibraryPaths();
    QApplication app(argc, argv);
    keepAbsoluteLibraryPaths();
    QApplication::setApplicationName(QStringLiteral("Quarnel Database"));
    QApplication::setApplicationVersion(QStringLiteral("1.0"));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.Quarnel"));
    // One look on every desktop: Fusion with its light palette, also under a dark theme,
    // for the message box as much as for the windows.
    QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::setPalette(QApplication::style()->standardPalette());
    Form1 window(std::move(reading));
    window.show();
    return app.exec();
}
