/*
 * Shows a returning user's last known values in a new top bar, then starts the base class's
 * loading. The cache is one table for the whole process, keyed by user id, so it outlives the
 * bars. _saveCache writes the entry that the next constructor reads, and the registered clear
 * function drops the entries of all users.
 */
#include "features/member/widgets/top_bar.h"

#include "core/services/service_support.h"
#include "core/services/ui_cache_manager.h"

#include <QHash>

namespace kelmar::member {

namespace {

struct CacheEntry {
    QString userInitials;
    std::optional<QString> avatarUrl;
    int unreadNotificationsCount = 0;
    int unreadMessagesCount = 0;
};

QHash<QString, CacheEntry> &cacheByUserId() {
    // Built on the first call, so it is ready even if it is asked for during static
    // initialization.
    static QHash<QString, CacheEntry> cache;
    return cache;
}

const bool registeredClear = [] {
    UiCacheManager::registerClearFunction(UiCacheManager::Slot::MemberTopBar,
                                          clearMemberTopBarCache);
    return true;
}();

} // namespace

void clearMemberTopBarCache() {
    cacheByUserId().clear();
}

TopBar::TopBar(bool isMobile, std::function<void()> onMenuPressed,
               std::function<void()> onInitialDataLoaded, QWidget *parent)
    : DashboardTopBar(QStringLiteral("Dashboard"), QStringLiteral("U"), isMobile,
                      std::move(onMenuPressed), std::move(onInitialDataLoaded), parent)
    , m_userId(service_support::signedInUserId(nullptr)) {
    (void)registeredClear;
    // Must come before start(). An entry with empty initials leaves the bar's present initials in
    // place.
    if (m_userId) {
        const auto cached = cacheByUserId().constFind(*m_userId);
        if (cached != cacheByUserId().constEnd())
            applyValues(cached->userInitials.isEmpty() ? initials() : cached->userInitials,
                        cached->avatarUrl, cached->unreadNotificationsCount,
                        cached->unreadMessagesCount);
    }
    start();
}

void TopBar::_saveCache() {
    if (m_userId)
        cacheByUserId().insert(*m_userId,
                               {initials(), avatarUrl(), unreadNotifications(), unreadMessages()});
}

} // namespace kelmar::member
