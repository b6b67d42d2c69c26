#include "core/theme/app_palette.h"

namespace kelmar::core {

namespace {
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

} // namespace kelmar::core
