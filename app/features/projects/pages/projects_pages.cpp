#include "features/projects/pages/projects_pages.h"

#include "core/services/ui_cache_manager.h"
#include "features/associations/pages/profile_page/association_profile_page.h"
#include "features/documents/documents_resources.h"
#include "features/projects/widgets/projects_card.h"

namespace kelmar::documents {

namespace {

// The projects' card and gallery caches are emptied on sign-out.
const bool registeredClears = [] {
    using Slot = UiCacheManager::Slot;
    UiCacheManager::registerClearFunction(Slot::ProjectsCard, clearProjectsCardCache);
    UiCacheManager::registerClearFunction(Slot::ProjectsGalleryPage, clearProjectsGalleryPageCache);
    return true;
}();

const bool registeredGallery = [] {
    associations::AssociationProfilePage::projectsGalleryFactory() = [] {
        return new ProjectsGalleryPage;
    };
    return true;
}();

// The projects card leads the dashboards' documents panel.
const bool registeredPanelCard = [] {
    DocumentsResources::leadingCardFactory() = [] {
        return new ProjectsCard;
    };
    return true;
}();

} // namespace

} // namespace kelmar::documents
