// The hub's counts, its queue under search, tabs and filters, and its urgency pick.
#include "features/voting/models/voting_hub_model.h"

#include <gtest/gtest.h>

using namespace kelmar::voting;

namespace {

// The title doubles as the id. Ballots are blank responses, since turnout needs just their number:
// 1 ballot for 2 eligible voters is 0.5.
VoteRecord vote(const char *title, VoteType type, VoteStatus status, int ballots = 0,
                int eligible = 0) {
    VoteRecord v;
    v.id = title;
    v.title = title;
    v.type = type;
    v.status = status;
    v.eligibleCount = eligible;
    for (int i = 0; i < ballots; ++i)
        v.responses << VoteResponseRecord{};
    return v;
}

// With the defaults only the tab narrows the list, so a case names just the filters it is about.
VotingHubFilter by(VoteTab tab, const QString &query = {}, bool linked = false,
                   bool anonymous = false, bool eligible = false) {
    VotingHubFilter f;
    f.tab = tab;
    f.query = query;
    f.meetingLinkedOnly = linked;
    f.anonymousOnly = anonymous;
    f.eligibleOnly = eligible;
    return f;
}

// Keeps the order of the input, so comparing titles also checks the order in which votes are
// listed.
QStringList titles(const QList<VoteRecord> &votes) {
    QStringList out;
    for (const VoteRecord &v : votes)
        out << v.title;
    return out;
}

} // namespace

TEST(VotingHub, CountsAndTurnoutMean) {
    const QList<VoteRecord> votes = {
        vote("poll", VoteType::quickPoll, VoteStatus::active, 1, 2),           // 0.5
        vote("chair", VoteType::leadershipElection, VoteStatus::closed, 3, 3), // 1.0
        vote("nobody", VoteType::formalVote, VoteStatus::archived, 2, 0),      // 0, counted
        vote("gone", VoteType::formalVote, VoteStatus::cancelled, 5, 5),       // not counted
        vote("later", VoteType::leadershipElection, VoteStatus::scheduled),
        vote("draft", VoteType::referendum, VoteStatus::draft)};
    const VotingHubCounts c = votingHubCounts(votes);
    // The total takes in drafts and cancelled votes, while `elections` counts leadership elections
    // of any status here: "chair" and "later".
    EXPECT_EQ(c.total, 6);
    EXPECT_EQ(c.active, 1);
    EXPECT_EQ(c.scheduled, 1);
    EXPECT_EQ(c.elections, 2);
    EXPECT_EQ(c.activePolls, 1);
    EXPECT_EQ(c.closedElections, 1);
    // (0.5 + 1.0 + 0) / 3 = 0.5. "nobody" has no eligible voters and enters as 0 instead of
    // dividing by zero; counting "gone" too would give 2.5 / 4.
    EXPECT_DOUBLE_EQ(c.turnoutRate, 0.5);
    EXPECT_EQ(percentText(c.turnoutRate), "50%");
    EXPECT_EQ(percentText(0.005), "1%") << "halves away from zero";
    // No votes gives a plain 0, not the result of 0 / 0.
    EXPECT_DOUBLE_EQ(votingHubCounts({}).turnoutRate, 0);
    // A cancelled vote sits under "Closed" yet stays out of the mean.
    EXPECT_EQ(titles(filterHubVotes(votes, by(VoteTab::closed))), (QStringList{"chair", "gone"}));
}

TEST(VotingHub, QueueBySearchTabAndFilters) {
    VoteRecord linked = vote("Budget", VoteType::budgetApproval, VoteStatus::active);
    linked.linkedMeetingId = "m";
    linked.linkedMeetingTitle = "Spring AGM";
    VoteRecord secret = vote("Chair", VoteType::leadershipElection, VoteStatus::active);
    secret.isAnonymous = true;
    secret.isEligibleVoter = true;
    VoteRecord voted = vote("Picnic", VoteType::opinionSurvey, VoteStatus::closed);
    voted.hasVoted = true;
    voted.category = "Social";
    const QList<VoteRecord> votes{linked, secret, voted};
    // The query is trimmed and ignores case, and it reaches beyond the title: "  agm " finds
    // Budget by its meeting's title, "SOCIAL" finds Picnic by its category.
    struct Case {
        VotingHubFilter filter;
        QStringList expected;
    };
    // Picnic passes the eligible filter through hasVoted alone. The last case joins a tab with a
    // filter: Chair and Picnic are eligible, but only Chair is active.
    for (const Case &c : QList<Case>{
             {by(VoteTab::all, "  agm "), {"Budget"}},
             {by(VoteTab::all, "SOCIAL"), {"Picnic"}},
             {by(VoteTab::all, "none"), {}},
             {by(VoteTab::polls), {"Picnic"}},
             {by(VoteTab::votes), {"Budget"}},
             {by(VoteTab::elections), {"Chair"}},
             {by(VoteTab::active), {"Budget", "Chair"}},
             {by(VoteTab::all, {}, true), {"Budget"}},
             {by(VoteTab::all, {}, false, true), {"Chair"}},
             {by(VoteTab::all, {}, false, false, true), {"Chair", "Picnic"}},
             {by(VoteTab::active, {}, false, false, true), {"Chair"}},
         })
        EXPECT_EQ(titles(filterHubVotes(votes, c.filter)), c.expected)
            << c.filter.query.toStdString() << ' ' << int(c.filter.tab);
}

TEST(VotingHub, UrgencyPicksTheEarliestEndAmongOpenAndScheduled) {
    VoteRecord a = vote("a", VoteType::formalVote, VoteStatus::active);
    VoteRecord s = vote("s", VoteType::formalVote, VoteStatus::scheduled);
    VoteRecord c = vote("c", VoteType::formalVote, VoteStatus::closed);
    const QDateTime base(QDate(2030, 1, 1), QTime(0, 0));
    a.endAt = base.addDays(3);
    s.endAt = base.addDays(2);
    c.endAt = base;
    // "c" ends first but is closed and so passed over. Of the other two, "s" ends on day 2 and "a"
    // on day 3, so a scheduled vote can win over an open one.
    EXPECT_EQ(mostUrgentVote({a, s, c})->title, "s");
    EXPECT_FALSE(mostUrgentVote({c}).has_value());
}
