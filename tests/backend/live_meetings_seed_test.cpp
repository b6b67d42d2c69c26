// The live meetings' demo rows, run after the accounts and the meetings they link to inside a
// transaction that is rolled back: what each demo account sees of them under its own rights.
#include "seed_fixture.h"

using namespace kelmar::test;

TEST(LiveMeetingsDemoSeed, EachAccountSeesItsAudiencesMeetings) {
    ASSERT_TRUE(adminSql("begin").ok);
    ASSERT_TRUE(adminSql("select set_config('kelmar.demo_password', 'Demo-test-pw-1', true)").ok);
    for (const char *file :
         {"demo.sql", "demo_meetings.sql", "demo_meetings_live.sql", "demo_meetings_live.sql"}) {
        const SqlResult r = adminSql(seedFile(file));
        ASSERT_TRUE(r.ok) << file << ": " << r.error.toStdString();
    }
    const QByteArray count = "select count(*) from public.live_meetings";
    // the selected-roles meeting is the treasurer's and the administrator's, not the member's
    EXPECT_EQ(valueAs("member@demo.kelmar.test", count), "4");
    EXPECT_EQ(valueAs("treasurer@demo.kelmar.test", count), "5");
    EXPECT_EQ(valueAs("admin@demo.kelmar.test", count), "5");
    EXPECT_EQ(valueAs("other-member@other.kelmar.test", count), "1");
    EXPECT_EQ(
        valueAs("member@demo.kelmar.test",
                "select l.status || ':' || m.title from public.live_meetings l join "
                "public.meetings m on m.id = l.linked_meeting_id where l.waiting_room_enabled"),
        "live:Neighbourhood Safety Briefing");
    // the member's request waits; the treasurer, co-host, sees it; the secretary does not
    const QByteArray waiting = "select count(*) from public.live_meeting_waiting_room";
    EXPECT_EQ(valueAs("member@demo.kelmar.test", waiting), "1");
    EXPECT_EQ(valueAs("treasurer@demo.kelmar.test", waiting), "1");
    EXPECT_EQ(valueAs("secretary@demo.kelmar.test", waiting), "0");
    adminSql("rollback");
}
