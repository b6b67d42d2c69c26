// Empties the process-wide page caches of the feature pages when a user signs out or deletes
// the account, so that the next user sees none of the previous user's data. Each feature
// registers its clear function in its own slot; the slots run in their fixed order, each on its
// own (a failing one is printed and the next still runs), then the image cache is emptied.
#pragma once

#include <QString>

#include <array>
#include <functional>

namespace kelmar {

class UiCacheManager {
public:
    // In the order the purge runs them.
    enum class Slot {
        LatestAnnouncements,
        AssociationDetails,
        ProjectsCard,
        MeetingMinutesCard,
        OtherDocumentsCard,
        MeetingMinutesPage,
        MembershipHandbookPage,
        OtherDocumentsPage,
        AllDocumentsPage,
        ProjectsGalleryPage,
        MessagesPage,
        AssociationSettingsPage,
        AssociationProfilePage,
        EditMemberPage,
        MemberProfilePage,
        MemberTopBar,
        AssocAdminSummaryCards,
        AssocAdminRecentActivities,
        AssocAdminMembershipOverview,
        AssocAdminSidebar,
        FinancePages, // the finance centre's and the member finance page's last loads
    };
    static constexpr int slotCount = int(Slot::FinancePages) + 1;

    // The clear function's name, e.g. "clearMessagesPageCache".
    static QString actionName(Slot slot);

    // Fills (or, with an empty function, empties) a slot.
    static void registerClearFunction(Slot slot, std::function<void()> clear);
    static bool isRegistered(Slot slot);
    // What a slot holds (empty when nothing is registered).
    static std::function<void()> clearFunction(Slot slot);

    static void clearAllInMemoryUiCaches();

private:
    static std::array<std::function<void()>, slotCount> &registry();
};

} // namespace kelmar
