// A member's online payment through the real embedded browser engine, offscreen, against the
// local backend's hosted checkout stand-in: the engine loads the checkout page, the payment is
// made there, and the engine's arrival at the return address ends the wait with the invoice
// paid. This binary links no part of the engine: the view is reached through its class name and
// properties.
#include "app/core/shell_session_fixture.h"
#include "app/features/finance_test_support.h"
#include "core/navigation/app_navigator.h"
#include "features/finance/pages/finance_pages.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

using namespace kelmar;
using namespace kelmar::finance;
using namespace kelmar::test;
using namespace std::chrono_literals;

TEST(MemberCheckoutWebEngine, TheHostedCheckoutInTheRealViewEndsWithThePaidInvoice) {
    FinanceTimings::paymentCheck = 100ms;
    MemberFinancePage::clearSnapshots();
    const TestTenant t = createTenant();
    const QByteArray a = t.associationId.toUtf8();
    financeSql("insert into public.association_payment_accounts (association_id, "
               "stripe_account_id, charges_enabled, payouts_enabled, onboarding_status) values "
               "($1::uuid, 'acct_engine', true, true, 'complete') returning id",
               {a});
    const QString invoice = financeSql(
        "insert into public.member_invoices (association_id, member_id, title, amount, status, "
        "due_date) values ($1::uuid, $2::uuid, 'June dues', 20, 'unpaid', now() + interval '10 "
        "days') returning id",
        {a, t.member.id.toUtf8()});
    {
        ShellSession session;
        session.signIn(t.member);
        std::unique_ptr<core::AppNavigator> navigator(new core::AppNavigator);
        navigator->resize(1440, 900);
        navigator->show();
        auto *page = new MemberFinancePage;
        navigator->setInitialRoute(page);
        ASSERT_TRUE(QTest::qWaitFor([&] { return page->dashboard().has_value(); }, 15000));
        ASSERT_EQ(page->dashboard()->outstandingInvoices.size(), 1);
        auto paying = page->_startInvoiceStripePayment(page->dashboard()->outstandingInvoices[0]);

        QWidget *view = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                for (QWidget *w : navigator->findChildren<QWidget *>())
                    if (w->inherits("QWebEngineView"))
                        view = w;
                return view && !view->property("title").toString().isEmpty() &&
                       view->property("url").toUrl().path().startsWith("/_fake/stripe/invoice/");
            },
            60000))
            << (view ? view->property("url").toUrl().toString().toStdString() : "no view");
        const QUrl checkout = view->property("url").toUrl();

        // "Pay" is pressed as the page's form sends it; the engine then follows the return.
        const QUrl back = pressHostedButton(checkout, QStringLiteral("pay"));
        ASSERT_TRUE(back.isValid());
        view->setProperty("url", back);

        ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isBusy(); }, 30000));
        EXPECT_EQ(page->currentTab(), MemberFinancePage::receipts);
        EXPECT_EQ(page->dashboard()->paidInvoices.size(), 1);
        EXPECT_EQ(page->dashboard()->receipts.size(), 1);
    }
    EXPECT_EQ(financeSql("select status from public.member_invoices where id = $1::uuid",
                         {invoice.toUtf8()}),
              "paid");
    FinanceTimings::paymentCheck = 1000ms;
}
