// What the voting hub derives from its dashboard data: the counts of its metrics and the queue
// a search, a tab and the filter chips leave.
#pragma once

#include "features/voting/models/vote_tab.h"
#include "features/voting/models/voting_models.h"

namespace kelmar::voting {

struct VotingHubCounts {
    int total = 0;
    int active = 0;
    int scheduled = 0;
    int elections = 0;
    int activePolls = 0;
    int closedElections = 0;
    // Mean turnout over the active, closed and archived votes (0 without any).
    double turnoutRate = 0;
};

VotingHubCounts votingHubCounts(const QList<VoteRecord> &votes);

struct VotingHubFilter {
    VoteTab tab = VoteTab::all;
    QString query;
    bool meetingLinkedOnly = false;
    bool anonymousOnly = false;
    bool eligibleOnly = false;
};

bool voteMatchesTab(const VoteRecord &vote, VoteTab tab);
// The votes the filter keeps, in their order.
QList<VoteRecord> filterHubVotes(const QList<VoteRecord> &votes, const VotingHubFilter &filter);
// The active and scheduled vote that ends first, if any.
std::optional<VoteRecord> mostUrgentVote(const QList<VoteRecord> &votes);
// "67%": the rate as a whole percentage, halves away from zero.
QString percentText(double rate);

} // namespace kelmar::voting
