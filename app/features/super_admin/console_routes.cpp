/*
 * Connects console entry indexes to factories that build their pages. Nothing is constructed here:
 * each factory runs later, once per request, and hands back a new widget. The numbers have to
 * agree with those in consoleSections(), since the index is the only link between a sidebar entry
 * and its page. Running it again simply replaces each factory with an equal one.
 */
#include "features/super_admin/console_routes.h"

#include "features/super_admin/admins/super_admins_management_page.h"
#include "features/super_admin/associations/super_admin_associations_management_page.h"
#include "features/super_admin/broadcasts/super_admin_newsletter_page.h"
#include "features/super_admin/dashboard/console_navigation.h"
#include "features/super_admin/dashboard/console_top_bar.h"
#include "features/super_admin/plans/super_admin_plan_management_page.h"
#include "features/super_admin/plans/super_admin_subscription_management_page.h"
#include "features/super_admin/platform_finance/platform_finance_operations_page.h"
#include "features/super_admin/profile/super_admin_profile_page.h"
#include "features/super_admin/support_cms/super_admin_support_cms_page.h"
#include "features/super_admin/users/super_admin_all_users_management_page.h"
#include "features/support/pages/super_admin_support_tickets_page.h"

namespace kelmar::super_admin {

namespace {

// The view is captured by value, so the factory stays valid after this function returns.
ConsolePageFactory financePage(PlatformFinanceView view) {
    return [view] {
        return new PlatformFinanceOperationsPage(view);
    };
}

} // namespace

void registerConsoleRoutes() {
    registerConsolePage(1, [] { return new SuperAdminsManagementPage; });
    registerConsolePage(2, [] { return new SuperAdminAssociationsManagementPage; });
    registerConsolePage(3, [] { return new SuperAdminAllUsersManagementPage; });
    registerConsolePage(4, [] { return new SuperAdminPlanManagementPage; });
    registerConsolePage(6, [] { return new SuperAdminSubscriptionManagementPage; });
    // Entries 7, 8 and 9 share one page class and differ only in the view handed to its
    // constructor.
    registerConsolePage(7, financePage(PlatformFinanceView::transactions));
    registerConsolePage(8, financePage(PlatformFinanceView::revenue));
    registerConsolePage(9, financePage(PlatformFinanceView::finance));
    registerConsolePage(10, [] { return new SuperAdminSupportCmsPage; });
    registerConsolePage(11, [] { return new SuperAdminNewsletterPage; });
    registerConsolePage(12, [] { return new support::SuperAdminSupportTicketsPage; });
    // The profile page has no index; it goes into a separate slot read by the top bar.
    registerProfilePage([] { return new SuperAdminProfilePage; });
}

} // namespace kelmar::super_admin
