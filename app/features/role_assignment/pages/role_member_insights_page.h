// One member's leadership review. It stands in under its own name, built with exactly the
// arguments the callers give, and shows its title over the "Coming Soon" card until the feature
// is built.
#pragma once

#include "features/role_assignment/models/leadership_role.h"
#include "features/shared/widgets/coming_soon_card.h"

namespace kelmar::role_assignment {

class RoleMemberInsightsPage final : public ComingSoonPage {
    Q_OBJECT
public:
    RoleMemberInsightsPage(QString memberId, LeadershipRole initialTargetRole,
                           QWidget *parent = nullptr);
    const QString &memberId() const { return m_memberId; }
    LeadershipRole initialTargetRole() const { return m_initialTargetRole; }

private:
    QString m_memberId;
    LeadershipRole m_initialTargetRole;
};

} // namespace kelmar::role_assignment
