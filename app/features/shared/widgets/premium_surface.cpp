#include "features/shared/widgets/premium_surface.h"

#include "core/theme/app_theme.h"

#include <QGraphicsDropShadowEffect>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace kelmar {

PremiumSurface::PremiumSurface(QWidget *content, int padding, int radius, QWidget *parent)
    : QFrame(parent)
    , m_padding(padding)
    , m_radius(radius) {
    setObjectName(QStringLiteral("premiumSurface"));
    auto *layout = new QVBoxLayout(this);
    if (content)
        layout->addWidget(content);
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(24);
    shadow->setOffset(0, 6);
    shadow->setColor(QColor(0, 0, 0, 28));
    setGraphicsEffect(shadow);
    applyMetrics();
}

void PremiumSurface::resizeEvent(QResizeEvent *event) {
    QFrame::resizeEvent(event);
    const QWidget *top = window();
    const bool narrow = top && top->width() < narrowWidth;
    if (narrow != m_narrow) {
        m_narrow = narrow;
        applyMetrics();
    }
}

void PremiumSurface::applyMetrics() {
    const bool dark = core::AppTheme::current().palette().isDark();
    const int padding = m_narrow ? m_padding / 2 : m_padding;
    const int radius = m_narrow ? std::min(m_radius, 20) : m_radius;
    layout()->setContentsMargins(padding, padding, padding, padding);
    setStyleSheet(QStringLiteral("QFrame#premiumSurface{background:%1;border:1px solid %2;"
                                 "border-radius:%3px;}")
                      .arg(dark ? QStringLiteral("#17151C") : QStringLiteral("#FFFFFF"),
                           dark ? QStringLiteral("#2E2B33") : QStringLiteral("#E9E4F5"))
                      .arg(radius));
}

} // namespace kelmar
