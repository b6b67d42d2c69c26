/*
 * Gives a page a light look of its own through a palette, a font and a style sheet, all set on the
 * page and so reaching its children. The sheet is the application's sheet built from a light
 * palette with some colours replaced, followed by a few rules of its own. Next to that stand a
 * process-wide count of system bar requests and the e-mail format check.
 */
#include "features/auth/widgets/pre_login_theme.h"

#include "core/theme/app_palette.h"
#include "core/theme/app_style_sheet.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/widgets/window_title_bar.h"

#include <QRegularExpression>
#include <QWidget>

namespace kelmar::auth {

namespace {
int g_systemBarRequests = 0;
}

QString PreLoginTheme::styleSheet() {
    // Built at the first call and shared by all pages after it; later palette changes do not reach
    // it.
    static const QString sheet = [] {
        core::AppPalette p = core::AppPalette::light();
        p.background = core::PreLoginPalette::background();
        p.primary = core::PreLoginPalette::accent();
        p.onPrimary = Qt::white;
        p.surface = Qt::white;
        p.onSurface = core::PreLoginPalette::text();
        p.divider = QColor(0xE5, 0xE7, 0xEB);
        p.outlinedButtonText = core::PreLoginPalette::accent();
        QString s = core::buildAppStyleSheet(p);
        // Appended last, so at equal specificity these rules win over those before them.
        s += QStringLiteral("\nQWidget[preLogin=\"true\"] { background-color: #F4EDFF; }"
                            "\nQLabel { color: #160D1F; background: transparent; }"
                            "\nQLabel[muted=\"true\"] { color: #35134A; }"
                            "\nQCheckBox { color: #160D1F; }");
        return s;
    }();
    return sheet;
}

void PreLoginTheme::apply(QWidget *page) {
    page->setProperty(WindowTitleBar::lightPageProperty, true);
    page->setAttribute(Qt::WA_StyledBackground, true);
    QPalette pal = core::AppTheme::lightTheme().qpalette();
    pal.setColor(QPalette::Window, core::PreLoginPalette::background());
    pal.setColor(QPalette::WindowText, core::PreLoginPalette::text());
    pal.setColor(QPalette::Text, core::PreLoginPalette::text());
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Highlight, core::PreLoginPalette::accent());
    page->setPalette(pal);
    page->setAutoFillBackground(true);
    page->setFont(core::AppTypography::defaultFont());
    page->setStyleSheet(styleSheet());
    requestLightSystemBars();
}

void PreLoginTheme::requestLightSystemBars() {
    ++g_systemBarRequests;
}

int PreLoginTheme::systemBarRequests() {
    return g_systemBarRequests;
}

// The domain needs a dot and an ending of 2 to 4 characters, so one ending in ".museum" is
// refused, as is a plus sign before the @.
bool isValidEmailFormat(const QString &text) {
    // [\w-\.] written out: letters, digits, underscore, hyphen and dot (ASCII only).
    static const QRegularExpression pattern(
        QStringLiteral("^[A-Za-z0-9_\\-.]+@([A-Za-z0-9_\\-]+\\.)+[A-Za-z0-9_\\-]{2,4}\\z"));
    // The pattern ends in \z because $ would also let a trailing newline through.
    return pattern.match(text).hasMatch();
}

} // namespace kelmar::auth
