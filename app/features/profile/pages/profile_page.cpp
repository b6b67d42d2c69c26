#include "features/profile/pages/profile_page.h"

namespace kelmar::profile {

ProfilePage::ProfilePage(QWidget *parent)
    : ComingSoonPage(QStringLiteral("Profile"), parent) {
    setObjectName(QStringLiteral("ProfilePage"));
}

} // namespace kelmar::profile
