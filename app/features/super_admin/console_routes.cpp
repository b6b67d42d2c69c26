#include "features/super_admin/console_routes.h"

#include "features/super_admin/admins/super_admins_management_page.h"
#include "features/super_admin/broadcasts/super_admin_newsletter_page.h"
#include "features/super_admin/dashboard/console_navigation.h"
#include "features/super_admin/dashboard/console_top_bar.h"
#include "features/super_admin/profile/super_admin_profile_page.h"
#include "features/super_admin/support_cms/super_admin_support_cms_page.h"
#include "features/super_admin/users/super_admin_all_users_management_page.h"
#include "features/support/pages/super_admin_support_tickets_page.h"

namespace kelmar::super_admin {

void registerConsoleRoutes() {
    registerConsolePage(1, [] { return new SuperAdminsManagementPage; });
    registerConsolePage(3, [] { return new SuperAdminAllUsersManagementPage; });
    registerConsolePage(10, [] { return new SuperAdminSupportCmsPage; });
    registerConsolePage(11, [] { return new SuperAdminNewsletterPage; });
    registerConsolePage(12, [] { return new support::SuperAdminSupportTicketsPage; });
    registerProfilePage([] { return new SuperAdminProfilePage; });
}

} // namespace kelmar::super_admin
