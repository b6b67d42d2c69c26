/*
 * Drives timers and a sleeping coroutine from a hand-moved clock, checking which callbacks run, in
 * what order and at what simulated time. Nothing fires until advance() is called, so these tests
 * need no real waiting. The same coroutine also runs on the Qt clock, where an event loop has to
 * turn before it resumes.
 */
#include "core/platform/manual_clock.h"
#include "platform_scoped_seams.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using kelmar::platform::ManualClock;

namespace {

QCoro::Task<> sleepThenMark(kelmar::platform::Clock *clock, std::chrono::milliseconds delay,
                            bool *done) {
    co_await clock->sleep(delay);
    *done = true;
}

} // namespace

TEST(PlatformClock, ManualClockRunsDueTimersInDeadlineOrderAndMovesNow) {
    ManualClock clock;
    const QDateTime start = clock.now();
    QObject owner;
    QStringList fired;
    QDateTime secondAt;
    clock.singleShot(300ms, &owner, [&] { fired << "300"; });
    clock.singleShot(100ms, &owner, [&] {
        fired << "100";
        // A timer added from a callback is due relative to the callback's time.
        clock.singleShot(50ms, &owner, [&] {
            fired << "150";
            secondAt = clock.now();
        });
    });
    clock.singleShot(100ms, &owner, [&] { fired << "100b"; });

    clock.advance(99ms);
    EXPECT_TRUE(fired.isEmpty());
    // This moves from 99 ms to 349 ms in one call. Both 100 ms timers fire in the order they were
    // added, the nested one at 100 + 50 = 150 and the last at 300, so now() has to stop at each
    // deadline instead of jumping to the end.
    clock.advance(250ms);
    EXPECT_EQ(fired, QStringList({"100", "100b", "150", "300"}));
    EXPECT_EQ(start.msecsTo(secondAt), 150);
    EXPECT_EQ(start.msecsTo(clock.now()), 349);
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST(PlatformClock, ManualClockDropsTimersOfDestroyedOwnersAndStopsRepeatsWithTheirHandle) {
    ManualClock clock;
    int single = 0;
    int repeats = 0;
    auto owner = std::make_unique<QObject>();
    clock.singleShot(100ms, owner.get(), [&] { ++single; });
    QObject keeper;
    QObject *handle = clock.every(40ms, &keeper, [&] { ++repeats; });
    owner.reset();

    // Repeats fall due at 40, 80 and 120 ms, giving three. The next would be at 160 ms, but
    // deleting the handle ends the series although its owner, keeper, is still alive.
    clock.advance(130ms);
    EXPECT_EQ(single, 0);
    EXPECT_EQ(repeats, 3);
    delete handle;
    clock.advance(200ms);
    EXPECT_EQ(repeats, 3);
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST(PlatformClock, SleepIsDrivenByTheInstalledClock) {
    kelmar::test::ScopedClock<ManualClock> clock;
    bool done = false;
    // A QCoro task starts at once, so the sleep is already registered with the clock when
    // advance() is first called.
    auto task = sleepThenMark(&kelmar::platform::clock(), 1500ms, &done);
    clock->advance(1499ms);
    EXPECT_FALSE(done);
    clock->advance(1ms);
    EXPECT_TRUE(done);
}

TEST(PlatformClock, QtClockSleepsOnTheEventLoop) {
    kelmar::platform::QtClock clock;
    bool done = false;
    QCoro::waitFor(sleepThenMark(&clock, 5ms, &done));
    EXPECT_TRUE(done);
}
