/*
 * Reads a tracked pointer that Qt clears when the navigator is destroyed.
 */
#include "core/navigation/navigator_key.h"

#include "core/navigation/app_navigator.h"

namespace kelmar::core {

AppNavigator *NavigatorKey::currentState() const {
    return m_navigator.data();
}

} // namespace kelmar::core
