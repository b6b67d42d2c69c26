// The "Subscription & Billing" center of the signed-in user's association: the current plan
// with its interval, period end, any pending change and the usage, and one card per plan with a
// single monthly/yearly toggle. Administrators change the plan from the cards (through the plan
// change wizard, or the bulk member actions when a plan is too small); everyone else only reads.
// Its data is `billingDashboardProvider`; closing the wizard reloads it and the entitlement.
#pragma once

#include "core/providers/subscription.h"
#include "features/billing/models/billing_dashboard_data.h"
#include "features/billing/models/plan_button.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kelmar {

class MeetingsShell;

class SubscriptionBillingPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int wideWidth = 1280;
    static constexpr int mediumWidth = 760;

    explicit SubscriptionBillingPage(QWidget *parent = nullptr);
    ~SubscriptionBillingPage() override;

    // Loads the billing data again ("Refresh" and "Retry").
    void reload();
    std::optional<BillingInterval> selectedInterval() const { return m_selectedInterval; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void render();
    QWidget *buildContent(const BillingDashboardData &data);
    QWidget *buildHero(const BillingDashboardData &data);
    QWidget *buildPlans(const BillingDashboardData &data);
    QCoro::Task<> openCheckout(SubscriptionPlanModel plan, BillingInterval interval);
    QCoro::Task<> openBulkMemberActions();
    void afterWizard();

    MeetingsShell *m_shell = nullptr;
    core::Subscription m_watch;
    std::optional<BillingInterval> m_selectedInterval;
    int m_columns = 0;
};

} // namespace kelmar
