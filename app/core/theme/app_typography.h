// Text styles of the application: Poppins in the Material 3 type scale. Sizes are logical
// pixels. `font(size, weight)` is the building block for the styles screens give by size and
// weight ("14 pixels, medium weight").
#pragma once

#include <QFont>

namespace kelmar::core {

class AppTypography {
public:
    static QFont font(qreal pixelSize, QFont::Weight weight = QFont::Normal, bool italic = false);

    static QFont displayLarge() { return font(57); }
    static QFont displayMedium() { return font(45); }
    static QFont displaySmall() { return font(36); }
    static QFont headlineLarge() { return font(32); }
    static QFont headlineMedium() { return font(28); }
    static QFont headlineSmall() { return font(24); }
    static QFont titleLarge() { return font(22); }
    static QFont titleMedium() { return font(16, QFont::Medium); }
    static QFont titleSmall() { return font(14, QFont::Medium); }
    static QFont bodyLarge() { return font(16); }
    static QFont bodyMedium() { return font(14); }
    static QFont bodySmall() { return font(12); }
    static QFont labelLarge() { return font(14, QFont::Medium); }
    static QFont labelMedium() { return font(12, QFont::Medium); }
    static QFont labelSmall() { return font(11, QFont::Medium); }
    // App bar titles: 18, semi-bold.
    static QFont appBarTitle() { return font(18, QFont::DemiBold); }

    // The application's default font (body medium).
    static QFont defaultFont() { return bodyMedium(); }
};

} // namespace kelmar::core
