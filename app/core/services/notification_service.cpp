#include "core/services/notification_service.h"

#include "core/backend/backend_client.h"
#include "core/services/service_support.h"
#include "core/services/time_stamps.h"

#include <QJsonArray>

#include <functional>
#include <stdexcept>

namespace kelmar {

using service_support::failureText;
using service_support::printFailure;

namespace {
const QString kTable = QStringLiteral("notifications");
} // namespace

NotificationService &NotificationService::instance() {
    static NotificationService service;
    return service;
}

NotificationService::NotificationService(core::BackendClient *client)
    : m_client(client) {}

core::BackendClient *NotificationService::client() const {
    return &service_support::resolveClient(m_client);
}

std::optional<QString> NotificationService::currentUserId() const {
    return service_support::signedInUserId(m_client);
}

QString NotificationService::storedType(const QString &type, const QString &actionType) {
    return actionType == QLatin1String("finance") ? QStringLiteral("announcement_posted") : type;
}

QCoro::Task<> NotificationService::createNotification(QString actionType, QString associationId,
                                                      std::optional<QJsonObject> data,
                                                      QString message, QString title, QString type,
                                                      QString userId,
                                                      std::optional<QString> actionUrl) {
    try {
        const QJsonObject row{
            {QStringLiteral("user_id"), userId},
            {QStringLiteral("association_id"),
             associationId.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(associationId)},
            {QStringLiteral("type"), storedType(type, actionType)},
            {QStringLiteral("title"), title},
            {QStringLiteral("message"), message},
            {QStringLiteral("data"), data.value_or(QJsonObject())},
            {QStringLiteral("action_url"),
             actionUrl ? QJsonValue(*actionUrl) : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("action_type"), actionType},
            {QStringLiteral("created_at"), nowTimestampText()},
        };
        // Not read back: the sender may not see the recipient's row.
        auto query = client()->from(kTable).insert(row);
        co_await query.execute();
    } catch (...) {
        printFailure(QStringLiteral("Error creating notification: "), std::current_exception());
    }
}

QCoro::Task<QList<QJsonObject>> NotificationService::fetchNotifications(int offset) {
    QList<QJsonObject> out;
    try {
        const std::optional<QString> me = currentUserId();
        if (!me)
            co_return out;
        auto query = client()
                         ->from(kTable)
                         .select(QStringLiteral("id, user_id, association_id, type, title, "
                                                "message, data, action_url, action_type, "
                                                "is_read, created_at"))
                         .eq(QStringLiteral("user_id"), *me)
                         .order(QStringLiteral("created_at"), false)
                         .range(offset, offset + pageSize - 1);
        const QJsonArray rows = co_await query.rows();
        for (const QJsonValue &row : rows)
            out << row.toObject();
    } catch (...) {
        printFailure(QStringLiteral("Error fetching notifications: "), std::current_exception());
        out.clear();
    }
    co_return out;
}

QCoro::Task<> NotificationService::deleteNotification(QString id) {
    try {
        auto query = client()->from(kTable).delete_().eq(QStringLiteral("id"), id);
        co_await query.execute();
    } catch (...) {
        printFailure(QStringLiteral("Error deleting notification: "), std::current_exception());
    }
}

QCoro::Task<> NotificationService::markAsRead(QString id) {
    try {
        auto query = client()
                         ->from(kTable)
                         .update({{QStringLiteral("is_read"), true}})
                         .eq(QStringLiteral("id"), id);
        co_await query.execute();
    } catch (...) {
        printFailure(QStringLiteral("Error marking notification as read: "),
                     std::current_exception());
    }
}

QCoro::Task<> NotificationService::deleteAllNotifications() {
    try {
        const std::optional<QString> me = currentUserId();
        if (!me)
            co_return;
        auto query = client()->from(kTable).delete_().eq(QStringLiteral("user_id"), *me);
        co_await query.execute();
    } catch (...) {
        printFailure(QStringLiteral("Error deleting all notifications: "),
                     std::current_exception());
    }
}

QCoro::Task<> NotificationService::markAllAsRead() {
    try {
        const std::optional<QString> me = currentUserId();
        if (!me)
            co_return;
        auto query = client()
                         ->from(kTable)
                         .update({{QStringLiteral("is_read"), true}})
                         .eq(QStringLiteral("user_id"), *me)
                         .eq(QStringLiteral("is_read"), false);
        co_await query.execute();
    } catch (...) {
        printFailure(QStringLiteral("Error marking all as read: "), std::current_exception());
    }
}

namespace {

// Runs a write that returns the changed rows; a write that changed none is refused.
QCoro::Task<std::optional<QString>> reportWrite(std::function<core::PostgrestQuery()> build,
                                                QString prefix) {
    try {
        const core::PostgrestQuery query = build();
        const QJsonArray rows = co_await query.rows();
        if (!rows.isEmpty())
            co_return std::nullopt;
        throw std::runtime_error("notification not found");
    } catch (...) {
        printFailure(prefix, std::current_exception());
        co_return failureText(std::current_exception());
    }
}

} // namespace

QCoro::Task<std::optional<QString>> NotificationService::deleteNotificationReporting(QString id) {
    return reportWrite(
        [this, id] {
            return client()
                ->from(kTable)
                .delete_()
                .eq(QStringLiteral("id"), id)
                .select(QStringLiteral("id"));
        },
        QStringLiteral("Error deleting notification: "));
}

QCoro::Task<std::optional<QString>> NotificationService::markAsReadReporting(QString id) {
    return reportWrite(
        [this, id] {
            return client()
                ->from(kTable)
                .update({{QStringLiteral("is_read"), true}})
                .eq(QStringLiteral("id"), id)
                .select(QStringLiteral("id"));
        },
        QStringLiteral("Error marking notification as read: "));
}

QCoro::Task<int> NotificationService::getUnreadCount() {
    try {
        const std::optional<QString> me = currentUserId();
        if (!me)
            co_return 0;
        auto query = client()
                         ->from(kTable)
                         .select(QStringLiteral("id"))
                         .eq(QStringLiteral("user_id"), *me)
                         .eq(QStringLiteral("is_read"), false);
        const QJsonArray rows = co_await query.rows();
        co_return int(rows.size());
    } catch (...) {
        printFailure(QStringLiteral("Error fetching unread count: "), std::current_exception());
    }
    co_return 0;
}

} // namespace kelmar
