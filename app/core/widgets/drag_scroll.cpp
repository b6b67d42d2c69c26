#include "core/widgets/drag_scroll.h"

#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>

namespace kelmar::core {

DragScroll::DragScroll(QScrollArea *area)
    : QObject(area->viewport())
    , m_area(area) {
    area->viewport()->installEventFilter(this);
}

bool DragScroll::eventFilter(QObject *, QEvent *event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() != Qt::LeftButton)
            return false;
        m_from = e->globalPosition().x();
        m_start = m_area->horizontalScrollBar()->value();
        m_dragging = true;
        return false;
    }
    case QEvent::MouseMove:
        if (m_dragging) {
            auto *e = static_cast<QMouseEvent *>(event);
            m_area->horizontalScrollBar()->setValue(m_start -
                                                    int(e->globalPosition().x() - m_from));
        }
        return false;
    case QEvent::MouseButtonRelease:
        m_dragging = false;
        return false;
    default:
        return false;
    }
}

} // namespace kelmar::core
