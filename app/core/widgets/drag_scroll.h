// Drags with the mouse (or a pen or a finger that the platform turns into mouse events) move a
// sideways row along: one filter on the row's viewport, which lets every event through, so that
// a tap still reaches what lies under it. A row that bounces follows a drag past either end by
// half its length (at most a fifth of the row's width) and springs back when let go.
#pragma once

#include <QObject>

class QScrollArea;
class QVariantAnimation;

namespace kelmar::core {

class DragScroll final : public QObject {
public:
    // Owned by `area`'s viewport.
    explicit DragScroll(QScrollArea *area, bool bounces = false);

    // How far the row is drawn past its end (positive past the start, negative past the end).
    int overshoot() const { return m_overshoot; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showOvershoot(int pixels);

    QScrollArea *m_area;
    QVariantAnimation *m_springBack = nullptr;
    qreal m_from = 0;
    int m_start = 0;
    int m_overshoot = 0;
    bool m_dragging = false;
};

} // namespace kelmar::core
