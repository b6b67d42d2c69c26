/*
 * Keeps a list of SQL steps and runs each one when its interval has passed, all from one
 * single-shot timer. The cycle is schedule, onTimeout, runDue, pass and back to schedule: the
 * timer is set for the earliest due step, and a finished pass sets its step's next due time and
 * the timer again. The running flag takes a step out of that cycle while its pass is under way.
 */
#include "jobs/periodic_job.h"

#include "db/pg_pool.h"

#include <QElapsedTimer>

#include <limits>

namespace kelmar::backend {

namespace {

// Milliseconds since the first call, so only differences between two values mean anything. Changes
// to the system's wall clock do not move the due times.
qint64 monotonicMs() {
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

void logFailure(const QString &step, const QString &item, const PgResult &r) {
    if (item.isEmpty())
        qWarning("kelmar-backend: job step %s failed: %s", qPrintable(step),
                 qPrintable(r.error ? r.error->message : QString()));
    else
        qWarning("kelmar-backend: job step %s failed for %s: %s", qPrintable(step),
                 qPrintable(item), qPrintable(r.error ? r.error->message : QString()));
}

} // namespace

PeriodicJob::PeriodicJob(PgPool &pool, QObject *parent)
    : QObject(parent)
    , m_pool(pool) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &PeriodicJob::onTimeout);
}

// Overrides are looked up only here, so setIntervalOverrides must be called before the steps are
// added.
void PeriodicJob::addStep(PeriodicStep step) {
    if (auto it = m_overrides.constFind(step.name); it != m_overrides.constEnd())
        step.intervalMs = *it;
    m_entries.append({std::move(step), 0, false});
    if (m_started) {
        m_entries.last().dueMs = monotonicMs() + m_entries.last().step.intervalMs;
        schedule();
    }
}

QList<PeriodicStep> PeriodicJob::steps() const {
    QList<PeriodicStep> out;
    for (const Entry &e : m_entries)
        out.append(e.step);
    return out;
}

void PeriodicJob::start() {
    m_started = true;
    // The first pass of every step waits one interval: start-up (migrations, seeding) is
    // already a busy moment.
    const qint64 now = monotonicMs();
    for (Entry &e : m_entries)
        e.dueMs = now + e.step.intervalMs;
    schedule();
}

// A pass already under way carries on to its end; its closing call to schedule then does nothing,
// because m_started is false.
void PeriodicJob::stop() {
    m_started = false;
    m_timer.stop();
}

void PeriodicJob::schedule() {
    if (!m_started)
        return;
    qint64 next = std::numeric_limits<qint64>::max();
    for (const Entry &e : m_entries) {
        if (e.step.intervalMs > 0 && !e.running)
            next = std::min(next, e.dueMs);
    }
    if (next == std::numeric_limits<qint64>::max()) {
        m_timer.stop();
        return;
    }
    // An overdue step gives 0 and fires at once. The upper bound keeps the value within an int:
    // for an interval of 48 hours the timer fires after 24, onTimeout finds nothing due, and
    // schedule sets the remaining 24.
    m_timer.start(int(std::clamp<qint64>(next - monotonicMs(), 0, 24 * 3600 * 1000)));
}

void PeriodicJob::onTimeout() {
    const qint64 now = monotonicMs();
    for (int i = 0; i < m_entries.size(); ++i) {
        Entry &e = m_entries[i];
        if (e.step.intervalMs > 0 && !e.running && e.dueMs <= now) {
            // Set before the call because the coroutine starts running at once and clears the flag
            // itself when done. The task is not awaited, so several due steps can run side by
            // side.
            e.running = true;
            runDue(i);
        }
    }
    schedule();
}

QCoro::Task<void> PeriodicJob::runDue(int index) {
    // Steps are only ever appended, so the index stays valid; the step is copied because the
    // list may grow (and move) while the pass runs.
    const PeriodicStep step = m_entries[index].step;
    co_await pass(step);
    Entry &e = m_entries[index];
    e.running = false;
    // The interval counts from the end of the pass: with 60000 ms, a pass that starts at 60000 and
    // takes 5000 is next due at 125000.
    e.dueMs = monotonicMs() + e.step.intervalMs;
    schedule();
}

// Leaves the running flag and the due time alone, and also works for a step that is switched off
// or while the job is stopped.
QCoro::Task<PeriodicPassResult> PeriodicJob::runPass(QString name) {
    for (const Entry &e : m_entries) {
        if (e.step.name == name)
            co_return co_await pass(e.step);
    }
    co_return PeriodicPassResult{-1, 0};
}

QCoro::Task<PeriodicPassResult> PeriodicJob::pass(PeriodicStep step) {
    PeriodicPassResult result;
    const DbIdentity service = serviceIdentity();
    if (step.listSql.isEmpty()) {
        const PgResult r = co_await m_pool.run(service, step.sql);
        ++result.items;
        if (!r.ok()) {
            ++result.failed;
            logFailure(step.name, {}, r);
        }
        co_return result;
    }
    const PgResult list = co_await m_pool.run(service, step.listSql);
    if (!list.ok()) {
        logFailure(step.name, QStringLiteral("its list"), list);
        // A failed list counts as one failure with no items, so failed can be larger than items.
        co_return PeriodicPassResult{0, 1};
    }
    for (int i = 0; i < list.rowCount(); ++i) {
        // (No braced list here: GCC 12 cannot keep an initializer list's array in a coroutine.)
        QList<PgParam> params;
        params.append(PgParam(list.value(i, 0)));
        const PgResult r = co_await m_pool.run(service, step.sql, params);
        // Failed statements count as items too: three rows of which the second fails give 3 items
        // and 1 failed.
        ++result.items;
        if (!r.ok()) {
            ++result.failed;
            logFailure(step.name, list.text(i, 0), r);
        }
    }
    co_return result;
}

} // namespace kelmar::backend
