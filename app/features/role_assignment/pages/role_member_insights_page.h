// One member's leadership review: scores, the fit for a chosen target role, readiness, the
// recommendation, the activity timeline and the role history. The association's administrator
// (stored role exactly "assoc_admin") may appoint the member to the target role or hand the
// choice to an election; everyone else reads their own review only, under the title of a role
// notice. Opened from the hub with its target role, or from a role notice ("/leadership/<id>").
//
// Object names: "insightsTargetRole", "insightsTargetSummary", "insightsDecisionCard",
// "insightsAssignDirectly", "insightsCreateVoteForMembers", "insightsReview" (the list, whose
// side insets are its property "sideInset"), "insightsCards" (property "sideBySide").
#pragma once

#include "core/providers/subscription.h"
#include "features/role_assignment/models/leadership_role.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

namespace kelmar {
class MeetingsShell;
}

namespace kelmar::role_assignment {

class RoleMemberInsightsPage final : public QWidget {
    Q_OBJECT
public:
    static constexpr int mediumWidth = 760;
    static constexpr int sideBySideWidth = 1100;

    RoleMemberInsightsPage(QString memberId,
                           LeadershipRole initialTargetRole = LeadershipRole::secretary,
                           QWidget *parent = nullptr);

    const QString &memberId() const { return m_memberId; }
    LeadershipRole initialTargetRole() const { return m_initialTargetRole; }
    LeadershipRole targetRole() const { return m_targetRole; }
    void setTargetRole(LeadershipRole role);
    bool isFullView() const { return m_fullView; }

    QCoro::Task<> _assign();
    QCoro::Task<> _openCreateVote();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void render();
    int layoutKey() const;

    QString m_memberId;
    LeadershipRole m_initialTargetRole;
    LeadershipRole m_targetRole;
    MeetingsShell *m_shell = nullptr;
    bool m_fullView = false;
    int m_layoutKey = -1;
    core::Subscription m_roleWatch;
    core::Subscription m_memberWatch;
    core::Subscription m_historyWatch;
};

} // namespace kelmar::role_assignment
