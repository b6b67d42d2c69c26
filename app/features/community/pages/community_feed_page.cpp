#include "features/community/pages/community_feed_page.h"

namespace kelmar::community {

CommunityFeedPage::CommunityFeedPage(QWidget *parent)
    : ComingSoonPage(QStringLiteral("Community"), parent) {
    setObjectName(QStringLiteral("CommunityFeedPage"));
}

} // namespace kelmar::community
