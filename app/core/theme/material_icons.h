// Material Icons by name, drawn from the bundled icon fonts. Names are the icon names of the
// Material catalogue ("check_circle", "arrow_back"); a Flutter-style suffix picks the face:
// "home_outlined", "home_rounded", "home_sharp". The icon scales to any size and follows the
// colour it is given (a disabled icon is drawn at 38 % opacity).
#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QString>

#include <optional>

namespace kelmar::core {

enum class IconStyle { Filled, Outlined, Round, Sharp };

class MaterialIcons {
public:
    static QString fontFamily(IconStyle style);
    static QFont font(IconStyle style, int pixelSize);

    // The face and code point of a name (suffix already applied); none for an unknown name.
    struct Glyph {
        IconStyle style = IconStyle::Filled;
        char32_t codepoint = 0;
        QString text() const;
    };
    static std::optional<Glyph> glyph(const QString &name, IconStyle style = IconStyle::Filled);

    // An icon drawing the glyph; an unknown name gives a null icon (and a warning once).
    static QIcon icon(const QString &name, const QColor &color,
                      IconStyle style = IconStyle::Filled);
    // An icon of a checkable button: `off` while unchecked, `on` while checked.
    static QIcon checkableIcon(const QString &name, const QColor &off, const QColor &on,
                               IconStyle style = IconStyle::Filled);
    static QPixmap pixmap(const QString &name, int pixelSize, const QColor &color,
                          IconStyle style = IconStyle::Filled, qreal devicePixelRatio = 1.0);
};

} // namespace kelmar::core
