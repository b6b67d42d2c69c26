// The demo votes of the voting roads, run after the accounts, meetings and first votes inside a
// transaction that is rolled back: the named vote the member has yet to cast, as the member and
// the secretary read it.
#include "seed_fixture.h"

using namespace kelmar::test;

TEST(VotingDemoRoadsSeed, TheMemberHasANamedOpenVoteToCastAndChange) {
    ASSERT_TRUE(adminSql("begin").ok);
    ASSERT_TRUE(adminSql("select set_config('kelmar.demo_password', 'Demo-test-pw-1', true)").ok);
    for (const char *file : {"demo.sql", "demo_meetings.sql", "demo_voting.sql", "demo_voting2.sql",
                             "demo_voting2.sql"}) {
        const SqlResult r = adminSql(seedFile(file));
        ASSERT_TRUE(r.ok) << file << ": " << r.error.toStdString();
    }
    const QByteArray clubhouse = "'d0000000-0000-4000-8000-000000000711'";
    EXPECT_EQ(valueAs("member@demo.kelmar.test",
                      "select title || ' ' || status || ' ' || is_anonymous || ' ' || "
                      "allow_vote_editing || ' ' || kelmar.vote_is_open(v) from public.votes v "
                      "where id = " +
                          clubhouse),
              "Clubhouse Opening Hours active false true true");
    EXPECT_EQ(valueAs("member@demo.kelmar.test",
                      "select count(*) || ' ' || count(*) filter (where voter_user_id = "
                      "auth.uid()) || ' ' || count(*) filter (where cardinality("
                      "selected_option_ids) > 0) from public.vote_responses where vote_id = " +
                          clubhouse),
              "2 0 2")
        << "two named ballots shown at once, none of the member's yet";
    EXPECT_EQ(valueAs("member@demo.kelmar.test",
                      "select string_agg(label || ' ' || vote_count, ', ' order by "
                      "label) from public.vote_results where vote_id = " +
                          clubhouse),
              "Every day until 22:00 1, Weekdays until 21:00 1, Weekends only 0");
    EXPECT_EQ(valueAs("secretary@demo.kelmar.test",
                      "select count(*) from public.vote_audit_logs where vote_id = " + clubhouse),
              "3");
    adminSql("rollback");
}
