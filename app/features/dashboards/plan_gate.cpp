/*
 * Answers the dashboards' plan questions through one process-wide gate, by default an adapter over
 * the billing feature's service. `PlanGate::shared()` returns the installed gate or builds the
 * default on first use. The default passes on the service's change signal as its own, so a
 * listener connects to the gate alone, and both the immediate lock checks and the awaited ones go
 * to the same service instance.
 */
#include "features/dashboards/plan_gate.h"

#include "features/billing/pages/subscription_billing_page.h"
#include "features/billing/services/plan_entitlement_service.h"
#include "features/billing/widgets/plan_access_dialog.h"

namespace kelmar::dashboards {

namespace {

// A load nobody waits for: its failure already reads as the free tier.
QCoro::Task<> loadQuietly() {
    // Caught here because `load()` drops the task, so no caller could see the exception; the
    // coroutine runs on after its task object is gone.
    try {
        QCoro::Task<PlanEntitlement> load = PlanEntitlementService::shared().load(false);
        co_await load;
    } catch (...) {
    }
}

// The billing feature's entitlement service and plan dialog.
class EntitlementGate final : public PlanGate {
public:
    EntitlementGate() {
        connect(&PlanEntitlementService::shared(), &PlanEntitlementService::changed, this,
                &PlanGate::entitlementChanged);
    }
    void load() override {
        auto started = loadQuietly();
        Q_UNUSED(started);
    }
    SidebarPlanRequirement requirementFor(ClientSidebarRole role,
                                          const QString &label) const override {
        return PlanEntitlementService::requirementFor(role, label);
    }
    SidebarPlanRequirement quickActionRequirementFor(ClientSidebarRole role,
                                                     const QString &label) const override {
        return PlanEntitlementService::quickActionRequirementFor(role, label);
    }
    bool isLocked(ClientSidebarRole role, const QString &label) const override {
        return PlanEntitlementService::shared().isLocked(role, label);
    }
    bool isQuickActionLocked(ClientSidebarRole role, const QString &label) const override {
        return PlanEntitlementService::shared().isQuickActionLocked(role, label);
    }
    QCoro::Task<bool> canAccess(ClientSidebarRole role, QString label) override {
        return PlanEntitlementService::shared().canAccess(role, std::move(label));
    }
    QCoro::Task<bool> canUseQuickAction(ClientSidebarRole role, QString label) override {
        return PlanEntitlementService::shared().canUseQuickAction(role, std::move(label));
    }
    QCoro::Task<bool> showPlanAccessDialog(QPointer<QWidget> context, bool mayUpgrade,
                                           QString label, AssociationPlanTier tier) override {
        // The `kelmar::` prefix is needed: unqualified, the name would find this method instead of
        // the free function.
        return kelmar::showPlanAccessDialog(context.data(), mayUpgrade, std::move(label), tier);
    }
    QWidget *buildSubscriptionBillingPage() override { return new SubscriptionBillingPage; }
};

// Returned by reference so that `setShared` can assign through it; null means the default gate
// applies.
PlanGate *&installed() {
    static PlanGate *gate = nullptr;
    return gate;
}

} // namespace

PlanGate &PlanGate::shared() {
    if (installed())
        return *installed();
    static EntitlementGate gate;
    return gate;
}

// Changes only what later `shared()` calls return: a card already connected to the previous gate
// stays connected to that one, so install before building widgets.
void PlanGate::setShared(PlanGate *gate) {
    installed() = gate;
}

} // namespace kelmar::dashboards
