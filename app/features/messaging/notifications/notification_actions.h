// The backend calls of the notifications page's actions: mark read and delete one notice (each
// saying whether it worked), mark all read, delete all, and the viewer's role slug. The
// process-wide set goes through NotificationService; tests put doubles in its place.
#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kelmar::messaging {

struct NotificationActions {
    // No value when the row changed, else the failure's text.
    std::function<QCoro::Task<std::optional<QString>>(QString id)> markAsRead;
    std::function<QCoro::Task<std::optional<QString>>(QString id)> deleteNotification;
    std::function<QCoro::Task<>()> markAllAsRead;
    std::function<QCoro::Task<>()> deleteAllNotifications;
    // `role_slug` of the signed-in user's `users` row; none without a user, a row or a value.
    // Backend failures pass to the caller.
    std::function<QCoro::Task<std::optional<QString>>()> roleSlug;

    static NotificationActions backend();
};

NotificationActions &notificationActions();
NotificationActions replaceNotificationActions(NotificationActions next);

} // namespace kelmar::messaging
