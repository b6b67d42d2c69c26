/*
 * Draws one picture fitted to the widget, multiplied by the zoom and shifted by the drag offset;
 * the wheel and mouse handlers change those two values and ask for a repaint.
 */
#include "core/widgets/zoomable_image_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>

namespace kelmar {

ZoomableImageView::ZoomableImageView(QWidget *parent, double minScale, double maxScale)
    : QWidget(parent)
    , m_minScale(minScale)
    , m_maxScale(maxScale) {
    setObjectName(QStringLiteral("zoomableImageView"));
    setCursor(Qt::OpenHandCursor);
}

void ZoomableImageView::setPixmap(const QPixmap &pixmap) {
    m_pixmap = pixmap;
    m_scale = 1.0;
    m_offset = {};
    update();
}

void ZoomableImageView::setScale(double scale) {
    m_scale = std::clamp(scale, m_minScale, m_maxScale);
    update();
}

void ZoomableImageView::paintEvent(QPaintEvent *) {
    if (m_pixmap.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF fitted = QSizeF(m_pixmap.size()).scaled(size(), Qt::KeepAspectRatio) * m_scale;
    const QPointF topLeft =
        QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2) + m_offset;
    p.drawPixmap(QRectF(topLeft, fitted), m_pixmap, QRectF(m_pixmap.rect()));
}

void ZoomableImageView::wheelEvent(QWheelEvent *event) {
    // The two factors are inverse (1.25 * 0.8 = 1), so a step in and a step out cancel unless a
    // limit cuts one short.
    setScale(m_scale * (event->angleDelta().y() > 0 ? 1.25 : 0.8));
    event->accept();
}

void ZoomableImageView::mousePressEvent(QMouseEvent *event) {
    // Keeps cursor minus offset, so a drag goes on from the current pan: offset 20 pressed at 50
    // stores 30, and moving to 60 gives offset 30.
    m_dragStart = event->position() - m_offset;
}

void ZoomableImageView::mouseMoveEvent(QMouseEvent *event) {
    if (event->buttons() & Qt::LeftButton) {
        m_offset = event->position() - m_dragStart;
        update();
    }
}

} // namespace kelmar
