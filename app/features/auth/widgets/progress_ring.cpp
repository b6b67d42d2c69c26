/*
 * Paints three quarters of a circle and turns it by a timer that runs only while the widget is
 * shown, so a hidden ring asks for no repaints.
 */
#include "features/auth/widgets/progress_ring.h"

#include <QPainter>
#include <QTimer>

namespace kelmar::auth {

ProgressRing::ProgressRing(QColor color, int size, QWidget *parent)
    : QWidget(parent)
    , m_color(color)
    , m_timer(new QTimer(this)) {
    setObjectName(QStringLiteral("progressRing"));
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer->setInterval(16);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // 60 steps of 16 ms make one turn in about a second.
        m_angle = (m_angle + 6) % 360;
        update();
    });
}

void ProgressRing::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(m_color, 2.0);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
    // Angles count in sixteenths of a degree, counter-clockwise; the minus sign makes the ring
    // turn clockwise.
    p.drawArc(r, -m_angle * 16, 270 * 16);
}

void ProgressRing::showEvent(QShowEvent *) {
    m_timer->start();
}

void ProgressRing::hideEvent(QHideEvent *) {
    m_timer->stop();
}

} // namespace kelmar::auth
