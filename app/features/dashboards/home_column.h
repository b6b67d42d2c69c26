// The body of a role's `DashboardContent`: the "Coming Soon" card for any section but the home
// one, else the role's home parts in a column inset 5 logical pixels at the sides in the narrow
// layout and 24 otherwise, pairs side by side or stacked as the role decides.
#pragma once

#include "features/dashboards/dashboard_shell.h"

#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace kelmar::dashboards {

class HomeColumn : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideFrom = 1200;

    int selectedIndex() const { return m_selectedIndex; }
    bool isMobile() const { return m_isMobile; }
    bool isHome() const { return m_selectedIndex == 0; }

protected:
    HomeColumn(const QString &objectName, int selectedIndex, bool isMobile, int windowWidth,
               PartReady onPartReady, QWidget *parent);
    // A part's `onInitialLoadComplete`: reports `partKey` to the dashboard.
    std::function<void()> reportAs(const char *partKey) const;
    void addBlock(QWidget *block);
    // Two equal columns aligned at the top, or one above the other.
    void addPair(QWidget *first, QWidget *second, bool sideBySide);
    // Pairs stand side by side from this window width on (below it the layout is narrow or
    // tablet).
    bool isWide() const { return !m_isMobile && m_windowWidth >= kWideFrom; }

private:
    int m_selectedIndex;
    bool m_isMobile;
    int m_windowWidth;
    PartReady m_onPartReady;
    QVBoxLayout *m_column = nullptr;
};

} // namespace kelmar::dashboards
