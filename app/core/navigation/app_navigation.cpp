/*
 * Defines the main window's navigation globals and turns each observed route change into one
 * signal through bump().
 */
#include "core/navigation/app_navigation.h"

#include "core/navigation/app_navigator.h"

namespace kelmar::core {

NavigatorKey appNavigatorKey;
AppNavigationObserver appNavigationObserver;

AppNavigationObserver::AppNavigationObserver(QObject *parent)
    : QObject(parent) {}

void AppNavigationObserver::didPush(Route *, Route *) {
    bump();
}
void AppNavigationObserver::didPop(Route *, Route *) {
    bump();
}
void AppNavigationObserver::didRemove(Route *, Route *) {
    bump();
}
void AppNavigationObserver::didReplace(Route *, Route *) {
    bump();
}

AppNavigator *navigatorFor(const QWidget *context) {
    // The nearest enclosing navigator wins, so a widget inside a nested one does not reach the
    // root.
    if (AppNavigator *own = AppNavigator::of(context))
        return own;
    return appNavigatorKey.currentState();
}

void AppNavigationObserver::bump() {
    // Counted before emitting, so listeners reading navigationTick() see the new value.
    ++m_tick;
    emit navigationTickChanged(m_tick);
}

} // namespace kelmar::core
