// Saves a PNG of the whole screen of the current display: `startup_screenshot OUT.png [DELAY_MS]`.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QThread>

#include <cstdio>

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: startup_screenshot OUT.png [DELAY_MS]\n");
        return 2;
    }
    if (argc > 2)
        QThread::msleep(QByteArray(argv[2]).toULong());
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen || !screen->grabWindow(0).save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "could not grab the screen\n");
        return 1;
    }
    return 0;
}
