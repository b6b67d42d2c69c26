// Outcome facts of a vote from its counts, and the texts its export and share summary print.
#include "core/time/zone_table.h"
#include "features/voting/services/voting_service.h"

#include <gtest/gtest.h>

using namespace kelmar;
using namespace kelmar::voting;

namespace {

// A vote with one option (or candidate) per count, labelled A, B, C, ... and `ballots` responses.
VoteRecord counted(QList<int> counts, int ballots, bool election = false) {
    // Counts and ballots are set independently, so a case can have responses without any counted
    // choice. The fresh record keeps its default for everything not set here.
    VoteRecord v;
    v.type = election ? VoteType::leadershipElection : VoteType::formalVote;
    for (int i = 0; i < counts.size(); ++i) {
        const QString label(QChar('A' + i));
        // The flag decides both the vote's type and which list gets the choices; the other list
        // stays empty.
        if (election)
            v.candidates << VoteCandidateRecord{label, label, {}, {}, {}, i, counts[i], {}};
        else
            v.options << VoteOptionRecord{label, label, {}, i, counts[i]};
    }
    for (int i = 0; i < ballots; ++i)
        v.responses << VoteResponseRecord{};
    return v;
}

} // namespace

TEST(VotingOutcome, LeadersDrawsAndWinnerLabels) {
    struct Case {
        QList<int> counts;
        int ballots;
        bool election;
        bool draw;
        const char *leader; // "" when none
        const char *label;
    };
    // A draw needs at least two choices sharing a top count above zero. Two tied labels are joined
    // with "and", three with commas, and five show the first three "and others". With all counts
    // at zero the label depends on whether there are ballots and on the kind of vote.
    const QList<Case> cases = {
        {{3, 3, 1}, 7, false, true, "", "Draw between A and B"},
        {{2, 2, 2}, 6, false, true, "", "Draw between A, B, C"},
        {{1, 1, 1, 1, 1}, 5, false, true, "", "Draw between A, B, C and others"},
        {{5, 3}, 8, false, false, "A", "A"},
        {{3, 5}, 8, false, false, "B", "B"},
        {{0, 0}, 2, false, false, "", "No leading option yet"},
        {{0, 0}, 2, true, false, "", "No winner yet"},
        {{0, 0}, 0, false, false, "", "No responses yet"},
        {{}, 0, true, false, "", "Voting has not started yet"},
        {{1}, 1, true, false, "A", "A"},
        {{2, 2}, 4, true, true, "", "Draw between A and B"},
    };
    for (const Case &c : cases) {
        const VoteRecord v = counted(c.counts, c.ballots, c.election);
        // Both leader getters can come back empty, on a draw or without any counted vote, so each
        // is tested before it is dereferenced.
        const QString leader = c.election ? (v.leadingCandidate() ? v.leadingCandidate()->name : "")
                                          : (v.leadingOption() ? v.leadingOption()->label : "");
        EXPECT_EQ(v.hasDraw(), c.draw) << c.label;
        EXPECT_EQ(leader, c.leader) << c.label;
        EXPECT_EQ(v.winnerLabel(), c.label);
    }
    // An election's outcome comes from its candidates only.
    VoteRecord election = counted({1, 4}, 5, true);
    // Nine votes would beat the candidates' best of 4 if options were considered in an election.
    election.options << VoteOptionRecord{"x", "Ignored", {}, 0, 9};
    EXPECT_EQ(election.topVoteCount(), 4);
    EXPECT_EQ(election.winnerLabel(), "B");
    // The list holds everyone on the top count, so a clear winner appears in it alone even though
    // there is no draw.
    EXPECT_EQ(election.tiedLeaderLabels(), QStringList{"B"});
}

// With a required quorum of 50% of 10, five ballots are needed: 4 gives 4/5 = 0.8, and 7 is capped
// at 1.0. At 0% the quorum is met without ballots and progress becomes the share of eligible
// voters, 3/10 = 0.3.
TEST(VotingOutcome, QuorumAndProgress) {
    struct Case {
        bool required;
        int percent;
        int ballots, eligible;
        bool met;
        double progress;
    };
    // Without a required quorum one ballot is enough, the percentage is ignored, and progress is
    // ballots over eligible without a cap: 3/2 = 1.5. Nobody eligible gives progress 0, not a
    // division by zero.
    for (const Case &c : {Case{true, 50, 4, 10, false, 0.8}, Case{true, 50, 5, 10, true, 1.0},
                          Case{true, 50, 7, 10, true, 1.0}, Case{true, 0, 0, 10, true, 0.0},
                          Case{true, 0, 3, 10, true, 0.3}, Case{false, 50, 0, 10, false, 0.0},
                          Case{false, 50, 1, 10, true, 0.1}, Case{false, 50, 3, 2, true, 1.5},
                          Case{true, 50, 2, 0, false, 0.0}, Case{true, 0, 2, 0, true, 0.0}}) {
        // One option takes all the ballots, since how they are spread has no bearing on the
        // quorum.
        VoteRecord v = counted({c.ballots}, c.ballots);
        v.quorumRequired = c.required;
        v.minimumTurnoutPercent = c.percent;
        v.eligibleCount = c.eligible;
        EXPECT_EQ(v.quorumMet(), c.met) << c.required << ' ' << c.percent << ' ' << c.ballots;
        EXPECT_DOUBLE_EQ(v.quorumProgress(), c.progress) << c.percent << ' ' << c.ballots;
    }
}

TEST(VotingOutcome, OpenWindowBounds) {
    const QDateTime start(QDate(2030, 1, 1), QTime(10, 0), Qt::UTC);
    const QDateTime end = start.addSecs(3600);
    VoteRecord v;
    v.scheduledStartAt = start;
    v.scheduledEndAt = end;
    v.status = VoteStatus::scheduled;
    EXPECT_FALSE(v.isOpenForVoting(start.addSecs(-1)));
    // The start belongs to the window and the end does not. A vote still stored as scheduled is
    // open once its start arrives, without waiting for the status to be rewritten.
    EXPECT_TRUE(v.isOpenForVoting(start));
    v.status = VoteStatus::active;
    EXPECT_TRUE(v.isOpenForVoting(start.addSecs(-60))) << "active: only the end counts";
    EXPECT_FALSE(v.isOpenForVoting(end));
    v.status = VoteStatus::closed;
    // A closed status wins even at a moment inside the window.
    EXPECT_FALSE(v.isOpenForVoting(start));
}

TEST(VotingOutcome, ExportAndShareTextsByteForByte) {
    VoteRecord chair = counted({3, 1}, 4, true);
    chair.title = "Chair";
    chair.status = VoteStatus::closed;
    chair.eligibleCount = 10;
    // Text cells are quoted and numbers are bare. The turnout column holds the number of
    // responses, 4, not a percentage.
    EXPECT_EQ(resultsCsvText(chair), "title,type,status,eligible_voters,turnout\n"
                                     "\"Chair\",\"Leadership Election\",\"Closed\",10,4\n"
                                     "\n"
                                     "candidate,votes\n"
                                     "\"A\",3\n"
                                     "\"B\",1\n");
    VoteRecord empty;
    empty.type = VoteType::motionVote;
    empty.status = VoteStatus::active;
    empty.title = "The \"big\" one";
    // A quote inside a cell is doubled. Without choices the second header still appears, and it
    // says "option" because this is not an election.
    EXPECT_EQ(resultsCsvText(empty), "title,type,status,eligible_voters,turnout\n"
                                     "\"The \"\"big\"\" one\",\"Motion Vote\",\"Active\",0,0\n"
                                     "\n"
                                     "option,votes\n");

    VoteRecord shared;
    shared.title = "Budget";
    shared.type = VoteType::opinionSurvey;
    shared.status = VoteStatus::scheduled;
    // Seconds and milliseconds are dropped from the text. The two times have different time specs,
    // and each prints its own clock reading, day before month.
    shared.startAt = QDateTime(QDate(2030, 3, 4), QTime(5, 6, 7, 89));
    shared.endAt = QDateTime(QDate(2030, 3, 5), QTime(0, 0), Qt::UTC);
    const QString five =
        "Budget\nOpinion Poll\nStatus: Scheduled\nStarts: 04/03/2030 05:06\nEnds: 05/03/2030 00:00";
    EXPECT_EQ(shareSummaryText(shared), five);
    shared.linkedMeetingId = "m";
    shared.linkedMeetingTitle = "AGM";
    // The meeting line is added at the end, after a line break of its own; the text has no
    // trailing newline.
    EXPECT_EQ(shareSummaryText(shared), five + "\nMeeting: AGM");
}

TEST(VotingOutcome, DuplicateDraftCopiesChoicesAndMovesTheWindow) {
    VoteRecord v = counted({2, 1}, 3);
    v.title = "Annual budget";
    v.timezone = "Asia/Dubai";
    // The source is live on purpose: a copy must still not publish itself.
    v.status = VoteStatus::active;
    // A candidate without an avatar becomes an empty string in the draft, whose field has no unset
    // state.
    v.candidates << VoteCandidateRecord{"c", "Ada", "Chair", "", "", 0, 0, std::nullopt};
    const QDateTime now(QDate(2030, 6, 1), QTime(12, 0), Qt::UTC);
    const VoteDraft d = duplicateDraftOf(v, now);
    EXPECT_EQ(d.title, "Annual budget Copy");
    EXPECT_FALSE(d.publishImmediately);
    // The new window starts two days after now and lasts two. Comparing moments, not readings,
    // also checks that the draft's times were written on the vote's own clock: 12:00 UTC is 16:00
    // in Dubai.
    EXPECT_EQ(zones::_scheduledInstantFromWallClock(d.startAt, d.timezone), now.addSecs(48 * 3600));
    EXPECT_EQ(zones::_scheduledInstantFromWallClock(d.endAt, d.timezone), now.addSecs(96 * 3600));
    ASSERT_EQ(d.options.size(), 2);
    EXPECT_EQ(d.options[1].label, "B");
    ASSERT_EQ(d.candidates.size(), 1);
    EXPECT_EQ(d.candidates[0].avatarUrl, "");
    // The edit draft publishes only live votes.
    EXPECT_TRUE(draftFromVoteRecord(v).publishImmediately);
    v.status = VoteStatus::closed;
    EXPECT_FALSE(draftFromVoteRecord(v).publishImmediately);
}
