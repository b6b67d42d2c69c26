// The member's home content: summary, the association, events beside the latest announcements,
// documents and quick actions.
#pragma once

#include "features/dashboards/dashboard_shell.h"
#include "features/dashboards/home_column.h"

namespace kelmar::member {

class DashboardContent final : public dashboards::HomeColumn {
    Q_OBJECT
public:
    DashboardContent(int selectedIndex, bool isMobile, int windowWidth,
                     dashboards::PartReady onPartReady, QWidget *parent = nullptr);
};

} // namespace kelmar::member
