/*
 * Turns a role's static entry table into navigation entries and a tapped label into a new page
 * widget. Lookup goes through the role's table first and then through the labels shared by the
 * dashboards; a null result passes the tap back to the caller. Labels are the keys in both steps
 * and are compared exactly, case included, so renaming one in a table also cuts it off from its
 * shared page.
 */
#include "features/dashboards/sidebar_pages.h"

#include "features/automation/pages/automation_center_page.h"
#include "features/community/pages/community_feed_page.h"
#include "features/documents/pages/documents_pages.h"
#include "features/finance/pages/finance_pages.h"
#include "features/financial_reports/pages/financial_reports_center_page.h"
#include "features/live_meetings/pages/live_meetings_hub_page.h"
#include "features/members/pages/member_directory_pages.h"
#include "features/messaging/pages/messaging_pages.h"
#include "features/projects/pages/projects_pages.h"
#include "features/support/pages/support_center_page.h"

namespace kelmar::dashboards {

// Makes a new, parentless widget on each call, so the caller has to take ownership of it.
QWidget *sharedSidebarPage(const QString &label) {
    if (label == QLatin1String("Community"))
        return new community::CommunityFeedPage;
    if (label == QLatin1String("Live Meetings"))
        return new live_meetings::LiveMeetingsHubPage;
    if (label == QLatin1String("Projects"))
        return new documents::UploadProjectPage;
    if (label == QLatin1String("Projects Gallery"))
        return new documents::ProjectsGalleryPage;
    if (label == QLatin1String("Documents"))
        return new documents::AllDocumentsPage;
    if (label == QLatin1String("Announcements"))
        return new messaging::AllAnnouncementsPage;
    if (label == QLatin1String("Notifications"))
        return new messaging::NotificationsPage;
    if (label == QLatin1String("Members Directory"))
        return new members::MembersPage;
    if (label == QLatin1String("Pay Dues"))
        return new finance::MemberFinancePage;
    // Two labels for one page: "Pay Dues" and "Payments" both open the member's finance page, as
    // "Reports" and "Financial Reports" share theirs.
    if (label == QLatin1String("Payments"))
        return new finance::MemberFinancePage;
    if (label == QLatin1String("Automation"))
        return new automation::AutomationCenterPage;
    if (label == QLatin1String("Reports"))
        return new financial_reports::FinancialReportsCenterPage;
    if (label == QLatin1String("Financial Reports"))
        return new financial_reports::FinancialReportsCenterPage;
    return nullptr;
}

QList<NavEntry> sidebarNavItems(std::span<const SidebarEntry> table) {
    QList<NavEntry> entries;
    entries.reserve(qsizetype(table.size()));
    for (const SidebarEntry &row : table)
        entries.append({QString::fromLatin1(row.icon), QString::fromLatin1(row.label), row.index,
                        row.filledIcon});
    return entries;
}

QWidget *sidebarPage(std::span<const SidebarEntry> table, const QString &label) {
    // A row's own page wins over the shared page of the same label. A matching row without a page
    // does not end the search; it falls through to the shared labels.
    for (const SidebarEntry &row : table)
        if (row.page && label == QLatin1String(row.label))
            return row.page();
    return sharedSidebarPage(label);
}

} // namespace kelmar::dashboards
