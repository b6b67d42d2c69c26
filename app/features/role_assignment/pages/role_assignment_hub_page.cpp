#include "features/role_assignment/pages/role_assignment_hub_page.h"

namespace kelmar::role_assignment {

RoleAssignmentHubPage::RoleAssignmentHubPage(QWidget *parent)
    : ComingSoonPage(QStringLiteral("Leadership Roles"), parent) {
    setObjectName(QStringLiteral("RoleAssignmentHubPage"));
}

} // namespace kelmar::role_assignment
