/*
 * Turns finance ledger rows into monthly income and expense points, totals and a trend badge. The
 * id from readLedgerContext goes into ledgerFlowQuery, which selects the fields that bucketLedger
 * and ledgerTotals later read from each row. Months travel as the moments made by lastMonths;
 * labels and buckets both convert them back to days through AssociationTime, so they agree on the
 * month. No function here keeps state between calls.
 */
#include "features/dashboards/ledger_flow.h"

#include "core/backend/backend_client.h"
#include "core/services/own_user_row.h"
#include "core/services/service_support.h"
#include "core/services/time_stamps.h"
#include "core/time/association_time.h"
#include "features/dashboards/dashboard_money.h"

#include <QHash>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace kelmar::dashboards {

QStringList ledgerFlowTypes() {
    return {QStringLiteral("net_income"), QStringLiteral("approved_offline_income"),
            QStringLiteral("approved_expense")};
}

QList<QDateTime> lastMonths(const QDateTime &now, int count) {
    const QDate today = core::AssociationTime::day(now);
    const QDate first(today.year(), today.month(), 1);
    QList<QDateTime> months;
    // Counts down so the oldest month comes first: with `count` 3 in January 2025, `back` runs 2,
    // 1, 0 and gives November 2024, December 2024, January 2025. A count of 0 or less gives an
    // empty list.
    for (int back = count - 1; back >= 0; --back)
        months << core::AssociationTime::momentOf(
            QDateTime(first.addMonths(-back), QTime(0, 0), Qt::UTC));
    return months;
}

QString monthLabel(int month) {
    static const char *const names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return month >= 1 && month <= 12 ? QLatin1String(names[month - 1]) : QString();
}

QList<FlowPoint> emptyPoints(const QList<QDateTime> &months) {
    QList<FlowPoint> points;
    for (const QDateTime &m : months)
        points << FlowPoint{monthLabel(core::AssociationTime::day(m).month())};
    return points;
}

namespace {

// Any other type, even a missing one, counts as income, so the sums rely on the query's
// `entry_type` filter.
bool isExpense(const QJsonObject &row) {
    return row.value("entry_type").toString() == QLatin1String("approved_expense");
}

// Numbers the months without gaps across years, so the same month of two years never shares a
// bucket: December 2024 is 24300, January 2025 is 24301.
int monthKey(const QDate &d) {
    return d.year() * 12 + d.month();
}

} // namespace

QList<FlowPoint> bucketLedger(const QJsonArray &rows, const QList<QDateTime> &months,
                              FlowAmounts amounts) {
    QList<FlowPoint> points = emptyPoints(months);
    // Month key to index in `points`; this works because emptyPoints() makes one point per month
    // in the same order.
    QHash<int, qsizetype> slot;
    for (qsizetype i = 0; i < months.size(); ++i)
        slot.insert(monthKey(core::AssociationTime::day(months.at(i))), i);
    for (const QJsonValue &v : rows) {
        const QJsonObject row = v.toObject();
        const std::optional<QDateTime> at = parseTimestamp(row.value("occurred_at").toString());
        if (!at)
            continue;
        const auto it = slot.constFind(monthKey(core::AssociationTime::day(*at)));
        if (it == slot.constEnd())
            continue;
        const double amount = toDouble(row.value("amount"));
        // The negated test drops NaN as well as zero and negative amounts; `amount <= 0` would let
        // NaN into the sums.
        if (amounts == FlowAmounts::positiveOnly && !(amount > 0))
            continue;
        FlowPoint &p = points[*it];
        (isExpense(row) ? p.expense : p.income) += amount;
    }
    return points;
}

FlowTotals ledgerTotals(const QJsonArray &rows) {
    FlowTotals t;
    for (const QJsonValue &v : rows) {
        const QJsonObject row = v.toObject();
        (isExpense(row) ? t.expense : t.income) += toDouble(row.value("amount"));
    }
    return t;
}

double netTrendPercent(const QList<FlowPoint> &points) {
    if (points.size() < 2)
        return 0;
    // Relies on the points being oldest first, as lastMonths() orders them.
    const double current = points.last().net();
    const double previous = points.at(points.size() - 2).net();
    if (previous == 0)
        return current > 0 ? 100 : current < 0 ? -100 : 0;
    // Dividing by the magnitude keeps the sign as the direction of change: from -200 to -100 gives
    // 100 / 200 * 100 = +50, although both months are negative.
    return (current - previous) / std::abs(previous) * 100;
}

QString trendBadgeText(double trendPercent) {
    // The sign is dropped, so -12.34 reads "12.3%" and the direction must be shown by other means;
    // 1500 reads "999.0%".
    return QString::number(std::clamp(std::abs(trendPercent), 0.0, 999.0), 'f', 1) +
           QLatin1Char('%');
}

// `client` is held by reference across the wait, so it must outlive the task; `missing` is taken
// by value and lives in the coroutine.
QCoro::Task<LedgerContext> readLedgerContext(core::BackendClient &client, QString missing) {
    const std::optional<QString> userId = service_support::signedInUserId(&client);
    if (!userId)
        throw std::runtime_error("No authenticated user");
    auto readOwnUserRowTask = core::readOwnUserRow(
        client, *userId, QStringLiteral("association_id, associations(currency)"));
    const std::optional<QJsonObject> row = co_await readOwnUserRowTask;
    LedgerContext context;
    context.associationId = row ? row->value("association_id").toString() : QString();
    if (context.associationId.isEmpty())
        throw std::runtime_error(missing.toStdString());
    // `row` has a value here, since without one the id is empty and the throw above has ended the
    // call.
    const QJsonValue association = row->value("associations");
    context.currency = association.isObject()
                           ? association.toObject().value("currency").toString().trimmed()
                           : QString();
    if (context.currency.isEmpty())
        context.currency = QStringLiteral("USD");
    co_return context;
}

core::PostgrestQuery ledgerFlowQuery(core::BackendClient &client, const QString &associationId,
                                     const QDateTime &from) {
    core::PostgrestQuery query = client.from("finance_ledger_entries")
                                     .select("entry_type, amount, occurred_at, status")
                                     .eq("association_id", associationId)
                                     .eq("status", "posted")
                                     .in("entry_type", ledgerFlowTypes());
    // An invalid `from`, the default, sets no lower bound, so rows of any date match.
    if (from.isValid())
        query.gte("occurred_at", localTimestampText(from));
    return query;
}

} // namespace kelmar::dashboards
