// The administrator's membership overview: the balance strip's shares and colours, and on the
// shared backend the six figures of the association, the live reloads and the cache.
#include "app/features/dashboards_fixture.h"

#include "core/services/ui_cache_manager.h"
#include "features/assoc_admin/widgets/membership_overview.h"

#include <gtest/gtest.h>

namespace kelmar::test {
namespace {

using assoc_admin::MembershipOverview;
using namespace std::chrono_literals;

TEST(MembershipBalance, SharesRoundHalvesUpAndTiesGoToTheEarlierGroup) {
    const QColor green("#10B981"), amber("#F59E0B"), red("#EF4444");
    const struct {
        int first, second, third;
        // Each share is rounded by itself, so they need not add up to 100: 1, 2 and 5 of 8 give
        // 13, 25 and 63, together 101. With no members at all they are 0.
        std::array<int, 3> percents;
        // In these rows dominant is the colour of the largest of the three groups, secondary that
        // of the larger of the second and third only. So 1, 2, 2 gives amber twice, and 1, 1, 2
        // gives red twice.
        QColor dominant, secondary;
    } cases[] = {
        {0, 0, 0, {0, 0, 0}, green, amber},
        {4, 4, 0, {50, 50, 0}, green, amber},
        {1, 2, 2, {20, 40, 40}, amber, amber},
        {1, 1, 2, {25, 25, 50}, red, red},
        {1, 0, 1, {50, 0, 50}, green, red},
        {1, 2, 5, {13, 25, 63}, red, red}, // 12.5 and 62.5 round up
        {2, 1, 0, {67, 33, 0}, green, amber},
    };
    for (const auto &c : cases) {
        const auto b = assoc_admin::membershipBalance(c.first, c.second, c.third);
        EXPECT_EQ(b.percents, c.percents) << c.first << "," << c.second << "," << c.third;
        EXPECT_EQ(b.dominant, c.dominant) << c.first << "," << c.second << "," << c.third;
        EXPECT_EQ(b.secondary, c.secondary) << c.first << "," << c.second << "," << c.third;
    }
}

// Returns void because ASSERT_TRUE needs that. A failed statement ends this helper only; the
// calling test goes on with the failure recorded.
void sql(const QByteArray &statement, const QList<QByteArray> &params) {
    const SqlResult r = adminSql(statement, params);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
}

// No status is given, so the column's default applies; the card counts such a request as pending.
void addRequest(const QByteArray &associationId, const char *email) {
    sql("insert into public.association_join_requests (association_id, first_name, last_name, "
        "email) values ($1::uuid, 'Ada', 'Lane', $2)",
        {associationId, email});
}

TEST(MembershipOverviewCard, CountsTheAssociationsMembersAndReloadsOnItsOwnChanges) {
    assoc_admin::clearAssocAdminMembershipOverviewCache();
    // This assigns through a reference to a setting the cards share, which is why the last line of
    // the test puts 500 ms back.
    MembershipOverview::revealDuration() = 50ms;
    const TestTenant t = createTenant();
    const QByteArray a = t.associationId.toUtf8();
    addMember(t.associationId, QStringLiteral("member"), false);
    // One user is set to true, another to null. Null must count as unverified, as "is not true"
    // does in the query below, where "= false" would miss it.
    sql("update public.users set is_email_verified = true where id = $1::uuid",
        {t.admin.id.toUtf8()});
    sql("update public.users set is_email_verified = null where id = $1::uuid",
        {t.member.id.toUtf8()});
    const TestMember leaver = createLoneUser();
    for (int i = 0; i < 2; ++i)
        sql("insert into public.activity_logs (association_id, user_id, user_name, action, "
            "entity_type, description, icon_type) values ($1::uuid, $2::uuid, 'Lee', 'leave', "
            "'member', 'Left', 'member_leave')",
            {a, leaver.id.toUtf8()});
    addRequest(a, "first@example.com");

    ShellSession session;
    session.signIn(t.admin);
    int reports = 0;
    auto *card = new MembershipOverview([&] { ++reports; });
    HostedNavigator host(card);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports == 1; }, 8000));
    // The tenant comes with users of its own, so the expected counts are taken from the table;
    // columns 0 to 2 are active, verified and unverified.
    const SqlResult expected =
        adminSql("select count(*) filter (where is_active), "
                 "count(*) filter (where is_active and is_email_verified), "
                 "count(*) filter (where is_active and is_email_verified is not true), "
                 "count(*) filter (where is_active = false) from public.users where association_id "
                 "= $1::uuid",
                 {a});
    EXPECT_EQ(card->valueText("active"), expected.value(0, 0));
    EXPECT_EQ(card->valueText("verified"), expected.value(0, 1));
    EXPECT_EQ(card->valueText("unverified"), expected.value(0, 2));
    EXPECT_EQ(card->valueText("inactive"), "1");
    EXPECT_EQ(card->valueText("pending"), "1");
    EXPECT_EQ(card->valueText("deleted"), "2"); // one who left twice
    settle(600);                                // the channels join

    // Another association's new member changes nothing; an approval of ours (an update), a new
    // request and a removed one (a delete, key only) all reach the card.
    const TestTenant other = createTenant();
    addMember(other.associationId);
    settle(300);
    // The first counts still serve as the expectation, since the new user belongs to the other
    // association.
    EXPECT_EQ(card->valueText("active"), expected.value(0, 0));
    sql("update public.association_join_requests set status = 'approved' where association_id = "
        "$1::uuid",
        {a});
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->valueText("pending") == "0"; }, 5000));
    addRequest(a, "second@example.com");
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->valueText("pending") == "1"; }, 5000));
    // Both requests go, but only the second was pending, so the count falls from 1 to 0.
    sql("delete from public.association_join_requests where association_id = $1::uuid", {a});
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->valueText("pending") == "0"; }, 5000));
    // Three live reloads later the callback has still run only once, for the first load.
    EXPECT_EQ(reports, 1);

    // Reopened: the cache draws the figures at once.
    auto *again = new MembershipOverview({});
    // Read right after construction without running the event loop, so the 2 can come only from
    // the cache; with the caches emptied below, the same read gives 0.
    EXPECT_EQ(again->valueText("deleted"), "2");
    delete again;
    UiCacheManager::clearAllInMemoryUiCaches();
    auto *fresh = new MembershipOverview({});
    EXPECT_EQ(fresh->valueText("deleted"), "0");
    delete fresh;
    MembershipOverview::revealDuration() = 500ms;
}

} // namespace
} // namespace kelmar::test
