// The live results of a vote on the local backend: read again on a change of this vote heard
// over realtime and not on another's, a deleted vote known by its id; the participation list of
// named votes, "Conduct again" by role, draw and status, the rerun from the page, and nothing of
// the last user once they have signed out.
#include "app/backend/coro_test_util.h"
#include "app/core/shell_session_fixture.h"
#include "app/features/voting_page_fixture.h"

#include "core/navigation/app_navigator.h"
#include "core/platform/clock.h"
#include "core/platform/manual_clock.h"
#include "core/providers/provider_scope.h"
#include "core/widgets/date_picker_dialog.h"
#include "features/voting/pages/vote_results_page.h"
#include "features/voting/providers/vote_results_provider.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace kelmar;
using namespace kelmar::test;
using namespace kelmar::voting;
using kelmar::meetings::MeetingsRole;

namespace {

// The voting clock stands still, so that only changes heard over realtime cause a re-read.
struct StillClock {
    // A plain pointer for moving the time; the unique_ptr built from it below takes the ownership.
    // It must be declared before previous, whose initialiser already uses it.
    platform::ManualClock *clock = new platform::ManualClock;
    // replaceClock installs the new clock and hands back the one it replaces, which is kept here
    // for the destructor to restore.
    std::unique_ptr<platform::Clock> previous =
        platform::replaceClock(std::unique_ptr<platform::Clock>(clock));
    // Starts at the real time, because the backend stamps its rows with its own now(), and then
    // does not move on.
    StillClock() { clock->setNow(QDateTime::currentDateTime()); }
    ~StillClock() { platform::replaceClock(std::move(previous)); }
};

// The ids of a vote and its options as the database gave them out; options[0] is "Ada" and
// options[1] is "Bo".
struct VoteRows {
    QString id;
    QStringList options;
};

// Writes the vote straight into the tables as the administrator, so a test can start from a status
// such as closed without walking through the app. The window from 2020 to 2090 surrounds the
// present, which leaves the status to decide whether the vote is open.
VoteRows createVote(const TestTenant &t, const char *status, bool anonymous = false,
                    const char *title = "Treasurer election") {
    VoteRows v;
    v.id = adminSql("insert into public.votes (association_id, title, status, audience, type, "
                    "is_anonymous, result_visibility, start_at, end_at) values ($1, $2, $3, "
                    "'allMembers', 'formalVote', $4::boolean, 'visibleAfterClose', "
                    "'2020-01-01T00:00:00Z', '2090-01-01T00:00:00Z') returning id",
                    {t.associationId.toUtf8(), title, status, anonymous ? "true" : "false"})
               .value();
    for (const char *label : {"Ada", "Bo"}) {
        v.options << adminSql("insert into public.vote_options (association_id, vote_id, label, "
                              "order_index) values ($1, $2, $3, 0) returning id",
                              {t.associationId.toUtf8(), v.id.toUtf8(), label})
                         .value();
    }
    return v;
}

// Stores one voter's choice of a single option, past the app and its checks on who may vote. It
// returns void because ASSERT_TRUE needs that; a failed insert ends this helper, while the calling
// test runs on.
void addBallot(const TestTenant &t, const QString &voteId, const QString &voterId,
               const QString &optionId) {
    const SqlResult r =
        adminSql("insert into public.vote_ballots (association_id, vote_id, voter_user_id, "
                 "selected_option_ids, responded_at) values ($1, $2, $3, array[$4::uuid], now())",
                 {t.associationId.toUtf8(), voteId.toUtf8(), voterId.toUtf8(), optionId.toUtf8()});
    ASSERT_TRUE(r.ok) << r.error.toStdString();
}

class VoteResultsPageTest : public VotingPageFixture {
protected:
    // Pushes the page and waits up to ten seconds for its content, which appears once the results
    // have been read. The role is what the page is told, not what the signed-in account has, so a
    // test can let the two differ. On a timeout the page is still returned, with the failure
    // recorded.
    VoteResultsPage *open(MeetingsRole role, const QString &voteId) {
        auto *page = new VoteResultsPage(role, voteId);
        navigator->push(page);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return page->findChild<QWidget *>("voteResultsContent") != nullptr; }, 10000));
        return page;
    }
    // A missing label gives an empty string, so the comparison in the test fails with a message
    // instead of crashing on null.
    static QString label(QWidget *page, const char *name) {
        auto *l = page->findChild<QLabel *>(name);
        return l ? l->text() : QString();
    }
    // Presses "Conduct again" and gives the dialog's "Schedule", or null.
    QPushButton *openRerunDialog(QWidget *page) {
        auto *again = page->findChild<QPushButton *>("voteConductAgainButton");
        if (!again)
            return nullptr;
        QTest::mouseClick(again, Qt::LeftButton);
        QPushButton *schedule = nullptr;
        // The dialog opens after the click has returned, so its button is polled for; the
        // assignment in the condition both keeps the pointer and tests it. The search starts at
        // the navigator, because the dialog is not looked for inside the page.
        const bool shown = QTest::qWaitFor(
            [&] { return (schedule = navigator->findChild<QPushButton *>("voteRerunSchedule")); },
            5000);
        return shown ? schedule : nullptr;
    }
    // Empty without a snack bar, and also when the current one is not a QLabel.
    QString snackText() const {
        auto *snack = qobject_cast<QLabel *>(navigator->currentSnackBar());
        return snack ? snack->text() : QString();
    }
    // The page gives the same object name to the matching label of each entry, so this collects
    // one text per entry; tests compare the list by position.
    static QStringList labels(QWidget *page, const char *name) {
        QStringList out;
        for (QLabel *l : page->findChildren<QLabel *>(name))
            out << l->text();
        return out;
    }
};

} // namespace

TEST(VoteResultsLive, AChangeNamesTheVoteByItsRowsIdOrVoteInTheNewOrOldRow) {
    const QString vote = "7b0c5c1e-0000-4000-8000-000000000001";
    struct Case {
        const char *what;
        QJsonObject newRecord;
        QJsonObject oldRecord;
        bool concerns;
    };
    // Both rows are searched, since a deletion has only the old one and a move may name the vote
    // only there. The last case shows a limit: a deleted ballot brings its own key and no vote_id,
    // so it cannot be tied to a vote and counts as unrelated.
    const QList<Case> cases{
        {"the vote's row", {{"id", vote}}, {}, true},
        {"the vote deleted: its key only", {}, {{"id", vote}}, true},
        {"a row of the vote", {{"id", "x"}, {"vote_id", vote}}, {}, true},
        {"a row moved away from the vote", {{"vote_id", "other"}}, {{"vote_id", vote}}, true},
        {"another vote's ballot", {{"id", "x"}, {"vote_id", "other"}}, {}, false},
        {"an anonymous ballot of another vote", {{"vote_id", "other"}}, {}, false},
        {"a deleted ballot: its key only", {}, {{"id", "ballot"}}, false},
    };
    for (const Case &c : cases) {
        core::PostgresChangePayload change;
        change.newRecord = c.newRecord;
        change.oldRecord = c.oldRecord;
        EXPECT_EQ(changeConcernsVote(change, vote), c.concerns) << c.what;
    }
}

TEST_F(VoteResultsPageTest, ReadsAgainOnAChangeOfThisVoteNotOfAnotherAndFailsOnceItIsDeleted) {
    // Must come before the page opens: with a running clock a re-read caused by time could be
    // counted as one caused by a change.
    StillClock still;
    const TestTenant t = createTenant();
    const VoteRows shown = createVote(t, "active");
    const VoteRows other = createVote(t, "active", false, "Other vote");
    session.signIn(t.secretary);
    VoteResultsPage *page = open(MeetingsRole::secretary, shown.id);
    EXPECT_EQ(label(page, "voteOutcomeHeading"), "Awaiting first vote");
    int reads = 0;
    // The key is the same role and vote the page was opened with, so this listens to the page's
    // own results and opens no second read. The counter goes up on each notification; the test
    // cares only whether it is zero.
    core::Subscription counting = core::ProviderScope::root().watch(
        voteResultsLiveProvider({MeetingsRole::secretary, shown.id}), [&] { ++reads; });
    // The set-up's own rows may still be arriving once the channel has joined.
    ASSERT_TRUE(settleChanges(
        [&] {
            // Setting the title to itself alters no data but is still an update of the row, and so
            // is sent out as a change.
            adminSql("update public.votes set title = title where id = $1", {shown.id.toUtf8()});
        },
        [&] { return reads; }));
    // Whatever the set-up caused is discarded; from here on a count above zero can come only from
    // what follows.
    reads = 0;
    addBallot(t, other.id, t.member.id, other.options[0]);
    // There is no event to wait for when nothing should happen, so the test gives a stray change a
    // fixed time to arrive.
    QTest::qWait(1500);
    EXPECT_EQ(reads, 0) << "a ballot of another vote";

    addBallot(t, shown.id, t.member.id, shown.options[1]);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The one ballot went to options[1], so Ada has 0 and Bo 1, which makes 0% and 100% of
            // a single response.
            return labels(page, "voteEntryCount") == QStringList({"0", "1"});
        },
        10000));
    EXPECT_EQ(label(page, "voteWinnerLabel"), "Bo");
    EXPECT_EQ(labels(page, "voteEntryShare"),
              QStringList({"0% of submitted responses", "100% of submitted responses"}));

    adminSql("delete from public.votes where id = $1", {shown.id.toUtf8()});
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // The content must be gone and the message there at the same moment; while the page is
            // between the two states the poll goes on.
            return page->findChild<QWidget *>("voteResultsContent") == nullptr &&
                   page->findChildren<QLabel *>().size() > 0 && [&] {
                       for (QLabel *l : page->findChildren<QLabel *>())
                           if (l->text() == "Results unavailable")
                               return true;
                       return false;
                   }();
        },
        10000));
    // The callback captures reads by reference, so it is ended while the counter still exists.
    counting.cancel();
}

TEST_F(VoteResultsPageTest, ParticipationListOnlyOnNamedVotesWithBallots) {
    const TestTenant t = createTenant();
    const VoteRows named = createVote(t, "active");
    const VoteRows unanswered = createVote(t, "active", false, "Unanswered");
    const VoteRows anonymous = createVote(t, "active", true, "Secret");
    // The two votes get the same two ballots, so their different outcome can come only from
    // anonymity; the unanswered vote gets none.
    for (const VoteRows *v : {&named, &anonymous}) {
        addBallot(t, v->id, t.member.id, v->options[0]);
        addBallot(t, v->id, t.treasurer.id, v->options[1]);
    }
    session.signIn(t.secretary);
    struct Case {
        const char *what;
        QString voteId;
        bool listed;
    };
    for (const Case &c : {Case{"named with ballots", named.id, true},
                          Case{"named without ballots", unanswered.id, false},
                          Case{"anonymous with ballots", anonymous.id, false}}) {
        VoteResultsPage *page = open(MeetingsRole::secretary, c.voteId);
        EXPECT_EQ(page->findChild<QWidget *>("voteParticipationList") != nullptr, c.listed)
            << c.what;
        if (c.listed) {
            // One name per ballot: the member's and the treasurer's.
            EXPECT_EQ(labels(page, "voteParticipantName").size(), 2) << c.what;
        }
        navigator->pop();
        // Lets pending events of the popped page run before the next one is pushed.
        QApplication::processEvents();
    }
}

TEST_F(VoteResultsPageTest, ConductAgainOnlyForManagersOnAnEndedDraw) {
    const TestTenant t = createTenant();
    const VoteRows closedTie = createVote(t, "closed");
    const VoteRows activeTie = createVote(t, "active", false, "Still open");
    const VoteRows closedWin = createVote(t, "closed", false, "Clear winner");
    for (const VoteRows *v : {&closedTie, &activeTie, &closedWin}) {
        addBallot(t, v->id, t.member.id, v->options[0]);
        // The member always picks Ada. The treasurer picks Ada too on the clear winner, for 2 to
        // 0, and Bo on the other votes, for a 1 to 1 draw.
        addBallot(t, v->id, t.treasurer.id, v->options[v == &closedWin ? 0 : 1]);
    }
    struct Case {
        const char *what;
        TestMember as;
        MeetingsRole role;
        QString voteId;
        QString heading;
        bool button;
    };
    // The first row meets all the conditions, and each later row breaks one: the role, the ended
    // status, the draw. An active draw already has the heading "Draw detected"; only the button
    // waits for the end.
    const QList<Case> cases{
        {"secretary, closed draw", t.secretary, MeetingsRole::secretary, closedTie.id,
         "Draw detected", true},
        {"member, closed draw", t.member, MeetingsRole::member, closedTie.id, "Draw detected",
         false},
        {"secretary, active draw", t.secretary, MeetingsRole::secretary, activeTie.id,
         "Draw detected", false},
        {"secretary, closed with a winner", t.secretary, MeetingsRole::secretary, closedWin.id,
         "Leading outcome", false},
    };
    for (const Case &c : cases) {
        session.signIn(c.as);
        VoteResultsPage *page = open(c.role, c.voteId);
        EXPECT_EQ(label(page, "voteOutcomeHeading"), c.heading) << c.what;
        EXPECT_EQ(page->findChild<QPushButton *>("voteConductAgainButton") != nullptr, c.button)
            << c.what;
        navigator->pop();
        QApplication::processEvents();
    }
}

TEST_F(VoteResultsPageTest, ARerunFromThePageReadsTheResultsAgainAtOnceAndTheDetailsToo) {
    const TestTenant t = createTenant();
    const VoteRows tie = createVote(t, "closed");
    addBallot(t, tie.id, t.member.id, tie.options[0]);
    addBallot(t, tie.id, t.treasurer.id, tie.options[1]);
    session.signIn(t.secretary);
    const auto &details = voteDetailsProvider({MeetingsRole::secretary, tie.id});
    // Stands in for an open details page: the empty callback does nothing, but the subscription
    // keeps the provider in use.
    core::Subscription watchDetails = core::ProviderScope::root().watch(details, [] {});
    VoteResultsPage *page = open(MeetingsRole::secretary, tie.id);
    // Both ballots must be seen first. Otherwise the empty list expected at the end could be the
    // state before the first load.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto &v = core::ProviderScope::root().read(details);
            return v.hasValue() && v.value().responses.size() == 2;
        },
        10000));

    QPushButton *schedule = openRerunDialog(page);
    ASSERT_NE(schedule, nullptr);
    auto *startButton = navigator->findChild<QPushButton *>("voteRerunStart");
    auto *endButton = navigator->findChild<QPushButton *>("voteRerunEnd");
    ASSERT_TRUE(startButton && endButton);
    // The dialog's default times move with the clock, so only the beginnings of the texts are
    // compared.
    EXPECT_TRUE(startButton->text().startsWith("Start: "));
    EXPECT_TRUE(endButton->text().startsWith("End: "));
    EXPECT_TRUE(schedule->isEnabled());
    QTest::mouseClick(schedule, Qt::LeftButton);

    // The rerun starts from nothing: both counts fall from 1 to 0, and with the draw gone the
    // button goes as well.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return labels(page, "voteEntryCount") == QStringList({"0", "0"});
        },
        10000));
    EXPECT_EQ(label(page, "voteOutcomeHeading"), "Awaiting first vote");
    EXPECT_EQ(page->findChild<QPushButton *>("voteConductAgainButton"), nullptr);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return snackText() == "Rerun scheduled successfully."; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // A provider that is reading again may still hold its former value, so the check waits
            // until loading has ended.
            const auto &v = core::ProviderScope::root().read(details);
            return !v.isLoading() && v.hasValue() && v.value().responses.isEmpty() &&
                   v.value().status == VoteStatus::scheduled;
        },
        10000))
        << "the details page of the vote reads it again too";
}

TEST_F(VoteResultsPageTest, ARefusedRerunSaysWhyAndChangesNothing) {
    const TestTenant t = createTenant();
    const VoteRows tie = createVote(t, "closed");
    addBallot(t, tie.id, t.member.id, tie.options[0]);
    addBallot(t, tie.id, t.treasurer.id, tie.options[1]);
    // A member whose page claims the secretary's role: the backend reruns nothing for them.
    session.signIn(t.member);
    // The button follows the role given to the page, so the member gets as far as the dialog and
    // the refusal has to come from the backend.
    VoteResultsPage *page = open(MeetingsRole::secretary, tie.id);
    QPushButton *schedule = openRerunDialog(page);
    ASSERT_NE(schedule, nullptr);
    QTest::mouseClick(schedule, Qt::LeftButton);
    QString seen;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // Keeps the last text seen, because the snack bar may vanish between two polls, and
            // the failure message needs it.
            if (!snackText().isEmpty())
                seen = snackText();
            // The backend's refusal, as the client's error prints it.
            return seen.startsWith("Unable to schedule rerun. Exception: ") &&
                   seen.contains("Vote not found.");
        },
        10000))
        << seen.toStdString();
    // Counted as the administrator, so row security cannot hide a loss: the two ballots survive,
    // where a successful rerun leaves none.
    EXPECT_EQ(
        adminSql("select count(*) from public.vote_ballots where vote_id = $1", {tie.id.toUtf8()})
            .value(),
        "2");
}

TEST_F(VoteResultsPageTest, NothingOfTheLastUserRemainsAfterASignOut) {
    const TestTenant t = createTenant();
    const VoteRows vote = createVote(t, "active");
    addBallot(t, vote.id, t.member.id, vote.options[0]);
    session.signIn(t.secretary);
    const VoteDetailsKey key{MeetingsRole::secretary, vote.id};
    VoteResultsPage *page = open(MeetingsRole::secretary, vote.id);
    {
        // The subscription lives only in this block. It fills the details provider with the
        // secretary's data, then lets go, so that the sign-out has something to clear.
        core::Subscription details =
            core::ProviderScope::root().watch(voteDetailsProvider(key), [] {});
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return core::ProviderScope::root().read(voteDetailsProvider(key)).hasValue(); },
            10000));
    }
    navigator->pop();
    // Closing the page ends its reads (and its channel) at once, not only at the sign-out.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            core::ProviderScope::root().flush();
            return !core::ProviderScope::root().contains(voteResultsLiveProvider(key));
        },
        2000));
    (void)page;

    await(session.client().auth().signOut());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // The details are required to be gone only here; before the sign-out just the live
            // results were checked.
            return !core::ProviderScope::root().contains(voteResultsLiveProvider(key)) &&
                   !core::ProviderScope::root().contains(voteDetailsProvider(key));
        },
        5000));

    // The next user opening the same page sees their own read, never the last user's results.
    session.signIn(t.member);
    // The member's page uses the same role and vote, hence the same key as the secretary's, so
    // left-over results would be found at once.
    auto *next = new VoteResultsPage(MeetingsRole::secretary, vote.id);
    navigator->push(next);
    // Checked right after the push, without waiting: content at this moment could not come from a
    // new read.
    EXPECT_EQ(next->findChild<QWidget *>("voteResultsContent"), nullptr);
}
