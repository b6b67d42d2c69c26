/*
 * Keeps two structures joined only by an index number: a constant table of what the sidebar shows,
 * and a map from index to page factory filled at run time. Registration does not check the index
 * against the table, so a factory under an unlisted number is stored but has no sidebar entry.
 */
#include "features/super_admin/dashboard/console_navigation.h"

#include <map>

namespace kelmar::super_admin {

const QList<ConsoleSection> &consoleSections() {
    // Built on the first call and kept until the program ends, so callers may hold the returned
    // reference.
    static const QList<ConsoleSection> sections{
        {"CORE", {{"dashboard_outlined", "Dashboard", 0}}},
        {"PLATFORM MANAGEMENT",
         {{"admin_panel_settings_outlined", "Super Admins", 1},
          {"business_outlined", "Associations", 2},
          {"people_outlined", "All Users", 3}}},
        {"SUBSCRIPTION & BILLING",
         {{"currency_exchange", "Update Plan", 4},
          {"receipt_outlined", "Subscriptions", 6},
          {"swap_horiz", "Transactions", 7},
          {"trending_up", "Revenue", 8},
          {"attach_money", "Finance", 9}}},
        {"CONTENT & COMMUNICATION",
         {{"article_outlined", "Blog & Article", 10},
          {"campaign_outlined", "Newsletter", 11},
          {"support_agent_outlined", "Support Tickets", 12}}},
        {"ANALYTICS & REPORTS",
         {{"analytics_outlined", "Platform Analytics", 13},
          {"show_chart_outlined", "Growth Metrics", 14},
          {"description_outlined", "Reports", 15}}},
        {"DOCUMENTS & STORAGE", {{"folder_outlined", "Documents", 16}}},
        {"SYSTEM CONTROL",
         {{"settings_applications_outlined", "System Settings", 17},
          {"flag_outlined", "Feature Flags", 18},
          {"api_outlined", "API & Integrations", 19}}},
        {"MODERATION & LOGS",
         {{"history_edu_outlined", "Audit Logs", 20},
          {"list_alt_outlined", "Activity Logs", 21},
          {"flag_circle_outlined", "Reports / Flags", 22}}},
    };
    return sections;
}

namespace {

// A function-local static exists from its first use, so registration works however early it is
// called.
std::map<int, ConsolePageFactory> &pages() {
    static std::map<int, ConsolePageFactory> registry;
    return registry;
}

} // namespace

void registerConsolePage(int index, ConsolePageFactory factory) {
    // Erasing on an empty function means that an index found in the map has a callable factory.
    if (factory)
        pages()[index] = std::move(factory);
    else
        pages().erase(index);
}

ConsolePageFactory consolePage(int index) {
    // Uses find() because operator[] would insert an empty factory for each index merely asked
    // about.
    const auto it = pages().find(index);
    return it == pages().end() ? ConsolePageFactory{} : it->second;
}

} // namespace kelmar::super_admin
