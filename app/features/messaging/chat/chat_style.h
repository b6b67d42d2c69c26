// The colours the chat screens give meaning to, by theme.
#pragma once

#include "core/theme/app_theme.h"

#include <QColor>

namespace kelmar::messaging::chat_style {

inline const QColor accent{0x7C, 0x3A, 0xED};
inline const QColor danger{0xEF, 0x44, 0x44};
inline const QColor online{0x10, 0xB9, 0x81};

inline bool dark() {
    return core::AppTheme::current().mode() == core::ThemeMode::Dark;
}
inline QColor strongText() {
    return dark() ? QColor(0xF5, 0xF7, 0xFA) : QColor(0x35, 0x13, 0x4A);
}
inline QColor mutedText() {
    return dark() ? QColor(0x9A, 0xA3, 0xB4) : QColor(0x5A, 0x6B, 0x7C);
}
// The rules between rows and around bars: the theme's divider.
inline QColor divider() {
    return core::AppTheme::current().palette().divider;
}
inline QColor barBackground() {
    return dark() ? QColor(0x12, 0x14, 0x17) : QColor(Qt::white);
}
inline QString css(const QColor &c) {
    return c.name(QColor::HexArgb);
}

} // namespace kelmar::messaging::chat_style
