/*
 * Builds the light and dark palettes from a common base and derives further colours from them. The
 * contrast functions work on relative luminance, and `readableInk` uses them to shift a colour's
 * lightness until it stands out from its ground. `tinted` relies on that for its text colour.
 */
#include "core/theme/app_palette.h"

#include <QPalette>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace kelmar::core {

namespace {
// Sets only what both modes have in common. The remaining colours are still invalid QColors here,
// so `light` and `dark` each have to fill them in.
AppPalette shared(ThemeMode mode) {
    AppPalette p;
    p.mode = mode;
    p.primary = QColor(0x7C, 0x3A, 0xED);
    p.onPrimary = QColor(0xF4, 0xED, 0xFF);
    p.secondary = QColor(0x35, 0x13, 0x4A);
    p.onSecondary = QColor(0xF4, 0xED, 0xFF);
    p.error = QColor(0xEF, 0x44, 0x44);
    p.success = QColor(0x10, 0xB9, 0x81);
    return p;
}
} // namespace

AppPalette AppPalette::light() {
    AppPalette p = shared(ThemeMode::Light);
    p.onError = QColor(Qt::white);
    p.background = QColor(0xF8, 0xFA, 0xFF);
    p.surface = QColor(Qt::white);
    p.onSurface = QColor(0x35, 0x13, 0x4A);
    p.divider = QColor(0xE5, 0xE7, 0xEB);
    p.outlinedButtonText = QColor(0x5A, 0x6B, 0x7C);
    return p;
}

AppPalette AppPalette::dark() {
    AppPalette p = shared(ThemeMode::Dark);
    p.onError = QColor(Qt::black);
    p.background = QColor(0x0A, 0x0C, 0x10);
    p.surface = QColor(0x12, 0x14, 0x17);
    p.onSurface = QColor(0xF5, 0xF7, 0xFA);
    p.divider = QColor(0x2A, 0x2E, 0x35);
    p.outlinedButtonText = QColor(0x9A, 0xA3, 0xB4);
    return p;
}

QColor AppPalette::cardBorder() const {
    QColor c = divider;
    c.setAlphaF(0.5);
    return c;
}

QColor AppPalette::mutedText() const {
    QColor c = onSurface;
    c.setAlphaF(0.7);
    return c;
}

QString AppPalette::tinted(const QColor &color, qreal alpha) const {
    return QStringLiteral("background-color: rgba(%1, %2, %3, %4); color: %5;")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(int(alpha * 255))
        .arg(readableInk(color, surface).name());
}

namespace {
double relativeLuminance(const QColor &c) {
    const auto channel = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
} // namespace

double contrastRatio(const QColor &a, const QColor &b) {
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    // Lighter over darker, so the order of the arguments does not matter. White and black give
    // 1.05 / 0.05 = 21, two equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableInk(const QColor &ink, const QColor &ground, double ratio) {
    if (contrastRatio(ink, ground) >= ratio)
        return ink;
    // Around 0.18 both directions offer about the same room: white reaches 1.05 / 0.23 = 4.57 and
    // black 0.23 / 0.05 = 4.6, so the default ratio of 4.5 can be met on either side.
    const bool lighten = relativeLuminance(ground) < 0.18;
    QColor c = ink.toHsl();
    // setHslF without an alpha argument makes the colour opaque, so the ink's own alpha is kept
    // aside and put back at the end.
    const int alpha = ink.alpha();
    // Twenty steps of 0.05 span the whole lightness range. A ratio that even the end of the range
    // cannot meet returns the last colour tried.
    for (int step = 0; step < 20; ++step) {
        const double l = c.lightnessF();
        c.setHslF(c.hslHueF(), c.hslSaturationF(),
                  lighten ? std::min(1.0, l + 0.05) : std::max(0.0, l - 0.05));
        if (contrastRatio(c, ground) >= ratio)
            break;
    }
    QColor out = c.toRgb();
    out.setAlpha(alpha);
    return out;
}

void setTextColor(QWidget *widget, const QColor &color) {
    QPalette palette = widget->palette();
    // No colour group is given, so the disabled state gets this colour too.
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

} // namespace kelmar::core
