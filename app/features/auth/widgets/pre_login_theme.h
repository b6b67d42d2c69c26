// The fixed light look of the pages shown before sign-in (landing, sign-in, password reset,
// registration, about): lavender page, violet accent, white rounded inputs, Poppins. Applied to
// the page itself, so it holds whatever theme mode the application is in.
#pragma once

#include <QColor>
#include <QString>

class QWidget;

namespace kelmar::auth {

class PreLoginTheme {
public:
    static QColor errorRed() { return QColor(0xEF, 0x44, 0x44); }
    static QColor successGreen() { return QColor(0x10, 0xB9, 0x81); }

    // Gives `page` the pre-login palette and style sheet and asks for the light system bars.
    static void apply(QWidget *page);
    // The platforms with system bars take them in the page colour with dark icons; the
    // desktop has none, so this only records the request.
    static void requestLightSystemBars();
    static int systemBarRequests();

    static QString styleSheet();
};

// The e-mail format check of the sign-in, reset and registration forms: the whole text, as
// typed (not trimmed), matches ^[\w-\.]+@([\w-]+\.)+[\w-]{2,4}$ with ASCII word characters.
bool isValidEmailFormat(const QString &text);

} // namespace kelmar::auth
