// The one application style sheet, generated from a palette. Widgets opt into the variants
// through dynamic properties (set them before the widget is first polished, or re-polish):
//
//   QPushButton              elevated button: primary fill, 10 px corners, 20 x 12 padding
//   QPushButton[variant="outlined"]   outlined button in the outlined-text colour
//   QPushButton[variant="text"]       text button in the primary colour
//   QPushButton[variant="chip"]       checkable chip: outlined, tinted in the primary when checked
//   QFrame[card="true"]      flat card: surface fill, 16 px corners, divider border at 50 %
//   QWidget[page="true"]     page background
//   QWidget[appBar="true"]   transparent, flat app bar; QLabel[appBarTitle="true"] its title
//   QLabel[muted="true"]     secondary text
//
// Inputs (line edits, text edits, combo and spin boxes) are filled with the surface colour,
// 12 px corners, 16 x 14 padding, a divider border when enabled, none when disabled, and a
// 2 px primary border with focus. Check boxes and radio buttons draw the theme's own boxes.
// Fonts are not set here (the application font is Poppins), so that a widget's own setFont()
// keeps working.
#pragma once

#include "core/theme/app_palette.h"

#include <QString>

namespace kelmar::core {

QString buildAppStyleSheet(const AppPalette &palette);
// The theme's disabled look for the buttons `selector` names (a faint fill of the text colour and
// a faint text): for a page's own button sheet, whose rules take precedence over the theme's.
QString disabledButtonRule(const AppPalette &palette,
                           const QString &selector = QStringLiteral("QPushButton"));

} // namespace kelmar::core
