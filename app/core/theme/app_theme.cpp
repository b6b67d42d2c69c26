/*
 * Turns a palette into a QPalette and a style sheet once per theme, and puts them on the
 * application when the theme is applied. The light and dark themes are created on first use and
 * live until the program ends, so the pointer to the current one stays valid. During start-up the
 * style sheet and fonts can be held back: applying then still sets font and palette, and the
 * release adds the rest.
 */
#include "core/theme/app_theme.h"

#include "core/theme/app_fonts.h"
#include "core/theme/app_style_sheet.h"
#include "core/theme/app_typography.h"
#include "core/theme/theme_follower.h"

#include <QApplication>

namespace kelmar::core {

namespace {
// Null until a theme is first applied; `current` answers with the light theme until then.
const AppTheme *g_current = nullptr;
bool g_holdingBack = false;

QPalette toQPalette(const AppPalette &p) {
    QPalette q;
    const QColor disabledText = [&] {
        QColor c = p.onSurface;
        c.setAlphaF(0.38);
        return c;
    }();
    q.setColor(QPalette::Window, p.background);
    q.setColor(QPalette::WindowText, p.onSurface);
    q.setColor(QPalette::Base, p.surface);
    q.setColor(QPalette::AlternateBase, p.background);
    q.setColor(QPalette::Text, p.onSurface);
    q.setColor(QPalette::PlaceholderText, p.mutedText());
    q.setColor(QPalette::Button, p.surface);
    q.setColor(QPalette::ButtonText, p.onSurface);
    q.setColor(QPalette::BrightText, p.onPrimary);
    q.setColor(QPalette::Highlight, p.primary);
    q.setColor(QPalette::HighlightedText, p.onPrimary);
    q.setColor(QPalette::Link, p.primary);
    q.setColor(QPalette::LinkVisited, p.primary);
    q.setColor(QPalette::ToolTipBase, p.surface);
    q.setColor(QPalette::ToolTipText, p.onSurface);
    q.setColor(QPalette::Light, p.surface);
    q.setColor(QPalette::Midlight, p.divider);
    q.setColor(QPalette::Mid, p.divider);
    q.setColor(QPalette::Dark, p.divider);
    q.setColor(QPalette::Shadow, QColor(0, 0, 0, 60));
    // Has to follow the calls above, which name no group and so fill the disabled one as well;
    // placed earlier, the faint text would be overwritten.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        q.setColor(QPalette::Disabled, role, disabledText);
    return q;
}
} // namespace

// The QPalette and the sheet are built from m_palette, not from the moved-from parameter, so
// m_palette must stay declared before them in the class.
AppTheme::AppTheme(AppPalette palette)
    : m_palette(std::move(palette))
    , m_qpalette(toQPalette(m_palette))
    , m_styleSheet(buildAppStyleSheet(m_palette)) {}

const AppTheme &AppTheme::lightTheme() {
    static const AppTheme theme(AppPalette::light());
    return theme;
}

const AppTheme &AppTheme::darkTheme() {
    static const AppTheme theme(AppPalette::dark());
    return theme;
}

const AppTheme &AppTheme::forMode(ThemeMode mode) {
    return mode == ThemeMode::Dark ? darkTheme() : lightTheme();
}

const AppTheme &AppTheme::current() {
    return g_current ? *g_current : lightTheme();
}

QFont AppTheme::defaultFont() const {
    return AppTypography::defaultFont();
}

void AppTheme::apply() const {
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    // Re-applying the same sheet re-polishes every widget: skip it when nothing would change.
    if (g_current == this && (!app || app->styleSheet() == m_styleSheet))
        return;
    // Set before the signal goes out, so that a listener asking for `current` gets the new theme.
    g_current = this;
    AppFonts::ensureLoaded();
    QApplication::setFont(defaultFont());
    QApplication::setPalette(m_qpalette);
    // While held back, the theme is only remembered as current, and its sheet is set on release.
    if (app && !g_holdingBack)
        app->setStyleSheet(m_styleSheet);
    emit ThemeChanges::instance().changed();
}

void AppTheme::holdBackTextAndStyle() {
    g_holdingBack = true;
    AppFonts::deferLoading();
}

void AppTheme::releaseTextAndStyle() {
    // Without a hold there is nothing to release, so a second call has no effect.
    if (!g_holdingBack)
        return;
    g_holdingBack = false;
    // The fonts come before the sheet, so they are registered by the time it polishes the widgets.
    AppFonts::endDeferral();
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        app->setStyleSheet(current().m_styleSheet);
}

} // namespace kelmar::core
