/*
 * Turns pointer movement over the viewport into scroll values. A press records the pointer and the
 * scroll value, each move works from these two, and a release starts the spring if the row is past
 * an end. Dragging and spring both place the content through showOvershoot(), which keeps
 * m_overshoot equal to what is drawn.
 */
#include "core/widgets/drag_scroll.h"

#include <QEasingCurve>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>

#include <algorithm>

namespace kelmar::core {

namespace {
constexpr int kSpringBackMs = 300;
}

// The viewport is the parent, so the filter goes when the viewport does. Without bouncing
// m_springBack stays null, which is what the event code tests.
DragScroll::DragScroll(QScrollArea *area, bool bounces)
    : QObject(area->viewport())
    , m_area(area) {
    area->viewport()->installEventFilter(this);
    if (bounces) {
        m_springBack = new QVariantAnimation(this);
        m_springBack->setDuration(kSpringBackMs);
        m_springBack->setEasingCurve(QEasingCurve::OutCubic);
        connect(m_springBack, &QVariantAnimation::valueChanged, this,
                [this](const QVariant &v) { showOvershoot(v.toInt()); });
    }
}

void DragScroll::showOvershoot(int pixels) {
    QWidget *content = m_area->widget();
    if (!content)
        return;
    const QScrollBar *bar = m_area->horizontalScrollBar();
    m_overshoot = pixels;
    // The scroll area places its content at minus the scroll value; the overshoot moves it on.
    content->move(-bar->value() + pixels, content->y());
}

bool DragScroll::eventFilter(QObject *, QEvent *event) {
    QScrollBar *bar = m_area->horizontalScrollBar();
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() != Qt::LeftButton)
            return false;
        // Keeps the spring from moving the row against the new drag. m_overshoot is left as it is,
        // so a release without a move springs back from there.
        if (m_springBack)
            m_springBack->stop();
        m_from = e->globalPosition().x();
        m_start = bar->value();
        m_dragging = true;
        return false;
    }
    case QEvent::MouseMove:
        if (m_dragging) {
            auto *e = static_cast<QMouseEvent *>(event);
            // Counted from the press and not from the last move, so rounding doesn't add up. From
            // 100, a pointer 30 pixels to the right gives 70.
            const int wanted = m_start - int(e->globalPosition().x() - m_from);
            bar->setValue(wanted);
            if (m_springBack) {
                // Past an end: half the way, at most a fifth of the row.
                const int past = wanted < bar->minimum()   ? bar->minimum() - wanted
                                 : wanted > bar->maximum() ? bar->maximum() - wanted
                                                           : 0;
                // In a viewport 300 wide the limit is 60: 50 pixels past the start show as 25, and
                // 200 show as 60. Within the range the result is 0, which clears an earlier
                // overshoot.
                const int limit = m_area->viewport()->width() / 5;
                showOvershoot(std::clamp(past / 2, -limit, limit));
            }
        }
        return false;
    case QEvent::MouseButtonRelease:
        m_dragging = false;
        if (m_springBack && m_overshoot != 0) {
            m_springBack->setStartValue(m_overshoot);
            m_springBack->setEndValue(0);
            m_springBack->start();
        }
        return false;
    default:
        return false;
    }
}

} // namespace kelmar::core
