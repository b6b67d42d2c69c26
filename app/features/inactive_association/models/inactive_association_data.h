// The recovery center's view model for an inactive association: who is looking, the billing
// state, which of the three recovery paths is open, the plan the association would return on,
// and the two texts that explain it. Built afresh on every load and never changed.
#pragma once

#include "features/billing/models/billing_dashboard_data.h"

#include <QString>

#include <optional>

namespace kelmar {

struct InactiveAssociationData {
    QString associationId;
    QString associationName;
    QString associationStatus;
    QString viewerUserId;
    QString viewerName;
    QString viewerRoleSlug;
    std::optional<QString> viewerAvatarUrl;
    bool isAdmin = false;
    int activeMembers = 0;
    int membersAboveLimit = 0;
    BillingDashboardData billing;
    SubscriptionPlanModel currentPlan;
    SubscriptionPlanModel freePlan;
    std::optional<SubscriptionPlanModel> scheduledPlan;
    bool canReactivateDirectly = false;
    bool canApplyScheduledPlan = false;
    bool canRestoreOnFree = false;
    SubscriptionPlanModel targetPlan;
    QString recoverySummary;
    QString primaryMessage;
};

// The outcome of a restore: the confirmation text, and a warning when the association is active
// again but its e-mail notice could not be sent.
struct InactiveAssociationRecoveryResult {
    QString message;
    QString warning;
};

} // namespace kelmar
