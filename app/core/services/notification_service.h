// In-app notifications: the writer every feature calls for each recipient, and the reads and
// updates of the notification center and the top bars. No operation fails: each prints its
// failure and returns a neutral result, so a lost notice never undoes the caller's action; the
// two reporting variants hand the failure back instead.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kelmar {

namespace core {
class BackendClient;
}

class NotificationService {
public:
    static constexpr int pageSize = 20;

    // Over the process-wide backend client (looked up at each call).
    static NotificationService &instance();
    explicit NotificationService(core::BackendClient *client = nullptr);

    // One notice for `userId`. Finance notices are stored with the type "announcement_posted".
    QCoro::Task<> createNotification(QString actionType, QString associationId,
                                     std::optional<QJsonObject> data, QString message,
                                     QString title, QString type, QString userId,
                                     std::optional<QString> actionUrl = std::nullopt);
    // The signed-in user's notices, newest first, `pageSize` rows from `offset`.
    QCoro::Task<QList<QJsonObject>> fetchNotifications(int offset = 0);
    QCoro::Task<> deleteNotification(QString id);
    QCoro::Task<> markAsRead(QString id);
    QCoro::Task<> deleteAllNotifications();
    QCoro::Task<> markAllAsRead();
    QCoro::Task<int> getUnreadCount();

    // The same as deleteNotification and markAsRead, but they say whether the row changed: no
    // value when it did, else the failure's text. A row the caller may not change (none comes
    // back) is a failure too, so that a screen never shows a refused change as done.
    QCoro::Task<std::optional<QString>> deleteNotificationReporting(QString id);
    QCoro::Task<std::optional<QString>> markAsReadReporting(QString id);

    // The type stored for a notice of `actionType`.
    static QString storedType(const QString &type, const QString &actionType);

private:
    core::BackendClient *client() const;
    std::optional<QString> currentUserId() const;

    core::BackendClient *m_client;
};

} // namespace kelmar
