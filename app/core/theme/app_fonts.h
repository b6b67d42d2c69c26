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

    // Start-up: holds the registration back until `endDeferral`, which registers them. The
    // splash's first frame draws no text, and the first registration reads the system's whole
    // font configuration, which would hold that frame back by some 10 ms. Meanwhile
    // `ensureLoaded` registers nothing.
    static void deferLoading();
    static void endDeferral();
};

} // namespace kelmar::core
