// Doubles for the notification center's and the announcements' tests: a feed of numbered rows
// that counts its fetches and can hold chosen ones until released, and a signed-in user the test
// switches.
#pragma once

#include "core/navigation/app_navigator.h"
#include "features/messaging/notifications/announcements_source.h"
#include "features/messaging/notifications/notifications_state.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace kelmar::test {

struct FakeFeed {
    FakeFeed() = default;
    FakeFeed(const FakeFeed &) = delete;
    FakeFeed &operator=(const FakeFeed &) = delete;
    // A fetch still held when its test ends wakes up after the feed is gone: it sees this flag
    // and ends without touching the feed.
    ~FakeFeed() { *alive = false; }

    QList<QJsonObject> rows;
    int fetches = 0;
    int resolves = 0;
    QList<int> offsets;
    // Fetches at these offsets wait for release().
    std::function<bool(int offset)> holds = [](int) {
        return false;
    };
    std::optional<QString> associationId = QStringLiteral("assoc-1");
    bool failResolve = false;

    void setRows(int count, const QString &prefix = QStringLiteral("n")) {
        rows.clear();
        for (int i = 0; i < count; ++i)
            rows << QJsonObject{{"id", prefix + QString::number(i)},
                                {"is_read", false},
                                {"title", QStringLiteral("Row %1").arg(i)}};
    }
    bool released = false;
    void release() { released = true; }
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

inline QCoro::Task<QList<QJsonObject>> fetchFrom(FakeFeed *feed, int offset, int count) {
    ++feed->fetches;
    feed->offsets << offset;
    if (feed->holds(offset)) {
        const std::shared_ptr<bool> alive = feed->alive;
        while (*alive && !feed->released) {
            QTimer wait;
            wait.setSingleShot(true);
            wait.start(2);
            co_await wait;
        }
        if (!*alive)
            co_return QList<QJsonObject>();
    }
    QList<QJsonObject> page = feed->rows.mid(offset, count);
    co_return page;
}

inline QCoro::Task<std::optional<QString>> resolveFrom(FakeFeed *feed) {
    ++feed->resolves;
    if (feed->failResolve)
        throw std::runtime_error("resolve failed");
    // A copy: `co_return` moves a non-const lvalue out even when it is not a local.
    std::optional<QString> answer = feed->associationId;
    co_return answer;
}

inline messaging::NotificationsController::Fetch notificationsFetch(FakeFeed *feed) {
    return [feed](int offset) {
        return fetchFrom(feed, offset, 20);
    };
}

inline messaging::AnnouncementsSource announcementsSourceOf(FakeFeed *feed) {
    return {[feed] { return resolveFrom(feed); },
            [feed](QString, int offset, int count) {
                return fetchFrom(feed, offset, count);
            }};
}

// The signed-in user as the controllers see it.
struct FakeUser {
    std::shared_ptr<std::optional<QString>> id =
        std::make_shared<std::optional<QString>>(QStringLiteral("user-1"));
    std::function<std::optional<QString>()> fn() const {
        return [id = id] {
            return *id;
        };
    }
};

// A shown navigator with a blank first page, for pushing the page under test.
struct PageHost {
    core::AppNavigator navigator;
    PageHost() {
        navigator.resize(1000, 700);
        navigator.setInitialRoute(new QWidget);
        navigator.show();
    }
    // Pushes a new `Page` and lets its first frame and first load run.
    template<class Page> Page *open() {
        auto *page = new Page;
        auto pushed = navigator.push(page);
        Q_UNUSED(pushed);
        QTest::qWait(50);
        return page;
    }
};

inline void settleEvents() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

} // namespace kelmar::test
