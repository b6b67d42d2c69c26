// The participation overview of one vote, on the hub's urgency card and the results page:
// turnout, and quorum confidence against the vote's required minimum.
#pragma once

#include "features/voting/widgets/vote_card.h"

namespace kelmar::voting {

// The two strips: turnout (purple), then quorum (green when met, amber otherwise).
QList<ProgressStripState> turnoutOverviewStrips(const VoteRecord &vote);

class TurnoutOverviewCard final : public QWidget {
    Q_OBJECT
public:
    explicit TurnoutOverviewCard(const VoteRecord &vote, QWidget *parent = nullptr);
    void setVote(const VoteRecord &vote);
    const VoteRecord &vote() const { return m_vote; }

private:
    VoteRecord m_vote;
    _ProgressStrip *m_turnout;
    _ProgressStrip *m_quorum;
};

} // namespace kelmar::voting
