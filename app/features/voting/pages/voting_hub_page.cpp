#include "features/voting/pages/voting_hub_page.h"

namespace kelmar::voting {

VotingHubPage::VotingHubPage(meetings::MeetingsRole role, VoteTab initialTab, QWidget *parent)
    : ComingSoonPage(QStringLiteral("Voting"), parent)
    , m_role(role)
    , m_initialTab(initialTab) {
    setObjectName(QStringLiteral("VotingHubPage"));
}

} // namespace kelmar::voting
