// The recovery center of an inactive association: why access is paused, the member pressure,
// the open recovery path, plans to move to, bulk member actions, and a restore button for
// administrators; everyone else sees that only an administrator can restore access. While one
// is alive the process-wide `isRecoveryCenterOpen` is set, so that the status guard leaves the
// administrator on it instead of routing there again. It leaves by replacing the whole stack:
// with the role's dashboard after a restore or once the association is no longer inactive,
// with the landing page after a logout.
#pragma once

#include "features/billing/models/plan_button.h"
#include "features/billing/pages/plan_checkout_flow_page.h"
#include "core/widgets/association_status_guard.h"
#include "features/inactive_association/models/inactive_association_data.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QPushButton;
class QVBoxLayout;

namespace kelmar {

class MeetingsShell;

class InactiveAssociationCenterPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int wideWidth = 960;
    static constexpr int summaryRowWidth = 920;

    // A plan card's button (the billing page's rule) for the recovery data.
    static PlanButton buttonForPlan(const InactiveAssociationData &data,
                                    const SubscriptionPlanModel &plan,
                                    std::optional<BillingInterval> selected);
    static QString heroButtonLabel(const InactiveAssociationData &data);

    // The pages this one opens that other features build (the billing wizard and the bulk member
    // actions by default); tests put their own in.
    static std::function<QWidget *()> &bulkMemberActionsPageFactory();
    // The plan change wizard, given the center's two success-step buttons.
    using PlanCheckoutFactory = std::function<QWidget *(
        const BillingDashboardData &, const SubscriptionPlanModel &, BillingInterval,
        PlanCheckoutFlowPage::SuccessButton first, PlanCheckoutFlowPage::SuccessButton second)>;
    static PlanCheckoutFactory &planCheckoutPageFactory();

    explicit InactiveAssociationCenterPage(QWidget *parent = nullptr);
    ~InactiveAssociationCenterPage() override;

    // Loads the recovery data again (the "Refresh" button, "Retry", pulling down).
    void reload();
    const std::optional<InactiveAssociationData> &data() const { return m_data; }
    bool isRestoring() const { return m_isRestoring; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> load();
    void render();
    QWidget *buildContent(const InactiveAssociationData &data);
    QWidget *buildHero(const InactiveAssociationData &data);
    QWidget *buildSummaryCards(const InactiveAssociationData &data);
    QWidget *buildRecoveryActions(const InactiveAssociationData &data);
    QWidget *buildViewerNotice();
    QWidget *buildSafetySection();
    QWidget *buildPlansSection(const InactiveAssociationData &data);
    QCoro::Task<> restoreAccess();
    QCoro::Task<> handleLogout();
    QCoro::Task<> openBulkMemberActions();
    QCoro::Task<> openPlanCheckout(SubscriptionPlanModel plan, BillingInterval interval);
    void leaveForDashboard();
    void showMessage(const QString &text);

    MeetingsShell *m_shell = nullptr;
    QPushButton *m_logoutButton = nullptr;
    QPushButton *m_refreshButton = nullptr;
    std::optional<InactiveAssociationData> m_data;
    std::optional<QString> m_error;
    bool m_loading = false;
    std::optional<BillingInterval> m_selectedInterval;
    bool m_isRestoring = false;
    bool m_isLoggingOut = false;
    quint64 m_loadGeneration = 0;
    int m_layoutBand = -1;
};

} // namespace kelmar
