// The signed-in user's notification center: the notices held by the notification center's
// state, paged as the list nears its end, with "Mark all as read" and "Delete all" in the app
// bar's menu, swipe to delete one, and a tap that marks an unread notice read and opens the page
// it points to. A delete or mark-read the backend refuses is not shown as done: the row comes back
// or stays unread, and a red snack bar says why.
//
// Object names: "NotificationsPage", "notificationsMenuButton" (its actions "markAllReadAction",
// "deleteAllAction"), "notificationsEmpty", "notificationsLoading", "notificationsList",
// "notificationsLoadingMore", "clearAllDialog" (buttons "clearAllCancel", "clearAllConfirm"),
// "notificationErrorSnack".
#pragma once

#include "core/providers/subscription.h"
#include "features/messaging/notifications/notification_rules.h"
#include "features/messaging/notifications/paged_list_page.h"

#include <QHash>
#include <QJsonObject>

class QAction;
class QToolButton;

namespace kelmar::messaging {

class NotificationRow;
class NotificationsController;

class NotificationsPage final : public PagedListPage {
    Q_OBJECT
public:
    explicit NotificationsPage(QWidget *parent = nullptr);
    ~NotificationsPage() override;

    QCoro::Task<> _markAllAsRead();
    QCoro::Task<> _deleteAllNotifications();
    // A tap on `row`: mark read when unread, then open its page.
    QCoro::Task<> _markAsRead(QJsonObject row);
    QCoro::Task<> _deleteNotification(QString id);

    NotificationRow *rowFor(const QString &id) const { return m_rows.value(id); }

protected:
    QCoro::Task<> refreshManually() override;
    void openState() override;
    void nearEnd() override;

private:
    NotificationsController &controller() const;
    void sync();
    QCoro::Task<> _handleNotificationTap(QJsonObject row);
    QCoro::Task<ViewerRole> _resolveCurrentRole();
    void open(QWidget *page);
    void showError(const QString &text);

    QToolButton *m_menuButton;
    QHash<QString, NotificationRow *> m_rows;
    core::Subscription m_watch;
};

} // namespace kelmar::messaging
