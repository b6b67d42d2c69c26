// Drags with the mouse (or a pen or a finger that the platform turns into mouse events) move a
// sideways row along: one filter on the row's viewport, which lets every event through, so that
// a tap still reaches what lies under it.
#pragma once

#include <QObject>

class QScrollArea;

namespace kelmar::core {

class DragScroll final : public QObject {
public:
    // Owned by `area`'s viewport.
    explicit DragScroll(QScrollArea *area);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QScrollArea *m_area;
    qreal m_from = 0;
    int m_start = 0;
    bool m_dragging = false;
};

} // namespace kelmar::core
