#include "features/role_assignment/pages/role_member_insights_page.h"

namespace kelmar::role_assignment {

RoleMemberInsightsPage::RoleMemberInsightsPage(QString memberId, LeadershipRole initialTargetRole,
                                               QWidget *parent)
    : ComingSoonPage(QStringLiteral("Member Insights"), parent)
    , m_memberId(std::move(memberId))
    , m_initialTargetRole(initialTargetRole) {
    setObjectName(QStringLiteral("RoleMemberInsightsPage"));
}

} // namespace kelmar::role_assignment
