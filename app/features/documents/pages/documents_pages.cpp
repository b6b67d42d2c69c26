#include "features/documents/pages/documents_pages.h"

#include "core/services/ui_cache_manager.h"
#include "features/documents/pages/typed_document_pages.h"
#include "features/documents/widgets/document_cards.h"

namespace kelmar::documents {

namespace {

// The library's page and card caches are emptied on sign-out. The handbook card's cache is
// keyed by user and has no slot.
const bool registeredClears = [] {
    using Slot = UiCacheManager::Slot;
    UiCacheManager::registerClearFunction(Slot::MeetingMinutesCard, clearMeetingMinutesCardCache);
    UiCacheManager::registerClearFunction(Slot::OtherDocumentsCard, clearOtherDocumentsCardCache);
    UiCacheManager::registerClearFunction(Slot::MeetingMinutesPage, clearMeetingMinutesPageCache);
    UiCacheManager::registerClearFunction(Slot::MembershipHandbookPage,
                                          clearMembershipHandbookPageCache);
    UiCacheManager::registerClearFunction(Slot::OtherDocumentsPage, clearOtherDocumentsPageCache);
    UiCacheManager::registerClearFunction(Slot::AllDocumentsPage, clearAllDocumentsPageCache);
    return true;
}();

} // namespace

} // namespace kelmar::documents
