// Server-side work on a timer. Each step runs as the service role: optionally a list query whose
// first column names the items (for example every open association), then the step's statement
// once per item with that value as $1, each in its own transaction, so one failing item neither
// undoes nor stops the others. A step never overlaps itself: while a pass runs, its next turn
// waits. One timer serves every step; it fires when the earliest step is due.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <qcoro/qcorotask.h>

namespace kelmar::backend {

class PgPool;

struct PeriodicStep {
    QString name;           // also the key of its interval setting
    int intervalMs = 60000; // 0 or less: the step is off
    QByteArray listSql;     // empty: `sql` runs once per pass, without parameters
    QByteArray sql;
};

struct PeriodicPassResult {
    int items = 0;  // statements run
    int failed = 0; // of which failed (logged)
};

class PeriodicJob : public QObject {
    Q_OBJECT
public:
    explicit PeriodicJob(PgPool &pool, QObject *parent = nullptr);

    // Adds a step; an interval in `overrides` under the step's name replaces its default.
    void addStep(PeriodicStep step);
    void setIntervalOverrides(QHash<QString, int> overrides) { m_overrides = std::move(overrides); }
    QList<PeriodicStep> steps() const;

    void start();
    void stop();

    // Runs one pass of the named step now, beside the timer's (tests); an unknown name gives
    // -1 items.
    QCoro::Task<PeriodicPassResult> runPass(QString name);

private:
    struct Entry {
        PeriodicStep step;
        qint64 dueMs = 0;
        bool running = false;
    };
    void schedule();
    void onTimeout();
    QCoro::Task<void> runDue(int index);
    QCoro::Task<PeriodicPassResult> pass(PeriodicStep step);

    PgPool &m_pool;
    QList<Entry> m_entries;
    QHash<QString, int> m_overrides;
    QTimer m_timer;
    bool m_started = false;
};

} // namespace kelmar::backend
