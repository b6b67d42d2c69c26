// The light and the dark theme of the application: palette, QPalette, style sheet and the
// Poppins default font. `apply` puts one in force for the whole application; the root view
// applies the mode of `themeModeProvider` at start and after every change.
#pragma once

#include "core/theme/app_palette.h"
#include "core/theme/theme_mode.h"

#include <QFont>
#include <QPalette>
#include <QString>

namespace kelmar::core {

class AppTheme {
public:
    static const AppTheme &lightTheme();
    static const AppTheme &darkTheme();
    static const AppTheme &forMode(ThemeMode mode);
    // The theme last applied (light before any).
    static const AppTheme &current();

    ThemeMode mode() const { return m_palette.mode; }
    const AppPalette &palette() const { return m_palette; }
    const QPalette &qpalette() const { return m_qpalette; }
    const QString &styleSheet() const { return m_styleSheet; }
    QFont defaultFont() const;

    // Sets the application's palette, style sheet and font. Does nothing when this theme is
    // already in force.
    void apply() const;

    // Start-up with the splash, which draws neither text nor styled widgets: until
    // `releaseTextAndStyle`, `apply` sets the palette but leaves the fonts unregistered and the
    // style sheet unset (registering the fonts reads the system's whole font configuration,
    // and the style sheet is parsed and polished into every widget: some 10 ms together).
    static void holdBackTextAndStyle();
    // Registers the fonts and sets the style sheet of the theme in force.
    static void releaseTextAndStyle();

private:
    explicit AppTheme(AppPalette palette);

    AppPalette m_palette;
    QPalette m_qpalette;
    QString m_styleSheet;
};

} // namespace kelmar::core
