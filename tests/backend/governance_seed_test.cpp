// The governance demo rows, run after the accounts inside a transaction that is rolled back:
// records in every state, their files and thread, and both ledger rows of every approval, read
// under the demo accounts' own row security.
#include "seed_fixture.h"

using namespace kelmar::test;

TEST(GovernanceDemoSeed, EveryStateAndEveryApprovalsTwoPostings) {
    ASSERT_TRUE(adminSql("begin").ok);
    ASSERT_TRUE(adminSql("select set_config('kelmar.demo_password', 'Demo-test-pw-1', true)").ok);
    for (const char *file :
         {"demo.sql", "demo_onboarding.sql", "demo_dashboards.sql", "demo_governance.sql"}) {
        const SqlResult r = adminSql(seedFile(file));
        ASSERT_TRUE(r.ok) << file << ": " << r.error.toStdString();
    }
    const QByteArray treasurer = "treasurer@demo.kelmar.test";
    EXPECT_EQ(valueAs(treasurer, "select string_agg(distinct status, ',' order by status) from "
                                 "(select status from public.expenses union all select status "
                                 "from public.offline_payments) s"),
              "approved,cancelled,pending,queried,rejected");
    // Every approved record has its balance row and its finance-ledger row.
    EXPECT_EQ(valueAs(treasurer,
                      "select count(*) from (select id, 'expense' k from public.expenses where "
                      "status = 'approved' union all select id, 'offline_payment' from "
                      "public.offline_payments where status = 'approved') r where not exists "
                      "(select 1 from public.financial_balance_ledger b where b.source_id = r.id) "
                      "or not exists (select 1 from public.finance_ledger_entries f where "
                      "f.metadata ->> 'source_id' = r.id::text and f.entry_type in "
                      "('approved_expense', 'approved_offline_income'))"),
              "0");
    EXPECT_EQ(valueAs(treasurer, "select count(*) from public.financial_balance_ledger"), "6");
    EXPECT_EQ(valueAs(treasurer, "select count(*) from public.financial_review_threads t join "
                                 "public.expenses e on e.id = t.record_id where e.status = "
                                 "'queried'"),
              "2");
    EXPECT_EQ(valueAs(treasurer, "select count(*) from public.expenses where status = 'rejected' "
                                 "and review_note <> ''"),
              "1");
    EXPECT_EQ(valueAs(treasurer, "select count(*) from public.financial_documents d join "
                                 "storage.objects o on o.name = d.storage_path and o.bucket_id = "
                                 "d.storage_bucket"),
              "4");
    // Northfield's own records reach only Northfield.
    EXPECT_EQ(valueAs(treasurer, "select count(*) from public.expenses where currency = 'GBP'"),
              "0");
    EXPECT_EQ(valueAs("other-admin@other.kelmar.test",
                      "select count(*) from (select id from public.expenses union all select id "
                      "from public.offline_payments) r"),
              "2");
    adminSql("rollback");
}
