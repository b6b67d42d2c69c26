// A text for a button, a tab or a check box as it stands: those widgets take a single "&" for
// the mark of a keyboard shortcut ("Create & publish" would lose it and underline the space).
#pragma once

#include <QString>

namespace kelmar::core {

inline QString buttonText(QString text) {
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace kelmar::core
