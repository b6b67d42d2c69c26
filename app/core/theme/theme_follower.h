// Widgets whose colours, style sheets or icons are made from the theme in force follow a theme
// switch: `followTheme` runs a widget's styling now and again after every change of theme
// (`AppTheme::apply` putting another theme in force), for as long as its owner lives.
#pragma once

#include <QObject>

#include <functional>

namespace kelmar::core {

class ThemeChanges final : public QObject {
    Q_OBJECT

public:
    static ThemeChanges &instance();

signals:
    // After the application's palette, font and style sheet of the new theme are in force.
    void changed();
};

// Runs `restyle` now and after every theme change while `owner` lives.
void followTheme(QObject *owner, std::function<void()> restyle);
// Runs `restyle` after every theme change while `owner` lives (not now).
void onThemeChange(QObject *owner, std::function<void()> restyle);

} // namespace kelmar::core
