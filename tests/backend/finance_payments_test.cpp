// Online member payments and the payout account on the server: only finance managers reach the
// payout functions, and only for their own association; a member checks out only their own open
// invoice, for the server's amount; the hosted stand-ins are one-use token pages that alone
// complete a payment (with its receipt, fee, ledger rows and notice) or a setup.
#include "lifecycle_fixture.h"

#include "support/admin_sql.h"

#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace kelmar::test;
using namespace kelmar::test::lifecycle;

namespace {

// These names are passed to callFunction with a token and a JSON body. The replies carry page
// addresses, which the tests reduce to a path and then press like a browser would, by posting to
// the path plus a button name. After that the database is read as the superuser to see what the
// press has written, so the reply and the stored rows are checked separately.
const QString kConnect = QStringLiteral("stripe-create-association-connect-account-link");
const QString kDashboard = QStringLiteral("stripe-create-association-dashboard-link");
const QString kSync = QStringLiteral("stripe-sync-association-connect-account");
const QString kDelete = QStringLiteral("stripe-delete-association-connect-account");
const QString kCheckout = QStringLiteral("stripe-create-association-payment-checkout-session");

// Gives the value of the statement, and fails the test with the SQL text when it does not run.
// Updates here end in "returning" so that they have a value to give as well.
QString sqlValue(const QByteArray &sql, const QList<QByteArray> &params = {}) {
    const SqlResult r = adminSql(sql, params);
    EXPECT_TRUE(r.ok) << r.error.toStdString() << "\n" << sql.constData();
    return r.value();
}

// Keeps only the path of the address in the reply, so that button names such as "/pay" can be
// appended. A reply without the key gives an empty path, and the check that follows fails on it.
QString pathOf(const HttpResult &reply, const char *key) {
    return QUrl(reply.object().value(QLatin1String(key)).toString()).path();
}

// Reads one query item from the address a button redirects to. For a location ending in
// /functions/v1/billing-return?provider=stripe&status=success, the item "status" gives "success";
// an absent item gives an empty string.
QString returned(const HttpResult &reply, const char *item) {
    const QUrl to(QString::fromUtf8(reply.header("location")));
    EXPECT_TRUE(to.path().endsWith("/functions/v1/billing-return")) << to.toString().toStdString();
    return QUrlQuery(to).queryItemValue(QLatin1String(item));
}

// Puts the association into the state in which checkouts are allowed, without going through
// onboarding. If it already has an account row, only charges_enabled changes and the account id
// stays.
void enableCharges(const QString &association) {
    sqlValue("insert into public.association_payment_accounts (association_id, stripe_account_id, "
             "charges_enabled, payouts_enabled, onboarding_status) values ($1::uuid, 'acct_t', "
             "true, true, 'complete') on conflict (association_id) do update set "
             "charges_enabled = true returning id",
             {association.toUtf8()});
}

// The status is written as given and not worked out from the due date, so "overdue" can go with a
// date five days ahead. The markup in the title is there for the escaping check on the checkout
// page.
QString invoiceFor(const TestTenant &t, const QString &member, const char *status,
                   const char *amount = "25", const QString &campaign = {}) {
    // One parameter settles two columns: an empty $5 becomes a null campaign with kind "dues",
    // while a campaign id is stored and makes the kind "contribution".
    return sqlValue(
        "insert into public.member_invoices (association_id, member_id, title, amount, status, "
        "due_date, contribution_campaign_id, invoice_kind) values ($1::uuid, $2::uuid, "
        "'Dues <b>', $3::numeric, $4, now() + interval '5 days', nullif($5, '')::uuid, "
        "case when $5 = '' then 'dues' else 'contribution' end) returning id",
        {t.associationId.toUtf8(), member.toUtf8(), amount, status, campaign.toUtf8()});
}

// The table name is joined into the text because SQL cannot bind a name as a parameter; the
// callers pass literals. A failed query would read as 0 here, but sqlValue has then already failed
// the test.
int countOf(const char *table, const QString &invoice) {
    return sqlValue(QByteArray("select count(*) from public.") + table +
                        " where invoice_id = $1::uuid",
                    {invoice.toUtf8()})
        .toInt();
}

} // namespace

// The members are refused with 403 because their role is too low, the call without a session with
// 401. Keeping the two apart shows that the role check is really reached by a signed-in caller.
TEST(FinancePayments, PayoutFunctionsAreForTheCallersOwnFinanceManagers) {
    const TestTenant t = createTenant();
    const TestTenant other = createTenant();
    // The refusals run before any account exists, so the counts at the end reflect the treasurer's
    // single call.
    for (const QString &fn : {kConnect, kDashboard, kSync, kDelete}) {
        for (const TestMember *who : {&t.member, &t.secretary}) {
            const HttpResult r = callFunction(fn, {}, who->token);
            EXPECT_EQ(r.status, 403) << fn.toStdString() << " " << r.body.toStdString();
        }
        EXPECT_EQ(callFunction(fn, {}, {}).status, 401) << fn.toStdString();
    }
    // A manager's call concerns their own association whatever the body names.
    const HttpResult link = callFunction(
        kConnect, QJsonObject{{"associationId", other.associationId}}, t.treasurer.token);
    // Stops here on failure, since the checks below would otherwise count accounts that no
    // successful call has made.
    ASSERT_EQ(link.status, 200) << link.body.toStdString();
    EXPECT_TRUE(pathOf(link, "onboardingUrl").startsWith("/_fake/stripe/connect/"));
    // The account must be found under the caller's association and, in the next check, not under
    // the one named in the body. Either count alone would miss an account created for both.
    EXPECT_EQ(sqlValue("select count(*) from public.association_payment_accounts where "
                       "association_id = $1::uuid and stripe_account_id like 'acct_%'",
                       {t.associationId.toUtf8()}),
              "1");
    EXPECT_EQ(sqlValue("select count(*) from public.association_payment_accounts where "
                       "association_id = $1::uuid",
                       {other.associationId.toUtf8()}),
              "0");
}

// Each case describes one button: the status in the redirect, the onboarding state stored
// afterwards, and whether payouts are enabled.
TEST(FinancePayments, OnboardingPagesSetTheAccountAndAreUsedOnce) {
    struct Case {
        const char *button;
        const char *status;
        const char *onboarding;
        bool payouts;
    };
    for (const Case &c : {Case{"finish", "success", "complete", true},
                          Case{"later", "incomplete", "action_required", false}}) {
        // A new association for each case, because the account state left by "finish" would change
        // what the link answers for "later".
        const TestTenant t = createTenant();
        const QString page = pathOf(callFunction(kConnect, {}, t.admin.token), "onboardingUrl");
        const HttpResult shown = http("GET", page);
        ASSERT_EQ(shown.status, 200);
        // The angle brackets tie the match to the full text of an element, so "Finish setup"
        // inside a longer sentence would not do.
        EXPECT_TRUE(shown.body.contains(">Finish setup<") && shown.body.contains(">Finish later<"));
        const HttpResult done = http("POST", page + "/" + c.button);
        ASSERT_EQ(done.status, 303) << c.button;
        EXPECT_EQ(returned(done, "provider"), "stripe_connect");
        EXPECT_EQ(returned(done, "status"), c.status);
        // The press has used up the token, so both pressing again and opening the page now answer
        // 404.
        EXPECT_EQ(http("POST", page + "/" + c.button).status, 404) << "used twice";
        EXPECT_EQ(http("GET", page).status, 404);

        // The admin opened the link and the treasurer reads the result: the account belongs to the
        // association, not to the person who set it up.
        const QJsonObject account =
            callFunction(kSync, {}, t.treasurer.token).object().value("account").toObject();
        EXPECT_EQ(account.value("onboarding_status").toString(), c.onboarding);
        EXPECT_EQ(account.value("payouts_enabled").toBool(), c.payouts);
        // The outstanding requirement mirrors the payouts. After "finish" payouts are true, so
        // external_account must be gone; after "later" they are false and it must still be listed.
        EXPECT_EQ(
            account.value("requirements_currently_due").toArray().contains("external_account"),
            !c.payouts);
        // Once payouts are enabled the link answers the dashboard alone.
        const QJsonObject again = callFunction(kConnect, {}, t.admin.token).object();
        // The two addresses exclude each other: "finish" leads to dashboardUrl without
        // onboardingUrl, "later" to the reverse.
        EXPECT_EQ(again.contains("dashboardUrl"), c.payouts);
        EXPECT_EQ(again.contains("onboardingUrl"), !c.payouts);
    }
}

TEST(FinancePayments, DashboardPageReturnsAndDeletionKeepsAccountsWithOnlinePayments) {
    const TestTenant t = createTenant();
    // With no payout account there is no dashboard to open, which is a conflict with the current
    // state rather than a missing right.
    EXPECT_EQ(callFunction(kDashboard, {}, t.admin.token).status, 409);
    enableCharges(t.associationId);
    const QString page = pathOf(callFunction(kDashboard, {}, t.admin.token), "dashboardUrl");
    EXPECT_TRUE(http("GET", page).body.contains(">Return to Kelmar<"));
    const HttpResult back = http("POST", page + "/return");
    EXPECT_EQ(returned(back, "status"), "success");

    const QString invoice = invoiceFor(t, t.member.id, "unpaid");
    // A real checkout is paid so that the account has an online payment, the condition under which
    // deletion is declined.
    const QString checkout =
        pathOf(callFunction(kCheckout, {{"invoiceId", invoice}}, t.member.token), "checkoutUrl");
    ASSERT_EQ(http("POST", checkout + "/pay").status, 303);
    const QJsonObject kept = callFunction(kDelete, {}, t.admin.token).object();
    // The default is true, so a reply without "deleted" fails this check instead of passing as a
    // refusal. The positive check further down uses the default false for the same reason.
    EXPECT_FALSE(kept.value("deleted").toBool(true));
    EXPECT_EQ(kept.value("details").toString(),
              "This payout account has online payments and cannot be removed.");

    // A second association with an enabled account but no payment: the same call now removes it,
    // and the count confirms that the row is gone and not just reported as deleted.
    const TestTenant fresh = createTenant();
    enableCharges(fresh.associationId);
    EXPECT_TRUE(
        callFunction(kDelete, {}, fresh.treasurer.token).object().value("deleted").toBool());
    EXPECT_EQ(sqlValue("select count(*) from public.association_payment_accounts where "
                       "association_id = $1::uuid",
                       {fresh.associationId.toUtf8()}),
              "0");
}

TEST(FinancePayments, CheckoutTakesOnlyTheCallersOwnOpenInvoiceAtTheServersAmount) {
    const TestTenant t = createTenant();
    const TestTenant other = createTenant();
    const QString open = invoiceFor(t, t.member.id, "unpaid");
    // The invoice is valid and belongs to the caller, so the missing payout account is the only
    // thing in the way.
    EXPECT_EQ(callFunction(kCheckout, {{"invoiceId", open}}, t.member.token)
                  .object()
                  .value("error")
                  .toString(),
              "Online payment is not available yet.");
    enableCharges(t.associationId);
    // The second association can take charges as well, so its member's refusal below is about the
    // invoice and not about a missing account.
    enableCharges(other.associationId);
    const QString someoneElses = invoiceFor(t, t.secretary.id, "unpaid");
    const QString paid = invoiceFor(t, t.member.id, "paid");
    const QString pending = invoiceFor(t, t.member.id, "pending_confirmation");
    const QString campaign = sqlValue(
        "insert into public.contribution_campaigns (association_id, title, allow_online_payment) "
        "values ($1::uuid, 'Roof', false) returning id",
        {t.associationId.toUtf8()});
    // An unpaid invoice of the caller that is closed to checkout only by its campaign's
    // allow_online_payment being false.
    const QString offlineOnly = invoiceFor(t, t.member.id, "unpaid", "30", campaign);
    struct Case {
        QJsonValue invoice;
        const TestMember *caller;
        int status;
    };
    // The statuses sort the reasons: 404 when the invoice is not the caller's, even for an admin
    // of the same association; 409 when it is theirs but cannot be paid online now; 400 when the
    // id is not a well-formed uuid. The id with a trailing NUL must count as malformed and not be
    // cut back to the valid one before it.
    const QList<Case> refused{
        {someoneElses, &t.member, 404},
        {open, &other.member, 404},
        {open, &t.admin, 404},
        {paid, &t.member, 409},
        {pending, &t.member, 409},
        {offlineOnly, &t.member, 409},
        {QJsonValue(42), &t.member, 400},
        {QStringLiteral("not-a-uuid"), &t.member, 400},
        {QString(open + QChar(0)), &t.member, 400},
        {QJsonValue(), &t.member, 400},
    };
    // The expectation does not stop the loop, so one run reports every case that answers
    // differently.
    for (const Case &c : refused) {
        const HttpResult r =
            callFunction(kCheckout, {{"invoiceId", c.invoice}, {"amount", 1}}, c.caller->token);
        EXPECT_EQ(r.status, c.status)
            << c.invoice.toVariant().toString().toStdString() << " " << r.body.toStdString();
    }
    EXPECT_EQ(callFunction(kCheckout, {{"invoiceId", open}}, {}).status, 401);

    // The body asks for an amount of 1 on an invoice of 25.
    const HttpResult ok =
        callFunction(kCheckout, {{"invoiceId", open}, {"amount", 1}}, t.member.token);
    ASSERT_EQ(ok.status, 200) << ok.body.toStdString();
    // The token is the last segment of the page's path, and it is also the key of the stored row.
    const QString token = pathOf(ok, "checkoutUrl").section('/', -1);
    // The stored page carries the invoice's 25.00, not the 1 that was sent, and belongs to the
    // member. The last part, "true", says that it has not been used yet.
    EXPECT_EQ(sqlValue("select amount::text || ' ' || member_id || ' ' || (used_at is null) from "
                       "kelmar.finance_provider_pages where token = $1",
                       {token.toUtf8()}),
              "25.00 " + t.member.id + " true");
    // The page shows the invoice's own values, escaped.
    const HttpResult page = http("GET", pathOf(ok, "checkoutUrl"));
    // Both checks are needed: the first shows that the title is there in escaped form, the second
    // that the raw markup does not appear as well.
    EXPECT_TRUE(page.body.contains("Dues &lt;b&gt;")) << page.body.toStdString();
    EXPECT_FALSE(page.body.contains("Dues <b>"));
    EXPECT_TRUE(page.body.contains("USD 25.00"));
}

TEST(FinancePayments, PayWritesTheApprovalOnceAndCancelOrExpiryWritesNothing) {
    const TestTenant t = createTenant();
    enableCharges(t.associationId);
    // An overdue invoice can still be checked out and paid.
    const QString invoice = invoiceFor(t, t.member.id, "overdue", "40");
    const QString page =
        pathOf(callFunction(kCheckout, {{"invoiceId", invoice}}, t.member.token), "checkoutUrl");
    const HttpResult paid = http("POST", page + "/pay");
    ASSERT_EQ(paid.status, 303);
    EXPECT_EQ(returned(paid, "provider"), "stripe");
    EXPECT_EQ(returned(paid, "status"), "success");
    // The invoice and the payment are read from the tables, because a redirect with "success"
    // alone does not prove that anything was written.
    EXPECT_EQ(sqlValue("select status || ' ' || payment_method from public.member_invoices where "
                       "id = $1::uuid",
                       {invoice.toUtf8()}),
              "paid online_payment");
    EXPECT_EQ(sqlValue("select gateway_provider || ' ' || payment_method || ' ' || status || ' ' "
                       "|| gross_amount || ' ' || fee_status from public.member_payments where "
                       "invoice_id = $1::uuid",
                       {invoice.toUtf8()}),
              "stripe online_payment approved 40.00 collected");
    // One press must leave one receipt, one fee row and three ledger rows for the invoice. These
    // counts are the baseline for the repeated press below.
    EXPECT_EQ(countOf("payment_receipts", invoice), 1);
    EXPECT_EQ(countOf("association_platform_fees", invoice), 1);
    EXPECT_EQ(countOf("finance_ledger_entries", invoice), 3);
    EXPECT_EQ(sqlValue("select count(*) from public.notifications where user_id = $1::uuid and "
                       "title = 'Payment approved' and action_url = '/member/finance'",
                       {t.member.id.toUtf8()}),
              "1");
    // A second press finds a used page and writes nothing.
    EXPECT_EQ(http("POST", page + "/pay").status, 404);
    // The counts are the same as after the first press, so the 404 really stands for no second
    // payment and no further ledger rows.
    EXPECT_EQ(countOf("member_payments", invoice), 1);
    EXPECT_EQ(countOf("finance_ledger_entries", invoice), 3);

    const QString other = invoiceFor(t, t.member.id, "unpaid");
    const QString cancelled =
        pathOf(callFunction(kCheckout, {{"invoiceId", other}}, t.member.token), "checkoutUrl");
    // Cancelling uses up the page just as paying does: the pay button on the same page then
    // answers 404.
    EXPECT_EQ(returned(http("POST", cancelled + "/cancel"), "status"), "cancelled");
    EXPECT_EQ(http("POST", cancelled + "/pay").status, 404);
    // The cancelled checkout leaves the invoice open, so a new page can be made for it.
    const QString expired =
        pathOf(callFunction(kCheckout, {{"invoiceId", other}}, t.member.token), "checkoutUrl");
    // Moves the expiry one second into the past instead of waiting for it. The row is found by the
    // token at the end of the path.
    sqlValue("update kelmar.finance_provider_pages set expires_at = now() - interval '1 second' "
             "where token = $1 returning token",
             {expired.section('/', -1).toUtf8()});
    EXPECT_EQ(http("GET", expired).status, 404);
    EXPECT_EQ(http("POST", expired + "/pay").status, 404);
    // Covers the cancelled and the expired page together, since both were made for this invoice.
    EXPECT_EQ(countOf("member_payments", other), 0);
    // Malformed addresses are not pages.
    for (const QString &bad :
         {QStringLiteral("/_fake/stripe/invoice/abc/pay"), page + "/refund", page + "/pay/x"})
        EXPECT_EQ(http("POST", bad).status, 404) << bad.toStdString();
}

TEST(FinancePayments, ProviderPagesAreNotReachableThroughRest) {
    const TestTenant t = createTenant();
    // Creates a page first, so that there is a stored row which the requests below could have
    // returned.
    callFunction(kConnect, {}, t.admin.token);
    for (const QByteArray &token : {t.admin.token, t.member.token, QByteArray()}) {
        // PostgREST picks the schema of a read from Accept-Profile and that of a call with a body
        // from Content-Profile, so each request names the schema in its own header. The check
        // accepts any error status, since callers with and without a session may be turned away
        // differently.
        const HttpResult k = api("GET", "/rest/v1/finance_provider_pages?select=*", {}, token,
                                 {{"Accept-Profile", "kelmar"}});
        EXPECT_GE(k.status, 400) << k.body.toStdString();
        const HttpResult rpc = api("POST", "/rest/v1/rpc/finance_complete_checkout",
                                   R"({"p_token":"x"})", token, {{"Content-Profile", "kelmar"}});
        EXPECT_GE(rpc.status, 400) << rpc.body.toStdString();
    }
}
