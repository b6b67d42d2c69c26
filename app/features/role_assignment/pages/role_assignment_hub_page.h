// The administrator's leadership workspace: every member's leadership signals, a filtered and
// sorted candidate list, a shortlist of up to five for comparison, and the three decisions on a
// member (open the review, assign a role, hand the choice to an election). Anyone whose stored
// role is not exactly "assoc_admin" sees the restricted notice in the same shell. Five realtime
// channels reload the dashboard 650 ms after the last change.
//
// Object names: "hubRefreshAction", "hubSearchField", "hubRoleFilter", "hubSortSelect",
// "hubTargetRole", "hubRunRecommendation", "hubFreshnessLine", "hubVacancyLine",
// "hubVacancyChip" (property "role"), "hubTopThreeRow", "hubCompareButton", "hubMemberList".
#pragma once

#include "core/backend/realtime_channel.h"
#include "core/providers/subscription.h"
#include "features/role_assignment/models/leadership_records.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

class QLineEdit;
class QVBoxLayout;

namespace kelmar {
class MeetingsShell;
class PullToRefresh;
} // namespace kelmar

namespace kelmar::role_assignment {

class LeadershipMemberCard;

class RoleAssignmentHubPage final : public QWidget {
    Q_OBJECT
public:
    // The quiet time after the last realtime change before the dashboard reloads.
    static constexpr std::chrono::milliseconds refreshDelay{650};
    static constexpr int shortlistLimit = 5;
    static constexpr int mediumWidth = 760;
    static constexpr int wideWidth = 1180;
    // Cards are built this many at a time as the list scrolls.
    static constexpr int cardBatch = 30;

    enum class LayoutClass { narrow, medium, wide };

    explicit RoleAssignmentHubPage(QWidget *parent = nullptr);
    ~RoleAssignmentHubPage() override;

    const LeadershipFilters &filters() const { return m_filters; }
    LeadershipRole targetRole() const { return m_targetRole; }
    const QStringList &shortlist() const { return m_shortlist; }
    std::optional<QDateTime> lastRecommendationRun() const { return m_lastRun; }
    // The ids of the filtered list, in order.
    QStringList shownMemberIds() const { return m_shownIds; }
    int channelCount() const { return int(m_channels.size()); }
    // True once every channel has joined.
    bool channelsJoined() const;
    bool refreshPending() const { return !m_refreshTimer.isNull(); }
    LayoutClass layoutClass() const;
    bool showsWorkspace() const { return m_workspace; }

    void setTargetRole(LeadershipRole role);
    void toggleShortlist(const QString &memberId);
    void runRecommendation();
    // Reloads the dashboard and completes when the new load has settled.
    QCoro::Task<> refresh();
    void _scheduleRefresh();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void render();
    void renderWorkspace(const LeadershipDashboardData &data);
    void renderList();
    void buildMoreCards();
    void changeFilters(const LeadershipFiltersChange &change);
    void watchDashboard();
    QWidget *buildHero(const LeadershipDashboardData &data);
    QWidget *buildStats(const LeadershipDashboardData &data);
    QWidget *buildFilterPanel(const LeadershipDashboardData &data);
    QCoro::Task<> _setupRealtime();
    QCoro::Task<> _openMember(QString memberId, LeadershipRole role);
    QCoro::Task<> _openAssignDialog(LeadershipDashboardData dashboard,
                                    LeadershipMemberRecord member);
    void _openComparison(const QList<LeadershipMemberRecord> &filtered);
    QCoro::Task<> _openCreateVote(QList<LeadershipMemberRecord> members, QString associationName,
                                  QString timezone);
    const LeadershipDashboardData *dashboard() const;

    MeetingsShell *m_shell;
    QWidget *m_refreshAction;
    PullToRefresh *m_pull = nullptr;
    QVBoxLayout *m_listColumn = nullptr;
    QWidget *m_compareSlot = nullptr;
    QPointer<QLineEdit> m_search;
    LeadershipFilters m_filters;
    LeadershipRole m_targetRole = LeadershipRole::secretary;
    std::optional<QDateTime> m_lastRun;
    QStringList m_shortlist;
    QStringList m_shownIds;
    QStringList m_listShortlist; // the shortlist the list on screen was drawn with
    QList<LeadershipMemberRecord> m_filtered;
    int m_built = 0;
    // The cards of this list's build in their order on screen, refilled while only the search,
    // the sort, the filters or the shortlist change: a keystroke shows other members in the same
    // cards rather than making cards again.
    QList<QPointer<LeadershipMemberCard>> m_cards;
    QPointer<QWidget> m_emptyState;
    QPointer<QObject> m_refreshTimer;
    QList<core::RealtimeChannel *> m_channels;
    core::Subscription m_roleWatch;
    core::Subscription m_dashboardWatch;
    bool m_workspace = false;
    LayoutClass m_class = LayoutClass::wide;
};

} // namespace kelmar::role_assignment
