// The process-wide navigation objects of the main window: `appNavigatorKey`, the handle on the
// root navigator, and `appNavigationObserver`, its only observer, whose navigation tick goes up
// by one on every push, pop, removal and replacement. The tick only counts: listeners (the
// association status guard) use its change as a signal, never its value.
#pragma once

#include "core/navigation/navigator_key.h"
#include "core/navigation/navigator_observer.h"

#include <QObject>

class QWidget;

namespace kelmar::core {

class AppNavigator;

class AppNavigationObserver : public QObject, public NavigatorObserver {
    Q_OBJECT
public:
    explicit AppNavigationObserver(QObject *parent = nullptr);

    int navigationTick() const { return m_tick; }

    void didPush(Route *route, Route *previousRoute) override;
    void didPop(Route *route, Route *previousRoute) override;
    void didRemove(Route *route, Route *previousRoute) override;
    void didReplace(Route *newRoute, Route *oldRoute) override;

signals:
    void navigationTickChanged(int tick);

private:
    void bump();

    int m_tick = 0;
};

extern NavigatorKey appNavigatorKey;
extern AppNavigationObserver appNavigationObserver;

// The navigator that `context` is shown in, else the root navigator (for code outside the
// navigator, e.g. the title bar); null when neither exists. What screens use to show dialogs,
// sheets and snack bars.
AppNavigator *navigatorFor(const QWidget *context);

} // namespace kelmar::core
