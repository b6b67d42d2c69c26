// The wrapper that places the navigator, and with it every route, inside the association status
// guard, which watches the session's association for the whole run.
#pragma once

class QWidget;

namespace kelmar::app {

// Returns the widget that holds `navigator` (an empty box when there is none).
QWidget *wrapInStatusGuard(QWidget *navigator, QWidget *parent);

} // namespace kelmar::app
