// The "Quick Actions" card of the role dashboards: one button per shortcut of the role, a lock
// in place of the icon when the plan does not include the action (the tap still re-checks), a
// two-column grid below 768 logical pixels of window width and one row above. Each role's
// `QuickActions` gives its list and what a permitted tap opens.
//
// Object names: "quickActionsCard", buttons "quickAction" whose property "label" holds the
// label, with children "quickActionIcon" (property "locked"), "quickActionLabel",
// "quickActionTag".
#pragma once

#include "features/dashboards/plan_gate.h"

#include <QColor>
#include <QFrame>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

class QGridLayout;

namespace kelmar::dashboards {

struct QuickAction {
    QString icon;
    QString label;
    QColor color;
};

class QuickActionsCard : public QFrame {
    Q_OBJECT
public:
    static constexpr int kCompactBelow = 768;
    // Below this window width a wide row of more than four actions is split into rows of three:
    // six tiles and their labels do not fit the column beside the sidebar.
    static constexpr int kFullRowFrom = 1200;
    static const QString kTitle; // "Quick Actions"

    ~QuickActionsCard() override;

    ClientSidebarRole role() const { return m_role; }
    QStringList labels() const;
    QWidget *button(const QString &label) const;
    bool isButtonLocked(const QString &label) const;
    bool isCompact() const { return m_compact; }
    // Tiles per row in the wide layout.
    int rowLength() const { return m_rowLength; }
    // The button under a pointer press, or empty.
    const QString &pressedLabel() const { return m_pressedLabel; }

    QCoro::Task<> _handleActionTap(QString label);

protected:
    QuickActionsCard(ClientSidebarRole role, QList<QuickAction> actions, bool mayUpgrade,
                     QWidget *parent);
    void setActions(QList<QuickAction> actions);
    void setTag(const QString &label, bool shown);
    // The permitted tap's action; a label outside the role's list does nothing.
    virtual QCoro::Task<> dispatch(QString label) = 0;
    // Labels opened without any plan check (the member's "Learning Lab").
    virtual bool isUngated(const QString &label) const;
    // Pushes `page` on the card's navigator.
    void pushPage(QWidget *page);
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    void syncLocks();
    bool wantsCompact() const;
    int wantedRowLength() const;
    // Lays the tiles out again when the window crossed one of the widths above.
    void followWindowWidth();

    ClientSidebarRole m_role;
    QList<QuickAction> m_actions;
    bool m_mayUpgrade;
    bool m_compact = false;
    int m_rowLength = 0;
    QStringList m_tagged;
    QString m_pressedLabel;
    QWidget *m_grid = nullptr;
};

} // namespace kelmar::dashboards
