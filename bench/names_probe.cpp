// SPDX-License-Identifier: MIT
// names-probe PROBE FILE: the time in milliseconds from starting `PROBE --stay FILE` to the
// first moment its name list showed names that then stayed on screen for 300 ms, read
// from the X server's pixels (run it under Xvfb with the xcb platform), as a user sees it.
// A blank list, or names that vanish again, do not count.
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QThread>
#include <cstdio>

namespace {

// Names are painted when enough pixels differ from the list's most common colour, its
// background.
bool showsNames(const QImage& image) {
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    int most = 0;
    for (const int n : counts)
        most = std::max(most, n);
    const int area = image.width() * image.height();
    return area > 0 && area - most > area / 100;
}

} // namespace

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: names-probe PROBE FILE\n");
        return 2;
    }
    QElapsedTimer clock;
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    clock.start();
    program.start(QString::fromLocal8Bit(argv[1]),
                  {QStringLiteral("--stay"), QString::fromLocal8Bit(argv[2])});
    QRect list;
    while (list.isEmpty() && program.waitForReadyRead(60'000)) {
        const QList<QByteArray> words = program.readLine().trimmed().split(' ');
        if (words.size() == 5 && words[0] == "LIST")
            list = QRect(words[1].toInt(), words[2].toInt(), words[3].toInt(), words[4].toInt());
    }
    if (list.isEmpty()) {
        std::fprintf(stderr, "names-probe: the program did not show its list\n");
        return 1;
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    qint64 since = -1;
    int result = 1;
    while (clock.elapsed() < 120'000) {
        const qint64 now = clock.nsecsElapsed();
        const QImage image =
            screen->grabWindow(0, list.x(), list.y(), list.width(), list.height()).toImage();
        if (!showsNames(image)) {
            since = -1;
        } else if (since < 0) {
            since = now;
        } else if (now - since >= 300'000'000) {
            std::printf("%.3f\n", double(since) / 1e6);
            result = 0;
            break;
        }
        QThread::usleep(1000);
    }
    program.kill();
    program.waitForFinished();
    return result;
}
