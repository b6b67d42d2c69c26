// The hub's vote card and the participation overview: the countdown and initials rules the
// pages use, the progress strips by quorum and turnout, and what the card shows of a vote and
// its viewer.
#include "features/voting/widgets/turnout_overview_card.h"
#include "features/voting/widgets/vote_card.h"
#include "features/voting/widgets/vote_details_rules.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace kelmar::voting;

namespace {

// A vote of `eligible` members with `ballots` ballots, open from yesterday to next week.
VoteRecord voteWith(int eligible, int ballots, bool quorum = false, int minimum = 50) {
    VoteRecord v;
    v.id = "v1";
    v.title = "Roof repair";
    v.status = VoteStatus::active;
    v.eligibleCount = eligible;
    // The number of records in responses is what counts as turnout: voteWith(4, 3) gives 3 of 4,
    // or 75%.
    for (int i = 0; i < ballots; ++i)
        v.responses << VoteResponseRecord{QString::number(i), "Member", {}, {}, {}};
    v.quorumRequired = quorum;
    v.minimumTurnoutPercent = minimum;
    const QDateTime now = QDateTime::currentDateTime();
    // The plain and the scheduled times start out equal. Tests then change one pair alone to see
    // which of them a text follows.
    v.startAt = v.scheduledStartAt = now.addDays(-1);
    v.endAt = v.scheduledEndAt = now.addDays(7);
    return v;
}

// A label that cannot be found gives "<missing>", so the test fails with a readable difference
// instead of a crash. The root itself must not be null.
QString textOf(QWidget *root, const char *name) {
    auto *label = root->findChild<QLabel *>(QLatin1String(name));
    return label ? label->text() : QStringLiteral("<missing>");
}

} // namespace

TEST(VotingCountdown, DaysAndHoursFromADayOnElseHoursAndMinutes) {
    // A fixed moment, passed to the function along with the end time, keeps the results
    // independent of the clock.
    const QDateTime now(QDate(2026, 3, 1), QTime(9, 0));
    // Smaller units are dropped, not rounded: 1640 minutes are 1 day, 3 hours and 20 minutes,
    // shown as "1d 3h left". One second short of a day still uses hours and minutes, 59 seconds
    // read as 0 minutes, and an end already past stays at zero instead of going negative.
    const QList<std::pair<qint64, QString>> cases{
        {(24 * 60 + 3 * 60 + 20) * 60, "1d 3h left"},
        {(2 * 60 + 5) * 60, "2h 5m left"},
        {24 * 3600 - 1, "23h 59m left"},
        {24 * 3600, "1d 0h left"},
        {(3 * 24 + 23) * 3600 + 59 * 60, "3d 23h left"},
        {59, "0h 0m left"},
        {-3600, "0h 0m left"},
    };
    for (const auto &[seconds, text] : cases)
        EXPECT_EQ(countdownText(now.addSecs(seconds), now), text) << seconds;
}

TEST(VotingInitials, FirstAndLastWordsIgnoringExtraSpaces) {
    // Middle words are skipped, so "grace van lee" gives "GL", and a single word gives one letter.
    // Letters are raised to capitals, accented ones included. A name that is empty or only spaces
    // falls back to "A".
    const QList<std::pair<QString, QString>> cases{
        {"  grace   van    lee ", "GL"},
        {"omar", "O"},
        {"Ada Okafor", "AO"},
        {"", "A"},
        {"   ", "A"},
        {"élise  martin", "ÉM"},
    };
    for (const auto &[name, initials] : cases)
        EXPECT_EQ(nameInitials(name), initials) << name.toStdString();
}

TEST(VoteCardStrip, QuorumProgressWhenRequiredElseParticipation) {
    struct Case {
        const char *what;
        VoteRecord vote;
        ProgressStripState strip;
    };
    const QColor purple(0x7C3AED);
    // With a quorum the bar shows turnout as a share of the minimum, capped at 1: 75% against 60%
    // fills it, and 20% against 40% gives 0.5. Without one it shows plain turnout, and a single
    // ballot is enough for "On track". With nobody eligible the value is 0, so no division by zero
    // shows through.
    const QList<Case> cases{
        {"nobody eligible",
         voteWith(0, 0),
         {"Participation progress", 0, "Live turnout", "Building", purple}},
        {"60% required, 75% reached",
         voteWith(4, 3, true, 60),
         {"Quorum progress", 1, "60% required", "On track", purple}},
        {"same without a quorum",
         voteWith(4, 3),
         {"Participation progress", 0.75, "Live turnout", "On track", purple}},
        {"one ballot is on track without a quorum",
         voteWith(10, 1),
         {"Participation progress", 0.1, "Live turnout", "On track", purple}},
        {"half way to the quorum",
         voteWith(10, 2, true, 40),
         {"Quorum progress", 0.5, "40% required", "Building", purple}},
        {"a zero minimum counts as met",
         voteWith(10, 0, true, 0),
         {"Quorum progress", 0, "0% required", "On track", purple}},
    };
    for (const Case &c : cases) {
        const ProgressStripState strip = voteCardStrip(c.vote);
        EXPECT_EQ(strip.label, c.strip.label) << c.what;
        // These values come from divisions, so they are compared with a tolerance for rounding in
        // the last digits.
        EXPECT_DOUBLE_EQ(strip.value, c.strip.value) << c.what;
        EXPECT_EQ(strip.caption, c.strip.caption) << c.what;
        EXPECT_EQ(strip.status, c.strip.status) << c.what;
        // The card draws the same strip.
        VoteCard card(c.vote);
        // The strip is found by its type, and the assertion guards the label lookups below, which
        // need a real widget.
        auto *drawn = card.findChild<_ProgressStrip *>();
        ASSERT_NE(drawn, nullptr);
        EXPECT_EQ(textOf(drawn, "progressStripLabel"), c.strip.label) << c.what;
        EXPECT_EQ(textOf(drawn, "progressStripStatus"), c.strip.status) << c.what;
        EXPECT_EQ(textOf(drawn, "progressStripCaption"), c.strip.caption) << c.what;
    }
}

TEST(TurnoutOverview, TurnoutThenQuorumMetOrPending) {
    struct Case {
        const char *what;
        VoteRecord vote;
        QStringList texts; // turnout caption, turnout status, quorum caption, quorum status
        double quorumValue;
        bool met;
    };
    // Turnout is rounded to a whole percent, so 2 of 3 reads 67%. When no quorum is enforced, the
    // second strip carries the plain turnout and counts as met once a ballot is in; with no
    // ballots it stays pending.
    const QList<Case> cases{
        {"nobody eligible",
         voteWith(0, 0),
         {"0 of 0", "0% turnout", "Not enforced", "Pending"},
         0,
         false},
        {"quorum reached",
         voteWith(4, 3, true, 60),
         {"3 of 4", "75% turnout", "60% required", "Met"},
         1,
         true},
        {"quorum short",
         voteWith(10, 2, true, 40),
         {"2 of 10", "20% turnout", "40% required", "Pending"},
         0.5,
         false},
        {"no quorum, ballots in",
         voteWith(3, 2),
         {"2 of 3", "67% turnout", "Not enforced", "Met"},
         2.0 / 3,
         true},
    };
    for (const Case &c : cases) {
        const QList<ProgressStripState> strips = turnoutOverviewStrips(c.vote);
        // Asserted because both entries are read by index, turnout first and quorum second.
        ASSERT_EQ(strips.size(), 2);
        EXPECT_EQ(strips[0].label, "Turnout");
        EXPECT_EQ(strips[1].label, "Quorum");
        EXPECT_EQ(
            (QStringList{strips[0].caption, strips[0].status, strips[1].caption, strips[1].status}),
            c.texts)
            << c.what;
        EXPECT_DOUBLE_EQ(strips[1].value, c.quorumValue) << c.what;
        // The colour must agree with the status text: one colour for "Met", the other for
        // "Pending".
        EXPECT_EQ(strips[1].color, c.met ? QColor(0x16A34A) : QColor(0xD97706)) << c.what;
    }
    TurnoutOverviewCard card(voteWith(4, 3, true, 60));
    EXPECT_EQ(textOf(card.findChild<_ProgressStrip *>("quorumStrip"), "progressStripStatus"),
              "Met");
    // The same card now gets a vote with 10% turnout against 60%. The strips are looked up again
    // by name after the change, so the check holds whether the card updates or rebuilds them.
    card.setVote(voteWith(10, 1, true, 60));
    EXPECT_EQ(textOf(card.findChild<_ProgressStrip *>("quorumStrip"), "progressStripStatus"),
              "Pending");
    EXPECT_EQ(textOf(card.findChild<_ProgressStrip *>("turnoutStrip"), "progressStripCaption"),
              "1 of 10");
}

TEST(VoteCardView, FiguresScheduleBadgesAndTheViewerLine) {
    VoteRecord v = voteWith(10, 3);
    v.type = VoteType::leadershipElection;
    v.isAnonymous = true;
    v.description = "Elect the chair.";
    // Only the plain times are replaced by fixed dates, which makes the schedule text predictable.
    // The scheduled times still run from yesterday to next week, and they keep the vote open for
    // the viewer line below.
    v.startAt = QDateTime(QDate(2026, 12, 14), QTime(9, 0));
    v.endAt = QDateTime(QDate(2026, 12, 16), QTime(17, 30));
    VoteCard card(v);
    QStringList meta;
    for (_MetaChip *chip : card.findChildren<_MetaChip *>())
        meta << chip->label();
    // The order of the chips is part of the check. 3 ballots of 10 give the 30%.
    EXPECT_EQ(meta, (QStringList{"10 eligible", "3 voted", "30% turnout", "Anonymous"}));
    EXPECT_EQ(textOf(&card, "voteCardSchedule"),
              "Mon, 14 Dec \u2022 09:00 - Wed, 16 Dec \u2022 17:30");
    EXPECT_EQ(textOf(&card, "voteTypeBadge"), "Leadership Election");
    EXPECT_EQ(textOf(&card, "votingStatusBadge"), "Active");
    // The card is never shown in this test, so isVisible() would be false for its children in any
    // case; isHidden() asks about the label's own state.
    EXPECT_TRUE(card.findChild<QLabel *>("voteCardMeetingLinked")->isHidden());
    EXPECT_EQ(textOf(&card, "voteCardViewer"), "Waiting for your response.");

    // A newer record of the same vote redraws the same card.
    VoteRecord later = v;
    later.status = VoteStatus::closed;
    // The scheduled end moves into the past together with the closed status, so both agree that
    // voting is over.
    later.scheduledEndAt = QDateTime::currentDateTime().addDays(-1);
    later.linkedMeetingId = "m1";
    later.isAnonymous = false;
    card.setVote(later);
    EXPECT_EQ(textOf(&card, "votingStatusBadge"), "Closed");
    EXPECT_FALSE(card.findChild<QLabel *>("voteCardMeetingLinked")->isHidden());
    // The last chip changes from "Anonymous" to "Named" instead of disappearing.
    EXPECT_EQ(card.findChildren<_MetaChip *>().last()->label(), "Named");
    EXPECT_EQ(textOf(&card, "voteCardViewer"), "Voting is not open.");
    // A recorded response takes precedence over the vote's state, so the line no longer says that
    // voting is not open.
    later.hasVoted = true;
    card.setVote(later);
    EXPECT_EQ(textOf(&card, "voteCardViewer"), "Your response has been recorded.")
        << "even once the vote has closed";

    VoteRecord scheduled = voteWith(10, 0);
    scheduled.status = VoteStatus::scheduled;
    // The plain start remains yesterday, so the refusal here shows that the scheduled start
    // decides.
    scheduled.scheduledStartAt = QDateTime::currentDateTime().addDays(1);
    EXPECT_EQ(voteCardViewerText(scheduled, QDateTime::currentDateTime()), "Voting is not open.");
    // A minute in the past is enough to open the vote, even though its status still says
    // scheduled.
    scheduled.scheduledStartAt = QDateTime::currentDateTime().addSecs(-60);
    EXPECT_EQ(voteCardViewerText(scheduled, QDateTime::currentDateTime()),
              "Waiting for your response.")
        << "a scheduled vote whose start has passed is open";
}

TEST(VoteCardView, TheWholeCardIsOneTapTarget) {
    int taps = 0;
    // The callback captures the counter by reference, so the counter is declared before the card
    // and outlives it.
    VoteCard card(voteWith(1, 0), [&] { ++taps; });
    // The size is set by hand so that the corner used below is a known point inside the card.
    card.resize(480, card.sizeHint().height());
    card.show();
    QSignalSpy tapped(&card, &VoteCard::tapped);
    // The click is sent to the title label itself and must still reach the card around it.
    QTest::mouseClick(card.findChild<QLabel *>("voteCardTitle"), Qt::LeftButton);
    // Four pixels in from the bottom right corner, to show that the card's edge responds as its
    // text does.
    QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(card.width() - 4, card.height() - 4));
    QTest::mouseClick(&card, Qt::RightButton);
    // The two left clicks count and the right click does not. The callback and the signal must
    // each fire once per tap.
    EXPECT_EQ(taps, 2);
    EXPECT_EQ(tapped.count(), 2);
}
