/*
 * Binds the page's actions to the notification service and the user's own row, and holds the set
 * in use. Each entry fetches the service when it is called, not when the set is made.
 */
#include "features/messaging/notifications/notification_actions.h"

#include "core/services/notification_service.h"
#include "features/shared/widgets/membership_ui.h"

namespace kelmar::messaging {

namespace {

// A missing row or a value that is not a string gives none; an empty string is passed on as it is.
QCoro::Task<std::optional<QString>> ownRoleSlug() {
    QCoro::Task<std::optional<QJsonObject>> read =
        membership_ui::ownUserRow(QStringLiteral("role_slug"));
    const std::optional<QJsonObject> row = co_await read;
    if (!row || !row->value(QStringLiteral("role_slug")).isString())
        co_return std::nullopt;
    co_return row->value(QStringLiteral("role_slug")).toString();
}

} // namespace

NotificationActions NotificationActions::backend() {
    // Matched by position: the first two entries have the same signature, so swapping them would
    // still compile and make "mark read" delete the notice.
    return {
        [](QString id) { return NotificationService::instance().markAsReadReporting(id); },
        [](QString id) { return NotificationService::instance().deleteNotificationReporting(id); },
        [] { return NotificationService::instance().markAllAsRead(); },
        [] { return NotificationService::instance().deleteAllNotifications(); },
        &ownRoleSlug,
    };
}

NotificationActions &notificationActions() {
    static NotificationActions actions = NotificationActions::backend();
    return actions;
}

NotificationActions replaceNotificationActions(NotificationActions next) {
    NotificationActions previous = notificationActions();
    notificationActions() = std::move(next);
    return previous;
}

} // namespace kelmar::messaging
