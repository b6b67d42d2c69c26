// The fonts bundled as resources: Poppins (the text face, weights 300-800 and italic) and the
// four Material Icons faces. Registered once with QFontDatabase; the theme and the icon helper
// call `ensureLoaded` themselves.
#pragma once

#include <QString>
#include <QStringList>

namespace kelmar::core {

class AppFonts {
public:
    static inline const QString poppins = QStringLiteral("Poppins");

    // Registers every bundled font file (once per process). False when one could not be
    // loaded; the others are still available.
    static bool ensureLoaded();
    // The families registered from the bundled files.
    static QStringList loadedFamilies();
    static bool isLoaded();

    // Holds the registration back until `endDeferral`, which registers them; meanwhile
    // `ensureLoaded` registers nothing (start-up, see AppTheme::holdBackTextAndStyle).
    static void deferLoading();
    static void endDeferral();
};

} // namespace kelmar::core
