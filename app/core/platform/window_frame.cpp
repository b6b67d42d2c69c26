/*
 * Window operations go through one process-wide frame, which does nothing until it is replaced by
 * one that forwards to a host's function table or drives a QWidget. A host table has to pass
 * isUsable() before a HostWindowFrame is built on it, because the forwarding methods call its
 * entries without checking them again. Title bar sizes are worked out from frame metrics, for
 * which fixed defaults stand in when no host supplies them.
 */
#include "core/platform/window_frame.h"

#include "core/platform/seam_slot.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <cmath>

namespace kelmar::platform {

TitleBarMetrics titleBarMetrics(const KelmarFrameMetrics &m) {
    // A dpi of zero or less counts as 96, which keeps the divisions below valid. At 144 dpi the
    // scale is 1.5: cySizeFrame 6, cyCaption 33 and cxPaddedBorder 5 give a height of 4 + 22 + 4 =
    // 30, since 3.33 is rounded up, and a button width of 44.
    const double scale = (m.dpi > 0 ? m.dpi : 96) / 96.0;
    TitleBarMetrics t;
    t.height = m.cySizeFrame / scale + m.cyCaption / scale + std::ceil(m.cxPaddedBorder / scale);
    t.buttonWidth = 2.0 * m.cyCaption / scale;
    t.buttonHeight = t.height - m.cxBorder;
    return t;
}

KelmarFrameMetrics defaultFrameMetrics() {
    return KelmarFrameMetrics{96, 4, 23, 4, 1};
}

void WindowFrame::maximizeOrRestore() {
    // Asks the frame for its state on each call instead of keeping a toggle, so it stays right
    // when the window was maximized by other means.
    if (isMaximized())
        restore();
    else
        maximize();
}

// ---- the host's table

HostWindowFrame::HostWindowFrame(const KelmarWindowFrameApi *api)
    : m_api(*api) {}

bool HostWindowFrame::isUsable(const KelmarWindowFrameApi *api) {
    // The version is compared before any entry is read, because a table of another version may be
    // laid out differently.
    if (!api || api->version != KELMAR_WINDOW_FRAME_API_VERSION)
        return false;
    const void *functions[] = {
        reinterpret_cast<const void *>(api->isLoaded),
        reinterpret_cast<const void *>(api->getAppWindow),
        reinterpret_cast<const void *>(api->isDpiAware),
        reinterpret_cast<const void *>(api->setWindowCanBeShown),
        reinterpret_cast<const void *>(api->setMinSize),
        reinterpret_cast<const void *>(api->setSize),
        reinterpret_cast<const void *>(api->center),
        reinterpret_cast<const void *>(api->show),
        reinterpret_cast<const void *>(api->focus),
        reinterpret_cast<const void *>(api->minimize),
        reinterpret_cast<const void *>(api->maximize),
        reinterpret_cast<const void *>(api->restore),
        reinterpret_cast<const void *>(api->isMaximized),
        reinterpret_cast<const void *>(api->close),
        reinterpret_cast<const void *>(api->dragAppWindow),
        reinterpret_cast<const void *>(api->setFullScreen),
        reinterpret_cast<const void *>(api->isFullScreen),
        reinterpret_cast<const void *>(api->frameMetrics),
    };
    for (const void *f : functions)
        if (!f)
            return false;
    // Called last, once the loop has shown that the pointer is not null; an answer other than 1
    // makes the table unusable.
    return api->isLoaded(api->context) == 1;
}

void HostWindowFrame::setCanBeShown(bool canBeShown) {
    m_api.setWindowCanBeShown(m_api.context, canBeShown ? 1 : 0);
}

void HostWindowFrame::setMinimumSize(QSize size) {
    m_api.setMinSize(m_api.context, size.width(), size.height());
}

void HostWindowFrame::setSize(QSize size) {
    m_api.setSize(m_api.context, size.width(), size.height());
}

void HostWindowFrame::center() {
    m_api.center(m_api.context);
}

void HostWindowFrame::show() {
    m_api.show(m_api.context);
}

void HostWindowFrame::focus() {
    m_api.focus(m_api.context);
}

void HostWindowFrame::minimize() {
    m_api.minimize(m_api.context);
}

void HostWindowFrame::maximize() {
    m_api.maximize(m_api.context);
}

void HostWindowFrame::restore() {
    m_api.restore(m_api.context);
}

bool HostWindowFrame::isMaximized() const {
    return m_api.isMaximized(m_api.context) == 1;
}

void HostWindowFrame::close() {
    m_api.close(m_api.context);
}

bool HostWindowFrame::startDrag() {
    // Zero means success here, unlike the yes/no calls of this table, where 1 means true.
    return m_api.dragAppWindow(m_api.context) == 0;
}

void HostWindowFrame::setFullScreen(bool fullScreen) {
    m_api.setFullScreen(m_api.context, fullScreen ? 1 : 0);
}

bool HostWindowFrame::isFullScreen() const {
    return m_api.isFullScreen(m_api.context) == 1;
}

KelmarFrameMetrics HostWindowFrame::frameMetrics() const {
    // Filled beforehand, so a field the host leaves untouched keeps its default.
    KelmarFrameMetrics metrics = defaultFrameMetrics();
    m_api.frameMetrics(m_api.context, &metrics);
    return metrics;
}

// ---- Qt's window functions

namespace {

// Gives the window focus once the window system has put it on screen (the first expose).
class FocusWhenExposed : public QObject {
public:
    // The window becomes the parent, so a filter whose expose never comes is deleted with it. The
    // native window must already exist, which focus() checks before making one.
    explicit FocusWhenExposed(QWidget *window)
        : QObject(window)
        , m_window(window) {
        m_window->windowHandle()->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override {
        // Qt also sends an expose event when a window stops being visible, hence the isExposed()
        // test.
        if (event->type() == QEvent::Expose && m_window->windowHandle() == watched &&
            m_window->windowHandle()->isExposed()) {
            focusNow(m_window);
            // Deletion is deferred because this object's own handler is still running; returning
            // false then lets the window handle the event as usual.
            deleteLater();
        }
        return false;
    }

    static void focusNow(QWidget *window) {
        // The offscreen platform has no stacking order and says so on every call.
        if (QGuiApplication::platformName() != QLatin1String("offscreen"))
            window->raise();
        window->activateWindow();
        window->setFocus(Qt::ActiveWindowFocusReason);
    }

private:
    QPointer<QWidget> m_window;
};

} // namespace

QtWindowFrame::QtWindowFrame(QWidget *window)
    : m_window(window) {}

void QtWindowFrame::setCanBeShown(bool canBeShown) {
    m_canBeShown = canBeShown;
}

void QtWindowFrame::setMinimumSize(QSize size) {
    m_window->setMinimumSize(size);
}

void QtWindowFrame::setSize(QSize size) {
    // Each dimension is raised to the minimum separately: asking for 640x700 with a minimum of
    // 800x600 gives 800x700. The minimum should therefore be set first.
    m_window->resize(size.expandedTo(m_window->minimumSize()));
}

void QtWindowFrame::center() {
    QScreen *screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // frameGeometry() includes the system's border and title bar, so the whole frame is centred,
    // within the area that task bars leave free. With 1920x1040 available at the origin, an
    // 800x600 frame moves to (560, 220).
    QRect frame = m_window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    m_window->move(frame.topLeft());
}

void QtWindowFrame::show() {
    // A call made while showing is barred is dropped, not remembered: setCanBeShown(true) does not
    // show the window later, so show() has to be called again.
    if (!m_canBeShown)
        return;
    m_window->show();
}

void QtWindowFrame::focus() {
    // An exposed window gets focus at once, and one with a native window that is not yet on screen
    // gets it at its first expose. Without a native window the request is dropped, so call show()
    // first.
    QWindow *handle = m_window->windowHandle();
    if (handle && handle->isExposed())
        FocusWhenExposed::focusNow(m_window);
    else if (handle)
        new FocusWhenExposed(m_window);
}

void QtWindowFrame::minimize() {
    m_window->showMinimized();
}

void QtWindowFrame::maximize() {
    m_window->showMaximized();
}

void QtWindowFrame::restore() {
    m_window->showNormal();
}

bool QtWindowFrame::isMaximized() const {
    return m_window->isMaximized();
}

void QtWindowFrame::close() {
    m_window->close();
}

bool QtWindowFrame::startDrag() {
    QWindow *handle = m_window->windowHandle();
    // False when there is no native window yet or the platform does not support system moves.
    return handle && handle->startSystemMove();
}

void QtWindowFrame::setFullScreen(bool fullScreen) {
    if (fullScreen)
        m_window->showFullScreen();
    else
        m_window->showNormal();
}

bool QtWindowFrame::isFullScreen() const {
    return m_window->isFullScreen();
}

KelmarFrameMetrics QtWindowFrame::frameMetrics() const {
    // No system values are queried, so the title bar metrics stay the same whatever screen the
    // window is on.
    return defaultFrameMetrics();
}

// ---- process-wide instance

namespace {

// Before start-up installs the real frame: calls change nothing.
class InertWindowFrame final : public WindowFrame {
public:
    void setCanBeShown(bool) override {}
    void setMinimumSize(QSize) override {}
    void setSize(QSize) override {}
    void center() override {}
    void show() override {}
    void focus() override {}
    void minimize() override {}
    void maximize() override {}
    void restore() override {}
    bool isMaximized() const override { return false; }
    void close() override {}
    bool startDrag() override { return false; }
    void setFullScreen(bool) override {}
    bool isFullScreen() const override { return false; }
    KelmarFrameMetrics frameMetrics() const override { return defaultFrameMetrics(); }
};

detail::SeamSlot<WindowFrame, InertWindowFrame> &slot() {
    static detail::SeamSlot<WindowFrame, InertWindowFrame> s;
    return s;
}

} // namespace

WindowFrame &windowFrame() {
    return slot().get();
}

std::unique_ptr<WindowFrame> replaceWindowFrame(std::unique_ptr<WindowFrame> next) {
    // Returns the frame installed so far, or null if none was set or asked for yet. A null `next`
    // brings back an inert frame at the next windowFrame(). State given to the old frame, such as
    // setCanBeShown(), is not carried over, and references from windowFrame() end with the frame
    // they name.
    return slot().replace(std::move(next));
}

} // namespace kelmar::platform
