// Test double of the clock: "now" stands still until the test moves it; advance() runs every
// timer that falls due on the way, in deadline order.
#pragma once

#include "core/platform/clock.h"

#include <QList>
#include <QPointer>

namespace kelmar::platform {

class ManualClock final : public Clock {
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2026, 1, 15), QTime(10, 0)));

    QDateTime now() const override { return m_now; }
    void singleShot(std::chrono::milliseconds delay, QObject *context,
                    std::function<void()> fn) override;
    QObject *every(std::chrono::milliseconds interval, QObject *context,
                   std::function<void()> fn) override;

    void setNow(const QDateTime &now) { m_now = now; }
    // Moves time forward by `by`, running due timers as their deadlines pass.
    void advance(std::chrono::milliseconds by);
    // Timers still waiting (live context, not yet due or repeating).
    int pendingTimers() const;

private:
    struct Pending {
        qint64 dueMs;
        qint64 intervalMs; // 0: single shot
        QPointer<QObject> context;
        bool owned;               // false: no context was given, the timer lives until it runs
        QPointer<QObject> handle; // repeating timers: stops when deleted
        std::function<void()> fn;
        quint64 order;
    };
    QDateTime m_now;
    qint64 m_elapsedMs = 0;
    quint64 m_nextOrder = 0;
    QList<Pending> m_pending;
};

} // namespace kelmar::platform
