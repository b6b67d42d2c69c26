// What a button, tab or check box paints for its text: a single "&" marks the next letter as a
// keyboard shortcut and is not shown, "&&" shows one "&".
#pragma once

#include <QString>

namespace kelmar::test {

inline QString shownMnemonicText(const QString &text) {
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('&')) {
            shown += text.at(i);
        } else if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('&')) {
            shown += QLatin1Char('&');
            ++i;
        }
    }
    return shown;
}

} // namespace kelmar::test
