// The entitlement service: the requirement maps per role, the loading value, one resolution for
// concurrent loads, a fresh one for another user, answers that wait for a load in flight and
// never fail, the plan-access dialog, and (on the local backend) the tier following a change of
// the association's subscription without a restart.
#include "app/backend/coro_test_util.h"
#include "app/core/shell_session_fixture.h"
#include "app/core/widgets_fixture.h"

#include "core/backend/realtime_channel.h"
#include "features/billing/services/plan_entitlement_service.h"
#include "features/billing/widgets/plan_access_dialog.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <qcoro/qcorotimer.h>

using namespace kelmar;
using namespace kelmar::test;
using Tier = AssociationPlanTier;
using Role = ClientSidebarRole;

namespace {

// A source whose resolutions the test releases one by one.
struct FakeSource {
    // The id that currentUserId reports at the moment it is asked. Changing it between two loads
    // plays a change of session, and clearing it plays a signed-out one.
    QString user = QStringLiteral("u1");
    Tier tier = Tier::standard;
    bool fail = false;
    int resolutions = 0;
    // When set, each resolution stays suspended for 50 ms, which gives a test time to ask more of
    // the service while the first answer is still on its way.
    bool hold = false;

    // Both callbacks capture this object by pointer, so the fake has to outlive the service built
    // on it. The tests declare the fake first, which makes it the last of the two to be destroyed.
    PlanEntitlementService::Source source() {
        PlanEntitlementService::Source s;
        s.currentUserId = [this] {
            return user;
        };
        s.resolve = [this](QString userId) -> QCoro::Task<PlanEntitlement> {
            // Counted before any suspension or failure, so the number covers resolutions that were
            // started, including those still held and those that throw.
            ++resolutions;
            // The outcome is copied before the wait. A test that alters fail or tier during a held
            // resolution changes the next one, not the one in flight.
            const bool failing = fail;
            const Tier resolved = tier;
            if (hold) {
                // The timer lives in the coroutine's frame, and co_await resumes on its timeout.
                // That needs a running event loop, so a held resolution cannot end between two
                // plain statements of a test.
                QTimer wait;
                wait.setSingleShot(true);
                wait.start(50);
                co_await wait;
            }
            if (failing)
                throw std::runtime_error("plans unreadable");
            PlanEntitlement e;
            e.tier = resolved;
            e.status = "active";
            e.isLoading = false;
            // Echoes the id that was asked for, so a test can tell whose answer it holds.
            e.userId = userId;
            e.associationId = "a1";
            co_return e;
        };
        return s;
    }
};

// Every label is looked up in both the sidebar map and the quick action map of its role, because
// the two disagree: the treasurer's "Record Payment" is Free in the sidebar and Basic as a quick
// action. A label that a map does not have comes out as Free instead of failing.
TEST(BillingEntitlements, RequirementMapsPerRole) {
    struct Case {
        Role role;
        const char *label;
        Tier sidebar;
        Tier quick;
    } cases[] = {
        {Role::assocAdmin, "Leadership Roles", Tier::standard, Tier::free},
        {Role::assocAdmin, "Dues & Payments", Tier::basic, Tier::free},
        {Role::assocAdmin, "Elections", Tier::premium, Tier::free},
        {Role::assocAdmin, "Upgrade Plan", Tier::free, Tier::free},
        {Role::treasurer, "Voting & Approvals", Tier::premium, Tier::free},
        {Role::treasurer, "Record Payment", Tier::free, Tier::basic},
        {Role::treasurer, "Generate Report", Tier::free, Tier::basic},
        {Role::secretary, "Minutes & Records", Tier::basic, Tier::free},
        {Role::secretary, "Create Minutes", Tier::free, Tier::basic},
        {Role::secretary, "Voting", Tier::premium, Tier::free},
        {Role::member, "Voting & Polls", Tier::premium, Tier::free},
        {Role::member, "Pay Dues", Tier::free, Tier::basic},
        {Role::member, "Payments", Tier::basic, Tier::free},
        {Role::member, "Not In Any Map", Tier::free, Tier::free},
        // The maps are per role: the administrator's "Pay Dues" is not the member's quick action.
        {Role::assocAdmin, "Pay Dues", Tier::basic, Tier::free},
    };
    for (const Case &c : cases) {
        const auto sidebar = PlanEntitlementService::requirementFor(c.role, c.label);
        // The whole requirement is compared, so it must carry the label that was asked for as well
        // as the tier, even for a label found in no map.
        EXPECT_EQ(sidebar, (SidebarPlanRequirement{c.label, c.sidebar})) << c.label;
        EXPECT_EQ(PlanEntitlementService::quickActionRequirementFor(c.role, c.label).tier, c.quick)
            << c.label;
    }
    // The member directory's requirements take no role: the action alone decides.
    EXPECT_EQ(PlanEntitlementService::memberDirectoryActionRequirementFor("Assign Roles").tier,
              Tier::standard);
    EXPECT_EQ(
        PlanEntitlementService::memberDirectoryActionRequirementFor("Bulk Member Actions").tier,
        Tier::standard);
    EXPECT_EQ(PlanEntitlementService::memberDirectoryActionRequirementFor("Add Member").tier,
              Tier::free);
}

TEST(BillingEntitlements, TierFromThePlansNameElseItsRank) {
    // The name is trimmed and compared without regard to case, and a known name beats the rank: "
    // Premium " with rank 1 is still Premium.
    EXPECT_EQ(tierFromPlan(QJsonObject{{"name", " Premium "}, {"tier", 1}}), Tier::premium);
    // "club" is no known name, so its rank 2 decides and gives Standard.
    EXPECT_EQ(tierFromPlan(QJsonObject{{"name", "club"}, {"tier", 2}}), Tier::standard);
    // A rank beyond the highest tier is held at Premium, so 9 does not fall outside the
    // enumeration.
    EXPECT_EQ(tierFromPlan(QJsonObject{{"name", "huge"}, {"tier", 9}}), Tier::premium);
    // With neither name nor rank the plan counts as Free.
    EXPECT_EQ(tierFromPlan(QJsonObject{}), Tier::free);
}

TEST(BillingEntitlements, ConcurrentLoadsShareOneResolutionAndLocksFollowIt) {
    FakeSource fake;
    fake.hold = true;
    PlanEntitlementService service(fake.source());
    // Before the first load the service already reports a loading value with the Free tier, so
    // paid entries start locked and open once a resolution says so.
    EXPECT_TRUE(service.current().isLoading);
    EXPECT_EQ(service.current().tier, Tier::free);
    EXPECT_TRUE(service.isLocked(Role::assocAdmin, "Leadership Roles"));
    int changes = 0;
    QObject::connect(&service, &PlanEntitlementService::changed, [&] { ++changes; });

    // The tasks are kept and not awaited here. Both loads and the access question below therefore
    // begin before the held resolution can finish.
    auto first = service.load(false);
    auto second = service.load(false);
    // Asked while the load runs, the answer waits for it instead of the provisional Free.
    auto allowed = service.canAccess(Role::assocAdmin, "Leadership Roles");
    // No event loop has run since the first load, so the 50 ms timer cannot have fired and the
    // value must still be the provisional one.
    EXPECT_TRUE(service.current().isLoading);
    // Each load waiting on the one resolution gets all of it, its texts included.
    for (QCoro::Task<PlanEntitlement> *load : {&first, &second}) {
        // A task can be moved but not copied, which is why the loop goes over pointers and moves
        // each task out.
        const PlanEntitlement e = await(std::move(*load));
        EXPECT_EQ(e.tier, Tier::standard);
        EXPECT_EQ(e.userId, "u1");
        EXPECT_EQ(e.associationId, "a1");
        EXPECT_EQ(e.status, "active");
    }
    // Leadership Roles needs Standard, which is what the fake resolves to. An answer taken from
    // the provisional Free would have been false.
    EXPECT_TRUE(await(std::move(allowed)));
    // Two loads and one access question together cost a single resolution.
    EXPECT_EQ(fake.resolutions, 1);
    EXPECT_FALSE(service.isLocked(Role::assocAdmin, "Leadership Roles"));
    // Elections needs Premium, one tier above the Standard just resolved, so it stays locked.
    EXPECT_TRUE(service.isLocked(Role::assocAdmin, "Elections"));
    EXPECT_TRUE(service.isMemberDirectoryActionLocked("Assign Roles") == false);
    EXPECT_GE(changes, 1);

    // Held for the same user, however often asked; another user resolves anew; force always
    // does.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(await(service.load(false)).userId, "u1");
    EXPECT_EQ(service.current().userId, "u1");
    EXPECT_EQ(fake.resolutions, 1);
    // The service must notice by itself that the session's user differs from the one it holds a
    // value for, since this load is not forced.
    fake.user = "u2";
    fake.tier = Tier::basic;
    EXPECT_EQ(await(service.load(false)).userId, "u2");
    EXPECT_EQ(fake.resolutions, 2);
    // The user is still u2, so force alone causes the third resolution.
    await(service.load(true));
    EXPECT_EQ(fake.resolutions, 3);
    EXPECT_TRUE(service.isQuickActionLocked(Role::member, "Membership Card") == false);
    // Basic is exactly what this quick action needs: a tier equal to the requirement unlocks it.
    EXPECT_FALSE(service.isQuickActionLocked(Role::member, "Pay Dues"));
}

// The same failure shows in two ways. load passes the exception on to its caller, while the
// questions about access swallow it and judge by the Free tier, so "Dues & Payments" is refused
// and "Members" is allowed.
TEST(BillingEntitlements, AFailedResolutionFailsLoadButAnswersFree) {
    FakeSource fake;
    fake.fail = true;
    PlanEntitlementService service(fake.source());
    EXPECT_THROW(await(service.load(false)), std::runtime_error);
    EXPECT_FALSE(await(service.canAccess(Role::assocAdmin, "Dues & Payments")));
    EXPECT_TRUE(await(service.canAccess(Role::assocAdmin, "Members")));
    EXPECT_FALSE(await(service.canUseQuickAction(Role::treasurer, "Add Expense")));
    EXPECT_FALSE(await(service.canUseMemberDirectoryAction("Bulk Member Actions")));
    // A failure also ends the loading state. The service settles on Free and does not stay
    // provisional.
    EXPECT_FALSE(service.current().isLoading);
    EXPECT_EQ(service.current().tier, Tier::free);

    // No session: the unauthenticated value, no resolution.
    fake.user.clear();
    const int before = fake.resolutions;
    // The fake is still set to fail, so a resolution would throw here. A normal answer shows that
    // even a forced load stops before resolving when there is no user.
    EXPECT_EQ(await(service.load(true)).status, "unauthenticated");
    EXPECT_EQ(fake.resolutions, before);
}

class BillingAccessDialog : public WidgetsFixture {};

TEST_F(BillingAccessDialog, TextsAndAnswers) {
    // The first argument chooses the closing sentence: those who may upgrade are told to do so,
    // the others are sent to their Association Admin.
    EXPECT_EQ(planAccessMessage(true, "Elections", Tier::premium),
              "Elections is available on the Premium plan. Upgrade your association plan to "
              "unlock it.");
    EXPECT_EQ(planAccessMessage(false, "Reports", Tier::basic),
              "Reports is available on the Basic plan. Ask your Association Admin to upgrade the "
              "association plan to unlock it.");
    struct Case {
        bool mayUpgrade;
        const char *press; // nullptr: dismissed with Escape
        bool answer;
    } cases[] = {{true, "planAccessViewPlans", true},
                 {true, "planAccessNotNow", false},
                 {false, nullptr, false}};
    for (const Case &c : cases) {
        auto answer = showPlanAccessDialog(home, c.mayUpgrade, "Elections", Tier::premium);
        // The dialog is shown by a task that is still waiting for its answer, so events are
        // processed before its buttons are looked up.
        QApplication::processEvents();
        EXPECT_EQ(find<QPushButton>("planAccessViewPlans") != nullptr, c.mayUpgrade);
        if (c.press)
            find<QPushButton>(c.press)->click();
        else
            QTest::keyClick(navigator.get(), Qt::Key_Escape);
        // Only "view plans" answers true. "Not now" and Escape both count as a refusal, so a
        // caller need not tell them apart.
        EXPECT_EQ(await(std::move(answer)), c.answer) << (c.press ? c.press : "escape");
        QApplication::processEvents();
    }
}

TEST(BillingEntitlementsBackend, FollowsTheAssociationsSubscriptionLive) {
    const TestTenant tenant = createTenant();
    const TestTenant other = createTenant();
    for (const TestTenant *t : {&tenant, &other})
        adminSql("insert into public.subscriptions (association_id, plan_id) select $1, id from "
                 "public.plans where name = 'free'",
                 {t->associationId.toUtf8()});
    ShellSession session;
    session.signIn(tenant.secretary);
    // The source works on the session's client through a pointer. The session is declared before
    // the service and so outlives it.
    PlanEntitlementService service(PlanEntitlementService::backendSource(&session.client()));
    EXPECT_EQ(await(service.load(false)).tier, Tier::free);
    EXPECT_EQ(service.current().associationId, tenant.associationId);
    // The set-up's insert of this association's subscription can still be arriving.
    int changes = 0;
    QObject::connect(&service, &PlanEntitlementService::changed, [&] { ++changes; });
    ASSERT_TRUE(settleChanges(
        [&] {
            // Setting the status to itself still writes the row in Postgres, so it can cause a
            // change event without altering the tier under test.
            adminSql("update public.subscriptions set status = status where association_id = $1",
                     {tenant.associationId.toUtf8()});
        },
        [&] { return changes; }));
    ASSERT_FALSE(service.current().isLoading);
    // Counting restarts once the channel has proved to be delivering, so any later count must come
    // from the other association's change.
    changes = 0;
    // Then change the other association: nothing of it may reach this one.
    adminSql("update public.subscriptions set plan_id = (select id from public.plans where name "
             "= 'premium') where association_id = $1",
             {other.associationId.toUtf8()});
    // Absence can only be shown by waiting: an event that leaked through would have this long to
    // arrive.
    QTest::qWait(700);
    EXPECT_EQ(changes, 0);
    adminSql("update public.subscriptions set plan_id = (select id from public.plans where name "
             "= 'standard') where association_id = $1",
             {tenant.associationId.toUtf8()});
    // The end of loading is awaited along with the tier, because the lock is read straight after.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return service.current().tier == Tier::standard && !service.current().isLoading; },
        8000));
    EXPECT_FALSE(service.isLocked(Role::secretary, "Minutes & Records"));
    // A cancelled subscription is Free whatever its plan.
    adminSql("update public.subscriptions set status = 'cancelled' where association_id = $1",
             {tenant.associationId.toUtf8()});
    // The plan row is still Standard at this point, so waiting on the status shows that the
    // cancellation has been read, and the Free tier below can come from nothing else.
    EXPECT_TRUE(QTest::qWaitFor([&] { return service.current().status == "cancelled"; }, 8000));
    EXPECT_EQ(service.current().tier, Tier::free);
}

// The outsider joins under the tenant's own channel name and with the tenant's own filter, so
// whatever keeps the change away is not a mismatch in what was asked for.
TEST(BillingEntitlementsBackend, AnotherAssociationCannotListenToTheChannel) {
    const TestTenant tenant = createTenant();
    const TestTenant outsider = createTenant();
    adminSql("insert into public.subscriptions (association_id, plan_id) select $1, id from "
             "public.plans where name = 'free'",
             {tenant.associationId.toUtf8()});
    ShellSession session;
    session.signIn(outsider.admin);
    int received = 0;
    bool subscribed = false;
    // The callbacks write to local variables by reference, so the channel is removed at the end
    // while those are still alive.
    core::RealtimeChannel *channel =
        session.client().channel(QStringLiteral("plan_entitlement_") + tenant.associationId);
    channel
        ->onPostgresChanges(core::PostgresChangeEvent::All, "public", "subscriptions",
                            "association_id=eq." + tenant.associationId,
                            [&](const core::PostgresChangePayload &c) {
                                // Deletes reach every subscriber of the table (the key alone),
                                // other tests' included.
                                if (c.eventType != core::PostgresChangeEvent::Delete)
                                    ++received;
                            })
        .subscribe([&](core::RealtimeSubscribeStatus status, const QString &) {
            // Latched: once joined, a later status does not turn it back to false.
            subscribed = subscribed || status == core::RealtimeSubscribeStatus::Subscribed;
        });
    // Joining is allowed (the name is public); what the table's policies hide never arrives.
    ASSERT_TRUE(QTest::qWaitFor([&] { return subscribed; }, 5000));
    adminSql("update public.subscriptions set plan_id = (select id from public.plans where name "
             "= 'premium') where association_id = $1",
             {tenant.associationId.toUtf8()});
    QTest::qWait(1000);
    // The zero means something because joining was asserted first. Without that, a channel that
    // never joined would pass as well.
    EXPECT_EQ(received, 0);
    session.client().removeChannel(channel);
}

} // namespace
