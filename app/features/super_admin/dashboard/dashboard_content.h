// The console's content area: the home (figures, then the overview panels laid out by width)
// for index 0, the coming-soon card for any other index.
//
// Object names: "consoleHome", "consoleComingSoon" (holding the "comingSoonCard"),
// "overviewRow" (the overview and its column, side by side from 1200 wide).
#pragma once

#include <QWidget>

namespace kelmar::super_admin {

class DashboardContent final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSideBySideFrom = 1200;

    DashboardContent(int selectedIndex, bool compact, int width, QWidget *parent = nullptr);
    int selectedIndex() const { return m_selectedIndex; }
    // Whether the overview stands beside the health and articles column.
    bool overviewSideBySide() const { return m_sideBySide; }

private:
    QWidget *buildHome(bool compact, int width);

    int m_selectedIndex;
    bool m_sideBySide = false;
};

} // namespace kelmar::super_admin
