// A `subscriptions` row: the association's plan, its billing period and any pending change.
#pragma once

#include "features/billing/models/billing_interval.h"
#include "features/billing/models/subscription_plan_model.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace kelmar {

struct AssociationSubscriptionModel {
    QString id;
    QString planId;
    QString status;
    BillingInterval billingInterval = BillingInterval::monthly;
    std::optional<QDateTime> currentPeriodStartsAt;
    std::optional<QDateTime> currentPeriodEndsAt;
    QString paymentProvider; // empty when none is stored
    std::optional<SubscriptionPlanModel> plan;
    QString pendingPlanId; // empty when none
    std::optional<BillingInterval> pendingBillingInterval;
    std::optional<QDateTime> pendingEffectiveAt;

    bool isActive() const { return status.trimmed().toLower() == QLatin1String("active"); }
    bool isCancelled() const { return status.trimmed().toLower() == QLatin1String("cancelled"); }

    static AssociationSubscriptionModel fromJson(const QJsonObject &json);
};

// A stored time: one with an offset (or "Z") is read as UTC and keeps its zone, one without
// is local wall-clock time. None for anything else.
std::optional<QDateTime> parseBillingTime(const QJsonValue &value);

} // namespace kelmar
