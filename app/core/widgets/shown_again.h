// A widget shown again after something covered it (a page pushed over its page, then popped):
// `callback` runs on each such return, never on the first showing, and not when only the window
// was minimised and restored. A card that loads once reads again with it what may have changed
// while another page was in front.
#pragma once

#include <functional>

class QWidget;

namespace kelmar::core {

void onShownAgain(QWidget *widget, std::function<void()> callback);

} // namespace kelmar::core
