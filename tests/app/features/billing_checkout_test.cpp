// The embedded checkout page's return rule and its engine failure, and the plan change wizard
// on the local backend: a paid change through the hosted stand-in (pressing "Pay" twice), a
// cancelled checkout back at the review, a free change, and the success step's buttons.
#include "app/backend/coro_test_util.h"
#include "app/core/shell_session_fixture.h"

#include "core/navigation/app_navigator.h"
#include "core/platform/scripted_web_view_controller.h"
#include "features/billing/pages/paypal_approval_page.h"
#include "features/billing/pages/plan_checkout_flow_page.h"
#include "features/billing/services/billing_service.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>

#include <qcoro/qcorotimer.h>

using namespace kelmar;
using namespace kelmar::test;
using Script = platform::ScriptedWebViewController::Script;
using Step = platform::ScriptedWebViewController::Step;

namespace {

// The result has three states: true for a successful return, false for a return without success,
// and nullopt for an address that is not this checkout's return, on which the page must not close.
TEST(BillingReturnRule, OnlyTheBackendsReturnAddressForTheProviderCloses) {
    const QUrl origin("http://127.0.0.1:54321");
    const QString base = "http://127.0.0.1:54321/functions/v1/billing-return";
    struct Case {
        QString url;
        QString key;
        std::optional<bool> result;
    } cases[] = {
        {base + "?provider=stripe&status=success", "stripe", true},
        {base + "?provider=%20STRIPE%20&status=Success%20", "stripe", true},
        {base + "?provider=stripe_connect&status=success", " Stripe_Connect ", true},
        {base + "?provider=stripe&status=cancelled", "stripe", false},
        {base + "?provider=stripe", "stripe", false},
        {base + "?provider=stripe_connect&status=success", "stripe", std::nullopt},
        {base + "?status=success", "stripe", std::nullopt},
        {"http://127.0.0.1:54321/functions/v1/other?provider=stripe&status=success", "stripe",
         std::nullopt},
        {"http://evil.example/functions/v1/billing-return?provider=stripe&status=success", "stripe",
         std::nullopt},
        {"http://127.0.0.1:54322/functions/v1/billing-return?provider=stripe&status=success",
         "stripe", std::nullopt},
        {"https://127.0.0.1:54321/functions/v1/billing-return?provider=stripe&status=success",
         "stripe", std::nullopt},
    };
    // Provider and status are trimmed and compared without case, and so is the expected key. A
    // missing status counts as not successful, but a missing or different provider is no return at
    // all. Path, host, port and scheme must all match the origin: port 54322 instead of 54321 is
    // enough to give nullopt.
    for (const Case &c : cases)
        EXPECT_EQ(PayPalApprovalPage::returnResult(QUrl(c.url), c.key, origin), c.result)
            << c.url.toStdString();
}

// Reads the outcome from the redirect's address, without following it; an empty string means there
// was no status.
QString returnOf(const HttpResult &redirect) {
    return QUrlQuery(QUrl(QString::fromUtf8(redirect.header("location")))).queryItemValue("status");
}

// A navigator with a home page, the scripted web view installed, and a signed-in session.
class BillingFlow : public ::testing::Test {
protected:
    // The scripted factory goes in before any page exists, so checkout pages get a scripted view.
    // The factory shares `script` with the test, which uses it to set failures, read loads and
    // drive navigation.
    void SetUp() override {
        previousFactory = platform::replaceWebViewControllerFactory(
            platform::ScriptedWebViewController::factory(script));
        navigator = std::make_unique<core::AppNavigator>();
        navigator->resize(1200, 800);
        home = new QWidget;
        auto first = navigator->push(home);
        // The window must be shown, because visible() relies on isVisible(), which is false for
        // children of a hidden window.
        navigator->show();
        QApplication::processEvents();
    }
    // The navigator and its pages go first, while the scripted factory is still installed; the
    // previous factory is restored last so that later tests get it back.
    void TearDown() override {
        navigator.reset();
        QApplication::processEvents();
        platform::replaceWebViewControllerFactory(std::move(previousFactory));
    }

    // Pages beneath the top one stay children of the navigator, so a name can match hidden widgets
    // as well. Returns null when none is showing, so assert or wait before dereferencing.
    template<class W = QWidget> W *visible(const char *name) const {
        for (W *w : navigator->findChildren<W *>(QLatin1String(name)))
            if (w->isVisible())
                return w;
        return nullptr;
    }
    // Null while another page, such as the checkout, is on top.
    PlanCheckoutFlowPage *wizard() const {
        return qobject_cast<PlanCheckoutFlowPage *>(navigator->currentPage());
    }
    QString plan(const QString &name) {
        return adminSql("select id from public.plans where name = $1", {name.toUtf8()}).value();
    }
    // Gives plan name, interval and provider in that order, or an empty list if the association
    // has no subscription.
    QStringList subscriptionOf(const TestTenant &t) {
        return adminSql("select p.name, s.billing_interval, s.payment_provider from "
                        "public.subscriptions s join public.plans p on p.id = s.plan_id where "
                        "s.association_id = $1",
                        {t.associationId.toUtf8()})
            .rows.value(0);
    }
    // The order matters: the subscription must exist and the admin must be signed in before the
    // dashboard is fetched. An unknown plan name inserts no row.
    BillingDashboardData dashboardFor(const TestTenant &t, const char *planName) {
        adminSql("insert into public.subscriptions (association_id, plan_id) select $1, id from "
                 "public.plans where name = $2",
                 {t.associationId.toUtf8(), QByteArray(planName)});
        session.signIn(t.admin);
        return await(BillingService(&session.client()).fetchBillingDashboard());
    }
    // Opens the wizard for `target` and leaves it on its review.
    QCoro::Task<QVariant> open(const BillingDashboardData &data, const QString &target,
                               BillingInterval interval,
                               std::optional<PlanCheckoutFlowPage::SuccessButton> first = {},
                               std::optional<PlanCheckoutFlowPage::SuccessButton> second = {}) {
        // The plan must be in the fetched dashboard, since the lookup result is dereferenced
        // unchecked.
        SubscriptionPlanModel p = *data.planById(plan(target));
        // The returned task finishes with the wizard's result when the wizard closes, so callers
        // keep it and await it at the end.
        auto shown = navigator->push(new PlanCheckoutFlowPage(data, p, interval, first, second));
        QApplication::processEvents();
        return shown;
    }
    // The checkout address the embedded page was told to load.
    QString checkoutPath() {
        // Waits until something has been loaded, then takes the latest address. After a first
        // checkout the list is no longer empty and this returns at once, so a second checkout
        // needs another wait.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !script->loads.isEmpty(); }, 10000));
        return script->loads.isEmpty() ? QString() : script->loads.last().path();
    }
    // Feeds the redirect to the scripted view as a browser would follow it, which is what lets the
    // page see its return address. A failed assertion here leaves this helper only; the calling
    // test goes on.
    void browse(const HttpResult &redirect) {
        ASSERT_EQ(redirect.status, 303) << redirect.body.toStdString();
        script->last->navigate(QUrl(QString::fromUtf8(redirect.header("location"))));
    }

    std::shared_ptr<Script> script = std::make_shared<Script>();
    platform::WebViewControllerFactory previousFactory;
    ShellSession session;
    std::unique_ptr<core::AppNavigator> navigator;
    QWidget *home = nullptr;
};

TEST_F(BillingFlow, AnEngineThatCannotStartSaysSoAndStays) {
    // Set before the push, so that the view's start-up step fails when the page opens.
    script->failAt = Step::Initialize;
    auto closed = navigator->push(
        new PayPalApprovalPage(QUrl("http://127.0.0.1:1/x"), "stripe", "Complete payment"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return visible("checkoutUnavailable") != nullptr; }, 5000));
    const QString text = visible("checkoutUnavailable")->findChild<QLabel *>()->text();
    EXPECT_EQ(text, "The secure checkout could not open inside the app on this desktop yet.");
    EXPECT_TRUE(visible<QPushButton>("webViewRuntimeDownload"));
    // The page reports the failure and stays on top instead of closing itself.
    EXPECT_EQ(navigator->currentPage()->objectName(), "PayPalApprovalPage");
}

// Both payments are posted before the app learns of either, so the change could be applied twice
// if the backend did not treat the second as a repeat.
TEST_F(BillingFlow, APaidChangeAppliesOnceAfterPayingTwice) {
    const TestTenant tenant = createTenant();
    const BillingDashboardData data = dashboardFor(tenant, "free");
    auto closed = open(data, "standard", BillingInterval::yearly);
    ASSERT_TRUE(visible<QPushButton>("checkoutConfirm"));
    EXPECT_EQ(visible<QPushButton>("checkoutConfirm")->text(), "Continue to payment");
    visible<QPushButton>("checkoutConfirm")->click();
    const QString path = checkoutPath();
    ASSERT_TRUE(path.startsWith("/_fake/stripe/checkout/")) << path.toStdString();
    // The load can be seen before the page is on top, so wait for that too.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return navigator->currentPage()->objectName() == "PayPalApprovalPage"; }, 5000));
    const HttpResult first = http("POST", path + "/pay");
    const HttpResult second = http("POST", path + "/pay");
    browse(second);
    // wizard() is null until the checkout page has closed, so the null check must come before
    // step().
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return wizard() && wizard()->step() == PlanCheckoutFlowPage::Step::success; },
        10000));
    EXPECT_EQ(subscriptionOf(tenant), (QStringList{"standard", "yearly", "stripe"}));
    // One event and one mail prove a single application; two payments handled separately would
    // give 2 for each count.
    EXPECT_EQ(adminSql("select count(*) from public.subscription_events where association_id = "
                       "$1 and event_type = 'plan_changed'",
                       {tenant.associationId.toUtf8()})
                  .value(),
              "1");
    EXPECT_EQ(adminSql("select count(*) from kelmar_meta.mail_outbox where lower(to_email) = "
                       "lower($1) and subject like 'Subscription update%'",
                       {tenant.admin.email.toUtf8()})
                  .value(),
              "1");
    // Only the second redirect was browsed, so the first is checked here: it reported success as
    // well.
    EXPECT_EQ(returnOf(first), "success");
    visible<QPushButton>("successPrimary")->click();
    // The default primary button closes the wizard with true. The task is moved because awaiting
    // it consumes it.
    EXPECT_EQ(await(std::move(closed)), QVariant(true));
}

TEST_F(BillingFlow, ACancelledOrLeftCheckoutReturnsToTheReview) {
    const TestTenant tenant = createTenant();
    const BillingDashboardData data = dashboardFor(tenant, "free");
    auto closed = open(data, "basic", BillingInterval::monthly);
    visible<QPushButton>("checkoutConfirm")->click();
    const QString path = checkoutPath();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return navigator->currentPage()->objectName() == "PayPalApprovalPage"; }, 5000));
    // The cancelled return closes the checkout page and brings the wizard back to its review, with
    // the plan still "free".
    browse(http("POST", path + "/cancel"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return wizard() && wizard()->step() == PlanCheckoutFlowPage::Step::review; }, 5000));
    EXPECT_EQ(subscriptionOf(tenant).value(0), "free");

    // Leaving by the back arrow is the same.
    visible<QPushButton>("checkoutConfirm")->click();
    // Waits on the page rather than on checkoutPath(), whose list already holds the first
    // checkout's address.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return navigator->currentPage()->objectName() == "PayPalApprovalPage"; }, 5000));
    navigator->pop();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return wizard() && wizard()->step() == PlanCheckoutFlowPage::Step::review; }, 5000));
    visible<QPushButton>("checkoutCancel")->click();
    // An invalid value tells the opener that nothing was changed.
    EXPECT_FALSE(await(std::move(closed)).isValid());
}

TEST_F(BillingFlow, SuccessButtonsByDefaultAndGiven) {
    const TestTenant tenant = createTenant();
    const BillingDashboardData data = dashboardFor(tenant, "standard");
    // A change that needs no payment has a different button text and goes straight from review to
    // success, with no checkout page between.
    auto toSuccess = [&](auto &closed) {
        EXPECT_EQ(visible<QPushButton>("checkoutConfirm")->text(), "Confirm plan change");
        visible<QPushButton>("checkoutConfirm")->click();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return wizard() && wizard()->step() == PlanCheckoutFlowPage::Step::success; },
            10000));
        (void)closed;
    };
    {
        auto closed = open(data, "free", BillingInterval::monthly);
        toSuccess(closed);
        // The provider column holds "Kelmar" for a change made without the payment provider.
        EXPECT_EQ(subscriptionOf(tenant), (QStringList{"free", "monthly", "Kelmar"}));
        EXPECT_EQ(visible<QPushButton>("successPrimary")->text(), "Back to billing center");
        EXPECT_EQ(visible<QPushButton>("successSecondary")->text(), "Continue to dashboard");
        visible<QPushButton>("successSecondary")->click();
        EXPECT_EQ(await(std::move(closed)), QVariant("dashboard"));
    }
    // Given buttons: a failing action reports and stays; while one runs both are disabled.
    int attempts = 0;
    PlanCheckoutFlowPage::SuccessButton stay{"Stay in recovery center",
                                             []() -> QCoro::Task<QVariant> {
                                                 co_return QVariant(true);
                                             }};
    // The counter is captured by reference, so it must outlive the action. The captures live in
    // the lambda object, not in the coroutine, so the button must also stay alive across the wait.
    PlanCheckoutFlowPage::SuccessButton flaky{
        "Reactivate workspace", [&attempts]() -> QCoro::Task<QVariant> {
            // Holds the action open for 100 ms so that the disabled and busy states below can be
            // observed before it fails.
            QTimer wait;
            wait.setSingleShot(true);
            wait.start(100);
            co_await wait;
            if (++attempts == 1)
                throw std::runtime_error("Exception: The association is already active. ");
            co_return QVariant("reactivated");
        }};
    // The dashboard data still describes the standard plan, so the same change is offered again
    // although the stored plan is already free.
    auto closed = open(data, "free", BillingInterval::monthly, stay, flaky);
    toSuccess(closed);
    EXPECT_EQ(visible<QPushButton>("successPrimary")->text(), "Stay in recovery center");
    visible<QPushButton>("successSecondary")->click();
    QApplication::processEvents();
    // Both buttons are locked while one action runs, but the busy mark is checked on the pressed
    // one.
    EXPECT_FALSE(visible<QPushButton>("successPrimary")->isEnabled());
    EXPECT_FALSE(visible<QPushButton>("successSecondary")->isEnabled());
    EXPECT_TRUE(visible<QPushButton>("successSecondary")->property("busy").toBool());
    ASSERT_TRUE(QTest::qWaitFor([&] { return navigator->currentSnackBar() != nullptr; }, 5000));
    auto *snack = qobject_cast<QLabel *>(navigator->currentSnackBar());
    ASSERT_TRUE(snack);
    // The "Exception: " prefix and the trailing space of the thrown text are removed before it is
    // shown.
    EXPECT_EQ(snack->text(), "The association is already active.");
    EXPECT_EQ(wizard()->step(), PlanCheckoutFlowPage::Step::success);
    // The button is usable again after the failure; the second press makes attempts 2, so the
    // action returns and the wizard closes with its value.
    EXPECT_TRUE(visible<QPushButton>("successSecondary")->isEnabled());
    visible<QPushButton>("successSecondary")->click();
    EXPECT_EQ(await(std::move(closed)), QVariant("reactivated"));
    // A blank message gets a general sentence, so the user is not shown an empty notice.
    EXPECT_EQ(PlanCheckoutFlowPage::failureText("  "), "We could not complete that step just now.");
}

TEST_F(BillingFlow, APlanBelowTheMembersCannotBeConfirmed) {
    const TestTenant tenant = createTenant();
    BillingDashboardData data = dashboardFor(tenant, "standard");
    data.activeMemberCount = 60; // above Free's 50
    auto closed = open(data, "free", BillingInterval::monthly);
    // The wizard judges by the member count in the data it was given: 60 is over the limit, so
    // confirming is disabled while cancelling still works. No member rows are needed for this.
    EXPECT_FALSE(visible<QPushButton>("checkoutConfirm")->isEnabled());
    visible<QPushButton>("checkoutCancel")->click();
    EXPECT_FALSE(await(std::move(closed)).isValid());
}

} // namespace
