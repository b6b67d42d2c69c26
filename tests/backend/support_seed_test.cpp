// The support desk's demo rows, run after the accounts inside a transaction that is rolled back:
// what each demo account reads of them under its own row security.
#include "seed_fixture.h"

using namespace kelmar::test;

// The expected counts depend on one open transaction: the seed rows are never committed, so the
// reads through valueAs find them only by running inside it.
TEST(SupportDemoSeed, HarbourviewSeesItsTicketsWithoutTheNoteAndNorthfieldOnlyItsOwn) {
    ASSERT_TRUE(adminSql("begin").ok);
    // The third argument of set_config, true, ties the setting to the current transaction. It has
    // to follow begin, since otherwise it would end with this single statement and the seed files
    // would not find it.
    ASSERT_TRUE(adminSql("select set_config('kelmar.demo_password', 'Demo-test-pw-1', true)").ok);
    // The support file is listed twice, so the counts below also show that running it again adds
    // no rows: the four tickets stay four.
    for (const char *file : {"demo.sql", "demo_support.sql", "demo_support.sql"}) {
        const SqlResult r = adminSql(seedFile(file));
        ASSERT_TRUE(r.ok) << file << ": " << r.error.toStdString();
    }
    const QByteArray member = "member@demo.kelmar.test";
    const QByteArray staff = "staff@demo.kelmar.test";
    for (const QByteArray &who :
         {member, QByteArray("admin@demo.kelmar.test"), QByteArray("secretary@demo.kelmar.test")}) {
        EXPECT_EQ(valueAs(who, "select count(*) from public.support_tickets"), "4") << who.data();
        // The note does exist, as staff count one further down, so zero here means these accounts
        // are kept from reading it.
        EXPECT_EQ(valueAs(who, "select count(*) from public.support_ticket_messages "
                               "where is_internal_note"),
                  "0");
        // The history must not give the note away either, so its event is counted separately from
        // the message.
        EXPECT_EQ(valueAs(who, "select count(*) from public.support_ticket_events "
                               "where event_type = 'internal_note'"),
                  "0");
    }
    EXPECT_EQ(
        valueAs("other-admin@other.kelmar.test", "select count(*) from public.support_tickets"),
        "1");
    // Staff see every association's tickets, other tests' too: the demo's by their numbers.
    EXPECT_EQ(valueAs(staff, "select count(*) from public.support_tickets "
                             "where ticket_number like 'TCK-9000%'"),
              "5");
    EXPECT_EQ(valueAs(staff, "select count(*) from public.support_ticket_messages m join "
                             "public.support_tickets t on t.id = m.ticket_id where "
                             "m.is_internal_note and t.ticket_number like 'TCK-9000%'"),
              "1");
    // This query has no demo filter, so only a lower bound holds: active replies from elsewhere
    // may raise the count above three.
    EXPECT_GE(valueAs(staff, "select count(*) from public.support_canned_responses "
                             "where is_active")
                  .toInt(),
              3);
    // member@'s unread staff reply, the resolved and rated ticket, the stored attachment.
    EXPECT_EQ(valueAs(member, "select count(*) from public.support_ticket_messages where "
                              "sender_role = 'super_admin' and read_at is null"),
              "1");
    EXPECT_EQ(valueAs(member, "select satisfaction_rating::text from public.support_tickets "
                              "where status = 'resolved'"),
              "5");
    // The join drops an attachment whose path has no matching stored object, so one means that
    // both rows exist and the member can read both.
    EXPECT_EQ(valueAs(member, "select count(*) from public.support_ticket_attachments a join "
                              "storage.objects o on o.name = a.storage_path"),
              "1");
    EXPECT_EQ(valueAs(staff, "select count(*) from public.support_ticket_messages m join "
                             "public.support_tickets t on t.id = m.ticket_id where "
                             "m.sender_role <> 'super_admin' and m.read_at is null and "
                             "t.ticket_number like 'TCK-9000%'"),
              "2");
    // Written as the server: no notices went out.
    EXPECT_EQ(adminSql("select count(*) from public.notifications where type = 'support_ticket' "
                       "and message like '%TCK-9000%'")
                  .value(),
              "0");
    adminSql("rollback");
}
