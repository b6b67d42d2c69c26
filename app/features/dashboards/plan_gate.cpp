#include "features/dashboards/plan_gate.h"

#include "features/shared/widgets/coming_soon_card.h"

namespace kelmar::dashboards {

namespace {

// Used until the billing feature's entitlement service is wired in: it knows no plan, so it
// locks nothing and lets every tap through.
class OpenPlanGate final : public PlanGate {
public:
    void load() override {}
    SidebarPlanRequirement requirementFor(ClientSidebarRole, const QString &label) const override {
        return {label, AssociationPlanTier::free};
    }
    SidebarPlanRequirement quickActionRequirementFor(ClientSidebarRole,
                                                     const QString &label) const override {
        return {label, AssociationPlanTier::free};
    }
    bool isLocked(ClientSidebarRole, const QString &) const override { return false; }
    bool isQuickActionLocked(ClientSidebarRole, const QString &) const override { return false; }
    QCoro::Task<bool> canAccess(ClientSidebarRole, QString) override { co_return true; }
    QCoro::Task<bool> canUseQuickAction(ClientSidebarRole, QString) override { co_return true; }
    QCoro::Task<bool> showPlanAccessDialog(QPointer<QWidget>, bool, QString,
                                           AssociationPlanTier) override {
        co_return false;
    }
    QWidget *buildSubscriptionBillingPage() override {
        return new ComingSoonPage(QStringLiteral("Subscription & Billing"));
    }
};

PlanGate *&installed() {
    static PlanGate *gate = nullptr;
    return gate;
}

} // namespace

PlanGate &PlanGate::shared() {
    if (installed())
        return *installed();
    static OpenPlanGate fallback;
    return fallback;
}

void PlanGate::setShared(PlanGate *gate) {
    installed() = gate;
}

} // namespace kelmar::dashboards
