// The staff directory's records: the access-level label, the filter and the key of one page,
// one staff member (from a super_admins row and the matching users row), a loaded page and the
// invitation form's data.
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace kelmar::super_admin {

// "Platform Support", "Platform Auditor", else "Platform Administrator" (trimmed, any case).
QString directoryLabel(const QString &accessLevel);

enum class SuperAdminDirectoryFilter { all, active, inactive, suspended, owners, admins };

struct SuperAdminDirectoryQuery {
    int page = 0;
    int pageSize = 20;
    QString search;
    SuperAdminDirectoryFilter filter = SuperAdminDirectoryFilter::all;

    bool operator==(const SuperAdminDirectoryQuery &o) const {
        return page == o.page && search == o.search && filter == o.filter;
    }
    bool operator<(const SuperAdminDirectoryQuery &o) const {
        if (page != o.page)
            return page < o.page;
        if (filter != o.filter)
            return filter < o.filter;
        return search < o.search;
    }
};

struct SuperAdminDirectoryRecord {
    QString id;
    QString email;
    QString firstName;
    QString lastName;
    QString displayName;
    std::optional<QString> avatarUrl;
    QString jobTitle;
    QString department;
    QString accessLevel;
    bool isPlatformOwner = false;
    QString status;
    bool isActive = false;
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> lastLoginAt;
    std::optional<QDateTime> lastSeen;
    // Whether the account has chosen its password (staff have no users row to verify).
    bool isEmailVerified = false;

    QString name() const;
    bool isLive() const;

    // `userRow` may be missing; without one the account counts as verified unless the staff
    // row still waits for its first password.
    static SuperAdminDirectoryRecord fromMap(const QJsonObject &row,
                                             const std::optional<QJsonObject> &userRow);
};

struct SuperAdminDirectoryResult {
    QList<SuperAdminDirectoryRecord> records;
    bool hasMore = false;
    std::optional<QString> currentSuperAdminId;
    bool currentIsActive = false;
    bool currentIsOwner = false;
};

struct CreateSuperAdminRequest {
    QString firstName;
    QString lastName;
    QString email;
    QString accessLevel;
    QString phone;
    QString jobTitle;
    QString department;
};

} // namespace kelmar::super_admin
