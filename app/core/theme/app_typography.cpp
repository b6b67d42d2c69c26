#include "core/theme/app_typography.h"

#include "core/theme/app_fonts.h"

namespace kelmar::core {

QFont AppTypography::font(qreal pixelSize, QFont::Weight weight, bool italic) {
    AppFonts::ensureLoaded();
    QFont f(AppFonts::poppins);
    // Qt takes whole pixels only; sizes like 13.5 go through the point size at 96 dpi.
    if (qFuzzyCompare(pixelSize, qRound(pixelSize)))
        f.setPixelSize(qRound(pixelSize));
    else
        f.setPointSizeF(pixelSize * 72.0 / 96.0);
    f.setWeight(weight);
    f.setItalic(italic);
    return f;
}

} // namespace kelmar::core
