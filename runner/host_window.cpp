#include "host_window.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWindow>

namespace {

HostWindow *win(void *context) {
    return static_cast<HostWindow *>(context);
}

// Focus once the window system has the window on screen.
class FocusOnExpose : public QObject {
public:
    explicit FocusOnExpose(HostWindow *window)
        : QObject(window)
        , m_window(window) {
        window->windowHandle()->installEventFilter(this);
    }

    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Expose && m_window && m_window->windowHandle()->isExposed()) {
            focusNow(m_window);
            deleteLater();
        }
        return false;
    }

    static void focusNow(QWidget *w) {
        // The offscreen platform has no stacking order and says so on every call.
        if (QGuiApplication::platformName() != QLatin1String("offscreen"))
            w->raise();
        w->activateWindow();
    }

private:
    QPointer<HostWindow> m_window;
};

namespace api {

int isLoaded(void *) {
    return 1;
}

intptr_t getAppWindow(void *c) {
    return static_cast<intptr_t>(win(c)->winId());
}

int isDpiAware(void *) {
    return 0;
}

void setWindowCanBeShown(void *c, int flag) {
    win(c)->setCanBeShown(flag != 0);
}

void setMinSize(void *c, int w, int h) {
    win(c)->setMinimumSize(w, h);
}

void setSize(void *c, int w, int h) {
    win(c)->resize(QSize(w, h).expandedTo(win(c)->minimumSize()));
}

void center(void *c) {
    HostWindow *w = win(c);
    QScreen *screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = w->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    w->move(frame.topLeft());
}

void show(void *c) {
    if (win(c)->canBeShown())
        win(c)->show();
}

void focus(void *c) {
    HostWindow *w = win(c);
    QWindow *handle = w->windowHandle();
    if (handle && handle->isExposed())
        FocusOnExpose::focusNow(w);
    else if (handle)
        new FocusOnExpose(w);
}

void minimize(void *c) {
    win(c)->showMinimized();
}

void maximize(void *c) {
    win(c)->showMaximized();
}

void restore(void *c) {
    win(c)->showNormal();
}

int isMaximized(void *c) {
    return win(c)->isMaximized() ? 1 : 0;
}

void closeWindow(void *c) {
    win(c)->close();
}

int dragAppWindow(void *c) {
    QWindow *handle = win(c)->windowHandle();
    return handle && handle->startSystemMove() ? 0 : 1;
}

void setFullScreen(void *c, int flag) {
    if (flag)
        win(c)->showFullScreen();
    else
        win(c)->showNormal();
}

int isFullScreen(void *c) {
    return win(c)->isFullScreen() ? 1 : 0;
}

// Qt scales by itself; report what a 96-DPI Windows 10 desktop does so that the title bar keeps
// its proportions.
void frameMetrics(void *, KelmarFrameMetrics *out) {
    *out = KelmarFrameMetrics{96, 4, 23, 4, 1};
}

} // namespace api

} // namespace

HostWindow::HostWindow() {
    setWindowFlag(Qt::FramelessWindowHint);
    setWindowTitle(QStringLiteral("Kelmar"));
    m_api = KelmarWindowFrameApi{KELMAR_WINDOW_FRAME_API_VERSION,
                                 this,
                                 api::isLoaded,
                                 api::getAppWindow,
                                 api::isDpiAware,
                                 api::setWindowCanBeShown,
                                 api::setMinSize,
                                 api::setSize,
                                 api::center,
                                 api::show,
                                 api::focus,
                                 api::minimize,
                                 api::maximize,
                                 api::restore,
                                 api::isMaximized,
                                 api::closeWindow,
                                 api::dragAppWindow,
                                 api::setFullScreen,
                                 api::isFullScreen,
                                 api::frameMetrics};
}
