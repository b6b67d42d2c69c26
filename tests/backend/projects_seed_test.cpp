// The projects' demo rows, run after the accounts and the finance rows inside a transaction
// that is rolled back: what the demo accounts read of them under their own row security, the
// pictures' objects, and the contributors the finance campaigns bring.
#include "seed_fixture.h"

using namespace kelmar::test;

TEST(ProjectsDemoSeed, FourteenForTheFirstAssociationTwoForTheSecondWithTheirPictures) {
    ASSERT_TRUE(adminSql("begin").ok);
    ASSERT_TRUE(adminSql("select set_config('kelmar.demo_password', 'Demo-test-pw-1', true)").ok);
    for (const char *file :
         {"demo.sql", "demo_finance.sql", "demo_projects.sql", "demo_projects.sql"}) {
        const SqlResult r = adminSql(seedFile(file));
        ASSERT_TRUE(r.ok) << file << ": " << r.error.toStdString();
    }
    const QByteArray member = "member@demo.kelmar.test";
    EXPECT_EQ(valueAs(member, "select count(*) from public.projects"), "14");
    EXPECT_EQ(valueAs(member, "select count(*) from public.projects where not is_active"), "1");
    EXPECT_EQ(valueAs(member, "select count(distinct status) from public.projects"), "5");
    EXPECT_GE(valueAs(member, "select count(distinct project_type) from public.projects").toInt(),
              8);
    EXPECT_EQ(valueAs("other-member@other.kelmar.test", "select count(*) from public.projects"),
              "2");
    EXPECT_EQ(
        valueAs("other-member@other.kelmar.test", "select count(*) from public.project_likes"),
        "0");
    EXPECT_GE(valueAs(member, "select count(*) from public.project_likes").toInt(), 10);
    EXPECT_EQ(valueAs(member, "select count(*) from public.project_comments"), "3");
    // Every cover and gallery picture names its own object in its association's folders.
    EXPECT_EQ(adminSql("select count(*) from public.projects p where not exists (select 1 "
                       "from storage.objects o where o.bucket_id = 'projects' and o.name = "
                       "p.cover_image_path and o.name like 'projects/' || p.association_id || "
                       "'/cover/%') and p.id in (select id from public.projects where "
                       "cover_image_path like 'projects/d0000000%')")
                  .value(),
              "0");
    // (Other tests' projects, made meanwhile, are left out.)
    EXPECT_EQ(adminSql("select count(*) from public.projects p, jsonb_array_elements(p.images) e "
                       "where p.id::text like 'd0000000-%' and not exists (select 1 from "
                       "storage.objects o where o.bucket_id = "
                       "'projects' and o.name = e->>'path')")
                  .value(),
              "0");
    // The finance seed's campaigns point at the garden and the playground; the garden's payers
    // count for every member.
    EXPECT_EQ(valueAs(member, "select string_agg(contributors_count::text, ',' order by "
                              "project_id) from public.project_contributor_counts(array["
                              "'d0000000-0000-4000-8000-00000000f801', "
                              "'d0000000-0000-4000-8000-00000000f802']::uuid[])"),
              "2,0");
    adminSql("rollback");
}
