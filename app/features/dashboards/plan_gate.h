// What the dashboards ask of the association's plan: the requirement of a sidebar entry or a
// quick action, whether it is locked under the entitlement held now, the awaited checks of a
// tap, the plan dialog and the billing page it leads to. The dashboards go through this one
// seam so that their taps and locks can be driven by a double; the process-wide gate forwards
// to the billing feature's entitlement service.
#pragma once

#include "features/billing/models/plan_entitlement.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

namespace kelmar::dashboards {

class PlanGate : public QObject {
    Q_OBJECT
public:
    // The gate in force: the billing feature's, unless a test installed another.
    static PlanGate &shared();
    // Installs `gate` (not owned) in place of the default; null restores the default.
    static void setShared(PlanGate *gate);

    // Starts loading the entitlement (not awaited; a load in flight is reused).
    virtual void load() = 0;
    virtual SidebarPlanRequirement requirementFor(ClientSidebarRole role,
                                                  const QString &label) const = 0;
    virtual SidebarPlanRequirement quickActionRequirementFor(ClientSidebarRole role,
                                                             const QString &label) const = 0;
    // Against the entitlement held now (the free tier while loading).
    virtual bool isLocked(ClientSidebarRole role, const QString &label) const = 0;
    virtual bool isQuickActionLocked(ClientSidebarRole role, const QString &label) const = 0;
    // Wait for the entitlement first.
    virtual QCoro::Task<bool> canAccess(ClientSidebarRole role, QString label) = 0;
    virtual QCoro::Task<bool> canUseQuickAction(ClientSidebarRole role, QString label) = 0;
    // True when the user chose "View plans" (offered only with `mayUpgrade`).
    virtual QCoro::Task<bool> showPlanAccessDialog(QPointer<QWidget> context, bool mayUpgrade,
                                                   QString label, AssociationPlanTier tier) = 0;
    virtual QWidget *buildSubscriptionBillingPage() = 0;

signals:
    // The entitlement held changed (a load started or ended, the plan was changed).
    void entitlementChanged();
};

} // namespace kelmar::dashboards
