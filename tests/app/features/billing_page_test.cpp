// The billing dashboard and the pages on it, on the local backend: its failure texts, the free
// subscription made once for concurrent loads, a plan withdrawn from the offer kept as the
// association's plan, the subscription page's cards for administrators and others, and the
// recovery center's checkout that reactivates from the wizard's success step.
#include "app/backend/coro_test_util.h"
#include "app/core/shell_session_fixture.h"

#include "core/navigation/app_navigation.h"
#include "core/navigation/app_navigator.h"
#include "core/platform/scripted_web_view_controller.h"
#include "core/providers/provider_scope.h"
#include "features/billing/pages/plan_checkout_flow_page.h"
#include "features/billing/pages/subscription_billing_page.h"
#include "features/billing/services/billing_service.h"
#include "features/inactive_association/pages/inactive_association_center_page.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace kelmar;
using namespace kelmar::test;

namespace {

// Adds a plan of its own and returns its id. The name is unique because the plans table is shared
// by the tests, and the parameters travel as text, hence the casts in the statement. An inactive
// plan is one withdrawn from the offer.
QString makePlan(const char *display, int limit, double price, bool active) {
    return adminSql("insert into public.plans (name, display_name, tier, member_limit, price, "
                    "is_active) values ($1, $2, 4, $3::int, $4::numeric, $5::bool) returning id",
                    {unique("plan").toUtf8(), QByteArray(display), QByteArray::number(limit),
                     QByteArray::number(price), QByteArray(active ? "true" : "false")})
        .value();
}

// Returns void because ASSERT_TRUE needs that. A failure ends this helper and marks the test as
// failed, but the calling test goes on.
void subscribeTo(const TestTenant &t, const QString &planId, const char *status = "active") {
    const SqlResult r = adminSql("insert into public.subscriptions (association_id, plan_id, "
                                 "status) values ($1, $2, $3)",
                                 {t.associationId.toUtf8(), planId.toUtf8(), QByteArray(status)});
    ASSERT_TRUE(r.ok) << r.error.toStdString();
}

QString planNamed(const char *name) {
    return adminSql("select id from public.plans where name = $1", {QByteArray(name)}).value();
}

TEST(BillingDashboard, FailureTexts) {
    ShellSession session;
    BillingService service(&session.client());
    // Caught by hand instead of with EXPECT_THROW because the text matters: it is what the user
    // gets to read. ADD_FAILURE covers the case where nothing is thrown.
    try {
        await(service.fetchBillingDashboard());
        ADD_FAILURE() << "loaded without a session";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "You need to be signed in to manage billing.");
    }
    // The same service is asked again after the sign-in, so it must look at the session on each
    // call and not just when it is built.
    session.signIn(createLoneUser());
    try {
        await(service.fetchBillingDashboard());
        ADD_FAILURE() << "loaded without an association";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "We could not determine your association billing context.");
    }
}

TEST(BillingDashboard, ConcurrentLoadsMakeOneFreeSubscription) {
    const TestTenant tenant = createTenant();
    ShellSession session;
    // A treasurer is enough to bring the free subscription into being: it does not take an
    // administrator to open the dashboard first.
    session.signIn(tenant.treasurer);
    BillingService service(&session.client());
    // Both loads start before either is awaited, so the second can begin while the association
    // still has no subscription.
    auto first = service.fetchBillingDashboard();
    auto second = service.fetchBillingDashboard();
    const BillingDashboardData a = await(std::move(first));
    const BillingDashboardData b = await(std::move(second));
    // The table is counted directly. Two equal answers alone would not rule out a second row.
    EXPECT_EQ(adminSql("select count(*) from public.subscriptions where association_id = $1",
                       {tenant.associationId.toUtf8()})
                  .value(),
              "1");
    EXPECT_EQ(a.subscription.id, b.subscription.id);
    ASSERT_TRUE(a.subscription.plan);
    EXPECT_EQ(a.subscription.plan->name, "free");
    EXPECT_EQ(a.activeMemberCount, 4);
    EXPECT_EQ(a.viewerRoleSlug, "treasurer");
    // A lower bound, because other tests may add active plans to the same table.
    EXPECT_GE(a.plans.size(), 4);
}

TEST(BillingDashboard, UsageCountsTheAssociationsListedDocumentsAndItsProjects) {
    const TestTenant tenant = createTenant(), other = createTenant();
    // The first rows are listed and the rest are hidden: 2 documents and 1 hidden make three rows,
    // of which the third has is_active false. Files and projects belong to the tenant's
    // administrator.
    const auto seed = [](const TestTenant &t, int documents, int hidden, int projects) {
        for (int i = 0; i < documents + hidden; ++i)
            ASSERT_TRUE(adminSql("insert into public.documents (association_id, uploaded_by, "
                                 "title, file_name, file_size, file_url, is_active) values ($1, "
                                 "$2, 'Minutes', 'm.pdf', 5, 'http://127.0.0.1/m.pdf', $3)",
                                 {t.associationId.toUtf8(), t.admin.id.toUtf8(),
                                  i < documents ? "true" : "false"})
                            .ok);
        for (int i = 0; i < projects; ++i)
            ASSERT_TRUE(adminSql("insert into public.projects (association_id, uploaded_by, "
                                 "project_name) values ($1, $2, 'Garden')",
                                 {t.associationId.toUtf8(), t.admin.id.toUtf8()})
                            .ok);
    };
    seed(tenant, 2, 1, 3);
    // The other association gets different numbers, so a count across associations would show as 6
    // documents or 8 projects instead of 2 and 3.
    seed(other, 4, 0, 5);
    ShellSession session;
    session.signIn(tenant.admin);
    // The service is a temporary, which lives until the end of the full expression and therefore
    // through the whole await.
    const BillingDashboardData data =
        await(BillingService(&session.client()).fetchBillingDashboard());
    EXPECT_EQ(data.documentCount, 2) << "listed documents of this association only";
    EXPECT_EQ(data.projectCount, 3);
}

TEST(BillingDashboard, APlanWithdrawnFromTheOfferStaysTheAssociationsPlan) {
    const TestTenant tenant = createTenant();
    const QString legacy = makePlan("Legacy Gold", 800, 45, false);
    subscribeTo(tenant, legacy);
    ShellSession session;
    session.signIn(tenant.admin);
    const BillingDashboardData data =
        await(BillingService(&session.client()).fetchBillingDashboard());
    // planById looks among the plans on offer, where the inactive one is missing. The subscription
    // has to bring its own plan along, or the dashboard would have no name and price for it.
    EXPECT_FALSE(data.planById(legacy));
    ASSERT_TRUE(data.subscription.plan);
    EXPECT_EQ(data.subscription.plan->displayName, "Legacy Gold");
    EXPECT_FALSE(data.subscription.plan->isFree());
}

class BillingPages : public ::testing::Test {
protected:
    // The provider root and the scripted web view factory are in place before the navigator
    // exists, so every page opened on it finds them.
    void SetUp() override {
        core::ProviderScope::startRoot();
        previousFactory = platform::replaceWebViewControllerFactory(
            platform::ScriptedWebViewController::factory(script));
        navigator = std::make_unique<core::AppNavigator>(nullptr, &core::appNavigatorKey);
        navigator->resize(1440, 900);
        navigator->show();
    }
    // Undone in reverse: the navigator goes first and takes its pages with it while the providers
    // and the scripted factory still exist, then pending events run, and then the previous factory
    // and a fresh root return.
    void TearDown() override {
        navigator.reset();
        QApplication::processEvents();
        platform::replaceWebViewControllerFactory(std::move(previousFactory));
        core::ProviderScope::resetRoot();
    }
    // Button texts and whether each is enabled, per plan card, in order.
    QStringList cardButtons() const {
        // A disabled button gets a suffix, as in "Current plan [off]", so one list of strings can
        // be checked for both text and state. Hidden buttons are left out.
        QStringList out;
        for (auto *b : navigator->findChildren<QPushButton *>("planCardButton"))
            if (b->isVisible())
                out << b->text() + (b->isEnabled() ? "" : " [off]");
        return out;
    }
    // The cards appear once the dashboard has been fetched from the backend, so tests wait here
    // before reading them.
    bool waitForCards() const {
        return QTest::qWaitFor([&] { return !cardButtons().isEmpty(); }, 10000);
    }
    // Matches the bare text, without the suffix of cardButtons, and returns null when no visible
    // card has it. Tests wait for the button first or know from the list that it is there.
    QPushButton *cardButton(const QString &text) const {
        for (auto *b : navigator->findChildren<QPushButton *>("planCardButton"))
            if (b->isVisible() && b->text() == text)
                return b;
        return nullptr;
    }
    // The object name of the page on top, which the tests poll to see where a click has led.
    QString page() const { return navigator->currentPage()->objectName(); }

    // Links the test to the scripted web views: loads lists the addresses they were told to open,
    // and last is the view the test steers.
    std::shared_ptr<platform::ScriptedWebViewController::Script> script =
        std::make_shared<platform::ScriptedWebViewController::Script>();
    // Kept so that TearDown can hand it back and the scripted views do not stay installed for
    // later tests.
    platform::WebViewControllerFactory previousFactory;
    ShellSession session;
    std::unique_ptr<core::AppNavigator> navigator;
};

TEST_F(BillingPages, AdministratorsGetPlanActionsAndOthersDoNot) {
    const TestTenant tenant = createTenant();
    subscribeTo(tenant, planNamed("basic"));
    const QString tiny = makePlan("Tiny", 3, 5, true);
    session.signIn(tenant.admin);
    // A plain page at the bottom, so the billing page has something to return to when it closes.
    auto home = navigator->setInitialRoute(new QWidget);
    // The task returned by push completes when the page is closed. It is kept for the end of the
    // test.
    auto shown = navigator->push(new SubscriptionBillingPage);
    ASSERT_TRUE(waitForCards());
    const QStringList admin = cardButtons();
    EXPECT_TRUE(admin.contains("Current plan [off]")) << admin.join(", ").toStdString();
    EXPECT_TRUE(admin.contains("Upgrade to Standard"));
    EXPECT_TRUE(admin.contains("Move to Free"));
    EXPECT_TRUE(admin.contains("Reduce members first")); // Tiny allows 3 of the 4
    EXPECT_TRUE(
        navigator->findChild<QLabel *>("heroUsage")->text().startsWith("Active members: 4 of 150"));
    // One toggle for all cards: yearly makes the current plan a switch.
    for (auto *b : navigator->findChildren<QPushButton *>("billingIntervalToggle"))
        if (b->text() == "Yearly")
            b->click();
    // Only after this wait do the cards show yearly terms, in which the current plan is an offer
    // again and no longer marked as current.
    ASSERT_TRUE(QTest::qWaitFor([&] { return cardButton("Switch to yearly billing"); }, 5000));
    for (auto *marker : navigator->findChildren<QLabel *>("currentPlanMarker"))
        EXPECT_FALSE(marker->isVisible());

    // A plan with too few places does not start a checkout. Its button leads to the members page,
    // where the number can be brought down.
    cardButton("Reduce members first")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page() == "BulkMembersActionsPage"; }, 5000));
    navigator->pop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page() == "SubscriptionBillingPage"; }, 5000));

    // A free move through the wizard; "Continue to dashboard" closes the billing page too.
    ASSERT_TRUE(waitForCards());
    cardButton("Move to Free")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page() == "PlanCheckoutFlowPage"; }, 5000));
    // The Free plan costs nothing, so no web view is steered here: confirming is enough to reach
    // the success step.
    navigator->findChild<QPushButton *>("checkoutConfirm")->click();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Looked up afresh on each poll, because the button may not exist yet, or exist and
            // still be hidden.
            auto *b = navigator->findChild<QPushButton *>("successSecondary");
            return b && b->isVisible();
        },
        10000));
    navigator->findChild<QPushButton *>("successSecondary")->click();
    // The billing page closes without a result, so the value its opener receives is invalid.
    EXPECT_FALSE(await(std::move(shown)).isValid());
    // The wizard and the billing page are both gone and the plain first page is left.
    EXPECT_EQ(navigator->routes().size(), 1);
    (void)tiny;
}

TEST_F(BillingPages, MembersSeePlansWithoutActions) {
    const TestTenant tenant = createTenant();
    subscribeTo(tenant, planNamed("free"));
    session.signIn(tenant.member);
    auto home = navigator->setInitialRoute(new QWidget);
    auto shown = navigator->push(new SubscriptionBillingPage);
    ASSERT_TRUE(waitForCards());
    // The wait above makes sure that there are cards. Over an empty list this loop would pass
    // without checking anything.
    for (const QString &b : cardButtons())
        EXPECT_TRUE(b.endsWith("[off]")) << b.toStdString();
    EXPECT_TRUE(cardButtons().contains("Ask your administrator [off]"));
}

TEST_F(BillingPages, RecoveryCenterChecksOutAndReactivatesFromTheSuccessStep) {
    const TestTenant tenant = createTenant();
    subscribeTo(tenant, planNamed("free"));
    // The association has a subscription but is inactive, so paying and reactivating are two
    // separate steps here.
    setAssociation(tenant.associationId, "status = 'inactive'");
    session.signIn(tenant.admin);
    // The recovery center is the first route, with nothing below it to return to.
    auto center = navigator->setInitialRoute(new InactiveAssociationCenterPage);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cardButton("Upgrade to Standard"); }, 10000));
    cardButton("Upgrade to Standard")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page() == "PlanCheckoutFlowPage"; }, 5000));
    navigator->findChild<QPushButton *>("checkoutConfirm")->click();
    // A paid plan opens a checkout address in the web view, and the script records it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !script->loads.isEmpty(); }, 10000));
    // Plays the customer paying on the backend's checkout page. The 303 answer carries the address
    // to return to.
    const HttpResult paid = http("POST", script->loads.last().path() + "/pay");
    ASSERT_EQ(paid.status, 303);
    // The scripted view follows no redirects by itself, so the test sends it to the return
    // address, as a browser would go there after the 303. The wizard sees this navigation and
    // moves on.
    script->last->navigate(QUrl(QString::fromUtf8(paid.header("location"))));
    QPushButton *reactivate = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Assigned from inside the poll, so the button that ended the wait is the one checked
            // and clicked below.
            reactivate = navigator->findChild<QPushButton *>("successSecondary");
            return reactivate && reactivate->isVisible();
        },
        10000));
    // The same two buttons as after any checkout, but with texts for the recovery center, where
    // the association is not yet active.
    EXPECT_EQ(reactivate->text(), "Reactivate workspace");
    EXPECT_EQ(navigator->findChild<QPushButton *>("successPrimary")->text(),
              "Stay in recovery center");
    reactivate->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page() == "AssocAdminDashboard"; }, 10000));
    // The dashboard takes the place of the recovery center and the wizard, so going back cannot
    // return to either.
    EXPECT_EQ(navigator->routes().size(), 1);
    // Reads the outcome from the tables: the association is active again and its subscription
    // points at the Standard plan.
    EXPECT_EQ(adminSql("select a.status || ' ' || p.name from public.associations a join "
                       "public.subscriptions s on s.association_id = a.id join public.plans p on "
                       "p.id = s.plan_id where a.id = $1",
                       {tenant.associationId.toUtf8()})
                  .value(),
              "active standard");
}

} // namespace
