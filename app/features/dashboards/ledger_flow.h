// Month by month income and expenses from the posted rows of the finance ledger, as the two
// finance charts draw them: calendar-month buckets in local time, the row types that count,
// all-time totals and the change of the monthly net.
#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

namespace kelmar {
namespace core {
class BackendClient;
class PostgrestQuery;
} // namespace core
namespace dashboards {

struct FlowPoint {
    QString label; // "Jan" ... "Dec"
    double income = 0;
    double expense = 0;
    double net() const { return income - expense; }
    bool operator==(const FlowPoint &) const = default;
};

// The ledger types the charts read; "approved_expense" is spent, the other two are income.
QStringList ledgerFlowTypes();

// 00:00 on the association's clock on the first day of each of the `count` calendar months that
// end with the month of `now` there, oldest first.
QList<QDateTime> lastMonths(const QDateTime &now, int count);
// "Jan" ... "Dec", whatever the locale.
QString monthLabel(int month);
// Zero points labelled with the months.
QList<FlowPoint> emptyPoints(const QList<QDateTime> &months);

// Which amounts count: every amount with its sign (the administrator's totals), or only those
// above zero (the treasurer's chart, whose totals are the sums of its months).
enum class FlowAmounts { signedAmounts, positiveOnly };

// One point per month. A row counts in the month of its `occurred_at` on the association's clock
// (a stamp without an offset is taken as local); rows outside the months, or whose stamp does
// not parse, count nowhere.
QList<FlowPoint> bucketLedger(const QJsonArray &rows, const QList<QDateTime> &months,
                              FlowAmounts amounts);

struct FlowTotals {
    double income = 0;
    double expense = 0;
};
// Every row of any date, amounts with their sign.
FlowTotals ledgerTotals(const QJsonArray &rows);

// The change of the newest month's net against the month before, in percent of the earlier
// one's size. After a month of 0 a positive net is +100 and a negative one -100; 0 after 0 is 0.
double netTrendPercent(const QList<FlowPoint> &points);

// Both charts' badge: the trend's magnitude limited to 0..999 with one decimal and "%".
QString trendBadgeText(double trendPercent);

struct LedgerContext {
    QString associationId;
    QString currency; // trimmed; "USD" when absent or blank
};
// The signed-in user's association and its currency, from the `users` row. Fails with "No
// authenticated user" without one, and with `missing` when the user has no association.
QCoro::Task<LedgerContext> readLedgerContext(core::BackendClient &client, QString missing);
// The association's posted rows of the three types, from `from` (local wall-clock) on.
core::PostgrestQuery ledgerFlowQuery(core::BackendClient &client, const QString &associationId,
                                     const QDateTime &from = {});

} // namespace dashboards
} // namespace kelmar
