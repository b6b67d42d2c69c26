// The association administrator's sidebar: the navigation list with plan locks, the "New" mark
// on "Pay Dues", and a plan card (plan name, active members against the member limit, a way
// into the billing center) kept current by three realtime channels. A per-user cache lets a
// sidebar made again draw the last card at once; it reports "sidebar" to its dashboard once.
//
// Object names: "planToggle", "planCard" (with "planSpinner", "planName", "planMembers",
// "planProgress" whose property "fill" is 0..1, "planButton").
#pragma once

#include "features/dashboards/nav_sidebar.h"

#include <QPointer>
#include <QVariantMap>

#include <optional>

class QLabel;
class QPushButton;

namespace kelmar {

class PayDuesBadgeService;

namespace dashboards {
class Motion;
}

namespace core {
class RealtimeChannel;
}

namespace assoc_admin {

// Empties the sidebar's per-user cache (sign-out, account deletion).
void clearAssocAdminSidebarCache();

class Sidebar final : public dashboards::NavSidebar {
    Q_OBJECT
public:
    static constexpr auto kUsersChannel = "sidebar_users_changes";
    static constexpr auto kSubscriptionsChannel = "sidebar_subscriptions_changes";
    static constexpr auto kMemberInvoicesChannel = "sidebar_member_invoices_changes";

    Sidebar(int selectedIndex, std::function<void(int)> onItemSelected,
            std::function<void()> onInitialDataLoaded, QWidget *parent = nullptr);
    ~Sidebar() override;

    const QVariantMap &subscriptionData() const { return _subscriptionData; }
    bool isLoading() const { return _isLoading; }
    // The toggle arrow's turn: 0 points up, 0.5 (half a turn) points down.
    qreal planArrowTurn() const { return m_arrowTurn; }
    bool isPremiumPlan() const;
    bool realtimeInitialized() const { return _realtimeInitialized; }
    // The fill of the members bar, 0..1.
    static qreal memberFill(int current, int limit);

    QCoro::Task<> _handleNavigation(QString label, int index) override;
    QCoro::Task<> _loadSubscriptionData(bool silent = false);
    QCoro::Task<> _markPayDuesBadgeSeen();
    void setShowPlanDetails(bool show);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<> _initializeAndSubscribe();
    QCoro::Task<> _refreshSubscriptionData();
    QCoro::Task<> _refreshMemberCount();
    QCoro::Task<> _loadPayDuesBadge();
    QCoro::Task<int> countActiveMembers(QString associationId);
    void _setupRealtimeSubscriptions();
    void _saveCache();
    void _notifyInitialDataLoaded();
    void syncCard();
    void syncArrow();
    void stepReveal(qreal t);

    std::function<void()> m_onInitialDataLoaded;
    QVariantMap _subscriptionData;
    bool _isLoading = true;
    bool _showPlanDetails = false;
    std::optional<QString> _associationId;
    std::optional<QString> _currentUserId;
    QPointer<core::RealtimeChannel> _usersChannel;
    QPointer<core::RealtimeChannel> _subscriptionsChannel;
    QPointer<core::RealtimeChannel> _memberInvoicesChannel;
    bool _realtimeInitialized = false;
    bool _initialDataNotified = false;
    bool m_notifyAfterFrame = false;
    std::unique_ptr<PayDuesBadgeService> _payDuesBadgeService;

    QPushButton *m_toggle;
    QWidget *m_card;
    QWidget *m_spinner;
    QWidget *m_cardContent;
    QLabel *m_planName;
    QLabel *m_members;
    QWidget *m_progress;
    QPushButton *m_planButton;
    qreal m_arrowTurn = 0;
    dashboards::Motion *m_arrowMotion;
    dashboards::Motion *m_revealMotion;
};

} // namespace assoc_admin
} // namespace kelmar
