/*
 * Draws a rounded track and a translucent bar whose place follows a phase from 0 to 1. An endless
 * animation feeds setPhase(), which asks for a repaint, and paintEvent() then reads barRect() for
 * that phase. The animation is started by the show event and stopped by the hide event. Colours
 * are worked out at each paint from the theme current at that time.
 */
#include "core/widgets/inline_value_loading_bar.h"

#include "core/theme/app_theme.h"

#include <QPainter>
#include <QPainterPath>

namespace kelmar {

InlineValueLoadingBar::InlineValueLoadingBar(const QColor &color, int width, int height,
                                             QWidget *parent)
    : QWidget(parent)
    , m_color(color) {
    setObjectName(QStringLiteral("inlineValueLoadingBar"));
    setFixedSize(width, height);
    setAttribute(Qt::WA_TranslucentBackground);
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    m_animation.setDuration(cycleMs);
    m_animation.setLoopCount(-1);
    connect(&m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setPhase(value.toReal()); });
}

QColor InlineValueLoadingBar::trackColor() const {
    return core::AppTheme::current().palette().isDark() ? QColor::fromRgbF(1, 1, 1, 0.06)
                                                        : QColor::fromRgbF(0, 0, 0, 0.045);
}

QColor InlineValueLoadingBar::barColor() const {
    QColor c = m_color;
    // This replaces whatever alpha the given colour had.
    c.setAlphaF(core::AppTheme::current().palette().isDark() ? 0.28 : 0.22);
    return c;
}

QRectF InlineValueLoadingBar::barRect() const {
    // The bar, 40 % of the track, slides in from the left edge and out past the right one.
    const qreal w = width();
    const qreal barWidth = w * 0.4;
    // On a track 132 wide the bar is 52.8 wide: phase 0 puts its left edge at -52.8, phase 0.5 at
    // 39.6 and phase 1 at 132. It is out of sight at both ends, so the jump back to the start
    // doesn't show.
    const qreal left = -barWidth + m_phase * (w + barWidth);
    return QRectF(left, 0, barWidth, height()).intersected(QRectF(rect()));
}

void InlineValueLoadingBar::setPhase(qreal phase) {
    m_phase = phase;
    update();
}

void InlineValueLoadingBar::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath pill;
    const qreal radius = qMin<qreal>(999, height() / 2.0);
    pill.addRoundedRect(QRectF(rect()), radius, radius);
    // The clip has to come before both fills, as it also rounds the bar at the track's ends.
    p.setClipPath(pill);
    p.fillRect(rect(), trackColor());
    p.fillRect(barRect(), barColor());
}

void InlineValueLoadingBar::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    m_animation.start();
}

void InlineValueLoadingBar::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    m_animation.stop();
}

} // namespace kelmar
