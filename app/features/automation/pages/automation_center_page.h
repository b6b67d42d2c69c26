// The automation center: the association's rules of the user's scope as cards to switch and
// configure, counters over the recent deliveries, the latest run and the ten latest deliveries.
// Everything comes from the process-wide controller.
#pragma once

#include "features/automation/controllers/automation_center_controller.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;

namespace kelmar {
class MeetingsShell;
class PullToRefresh;
} // namespace kelmar

namespace kelmar::automation {

class AutomationCenterPage final : public QWidget {
    Q_OBJECT
public:
    explicit AutomationCenterPage(QWidget *parent = nullptr);

    // The rules the bundle's flags show, and whether a rule of `category` may be edited.
    static QList<AutomationRule> _visibleRules(const AutomationCenterBundle &bundle);
    static bool _canEditRule(const AutomationCenterBundle &bundle, AutomationCategory category);
    // Rule card columns for a body `width` wide.
    static int ruleColumns(int width);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void render();
    void onControllerChanged();
    QCoro::Task<> configure(AutomationRule rule);
    QWidget *buildBody(const AutomationCenterBundle &bundle);

    QPointer<AutomationCenterController> m_controller;
    MeetingsShell *m_shell = nullptr;
    PullToRefresh *m_pull = nullptr;
    std::optional<AutomationCenterBundle> m_rendered; // the bundle the page was last built from
    QPushButton *m_refresh = nullptr;
    int m_columns = 0;
    bool m_wideStats = false;
    std::optional<QString> m_lastSuccess;
    std::optional<QString> m_lastError;
};

} // namespace kelmar::automation
