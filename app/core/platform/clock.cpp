#include "core/platform/clock.h"

#include "core/platform/seam_slot.h"

#include <qcoro/qcorosignal.h>

#include <QTimer>

namespace kelmar::platform {

QCoro::Task<> Clock::sleep(std::chrono::milliseconds delay) {
    detail::SleepToken token;
    singleShot(delay, &token, [&token] { token.fire(); });
    co_await qCoro(&token, &detail::SleepToken::fired);
}

QDateTime QtClock::now() const {
    return QDateTime::currentDateTime();
}

void QtClock::singleShot(std::chrono::milliseconds delay, QObject *context,
                         std::function<void()> fn) {
    QTimer::singleShot(delay, context, std::move(fn));
}

QObject *QtClock::every(std::chrono::milliseconds interval, QObject *context,
                        std::function<void()> fn) {
    auto *timer = new QTimer(context);
    QObject::connect(timer, &QTimer::timeout, timer, std::move(fn));
    timer->start(interval);
    return timer;
}

namespace {
detail::SeamSlot<Clock, QtClock> &slot() {
    static detail::SeamSlot<Clock, QtClock> s;
    return s;
}
} // namespace

Clock &clock() {
    return slot().get();
}

std::unique_ptr<Clock> replaceClock(std::unique_ptr<Clock> next) {
    return slot().replace(std::move(next));
}

} // namespace kelmar::platform
