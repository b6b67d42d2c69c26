// The leadership demo rows, run after the accounts, meetings and votes inside a transaction that
// is rolled back, twice (they are idempotent): what Harbourview's administrator and a member read
// of them under their own row security.
#include "seed_fixture.h"

using namespace kelmar::test;

TEST(RoleAssignmentDemoSeed, MembersParticipationBallotsActivityAndHistory) {
    ASSERT_TRUE(adminSql("begin").ok);
    ASSERT_TRUE(adminSql("select set_config('kelmar.demo_password', 'Demo-test-pw-1', true)").ok);
    for (const char *file : {"demo.sql", "demo_meetings.sql", "demo_voting.sql",
                             "demo_voting_leadership.sql", "demo_voting_leadership.sql"}) {
        const SqlResult r = adminSql(seedFile(file));
        ASSERT_TRUE(r.ok) << file << ": " << r.error.toStdString();
    }
    const QByteArray admin = "admin@demo.kelmar.test", member = "member@demo.kelmar.test";
    EXPECT_EQ(valueAs(admin, "select count(*) from public.users where email like "
                             "'%@harbourview.example'"),
              "12");
    EXPECT_EQ(valueAs(admin, "select count(distinct last_seen::date) > 6 from public.users where "
                             "email like '%@harbourview.example'"),
              "t");
    EXPECT_EQ(valueAs(admin, "select count(*) > 40 from public.meeting_participants p join "
                             "public.meeting_attendance a on a.participant_id = p.id where "
                             "p.user_id in (select id from public.users where email like "
                             "'%@harbourview.example')"),
              "t");
    // the anonymous motion's voters reach the administrator without their choices
    EXPECT_EQ(valueAs(admin, "select count(*) from public.vote_voters where vote_id = "
                             "'d0000000-0000-4000-8000-0000000f0301'"),
              "9");
    EXPECT_EQ(valueAs(admin, "select count(distinct user_id) from public.activity_logs where "
                             "created_at > now() - interval '30 days' and user_id in (select id "
                             "from public.users where email like '%@harbourview.example')"),
              "9");
    EXPECT_EQ(valueAs(admin, "select string_agg(new_role || ':' || assignment_source, ',' order "
                             "by changed_at) from public.role_assignment_history"),
              "treasurer:manual,secretary:voteBased");
    EXPECT_EQ(valueAs(member, "select count(*) from public.role_assignment_history"), "0");
    adminSql("rollback");
}
