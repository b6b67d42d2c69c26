// The voting demo rows, run after the accounts and meetings inside a transaction that is rolled
// back: what the demo accounts read of them under their own row security.
#include "support/admin_sql.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace kelmar::test;

namespace {

// A file that cannot be opened is recorded as a failure here and yields empty bytes. EXPECT is
// used because ASSERT can only return from a void function.
QByteArray seedFile(const char *name) {
    QFile f(QStringLiteral(":/seed/") + QString::fromLatin1(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

// Must be called inside an open transaction: the claims and the role are set transaction-locally,
// and rolling back to the savepoint drops both, so the next statement runs as the administrator
// again.
QString valueAs(const QByteArray &email, const QByteArray &sql) {
    adminSql("savepoint as_user");
    // The id is looked up before the role changes, so this read of auth.users still has the
    // administrator's rights. An unknown email gives a null sub, not an error.
    adminSql("select set_config('request.jwt.claims', jsonb_build_object('role', "
             "'authenticated', 'sub', (select id from auth.users where email = $1))::text, true)",
             {email});
    adminSql("set local role authenticated");
    const SqlResult r = adminSql(sql);
    // Comes before the check of r, whose result is already fetched. A failed query aborts the
    // transaction, and this rollback makes it usable again for later calls.
    adminSql("rollback to savepoint as_user");
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    return r.value();
}

} // namespace

TEST(VotingDemoSeed, EveryStatusSecretBallotsAndTheTiedElection) {
    ASSERT_TRUE(adminSql("begin").ok);
    ASSERT_TRUE(adminSql("select set_config('kelmar.demo_password', 'Demo-test-pw-1', true)").ok);
    // The voting seed runs twice on purpose: the second run must succeed and add no rows, or the
    // exact titles and counts below would change.
    for (const char *file :
         {"demo.sql", "demo_meetings.sql", "demo_voting.sql", "demo_voting.sql"}) {
        const SqlResult r = adminSql(seedFile(file));
        ASSERT_TRUE(r.ok) << file << ": " << r.error.toStdString();
    }
    const QByteArray titles = "select string_agg(title, ', ' order by title) from public.votes";
    EXPECT_EQ(valueAs("member@demo.kelmar.test", titles),
              "2025 Dues Review, Approve the Annual Accounts, Committee Chair Election, Events "
              "Committee Poll, Noise Ordinance Motion, Parking Permit Survey, Playground "
              "Renovation Budget, Street Lighting Upgrade")
        << "no draft, nothing of Northfield";
    // One more than the eight titles the member reads above.
    EXPECT_EQ(valueAs("secretary@demo.kelmar.test", "select count(*) from public.votes"), "9");
    EXPECT_EQ(valueAs("admin@demo.kelmar.test",
                      "select string_agg(distinct status, ',' order by status) from public.votes"),
              "active,archived,cancelled,closed,draft,scheduled");
    EXPECT_EQ(valueAs("other-admin@other.kelmar.test", titles), "Reunion Venue Poll");

    // The anonymous motion: the administrator reads the counts and who voted, not whose choice.
    const QByteArray motion = "d0000000-0000-4000-8000-000000000704";
    // count(column) skips nulls, so "3 0 0" means three ballots are visible while voter and
    // response time are null in each.
    EXPECT_EQ(valueAs("admin@demo.kelmar.test",
                      "select count(*) || ' ' || count(voter_user_id) || ' ' || "
                      "count(responded_at) from public.vote_responses where vote_id = '" +
                          motion + "'"),
              "3 0 0");
    EXPECT_EQ(valueAs("admin@demo.kelmar.test",
                      "select count(*) from public.vote_voters where vote_id = '" + motion + "'"),
              "3");
    // Counts only ballots whose choices are readable; rows with an empty or null option array are
    // filtered out.
    EXPECT_EQ(valueAs("member@demo.kelmar.test",
                      "select count(*) filter (where cardinality(selected_option_ids) > 0) "
                      "from public.vote_responses where vote_id = '" +
                          motion + "'"),
              "1")
        << "the member's own ballot only, results come after close";
    // Without coalesce, a null user id would make the whole string null and string_agg would drop
    // the row. A second 'voted' entry would show up after a comma.
    EXPECT_EQ(adminSql("select string_agg(actor_name || ':' || coalesce(actor_user_id::text, '-'), "
                       "',') from public.vote_audit_logs where vote_id = $1 and action = 'voted'",
                       {motion})
                  .value(),
              "Anonymous voter:-");

    // At two votes each, both candidates are marked as winners; neither is picked by order.
    EXPECT_EQ(adminSql("select string_agg(label || ' ' || vote_count || ' ' || is_winner, ', ' "
                       "order by label) from public.vote_results "
                       "where vote_id = 'd0000000-0000-4000-8000-000000000706'")
                  .value(),
              "Grace Lee 2 true, Omar Haddad 2 true");
    EXPECT_EQ(valueAs("treasurer@demo.kelmar.test",
                      "select count(*) from public.votes where audience = 'selectedMembers'"),
              "1");
    EXPECT_EQ(adminSql("select linked_meeting_title from public.votes "
                       "where id = 'd0000000-0000-4000-8000-000000000707'")
                  .value(),
              "Annual General Meeting");
    adminSql("rollback");
}
