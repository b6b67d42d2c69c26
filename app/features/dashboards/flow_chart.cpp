/*
 * Turns month points into an animated chart: a looping animation stores the pulse and asks for a
 * repaint, and each paint builds a fresh painter from the style, theme, points and pulse. Showing
 * and hiding the widget start and stop the loop. A separate builder makes the trend badge, whose
 * arrow and colour follow the sign.
 */
#include "features/dashboards/flow_chart.h"

#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVariantAnimation>

namespace kelmar::dashboards {

// `style` is kept by reference, so it must outlive the widget.
FlowChart::FlowChart(const FlowChartStyle &style, std::chrono::milliseconds halfPeriod, int height,
                     QWidget *parent)
    : QWidget(parent)
    , m_style(style)
    , _pulseController(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("flowChart"));
    setFixedHeight(height);
    // Ignored lets a layout squeeze or stretch the chart to whatever width there is, without
    // regard to a size hint.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // Forward and back again, as one loop of twice the period.
    _pulseController->setDuration(int(2 * halfPeriod.count()));
    // With a half period of 1000 ms a loop lasts 2000: the pulse is 0.5 at 500, 1 at 1000 and 0 at
    // 2000. Equal end values keep the restart from jumping.
    _pulseController->setStartValue(0.0);
    _pulseController->setKeyValueAt(0.5, 1.0);
    _pulseController->setEndValue(0.0);
    _pulseController->setLoopCount(-1);
    connect(_pulseController, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_pulse = v.toReal();
        update();
    });
}

void FlowChart::setPoints(QList<FlowPoint> points) {
    m_points = std::move(points);
    update();
}

bool FlowChart::isPulsing() const {
    return _pulseController->state() == QAbstractAnimation::Running;
}

// The theme is read on each call, so a theme switch shows at the next repaint.
FlowChartPainter FlowChart::painter() const {
    return FlowChartPainter(m_style, core::AppTheme::current().palette().isDark(), m_points,
                            m_pulse);
}

void FlowChart::paintEvent(QPaintEvent *) {
    QPainter p(this);
    painter().paint(p, QSizeF(size()));
}

// A chart nobody sees (under a pushed page, or a closed dashboard) does not tick.
void FlowChart::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // After a stop this begins the loop anew from pulse 0; on a running animation it does nothing.
    _pulseController->start();
}

void FlowChart::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    _pulseController->stop();
}

QWidget *flowTrendBadge(double trendPercent, QWidget *parent) {
    const bool rising = trendPercent >= 0;
    const bool dark = core::AppTheme::current().palette().isDark();
    const QColor ground = dark ? QColor(0x1A, 0x1D, 0x22) : QColor(0xF8, 0xFA, 0xFF);
    // The trend's green or red in a shade that reads on the badge (the light green does not).
    const QColor color = core::readableInk(rising ? QColor("#10B981") : QColor("#EF4444"), ground);
    auto *badge = new QFrame(parent);
    badge->setObjectName(QStringLiteral("flowTrendBadge"));
    badge->setProperty("rising", rising);
    // The selector needs the object name: QLabel is a QFrame too, and a bare type rule would frame
    // the icon and text as well.
    badge->setStyleSheet(QStringLiteral("QFrame#flowTrendBadge{background:%1;border:1px solid "
                                        "rgba(%2,%3,%4,46);border-radius:12px;}")
                             .arg(ground.name())
                             .arg(color.red())
                             .arg(color.green())
                             .arg(color.blue()));
    auto *row = new QHBoxLayout(badge);
    row->setContentsMargins(8, 3, 10, 3);
    row->setSpacing(4);
    auto *icon = new QLabel(badge);
    icon->setPixmap(core::MaterialIcons::pixmap(
        rising ? QStringLiteral("trending_up") : QStringLiteral("trending_down"), 14, color));
    row->addWidget(icon);
    auto *text = new QLabel(trendBadgeText(trendPercent), badge);
    text->setObjectName(QStringLiteral("flowTrendText"));
    text->setStyleSheet(
        QStringLiteral("color:%1;font-size:11px;font-weight:700;").arg(color.name()));
    row->addWidget(text);
    return badge;
}

} // namespace kelmar::dashboards
