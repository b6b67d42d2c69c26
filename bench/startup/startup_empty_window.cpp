// The start-up benchmark's baseline: an empty Qt Widgets window of the size `kelmar` opens with.
// It prints its first paint as `kelmar` does (KELMAR_STARTUP_PROBE holds the launch time), so
// that both are measured the same way in the same run.
#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QWidget>

#include <cstdio>

namespace {

class EmptyWindow final : public QWidget {
protected:
    bool event(QEvent *event) override {
        const bool handled = QWidget::event(event);
        if (event->type() == QEvent::Paint && !m_painted) {
            m_painted = true;
            const long long ms = QDateTime::currentMSecsSinceEpoch() - m_launchedAt;
            std::fprintf(stderr, "first-frame-ms %lld\nshown-frame-ms %lld\n", ms, ms);
            std::fflush(stderr);
        }
        return handled;
    }

private:
    const qint64 m_launchedAt = qEnvironmentVariable("KELMAR_STARTUP_PROBE").toLongLong();
    bool m_painted = false;
};

} // namespace

int main(int argc, char **argv) {
    QApplication application(argc, argv);
    EmptyWindow window;
    window.resize(1440, 900);
    window.show();
    return application.exec();
}
