// The whole demo seed, run as the backend runs it (demo.sql, then the rest in name order) inside
// a transaction that is rolled back: Harbourview's books hold the rows behind every figure a page
// shows, so that the figures agree with one another.
#include "seed_fixture.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace kelmar::test;

namespace {

void applyWholeSeed() {
    QStringList names = QDir(QStringLiteral(":/seed")).entryList({"demo*.sql"}, QDir::Files);
    names.sort();
    names.removeAll(QStringLiteral("demo.sql"));
    names.prepend(QStringLiteral("demo.sql"));
    for (const QString &name : names) {
        const SqlResult r = adminSql(seedFile(name.toLatin1().constData()));
        ASSERT_TRUE(r.ok) << name.toStdString() << ": " << r.error.toStdString();
    }
}

const QByteArray kHarbour = "'d0000000-0000-4000-8000-000000000001'";

} // namespace

TEST(DemoBooksSeed, EveryFigureHasItsRowsAndTheLedgerAgreesWithThem) {
    ASSERT_TRUE(adminSql("begin").ok);
    ASSERT_TRUE(adminSql("select set_config('kelmar.demo_password', 'Demo-test-pw-1', true)").ok);
    applyWholeSeed();
    if (HasFatalFailure()) {
        adminSql("rollback");
        return;
    }
    const QByteArray ofHarbour = " association_id = " + kHarbour;

    // Each approved payment is for an invoice and has its receipt and its net income posting;
    // each online one its collected platform fee record; each paid invoice its payment.
    EXPECT_EQ(
        adminValue("select count(*) || '/' || count(*) filter (where invoice_id is null or not "
                   "exists (select 1 from public.payment_receipts r where r.payment_id = p.id) "
                   "or not exists (select 1 from public.finance_ledger_entries e where "
                   "e.payment_id = p.id and e.entry_type = 'net_income') or (gateway_provider "
                   "= 'stripe' and not exists (select 1 from public.association_platform_fees f "
                   "where f.payment_id = p.id and f.fee_status = 'collected'))) from "
                   "public.member_payments p where status = 'approved' and p." +
                   ofHarbour)
            .section('/', 1),
        "0");
    EXPECT_EQ(
        adminValue("select count(*) from public.member_invoices i where status = 'paid' and i." +
                   ofHarbour +
                   " and not exists (select 1 from public.member_payments p where p.invoice_id "
                   "= i.id and p.status = 'approved')"),
        "0");
    EXPECT_GE(
        adminValue("select count(*) from public.member_payments where status = 'approved' and "
                   "approved_at >= date_trunc('month', now()) and " +
                   ofHarbour)
            .toInt(),
        2);

    // June to December, month by month: the ledger's income, offline income and expenses are
    // those of the payments, offline income and expenses approved in the month, and none is
    // empty.
    const QByteArray months =
        "with m as (select generate_series(date_trunc('month', now()) - interval '6 months', "
        "date_trunc('month', now()), interval '1 month') as s), "
        "l as (select date_trunc('month', occurred_at) s, entry_type t, sum(amount) v from "
        "public.finance_ledger_entries where status = 'posted' and " +
        ofHarbour +
        " group by 1, 2), "
        "r as (select date_trunc('month', approved_at) s, 'net_income' t, "
        "sum(net_amount_to_association) v from public.member_payments where status = 'approved' "
        "and " +
        ofHarbour +
        " group by 1 union all select date_trunc('month', reviewed_at), 'approved_expense', "
        "sum(amount) from public.expenses where status = 'approved' and " +
        ofHarbour +
        " group by 1 union all select date_trunc('month', reviewed_at), "
        "'approved_offline_income', sum(amount) from public.offline_payments where status = "
        "'approved' and " +
        ofHarbour +
        " group by 1) "
        "select count(*) || '/' || count(*) filter (where coalesce(l.v, 0) = coalesce(r.v, 0) "
        "and coalesce(l.v, 0) > 0) from m cross join (values ('net_income'), "
        "('approved_expense'), ('approved_offline_income')) k(t) left join l on l.s = m.s and "
        "l.t = k.t left join r on r.s = m.s and r.t = k.t";
    EXPECT_EQ(adminValue(months), "21/21");
    // All time, the expenses tile (approved expenses) and the financial summary (the ledger)
    // read the same total.
    EXPECT_EQ(
        adminValue("select (select sum(amount) from public.expenses where status = 'approved' "
                   "and " +
                   ofHarbour +
                   ") = (select sum(amount) from public.finance_ledger_entries where entry_type "
                   "= 'approved_expense' and " +
                   ofHarbour + ")"),
        "t");

    // The late fees stored on the open invoices are those the invoice automation computes from
    // their rules, so that no figure moves when it next runs.
    const QByteArray fees = "select sum(late_fee_amount) from public.member_invoices where status "
                            "in ('unpaid', 'overdue', 'rejected') and " +
                            ofHarbour;
    const QString feesBefore = adminValue(fees);
    ASSERT_TRUE(adminSql("select kelmar.run_finance_automation_for(" + kHarbour + ", now())").ok);
    EXPECT_EQ(adminValue(fees), feesBefore);

    // The garden's paid invoices have their payments: it has raised what they paid.
    EXPECT_EQ(valueAs("treasurer@demo.kelmar.test",
                      "select raised from public.contribution_campaign_progress() where "
                      "campaign_id = 'd0000000-0000-4000-8000-00000000f901'"),
              "65.00");
    // Who recorded each expense and income is named as their account is.
    EXPECT_EQ(
        adminValue("select count(*) from (select created_by, created_by_name, association_id "
                   "from public.expenses union all select created_by, created_by_name, "
                   "association_id from public.offline_payments) r join public.users u on u.id "
                   "= r.created_by where r." +
                   ofHarbour + " and r.created_by_name <> u.first_name || ' ' || u.last_name"),
        "0");
    adminSql("rollback");
}
