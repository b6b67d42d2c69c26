#include "core/theme/app_style_sheet.h"

#include <QStringList>

namespace kelmar::core {

namespace {
// #AARRGGBB is not CSS: style sheets take rgba() for colours with alpha.
QString css(const QColor &c) {
    if (c.alpha() == 255)
        return c.name(QColor::HexRgb).toUpper();
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(c.alpha());
}

QColor withAlpha(QColor c, qreal alpha) {
    c.setAlphaF(alpha);
    return c;
}
} // namespace

QString disabledButtonRule(const AppPalette &p, const QString &selector) {
    return QStringLiteral("%1:disabled { background-color: %2; color: %3; border-color: %2; }")
        .arg(selector, css(withAlpha(p.onSurface, 0.12)), css(withAlpha(p.onSurface, 0.38)));
}

QString buildAppStyleSheet(const AppPalette &p) {
    QStringList rules;
    const QString primary = css(p.primary);
    const QString onPrimary = css(p.onPrimary);
    const QString surface = css(p.surface);
    const QString onSurface = css(p.onSurface);
    const QString divider = css(p.divider);
    const QString disabledFill = css(withAlpha(p.onSurface, 0.12));
    const QString disabledText = css(withAlpha(p.onSurface, 0.38));

    rules << QStringLiteral("QMainWindow, QWidget[page=\"true\"] { background-color: %1; }")
                 .arg(css(p.background));
    // Plain labels, check boxes and radio buttons take their text colour from QPalette (set with
    // the theme), so that a page can still give one its own colour through its palette.
    rules << QStringLiteral("QLabel[muted=\"true\"] { color: %1; }").arg(css(p.mutedText()));

    // Buttons: elevated by default, outlined and text variants.
    rules << QStringLiteral("QPushButton { background-color: %1; color: %2; border: none;"
                            " border-radius: 10px; padding: 12px 20px; }")
                 .arg(primary, onPrimary);
    rules << QStringLiteral("QPushButton:hover { background-color: %1; }")
                 .arg(css(p.primary.lighter(110)));
    rules << QStringLiteral("QPushButton:pressed { background-color: %1; }")
                 .arg(css(p.primary.darker(110)));
    rules << disabledButtonRule(p);
    // A busy button is disabled but keeps its fill under its spinner.
    rules << QStringLiteral("QPushButton[busy=\"true\"]:disabled { background-color: %1; }")
                 .arg(primary);
    // A flat button keeps no fill, as Qt draws one: the primary text on the ground under it.
    rules << QStringLiteral("QPushButton:flat { background-color: transparent; color: %1; }")
                 .arg(primary);
    rules << QStringLiteral("QPushButton:flat:hover { background-color: %1; }")
                 .arg(css(withAlpha(p.primary, 0.08)));
    rules << QStringLiteral("QPushButton:flat:disabled { background-color: transparent;"
                            " color: %1; }")
                 .arg(disabledText);
    rules << QStringLiteral("QPushButton[variant=\"outlined\"] { background-color: transparent;"
                            " color: %1; border: 1px solid %2; padding: 11px 19px; }")
                 .arg(css(p.outlinedButtonText), divider);
    rules << QStringLiteral("QPushButton[variant=\"outlined\"]:hover { background-color: %1; }")
                 .arg(css(withAlpha(p.primary, 0.08)));
    rules << QStringLiteral("QPushButton[variant=\"outlined\"]:disabled { color: %1; }")
                 .arg(disabledText);
    rules << QStringLiteral("QPushButton[variant=\"text\"] { background-color: transparent;"
                            " color: %1; padding: 8px 12px; }")
                 .arg(primary);
    rules << QStringLiteral("QPushButton[variant=\"text\"]:hover { background-color: %1; }")
                 .arg(css(withAlpha(p.primary, 0.08)));
    rules << QStringLiteral("QPushButton[variant=\"text\"]:disabled { color: %1; }")
                 .arg(disabledText);

    // Tab bars: the theme's own, not the platform's grey boxes; the current tab in the primary
    // colour over its underline.
    rules << QStringLiteral("QTabWidget::pane { border: none; background: transparent; }");
    rules << QStringLiteral("QTabBar { background: transparent; }");
    rules << QStringLiteral("QTabBar::tab { background: transparent; color: %1; border: none;"
                            " border-bottom: 2px solid transparent; padding: 10px 16px;"
                            " font-weight: 600; }")
                 .arg(css(p.mutedText()));
    rules << QStringLiteral("QTabBar::tab:selected { color: %1; border-bottom: 2px solid %1; }")
                 .arg(primary);
    rules << QStringLiteral("QTabBar::tab:hover:!selected { color: %1; }").arg(onSurface);
    rules << QStringLiteral("QTabBar::tab:disabled { color: %1; }").arg(disabledText);

    // Cards.
    rules << QStringLiteral("QFrame[card=\"true\"] { background-color: %1; border: 1px solid %2;"
                            " border-radius: 16px; }")
                 .arg(surface, css(p.cardBorder()));

    // Inputs. The focused border is 2 px, so the padding shrinks by 1 px to keep the size.
    const QString inputs = QStringLiteral("QLineEdit, QTextEdit, QPlainTextEdit, QComboBox, "
                                          "QSpinBox, QDoubleSpinBox, QDateEdit, QTimeEdit");
    rules << QStringLiteral("%1 { background-color: %2; color: %3; border: 1px solid %4;"
                            " border-radius: 12px; padding: 14px 16px;"
                            " selection-background-color: %5; selection-color: %6; }")
                 .arg(inputs, surface, onSurface, divider, primary, onPrimary);
    QStringList focused;
    QStringList disabled;
    for (const QString &type : inputs.split(QStringLiteral(", "))) {
        focused << type + QStringLiteral(":focus");
        disabled << type + QStringLiteral(":disabled");
    }
    rules << QStringLiteral("%1 { border: 2px solid %2; padding: 13px 15px; }")
                 .arg(focused.join(QStringLiteral(", ")), primary);
    rules << QStringLiteral("%1 { border: none; padding: 15px 17px; color: %2; }")
                 .arg(disabled.join(QStringLiteral(", ")), disabledText);
    rules << QStringLiteral("QComboBox::drop-down { border: none; width: 28px; }");
    // A styled drop-down draws no arrow of its own: the theme's, in a grey that reads on both
    // grounds. The pop-up is a plain list as tall as its items (up to ten), not the platform's
    // menu that scrolls a short list.
    rules << QStringLiteral("QComboBox::down-arrow { image: url(:/assets/images/combo_arrow.svg);"
                            " width: 20px; height: 20px; }");
    rules << QStringLiteral("QComboBox { combobox-popup: 0; }");
    rules << QStringLiteral("QComboBox QAbstractItemView { background-color: %1; color: %2;"
                            " border: 1px solid %3; selection-background-color: %4;"
                            " selection-color: %2; outline: 0; }")
                 .arg(surface, onSurface, divider, css(withAlpha(p.primary, 0.16)));

    // Check boxes and radio buttons: the theme's own boxes, not the platform's (which draws them
    // in the light palette's greys whatever the ground): an outline that reads on the page and
    // on cards when unchecked, the primary fill with a white mark when checked.
    const QString outline = css(p.outlinedButtonText);
    rules << QStringLiteral("QCheckBox, QRadioButton { spacing: 8px; }");
    rules << QStringLiteral("QCheckBox::indicator, QRadioButton::indicator { width: 14px;"
                            " height: 14px; border: 2px solid %1; background-color: transparent; }"
                            " QCheckBox::indicator { border-radius: 4px; }"
                            " QRadioButton::indicator { border-radius: 9px; }")
                 .arg(outline);
    rules << QStringLiteral("QCheckBox::indicator:hover, QRadioButton::indicator:hover {"
                            " border-color: %1; }")
                 .arg(primary);
    rules << QStringLiteral("QCheckBox::indicator:checked, QCheckBox::indicator:indeterminate {"
                            " background-color: %1; border-color: %1;"
                            " image: url(:/assets/images/check_mark.svg); }")
                 .arg(primary);
    rules << QStringLiteral("QRadioButton::indicator:checked { border-color: %1;"
                            " background-color: qradialgradient(cx: 0.5, cy: 0.5, radius: 0.5,"
                            " fx: 0.5, fy: 0.5, stop: 0 %1, stop: 0.55 %1, stop: 0.6 transparent,"
                            " stop: 1 transparent); }")
                 .arg(primary);
    rules << QStringLiteral("QCheckBox::indicator:disabled, QRadioButton::indicator:disabled {"
                            " border-color: %1; }"
                            " QCheckBox::indicator:checked:disabled { background-color: %1; }")
                 .arg(disabledText);

    // Chips (QPushButton[variant="chip"], checkable): outlined and quiet when not selected; a
    // primary tint, border and text when selected.
    const QString chipInk = css(readableInk(p.primary, p.surface));
    rules << QStringLiteral("QPushButton[variant=\"chip\"] { background-color: transparent;"
                            " color: %1; border: 1px solid %2; border-radius: 16px;"
                            " padding: 6px 12px; }")
                 .arg(css(p.outlinedButtonText), divider);
    rules << QStringLiteral("QPushButton[variant=\"chip\"]:hover { background-color: %1; }")
                 .arg(css(withAlpha(p.primary, 0.08)));
    rules << QStringLiteral("QPushButton[variant=\"chip\"]:checked { background-color: %1;"
                            " color: %2; border: 1px solid %3; font-weight: 600; }")
                 .arg(css(withAlpha(p.primary, 0.16)), chipInk, primary);
    rules << QStringLiteral("QPushButton[variant=\"chip\"]:disabled { background-color:"
                            " transparent; color: %1; }")
                 .arg(disabledText);

    // Progress.
    rules << QStringLiteral("QProgressBar { background-color: %1; border: none; border-radius: 4px;"
                            " text-align: center; color: transparent; max-height: 8px; }")
                 .arg(css(withAlpha(p.primary, 0.16)));
    rules << QStringLiteral("QProgressBar::chunk { background-color: %1; border-radius: 4px; }")
                 .arg(primary);

    // App bars: transparent and flat, title 18 semi-bold in the text-on-surface colour.
    rules << QStringLiteral("QWidget[appBar=\"true\"] { background: transparent; border: none; }");
    rules << QStringLiteral("QLabel[appBarTitle=\"true\"] { color: %1; font-size: 18px;"
                            " font-weight: 600; }")
                 .arg(onSurface);

    // Dividers, scroll areas, tool tips, menus.
    rules << QStringLiteral("QFrame[frameShape=\"4\"], QFrame[frameShape=\"5\"] { color: %1;"
                            " background-color: %1; border: none; max-height: 1px; }")
                 .arg(divider);
    rules << QStringLiteral("QScrollArea { background: transparent; border: none; }");
    rules << QStringLiteral("QScrollBar:vertical { background: transparent; width: 10px;"
                            " margin: 0; }"
                            " QScrollBar::handle:vertical { background: %1; border-radius: 5px;"
                            " min-height: 32px; }"
                            " QScrollBar:horizontal { background: transparent; height: 10px;"
                            " margin: 0; }"
                            " QScrollBar::handle:horizontal { background: %1; border-radius: 5px;"
                            " min-width: 32px; }"
                            " QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"
                            " QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
                 .arg(divider);
    rules << QStringLiteral("QToolTip { background-color: %1; color: %2; border: 1px solid %3;"
                            " border-radius: 6px; padding: 6px 8px; }")
                 .arg(surface, onSurface, divider);
    rules << QStringLiteral("QMenu { background-color: %1; color: %2; border: 1px solid %3;"
                            " border-radius: 8px; padding: 4px; }"
                            " QMenu::item { padding: 8px 16px; border-radius: 6px; }"
                            " QMenu::item:selected { background-color: %4; }")
                 .arg(surface, onSurface, divider, css(withAlpha(p.primary, 0.12)));
    return rules.join(QLatin1Char('\n'));
}

} // namespace kelmar::core
