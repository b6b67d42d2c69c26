/*
 * Keeps the secretary's shortcut labels and the pages they open in one place. actionList supplies
 * the card's icon, label and colour triples, and dispatch receives a label and pushes the matching
 * page. The label text is the only link between the two, so renaming a shortcut means changing
 * both.
 */
#include "features/secretary/widgets/quick_actions.h"

#include "features/auth/onboarding_routes.h"
#include "features/documents/pages/documents_pages.h"
#include "features/meetings/pages/meetings_pages.h"
#include "features/members/pages/member_directory_pages.h"

namespace kelmar::secretary {

// The constructor passes this list to the base class before the object itself exists, which a
// static method allows.
QList<dashboards::QuickAction> QuickActions::actionList() {
    return {
        {QStringLiteral("person_add"), QStringLiteral("Add Member"), QColor("#7C3AED")},
        {QStringLiteral("upload_file"), QStringLiteral("Import Members"), QColor("#C4A1FF")},
        {QStringLiteral("event"), QStringLiteral("Schedule Meeting"), QColor("#7C3AED")},
        {QStringLiteral("announcement"), QStringLiteral("Create Announcement"), QColor("#10B981")},
        {QStringLiteral("upload_file"), QStringLiteral("Upload Document"), QColor("#F59E0B")},
        {QStringLiteral("edit_note"), QStringLiteral("Create Minutes"), QColor("#8B5CF6")},
    };
}

QuickActions::QuickActions(QWidget *parent)
    : QuickActionsCard(ClientSidebarRole::secretary, actionList(), false, parent) {}

// Comparison is exact and case-sensitive. A label that matches no branch pushes nothing and the
// task simply finishes.
QCoro::Task<> QuickActions::dispatch(QString label) {
    if (label == QLatin1String("Add Member"))
        pushPage(new members::AddMemberPage);
    else if (label == QLatin1String("Import Members"))
        pushPage(auth::buildImportMemberPage());
    else if (label == QLatin1String("Schedule Meeting"))
        pushPage(new meetings::CreateMeetingPage(meetings::MeetingsRole::secretary, false,
                                                 std::nullopt));
    else if (label == QLatin1String("Create Announcement"))
        pushPage(new members::AllActivitiesPage);
    else if (label == QLatin1String("Upload Document"))
        pushPage(new documents::UploadDocumentPage);
    else if (label == QLatin1String("Create Minutes"))
        pushPage(new meetings::CreateMeetingMinutesPage);
    // Nothing is awaited above, so this statement is what makes the function a coroutine and gives
    // it a Task to return.
    co_return;
}

} // namespace kelmar::secretary
