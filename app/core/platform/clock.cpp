#include "core/platform/clock.h"

#include "core/platform/seam_slot.h"

#include <QTimer>

#include <coroutine>

namespace kelmar::platform {

namespace {

// Resumes the sleeping coroutine straight from the clock's callback, so that a test clock's
// advance() runs the code after the sleep before it returns.
struct SleepAwaiter {
    Clock *clock;
    std::chrono::milliseconds delay;
    QObject *guard;

    bool await_ready() const noexcept { return delay.count() <= 0; }
    void await_suspend(std::coroutine_handle<> handle) {
        clock->singleShot(delay, guard, [handle] { handle.resume(); });
    }
    void await_resume() const noexcept {}
};

} // namespace

QCoro::Task<> Clock::sleep(std::chrono::milliseconds delay) {
    // Lives in the coroutine's frame: if the frame goes, the pending timer goes with it.
    QObject guard;
    auto stepTask = SleepAwaiter{this, delay, &guard};
    co_await stepTask;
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
