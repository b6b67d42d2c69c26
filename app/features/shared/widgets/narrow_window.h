// The shared widgets change their metrics when their window crosses a width, not their own
// width, so that a card and the page around it switch together.
#pragma once

#include <QWidget>

namespace kelmar {

// Sets `narrow` to whether `widget`'s window is narrower than `width`; true when that changed.
inline bool updateNarrowWindow(const QWidget &widget, int width, bool &narrow) {
    const QWidget *top = widget.window();
    const bool now = top && top->width() < width;
    if (now == narrow)
        return false;
    narrow = now;
    return true;
}

} // namespace kelmar
