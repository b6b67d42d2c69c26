/*
 * Holds one process-wide table of clear functions, indexed by slot number. Registering overwrites
 * an entry, the queries read it, and the purge walks the table from index 0 upward before it
 * empties Qt's pixmap cache. What a clear function throws becomes a warning, so the walk goes on
 * to the next slot. QPixmapCache belongs to the GUI thread, so the purge has to be called there.
 */
#include "core/services/ui_cache_manager.h"

#include <QDebug>
#include <QPixmapCache>

#include <exception>

namespace kelmar {

namespace {

QString failureText(std::exception_ptr error) {
    try {
        // Rethrowing is the only way to look inside an exception_ptr. The pointer must not be
        // null, which holds for calls made inside a catch block with std::current_exception().
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace

// The table is created on the first call, so a feature can register from a static initialiser
// whatever the order in which source files are initialised.
std::array<std::function<void()>, UiCacheManager::slotCount> &UiCacheManager::registry() {
    static std::array<std::function<void()>, slotCount> clearFunctions;
    return clearFunctions;
}

QString UiCacheManager::actionName(Slot slot) {
    // A name is tied to its slot by position alone: MessagesPage is 10, and so is the index of
    // "clearMessagesPageCache". A slot added to the enum needs its name at the same index.
    static const std::array<const char *, slotCount> names{
        "clearLatestAnnouncementsCache",
        "clearAssociationDetailsCache",
        "clearProjectsCardCache",
        "clearMeetingMinutesCardCache",
        "clearOtherDocumentsCardCache",
        "clearMeetingMinutesPageCache",
        "clearMembershipHandbookPageCache",
        "clearOtherDocumentsPageCache",
        "clearAllDocumentsPageCache",
        "clearProjectsGalleryPageCache",
        "clearMessagesPageCache",
        "clearAssociationSettingsPageCache",
        "clearAssociationProfilePageCache",
        "clearEditMemberPageCache",
        "clearMemberProfilePageCache",
        "clearMemberTopBarCache",
        "clearAssocAdminSummaryCardsCache",
        "clearAssocAdminRecentActivitiesCache",
        "clearAssocAdminMembershipOverviewCache",
        "clearAssocAdminSidebarCache",
        "clearFinancePagesCache",
    };
    return QString::fromLatin1(names.at(std::size_t(slot)));
}

void UiCacheManager::registerClearFunction(Slot slot, std::function<void()> clear) {
    registry().at(std::size_t(slot)) = std::move(clear);
}

bool UiCacheManager::isRegistered(Slot slot) {
    return bool(registry().at(std::size_t(slot)));
}

std::function<void()> UiCacheManager::clearFunction(Slot slot) {
    return registry().at(std::size_t(slot));
}

void UiCacheManager::clearAllInMemoryUiCaches() {
    for (int i = 0; i < slotCount; ++i) {
        // Works on a copy, so a clear function that replaces or empties its own slot does not
        // destroy the callable that is still running.
        const std::function<void()> clear = registry().at(std::size_t(i));
        if (!clear)
            continue; // the feature is not part of this build yet
        try {
            clear();
        } catch (...) {
            // C++ keeps no trace of a thrown exception; the action's name stands in for it.
            qWarning().noquote() << QStringLiteral("Cache clear failed for action: ") +
                                        failureText(std::current_exception()) +
                                        QStringLiteral("\n  at ") + actionName(Slot(i));
        }
    }
    try {
        QPixmapCache::clear();
    } catch (...) {
        qWarning().noquote() << QStringLiteral("Image cache clear failed: ") +
                                    failureText(std::current_exception()) +
                                    QStringLiteral("\n  at QPixmapCache::clear");
    }
}

} // namespace kelmar
