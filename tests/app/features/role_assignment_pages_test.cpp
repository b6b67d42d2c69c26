// The leadership screens offscreen: the exact gate, the shortlist's cap, one reload after a burst
// of changes, the assign dialog's rules with its 450 ms close and reload, the review's
// breakpoints, and the kit's band colours.
#include "app/core/shell_session_fixture.h"
#include "page_view.h"

#include "core/platform/clock.h"
#include "core/platform/manual_clock.h"
#include "core/platform/memory_preferences.h"
#include "core/platform/preferences.h"
#include "core/providers/provider_scope.h"
#include "core/widgets/pull_to_refresh.h"
#include "features/role_assignment/pages/role_assignment_hub_page.h"
#include "features/role_assignment/pages/role_member_insights_page.h"
#include "features/role_assignment/providers/leadership_providers.h"
#include "features/role_assignment/services/leadership_scoring.h"
#include "features/role_assignment/widgets/role_assignment_widgets.h"
#include "features/voting/pages/create_vote_page.h"
#include "features/voting/providers/voting_provider.h"
#include "support/admin_sql.h"
#include "support/test_tenants.h"

#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

using namespace kelmar;
using namespace kelmar::role_assignment;
using kelmar::test::View;

namespace {

// Gives the nine rates one value, `level`, so that a test can order members by a single number.
// `active` reaches isActive and the trust status, while the suitabilities are built with both
// flags fixed to true: an inactive record still carries the role scores of an active one. The
// texts inside the suitabilities hold `name`, so a test that changes fullName afterwards leaves
// the old name in them.
LeadershipMemberRecord record(const QString &id, const QString &name, LeadershipRole role,
                              double level, bool active = true) {
    LeadershipMemberRecord m;
    m.id = id;
    m.fullName = name;
    m.email = id + "@example.org";
    m.currentRole = role;
    m.isActive = active;
    m.isEmailVerified = true;
    LeadershipMetricPack &k = m.metrics;
    k.attendanceRate = k.rsvpResponseRate = k.punctualityRate = k.duesCompliance =
        k.onlineActivityRate = k.votingParticipation = k.engagement = k.reliability = k.civic =
            level;
    for (LeadershipRole r : allLeadershipRoles())
        m.suitabilityByRole.insert(r, scoring::buildSuitability(true, true, name, k, r));
    m.readinessScore = scoring::readinessScore(k);
    m.trustStatus = scoring::trustOf(active, true, k);
    m.aiSummary = "Summary.";
    return m;
}

// What the provider overrides below serve. They are free functions with no state of their own, so
// they read these globals, which the LeadershipScope constructor refills. Two scopes alive at once
// would therefore share one set of data and one counter, the later one's.
int g_loads = 0;
LeadershipDashboardData g_data;
QString g_role;
QCoro::Task<LeadershipDashboardData> countedDashboard(core::Ref) {
    ++g_loads;
    LeadershipDashboardData copy = g_data;
    co_return copy;
}
QCoro::Task<QString> viewerRole(core::Ref) {
    QString copy = g_role;
    co_return copy;
}
// Answers the review page from the same members as the dashboard. The id is taken by value because
// a coroutine keeps its own copy of a value parameter, whereas a reference could outlive its
// string. An unknown id gives nullopt, which the page turns into "Member not found".
QCoro::Task<std::optional<LeadershipMemberRecord>> memberOf(core::Ref, QString id) {
    for (const LeadershipMemberRecord &m : g_data.members)
        if (m.id == id)
            co_return m;
    co_return std::nullopt;
}
QCoro::Task<QList<LeadershipHistoryEntry>> noHistory(core::Ref, QString) {
    co_return QList<LeadershipHistoryEntry>{};
}

// The root scope serves `data` to a viewer of stored role `role` and counts the dashboard's
// loads; the clock stands still until moved.
struct LeadershipScope {
    // Points into the clock that the platform owns after the constructor's move. It is good until
    // the destructor puts the previous clock back, which destroys this one.
    platform::ManualClock *clock;
    std::unique_ptr<platform::Clock> previous;
    // The order matters: the globals are filled first, then the clock is swapped, then the root
    // scope starts, so that nothing built in the new scope can meet old data or a running clock.
    // Declare the scope before the View in a test. Locals go in reverse order, so the View is then
    // gone before the providers and the clock it used.
    LeadershipScope(LeadershipDashboardData data, QString role, bool realMembers = false) {
        g_data = std::move(data);
        g_role = std::move(role);
        g_loads = 0;
        auto manual =
            std::make_unique<platform::ManualClock>(QDateTime(QDate(2026, 3, 5), QTime(9, 0)));
        clock = manual.get();
        previous = platform::replaceClock(std::move(manual));
        QList<core::Override> overrides{leadershipDashboardProvider.overrideWith(countedDashboard),
                                        leadershipViewerRoleProvider.overrideWith(viewerRole)};
        if (!realMembers)
            overrides << leadershipMemberProvider.overrideWith(memberOf)
                      << leadershipHistoryProvider.overrideWith(noHistory);
        core::ProviderScope::startRoot(overrides);
    }
    ~LeadershipScope() {
        // The overrides go first and the clock second, the reverse of the constructor. Swapped
        // round, the scope with the overrides would for a moment run on the earlier clock.
        core::ProviderScope::startRoot({});
        platform::replaceClock(std::move(previous));
    }
};

LeadershipDashboardData dashboardOf(QList<LeadershipMemberRecord> members) {
    QList<LeadershipHistoryEntry> none;
    return scoring::buildDashboard("Riverside", std::move(members), none);
}

struct ScreenTest : ::testing::Test {
    // Runs after the test's own locals are destroyed. One turn of the event loop carries out the
    // posted events and deferred deletions they left, which would otherwise run inside the next
    // test.
    void TearDown() override { QTest::qWait(0); }
};
struct LeadershipHub : ScreenTest {};
struct LeadershipReview : ScreenTest {};
struct LeadershipKit : ScreenTest {};

} // namespace

TEST_F(LeadershipHub, OnlyTheExactAdministratorSlugOpensTheWorkspace) {
    // The gate compares the stored text as it stands. leadershipRoleFromSlug is more lenient: it
    // trims and ignores case, and reads "Association Administrator" as the administrator role too.
    // Three of the refused texts would pass if the gate went through that function.
    struct Case {
        const char *stored;
        bool workspace;
    } const cases[] = {{"assoc_admin", true},
                       {" assoc_admin", false},
                       {"Assoc_Admin", false},
                       {"Association Administrator", false},
                       {"member", false}};
    for (const Case &c : cases) {
        LeadershipScope scope(dashboardOf({record("a", "Ada", LeadershipRole::member, 0.8)}),
                              c.stored);
        auto *page = new RoleAssignmentHubPage;
        View view(page);
        // The role arrives asynchronously, so the test waits for either outcome, the empty state
        // or a card, before it asks the page. Waiting for just one would time out in the cases
        // that end in the other.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return view.visible("LeadershipEmptyState") || view.visible("LeadershipMemberCard");
        })) << c.stored;
        EXPECT_EQ(page->showsWorkspace(), c.workspace) << c.stored;
        if (!c.workspace) {
            EXPECT_EQ(view.text("emptyStateTitle"), "Leadership assignment is restricted");
            EXPECT_EQ(g_loads, 0) << "a restricted viewer loads no dashboard";
        }
    }
}

TEST_F(LeadershipHub, TheShortlistHoldsFive) {
    QList<LeadershipMemberRecord> members;
    for (int i = 0; i < 6; ++i)
        members << record(QString("m%1").arg(i), QString("Member %1").arg(i),
                          LeadershipRole::member, 0.5 + i * 0.05);
    LeadershipScope scope(dashboardOf(members), "assoc_admin");
    auto *page = new RoleAssignmentHubPage;
    View view(page);
    ASSERT_TRUE(view.waitFor("LeadershipMemberCard"));
    for (int i = 0; i < 6; ++i) {
        page->toggleShortlist(QString("m%1").arg(i));
    }
    EXPECT_EQ(page->shortlist().size(), 5);
    EXPECT_FALSE(page->shortlist().contains("m5"));
    ASSERT_TRUE(view.waitFor("hubCompareButton"));
    EXPECT_EQ(view.visible<QPushButton>("hubCompareButton")->text(), "Compare 5 members");
    page->toggleShortlist("m0");
    page->toggleShortlist("m5");
    EXPECT_TRUE(page->shortlist().contains("m5"));
    // the compare pill on a card toggles too
    const int before = page->shortlist().size();
    ASSERT_TRUE(view.waitFor("memberCardCompare"));
    // The list is full here, so the size can change in one way: the first visible card must belong
    // to a listed member, and the click takes it from 5 to 4. A click on m0, the one member not
    // listed, would be refused and leave 5.
    view.allVisible<QPushButton>("memberCardCompare").first()->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->shortlist().size() != before; }, 2000));
}

TEST_F(LeadershipHub, ABurstOfChangesReloadsOnce) {
    LeadershipScope scope(dashboardOf({record("a", "Ada", LeadershipRole::member, 0.8)}),
                          "assoc_admin");
    auto *page = new RoleAssignmentHubPage;
    View view(page);
    ASSERT_TRUE(view.waitFor("LeadershipMemberCard"));
    const int first = g_loads;
    // Each call starts the 650 ms wait afresh. The last one comes at 900 ms and the loop ends at
    // 1000 ms, so the reload is due at 900 + 650 = 1550 ms. Without the restart, the first call's
    // wait would end at 650 ms, inside the loop, and the check after it would find a load too
    // many.
    for (int i = 0; i < 10; ++i) {
        page->_scheduleRefresh();
        scope.clock->advance(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(g_loads, first);
    // 1000 + 549 = 1549 ms, one short of the due time. The empty qWait lets queued work run, so a
    // load started too early would be counted before the check.
    scope.clock->advance(std::chrono::milliseconds(549));
    QTest::qWait(0);
    EXPECT_EQ(g_loads, first);
    scope.clock->advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return g_loads == first + 1; }, 2000));
    scope.clock->advance(std::chrono::milliseconds(2000));
    QTest::qWait(10);
    EXPECT_EQ(g_loads, first + 1);
}

TEST_F(LeadershipHub, VacancyChipsTargetTheRoleAndTheTopThreeFollow) {
    // an administrator and two members: Treasurer is vacant
    QList<LeadershipMemberRecord> members{record("boss", "Boss", LeadershipRole::assocAdmin, 0.6),
                                          record("low", "Low", LeadershipRole::member, 0.3),
                                          record("high", "High", LeadershipRole::member, 0.9)};
    LeadershipScope scope(dashboardOf(members), "assoc_admin");
    auto *page = new RoleAssignmentHubPage;
    View view(page);
    ASSERT_TRUE(view.waitFor("LeadershipMemberCard"));
    EXPECT_EQ(view.text("hubFreshnessLine"), "No recommendation run yet in this session.");
    QAbstractButton *treasurer = nullptr;
    for (auto *chip : view.allVisible<QAbstractButton>("hubVacancyChip"))
        if (chip->property("role").toInt() == int(LeadershipRole::treasurer))
            treasurer = chip;
    ASSERT_NE(treasurer, nullptr);
    EXPECT_EQ(treasurer->text(), "Vacancy: Treasurer");
    // One click does what the next lines wait for or read: it sets the target role, moves to the
    // recommended tab, and makes a recommendation run, after which the freshness line replaces the
    // text about no run.
    treasurer->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->targetRole() == LeadershipRole::treasurer; }));
    EXPECT_EQ(page->filters().currentTab, LeadershipFilterTab::recommended);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return view.text("hubFreshnessLine").startsWith("Freshness: "); }, 2000));
    const QList<QWidget *> rows = view.allVisible("hubTopThreeRow");
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0]->property("memberId").toString(), "high");
    EXPECT_EQ(view.text("hubTopThreeHeading"), "Top 3 for Treasurer");
}

TEST_F(LeadershipHub, AFilterChipStaysUnderThePointerWhenItIsPressed) {
    QList<LeadershipMemberRecord> members;
    // Levels repeat in steps of 0.07 from 0.2 to 0.83. At a minimum attendance of 50% the members
    // with i % 10 of 5 or more stay (0.55 and up), 15 of the 30, so pressing the chip changes the
    // length of the list under the panel by half.
    for (int i = 0; i < 30; ++i)
        members << record(QString("m%1").arg(i), QString("Member %1").arg(i),
                          i % 2 ? LeadershipRole::member : LeadershipRole::secretary,
                          0.2 + (i % 10) * 0.07);
    LeadershipScope scope(dashboardOf(members), "assoc_admin");
    auto *page = new RoleAssignmentHubPage;
    View view(page);
    ASSERT_TRUE(view.waitFor("LeadershipMemberCard"));
    // Looks the chip up by its label each time, because a press replaces the chip objects: a
    // pointer from before the press must not be used after it, except to compare.
    const auto chip = [&](const QString &label) -> LeadershipFilterChip * {
        for (auto *c : view.allVisible<LeadershipFilterChip>(QString()))
            if (c->text() == label)
                return c;
        return nullptr;
    };
    // The third step presses the first chip again and so turns it off. The chip's place is thus
    // tested while the list gets shorter and while it grows back.
    for (const QString label : {"Attendance 50%+", "Activity 55%+", "Attendance 50%+"}) {
        SCOPED_TRACE(label.toStdString());
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
        LeadershipFilterChip *before = chip(label);
        ASSERT_TRUE(before);
        // The panel scrolled into the middle of the window, as a person reaches it.
        auto *pull = view.visible<PullToRefresh>(QString());
        ASSERT_TRUE(pull);
        QScrollBar *bar = pull->scrollArea()->verticalScrollBar();
        // Scrolling down by d moves the content up by d. A chip at y = 700 needs 700 - 450 = 250
        // more, which brings it to 450; one above 450 gives a negative step and scrolls back.
        bar->setValue(bar->value() + before->mapTo(view.navigator.get(), QPoint()).y() - 450);
        QApplication::processEvents();
        const QPoint at = before->mapTo(view.navigator.get(), QPoint());
        // The scroll bar clamps at its ends, so the target of 450 may not be reached. These bounds
        // confirm that the chip really is mid-window, where a jump of the page can be seen.
        ASSERT_GT(at.y(), 300);
        ASSERT_LT(at.y(), 600);
        const bool was = before->isSelectedChip();
        before->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return chip(label) && chip(label) != before; }));
        QApplication::processEvents();
        LeadershipFilterChip *after = chip(label);
        EXPECT_NE(after->isSelectedChip(), was);
        EXPECT_EQ(after->mapTo(view.navigator.get(), QPoint()), at);
    }
}

TEST_F(LeadershipHub, TheRefreshActionShowsFromMediumWidths) {
    for (const auto &[width, shown] : {std::pair{759, false}, {760, true}, {1440, true}}) {
        LeadershipScope scope(dashboardOf({record("a", "Ada", LeadershipRole::member, 0.8)}),
                              "assoc_admin");
        auto *page = new RoleAssignmentHubPage;
        View view(page, width);
        ASSERT_TRUE(view.waitFor("LeadershipMemberCard"));
        EXPECT_EQ(view.visible("hubRefreshAction") != nullptr, shown) << width;
    }
}

TEST_F(LeadershipHub, TheAssignDialogsRules) {
    // the viewer's own card while the only active administrator
    const QString viewer = "boss";
    QList<LeadershipMemberRecord> members{record(viewer, "Boss", LeadershipRole::assocAdmin, 0.9),
                                          record("tre", "Tia", LeadershipRole::treasurer, 0.7),
                                          record("mem", "Mo", LeadershipRole::member, 0.2)};
    // Mo's rates are 0.2 throughout, so the Member score is raised to 99 by hand to make it the
    // best fit. This must come before dashboardOf takes the list.
    members[2].suitabilityByRole[LeadershipRole::member].score = 99;
    LeadershipScope scope(dashboardOf(members), "assoc_admin");
    auto *page = new RoleAssignmentHubPage;
    View view(page, 1440);
    ASSERT_TRUE(view.waitFor("LeadershipMemberCard"));
    // a member whose best fit is Member opens on their own role: already assigned
    const auto cardOf = [&](const QString &id) -> QWidget * {
        for (QWidget *c : view.allVisible("LeadershipMemberCard"))
            if (c->property("memberId") == id)
                return c;
        return nullptr;
    };
    QWidget *mo = cardOf("mem");
    ASSERT_NE(mo, nullptr);
    mo->findChild<QPushButton *>("memberCardAssign")->click();
    ASSERT_TRUE(view.waitFor("assignConfirm"));
    // Both pointers are used through the role changes below: the open dialog updates its widgets
    // in place. Building them anew on a change would leave these two dangling.
    auto *confirm = view.visible<QPushButton>("assignConfirm");
    auto *role = view.visible<QComboBox>("assignNewRole");
    EXPECT_EQ(role->currentText(), "Member");
    EXPECT_EQ(confirm->text(), "Already assigned");
    EXPECT_FALSE(confirm->isEnabled());
    // Treasurer for Mo warns about Tia, and may go on
    role->setCurrentIndex(int(LeadershipRole::treasurer));
    EXPECT_EQ(view.text("assignReplacementLine"),
              "Tia is already serving as Treasurer. You can still continue, but review the "
              "leadership replacement impact carefully.");
    EXPECT_TRUE(confirm->isEnabled());
    EXPECT_EQ(confirm->text(), "Confirm assignment");
    // Member for a leader never warns
    role->setCurrentIndex(int(LeadershipRole::member));
    EXPECT_TRUE(view.text("assignReplacementLine").isEmpty());
    view.click("assignCancel");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.visible("assignConfirm"); }));
    EXPECT_EQ(g_loads, 1) << "a cancelled dialog reloads nothing";
}

TEST_F(LeadershipHub, AConfirmedAssignmentClosesAfter450msAndReloads) {
    kelmar::test::ShellSession session;
    const kelmar::test::TestTenant t = kelmar::test::createTenant();
    // The stored row gets the same name as the record further down, so "Ada Obi is now Secretary."
    // holds whether the dialog takes the name from the backend or from the record.
    kelmar::test::adminSql("update public.users set first_name = 'Ada', last_name = 'Obi' "
                           "where id = $1",
                           {t.member.id.toUtf8()});
    session.signIn(t.admin);
    // The records carry the tenant's real ids. The assignment is written to the row with that id,
    // and the last check reads the same row.
    QList<LeadershipMemberRecord> members{
        record(t.admin.id, "Boss", LeadershipRole::assocAdmin, 0.9),
        record(t.member.id, "Ada Obi", LeadershipRole::member, 0.8)};
    LeadershipScope scope(dashboardOf(members), "assoc_admin");
    auto *page = new RoleAssignmentHubPage;
    View view(page, 1440);
    ASSERT_TRUE(view.waitFor("LeadershipMemberCard"));
    // the administrator alone: a self change is blocked
    for (QWidget *c : view.allVisible("LeadershipMemberCard"))
        if (c->property("memberId") == t.admin.id)
            c->findChild<QPushButton *>("memberCardAssign")->click();
    ASSERT_TRUE(view.waitFor("assignConfirm"));
    // The role's integer is its row in the box, so the box must list the roles in enum order.
    view.visible<QComboBox>("assignNewRole")->setCurrentIndex(int(LeadershipRole::president));
    EXPECT_EQ(view.visible<QPushButton>("assignConfirm")->text(), "Admin handoff required");
    EXPECT_FALSE(view.visible<QPushButton>("assignConfirm")->isEnabled());
    EXPECT_TRUE(view.text("assignSelfLine").startsWith("Confirm Assignment is disabled"));
    view.click("assignCancel");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.visible("assignConfirm"); }));

    for (QWidget *c : view.allVisible("LeadershipMemberCard"))
        if (c->property("memberId") == t.member.id)
            c->findChild<QPushButton *>("memberCardAssign")->click();
    ASSERT_TRUE(view.waitFor("assignConfirm"));
    view.visible<QComboBox>("assignNewRole")->setCurrentIndex(int(LeadershipRole::secretary));
    view.click("assignConfirm");
    // The backend answers in real time, which the manual clock does not move, hence the long real
    // wait. The manual clock stands still meanwhile, so the 450 ms start from the success line
    // however long the answer took.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.visible("assignSuccess") != nullptr; }, 10000));
    EXPECT_EQ(view.text("assignSuccess"), "Ada Obi is now Secretary.");
    const int loads = g_loads;
    scope.clock->advance(std::chrono::milliseconds(449));
    QTest::qWait(0);
    EXPECT_NE(view.visible("assignConfirm"), nullptr);
    scope.clock->advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.visible("assignConfirm"); }, 2000));
    // A refresh set off by a backend change needs 650 ms on this clock, and no more than 450 have
    // passed, so this load comes from the dialog's close.
    ASSERT_TRUE(QTest::qWaitFor([&] { return g_loads == loads + 1; }, 2000));
    EXPECT_EQ(kelmar::test::adminSql("select role_slug from public.users where id = $1",
                                     {t.member.id.toUtf8()})
                  .value(),
              "secretary");
}

TEST_F(LeadershipHub, ABallotCastThroughTheBackendReloadsTheOpenWorkspaceOnce) {
    kelmar::test::ShellSession session;
    const kelmar::test::TestTenant t = kelmar::test::createTenant();
    session.signIn(t.admin);
    LeadershipScope scope(dashboardOf({record(t.member.id, "Ada", LeadershipRole::member, 0.8)}),
                          "assoc_admin");
    auto *page = new RoleAssignmentHubPage;
    View view(page);
    ASSERT_TRUE(view.waitFor("LeadershipMemberCard"));
    // Inserts made before the channels have joined may not be reported, and the waits for
    // refreshPending would then time out, so the test writes nothing until they are up.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->channelsJoined(); }, 10000));
    EXPECT_EQ(page->channelCount(), 5);
    const int loads = g_loads;
    const QString vote =
        kelmar::test::adminSql(
            "insert into public.votes (association_id, title, type, status, audience, "
            "result_visibility, start_at, end_at, timezone) values ($1, 'Motion', 'formalVote', "
            "'active', 'allMembers', 'visibleAfterClose', now() - interval '1 day', now() + "
            "interval '1 day', 'UTC') returning id",
            {t.associationId.toUtf8()})
            .value();
    // the vote's own change may come first: let its timer run out before the ballot
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->refreshPending(); }, 10000));
    scope.clock->advance(std::chrono::milliseconds(650));
    // The vote's reload must be finished before the ballot goes in. If both changes fell within
    // one wait they would merge into a single load, and the ballot's share could not be told: the
    // count is loads + 1 here and loads + 2 after the ballot.
    ASSERT_TRUE(QTest::qWaitFor([&] { return g_loads == loads + 1; }, 5000));
    ASSERT_TRUE(
        kelmar::test::adminSql("insert into public.vote_ballots (association_id, vote_id, "
                               "voter_user_id, responded_at) values ($1, $2, $3, now())",
                               {t.associationId.toUtf8(), vote.toUtf8(), t.member.id.toUtf8()})
            .ok);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->refreshPending(); }, 10000));
    scope.clock->advance(std::chrono::milliseconds(649));
    QTest::qWait(0);
    EXPECT_EQ(g_loads, loads + 1);
    scope.clock->advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return g_loads == loads + 2; }, 5000));
    scope.clock->advance(std::chrono::milliseconds(5000));
    QTest::qWait(50);
    EXPECT_EQ(g_loads, loads + 2);
}

TEST_F(LeadershipHub, CreateVoteHandsOneCandidateToTheBuilderInTheAssociationsZone) {
    // the builder reads its own lists from the backend and keeps its work in the preferences
    struct MemoryPrefs {
        // The initializer swaps the in-memory preferences in and the destructor puts the former
        // ones back. `prefs` is declared before the session and the View, so it is destroyed after
        // them, and what the builder writes while it is open stays in memory.
        std::unique_ptr<platform::Preferences> previous =
            platform::replacePreferences(std::make_unique<platform::MemoryPreferences>());
        ~MemoryPrefs() { platform::replacePreferences(std::move(previous)); }
    } prefs;
    kelmar::test::ShellSession session;
    const kelmar::test::TestTenant t = kelmar::test::createTenant();
    session.signIn(t.admin);
    LeadershipDashboardData data = dashboardOf({record("a", "Ada", LeadershipRole::member, 0.8),
                                                record("b", "Bo", LeadershipRole::member, 0.7)});
    // A zone other than Africa/Lagos, the one the draft falls back to when its zone is blank; with
    // that one the check on the builder could not tell the two apart.
    data.associationTimezone = "Europe/Berlin";
    LeadershipScope scope(data, "assoc_admin");
    auto *page = new RoleAssignmentHubPage;
    View view(page);
    ASSERT_TRUE(view.waitFor("LeadershipMemberCard"));
    page->setTargetRole(LeadershipRole::treasurer);
    page->toggleShortlist("b"); // the shortlist plays no part
    ASSERT_TRUE(view.waitFor("memberCardCreateVote"));
    QWidget *card = nullptr;
    for (QWidget *c : view.allVisible("LeadershipMemberCard"))
        if (c->property("memberId") == "a")
            card = c;
    ASSERT_NE(card, nullptr);
    card->findChild<QPushButton *>("memberCardCreateVote")->click();
    voting::CreateVotePage *builder = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        builder = qobject_cast<voting::CreateVotePage *>(view.navigator->currentPage());
        return builder != nullptr;
    }));
    // the builder's own lists settle before it goes, so that no read outlives the session
    ASSERT_TRUE(QTest::qWaitFor([&] {
        auto &root = core::ProviderScope::root();
        return !root.read(voting::voteSelectableMeetingsProvider).isLoading() &&
               !root.read(voting::voteSelectableMembersProvider(voting::VoteAudience::allMembers))
                    .isLoading();
    }));
    EXPECT_EQ(builder->role(), meetings::MeetingsRole::assocAdmin);
    EXPECT_FALSE(builder->voteId().has_value());
    EXPECT_EQ(builder->draft().title, "Treasurer Appointment");
    EXPECT_EQ(builder->draft().timezone, "Europe/Berlin");
    ASSERT_EQ(builder->draft().candidates.size(), 1);
    EXPECT_EQ(builder->draft().candidates[0].name, "Ada");
    const int loads = g_loads;
    view.navigator->pop();
    QTest::qWait(20);
    EXPECT_EQ(g_loads, loads) << "nothing reloads after the builder closes";
}

TEST_F(LeadershipReview, BreakpointsAndTheRestrictedView) {
    const LeadershipMemberRecord ada = record("ada", "Ada", LeadershipRole::member, 0.8);
    // The widths sit on both sides of two steps: at 760 the side inset goes from 5 to 24, and at
    // 1100 the cards go side by side. So 1099 has the wide inset but not yet the cards next to
    // each other.
    struct Case {
        int width;
        int inset;
        bool sideBySide;
    } const cases[] = {{759, 5, false}, {760, 24, false}, {1099, 24, false}, {1100, 24, true}};
    for (const Case &c : cases) {
        LeadershipScope scope(dashboardOf({ada}), "assoc_admin");
        auto *page = new RoleMemberInsightsPage("ada", LeadershipRole::treasurer);
        View view(page, c.width);
        ASSERT_TRUE(view.waitFor("insightsReview")) << c.width;
        EXPECT_EQ(view.visible("insightsReview")->property("sideInset").toInt(), c.inset);
        EXPECT_EQ(view.visible("insightsCards")->property("sideBySide").toBool(), c.sideBySide);
        EXPECT_NE(view.visible("insightsDecisionCard"), nullptr);
        EXPECT_EQ(view.visible<QComboBox>("insightsTargetRole")->currentText(), "Treasurer");
    }
    // A plain member still gets the review. What goes is the decision card and the buttons to
    // assign and to create a vote. The target is Secretary because none was passed.
    LeadershipScope scope(dashboardOf({ada}), "member");
    auto *page = new RoleMemberInsightsPage("ada");
    View view(page);
    ASSERT_TRUE(view.waitFor("insightsReview"));
    EXPECT_EQ(page->targetRole(), LeadershipRole::secretary);
    EXPECT_EQ(view.visible("insightsDecisionCard"), nullptr);
    EXPECT_EQ(view.visible("insightsAssign"), nullptr);
    EXPECT_EQ(view.visible("insightsCreateVote"), nullptr);
    page->setTargetRole(LeadershipRole::treasurer);
    const QString expected = ada.suitabilityFor(LeadershipRole::treasurer).summary;
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return view.text("insightsTargetSummary") == expected; }, 2000));
}

TEST_F(LeadershipReview, AnUnknownMemberAndTheRoleAlreadyHeld) {
    const LeadershipMemberRecord ada = record("ada", "Ada", LeadershipRole::treasurer, 0.8);
    LeadershipScope scope(dashboardOf({ada}), "assoc_admin");
    {
        View view(new RoleMemberInsightsPage("someone-else"));
        ASSERT_TRUE(view.waitFor("emptyStateTitle"));
        EXPECT_EQ(view.text("emptyStateTitle"), "Member not found");
    }
    auto *page = new RoleMemberInsightsPage("ada", LeadershipRole::treasurer);
    View view(page, 759);
    ASSERT_TRUE(view.waitFor("insightsAssignDirectly"));
    view.click("insightsAssignDirectly");
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.navigator->currentSnackBar() != nullptr; }));
    auto *snack = qobject_cast<QLabel *>(view.navigator->currentSnackBar());
    ASSERT_NE(snack, nullptr);
    EXPECT_EQ(snack->text(), "Ada already holds the Treasurer role. Choose a different role.");
    EXPECT_EQ(view.visible("leadershipConfirmDialog"), nullptr);
    page->setTargetRole(LeadershipRole::secretary);
    ASSERT_TRUE(view.waitFor("insightsAssignDirectly"));
    view.click("insightsAssignDirectly");
    ASSERT_TRUE(view.waitFor("confirmPrompt"));
    EXPECT_EQ(view.text("confirmPrompt"), "Assign Ada to Secretary?");
    EXPECT_TRUE(view.visible("leadershipConfirmDialog")->property("fullWindow").toBool());
    view.click("confirmCancel");
}

TEST_F(LeadershipKit, BandsAndPercentages) {
    // The lower bounds are inclusive: 80 is green, 62 is amber, 61.99 is red. NaN compares false
    // with any bound, so it falls through to red.
    struct Band {
        double score;
        QColor color;
    } const bands[] = {{80, leadership_colors::green},
                       {62, leadership_colors::amber},
                       {61.99, leadership_colors::red},
                       {std::nan(""), leadership_colors::red}};
    for (const Band &b : bands)
        EXPECT_EQ(bandColor(b.score), b.color) << b.score;
    EXPECT_EQ(percentText(0.8), "80%");
    EXPECT_EQ(percentText(1.2), "120%");
    EXPECT_EQ(scoreText(69.5), "70%");
    EXPECT_EQ(confidenceColor(69.5), leadership_colors::amber);
    EXPECT_EQ(confidenceColor(70), leadership_colors::green);
    EXPECT_EQ(safeInitial("   "), "?");
    EXPECT_EQ(safeInitial(" ada"), "A");
    EXPECT_EQ(joinedText(std::nullopt), "Joined recently");
    EXPECT_EQ(joinedText(QDateTime(QDate(2025, 3, 2), QTime(10, 0))), "Mar 2025");

    // Two steps, at 760 and 1180. The grid is made without a parent, so the test owns it and
    // deletes it at the end of each round.
    for (const auto &[width, arrangement] :
         {std::pair{759, "column"}, {760, "rows"}, {1179, "rows"}, {1180, "flow"}}) {
        QWidget *grid = leadershipMetricGrid(record("a", "A", LeadershipRole::member, 0.5), width);
        EXPECT_EQ(grid->property("arrangement").toString(), arrangement) << width;
        delete grid;
    }
    // a card's confidence at 69.5 reads 70% and stays amber
    LeadershipMemberRecord m = record("a", "A", LeadershipRole::member, 0.5);
    m.suitabilityByRole[LeadershipRole::secretary].confidence = 69.5;
    View view(new LeadershipMemberCard(m, LeadershipRole::secretary, false, {}));
    auto *confidence = view.visible<QLabel>("memberCardConfidence");
    ASSERT_NE(confidence, nullptr);
    EXPECT_EQ(confidence->text(), "70%");
    EXPECT_EQ(confidence->property("valueColor").value<QColor>(), leadership_colors::amber);
}

// Everything a card shows, for comparing a refilled card with a fresh one.
QStringList cardFace(QWidget *card) {
    QStringList face{card->property("memberId").toString()};
    // findChildren walks down the whole tree, hidden widgets included, so a widget added, missing
    // or out of place changes the list as well as a wrong text or colour.
    for (QWidget *w : card->findChildren<QWidget *>()) {
        QString line = w->objectName() + QLatin1Char('|') + w->styleSheet();
        if (auto *l = qobject_cast<QLabel *>(w))
            line += QLatin1Char('|') + l->text();
        if (auto *b = qobject_cast<QPushButton *>(w))
            line += QLatin1Char('|') + b->text() + b->property("selected").toString();
        if (auto *p = qobject_cast<QProgressBar *>(w))
            line += QLatin1Char('|') + QString::number(p->value());
        for (const char *property : {"badgeColor", "bandColor", "valueColor"})
            if (w->property(property).isValid())
                line += QLatin1Char('|') + w->property(property).value<QColor>().name();
        face << line;
    }
    return face;
}

TEST_F(LeadershipKit, ARefilledCardShowsWhatANewCardShows) {
    LeadershipMemberRecord strong = record("a", "Ada Strong", LeadershipRole::treasurer, 0.95);
    strong.trend = LeadershipTrendDirection::rising;
    const LeadershipMemberRecord weak = record("b", "Bo Weak", LeadershipRole::member, 0.2, false);
    int opened = 0;
    LeadershipMemberCardActions first;
    // The handlers add different amounts, so the total tells which ran: 10 is the second set once,
    // 1 would be the first set, 11 both, and 30 the second connected again on each of the three
    // refills.
    first.onOpen = [&opened] {
        opened += 1;
    };
    LeadershipMemberCardActions second;
    second.onOpen = [&opened] {
        opened += 10;
    };
    LeadershipMemberCard reused(strong, LeadershipRole::secretary, true, first);
    LeadershipMemberCard *card = &reused;
    // The card begins as strong and selected, then goes to weak, strong and weak again, so it is
    // refilled in both directions, with the selection going off and on.
    for (const auto &[m, role, selected] : {std::tuple{weak, LeadershipRole::treasurer, false},
                                            {strong, LeadershipRole::president, false},
                                            {weak, LeadershipRole::secretary, true}}) {
        card->setMember(m, role, selected, second);
        LeadershipMemberCard fresh(m, role, selected, {});
        EXPECT_EQ(cardFace(card), cardFace(&fresh)) << m.fullName.toStdString();
    }
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_EQ(opened, 10);
}
