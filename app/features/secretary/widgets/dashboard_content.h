// The secretary's home content: overview, meetings, minutes, recent activity beside the latest
// announcements, the association, documents and quick actions.
#pragma once

#include "features/dashboards/dashboard_shell.h"
#include "features/dashboards/home_column.h"

namespace kelmar::secretary {

class DashboardContent final : public dashboards::HomeColumn {
    Q_OBJECT
public:
    DashboardContent(int selectedIndex, bool isMobile, int windowWidth,
                     dashboards::PartReady onPartReady, QWidget *parent = nullptr);
};

} // namespace kelmar::secretary
