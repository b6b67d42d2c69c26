// A handle on one navigator that code outside the view tree can hold (the status guard, the
// sign-out paths): `currentState()` is the navigator while it exists, else null.
#pragma once

#include <QPointer>

namespace kelmar::core {

class AppNavigator;

class NavigatorKey {
public:
    AppNavigator *currentState() const;

private:
    friend class AppNavigator;
    QPointer<AppNavigator> m_navigator;
};

} // namespace kelmar::core
