// Time and timers. Code that waits, repeats or stamps times asks `clock()`, so that a test can
// set "now" and run due timers at once instead of sleeping.
#pragma once

#include <QDateTime>
#include <QObject>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>

namespace kelmar::platform {

class Clock {
public:
    virtual ~Clock() = default;

    // Local wall-clock time.
    virtual QDateTime now() const = 0;
    // Calls `fn` once after `delay`, unless `context` is destroyed first.
    virtual void singleShot(std::chrono::milliseconds delay, QObject *context,
                            std::function<void()> fn) = 0;
    // Calls `fn` every `interval` until the returned handle (a child of `context`) is deleted.
    virtual QObject *every(std::chrono::milliseconds interval, QObject *context,
                           std::function<void()> fn) = 0;

    // Completes after `delay`. Built on singleShot, so a test clock drives it too.
    QCoro::Task<> sleep(std::chrono::milliseconds delay);
};

class QtClock final : public Clock {
public:
    QDateTime now() const override;
    void singleShot(std::chrono::milliseconds delay, QObject *context,
                    std::function<void()> fn) override;
    QObject *every(std::chrono::milliseconds interval, QObject *context,
                   std::function<void()> fn) override;
};

Clock &clock();
std::unique_ptr<Clock> replaceClock(std::unique_ptr<Clock> next);

} // namespace kelmar::platform
