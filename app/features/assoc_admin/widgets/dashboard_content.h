// The administrator's home content: summary, association and membership, finances and
// meetings, tasks, documents, recent activities and quick actions.
#pragma once

#include "features/dashboards/dashboard_shell.h"
#include "features/dashboards/home_column.h"

namespace kelmar::assoc_admin {

class DashboardContent final : public dashboards::HomeColumn {
    Q_OBJECT
public:
    DashboardContent(int selectedIndex, bool isMobile, int windowWidth,
                     dashboards::PartReady onPartReady, QWidget *parent = nullptr);
};

} // namespace kelmar::assoc_admin
