// What the billing pages and the recovery center stand on: the association's subscription with
// its plan, the plan list in ascending tier and the usage counts.
#pragma once

#include "features/billing/models/association_subscription_model.h"
#include "features/billing/models/subscription_plan_model.h"

#include <QList>
#include <QString>

#include <optional>

namespace kelmar {

struct BillingDashboardData {
    QString associationId;
    AssociationSubscriptionModel subscription;
    QList<SubscriptionPlanModel> plans;
    int activeMemberCount = 0;
    int documentCount = 0;
    int projectCount = 0;
    QString viewerRoleSlug; // the signed-in user's `role_slug`

    std::optional<SubscriptionPlanModel> planById(const QString &id) const {
        if (id.isEmpty())
            return std::nullopt;
        for (const SubscriptionPlanModel &p : plans)
            if (p.id == id)
                return p;
        return std::nullopt;
    }
};

} // namespace kelmar
