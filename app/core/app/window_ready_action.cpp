#include "core/app/window_ready_action.h"

#include "core/app/startup_probe.h"
#include "core/platform/window_frame.h"

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QTimer>
#include <QWidget>

namespace kelmar::app {

WindowReadyAction::WindowReadyAction(QWidget *rootView, platform::WindowFrame &frame)
    : QObject(rootView)
    , m_rootView(rootView)
    , m_frame(frame) {
    // Opaque children (the splash covers the whole view) keep Qt from painting the root view
    // itself, so a paint anywhere inside it counts.
    qApp->installEventFilter(this);
}

void WindowReadyAction::drawFirstFrame() {
    if (!m_rootView || m_painted)
        return;
    QWidget *window = m_rootView->window();
    // Lay the view out at the size the window opens with: a window nobody has sized yet would
    // take its layout's size hint, which may be nothing at all, and draw no frame.
    if (!window->testAttribute(Qt::WA_Resized))
        window->resize(kInitialWindowSize);
    QImage frame(window->size(), QImage::Format_ARGB32_Premultiplied);
    window->render(&frame);
    // Should the view never draw, a hidden window would leave the person with nothing at all.
    QTimer::singleShot(kFirstFrameFallback, this, [this] {
        if (!m_painted) {
            qWarning("The first frame was not drawn; showing the window anyway.");
            run();
        }
    });
}

bool WindowReadyAction::isInsideRootView(QObject *object) const {
    auto *widget = qobject_cast<QWidget *>(object);
    return widget && (widget == m_rootView || m_rootView->isAncestorOf(widget));
}

bool WindowReadyAction::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::Paint && m_rootView && isInsideRootView(watched)) {
        if (!m_painted) {
            m_painted = true;
            reportStartupMark("first-frame-ms");
            // After this paint has finished, not inside it.
            QTimer::singleShot(0, this, &WindowReadyAction::run);
        } else if (!m_paintedOnScreen && m_rootView->isVisible()) {
            m_paintedOnScreen = true;
            reportStartupMark("shown-frame-ms");
            reportStartupValue("window-size", QStringLiteral("%1x%2")
                                                  .arg(m_rootView->window()->width())
                                                  .arg(m_rootView->window()->height()));
            qApp->removeEventFilter(this);
            emit shownFrameDrawn();
        }
    }
    return false;
}

void WindowReadyAction::run() {
    if (m_ran)
        return;
    m_ran = true;
    m_frame.setCanBeShown(true);
    m_frame.setMinimumSize(kMinimumWindowSize);
    m_frame.setSize(kInitialWindowSize);
    m_frame.center();
    m_frame.show();
    m_frame.focus();
    emit ran();
}

} // namespace kelmar::app
