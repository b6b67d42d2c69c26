// The voting hub on the local backend: the create action by role and width, the queue a member
// sees, its search and empty text, and the two-column desktop grid.
#include "app/backend/coro_test_util.h"
#include "app/core/shell_session_fixture.h"
#include "voting_page_fixture.h"

#include "core/backend/backend_client.h"
#include "core/backend/realtime_channel.h"
#include "core/backend/realtime_client.h"
#include "core/navigation/app_navigation.h"
#include "core/navigation/app_navigator.h"
#include "core/providers/provider_scope.h"
#include "core/widgets/pull_to_refresh.h"
#include "features/messaging/notifications/notice_pages.h"
#include "features/voting/pages/vote_results_page.h"
#include "features/voting/providers/vote_results_provider.h"
#include "features/voting/voting.h"
#include "features/voting/widgets/turnout_overview_card.h"
#include "features/voting/widgets/vote_card.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

using namespace kelmar;
using namespace kelmar::test;
using namespace kelmar::voting;
using kelmar::meetings::MeetingsRole;

namespace {

// Opens the hub on the navigator and reads back the cards it lists. Votes are written straight to
// the database, so a test can set any status or audience without going through the builder. They
// must be in place before open(), which waits for the first read, or be followed by a re-read.
class VotingHubPageTest : public VotingPageFixture {
protected:
    VotingHubPage *open(MeetingsRole role) {
        auto *page = new VotingHubPage(role, VoteTab::all);
        navigator->push(page);
        // Fatal gtest assertions need a void function, so this one records a failure and still
        // returns the page.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return page->findChild<QWidget *>("votingHubContent") != nullptr; }, 10000));
        return page;
    }
    // The cards listed (a card the filters leave out is kept hidden).
    static QList<VoteCard *> listedCards(QWidget *page) {
        QList<VoteCard *> cards;
        // isHidden looks at the card's own hide flag. isVisible would also be false whenever a
        // parent is not on screen.
        for (VoteCard *card : page->findChildren<VoteCard *>("VoteCard"))
            if (!card->isHidden())
                cards << card;
        return cards;
    }
    static QStringList cardTitles(QWidget *page) {
        QStringList titles;
        for (VoteCard *card : listedCards(page))
            titles << card->findChild<QLabel *>("voteCardTitle")->text();
        // Sorted, so title checks do not depend on the order in which the hub shows its cards.
        titles.sort();
        return titles;
    }
    static QString vote(const TestTenant &t, const char *title, const char *status,
                        const char *audience = "allMembers") {
        // The span from 2020 to 2090 keeps an active vote inside its voting time whenever the test
        // runs.
        return adminSql("insert into public.votes (association_id, title, status, audience, type, "
                        "start_at, end_at) values ($1, $2, $3, $4, 'formalVote', "
                        "'2020-01-01T00:00:00Z', '2090-01-01T00:00:00Z') returning id",
                        {t.associationId.toUtf8(), title, status, audience})
            .value();
    }
};

} // namespace

// Of the four votes the member gets two: the draft is unpublished and "Board only" is meant for
// executives.
TEST_F(VotingHubPageTest, AMemberSeesEligibleLiveVotesSearchesAndGetsNoCreateAction) {
    const TestTenant t = createTenant();
    vote(t, "Budget", "active");
    vote(t, "Roof repair", "active");
    vote(t, "Quiet draft", "draft");
    vote(t, "Board only", "active", "executivesOnly");
    session.signIn(t.member);
    VotingHubPage *page = open(MeetingsRole::member);
    EXPECT_EQ(cardTitles(page), (QStringList{"Budget", "Roof repair"}));
    // findChild finds hidden widgets too, so null means the button was not made for this role.
    EXPECT_EQ(page->findChild<QPushButton *>("votingCreateButton"), nullptr);
    EXPECT_EQ(page->findChild<QPushButton *>("votingCreateFirstButton"), nullptr);

    auto *search = page->findChild<QLineEdit *>("votingSearchField");
    // Filtering runs within setText, so the cards can be read on the next line without a wait.
    search->setText("  ROOF ");
    EXPECT_EQ(cardTitles(page), QStringList{"Roof repair"});
    // A re-read (the five-second tick, a return from a page) keeps the field being typed in.
    vote(t, "Roof gutters", "active");
    // The new row is unknown to the hub until it reads again. The list then grows from one card to
    // two because the search for "ROOF" still applies and matches the new title.
    core::ProviderScope::root().invalidate(votingDashboardProvider(MeetingsRole::member));
    ASSERT_TRUE(QTest::qWaitFor([&] { return cardTitles(page).size() == 2; }, 10000));
    // The same pointer proves that the field was kept and not rebuilt, which would lose the cursor
    // and the text in progress.
    EXPECT_EQ(page->findChild<QLineEdit *>("votingSearchField"), search);
    EXPECT_EQ(cardTitles(page), (QStringList{"Roof gutters", "Roof repair"}));
    search->setText("nothing like it");
    EXPECT_TRUE(cardTitles(page).isEmpty());
    QStringList texts;
    for (QLabel *l : page->findChildren<QLabel *>())
        texts << l->text();
    EXPECT_TRUE(texts.contains("Try a broader search or remove a filter to see more polls, "
                               "votes, and elections."));
}

TEST_F(VotingHubPageTest, ManagersCreateIconOnlyWhenNarrowAndDesktopPairsCards) {
    const TestTenant t = createTenant();
    for (const char *title : {"One", "Two", "Three"})
        vote(t, title, "active");
    session.signIn(t.secretary);
    VotingHubPage *page = open(MeetingsRole::secretary);
    auto *labelled = page->findChild<QPushButton *>("votingCreateButton");
    auto *icon = page->findChild<QPushButton *>("votingCreateIconButton");
    // A manager's page holds both buttons at any width; the width only decides which of them is
    // visible.
    ASSERT_TRUE(labelled && icon);
    EXPECT_TRUE(labelled->isVisible());
    EXPECT_FALSE(icon->isVisible());
    auto *grid = page->findChild<QWidget *>("votingCards");
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(static_cast<QGridLayout *>(grid->layout())->columnCount(), 2);
    // Three cards over two columns take two rows, the second one half filled.
    EXPECT_EQ(static_cast<QGridLayout *>(grid->layout())->rowCount(), 2) << "odd last card alone";

    // The widths lie on both sides of each switch: 759 to 760 changes the button from icon to
    // label, 1199 to 1200 changes the grid from one column to two.
    for (const auto &[width, iconOnly] :
         QList<std::pair<int, bool>>{{759, true}, {760, false}, {1199, false}, {1200, false}}) {
        navigator->resize(width, 900);
        QApplication::processEvents();
        EXPECT_EQ(icon->isVisible(), iconOnly) << width;
        EXPECT_EQ(labelled->isVisible(), !iconOnly) << width;
        // Fetched again after each resize, so the check does not rely on the widget from the
        // previous width.
        grid = page->findChild<QWidget *>("votingCards");
        EXPECT_EQ(static_cast<QGridLayout *>(grid->layout())->columnCount(), width >= 1200 ? 2 : 1)
            << width;
    }
}

TEST_F(VotingHubPageTest, TheQueueKeepsItsCardsAcrossSearchTabsChipsAndReReads) {
    const TestTenant t = createTenant();
    // `ends` is an interval added to the database's current time, so the order of the end times is
    // fixed while no date can go stale. The votes all started a day before they were inserted.
    auto add = [&](const char *title, const char *status, const char *ends, bool anonymous) {
        return adminSql(
                   "insert into public.votes (association_id, title, status, type, "
                   "is_anonymous, start_at, end_at) values ($1, $2, $3, 'formalVote', $5, "
                   "now() - interval '1 day', now() + $4::interval) returning id",
                   {t.associationId.toUtf8(), title, status, ends, anonymous ? "true" : "false"})
            .value();
    };
    const QString alpha = add("Alpha budget", "active", "9 days", true);
    const QString beta = add("Beta roof", "active", "2 days", false);
    add("Gamma hall", "active", "5 days", false);
    const QString delta = add("Delta draft", "draft", "3 days", false);
    session.signIn(t.secretary);
    VotingHubPage *page = open(MeetingsRole::secretary);
    QHash<QString, VoteCard *> cards;
    // Taken before any filter is set. These pointers are compared later to show that the cards are
    // reused and not made anew.
    for (VoteCard *card : page->findChildren<VoteCard *>("VoteCard"))
        cards.insert(card->vote().id, card);
    ASSERT_EQ(cards.size(), 4);

    // The most urgent open item is the one ending first.
    auto *urgent = page->findChild<TurnoutOverviewCard *>();
    ASSERT_NE(urgent, nullptr);
    // Beta ends in 2 days, before the draft's 3, Gamma's 5 and Alpha's 9.
    EXPECT_EQ(urgent->vote().id, beta);

    auto *search = page->findChild<QLineEdit *>("votingSearchField");
    auto *tabs = page->findChild<QTabBar *>("votingTabBar");
    QPushButton *anonymousChip = nullptr;
    for (QPushButton *chip : page->findChildren<QPushButton *>("votingFilterChip"))
        if (chip->text() == "Anonymous")
            anonymousChip = chip;
    ASSERT_TRUE(search && tabs && anonymousChip);
    search->setText("ROOF");
    // Compares the widgets themselves: a rebuilt card with the same title would fail.
    EXPECT_EQ(listedCards(page), QList<VoteCard *>{cards.value(beta)});
    // The search goes first because filters add up: Beta matches "ROOF" but is not anonymous, so
    // both together would list nothing.
    search->clear();
    anonymousChip->click();
    EXPECT_EQ(listedCards(page), QList<VoteCard *>{cards.value(alpha)});
    // A second click turns the chip off again, leaving the tab as the only filter.
    anonymousChip->click();
    // Relies on the tabs standing in the order of the VoteTab values.
    tabs->setCurrentIndex(int(VoteTab::drafts));
    EXPECT_EQ(listedCards(page), QList<VoteCard *>{cards.value(delta)});
    tabs->setCurrentIndex(int(VoteTab::active));

    // Three listed on desktop: two rows, the last card (the earliest start) alone at the left.
    auto *grid = static_cast<QGridLayout *>(page->findChild<QWidget *>("votingCards")->layout());
    ASSERT_EQ(listedCards(page).size(), 3);
    EXPECT_EQ(grid->rowCount(), 2);
    // Four cards would fill this cell; with the draft filtered out it has to be empty and not keep
    // a leftover item.
    EXPECT_EQ(grid->itemAtPosition(1, 1), nullptr);
    ASSERT_NE(grid->itemAtPosition(1, 0), nullptr);
    EXPECT_EQ(static_cast<VoteCard *>(grid->itemAtPosition(1, 0)->widget())->vote().title,
              "Alpha budget");

    // A re-read gives the known cards their newer record, adds new ones and drops the gone.
    adminSql("update public.votes set title = 'Beta roofing' where id = $1", {beta.toUtf8()});
    // Together with the rename above and the insert below, one re-read has to handle a changed, a
    // missing and a new vote.
    adminSql("delete from public.votes where id = $1", {alpha.toUtf8()});
    add("Epsilon lights", "active", "4 days", false);
    core::ProviderScope::root().invalidate(votingDashboardProvider(MeetingsRole::secretary));
    // Epsilon is inserted last, so a read that shows it also carries the rename and the deletion.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return cardTitles(page).contains("Epsilon lights"); }, 10000));
    EXPECT_EQ(cardTitles(page), (QStringList{"Beta roofing", "Epsilon lights", "Gamma hall"}));
    // Beta, Gamma, Delta and Epsilon make four. findChildren also counts hidden cards, so Delta is
    // included under the Active tab, and Alpha's card must be gone.
    EXPECT_EQ(page->findChildren<VoteCard *>("VoteCard").size(), 4) << "the draft stays, hidden";
    EXPECT_TRUE(page->findChildren<VoteCard *>("VoteCard").contains(cards.value(beta)));
    EXPECT_EQ(page->findChild<QTabBar *>("votingTabBar"), tabs) << "the controls stay too";
}

// Needs no backend or navigator: the pages are built by the notice factory and only asked for the
// role and vote id they were given.
TEST(VotingRoutes, ANoticeOpensTheVoteDetailsPageWithTheViewersRole) {
    for (const auto &[viewer, role] : QList<std::pair<messaging::ViewerRole, MeetingsRole>>{
             {messaging::ViewerRole::treasurer, MeetingsRole::treasurer},
             {messaging::ViewerRole::superAdmin, MeetingsRole::superAdmin},
             {messaging::ViewerRole::member, MeetingsRole::member}}) {
        // The page is never pushed on a navigator, so the test owns it and deletes it after each
        // role.
        std::unique_ptr<QWidget> page(messaging::noticePageFactories().voteDetails(viewer, "v1"));
        auto *details = qobject_cast<VoteDetailsPage *>(page.get());
        ASSERT_NE(details, nullptr);
        EXPECT_EQ(details->role(), role);
        EXPECT_EQ(details->voteId(), "v1");
    }
}

// Follows the card from its list of linked votes to the builder it opens, checking that the
// meeting's id, title and category arrive in the new draft.
TEST_F(VotingHubPageTest, AMeetingsCardListsItsVotesAndManagersStartOneLinkedToIt) {
    const TestTenant t = createTenant();
    const QString meeting =
        adminSql("insert into public.meetings (association_id, title) values ($1, 'AGM') "
                 "returning id",
                 {t.associationId.toUtf8()})
            .value();
    const QString linked = vote(t, "Linked motion", "active");
    vote(t, "Unlinked", "active");
    // The insert helper takes no meeting, so the link is set afterwards. "Unlinked" stays without
    // one and must not appear as a row.
    adminSql("update public.votes set linked_meeting_id = $2 where id = $1",
             {linked.toUtf8(), meeting.toUtf8()});
    session.signIn(t.secretary);
    auto *card = new MeetingLinkedVotesCard(meeting, "AGM", "AGM", MeetingsRole::secretary);
    navigator->push(card);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !card->findChildren<QPushButton *>("meetingLinkedVote").isEmpty(); }, 10000));
    const auto rows = card->findChildren<QPushButton *>("meetingLinkedVote");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0]->property("voteId").toString(), linked);
    QStringList badges;
    // A label that is missing is skipped, which shortens the list and fails the comparison below
    // instead of crashing.
    for (const char *name : {"meetingLinkedVoteTitle", "voteStatusBadge", "voteTypeBadge"})
        if (auto *label = rows[0]->findChild<QLabel *>(QString::fromLatin1(name)))
            badges << label->text();
    EXPECT_EQ(badges, (QStringList{"Linked motion", "Active", "Formal Vote"}));
    card->findChild<QPushButton *>("meetingCreateVoteButton")->click();
    QApplication::processEvents();
    // The cast gives null if the click opened another page or none, so the check below covers the
    // navigation too.
    auto *builder = qobject_cast<CreateVotePage *>(navigator->currentPage());
    ASSERT_NE(builder, nullptr);
    EXPECT_EQ(builder->draft().linkedMeetingId, meeting);
    EXPECT_EQ(builder->draft().linkedMeetingTitle, "AGM");
    EXPECT_EQ(builder->draft().category, "AGM") << "the meeting's category, not Governance";

    auto *memberCard = new MeetingLinkedVotesCard(meeting, "AGM", "AGM", MeetingsRole::member);
    EXPECT_EQ(memberCard->findChild<QPushButton *>("meetingCreateVoteButton"), nullptr);
    // This card was never pushed, so the test deletes it itself.
    delete memberCard;
}

// Walks hub, details, results and back, and after each move compares the whole set of live
// providers and channels, so a read left running under a covering page shows up as a difference.
TEST_F(VotingHubPageTest, ReadsClockAndChannelRunOnlyWhileTheirPageIsShown) {
    const TestTenant t = createTenant();
    const QString id = vote(t, "Shown", "active");
    session.signIn(t.secretary);
    const MeetingsRole role = MeetingsRole::secretary;
    core::ProviderScope &scope = core::ProviderScope::root();
    // Delivers the pending events of a page change first and then flushes the scope; held() looks
    // only after both, so it does not catch a state halfway between two pages.
    const auto settle = [&] {
        QApplication::processEvents();
        scope.flush();
    };
    const auto channels = [&] {
        int n = 0;
        // Each match adds 1, so a second channel for the same vote would give 2 and fail, where a
        // yes or no would hide it.
        for (core::RealtimeChannel *c : core::BackendClient::instance().realtime().channels())
            n += c->name() == voteResultsChannelName(id);
        return n;
    };
    // The defaulted comparison checks the five fields at once. {true, false, false, true, 0} reads
    // as: the hub's data and the clock are live, the other pages' data is not, and no channel is
    // open.
    struct Held {
        bool hub, details, results, clock;
        int channels;
        bool operator==(const Held &) const = default;
    };
    const auto held = [&] {
        settle();
        return Held{scope.contains(votingDashboardProvider(role)),
                    scope.contains(voteDetailsProvider({role, id})),
                    scope.contains(voteResultsLiveProvider({role, id})),
                    scope.contains(_votingClockTickProvider), channels()};
    };
    VotingHubPage *hub = open(role);
    EXPECT_EQ(held(), (Held{true, false, false, true, 0}));
    navigator->push(new VoteDetailsPage(role, id));
    EXPECT_EQ(held(), (Held{false, true, false, true, 0})) << "the covered hub reads nothing";
    navigator->push(new VoteResultsPage(role, id));
    // Results on top drop the details read and bring the live results with exactly one channel;
    // the clock runs on through every page change.
    EXPECT_EQ(held(), (Held{false, false, true, true, 1}));
    navigator->pop();
    EXPECT_EQ(held(), (Held{false, true, false, true, 0})) << "closed results, channel gone";
    navigator->pop();
    EXPECT_EQ(held(), (Held{true, false, false, true, 0}));
    // Checked without a wait: the hub kept its content while covered, so going back does not start
    // from an empty page.
    EXPECT_NE(hub->findChild<QWidget *>("votingHubContent"), nullptr) << "shown again at once";
    navigator->pop();
    // Only when the last voting page is popped does the clock stop as well.
    EXPECT_EQ(held(), (Held{false, false, false, false, 0})) << "nothing polls once all are closed";
}

TEST_F(VotingHubPageTest, PullingTheHubReadsItAgain) {
    const TestTenant t = createTenant();
    vote(t, "First", "active");
    session.signIn(t.member);
    VotingHubPage *page = open(MeetingsRole::member);
    ASSERT_EQ(cardTitles(page), QStringList{"First"});
    // Inserted after the hub's first read, so it can only appear once the hub has read again.
    vote(t, "Second", "active");
    // The content widget is itself the pull-to-refresh area, so refresh() can be called on it
    // directly without acting out the gesture.
    auto *pull = page->findChild<PullToRefresh *>("votingHubContent");
    ASSERT_NE(pull, nullptr);
    pull->refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return cardTitles(page).size() == 2; }, 10000));
    EXPECT_EQ(cardTitles(page), (QStringList{"First", "Second"}));
}
