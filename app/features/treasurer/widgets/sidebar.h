// The treasurer's sidebar: 20 entries and the "New" mark on "Pay Dues".
#pragma once

#include "features/dashboards/role_sidebar.h"

namespace kelmar::treasurer {

class Sidebar final : public dashboards::RoleSidebar {
    Q_OBJECT
public:
    static constexpr auto kMemberInvoicesChannel = "treasurer_sidebar_member_invoices_changes";

    Sidebar(int selectedIndex, std::function<void(int)> onItemSelected, QWidget *parent = nullptr);
};

} // namespace kelmar::treasurer
