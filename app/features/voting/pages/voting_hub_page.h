// The voting hub the dashboards open. They stand in under their own names, built with exactly the
// arguments the callers give, and show their title over the "Coming Soon" card until the feature is
// built.
#pragma once

#include "features/meetings/models/meetings_types.h"
#include "features/shared/widgets/coming_soon_card.h"
#include "features/voting/models/vote_tab.h"

namespace kelmar::voting {

class VotingHubPage final : public ComingSoonPage {
    Q_OBJECT
public:
    VotingHubPage(meetings::MeetingsRole role, VoteTab initialTab, QWidget *parent = nullptr);
    meetings::MeetingsRole role() const { return m_role; }
    VoteTab initialTab() const { return m_initialTab; }

private:
    meetings::MeetingsRole m_role;
    VoteTab m_initialTab;
};

} // namespace kelmar::voting
