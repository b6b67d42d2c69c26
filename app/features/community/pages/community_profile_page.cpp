#include "features/community/pages/community_profile_page.h"

namespace kelmar::community {

CommunityProfilePage::CommunityProfilePage(QString userId, QWidget *parent)
    : ComingSoonPage(QStringLiteral("Community Profile"), parent)
    , m_userId(std::move(userId)) {
    setObjectName(QStringLiteral("CommunityProfilePage"));
}

} // namespace kelmar::community
