// The colours of one theme mode. The application style sheet and QPalette are built from it,
// and custom-painted widgets read it (`AppTheme::current().palette()`).
#pragma once

#include "core/theme/theme_mode.h"

#include <QColor>
#include <QString>

class QWidget;

namespace kelmar::core {

struct AppPalette {
    ThemeMode mode = ThemeMode::Light;

    QColor primary; // buttons, focus, progress, text buttons
    QColor onPrimary;
    QColor secondary;
    QColor onSecondary;
    QColor error;
    QColor onError;
    QColor background; // page background
    QColor surface;    // cards, input fill
    QColor onSurface;  // text on surfaces and pages
    QColor divider;    // dividers, card and input borders
    QColor outlinedButtonText;
    QColor success; // success messages (snack bar outline and icon)

    bool isDark() const { return mode == ThemeMode::Dark; }
    // Card borders use the divider colour at half opacity.
    QColor cardBorder() const;
    // Secondary text on surfaces.
    QColor mutedText() const;
    // Style sheet declarations of a note, badge or chip tinted in `color`: a fill of `color` at
    // `alpha` and a text in `color` made readable on this palette's surface.
    QString tinted(const QColor &color, qreal alpha = 0.12) const;

    static AppPalette light();
    static AppPalette dark();
    static AppPalette forMode(ThemeMode mode) { return mode == ThemeMode::Dark ? dark() : light(); }
};

// The contrast ratio of two opaque colours (1 to 21).
double contrastRatio(const QColor &a, const QColor &b);
// `ink` where it stands out of `ground` by at least `ratio`; else the same hue made lighter (on a
// dark ground) or darker (on a light one) until it does: a tinted text, chip or icon made for
// one theme reads in the other.
QColor readableInk(const QColor &ink, const QColor &ground, double ratio = 4.5);

// The fixed palette of the pages shown before sign-in (landing, sign-in, password reset,
// registration): always light, whatever the theme mode.
struct PreLoginPalette {
    static QColor background() { return QColor(0xF4, 0xED, 0xFF); } // lavender
    static QColor accent() { return QColor(0x7C, 0x3A, 0xED); }     // violet
    static QColor text() { return QColor(0x16, 0x0D, 0x1F); }
    static QColor mutedText() { return QColor(0x35, 0x13, 0x4A); }
    static QColor lightAccent() { return QColor(0xC4, 0xA1, 0xFF); }
};

// A label's (or any widget's) text in `color`, through its palette: cheaper than a style sheet of
// its own, which is parsed and polished for every widget that has one.
void setTextColor(QWidget *widget, const QColor &color);

} // namespace kelmar::core
