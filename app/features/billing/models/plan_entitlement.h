// What the association's plan entitles its users to: the plan tier and the subscription's state,
// for the signed-in user and their association.
#pragma once

#include <QJsonObject>
#include <QString>

namespace kelmar {

// Ordered by position: free < basic < standard < premium.
enum class AssociationPlanTier { free, basic, standard, premium };

// The keys of the plan requirement maps.
enum class ClientSidebarRole { assocAdmin, treasurer, secretary, member };

struct SidebarPlanRequirement {
    QString label;
    AssociationPlanTier tier = AssociationPlanTier::free;
    bool operator==(const SidebarPlanRequirement &) const = default;
};

struct PlanEntitlement {
    AssociationPlanTier tier = AssociationPlanTier::free;
    // "loading", "unauthenticated", "none" (no subscription) or the subscription's status,
    // trimmed and lower-cased.
    QString status = QStringLiteral("loading");
    bool isLoading = true;
    QString userId;
    QString associationId;

    bool operator==(const PlanEntitlement &) const = default;

    // Before the first load and while one runs.
    static PlanEntitlement loading(const QString &userId = {});
    // Without a session.
    static PlanEntitlement unauthenticated();
};

// "Free", "Basic", "Standard", "Premium".
QString tierName(AssociationPlanTier tier);
// From an embedded `plans` row: its `name` trimmed and lower-cased when that names a tier, else
// its `tier` number (0 to 3, clamped); free without a row.
AssociationPlanTier tierFromPlan(const QJsonObject &plan);

} // namespace kelmar
