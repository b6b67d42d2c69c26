// Leadership role assignment. They stand in under their own names, built with exactly the arguments
// the callers give, and show their title over the "Coming Soon" card until the feature is built.
#pragma once

#include "features/shared/widgets/coming_soon_card.h"

namespace kelmar::role_assignment {

class RoleAssignmentHubPage final : public ComingSoonPage {
    Q_OBJECT
public:
    explicit RoleAssignmentHubPage(QWidget *parent = nullptr);
};

} // namespace kelmar::role_assignment
