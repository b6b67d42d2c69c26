/*
 * Turns the rows of the six reads into the one snapshot that the console's finance views draw
 * from. Plan figures come from subscriptionFigures. The payments are walked twice, once for the
 * totals per currency and once for the ledger, which also takes the subscription events. The
 * ledger is sorted newest first only after both sources are in it.
 */
#include "features/super_admin/platform_finance/platform_finance_models.h"

#include "features/finance/models/finance_models.h"
#include "features/super_admin/plans/subscription_figures.h"

#include <QHash>
#include <QMap>

#include <algorithm>

namespace kelmar::super_admin {

namespace {

using plan_read::text;

QString field(const QJsonObject &row, const char *key, const QString &fallback = {}) {
    return text(row.value(QLatin1String(key)), fallback);
}

qint64 centsOf(const QJsonObject &row, const char *key) {
    return finance::read::cents(row.value(QLatin1String(key)), 0);
}

} // namespace

PlatformFinanceSnapshot buildPlatformFinanceSnapshot(const PlatformFinanceReads &reads) {
    PlatformFinanceSnapshot s;
    const QList<SuperAdminPlanRecord> &plans = reads.plans;

    // Filled before the ledger loops so that events and payments can be labelled by association
    // id. A repeated id keeps the name of its last row.
    QHash<QString, QString> names;
    for (const QJsonValue &v : reads.associations) {
        const QJsonObject row = v.toObject();
        names.insert(field(row, "id"), field(row, "name", QStringLiteral("Unnamed association")));
    }

    // The per-plan figures are read by position, so activeByPlan[i] and valueByPlan[i] must belong
    // to plans[i]; filtering or reordering the plans in between would credit the wrong plan.
    const SubscriptionFigures figures =
        subscriptionFigures(plans, reads.associations, reads.subscriptions);
    for (int i = 0; i < plans.size(); ++i) {
        PlatformPlanRevenue r;
        r.plan = plans[i];
        r.activeAssociations = figures.activeByPlan[i];
        r.monthlyValue = figures.valueByPlan[i];
        s.plans << r;
    }
    s.activeSubscriptions = figures.activeSubscriptions;
    s.paidSubscriptions = figures.paidAssociations;
    s.monthlyRecurringValue = figures.monthlyRevenue;

    // An association that is not among those read appears as "Association", one read without a
    // name as "Unnamed association".
    const auto nameOf = [&names](const QJsonObject &row) {
        return names.value(field(row, "association_id"), QStringLiteral("Association"));
    };
    // QMap keeps its keys sorted, so the currencies come out by code (AUD, EUR, USD) whatever the
    // payment order.
    QMap<QString, CurrencyFinanceSummary> currencies;
    for (const QJsonValue &v : reads.payments) {
        const QJsonObject row = v.toObject();
        const QString status = field(row, "status").toLower();
        // Counted in any currency, before the test below drops all but approved rows from the
        // totals.
        if (status == QLatin1String("initiated") || status == QLatin1String("pending_confirmation"))
            ++s.pendingPayments;
        if (status != QLatin1String("approved"))
            continue;
        // Upper case joins "usd" and "USD" into one total.
        const QString code = field(row, "currency", QStringLiteral("USD")).toUpper();
        CurrencyFinanceSummary &c = currencies[code];
        c.currency = code;
        c.gross += centsOf(row, "gross_amount");
        c.platformFees += centsOf(row, "platform_fee");
        c.gatewayFees += centsOf(row, "gateway_fee");
        c.net += centsOf(row, "net_amount_to_association");
        ++c.count;
    }
    s.currencies = currencies.values();

    for (const QJsonValue &v : reads.events) {
        const QJsonObject row = v.toObject();
        PlatformLedgerItem item;
        item.kind = QStringLiteral("subscription");
        item.associationName = nameOf(row);
        item.title = plan_read::humanize(field(row, "event_type", "subscription event"));
        item.amount = centsOf(row, "amount");
        item.currency = QStringLiteral("USD");
        // For subscription events the status slot carries the payment provider, which the ledger
        // then shows and searches.
        item.status = field(row, "payment_provider", QStringLiteral("subscription"));
        item.occurredAt = plan_read::date(row.value(QLatin1String("created_at")));
        s.ledger << item;
    }
    for (const QJsonValue &v : reads.payments) {
        const QJsonObject row = v.toObject();
        PlatformLedgerItem item;
        item.kind = QStringLiteral("association_payment");
        item.associationName = nameOf(row);
        item.title = field(row, "payment_number", QStringLiteral("Member payment"));
        item.amount = centsOf(row, "gross_amount");
        item.currency = field(row, "currency", QStringLiteral("USD")).toUpper();
        item.status = field(row, "status", QStringLiteral("pending_confirmation"));
        // A payment is dated by its approval, or by its submission while approved_at is missing or
        // null.
        const QJsonValue approved = row.value(QLatin1String("approved_at"));
        item.occurredAt = plan_read::date(approved.isUndefined() || approved.isNull()
                                              ? row.value(QLatin1String("submitted_at"))
                                              : approved);
        s.ledger << item;
    }
    // Undated items last; the sort is stable, so equal dates keep read order.
    std::stable_sort(s.ledger.begin(), s.ledger.end(), [](const auto &a, const auto &b) {
        // Two undated items compare as equal, which keeps the ordering consistent as the sort
        // requires.
        if (!a.occurredAt || !b.occurredAt)
            return a.occurredAt.has_value() && !b.occurredAt.has_value();
        return *a.occurredAt > *b.occurredAt;
    });

    s.paymentAccounts = int(reads.paymentAccounts.size());
    for (const QJsonValue &v : reads.paymentAccounts) {
        // Only a JSON true counts; the text "true" or the number 1 does not.
        const QJsonValue enabled = v.toObject().value(QLatin1String("payouts_enabled"));
        if (enabled.isBool() && enabled.toBool())
            ++s.payoutEnabledAccounts;
    }
    return s;
}

} // namespace kelmar::super_admin
