// The finance demo rows, run after the accounts inside a transaction that is rolled back: every
// invoice status with its payment road, what each demo account reads of it, and a second run
// that changes nothing.
#include "support/admin_sql.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace kelmar::test;

namespace {

// Reads a whole seed script from the Qt resources. A failed open is recorded with EXPECT, since
// ASSERT needs a void function, and an empty array is then returned.
QByteArray seedFile(const char *name) {
    QFile f(QStringLiteral(":/seed/") + QString::fromLatin1(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

// Runs one query as the signed-in user with this email and returns its value as text. It must be
// called inside an open transaction, because savepoints and transaction-local settings have no
// lasting effect outside one.
QString valueAs(const QByteArray &email, const QByteArray &sql) {
    adminSql("savepoint as_user");
    // The id lookup has to come before the role switch, while the session still has the admin's
    // rights on auth.users.
    adminSql("select set_config('request.jwt.claims', jsonb_build_object('role', "
             "'authenticated', 'sub', (select id from auth.users where email = $1))::text, true)",
             {email});
    adminSql("set local role authenticated");
    const SqlResult r = adminSql(sql);
    // Undoes both the claims and the role, so the next call starts as admin again. It also revives
    // the transaction if the query failed, which is why the result is checked only afterwards.
    adminSql("rollback to savepoint as_user");
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    return r.value();
}

} // namespace

TEST(FinanceDemoSeed, EveryStatusWithItsRowsVisibleToTheRightAccounts) {
    ASSERT_TRUE(adminSql("begin").ok);
    ASSERT_TRUE(adminSql("select set_config('kelmar.demo_password', 'Demo-test-pw-1', true)").ok);
    // Only the last script repeats. A commit inside any of them would end the transaction and
    // leave its rows behind after the final rollback.
    for (const char *file :
         {"demo.sql", "demo_dashboards.sql", "demo_finance.sql", "demo_finance.sql"}) {
        const SqlResult r = adminSql(seedFile(file));
        ASSERT_TRUE(r.ok) << file << ": " << r.error.toStdString();
    }
    // Distinct statuses in alphabetical order, so the expected text does not depend on row order
    // or on how many invoices share a status.
    const QByteArray statuses = "select string_agg(status, ',' order by status) from "
                                "(select distinct status from public.member_invoices) s";
    EXPECT_EQ(valueAs("treasurer@demo.kelmar.test", statuses),
              "overdue,paid,pending_confirmation,rejected,unpaid");
    // The boolean arrives as the text t. The member lookup also runs as the treasurer, so that
    // user row must be readable too.
    EXPECT_EQ(valueAs("treasurer@demo.kelmar.test",
                      "select late_fee_amount > 10 from public.member_invoices where status = "
                      "'overdue' and invoice_kind = 'dues' and member_id = (select id from "
                      "public.users where email = 'admin2@demo.kelmar.test')"),
              "t");
    // Receipts, platform fees, ledger entries, campaigns and payment settings, in that order. Had
    // the second run inserted its receipt again, the text would start with 2.
    EXPECT_EQ(valueAs("treasurer@demo.kelmar.test",
                      "select (select count(*) from public.payment_receipts) || '/' || (select "
                      "count(*) from public.association_platform_fees) || '/' || (select count(*) "
                      "from public.finance_ledger_entries) || '/' || (select count(*) from "
                      "public.contribution_campaigns) || '/' || (select count(*) from "
                      "public.association_payment_settings)"),
              "1/1/3/2/0");
    EXPECT_EQ(valueAs("member@demo.kelmar.test", statuses), "paid,pending_confirmation,rejected");
    EXPECT_EQ(valueAs("member@demo.kelmar.test",
                      "select count(*) from storage.objects where bucket_id = 'finance-proofs'"),
              "1");
    EXPECT_EQ(valueAs("member@demo.kelmar.test",
                      "select rejection_reason from public.member_payments where status = "
                      "'rejected'"),
              "The transfer reference does not match this invoice.");
    EXPECT_EQ(valueAs("other-admin@other.kelmar.test", statuses), "overdue,unpaid");
    EXPECT_EQ(
        valueAs("other-admin@other.kelmar.test", "select count(*) from public.member_payments"),
        "0");
    adminSql("rollback");
}

TEST(FinanceDemoSeed, TheFirstAssociationHasACompletePayoutAccountOnlyItsUsersRead) {
    ASSERT_TRUE(adminSql("begin").ok);
    ASSERT_TRUE(adminSql("select set_config('kelmar.demo_password', 'Demo-test-pw-1', true)").ok);
    for (const char *file : {"demo.sql", "demo_finance_payout.sql", "demo_finance_payout.sql"}) {
        const SqlResult r = adminSql(seedFile(file));
        ASSERT_TRUE(r.ok) << file << ": " << r.error.toStdString();
    }
    // One enabled, complete account with nothing due gives 1, a colon, true, true, complete and 0.
    // With no visible row, coalesce keeps the result at "0:" instead of null.
    const QByteArray account =
        "select count(*) || ':' || coalesce(string_agg(charges_enabled::text || payouts_enabled || "
        "onboarding_status || jsonb_array_length(requirements_currently_due), ','), '') from "
        "public.association_payment_accounts where stripe_account_id = 'acct_demoHarbourClub01'";
    EXPECT_EQ(valueAs("treasurer@demo.kelmar.test", account), "1:truetruecomplete0");
    EXPECT_EQ(valueAs("member@demo.kelmar.test", account), "1:truetruecomplete0");
    // No filter on the account id here, so any visible payout account would fail this.
    EXPECT_EQ(valueAs("other-admin@other.kelmar.test",
                      "select count(*) from public.association_payment_accounts"),
              "0");
    adminSql("rollback");
}
