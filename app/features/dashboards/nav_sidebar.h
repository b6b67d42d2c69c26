// The navigation column of the role dashboards: the logo, a divider and the role's entry list
// (icon, lock when the plan does not include the entry, label, the support counter on "Support"
// and "New" on "Pay Dues" while the user owes dues). The roles' sidebars add what they own
// (plan card, marker loads, channels) and route taps through `handleSidebarNavigation`.
//
// Object names: "sidebarLogo" (the image, or "sidebarLogoTile"), "navItem" rows whose
// property "label" holds the entry's label, with children "navLock", "navLabel", "navNew".
#pragma once

#include "features/dashboards/dashboard_shell.h"
#include "features/dashboards/plan_gate.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

class QHBoxLayout;
class QLabel;
class QToolButton;
class QVBoxLayout;

namespace kelmar::dashboards {

class Motion;

struct NavEntry {
    QString icon; // Material icon name
    QString label;
    int index = 0;
    bool filledIcon = false;
};

// What one tap needs besides the entry; the roles differ only here.
struct NavigationRoute {
    ClientSidebarRole role = ClientSidebarRole::member;
    // Dialogs and pages open over this widget's navigator; nothing opens once it is gone.
    QPointer<QWidget> context;
    // The administrator is offered "View plans", which opens the billing center.
    bool mayUpgrade = false;
    // Recorded before "Pay Dues" opens its page (empty where there is no such entry).
    std::function<QCoro::Task<>()> markPayDuesSeen;
    std::function<void(int)> onItemSelected;
    // The page an allowed entry opens; null for the entries the dashboard itself handles.
    std::function<QWidget *(const QString &label)> pageFor;
};

QCoro::Task<> handleSidebarNavigation(NavigationRoute route, QString label, int index);

class NavSidebar : public DashboardSidebar {
    Q_OBJECT
public:
    static constexpr int kWidth = 280;
    static constexpr int kCollapsedWidth = 76;
    static const QString kLearningLab; // "Learning Lab"
    static const QString kPayDues;     // "Pay Dues"
    static const QString kSupport;     // "Support"

    NavSidebar(ClientSidebarRole role, QList<NavEntry> entries, int selectedIndex,
               std::function<void(int)> onItemSelected, int placeholderTile,
               QWidget *parent = nullptr);
    ~NavSidebar() override;

    int selectedIndex() const override { return m_selectedIndex; }
    void setSelectedIndex(int index) override;
    const QList<NavEntry> &navItems() const { return m_entries; }
    ClientSidebarRole role() const { return m_role; }
    bool showPayDuesBadge() const { return m_showPayDuesBadge; }
    // The entry's row, or null.
    QWidget *entryRow(const QString &label) const;
    bool isEntryLocked(const QString &label) const;

    bool isCollapsed() const { return m_collapsed; }
    // A narrow rail of icons only when `collapsed`; labels also only with `showLabels`. The
    // width animates on every change after the first.
    void setCollapsed(bool collapsed, bool showLabels);
    // With a toggle, the expanded sidebar shows "Collapse navigation" and the collapsed rail's
    // icon expands it; the host keeps the state and calls `setCollapsed`.
    void setOnToggleCollapse(std::function<void()> onToggle);

    // A tap on an entry, as the row's click runs it.
    virtual QCoro::Task<> _handleNavigation(QString label, int index) = 0;

protected:
    void setPayDuesBadge(bool show);
    // Below the entry list (the administrator's plan card).
    QVBoxLayout *footer() const { return m_footer; }
    bool eventFilter(QObject *watched, QEvent *event) override;
    std::function<void(int)> m_onItemSelected;

private:
    void _onPlanEntitlementChanged();
    void syncRows();

    ClientSidebarRole m_role;
    QList<NavEntry> m_entries;
    int m_selectedIndex;
    bool m_showPayDuesBadge = false;
    bool m_collapsed = false;
    bool m_showLabels = true;
    QList<QWidget *> m_rows;
    QVBoxLayout *m_footer = nullptr;
    QLabel *m_logo = nullptr;
    QHBoxLayout *m_logoLayout = nullptr;
    QToolButton *m_collapseButton = nullptr;
    std::function<void()> m_onToggleCollapse;
    Motion *m_widthMotion = nullptr;
    bool m_collapseSet = false;
};

} // namespace kelmar::dashboards
