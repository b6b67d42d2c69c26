// The association activity log: its one writer and the presentation helpers its readers share
// (icon tile, meeting entry title, relative time). Logging never makes the caller's action fail.
//
//     co_await ActivityLogService::instance().logActivity(
//         "create", assocId, "Scheduled the AGM", meetingId, "meeting", "meeting", userId,
//         userName, {.entityName = "AGM"});
#pragma once

#include <QColor>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kelmar {

namespace core {
class BackendClient;
}

struct ActivityIcon {
    QColor color;
    QString icon; // Material icon name
};

struct ActivityLogOptions {
    std::optional<QString> entityName;
    std::optional<QJsonObject> metadata; // none: an empty object
    QString severity = QStringLiteral("info");
    std::optional<QString> userAvatar;
};

class ActivityLogService {
public:
    // Over the process-wide backend client (looked up at each call).
    static ActivityLogService &instance();
    explicit ActivityLogService(core::BackendClient *client = nullptr);

    // Inserts one entry under the signed-in user's session; a failure is printed and swallowed.
    // A null `entityId` is stored as null.
    QCoro::Task<> logActivity(QString action, QString associationId, QString description,
                              QString entityId, QString entityType, QString iconType,
                              QString userId, QString userName, ActivityLogOptions options = {});

    static ActivityIcon getActivityIcon(const QString &iconType);
    // Title of a meeting entry that has no entity name.
    static QString getActivityTitle(const QString &action);
    // "Just now", "5 minutes ago", "1 hour ago", "3 days ago", or from a week on the date on the
    // association's clock ("03/11/2025"), against the clock's now.
    static QString formatTimeAgo(const QDateTime &time);
    // The same for a stored time stamp; an unreadable one gives an empty text.
    static QString formatTimeAgo(const QString &timestamp);

    static QString _normalizeEntityType(const QString &entityType);

private:
    core::BackendClient *m_client;
};

} // namespace kelmar
