/*
 * Suspends on the push until the page closes, and guards `from` with a QPointer because it may be
 * destroyed during that wait.
 */
#include "features/voting/widgets/voting_navigation.h"

#include "core/navigation/app_navigator.h"

#include <QPointer>

namespace kelmar::voting {

QCoro::Task<> pushThen(QWidget *from, QWidget *page, std::function<void()> then) {
    QPointer<QWidget> self(from);
    auto *navigator = core::AppNavigator::of(from);
    if (!navigator) {
        delete page;
        co_return;
    }
    co_await navigator->push(page);
    if (self && then)
        then();
}

} // namespace kelmar::voting
