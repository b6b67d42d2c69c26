/*
 * Makes the entitlement states used without subscription data, and converts tiers to their display
 * names and from stored plan rows.
 */
#include "features/billing/models/plan_entitlement.h"

#include <QJsonValue>

#include <algorithm>

namespace kelmar {

// The status and the loading flag come from the struct's defaults.
PlanEntitlement PlanEntitlement::loading(const QString &userId) {
    PlanEntitlement e;
    e.userId = userId;
    return e;
}

// The flag must be cleared here because it defaults to true; the tier stays free.
PlanEntitlement PlanEntitlement::unauthenticated() {
    PlanEntitlement e;
    e.status = QStringLiteral("unauthenticated");
    e.isLoading = false;
    return e;
}

QString tierName(AssociationPlanTier tier) {
    switch (tier) {
    case AssociationPlanTier::basic:
        return QStringLiteral("Basic");
    case AssociationPlanTier::standard:
        return QStringLiteral("Standard");
    case AssociationPlanTier::premium:
        return QStringLiteral("Premium");
    case AssociationPlanTier::free:
        break;
    }
    return QStringLiteral("Free");
}

AssociationPlanTier tierFromPlan(const QJsonObject &plan) {
    const QString name = plan.value(QStringLiteral("name")).toString().trimmed().toLower();
    if (name == QLatin1String("free"))
        return AssociationPlanTier::free;
    if (name == QLatin1String("basic"))
        return AssociationPlanTier::basic;
    if (name == QLatin1String("standard"))
        return AssociationPlanTier::standard;
    if (name == QLatin1String("premium"))
        return AssociationPlanTier::premium;
    // The rank may be a number or text: "2" gives standard, unreadable text counts as 0 and gives
    // free.
    const QJsonValue tier = plan.value(QStringLiteral("tier"));
    const int rank = tier.isString() ? tier.toString().toInt() : tier.toInt();
    // Clamping keeps the cast inside the enum, so 7 becomes premium. It relies on the enumerators'
    // order matching the ranks.
    return AssociationPlanTier(std::clamp(rank, 0, 3));
}

} // namespace kelmar
