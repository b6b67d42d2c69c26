// A role's dashboard as the shared frame with that role's `Sidebar`, `TopBar` and
// `DashboardContent`; the administrator's sidebar also takes the "sidebar" report.
#pragma once

#include "features/dashboards/dashboard_shell.h"

#include <type_traits>

namespace kelmar::dashboards {

// Supplies the three parts that the shell asks for, chosen at compile time. The part types need no
// common constructor base: they only have to accept the arguments passed below, in that order.
template<class SidebarT, class TopBarT, class ContentT>
class RoleDashboard : public DashboardShell {
protected:
    using DashboardShell::DashboardShell;

    DashboardSidebar *buildSidebar(int selectedIndex, std::function<void(int)> onItemSelected,
                                   std::function<void()> onInitialDataLoaded) override {
        // Decided by the sidebar's constructor, not by role: one that accepts a third callback
        // gets the load report, otherwise the callback is dropped. `if constexpr` is required,
        // since the branch not taken would fail to compile for a two-argument sidebar.
        if constexpr (std::is_constructible_v<SidebarT, int, std::function<void(int)>,
                                              std::function<void()>>)
            return new SidebarT(selectedIndex, std::move(onItemSelected),
                                std::move(onInitialDataLoaded));
        else
            return new SidebarT(selectedIndex, std::move(onItemSelected));
    }
    QWidget *buildTopBar(bool isMobile, std::function<void()> onMenuPressed,
                         std::function<void()> onInitialDataLoaded) override {
        return new TopBarT(isMobile, std::move(onMenuPressed), std::move(onInitialDataLoaded));
    }
    QWidget *buildContent(int selectedIndex, bool isMobile, int windowWidth,
                          PartReady onPartReady) override {
        return new ContentT(selectedIndex, isMobile, windowWidth, std::move(onPartReady));
    }
};

} // namespace kelmar::dashboards
