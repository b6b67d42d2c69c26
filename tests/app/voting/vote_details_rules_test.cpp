// What a vote's details page decides before it draws: results visibility, the action row by
// role and status with its compact pairing, ballot taps and priming, the ballot's texts, the
// countdown, avatar initials and the rerun window.
#include "features/voting/services/voting_service.h"
#include "features/voting/widgets/vote_details_rules.h"
#include "features/voting/widgets/vote_rerun_dialog.h"

#include <gtest/gtest.h>

using namespace kelmar;
using namespace kelmar::voting;
using kelmar::meetings::MeetingsRole;

namespace {

// Builds a record from just the inputs the visibility and action rules are tested on; dates, title
// and hasVoted keep their defaults. The responses are default-constructed, so their number is what
// counts, not their content: 0 stands for a vote nobody has answered.
VoteRecord voteWith(VoteStatus status, VoteResultVisibility visibility, bool anonymous,
                    int responses) {
    VoteRecord v;
    v.status = status;
    v.resultVisibility = visibility;
    v.isAnonymous = anonymous;
    for (int i = 0; i < responses; ++i)
        v.responses << VoteResponseRecord{};
    return v;
}

// compactActionRows answers with positions in the label list, not with texts. This turns each row
// back into its labels joined by '+', so that a failed comparison reads as "Edit+Duplicate" and
// not as {0, 1}.
QStringList rowTexts(const QStringList &labels) {
    QStringList rows;
    for (const QList<int> &row : compactActionRows(labels)) {
        QStringList names;
        for (int i : row)
            names << labels[i];
        rows << names.join('+');
    }
    return rows;
}

} // namespace

TEST(VoteDetailsRules, ResultsVisibilityByRoleSettingAndStatus) {
    using V = VoteResultVisibility;
    using S = VoteStatus;
    struct Case {
        MeetingsRole role;
        V visibility;
        S status;
        bool visible;
    };
    // In the first two rows the role wins over the setting: a secretary reads an adminOnly vote
    // that is still active, a superAdmin a visibleAfterClose vote that is still a draft. The
    // member rows then follow the setting, and for visibleAfterClose the archived and cancelled
    // statuses count as "after close" just as closed does.
    const QList<Case> cases{
        {MeetingsRole::secretary, V::adminOnly, S::active, true},
        {MeetingsRole::superAdmin, V::visibleAfterClose, S::draft, true},
        {MeetingsRole::member, V::adminOnly, S::closed, false},
        {MeetingsRole::treasurer, V::visibleImmediately, S::active, true},
        {MeetingsRole::member, V::visibleAfterClose, S::active, false},
        {MeetingsRole::member, V::visibleAfterClose, S::scheduled, false},
        {MeetingsRole::member, V::visibleAfterClose, S::closed, true},
        {MeetingsRole::member, V::visibleAfterClose, S::archived, true},
        {MeetingsRole::member, V::visibleAfterClose, S::cancelled, true},
    };
    // A named vote without responses is used throughout, so visibility is shown not to depend on
    // ballots. A failure prints role, visibility and status as numbers, in that order.
    for (const Case &c : cases)
        EXPECT_EQ(viewerMaySeeResults(voteWith(c.status, c.visibility, false, 0), c.role),
                  c.visible)
            << int(c.role) << ' ' << int(c.visibility) << ' ' << int(c.status);
}

TEST(VoteDetailsRules, ActionRowByRoleAndStatusAndItsCompactRows) {
    using V = VoteResultVisibility;
    using S = VoteStatus;
    struct Case {
        MeetingsRole role;
        S status;
        V visibility;
        bool anonymous;
        int responses;
        QStringList labels;
    };
    // The lists are compared with their order, so moving a button fails here too. Status changes
    // the manager's row: a draft adds "Publish", an active vote "Close now", and a cancelled one
    // loses "Cancel". "View voter list" needs a named vote with at least one response: the member
    // gets it with 1 response, but not with 0, nor with 3 on an anonymous vote.
    const QList<Case> cases{
        {MeetingsRole::secretary,
         S::active,
         V::visibleImmediately,
         false,
         2,
         {"Edit", "Duplicate", "Cancel", "Close now", "Share", "Export results",
          "View voter list"}},
        {MeetingsRole::assocAdmin,
         S::draft,
         V::adminOnly,
         true,
         0,
         {"Edit", "Publish", "Duplicate", "Cancel", "Share", "Export results"}},
        {MeetingsRole::secretary,
         S::cancelled,
         V::visibleAfterClose,
         false,
         0,
         {"Edit", "Duplicate", "Share", "Export results"}},
        {MeetingsRole::assocAdmin,
         S::closed,
         V::visibleAfterClose,
         false,
         1,
         {"Edit", "Duplicate", "Cancel", "Share", "Export results", "View voter list"}},
        {MeetingsRole::member, S::active, V::adminOnly, false, 0, {"Share"}},
        {MeetingsRole::member, S::active, V::adminOnly, false, 1, {"Share", "View voter list"}},
        {MeetingsRole::member, S::active, V::adminOnly, true, 3, {"Share"}},
        {MeetingsRole::treasurer,
         S::closed,
         V::visibleAfterClose,
         false,
         0,
         {"Share", "Export results"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(
            detailsActionLabels(voteWith(c.status, c.visibility, c.anonymous, c.responses), c.role),
            c.labels)
            << int(c.role) << ' ' << int(c.status);

    // A manager on an active named vote with responses, below the wrapping width.
    EXPECT_EQ(rowTexts(cases[0].labels), (QStringList{"Edit+Duplicate", "Cancel+Close now", "Share",
                                                      "Export results", "View voter list"}));
    // Neighbours are paired in their given order: "Edit" and "Publish" make 4 + 7 = 11 characters,
    // "Duplicate" and "Cancel" 9 + 6 = 15. The fifth label has no partner left and takes a row of
    // its own.
    EXPECT_EQ(rowTexts({"Edit", "Publish", "Duplicate", "Cancel", "Share"}),
              (QStringList{"Edit+Publish", "Duplicate+Cancel", "Share"}));
    // Both under 13 and together under 23 characters (after trimming).
    EXPECT_TRUE(canPairCompactButtons("  Twelve chars", "Ten chars!"));
    // 12 + 11 = 23 characters just misses the joint limit, where the pair above, 12 + 10 = 22 once
    // trimmed, still fits.
    EXPECT_FALSE(canPairCompactButtons("Twelve chars", "Ten charsXY"));
    // 13 characters are too many for one label, however short its partner is: the sum here is only
    // 14.
    EXPECT_FALSE(canPairCompactButtons("Thirteen char", "A"));
    EXPECT_EQ(buttonFlexForLabel(" Close now "), 19);
}

TEST(VoteDetailsRules, BallotTapsByModeAndMethodAndPriming) {
    // Toggling adds what is missing and removes what is there: a, then a and b, then the second
    // tap on a leaves b.
    QStringList selection;
    applyBallotTap(selection, "a", optionTapToggles(VoteOptionMode::multipleChoice));
    applyBallotTap(selection, "b", optionTapToggles(VoteOptionMode::multipleChoice));
    applyBallotTap(selection, "a", optionTapToggles(VoteOptionMode::multipleChoice));
    EXPECT_EQ(selection, QStringList{"b"});
    for (VoteOptionMode single : {VoteOptionMode::yesNoAbstain, VoteOptionMode::singleChoice,
                                  VoteOptionMode::rankedChoice, VoteOptionMode::custom}) {
        // Starting from two entries shows that a tap replaces the whole selection and does not
        // merely add to it. Ranked choice behaves as a single choice here as well.
        QStringList s{"x", "y"};
        applyBallotTap(s, "y", optionTapToggles(single));
        applyBallotTap(s, "y", optionTapToggles(single));
        EXPECT_EQ(s, QStringList{"y"}) << "a second tap keeps the choice, mode " << int(single);
    }
    for (const auto &[method, toggles] :
         QList<std::pair<VoteMethod, bool>>{{VoteMethod::multipleWinners, true},
                                            {VoteMethod::topNCandidates, true},
                                            {VoteMethod::standard, false},
                                            {VoteMethod::singleWinner, false},
                                            {VoteMethod::rankedChoice, false}}) {
        // With a toggling method c2 joins c1, behind it; with the others it takes its place.
        QStringList s{"c1"};
        applyBallotTap(s, "c2", candidateTapToggles(method));
        EXPECT_EQ(s, toggles ? QStringList({"c1", "c2"}) : QStringList{"c2"}) << int(method);
    }

    VoteRecord v;
    // The saved options stand in the order o2, o1 so that the check below also catches a priming
    // that sorts them.
    v.myResponse = VoteResponseRecord{"me", "Me", {"o2", "o1"}, {"c1"}, {}};
    QStringList options, candidates;
    EXPECT_TRUE(primeBallotSelection(v, options, candidates));
    EXPECT_EQ(options, (QStringList{"o2", "o1"}));
    EXPECT_EQ(candidates, QStringList{"c1"});
    // One filled list is enough to block priming: the candidates are empty here, yet they are not
    // filled from the saved response either way.
    options = {"o3"};
    candidates.clear();
    EXPECT_FALSE(primeBallotSelection(v, options, candidates)) << "a choice in hand stays";
    EXPECT_EQ(options, QStringList{"o3"});
    options.clear();
    v.myResponse.reset();
    // Both lists are empty again, so false now comes from the missing response and not from a
    // choice in hand.
    EXPECT_FALSE(primeBallotSelection(v, options, candidates));
}

TEST(VoteDetailsRules, BallotSubtitleAndNoticeTexts) {
    // The rules take the time as an argument, so a fixed UTC instant makes the test independent of
    // the real clock. The voting window runs from an hour before it to an hour after it.
    const QDateTime now(QDate(2030, 5, 1), QTime(12, 0), Qt::UTC);
    VoteRecord v;
    v.scheduledStartAt = now.addSecs(-3600);
    v.scheduledEndAt = now.addSecs(3600);
    v.status = VoteStatus::active;
    EXPECT_EQ(ballotSubtitle(v, now), "Select carefully and submit once you are confident.");
    EXPECT_EQ(ineligibleBallotNotice(v, now),
              "You are not eligible to cast a response on this governance item.");
    v.status = VoteStatus::scheduled; // its start has passed: open all the same
    EXPECT_EQ(ballotSubtitle(v, now), "Select carefully and submit once you are confident.");
    v.scheduledStartAt = now.addSecs(60);
    EXPECT_EQ(ballotSubtitle(v, now), "Voting is currently closed or not yet open.");
    EXPECT_EQ(ineligibleBallotNotice(v, now),
              "Voting is scheduled and not open yet for responses.");
    // The start is still a minute ahead, yet the notice no longer speaks of a scheduled vote: it
    // goes by the status here.
    v.status = VoteStatus::closed;
    EXPECT_EQ(ineligibleBallotNotice(v, now),
              "Voting is not currently open for this governance item.");
    // The status is still closed, so both texts put a vote already cast before the reason that
    // voting is shut.
    v.hasVoted = true;
    EXPECT_EQ(ballotSubtitle(v, now), "Your response is saved. You can review it below.");
    EXPECT_EQ(ineligibleBallotNotice(v, now),
              "Your vote has already been captured for this governance item.");
}

TEST(VoteDetailsRules, CountdownInitialsAndRerunWindow) {
    const QDateTime now(QDate(2030, 5, 1), QTime(12, 0), Qt::UTC);
    // 27 h 20 min is one day and 3 hours; from a day upwards the minutes are dropped. Below that
    // the seconds are cut off, not rounded, so 2 h 5 min 59 s reads "2h 5m", and a time already
    // past stays at zero.
    EXPECT_EQ(countdownText(now.addSecs(27 * 3600 + 20 * 60), now), "1d 3h left");
    EXPECT_EQ(countdownText(now.addSecs(2 * 3600 + 5 * 60 + 59), now), "2h 5m left");
    EXPECT_EQ(countdownText(now.addSecs(-90), now), "0h 0m left");

    // The initials come from the first and the last word, whatever the spacing, so the middle name
    // is skipped. A single word gives one letter, and a blank name still gives "A".
    EXPECT_EQ(nameInitials("  ada   lovelace  byron "), "AB");
    EXPECT_EQ(nameInitials("grace"), "G");
    EXPECT_EQ(nameInitials("   "), "A");

    RerunWindow w = RerunWindow::startingFrom(now);
    EXPECT_EQ(w.start, now.addSecs(3600));
    EXPECT_EQ(w.end, now.addSecs(3 * 3600));
    w.pickStart(now.addSecs(2 * 3600)); // still before the end: the end stays
    EXPECT_EQ(w.end, now.addSecs(3 * 3600));
    w.pickStart(now.addDays(1)); // past the end: the end follows, two hours later
    EXPECT_EQ(w.end, now.addDays(1).addSecs(2 * 3600));
    w.pickEnd(now.addSecs(3600)); // before the start: taken, but nothing can be scheduled
    EXPECT_EQ(w.end, now.addSecs(3600));
    // The start is noon on 2 May and the end 13:00 on 1 May, so the window runs backwards and must
    // not be scheduled.
    EXPECT_FALSE(w.canSchedule());
}
