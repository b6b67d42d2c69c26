#include "features/splash/splash_screen.h"

#include <QPainter>
#include <QTimer>

#include <cmath>

namespace kelmar {

namespace {
constexpr int kFrameIntervalMs = 16;
constexpr qreal kTurnsPerFrame = kFrameIntervalMs / 1333.0; // one turn in about 1.3 s
constexpr qreal kStrokeWidth = 4.0;
} // namespace

SplashScreen::SplashScreen(std::chrono::milliseconds minimumDisplayTime, QWidget *parent)
    : QWidget(parent)
    , m_minimumDisplayTime(minimumDisplayTime)
    , m_spin(new QTimer(this)) {
    setObjectName(QStringLiteral("SplashScreen"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_spin->setInterval(kFrameIntervalMs);
    connect(m_spin, &QTimer::timeout, this, [this] {
        m_phase = std::fmod(m_phase + kTurnsPerFrame, 1.0);
        const int side = kIndicatorSize + 2 * int(kStrokeWidth);
        update(QRect(rect().center() - QPoint(side / 2, side / 2), QSize(side, side)));
    });
}

void SplashScreen::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgb(kBackground));
    p.setRenderHint(QPainter::Antialiasing);

    // An indeterminate ring: an arc that grows and shrinks while it turns.
    const qreal inset = kStrokeWidth / 2;
    const QRectF ring(QPointF(rect().center()) -
                          QPointF(kIndicatorSize / 2.0, kIndicatorSize / 2.0),
                      QSizeF(kIndicatorSize, kIndicatorSize));
    const qreal sweep = 40 + 230 * (0.5 - 0.5 * std::cos(m_phase * 2 * M_PI));
    const qreal start = -m_phase * 720;
    p.setPen(QPen(Qt::white, kStrokeWidth, Qt::SolidLine, Qt::FlatCap));
    p.drawArc(ring.adjusted(inset, inset, -inset, -inset), int(start * 16), int(sweep * 16));
}

void SplashScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    m_spin->start();
}

void SplashScreen::hideEvent(QHideEvent *event) {
    m_spin->stop();
    QWidget::hideEvent(event);
}

} // namespace kelmar
