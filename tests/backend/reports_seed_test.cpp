// The reports demo rows, run after the accounts and the finance rows inside a transaction that
// is rolled back: a paid invoice of each timing and method, an open invoice in every aging
// bucket, the demo member owing nothing, and a second run that changes nothing.
#include "support/admin_sql.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace kelmar::test;

namespace {

QByteArray seedFile(const char *name) {
    QFile f(QStringLiteral(":/seed/") + QString::fromLatin1(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

QString value(const QByteArray &sql) {
    const SqlResult r = adminSql(sql);
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    return r.value();
}

} // namespace

TEST(ReportsDemoSeed, EveryTimingMethodAndAgingBucket) {
    ASSERT_TRUE(adminSql("begin").ok);
    ASSERT_TRUE(adminSql("select set_config('kelmar.demo_password', 'Demo-test-pw-1', true)").ok);
    const QByteArray a = "'d0000000-0000-4000-8000-000000000001'";
    for (const char *file :
         {"demo.sql", "demo_dashboards.sql", "demo_finance.sql", "demo_reports.sql"}) {
        const SqlResult r = adminSql(seedFile(file));
        ASSERT_TRUE(r.ok) << file << ": " << r.error.toStdString();
    }
    const QByteArray rows = "select (select count(*) from public.member_invoices) || '/' || "
                            "(select count(*) from public.member_payments) || '/' || (select "
                            "count(*) from public.finance_ledger_entries)";
    const QString once = value(rows);
    ASSERT_TRUE(adminSql(seedFile("demo_reports.sql")).ok);
    EXPECT_EQ(value(rows), once);
    // Paid on time, within the grace days and late (with the fee), by each method.
    EXPECT_EQ(value("select string_agg(distinct case when paid_at <= due_date then 'on time' "
                    "when paid_at <= due_date + interval '5 days' then 'grace' else 'late' end "
                    "|| ':' || (late_fee_amount > 0)::text, ',') from public.member_invoices "
                    "where association_id = " +
                    a + " and status = 'paid' and invoice_kind = 'dues'"),
              "grace:false,late:true,on time:false");
    EXPECT_EQ(value("select string_agg(distinct payment_method || '/' || gateway_provider || '/' "
                    "|| (gateway_fee > 0)::text, ',') from public.member_payments where "
                    "association_id = " +
                    a + " and status = 'approved'"),
              "bank_transfer/manual/false,cash/manual/false,online_payment/stripe/true");
    // One open invoice at least in every aging bucket.
    EXPECT_EQ(value("select string_agg(distinct case when d <= 0 then 'current' when d <= 30 "
                    "then '1-30' when d <= 60 then '31-60' when d <= 90 then '61-90' else '90+' "
                    "end, ',') from (select extract(day from now() - due_date) d from "
                    "public.member_invoices where association_id = " +
                    a + " and status in ('unpaid', 'overdue')) s"),
              "1-30,31-60,61-90,90+,current");
    EXPECT_EQ(value("select count(*) from public.member_invoices where member_id = "
                    "'d0000000-0000-4000-8000-000000000104' and status in ('unpaid', 'overdue')"),
              "0");
    EXPECT_EQ(value("select count(*) from public.payment_proofs where association_id = " + a +
                    " and status = 'rejected'"),
              "2");
    // Every payment awaiting confirmation was submitted with its proof, so the approvals list
    // holds each payment the transactions list as pending.
    EXPECT_EQ(value("select count(*) || '/' || count(*) filter (where exists (select 1 from "
                    "public.payment_proofs f where f.payment_id = p.id and f.status = "
                    "'pending')) from public.member_payments p where p.association_id = " +
                    a + " and p.status = 'pending_confirmation'"),
              "3/3");
    EXPECT_EQ(value("select string_agg(title || ':' || coalesce(target_amount::text, '-') || ':' "
                    "|| (project_id is not null)::text, ',' order by title) from "
                    "public.contribution_campaigns where association_id = " +
                    a),
              "Community garden:1500.00:true,Hall roof fund:2000.00:false,Playground "
              "repairs:5000.00:true");
    adminSql("rollback");
}
