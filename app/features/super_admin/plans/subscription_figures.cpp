/*
 * Works out what each association's subscription is worth and adds the results up in one pass.
 * subscriptionFigures finds an association's current row and the plan it falls on, lets
 * subscriptionStanding judge that pair, and only then adds to the totals. The judging keeps no
 * state, so one association can be judged without building the sums.
 */
#include "features/super_admin/plans/subscription_figures.h"

#include <cmath>

namespace kelmar::super_admin {

namespace {

// A number or a number written as text; none when missing or unreadable.
std::optional<double> amountOf(const QJsonValue &v) {
    bool ok = false;
    const double n = v.isDouble() ? v.toDouble() : plan_read::text(v).toDouble(&ok);
    if (!v.isDouble() && !ok)
        return std::nullopt;
    return std::isfinite(n) ? std::optional<double>(n) : std::nullopt;
}

bool isYearly(const QString &interval) {
    return interval == QLatin1String("yearly") || interval == QLatin1String("annual");
}

} // namespace

SubscriptionStanding subscriptionStanding(const std::optional<QJsonObject> &subscription,
                                          const std::optional<SuperAdminPlanRecord> &plan) {
    SubscriptionStanding s;
    if (!subscription) {
        s.status = QStringLiteral("active");
        s.interval = QStringLiteral("monthly");
        s.active = true;
        return s;
    }
    const QJsonObject &row = *subscription;
    s.status =
        plan_read::text(row.value(QLatin1String("status")), QStringLiteral("active")).toLower();
    s.interval =
        plan_read::text(row.value(QLatin1String("billing_interval")), QStringLiteral("monthly"))
            .toLower();
    const QJsonValue cancelled = row.value(QLatin1String("cancelled_at"));
    s.active =
        s.status == QLatin1String("active") && (cancelled.isNull() || cancelled.isUndefined());
    // Returning here leaves paid false and monthlyValue 0. Everything below may rely on a plan
    // being present.
    if (!s.active || !plan || plan->isFree())
        return s;
    // The price it was bought at; a row from before prices were kept takes the plan's.
    const double monthly =
        amountOf(row.value(QLatin1String("purchase_price"))).value_or(plan->monthlyPrice);
    const double yearly = amountOf(row.value(QLatin1String("purchase_price_yearly")))
                              .value_or(plan->yearlyMonthlyPrice);
    // A stored yearly price of 0 means the monthly one applies. With 50 monthly and 40 yearly,
    // "annual" gives 40; with 0 yearly it gives 50.
    const double value = isYearly(s.interval) && yearly > 0 ? yearly : monthly;
    if (value > 0) {
        s.paid = true;
        s.monthlyValue = value;
    }
    return s;
}

SubscriptionFigures subscriptionFigures(const QList<SuperAdminPlanRecord> &plans,
                                        const QJsonArray &associations,
                                        const QJsonArray &subscriptions) {
    const PlanPlacement placement(plans);
    const QHash<QString, QJsonObject> current = plan_read::currentSubscriptions(subscriptions);
    SubscriptionFigures f;
    // Both lists run parallel to plans and start at zero, so the index from the placement
    // addresses them directly.
    f.activeByPlan = QList<int>(plans.size(), 0);
    f.valueByPlan = QList<double>(plans.size(), 0);
    // Every association row read counts, one without an id too (it stands nowhere and pays
    // nothing).
    f.associations = int(associations.size());
    for (const QJsonValue &v : associations) {
        const QString id = plan_read::text(v.toObject().value(QLatin1String("id")));
        if (id.isEmpty())
            continue;
        const auto found = current.constFind(id);
        std::optional<QJsonObject> subscription;
        if (found != current.constEnd())
            subscription = *found;
        // Without a subscription the plan id passed is empty, which puts the association on the
        // Free plan if there is one.
        const std::optional<int> index = placement.place(
            subscription ? plan_read::text(subscription->value(QLatin1String("plan_id")))
                         : QString());
        std::optional<SuperAdminPlanRecord> plan;
        if (index)
            plan = plans[*index];
        SubscriptionStanding s = subscriptionStanding(subscription, plan);
        s.planIndex = index;
        // An association that stands on no plan (there is no Free plan) is left out.
        if (s.active && index) {
            ++f.activeSubscriptions;
            ++f.activeByPlan[*index];
        }
        if (s.paid) {
            ++f.paidAssociations;
            f.monthlyRevenue += s.monthlyValue;
            if (index)
                f.valueByPlan[*index] += s.monthlyValue;
        }
        f.byAssociation.insert(id, s);
    }
    // Taken as the remainder, so cancelled subscriptions, $0 plans and rows without an id land
    // here too: 10 rows with 3 paying give 7.
    f.freeAssociations = f.associations - f.paidAssociations;
    return f;
}

} // namespace kelmar::super_admin
