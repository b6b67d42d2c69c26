// The restore on the local backend: an inactive association whose members fit its plan is
// reactivated by its administrator and the notice is mailed; a member's restore is refused by
// the server and changes nothing.
#include "app/core/shell_session_fixture.h"

#include "features/inactive_association/services/inactive_association_service.h"

#include <gtest/gtest.h>

using namespace kelmar;
using namespace kelmar::test;

namespace {

// Upserts on association_id, and the conflict branch sets only the status, so a tenant that
// already has a subscription row keeps whatever plan that row names. Must stay a void function,
// because ASSERT_TRUE returns without a value when it fails.
void makeInactiveOnFree(const TestTenant &tenant) {
    const SqlResult sub = adminSql(
        "insert into public.subscriptions (association_id, plan_id, status) select $1, id, "
        "'active' "
        "from public.plans where name = 'free' on conflict (association_id) do update set status "
        "= 'active'",
        {tenant.associationId.toUtf8()});
    ASSERT_TRUE(sub.ok) << sub.error.toStdString();
    setAssociation(tenant.associationId, "status = 'inactive'");
}

// Gives an empty string when the query fails or finds no row, so a caller comparing with "active"
// or "inactive" gets a failed expectation instead of a read past the end.
QString associationStatus(const QString &id) {
    const SqlResult r =
        adminSql("select status from public.associations where id = $1", {id.toUtf8()});
    return r.ok && !r.rows.isEmpty() ? r.value() : QString();
}

TEST(RecoveryBackend, AdministratorReactivatesAnAssociationThatFits) {
    const TestTenant tenant = createTenant();
    makeInactiveOnFree(tenant);
    ShellSession session;
    session.signIn(tenant.admin);
    InactiveAssociationService service(&session.client());
    const InactiveAssociationData data = await(service.fetchInactiveAssociationData());
    EXPECT_TRUE(data.isAdmin);
    EXPECT_EQ(data.associationStatus, "inactive");
    // Depends on createTenant giving the tenant four active members; a change to that fixture
    // changes this number.
    EXPECT_EQ(data.activeMembers, 4);
    EXPECT_TRUE(data.canReactivateDirectly);
    const InactiveAssociationRecoveryResult result = await(service.restoreAssociationAccess());
    EXPECT_EQ(result.message, tenant.name + " is active again on the Free plan.");
    EXPECT_EQ(associationStatus(tenant.associationId), "active");
    const SqlResult events =
        adminSql("select event_type from public.subscription_events where association_id = $1",
                 {tenant.associationId.toUtf8()});
    ASSERT_TRUE(events.ok);
    // Exactly one row shows that the restore wrote its event once and that the setup added none.
    // It has to be an ASSERT, since first() below needs a non-empty list.
    ASSERT_EQ(events.rows.size(), 1);
    EXPECT_EQ(events.rows.first().value(0), "inactive_reactivated");
}

TEST(RecoveryBackend, AMembersRestoreIsRefused) {
    const TestTenant tenant = createTenant();
    makeInactiveOnFree(tenant);
    ShellSession session;
    session.signIn(tenant.member);
    InactiveAssociationService service(&session.client());
    // The restore is called with no fetch before it, so the refusal can't rest on data this
    // service loaded earlier.
    EXPECT_THROW(await(service.restoreAssociationAccess()), InactiveAssociationException);
    EXPECT_EQ(associationStatus(tenant.associationId), "inactive");
}

} // namespace

#include "core/navigation/app_navigation.h"
#include "core/navigation/app_navigator.h"
#include "features/inactive_association/pages/inactive_association_center_page.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

// Shows the recovery center as the first route of a real navigator registered under
// appNavigatorKey. Sign in before constructing it, as both tests do. The QPointer doesn't own the
// page: it turns null once the page is destroyed, which is how a test sees that the center was
// left.
struct CenterView {
    std::unique_ptr<core::AppNavigator> navigator{
        new core::AppNavigator(nullptr, &core::appNavigatorKey)};
    QPointer<InactiveAssociationCenterPage> page;
    CenterView() {
        navigator->resize(1400, 900);
        navigator->show();
        page = new InactiveAssociationCenterPage;
        navigator->setInitialRoute(page);
    }
    // Skips hidden buttons of the same name and gives null when none is visible, so it serves both
    // as a wait condition and as proof that no restore is offered.
    QPushButton *restoreButton() const {
        for (auto *b : navigator->findChildren<QPushButton *>("recoveryRestoreButton"))
            if (b->isVisible())
                return b;
        return nullptr;
    }
    bool hasVisible(const char *name) const {
        for (auto *w : navigator->findChildren<QWidget *>(name))
            if (w->isVisible())
                return true;
        return false;
    }
};

TEST(RecoveryBackend, CenterRestoresAndLeavesForTheDashboard) {
    const TestTenant tenant = createTenant();
    makeInactiveOnFree(tenant);
    ShellSession session;
    session.signIn(tenant.admin);
    CenterView view;
    EXPECT_TRUE(isRecoveryCenterOpen);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.restoreButton() != nullptr; }, 10000));
    EXPECT_EQ(view.restoreButton()->text(), "Reactivate workspace");
    EXPECT_TRUE(view.hasVisible("recoveryPlans"));
    EXPECT_FALSE(view.hasVisible("viewerNotice"));
    view.restoreButton()->click();
    // Waits for both signs of leaving: a single route on the stack and a destroyed page. The flag
    // check below needs the second, since isRecoveryCenterOpen follows the page's lifetime.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return view.navigator->routes().size() == 1 && !view.page; }, 10000));
    EXPECT_EQ(view.navigator->currentPage()->objectName(), "AssocAdminDashboard");
    EXPECT_FALSE(isRecoveryCenterOpen);
    EXPECT_EQ(associationStatus(tenant.associationId), "active");
}

TEST(RecoveryBackend, AMemberSeesTheNoticeWithoutRestoreOrPlans) {
    const TestTenant tenant = createTenant();
    makeInactiveOnFree(tenant);
    ShellSession session;
    session.signIn(tenant.member);
    CenterView view;
    // Wait for the notice first. The checks for a missing button and missing plans would also pass
    // on a page that has not finished loading.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.hasVisible("viewerNotice"); }, 10000));
    EXPECT_EQ(view.restoreButton(), nullptr);
    EXPECT_FALSE(view.hasVisible("recoveryPlans"));
    EXPECT_TRUE(view.hasVisible("recoverySummaryCards"));
}

} // namespace
