// The console's association records on fixture rows: administrator choice, plan and revenue,
// first rows of repeated reads, open flags, balances from the procedure or the fallback, the
// engagement score on a set clock, the activity window and the details' timeline order; then
// the service on the shared backend for staff, an association administrator and no session.
#include "app/core/shell_session_fixture.h"

#include "core/platform/manual_clock.h"
#include "features/super_admin/admins/super_admin_directory_service.h"
#include "features/super_admin/associations/super_admin_association_models.h"
#include "features/super_admin/associations/super_admin_association_service.h"
#include "support/test_tokens.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QSet>

#include <algorithm>
#include <memory>

using namespace kelmar;
using namespace kelmar::super_admin;
using namespace kelmar::test;

namespace {

// Taking QJsonObject as the element type lets the nested braces of a case read as the key and
// value pairs of one row. The rows keep the order they were written in, which matters to the cases
// where the first row of an association decides.
QJsonArray rows(std::initializer_list<QJsonObject> list) {
    QJsonArray out;
    for (const QJsonObject &o : list)
        out.append(o);
    return out;
}

// Runs the builder on one association and hands back its summary. The size check doesn't stop the
// test, so value(0) is used: on an empty list it gives a default summary instead of reading past
// the end. With no balances given, the balance is worked out from the money rows in the reads.
SuperAdminAssociationSummary only(const QJsonObject &association,
                                  const SuperAdminAssociationReads &reads,
                                  const std::optional<QHash<QString, qint64>> &balances = {}) {
    const auto list = buildAssociationSummaries(rows({association}), reads, balances);
    EXPECT_EQ(list.size(), 1);
    return list.value(0);
}

// Puts a manual clock in place of the process-wide one for the length of a scope. The destructor
// puts the former clock back even when an ASSERT leaves the test early, so later tests don't run
// on a stopped clock.
struct ClockGuard {
    // Not owned: the clock belongs to the platform once installed, and this pointer is dangling
    // after the guard has gone.
    platform::ManualClock *clock;
    std::unique_ptr<platform::Clock> previous;
    explicit ClockGuard(const QDateTime &now) {
        auto next = std::make_unique<platform::ManualClock>(now);
        // The pointer has to be taken before the move on the next step, which leaves next empty.
        clock = next.get();
        previous = platform::replaceClock(std::move(next));
    }
    ~ClockGuard() { platform::replaceClock(std::move(previous)); }
};

} // namespace

TEST(ConsoleAssociations, ReadersAsTables) {
    using namespace assoc_read;
    // Each underscore becomes one space, so "a__b" keeps two of them, and every word is set to a
    // capital followed by small letters whatever its case was. A blank slug reads "Unknown" rather
    // than giving an empty label.
    EXPECT_EQ(readableSlug("professional_body"), "Professional Body");
    EXPECT_EQ(readableSlug("  "), "Unknown");
    EXPECT_EQ(readableSlug("a__b"), "A  B");
    EXPECT_EQ(readableSlug("cOMPLIANCE_review"), "Compliance Review");
    // A number is turned into its text and null into an empty string, while optionalText treats a
    // blank string as no value at all.
    EXPECT_EQ(text(QJsonValue(12.5)), "12.5");
    EXPECT_EQ(text(QJsonValue()), "");
    EXPECT_FALSE(optionalText(QJsonValue(" ")).has_value());
    // Text that isn't a date gives no value, not an invalid QDateTime. An offset is honoured:
    // 05:06 at +02:00 is 03:06 UTC.
    EXPECT_FALSE(dateTime(QJsonValue("yesterday")).has_value());
    EXPECT_EQ(dateTime(QJsonValue("2026-03-04T05:06:00+02:00"))->toUTC(),
              QDateTime(QDate(2026, 3, 4), QTime(3, 6), Qt::UTC));
    // Name parts are trimmed and empty ones dropped, so there is no trailing blank after "Ada".
    // The address stands in only when no name is left, and the fixed text only when there is no
    // address either.
    EXPECT_EQ(fullName({{"first_name", " Ada "}, {"last_name", ""}}), "Ada");
    EXPECT_EQ(fullName({{"email", "a@x.org"}}), "a@x.org");
    EXPECT_EQ(fullName({}), "Unknown user");
}

TEST(ConsoleAssociations, AssociationRowDefaults) {
    const auto s = only({{"id", "a1"}, {"status", "suspended"}, {"is_active", "false"}}, {});
    EXPECT_EQ(s.name, "Unnamed association");
    EXPECT_EQ(s.type, "Association");
    EXPECT_EQ(s.currency, "USD");
    // The row has no platform_status, so its plain status is taken. With neither column, as in the
    // second row below, platformStatus stays empty although status itself becomes "active".
    EXPECT_EQ(s.platformStatus, "suspended");
    EXPECT_TRUE(s.isSuspended());
    // Only the JSON boolean false makes an association inactive.
    EXPECT_TRUE(s.isActive);
    EXPECT_EQ(s.locationLabel(), "Not provided");
    EXPECT_EQ(s.adminName, "Unknown user");
    EXPECT_EQ(s.memberCount, 0);
    // No subscription row for the association means the Free plan.
    EXPECT_EQ(s.planName, "Free");
    // A type slug is made readable; a type stored as a label keeps its capitals.
    EXPECT_EQ(only({{"id", "a2"}, {"type", "professional_body"}}, {}).type, "Professional Body");
    EXPECT_EQ(only({{"id", "a3"}, {"type", "NGO"}}, {}).type, "NGO");
    EXPECT_TRUE(s.isFreePlan());
    EXPECT_EQ(s.stripeStatus, "not_connected");

    // The real JSON false does make the association inactive, in contrast to the text "false"
    // above. With a state and no country the location is the state alone, without a separator left
    // over.
    const auto blank = only({{"id", "a2"}, {"state", "Ontario"}, {"is_active", false}}, {});
    EXPECT_EQ(blank.status, "active");
    EXPECT_EQ(blank.platformStatus, "");
    EXPECT_FALSE(blank.isActive);
    EXPECT_EQ(blank.locationLabel(), "Ontario");
}

// The administrator is looked for among the association's own users by role. The role is compared
// without regard to case or outer blanks, so " ASSOC_Admin " matches, and an inactive
// administrator is still chosen. Without one, the association's first user row stands in; rows of
// other associations neither count nor lend a name.
TEST(ConsoleAssociations, AdministratorChoice) {
    const struct {
        QJsonArray users;
        // The name expected for the administrator, which is the address when the chosen row has no
        // name.
        const char *name;
        int members;
        // Members less those whose is_active is the JSON boolean false. In the second case
        // is_active is the text "false" or absent, so both users count as active. In the last two
        // cases Gus wins because 09:00 at -08:00 on 1 March is 17:00 UTC that day, before Fay's 2
        // March.
        int active;
    } cases[] = {
        {rows({{{"association_id", "a"}, {"first_name", "Bo"}, {"role_slug", "member"}},
               {{"association_id", "a"},
                {"first_name", "Cy"},
                {"role_slug", " ASSOC_Admin "},
                {"is_active", false}}}),
         "Cy", 2, 1},
        {rows({{{"association_id", "a"}, {"email", "first@x.org"}, {"role_slug", "member"}},
               {{"association_id", "a"}, {"first_name", "Di"}, {"is_active", "false"}}}),
         "first@x.org", 2, 2},
        {rows({{{"association_id", "other"}, {"first_name", "Ed"}, {"role_slug", "assoc_admin"}}}),
         "Unknown user", 0, 0},
        // Of two administrators the first to join, in whichever order the rows come.
        {rows({{{"association_id", "a"},
                {"id", "u1"},
                {"first_name", "Fay"},
                {"role_slug", "assoc_admin"},
                {"created_at", "2026-03-02T08:00:00+00:00"}},
               {{"association_id", "a"},
                {"id", "u2"},
                {"first_name", "Gus"},
                {"role_slug", "assoc_admin"},
                {"created_at", "2026-03-01T09:00:00-08:00"}}}),
         "Gus", 2, 2},
        {rows({{{"association_id", "a"},
                {"id", "u2"},
                {"first_name", "Gus"},
                {"role_slug", "assoc_admin"},
                {"created_at", "2026-03-01T09:00:00-08:00"}},
               {{"association_id", "a"},
                {"id", "u1"},
                {"first_name", "Fay"},
                {"role_slug", "assoc_admin"},
                {"created_at", "2026-03-02T08:00:00+00:00"}}}),
         "Gus", 2, 2},
    };
    for (const auto &c : cases) {
        SuperAdminAssociationReads reads;
        reads.users = c.users;
        const auto s = only({{"id", "a"}}, reads);
        EXPECT_EQ(s.adminName, c.name);
        EXPECT_EQ(s.memberCount, c.members);
        EXPECT_EQ(s.activeMemberCount, c.active);
    }
}

// Revenue is in cents and comes from a subscription whose status is active in any case. "yearly"
// and "annual" take price_yearly as it stands, without dividing by twelve: 8.5 gives 850. A yearly
// price of 0 falls back to the ordinary price, so 10 gives 1000. "past_due" keeps the plan's name
// but brings nothing.
TEST(ConsoleAssociations, PlanNameAndRevenue) {
    // Builds a subscription row with its plan embedded as an object, the shape the builder reads.
    // The last case has the plan as plain text instead, which is not read as a plan and leaves the
    // association on Free.
    auto sub = [](const char *status, const char *interval, const QJsonObject &plan) {
        return QJsonObject{{"association_id", "a"},
                           {"status", status},
                           {"billing_interval", interval},
                           {"plan", plan}};
    };
    // The two prices differ on purpose, so the expected revenue shows which of them was used.
    const QJsonObject pro{{"name", "pro"}, {"price", 10}, {"price_yearly", 8.5}};
    const struct {
        QJsonArray subs;
        const char *plan;
        qint64 revenue;
        bool free;
    } cases[] = {
        {rows({sub("active", "yearly", pro)}), "Pro", 850, false},
        {rows({sub("ACTIVE", "monthly", pro)}), "Pro", 1000, false},
        {rows({sub("active", "annual", pro)}), "Pro", 850, false},
        {rows({sub("active", "yearly", {{"name", "pro"}, {"price", 10}, {"price_yearly", 0}})}),
         "Pro", 1000, false},
        {rows({sub("past_due", "monthly", pro)}), "Pro", 0, false},
        {rows({sub("active", "monthly",
                   {{"name", "free"}, {"display_name", "Free plan"}, {"price", 5}})}),
         "Free plan", 0, false},
        // Only the plan key names the Free plan: a display name does not.
        {rows({sub("active", "monthly", {{"display_name", " free "}, {"price", 5}})}), " free ",
         500, true},
        // Only the first row counts, even when a later one is active.
        {rows({sub("canceled", "monthly", pro), sub("active", "monthly", pro)}), "Pro", 0, false},
        {rows({{{"association_id", "a"}, {"status", "active"}, {"plan", "pro"}}}), "Free", 0, true},
    };
    for (const auto &c : cases) {
        SuperAdminAssociationReads reads;
        reads.subscriptions = c.subs;
        const auto s = only({{"id", "a"}}, reads);
        // Both sides are trimmed, so the case with blanks round its display name doesn't settle
        // whether those blanks are kept.
        EXPECT_EQ(s.planName.trimmed(), QString(c.plan).trimmed());
        EXPECT_EQ(s.monthlyRevenue, c.revenue) << c.plan;
        EXPECT_EQ(s.isFreePlan(), c.free) << c.plan;
    }
}

// The same reads are built into a summary several times: first without balances, so that the money
// rows count, then with the procedure's result, which takes their place.
TEST(ConsoleAssociations, PayoutFlagsAndBalances) {
    SuperAdminAssociationReads reads;
    // The first account row decides, so the status stays "pending" although a later row says
    // "complete". A flag has to be the JSON boolean true: the text "true" leaves payouts off, and
    // the later row's true is not merged in.
    reads.paymentAccounts = rows(
        {{{"association_id", "a"},
          {"onboarding_status", "pending"},
          {"charges_enabled", true},
          {"payouts_enabled", "true"}},
         {{"association_id", "a"}, {"onboarding_status", "complete"}, {"payouts_enabled", true}}});
    // Three of these five count as open: the open one, the one without a status and "Resolved",
    // since the closing states are matched exactly as written. Only "resolved" and "dismissed" are
    // left out.
    reads.flags = rows({{{"association_id", "a"}, {"status", "open"}},
                        {{"association_id", "a"}},
                        {{"association_id", "a"}, {"status", "Resolved"}},
                        {{"association_id", "a"}, {"status", "resolved"}},
                        {{"association_id", "a"}, {"status", "dismissed"}}});
    // A net amount of 0 is replaced by gross less fee, 100 - 3 = 97, so the first row gives 9700
    // cents. The second row's net amount is text and is read as 20.25, giving 2025.
    reads.memberPayments =
        rows({{{"association_id", "a"},
               {"net_amount_to_association", 0},
               {"gross_amount", 100},
               {"platform_fee", 3}},
              {{"association_id", "a"}, {"net_amount_to_association", "20.25"}}});
    reads.offlinePayments = rows({{{"association_id", "a"}, {"amount", 10}}});
    // Expenses are subtracted: 5.5 takes 550 cents off.
    reads.expenses = rows({{{"association_id", "a"}, {"amount", 5.5}}});

    const auto fallback = only({{"id", "a"}, {"platform_status", "active"}}, reads);
    EXPECT_EQ(fallback.stripeStatus, "pending");
    EXPECT_TRUE(fallback.chargesEnabled);
    EXPECT_FALSE(fallback.payoutsEnabled);
    EXPECT_EQ(fallback.openFlagCount, 3);
    EXPECT_TRUE(fallback.isFlagged());
    // 9700 + 2025 from member payments, 1000 from offline payments and 550 off for expenses make
    // 12175 cents.
    EXPECT_EQ(fallback.balance, 9700 + 2025 + 1000 - 550);

    const QStringList ids{"a"};
    // The procedure's rows are held against the ids asked for, so the balance for "zz" is dropped.
    // An amount sent as text is accepted: "12.5" becomes 1250 cents and wins over the 12175 that
    // the money rows would give.
    const QJsonArray result = rows({{{"association_id", "a"}, {"total_balance", "12.5"}},
                                    {{"association_id", "zz"}, {"total_balance", 99}}});
    const auto fromProcedure = balancesFromResult(result, ids);
    ASSERT_TRUE(fromProcedure.has_value());
    EXPECT_FALSE(fromProcedure->contains("zz"));
    EXPECT_EQ(only({{"id", "a"}}, reads, fromProcedure).balance, 1250);
    // The procedure did answer here, only with a total that can't be read. That counts as 0 for
    // the association; the money rows are not used in its place, as they are when the whole result
    // is refused.
    const auto unreadable =
        balancesFromResult(rows({{{"association_id", "a"}, {"total_balance", "n/a"}}}), ids);
    EXPECT_EQ(only({{"id", "a"}}, reads, unreadable).balance, 0);
    // A failing procedure (not a list of objects) leaves the computed balances.
    EXPECT_FALSE(balancesFromResult(QJsonValue(QJsonObject{{"message", "boom"}}), ids));
    EXPECT_FALSE(balancesFromResult(QJsonValue(QJsonArray{1, 2}), ids));
}

// The score reads the clock when it is called, so the guard has to be in place first and every
// activity time is set relative to the same fixed moment.
TEST(ConsoleAssociations, EngagementOnTheClock) {
    const QDateTime now(QDate(2026, 5, 20), QTime(12, 0));
    ClockGuard guard(now);
    SuperAdminAssociationSummary s;
    s.activeMemberCount = 120;
    s.meetingCount = 12;
    s.liveMeetingCount = 6;
    s.lastActivityAt = now.addDays(-3);
    EXPECT_EQ(s.engagementScore(), 100);
    SuperAdminAssociationSummary t;
    // Ten active members and two meetings give 18 without any activity. Recent activity adds a
    // flat 20, which is what moves the score between 18 and 38 below.
    t.activeMemberCount = 10;
    t.meetingCount = 2;
    EXPECT_EQ(t.engagementScore(), 18);
    // The age is counted in whole days. Seven days and 23 hours still make seven, so the 20 points
    // are given; at exactly eight days they are gone.
    t.lastActivityAt = now.addDays(-7).addSecs(-23 * 3600);
    EXPECT_EQ(t.engagementScore(), 38);
    t.lastActivityAt = now.addDays(-8);
    EXPECT_EQ(t.engagementScore(), 18);
    // A time ahead of the clock counts as recent rather than as no activity.
    t.lastActivityAt = now.addDays(2);
    EXPECT_EQ(t.engagementScore(), 38);
}

TEST(ConsoleAssociations, LatestActivityInsideTheWindow) {
    // The platform's window of newest entries holds only the second association's.
    QJsonArray window;
    // The days run from 01 to 28 and start over, so the last entry, i = 999, falls on day 20. The
    // latest time, 28 May, is therefore at neither end of the list, and taking the first or last
    // row would fail.
    for (int i = 0; i < 1000; ++i)
        window.append(QJsonObject{
            {"association_id", "busy"},
            {"created_at", QString("2026-05-%1T10:00:00Z").arg(1 + i % 28, 2, 10, QChar('0'))}});
    // An entry with an unreadable time must be passed over without clearing or replacing the
    // latest one found so far.
    window.append(QJsonObject{{"association_id", "busy"}, {"created_at", "garbage"}});
    SuperAdminAssociationReads reads;
    reads.activityLogs = window;
    const auto list =
        buildAssociationSummaries(rows({{{"id", "quiet"}}, {{"id", "busy"}}}), reads, std::nullopt);
    ASSERT_EQ(list.size(), 2);
    // The summaries keep the order of the association rows. An association with no entry in the
    // window gets no time at all, not a made-up one.
    EXPECT_EQ(list[0].id, "quiet");
    EXPECT_FALSE(list[0].lastActivityAt.has_value());
    EXPECT_EQ(list[1].lastActivityAt->toUTC(),
              QDateTime(QDate(2026, 5, 28), QTime(10, 0), Qt::UTC));
}

TEST(ConsoleAssociations, DetailsRowsAndTimelineOrder) {
    SuperAdminAssociationSummary s;
    s.id = "a";
    // Members, activity entries, flags and governance actions go in as separate lists. Only the
    // activity entries and the actions make up the timeline, hence three events from two and one,
    // while the flag appears only under flags.
    const auto d = buildAssociationDetails(
        s, rows({{{"first_name", "Ada"}, {"role_slug", ""}, {"is_active", false}}}),
        rows({{{"entity_type", "meeting"}, {"entity_name", "AGM"}, {"created_at", "bad"}},
              {{"action", "payment_approved"},
               {"description", "Dues"},
               {"created_at", "2026-05-02T10:00:00Z"}}}),
        rows({{{"summary", "Late filings"}, {"flag_type", "compliance"}, {"status", "open"}}}),
        rows({{{"action", "status_change"},
               {"reason", ""},
               {"created_at", "2026-05-03T10:00:00Z"}}}));
    ASSERT_EQ(d.members.size(), 1);
    // An empty role and an absent risk level both read "Unknown", through the same labels as other
    // slugs.
    EXPECT_EQ(d.members[0].role, "Unknown");
    EXPECT_FALSE(d.members[0].isActive);
    ASSERT_EQ(d.flags.size(), 1);
    EXPECT_EQ(d.flags[0].riskLevel, "Unknown");
    EXPECT_EQ(d.flags[0].flagType, "Compliance");
    ASSERT_EQ(d.timeline.size(), 3);
    // Newest first across both sources: the action of 3 May comes before the payment of 2 May. The
    // meeting has an unreadable time, so it goes last and stays in the list. An empty reason is
    // replaced by a standard sentence.
    EXPECT_EQ(d.timeline[0].title, "Status Change");
    EXPECT_EQ(d.timeline[0].description, "Super Admin governance action recorded.");
    EXPECT_EQ(d.timeline[1].title, "Payment Approved");
    // Without an action the title comes from the entity type, and without a description the text
    // comes from the entity's name.
    EXPECT_EQ(d.timeline[2].title, "Meeting");
    EXPECT_EQ(d.timeline[2].description, "AGM");
    EXPECT_FALSE(d.timeline[2].at.has_value());
}

// One service on one client goes through three states: no session, an association's administrator,
// then staff. What a caller sees depends on who is signed in, and the second association is there
// to show the difference.
TEST(ConsoleAssociationService, StaffSeeEveryAssociationAndAdministratorsOnlyTheirOwn) {
    const TestTenant mine = createTenant();
    const TestTenant other = createTenant();
    // The empty country tests the location label on a stored row, and the platform status is one a
    // new association wouldn't be expected to have.
    setAssociation(mine.associationId,
                   "platform_status = 'compliance_review', state = 'Lagos', country = ''");
    ShellSession session;
    SuperAdminAssociationService service(&session.client());

    // Without a session the actions' staff row is refused before any read.
    try {
        await(service._currentSuperAdmin());
        ADD_FAILURE() << "no session, yet a staff row";
    } catch (const SuperAdminStateError &e) {
        EXPECT_EQ(withoutBadState(e.message()), "Super Admin session unavailable.");
    }

    // The administrator's call of the balance procedure is refused: the money tables are read
    // instead, and both roads give the same balance.
    ASSERT_TRUE(adminSql("insert into public.offline_payments (association_id, title, amount, "
                         "currency, status) values ($1::uuid, 'Fair', 12.34, 'USD', 'approved'), "
                         "($1::uuid, 'Pending', 5, 'USD', 'pending')",
                         {mine.associationId.toUtf8()})
                    .ok);
    session.signIn(mine.admin);
    const auto own = await(service.fetchAssociations());
    ASSERT_EQ(own.size(), 1);
    // Only the approved payment counts: 12.34 gives 1234 cents and the pending 5 is left out.
    EXPECT_EQ(own[0].balance, 1234);
    EXPECT_EQ(own[0].id, mine.associationId);
    EXPECT_EQ(own[0].memberCount, 4);
    EXPECT_EQ(own[0].adminEmail, mine.admin.email);
    // The administrator can't open another association's details, nor obtain a staff row. The
    // exact exception type isn't pinned in either case.
    EXPECT_THROW(await(service.fetchAssociationDetails(other.associationId)), std::exception);
    EXPECT_THROW(await(service._currentSuperAdmin()), std::exception);
    // The administrator has to be signed out before the staff member signs in on the same client.
    await(session.client().auth().signOut());

    const TestMember staff = createStaff(false);
    session.signIn(staff);
    EXPECT_FALSE(await(service._currentSuperAdmin()).value("id").toString().isEmpty());
    const auto all = await(service.fetchAssociations());
    // Staff also see associations made by other tests on the shared backend, so the two are looked
    // up by id and no total or position is expected.
    const auto find = [&all](const QString &id) {
        return std::find_if(all.begin(), all.end(),
                            [&id](const SuperAdminAssociationSummary &s) { return s.id == id; });
    };
    // These have to be ASSERTs: the checks after them dereference the iterator, which must not be
    // end().
    ASSERT_NE(find(mine.associationId), all.end());
    ASSERT_NE(find(other.associationId), all.end());
    EXPECT_EQ(find(mine.associationId)->platformStatus, "compliance_review");
    // The same figure as the administrator's, although the two callers get it by different roads.
    EXPECT_EQ(find(mine.associationId)->balance, 1234);
    EXPECT_EQ(find(mine.associationId)->locationLabel(), "Lagos");
    // Newest first, compared pair by pair. Equal times are allowed, and a pair in which either
    // time is absent is skipped.
    for (int i = 1; i < all.size(); ++i) {
        if (all[i - 1].createdAt && all[i].createdAt) {
            EXPECT_GE(*all[i - 1].createdAt, *all[i].createdAt);
        }
    }

    const auto details = await(service.fetchAssociationDetails(mine.associationId));
    EXPECT_EQ(details.summary.id, mine.associationId);
    EXPECT_EQ(details.members.size(), 4);
    // An id that belongs to no association is an error of the service's own type, not an empty
    // record.
    EXPECT_THROW(await(service.fetchAssociationDetails(newUuid())), SuperAdminStateError);
}

TEST(ConsoleAssociationService, ActionsNeedAStaffSessionAndChangeTheAssociation) {
    const TestTenant target = createTenant();
    ShellSession session;
    SuperAdminAssociationService service(&session.client());
    // Reads both status columns as one text such as "active/active". It goes through adminSql, so
    // what is stored is checked without the service under test.
    const auto platformStatus = [&target] {
        return adminSql("select platform_status || '/' || status from public.associations where "
                        "id = $1::uuid",
                        {target.associationId.toUtf8()})
            .value();
    };
    const QString before = platformStatus();
    try {
        await(service.updateAssociationStatus(target.associationId, "suspended", "Abuse"));
        ADD_FAILURE() << "no session, yet a status change";
    } catch (const SuperAdminStateError &e) {
        EXPECT_EQ(withoutBadState(e.message()), "Super Admin session unavailable.");
    }
    session.signIn(target.admin);
    EXPECT_THROW(await(service.flagAssociation(target.associationId, "Mine")), std::exception);
    // Neither the call without a session nor the administrator's own attempt to flag may leave a
    // trace.
    EXPECT_EQ(platformStatus(), before);
    await(session.client().auth().signOut());

    session.signIn(createStaff(false));
    await(service.updateAssociationStatus(target.associationId, "suspended", " Unpaid "));
    // Suspending writes both columns: platform_status becomes "suspended" and status "inactive".
    // Setting the association active again, at the end, has to turn both back.
    EXPECT_EQ(platformStatus(), "suspended/inactive");
    await(service.flagAssociation(target.associationId, "Odd transfers"));
    const auto details = await(service.fetchAssociationDetails(target.associationId));
    EXPECT_TRUE(details.summary.isFlagged());
    // The suspension doesn't raise a flag itself, so the one flag is the one from flagAssociation.
    EXPECT_EQ(details.summary.openFlagCount, 1);
    ASSERT_EQ(details.flags.size(), 1);
    EXPECT_EQ(details.flags[0].status, "Open");
    // At least two, since other events may lie below them. The ASSERT also guards the indexing
    // that follows: the flag was raised after the suspension and so stands first.
    ASSERT_GE(details.timeline.size(), 2);
    EXPECT_EQ(details.timeline[0].title, "Association Flagged");
    EXPECT_EQ(details.timeline[1].title, "Association Suspended");
    // The reason was sent with outer blanks and is stored without them.
    EXPECT_EQ(details.timeline[1].description, "Unpaid");
    await(service.updateAssociationStatus(target.associationId, "active", "Settled"));
    EXPECT_EQ(platformStatus(), "active/active");
}

// Only an "error" entry of an object gives a message, trimmed and turned into text if it is a
// number: 42 gives "42". Text is first tried as JSON, so a quoted object with an error gives that
// error; any other text is itself the message. Blank text, bare numbers and null give none.
TEST(ConsoleAssociationService, MessagesFromPayloads) {
    using S = SuperAdminAssociationService;
    const struct {
        QJsonValue payload;
        std::optional<QString> message;
    } cases[] = {
        {QJsonObject{{"error", " Not on the Free plan "}}, QString("Not on the Free plan")},
        {QJsonObject{{"message", "ignored"}, {"details", "ignored"}}, std::nullopt},
        {QJsonObject{{"error", ""}}, std::nullopt},
        {QJsonObject{{"error", 42}}, QString("42")},
        {QJsonValue(" {\"error\": \"Wrong name\"} "), QString("Wrong name")},
        {QJsonValue("{\"message\": \"x\"}"), QString("{\"message\": \"x\"}")},
        {QJsonValue("  Gateway down "), QString("Gateway down")},
        {QJsonValue("   "), std::nullopt},
        {QJsonValue(12), std::nullopt},
        {QJsonValue(), std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(S::_messageFromPayload(c.payload), c.message);
}

// The first attempt uses a wrong name and must leave the association in place, since the second
// attempt deletes that same one with the right name.
TEST(ConsoleAssociationService, FreePlanDeletionAnswersWithTheServersReason) {
    const TestTenant doomed = createTenant();
    ShellSession session;
    SuperAdminAssociationService service(&session.client());
    session.signIn(createStaff(false));
    const QString name = adminSql("select name from public.associations where id = $1::uuid",
                                  {doomed.associationId.toUtf8()})
                             .value();
    try {
        // The added "x" makes the name wrong whether or not the comparison minds case.
        await(service.deleteFreeAssociation(doomed.associationId, name.toLower() + "x", "Spam"));
        ADD_FAILURE() << "a wrong name deleted the association";
    } catch (const SuperAdminAssociationManagementException &e) {
        EXPECT_EQ(e.message(), "The confirmation name does not match the association name.");
    }
    await(service.deleteFreeAssociation(doomed.associationId, name, "  Spam  "));
    // Counted directly in the table: a call that returns without an error is not enough to show
    // that the row has gone.
    EXPECT_EQ(adminSql("select count(*) from public.associations where id = $1::uuid",
                       {doomed.associationId.toUtf8()})
                  .value(),
              "0");
}

// Past 1,750 associations a read naming every id would outgrow the backend's request head; the
// centre reads them in slices. They were all made in one statement (one creation time): the order
// ends on the id, so a flag on one of them (a row changed in place) moves nothing.
TEST(ConsoleAssociationService,
     TwoThousandAssociationsWithOneCreationTimeAndAFlagThatMovesNothing) {
    // The ids come back from the insert itself, so the test knows exactly which rows are its own
    // among those of other tests.
    const SqlResult made =
        adminSql("insert into public.associations (name, type, country, currency) "
                 "select 'Bulk ' || g, 'Community Association', 'US', 'USD' "
                 "from generate_series(1, 2000) g returning id::text");
    ASSERT_TRUE(made.ok) << made.error.toStdString();
    QStringList bulk;
    for (const QStringList &row : made.rows)
        bulk << row.value(0);
    // Joined into one PostgreSQL array literal, so 2,000 ids travel as a single parameter. UUIDs
    // hold no commas or braces and need no quoting inside it.
    const QString ids = QStringLiteral("{") + bulk.join(QLatin1Char(',')) + QStringLiteral("}");
    // The 2,000 leave with the test, whatever it finds.
    const std::shared_ptr<void> cleanup(nullptr, [ids](void *) {
        // A shared_ptr calls its deleter even when it holds null, so this runs on every way out of
        // the test, an early ASSERT included. The ids are captured by value and don't depend on
        // other locals still being alive.
        adminSql("delete from public.associations where id = any($1::uuid[])", {ids.toUtf8()});
    });
    ShellSession session;
    session.signIn(createStaff(false));
    SuperAdminAssociationService service(&session.client());
    const QSet<QString> mine(bulk.begin(), bulk.end());
    // Reads the whole list again on each call and keeps only this test's ids in the order shown,
    // so associations that others add or remove meanwhile don't disturb the comparison.
    const auto order = [&] {
        QStringList shown;
        for (const SuperAdminAssociationSummary &s : await(service.fetchAssociations()))
            if (mine.contains(s.id))
                shown << s.id;
        return shown;
    };
    const QStringList before = order();
    // The total shows whether a row was lost or repeated where two slices meet; the comparison
    // with the sorted ids then settles which ones came and in what order.
    ASSERT_EQ(before.size(), 2000);
    // Sorting the text gives the database's UUID order, as the ids are lower-case hex with the
    // hyphens in fixed places.
    QStringList sorted = bulk;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(before, sorted) << "one creation time: by id";

    // An id from the middle of the list, so a move towards either end would show.
    await(service.flagAssociation(bulk[1000], "Odd transfers"));
    EXPECT_EQ(order(), before);
}
