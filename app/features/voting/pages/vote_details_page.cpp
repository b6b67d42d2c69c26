#include "features/voting/pages/vote_details_page.h"

namespace kelmar::voting {

VoteDetailsPage::VoteDetailsPage(meetings::MeetingsRole role, QString voteId, QWidget *parent)
    : ComingSoonPage(QStringLiteral("Vote Details"), parent)
    , m_role(role)
    , m_voteId(std::move(voteId)) {
    setObjectName(QStringLiteral("VoteDetailsPage"));
}

} // namespace kelmar::voting
