// The visible way back of a pre-login page that has no app bar: a round back arrow at the page's
// top-left corner, over its content, that sends the page a back request (what Alt+Left does:
// the page may refuse it or replace itself). Shown only while there is somewhere to go back to:
// a route below the page, or a page that answers back requests itself.
#pragma once

class QToolButton;
class QWidget;

namespace kelmar::auth {

// Object name "backButton".
QToolButton *addBackArrow(QWidget *page);

} // namespace kelmar::auth
