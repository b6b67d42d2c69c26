/*
 * Turns the backend's loosely typed JSON rows into staff records and derives what the directory
 * shows from them. The small readers at the top absorb missing, null or oddly typed values, so
 * building a record does not fail on them: texts become empty, dates unset and flags false. The
 * name and the live state are computed from the stored fields on each call.
 */
#include "features/super_admin/admins/super_admin_directory_models.h"

namespace kelmar::super_admin {

namespace {

// Other scalars are turned into text too, so the number 42 gives "42"; null and a missing key give
// an empty string.
QString text(const QJsonObject &row, const char *key) {
    const QJsonValue v = row.value(QLatin1String(key));
    if (v.isNull() || v.isUndefined())
        return {};
    if (v.isString())
        return v.toString().trimmed();
    return v.toVariant().toString().trimmed();
}

std::optional<QDateTime> dateTime(const QJsonObject &row, const char *key) {
    const QString t = text(row, key);
    if (t.isEmpty())
        return std::nullopt;
    const QDateTime parsed = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed;
}

// Only a JSON true counts; 1 or "true" gives false.
bool isTrue(const QJsonObject &row, const char *key) {
    const QJsonValue v = row.value(QLatin1String(key));
    return v.isBool() && v.toBool();
}

} // namespace

// Any other level, "owner" and empty included, gets the administrator label.
QString directoryLabel(const QString &accessLevel) {
    const QString level = accessLevel.trimmed().toLower();
    if (level == QLatin1String("support"))
        return QStringLiteral("Platform Support");
    if (level == QLatin1String("auditor"))
        return QStringLiteral("Platform Auditor");
    return QStringLiteral("Platform Administrator");
}

// Falls back from display name to full name to email. Trimming the joined name covers a missing
// half: "" and "Lee" give "Lee".
QString SuperAdminDirectoryRecord::name() const {
    if (!displayName.trimmed().isEmpty())
        return displayName.trimmed();
    const QString full = (firstName + QLatin1Char(' ') + lastName).trimmed();
    return full.isEmpty() ? email : full;
}

// Both must agree: an active flag with the status "suspended" is not live.
bool SuperAdminDirectoryRecord::isLive() const {
    return isActive && status.trimmed().toLower() == QLatin1String("active");
}

SuperAdminDirectoryRecord
SuperAdminDirectoryRecord::fromMap(const QJsonObject &row,
                                   const std::optional<QJsonObject> &userRow) {
    SuperAdminDirectoryRecord r;
    r.id = text(row, "id");
    r.email = text(row, "email");
    r.firstName = text(row, "first_name");
    r.lastName = text(row, "last_name");
    r.displayName = text(row, "display_name");
    const QString avatar = text(row, "avatar_url");
    // Left unset when blank, so a set avatar is never an empty string.
    if (!avatar.isEmpty())
        r.avatarUrl = avatar;
    r.jobTitle = text(row, "job_title");
    r.department = text(row, "department");
    r.accessLevel = text(row, "access_level");
    r.isPlatformOwner = isTrue(row, "is_platform_owner");
    r.status = text(row, "status");
    r.isActive = isTrue(row, "is_active");
    r.createdAt = dateTime(row, "created_at");
    r.lastLoginAt = dateTime(row, "last_login_at");
    if (userRow) {
        r.lastSeen = dateTime(*userRow, "last_seen");
        r.isEmailVerified = isTrue(*userRow, "is_email_verified");
    } else {
        // Staff have no users row: whether the invitation is still open is the staff row's.
        r.isEmailVerified = !isTrue(row, "must_change_password");
    }
    return r;
}

} // namespace kelmar::super_admin
