// The sidebar of the treasurer, the secretary and the member: the role's entry list with plan
// locks; the treasurer's and secretary's also mark "Pay Dues" with "New" while the user owes
// dues, kept current by one `member_invoices` channel. They keep no cache and report nothing.
#pragma once

#include "features/dashboards/nav_sidebar.h"
#include "features/dashboards/sidebar_pages.h"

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
    QCoro::Task<> _handleNavigation(QString label, int index) override;
    QCoro::Task<> _loadPayDuesBadge(bool silent = false);
    QCoro::Task<> _markPayDuesBadgeSeen();

protected:
    // The entries and the pages they open come from the role's `table`, which outlives every
    // sidebar. With an empty `invoicesChannel` there is no "Pay Dues" marker (the member).
    RoleSidebar(ClientSidebarRole role, std::span<const SidebarEntry> table, int selectedIndex,
                std::function<void(int)> onItemSelected, const QString &invoicesChannel,
                QWidget *parent);
    ~RoleSidebar() override;

private:
    std::span<const SidebarEntry> m_table;
    std::unique_ptr<PayDuesBadgeService> m_payDuesBadgeService;
    QPointer<core::RealtimeChannel> m_memberInvoicesChannel;
};

} // namespace dashboards
} // namespace kelmar
