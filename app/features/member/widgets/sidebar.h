// The member's sidebar: 14 entries, no "Pay Dues" mark. It is also the community feed's rail, which
// collapses it.
#pragma once

#include "features/dashboards/role_sidebar.h"

namespace kelmar::member {

class Sidebar final : public dashboards::RoleSidebar {
    Q_OBJECT
public:
    Sidebar(int selectedIndex, std::function<void(int)> onItemSelected, bool collapsed = false,
            bool showLabels = true, std::function<void()> onToggleCollapse = {},
            QWidget *parent = nullptr);
};

} // namespace kelmar::member
