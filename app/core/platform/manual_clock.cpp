/*
 * Keeps simulated time as a millisecond counter beside a date, with a list of timers due at points
 * on that counter. singleShot and every only queue an entry; callbacks run inside advance, which
 * steps from deadline to deadline so that each one sees the time at which it was due.
 */
#include "core/platform/manual_clock.h"

#include <algorithm>

namespace kelmar::platform {

ManualClock::ManualClock(QDateTime start)
    : m_now(std::move(start)) {}

void ManualClock::singleShot(std::chrono::milliseconds delay, QObject *context,
                             std::function<void()> fn) {
    // A negative delay counts as zero, and even a zero delay waits for the next advance.
    m_pending.append({m_elapsedMs + std::max<qint64>(0, delay.count()), 0, context,
                      context != nullptr, nullptr, std::move(fn), m_nextOrder++});
}

QObject *ManualClock::every(std::chrono::milliseconds interval, QObject *context,
                            std::function<void()> fn) {
    auto *handle = new QObject(context);
    // At least 1 ms, since an interval of 0 marks an entry as single shot.
    const qint64 step = std::max<qint64>(1, interval.count());
    m_pending.append({m_elapsedMs + step, step, context, context != nullptr, handle, std::move(fn),
                      m_nextOrder++});
    return handle;
}

void ManualClock::advance(std::chrono::milliseconds by) {
    const qint64 target = m_elapsedMs + std::max<qint64>(0, by.count());
    for (;;) {
        // Drop timers whose owner is gone, then run the earliest one that is due.
        m_pending.removeIf([](const Pending &p) {
            return (p.owned && p.context.isNull()) || (p.intervalMs > 0 && p.handle.isNull());
        });
        auto next = std::min_element(
            m_pending.begin(), m_pending.end(), [](const Pending &a, const Pending &b) {
                return a.dueMs != b.dueMs ? a.dueMs < b.dueMs : a.order < b.order;
            });
        if (next == m_pending.end() || next->dueMs > target)
            break;
        m_now = m_now.addMSecs(next->dueMs - m_elapsedMs);
        m_elapsedMs = next->dueMs;
        // Copy out: the callback may add or drop timers.
        std::function<void()> fn = next->fn;
        if (next->intervalMs > 0) {
            // Rescheduled before the callback runs, with a new order number, so that it goes
            // behind other timers due at the same moment. From 0, advance(250) runs a 100 ms timer
            // at 100 and 200 and leaves it due at 300.
            next->dueMs += next->intervalMs;
            next->order = m_nextOrder++;
        } else {
            m_pending.erase(next);
        }
        fn();
    }
    m_now = m_now.addMSecs(target - m_elapsedMs);
    m_elapsedMs = target;
}

int ManualClock::pendingTimers() const {
    return int(std::count_if(m_pending.begin(), m_pending.end(), [](const Pending &p) {
        return (!p.owned || !p.context.isNull()) && (p.intervalMs == 0 || !p.handle.isNull());
    }));
}

} // namespace kelmar::platform
