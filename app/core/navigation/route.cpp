/*
 * Carries a route from active to completed and wakes those who await its result. The outcome lives
 * in a shared block held by the route and by each pending awaiter, so a waiter can still read the
 * result after the route is deleted.
 */
#include "core/navigation/route.h"

#include "core/navigation/app_navigator.h"

#include <QCoreApplication>
#include <QTimer>

namespace kelmar::core {

Route::Route(AppNavigator *navigator, Kind kind, QWidget *widget, RouteSettings settings)
    : QObject(navigator)
    , m_navigator(navigator)
    , m_kind(kind)
    , m_widget(widget)
    , m_host(widget)
    , m_settings(std::move(settings)) {}

AppNavigator *Route::navigator() const {
    return m_navigator.data();
}

bool Route::isCurrent() const {
    return isActive() && m_navigator && m_navigator->currentRoute() == this;
}

Route *Route::of(const QWidget *widget) {
    AppNavigator *navigator = AppNavigator::of(widget);
    if (!navigator)
        return nullptr;
    for (Route *route : navigator->routes()) {
        // Climbs from the widget to its ancestors: a button in a panel in a page matches at the
        // third step. Testing the host as well finds widgets in a popup's frame that lie outside
        // its content.
        for (const QWidget *w = widget; w; w = w->parentWidget()) {
            if (w == route->m_host || w == route->m_widget)
                return route;
        }
    }
    return nullptr;
}

QCoro::Task<QVariant> Route::result() const {
    // Passes the shared outcome to a static coroutine, which therefore never touches this route
    // after a suspension.
    return awaitOutcome(m_outcome);
}

QCoro::Task<QVariant> Route::awaitOutcome(std::shared_ptr<Outcome> outcome) {
    co_await OutcomeAwaiter(outcome);
    // A copy: every caller of `result()` awaits the same outcome.
    const QVariant result = *outcome->result;
    co_return result;
}

void Route::complete(const QVariant &result) {
    // The first result wins; later calls neither change it nor emit again.
    if (m_outcome->result)
        return;
    // From here isActive() is false, even for an invalid QVariant, because the optional now holds
    // a value.
    m_outcome->result = result;
    // Waiters resume from the event loop, never inside the navigator's own change.
    auto waiters = std::exchange(m_outcome->waiters, {});
    for (auto waiter : waiters)
        QTimer::singleShot(0, QCoreApplication::instance(), [waiter] { waiter.resume(); });
    emit completed(result);
}

RoutePredicate routeNamed(const QString &name) {
    return [name](const Route &route) {
        return route.name() == name;
    };
}

RoutePredicate removeEveryRoute() {
    return [](const Route &) {
        return false;
    };
}

} // namespace kelmar::core
