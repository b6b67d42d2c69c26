// The console's subscription figures, defined once: every console page that shows how many
// associations subscribe, how many pay, how many are on the Free plan or what the subscriptions
// bring each month reads them from here.
//
// An association stands on its subscription's plan, or on the Free plan when it has none (or its
// plan is unknown). Its subscription is active when the status is "active" or empty and it was
// not cancelled; an association without a subscription is an active Free one. It pays when its
// subscription is active, its plan is not the Free plan (by the plan key, never by the price)
// and the price it was bought at is above 0: a $0 plan is not paid. What it brings each month is
// that bought price, the monthly-equivalent yearly rate under yearly ("yearly" or "annual")
// billing when one was set; a plan's later price change does not reach it.
#pragma once

#include "features/super_admin/plans/super_admin_plan_models.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace kelmar::super_admin {

struct SubscriptionStanding {
    std::optional<int> planIndex; // into the plan list given; none when there is no Free plan
    QString status;               // lower-case; "active" when there is no subscription
    QString interval;             // lower-case; "monthly" when none is given
    bool active = false;
    bool paid = false;
    double monthlyValue = 0; // USD, 0 unless paid
};

// One association's standing from its subscription row (none when it has none) and the plan
// that row is on (none when unknown: the Free plan is assumed).
SubscriptionStanding subscriptionStanding(const std::optional<QJsonObject> &subscription,
                                          const std::optional<SuperAdminPlanRecord> &plan);

struct SubscriptionFigures {
    int associations = 0;        // every association row read
    int activeSubscriptions = 0; // active, on any plan
    int paidAssociations = 0;
    int freeAssociations = 0; // every association that does not pay
    double monthlyRevenue = 0;
    QList<int> activeByPlan;   // per plan of the list given
    QList<double> valueByPlan; // per plan of the list given
    QHash<QString, SubscriptionStanding> byAssociation;
};

// The figures over `associations` (rows with `id`), each on its current subscription of
// `subscriptions` (rows with `association_id`, `plan_id`, `status`, `billing_interval`,
// `cancelled_at`, `purchase_price`, `purchase_price_yearly` and the dates) and the plans.
SubscriptionFigures subscriptionFigures(const QList<SuperAdminPlanRecord> &plans,
                                        const QJsonArray &associations,
                                        const QJsonArray &subscriptions);

// The columns of `subscriptions` the figures read.
inline constexpr const char *kSubscriptionFigureColumns =
    "association_id, plan_id, status, billing_interval, cancelled_at, purchase_price, "
    "purchase_price_yearly, created_at, updated_at";

} // namespace kelmar::super_admin
