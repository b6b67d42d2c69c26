// The secretary's sidebar: 18 entries and the "New" mark on "Pay Dues".
#pragma once

#include "features/dashboards/role_sidebar.h"

namespace kelmar::secretary {

class Sidebar final : public dashboards::RoleSidebar {
    Q_OBJECT
public:
    static constexpr auto kMemberInvoicesChannel = "secretary_sidebar_member_invoices_changes";

    Sidebar(int selectedIndex, std::function<void(int)> onItemSelected, QWidget *parent = nullptr);
};

} // namespace kelmar::secretary
