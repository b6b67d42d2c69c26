// The dashboard refresh guard and the sign-out purge of the page caches.
#include "app/backend/coro_test_util.h"

#include "core/services/refresh_service.h"
#include "core/services/ui_cache_manager.h"

#include <QPixmap>
#include <QPixmapCache>
#include <QSignalSpy>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>

using namespace kelmar;
using namespace kelmar::test;
using namespace std::chrono_literals;

namespace {

// A load that completes when the test opens the gate (or fails when told to).
struct Gate {
    // Polled by gatedLoad. When it is true from the beginning, the load finishes without
    // suspending.
    bool open = false;
    // Looked at after the gate has opened, so a failing load can still be held first.
    bool fail = false;
    // Counts loads as they begin, including one still waiting at the gate.
    int runs = 0;
};

// A QCoro task starts running when it is called, so runs goes up before anyone awaits it. The Gate
// is held by pointer and has to outlive the task.
QCoro::Task<> gatedLoad(Gate *gate) {
    ++gate->runs;
    while (!gate->open) {
        // Waiting on a timer returns to the event loop between looks at the gate, so the test can
        // go on and open it.
        QTimer t;
        t.start(5ms);
        co_await t;
    }
    if (gate->fail)
        throw std::runtime_error("network down");
}

} // namespace

TEST(ServicesRefresh, ASecondRequestWhileRunningIsDropped) {
    RefreshService service;
    std::vector<bool> seen;
    // Records the flag at each notification. A dropped request that still announced a change would
    // add entries to this list.
    QObject::connect(&service, &core::Notifier::changed,
                     [&] { seen.push_back(service.isRefreshing()); });
    Gate gate;
    int successes = 0, errors = 0;
    auto load = [&gate] {
        return gatedLoad(&gate);
    };
    auto first = service.refreshDashboard(
        load, [&](const QString &) { ++errors; }, [&] { ++successes; });
    // The first refresh has run as far as the closed gate, so the flag is up before anything is
    // awaited.
    EXPECT_TRUE(service.isRefreshing());
    auto second = service.refreshDashboard(
        load, [&](const QString &) { ++errors; }, [&] { ++successes; });
    // Awaited while the gate is still shut: this returns because the second request neither starts
    // a load nor waits for the first one.
    await(std::move(second));
    gate.open = true;
    await(std::move(first));

    EXPECT_EQ(gate.runs, 1);
    EXPECT_EQ(successes, 1);
    EXPECT_EQ(errors, 0);
    // One rise and one fall, both from the first request.
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
    EXPECT_FALSE(service.isRefreshing());
}

TEST(ServicesRefresh, FailuresReachTheErrorCallbackAndTheFlagAlwaysDrops) {
    RefreshService service;
    Gate gate{.open = true, .fail = true};
    QString error;
    // The gate is already open, so the load throws at once, and the exception's what() text is
    // what the callback receives.
    await(service.refreshDashboard([&gate] { return gatedLoad(&gate); },
                                   [&](const QString &e) { error = e; }, [] {}));
    EXPECT_EQ(error, "network down");
    EXPECT_FALSE(service.isRefreshing());

    // A failing success callback counts as a failed refresh.
    Gate ok{.open = true};
    // Cleared so that "network down" from the first part can't be taken for the new message.
    error.clear();
    await(service.refreshDashboard([&ok] { return gatedLoad(&ok); },
                                   [&](const QString &e) { error = e; },
                                   [] { throw std::runtime_error("bad render"); }));
    EXPECT_EQ(error, "bad render");

    // A failing error callback is passed on, with the flag already down.
    std::vector<bool> seen;
    // Connected this late so that the list holds just the third refresh.
    QObject::connect(&service, &core::Notifier::changed,
                     [&] { seen.push_back(service.isRefreshing()); });
    // The load fails again because gate.fail is still set. The callback's own logic_error then
    // comes out of the awaited task instead of being swallowed.
    EXPECT_THROW(await(service.refreshDashboard(
                     [&gate] { return gatedLoad(&gate); },
                     [](const QString &) { throw std::logic_error("snack bar gone"); }, [] {})),
                 std::logic_error);
    EXPECT_FALSE(service.isRefreshing());
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}

// The features fill every slot when the library loads; each case starts from empty slots, and
// the features' own functions go back when it ends, for the tests after it in the process.
class ServicesCachePurge : public ::testing::Test {
protected:
    // Each slot is read before it is emptied, since registering an empty function overwrites what
    // was there.
    void SetUp() override {
        for (int i = 0; i < UiCacheManager::slotCount; ++i) {
            m_registered[std::size_t(i)] = UiCacheManager::clearFunction(UiCacheManager::Slot(i));
            UiCacheManager::registerClearFunction(UiCacheManager::Slot(i), {});
        }
    }
    // Overwrites every slot, which also drops the test's lambdas. They capture locals by
    // reference, and those are gone once the test body has returned.
    void TearDown() override {
        for (int i = 0; i < UiCacheManager::slotCount; ++i)
            UiCacheManager::registerClearFunction(UiCacheManager::Slot(i),
                                                  m_registered[std::size_t(i)]);
    }

private:
    // Indexed by slot number, and empty where nothing was registered.
    std::array<std::function<void()>, UiCacheManager::slotCount> m_registered;
};

TEST_F(ServicesCachePurge, RunsTheRegisteredSlotsInOrderPastFailuresThenTheImageCache) {
    using Slot = UiCacheManager::Slot;
    QPixmap pixmap(4, 4);
    pixmap.fill(Qt::red);
    // Stands for the cached images. Whether this key can still be found tells when the image cache
    // was cleared.
    QPixmapCache::insert(QStringLiteral("avatar"), pixmap);

    QStringList ran;
    bool imageCachedDuringLast = false;
    // Registered out of order; the other slots stay empty.
    UiCacheManager::registerClearFunction(Slot::AssocAdminSidebar, [&] {
        QPixmap p;
        // This slot runs last of the four, so finding the pixmap here shows that the image cache
        // goes after the slots.
        imageCachedDuringLast = QPixmapCache::find(QStringLiteral("avatar"), &p);
        ran << UiCacheManager::actionName(Slot::AssocAdminSidebar);
    });
    UiCacheManager::registerClearFunction(Slot::MessagesPage, [&] {
        // The name is noted before the throw, so the list shows that the failing action ran. The
        // sidebar entry after it shows that the purge went on.
        ran << UiCacheManager::actionName(Slot::MessagesPage);
        throw std::runtime_error("map locked");
    });
    UiCacheManager::registerClearFunction(Slot::LatestAnnouncements, [&] {
        ran << UiCacheManager::actionName(Slot::LatestAnnouncements);
    });
    UiCacheManager::registerClearFunction(Slot::AssociationDetails, [&] {
        ran << UiCacheManager::actionName(Slot::AssociationDetails);
    });

    UiCacheManager::clearAllInMemoryUiCaches();

    // Slot order, not the order of registration above, which was sidebar, messages, announcements,
    // details.
    EXPECT_EQ(ran, (QStringList{"clearLatestAnnouncementsCache", "clearAssociationDetailsCache",
                                "clearMessagesPageCache", "clearAssocAdminSidebarCache"}));
    EXPECT_TRUE(imageCachedDuringLast);
    QPixmap p;
    EXPECT_FALSE(QPixmapCache::find(QStringLiteral("avatar"), &p));
    // Slots without a function are skipped and stay empty after the purge.
    EXPECT_FALSE(UiCacheManager::isRegistered(Slot::AssocAdminSummaryCards));
}

// Pins names to slot numbers. The purge runs by these numbers, so a slot inserted in the middle
// would change the order and show up here.
TEST_F(ServicesCachePurge, NamesFollowTheFixedOrder) {
    using Slot = UiCacheManager::Slot;
    EXPECT_EQ(UiCacheManager::actionName(Slot(0)), "clearLatestAnnouncementsCache");
    EXPECT_EQ(UiCacheManager::actionName(Slot(11)), "clearAssociationSettingsPageCache");
    EXPECT_EQ(UiCacheManager::actionName(Slot(12)), "clearAssociationProfilePageCache");
    EXPECT_EQ(UiCacheManager::actionName(Slot(15)), "clearMemberTopBarCache");
    EXPECT_EQ(UiCacheManager::actionName(Slot(19)), "clearAssocAdminSidebarCache");
    EXPECT_EQ(UiCacheManager::actionName(Slot(20)), "clearFinancePagesCache");
    // Slots 0 to 20. A new slot has to be counted here as well, and the fixture's array takes its
    // size from the same constant.
    EXPECT_EQ(UiCacheManager::slotCount, 21);
}
