/*
 * Paints a rounded, bordered box with a soft shadow around one content widget. applyMetrics turns
 * the requested padding and radius, the narrow state and the theme into margins and the members
 * that paintEvent draws from. It runs at the end of construction and again when the window crosses
 * narrowWidth. m_padding and m_radius keep the requested values, so the wide look can be restored.
 */
#include "features/shared/widgets/premium_surface.h"
#include "features/shared/widgets/narrow_window.h"

#include "core/theme/app_theme.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace kelmar {

PremiumSurface::PremiumSurface(QWidget *content, int padding, int radius, QWidget *parent)
    : PremiumSurface(content, QMargins(padding, padding, padding, padding), radius, parent) {}

PremiumSurface::PremiumSurface(QWidget *content, QMargins padding, int radius, QWidget *parent)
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
    // An alpha of 28 out of 255 makes the black about 11 percent opaque.
    shadow->setColor(QColor(0, 0, 0, 28));
    setGraphicsEffect(shadow);
    // Has to follow the creation of the layout, whose margins it sets.
    applyMetrics();
}

void PremiumSurface::resizeEvent(QResizeEvent *event) {
    QFrame::resizeEvent(event);
    if (updateNarrowWindow(*this, narrowWidth, m_narrow))
        applyMetrics();
}

// The narrow padding is equal on all sides and derived from left and right only. 24 on each side
// sums to 48 and becomes 16; 20 on each side stays 20; a left of 30 with a right of 20 becomes 25.
QMargins PremiumSurface::effectivePadding(QMargins padding, bool narrow) {
    if (!narrow)
        return padding;
    const int sides = padding.left() + padding.right();
    const int all = sides == 48 ? 16 : sides / 2;
    return QMargins(all, all, all, all);
}

// The narrow limit only lowers a radius; one already below it is kept.
int PremiumSurface::effectiveRadius(int radius, bool narrow) {
    return narrow ? std::min(radius, narrowMaxRadius) : radius;
}

QColor PremiumSurface::fillColor() {
    return core::AppTheme::current().palette().isDark() ? QColor(0x17, 0x15, 0x1C)
                                                        : QColor(0xFF, 0xFF, 0xFF);
}

void PremiumSurface::applyMetrics() {
    const bool dark = core::AppTheme::current().palette().isDark();
    m_shownRadius = effectiveRadius(m_radius, m_narrow);
    m_fill = fillColor();
    m_border = dark ? QColor(0x2E, 0x2B, 0x33) : QColor(0xE9, 0xE4, 0xF5);
    // The one-pixel border stands inside the widget, around the padding.
    setContentsMargins(1, 1, 1, 1);
    // These margins add to the border's pixel: with a padding of 24 the content starts 25 pixels
    // from the edge.
    layout()->setContentsMargins(effectivePadding(m_padding, m_narrow));
    update();
}

void PremiumSurface::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(m_border, 1));
    painter.setBrush(m_fill);
    // A one-pixel pen is centred on its path, so the half-pixel inset makes it cover whole pixels:
    // at a width of 100 the box runs from 0.5 to 99.5.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Limited to half the shorter side, so that opposite corners cannot overlap: a box 19 high
    // with a radius of 20 is drawn with 9.5.
    const qreal radius = std::min<qreal>(m_shownRadius, std::min(box.width(), box.height()) / 2);
    painter.drawRoundedRect(box, radius, radius);
}

} // namespace kelmar
