// The sidebar of the treasurer, the secretary and the member: the role's entry list with plan
// locks; the treasurer's and secretary's also mark "Pay Dues" with "New" while the user owes
// dues, kept current by one `member_invoices` channel. They keep no cache and report nothing.
#pragma once

#include "features/dashboards/nav_sidebar.h"

#include <memory>

namespace kelmar {

class PayDuesBadgeService;

namespace core {
class RealtimeChannel;
}

namespace dashboards {

class RoleSidebar : public NavSidebar {
    Q_OBJECT
public:
    using PageFor = std::function<QWidget *(const QString &label)>;

    bool hasInvoicesChannel() const { return !m_memberInvoicesChannel.isNull(); }

    QCoro::Task<> _handleNavigation(QString label, int index) override;
    QCoro::Task<> _loadPayDuesBadge(bool silent = false);
    QCoro::Task<> _markPayDuesBadgeSeen();

protected:
    // With an empty `invoicesChannel` there is no "Pay Dues" marker (the member).
    RoleSidebar(ClientSidebarRole role, QList<NavEntry> entries, int selectedIndex,
                std::function<void(int)> onItemSelected, const QString &invoicesChannel,
                PageFor pageFor, QWidget *parent);
    ~RoleSidebar() override;

private:
    PageFor m_pageFor;
    std::unique_ptr<PayDuesBadgeService> m_payDuesBadgeService;
    QPointer<core::RealtimeChannel> m_memberInvoicesChannel;
};

} // namespace dashboards
} // namespace kelmar
